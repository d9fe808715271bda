// The code page of the active keyboard layout, for characters that arrive
// from 8-bit window messages.
#pragma once

#include <windows.h>

namespace qym {

// The locale's default ANSI code page; the system's when the locale names
// none.
unsigned LCIDToCodePage(LCID locale);
// LCIDToCodePage of the calling thread's keyboard layout language.
unsigned GetKeyboardCodePage();
// A code of 256 or above is already UTF-16; a smaller one is one byte of the
// keyboard's code page. When the system cannot convert the byte, it is taken
// as the Latin-1 character of the same value.
wchar_t KeyboardCharToWide(unsigned code);

}  // namespace qym
