// Text helpers of the zip component: replacing, wildcard matching and the
// conversions between UTF-16 and 8-bit text.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/text_convert.h"

namespace qym::zip {

// Raised by the UTF-7 decoder for input that is not UTF-7.
class EConvertError : public qym::Error {
 public:
  using qym::Error::Error;
};

// Replaces `oldPattern` by `newPattern` in `text`: every match with
// `replaceAll`, else the first. With `ignoreCase` both are compared
// upper-cased; with `wholeWord` a match counts only when each side is the
// text's end, a blank or punctuation.
WideString WideStringReplace(WideStringView text, WideStringView oldPattern,
                             WideStringView newPattern, bool replaceAll, bool ignoreCase,
                             bool wholeWord);

// The component's wildcard match: "*.*" matches anything; a rest of mask
// that is exactly "*" matches any rest of name; "?" matches one character;
// a "*" followed by more mask matches a run of zero or more characters while
// at least one character of the name is left there.
bool WildcardMatch(WideStringView name, WideStringView mask, bool ignoreCase);

// UTF-7 of RFC 2152. Letters, digits, the characters '(),-./:? and blank,
// tab, CR and LF stand as they are; "+" is written "+-"; the rest goes in
// modified-base64 runs. The decoder raises EConvertError("Invalid UTF7").
std::string WideToUTF7(WideStringView text);
WideString UTF7ToWide(std::string_view bytes);

// Any code page: 65001 UTF-8, 65000 UTF-7, the system's OEM and ANSI pages
// and the pages the system (or the portable tables) know.
WideString ZAStringToWide(std::string_view bytes, unsigned codePage);
std::string ZAWideToString(WideStringView text, unsigned codePage);

}  // namespace qym::zip
