// Letter case of UTF-16 text: the comparisons "without regard to case" of
// the macro scanner and the helpers. The Win32 build asks the system (the
// user's locale); elsewhere a table of the common alphabets stands in.
#pragma once

#include "base/text_convert.h"

namespace qym {

// The lower-case form of one code unit; anything without one is returned.
char16_t WideLowerChar(char16_t c);

// Every code unit lowered; the result has the length of `s`, so positions
// in it are positions in `s`.
WideString WideLowerCase(WideStringView s);

// True when both texts are equal without regard to case.
bool WideSameText(WideStringView a, WideStringView b);

}  // namespace qym
