// Locale-free stand-in for the system's string comparison.
#include "base/wide_case.h"

namespace qym {

int WideCompareText(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    const char16_t ua = WideCharUpper(a[i]);
    const char16_t ub = WideCharUpper(b[i]);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int WideCompareStr(std::u16string_view a, std::u16string_view b) {
  if (const int r = WideCompareText(a, b); r != 0) return r;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Same letter in another case: the small one sorts first.
    const bool aSmall = WideCharUpper(a[i]) != a[i];
    const bool bSmall = WideCharUpper(b[i]) != b[i];
    if (aSmall != bSmall) return aSmall ? -1 : 1;
    return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace qym
