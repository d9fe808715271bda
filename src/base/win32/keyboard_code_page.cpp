/*
 * Turns the calling thread's keyboard layout into a code page and uses that to widen single bytes.
 * Each step has a fallback, so a character always comes back.
 */
#include "base/win32/keyboard_code_page.h"

namespace qym {

unsigned LCIDToCodePage(LCID locale) {
  // Room for six digits and the terminator.
  wchar_t text[7] = {};
  if (GetLocaleInfoW(locale, LOCALE_IDEFAULTANSICODEPAGE, text, 7) > 0) {
    unsigned value = 0;
    bool digits = text[0] != 0;
    for (const wchar_t* p = text; *p != 0; ++p) {
      if (*p < L'0' || *p > L'9') {
        digits = false;
        break;
      }
      value = value * 10 + static_cast<unsigned>(*p - L'0');
    }
    if (digits) return value;
  }
  return GetACP();
}

unsigned GetKeyboardCodePage() {
  // The low word of a layout handle is its language identifier, from which the locale is made.
  const auto layout = reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0));
  return LCIDToCodePage(MAKELCID(static_cast<WORD>(layout & 0xFFFF), SORT_DEFAULT));
}

wchar_t KeyboardCharToWide(unsigned code) {
  if (code >= 256) return static_cast<wchar_t>(code);
  const char byte = static_cast<char>(code);
  wchar_t out = 0;
  if (MultiByteToWideChar(GetKeyboardCodePage(), MB_USEGLYPHCHARS, &byte, 1, &out, 1) != 1)
    return static_cast<wchar_t>(code);
  return out;
}

}  // namespace qym
