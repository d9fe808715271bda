/*
 * Tells whether a phrase's description reads as a separator or as a whole number; both tests look
 * at the text alone and keep no state.
 */
#include "editor/description_conversion.h"

namespace qym {

bool IsSeparatorText(std::u16string_view text) {
  if (text.empty()) return false;
  for (char16_t c : text)
    if (c != u'-' && c != u'_') return false;
  return true;
}

std::optional<int32_t> IntegerTextValue(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == u'$') {
    base = 16;
    ++i;
  } else if (i < text.size() && (text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix alone, such as "+" or "$", has no digits and is no number.
  if (i >= text.size()) return std::nullopt;
  // Sixty-four bits leave room to test the limit after each digit, before the value can overflow.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    // Hexadecimal texts may name the whole 32-bit pattern ($FFFFFFFF is -1).
    if (value > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000))) return std::nullopt;
  }
  if (base == 16) {
    int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(value));
    return negative ? -bits : bits;
  }
  if (negative) return static_cast<int32_t>(-value);
  // The loop lets 2147483648 through because a minus sign makes it the lowest 32-bit value;
  // without the sign it is one too many.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace qym
