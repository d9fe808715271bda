// The clipboard as the macros read and set it (insertclipboard,
// setclipboard): through the output's own clipboard, opened once no other
// program holds it and the target has taken the output's last paste. While
// an output pastes through the clipboard, the phrase still reads the text
// the user had there (or what a macro put there since), and a macro's text
// is what the clipboard holds when the output is done.
#pragma once

#include "app/clipboard_port.h"
#include "macros/macro_system_port.h"

namespace qym {

class TPasteDriver;

// The text of the open clipboard: its Unicode text, else its 8-bit text in
// the system's code page; nothing when it holds no text.
std::optional<std::u16string> ReadClipboardText(IClipboard& clipboard);

class TMacroClipboard final : public macros::IMacroClipboard {
 public:
  TMacroClipboard(TPasteDriver& driver, IClipboard& clipboard) : driver_(driver), clipboard_(clipboard) {}

  std::optional<std::u16string> ReadText() override;
  bool WriteText(const std::u16string& text) override;

 private:
  TPasteDriver& driver_;
  IClipboard& clipboard_;
};

}  // namespace qym
