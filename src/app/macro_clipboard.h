// The clipboard as the macros read and set it (insertclipboard,
// setclipboard): through the output's own clipboard, opened once no other
// program holds it and the target has taken the output's last paste. While
// an output pastes through the clipboard, the phrase still reads the text
// the user had there (or what a macro put there since), and a macro's text
// is what the clipboard holds when the output is done.
#pragma once

#include <optional>
#include <string>

#include "app/clipboard_port.h"
#include "macros/macro_system_port.h"

namespace qym {

// What the macros' clipboard needs of the phrase output (the paste
// driver).
class IOutputClipboard {
 public:
  virtual ~IOutputClipboard() = default;
  // The clipboard's text as the running phrase sees it while the clipboard
  // holds a piece the output pasted; nothing when it holds anything else.
  virtual std::optional<std::u16string> PhraseClipboardText() = 0;
  // Opens the clipboard once no other program holds it and the target has
  // taken the output's last paste; false when it could not be opened.
  virtual bool OpenTheClipboard() = 0;
  // A macro put the text on the clipboard.
  virtual void NoteMacroClipboardText(const std::u16string& text) = 0;
};

// The text of the open clipboard: its Unicode text, else its 8-bit text in
// the system's code page; nothing when it holds no text.
std::optional<std::u16string> ReadClipboardText(IClipboard& clipboard);

class TMacroClipboard final : public macros::IMacroClipboard {
 public:
  TMacroClipboard(IOutputClipboard& driver, IClipboard& clipboard) : driver_(driver), clipboard_(clipboard) {}

  std::optional<std::u16string> ReadText() override;
  bool WriteText(const std::u16string& text) override;

 private:
  IOutputClipboard& driver_;
  IClipboard& clipboard_;
};

}  // namespace qym
