/*
 * Converts 8-bit clipboard text to and from UTF-16 through the shared code page converters, asking
 * for the system's ANSI or OEM code page at each call.
 */
#include "controls/dragdrop/code_page_text.h"

#include "base/code_pages.h"

namespace qym::dragdrop {

std::u16string AnsiToWide(std::string_view text) { return CodePageToWide(text, SystemAnsiCodePage()); }
std::string WideToAnsi(std::u16string_view text) { return WideToCodePage(text, SystemAnsiCodePage()); }
std::u16string OemToWide(std::string_view text) { return CodePageToWide(text, OemCodePage()); }
std::string WideToOem(std::u16string_view text) { return WideToCodePage(text, OemCodePage()); }

}  // namespace qym::dragdrop
