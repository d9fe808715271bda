// What the zip component asks of the system about text: the OEM and ANSI
// code pages and conversions through them. The Windows build asks the
// system; the portable build uses the tables of code_page_tables.h (OEM 437,
// ANSI 1252). Case mapping is base/wide_case.h.
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym::zip {

unsigned OemCodePage();
unsigned AnsiCodePage();

std::u16string OemToWide(std::string_view bytes);
std::string WideToOem(std::u16string_view text);  // "?" for what the page lacks
std::u16string AnsiToWide(std::string_view bytes);
std::string WideToAnsi(std::u16string_view text);

// 8-bit text from one page to the other, through UTF-16.
inline std::string OemToAnsi(std::string_view bytes) { return WideToAnsi(OemToWide(bytes)); }
inline std::string AnsiToOem(std::string_view bytes) { return WideToOem(AnsiToWide(bytes)); }

}  // namespace qym::zip
