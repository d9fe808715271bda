// Text helpers of the zip component: the wildcard match of entry names and
// the conversions between UTF-16 and the 8-bit pages of entry names.
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym::zip {

// The component's wildcard match: "*.*" matches anything; a rest of mask
// that is exactly "*" matches any rest of name; "?" matches one character;
// a "*" followed by more mask matches a run of zero or more characters while
// at least one character of the name is left there.
bool WildcardMatch(std::u16string_view name, std::u16string_view mask, bool ignoreCase);

// Any code page: 65001 UTF-8, 65000 UTF-7 (invalid input raises
// EUniGeneralError "Invalid UTF7"), the system's OEM and ANSI pages and the
// pages the system (or the portable tables) know.
std::u16string ZAStringToWide(std::string_view bytes, unsigned codePage);
std::string ZAWideToString(std::u16string_view text, unsigned codePage);

}  // namespace qym::zip
