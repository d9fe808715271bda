/*
 * Gives macros the clipboard's text and lets them replace it. A read takes the driver's answer
 * first and opens the real clipboard only when there is none. A write always opens it, and tells
 * the driver of the new text once that text is in place.
 */
#include "app/macro_clipboard.h"

namespace qym {

namespace {

// Closes the clipboard however the scope is left.
class TOpenClipboard {
 public:
  explicit TOpenClipboard(IClipboard& clipboard) : clipboard_(clipboard) {}
  // Built only after `OpenTheClipboard` succeeded, so a failed open is never followed by a close.
  ~TOpenClipboard() { clipboard_.Close(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;

 private:
  IClipboard& clipboard_;
};

}  // namespace

std::optional<std::u16string> ReadClipboardText(IClipboard& clipboard) {
  TClipboardFormatData data;
  if (clipboard.Read(cfUnicodeText, data)) return UnicodeTextOfBytes(data.Bytes);
  if (clipboard.Read(cfText, data)) {
    // Without a NUL, `find` gives `npos` and `substr` keeps all the bytes; "ab\0xy" yields "ab".
    const size_t end = data.Bytes.find('\0');
    return StringToWideStringEx(std::string_view(data.Bytes).substr(0, end), DefaultSystemCodePage());
  }
  return std::nullopt;
}

std::optional<std::u16string> TMacroClipboard::ReadText() {
  if (std::optional<std::u16string> seen = driver_.PhraseClipboardText()) return seen;
  if (!driver_.OpenTheClipboard()) return std::nullopt;
  TOpenClipboard open(clipboard_);
  return ReadClipboardText(clipboard_);
}

bool TMacroClipboard::WriteText(const std::u16string& text) {
  if (!driver_.OpenTheClipboard()) return false;
  TOpenClipboard open(clipboard_);
  if (!clipboard_.Empty() || !clipboard_.Write({cfUnicodeText, TClipboardKind::Memory, UnicodeTextBytes(text)}))
    return false;
  driver_.NoteMacroClipboardText(text);
  return true;
}

}  // namespace qym
