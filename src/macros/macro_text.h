// The small UTF-16 text routines of the macro language under the names the
// macro code uses: case mapping by the program's one case table
// (base/wide_case.h), comparison without regard to case as keys compare
// (services/key_case.h), trimming, whole numbers and replacing
// (base/wide_strings.h, whose `ParseWholeNumber` the macros call as it is).
#pragma once

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"
#include "services/key_case.h"

namespace qym::macros {

inline char16_t UpperChar(char16_t c) { return WideCharUpper(c); }
inline char16_t LowerChar(char16_t c) { return WideCharLower(c); }
inline WideString UpperCaseText(WideStringView s) { return WideUpperCase(s); }
inline WideString LowerCaseText(WideStringView s) { return WideLowerCase(s); }

// Equal after lowering both.
inline bool SameTextNoCase(WideStringView a, WideStringView b) { return KeySameText(a, b); }

// Without leading and trailing characters of codes 0 to 32.
inline WideString TrimText(WideStringView s) { return WideString(WideTrim(s)); }

// Every occurrence of `from` replaced by `to`, left to right; an empty
// `from` changes nothing.
inline WideString ReplaceAll(WideStringView s, WideStringView from, WideStringView to) {
  return WideStringReplace(s, from, to, rfReplaceAll);
}

}  // namespace qym::macros
