// String comparison in the user's locale.
#include <windows.h>

#include "base/wide_case.h"

namespace qym {
namespace {

int Compare(std::u16string_view a, std::u16string_view b, DWORD flags) {
  const int r = CompareStringW(LOCALE_USER_DEFAULT, flags, reinterpret_cast<const wchar_t*>(a.data()),
                               static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
                               static_cast<int>(b.size()));
  if (r != 0) return r - CSTR_EQUAL;
  // The call failed (it does not for valid arguments): order by code units.
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

int WideCompareStr(std::u16string_view a, std::u16string_view b) { return Compare(a, b, 0); }
int WideCompareText(std::u16string_view a, std::u16string_view b) { return Compare(a, b, NORM_IGNORECASE); }

}  // namespace qym
