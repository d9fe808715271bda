// 8-bit text of the clipboard formats: the system's ANSI and OEM code
// pages, and the calling thread's locale (the system's under Win32; fixed
// stand-ins natively: 1252, Latin-1 and US English).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qym::dragdrop {

unsigned OemCodePage();
uint32_t ThreadLocale();

std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);
std::u16string OemToWide(std::string_view text);
std::string WideToOem(std::u16string_view text);

}  // namespace qym::dragdrop
