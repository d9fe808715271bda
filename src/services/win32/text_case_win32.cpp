// Lower case by the system's rules for the user's locale.
#include <windows.h>

#include "services/text_case.h"

namespace qym {

char16_t WideLowerChar(char16_t c) {
  wchar_t w = static_cast<wchar_t>(c);
  LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE, &w, 1, &w, 1, nullptr, nullptr, 0);
  return static_cast<char16_t>(w);
}

WideString WideLowerCase(WideStringView s) {
  WideString out(s);
  if (out.empty()) return out;
  auto* p = reinterpret_cast<wchar_t*>(out.data());
  const int n = static_cast<int>(out.size());
  // Simple case mapping keeps the length; should the system ever answer
  // otherwise, lower unit by unit so positions stay those of `s`.
  if (LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE, reinterpret_cast<const wchar_t*>(s.data()), n, p,
                    n, nullptr, nullptr, 0) != n) {
    out.assign(s);
    for (char16_t& c : out) c = WideLowerChar(c);
  }
  return out;
}

bool WideSameText(WideStringView a, WideStringView b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;
  return WideLowerCase(a) == WideLowerCase(b);
}

}  // namespace qym
