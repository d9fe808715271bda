// The quick way of making separators and variables while typing: a
// phrase whose description is left as a run of "-" and "_" becomes a
// separator, one left as a whole number may become a numeric variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qym {

// At least one character, and only "-" and "_".
bool IsSeparatorText(std::u16string_view text);

// The number a description stands for, read as the runtime's
// string-to-integer conversion reads it: optional leading blanks, an
// optional "+" or "-", then decimal digits, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X", and nothing after the digits; a value
// outside the 32-bit range is no number.
std::optional<int32_t> IntegerTextValue(std::u16string_view text);
inline bool IsIntegerText(std::u16string_view text) { return IntegerTextValue(text).has_value(); }

}  // namespace qym
