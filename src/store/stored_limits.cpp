#include "store/stored_limits.h"

namespace qym {

size_t Utf8Size(std::u16string_view text) {
  size_t utf8 = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      utf8 += 1;
    } else if (c < 0x800) {
      utf8 += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      utf8 += 4;
      ++i;
    } else {
      utf8 += 3;
    }
  }
  return utf8;
}

size_t StoredTextSize(std::u16string_view text) {
  const size_t chars = (Utf8Size(text) + 2) / 3 * 4;
  return chars == 0 ? 0 : chars + (chars - 1) / 76 * 2;
}

std::string MegabytesText(uint64_t bytes) { return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MB"; }

std::string ValueTooLarge(std::string_view name, std::u16string_view text) {
  // A unit takes at most three bytes of UTF-8, so four of Base64 and a
  // little for the line breaks: a text short enough fits without its
  // bytes counted (most values, and every save writes them all).
  if (uint64_t(text.size()) * 5 <= kMaxXMLText) return {};
  // A text of more UTF-16 units than the cap has bytes never fits.
  const uint64_t size = text.size() > kMaxXMLText ? uint64_t(text.size()) * 4 / 3 : StoredTextSize(text);
  if (size <= kMaxXMLText) return {};
  return "its " + std::string(name) + " takes " + MegabytesText(size) + " in a phrase file, which holds at most " +
         MegabytesText(kMaxXMLText) + " of one value";
}

std::string EntryTooLarge(std::string_view name, uint64_t size) {
  if (size <= kMaxHeldBytes) return {};
  return "its " + std::string(name) + " takes " + MegabytesText(size) + ", a phrase file holds at most " +
         MegabytesText(kMaxHeldBytes) + " of one";
}

}  // namespace qym
