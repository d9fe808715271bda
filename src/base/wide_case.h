// Upper- and lower-casing of UTF-16 text and comparison with and without
// regard to case.
//
// The case mapping is the system's (the upper and lower case of UTF-16 text
// that Windows gives, CharUpperBuffW and CharLowerBuffW) and the same in
// both builds: the capital and small letters of the Basic Multilingual
// Plane that the Unicode character database maps into each other
// (`case_pairs.inc`, written by scripts/case_pairs.py). One-way mappings
// (the micro sign, dotless i, the long s, final sigma, title-case digraphs,
// the Kelvin sign) are not made, and every other code unit maps to itself,
// so lengths never change.
#pragma once

#include <string>
#include <string_view>

namespace qym {

char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);
std::u16string WideUpperCase(std::u16string_view s);
std::u16string WideLowerCase(std::u16string_view s);

// Equality without regard to case (by the mapping above, no locale).
bool WideSameText(std::u16string_view a, std::u16string_view b);

// The user's locale order, below, equal to or above 0. The Win32 build asks
// the system (CompareStringW on the user default locale); the portable build
// orders by the upper-cased units and, for WideCompareStr, puts a lower-case
// letter before its capital at the first place where two otherwise equal
// strings differ.
int WideCompareStr(std::u16string_view a, std::u16string_view b);   // with case
int WideCompareText(std::u16string_view a, std::u16string_view b);  // without

}  // namespace qym
