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
inline std::u16string UpperCaseText(std::u16string_view s) { return WideUpperCase(s); }
inline std::u16string LowerCaseText(std::u16string_view s) { return WideLowerCase(s); }

// Equal after lowering both.
inline bool SameTextNoCase(std::u16string_view a, std::u16string_view b) { return KeySameText(a, b); }

// Without leading and trailing characters of codes 0 to 32.
inline std::u16string TrimText(std::u16string_view s) { return std::u16string(WideTrim(s)); }

// Every occurrence of `from` replaced by `to`, left to right; an empty
// `from` changes nothing.
inline std::u16string ReplaceAll(std::u16string_view s, std::u16string_view from, std::u16string_view to) {
  return WideStringReplace(s, from, to, rfReplaceAll);
}

}  // namespace qym::macros
