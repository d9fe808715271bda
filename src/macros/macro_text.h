// Small UTF-16 text routines the macro language needs: case mapping of one
// character and of a text, trimming, whole numbers, replacing.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text_convert.h"

namespace qym::macros {

// Simple (one unit to one unit) case mapping for Latin, Greek and Cyrillic;
// other characters are returned unchanged.
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
WideString UpperCaseText(WideStringView s);
WideString LowerCaseText(WideStringView s);

// Case-insensitive equality by the mapping above.
bool SameTextNoCase(WideStringView a, WideStringView b);

// Without leading and trailing characters of codes 0 to 32.
WideString TrimText(WideStringView s);

// A decimal whole number of 32 bits: leading blanks and a sign allowed,
// nothing after the digits. Nothing for any other text.
std::optional<int32_t> ParseWholeNumber(WideStringView s);

// Every occurrence of `from` replaced by `to`, left to right; an empty
// `from` changes nothing.
WideString ReplaceAll(WideStringView s, WideStringView from, WideStringView to);

}  // namespace qym::macros
