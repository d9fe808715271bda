#include "app/macro_clipboard.h"

#include "app/paste_driver.h"

namespace qym {

namespace {

// Closes the clipboard however the scope is left.
class TOpenClipboard {
 public:
  explicit TOpenClipboard(IClipboard& clipboard) : clipboard_(clipboard) {}
  ~TOpenClipboard() { clipboard_.Close(); }
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;

 private:
  IClipboard& clipboard_;
};

}  // namespace

std::optional<WideString> TMacroClipboard::ReadText() {
  if (!driver_.OpenTheClipboard()) return std::nullopt;
  TOpenClipboard open(clipboard_);
  TClipboardFormatData data;
  if (clipboard_.Read(cfUnicodeText, data)) return UnicodeTextOfBytes(data.Bytes);
  if (clipboard_.Read(cfText, data)) {
    const size_t end = data.Bytes.find('\0');
    return StringToWideStringEx(std::string_view(data.Bytes).substr(0, end), DefaultSystemCodePage());
  }
  return std::nullopt;
}

bool TMacroClipboard::WriteText(const WideString& text) {
  if (!driver_.OpenTheClipboard()) return false;
  TOpenClipboard open(clipboard_);
  return clipboard_.Empty() && clipboard_.Write({cfUnicodeText, TClipboardKind::Memory, UnicodeTextBytes(text)});
}

}  // namespace qym
