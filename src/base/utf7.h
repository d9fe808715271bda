// UTF-7 (RFC 2152) to and from UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// Writes the optional direct characters as themselves and closes a shifted
// run with "-" only where the next character would otherwise be read as part
// of it (a Base64 character or "-").
std::string WideStringToUTF7(std::u16string_view s);

// Raises EUniGeneralError "Invalid UTF7" for malformed input: a byte above
// 127, a shifted run that yields no unit, or a run that leaves non-zero
// padding bits.
std::u16string UTF7ToWideString(std::string_view s);

}  // namespace qym
