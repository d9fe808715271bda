// What the zip component asks of the system about text: the OEM and ANSI
// code pages and conversions through them, case mapping and character
// types. The Windows build asks the system; the portable build uses the
// tables of code_page_tables.h (OEM 437, ANSI 1252) and the program's own
// case table and character classes (base/wide_case.h, base/char_class.h).
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym::zip {

unsigned OemCodePage();
unsigned AnsiCodePage();

WideString OemToWide(std::string_view bytes);
std::string WideToOem(WideStringView text);  // "?" for what the page lacks
WideString AnsiToWide(std::string_view bytes);
std::string WideToAnsi(WideStringView text);

// 8-bit text from one page to the other, through UTF-16.
inline std::string OemToAnsi(std::string_view bytes) { return WideToAnsi(OemToWide(bytes)); }
inline std::string AnsiToOem(std::string_view bytes) { return WideToOem(AnsiToWide(bytes)); }

// Upper and lower case by the system's rules.
WideString WideUpperCase(WideStringView text);
WideString WideLowerCase(WideStringView text);
char16_t WideUpperChar(char16_t c);

// A blank or a punctuation character by the system's character types.
bool IsBlankOrPunctuation(char16_t c);

}  // namespace qym::zip
