// The clipboard as the macros read and set it (insertclipboard,
// setclipboard): through the output's own clipboard, opened once no other
// program holds it and the target has taken the output's last paste.
#pragma once

#include "app/clipboard_port.h"
#include "macros/macro_ports.h"

namespace qym {

class TPasteDriver;

class TMacroClipboard final : public macros::IMacroClipboard {
 public:
  TMacroClipboard(TPasteDriver& driver, IClipboard& clipboard) : driver_(driver), clipboard_(clipboard) {}

  std::optional<WideString> ReadText() override;
  bool WriteText(const WideString& text) override;

 private:
  TPasteDriver& driver_;
  IClipboard& clipboard_;
};

}  // namespace qym
