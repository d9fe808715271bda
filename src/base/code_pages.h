// Conversions between UTF-16 and the 8-bit Windows code pages other than
// UTF-7 and UTF-8. The Win32 build asks the system; the portable build knows
// a few tables of its own. An unknown code page gives an empty result.
#pragma once

#include <string>
#include <string_view>

namespace qym {

std::u16string CodePageToWide(std::string_view s, unsigned codePage);
std::string WideToCodePage(std::u16string_view s, unsigned codePage);
unsigned SystemAnsiCodePage();

}  // namespace qym
