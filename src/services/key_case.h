// Letter case of autotext keys and of the names in permission and
// application lists: the system's one-to-one lower-casing of UTF-16 code
// units (base/wide_case.h). A code unit always maps to one
// code unit, so lengths never change. Keys are lowered once and then
// compared code unit by code unit.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// Beyond ASCII: the case table.
char16_t KeyCharLowerTable(char16_t c);
// ASCII (nearly every key) is lowered here without a call.
inline char16_t KeyCharLower(char16_t c) {
  if (c < 0x80) return unsigned(c - u'A') < 26u ? char16_t(c + 32) : c;
  return KeyCharLowerTable(c);
}
std::u16string KeyLowerCase(std::u16string_view s);
// Lowers `s` into `out` (reusing its buffer).
void KeyLowerCaseInto(std::u16string_view s, std::u16string& out);
// Equality without regard to letter case.
bool KeySameText(std::u16string_view a, std::u16string_view b);
// True when `sub` occurs in `s` without regard to letter case.
bool KeyContainsText(std::u16string_view s, std::u16string_view sub);
// Order without regard to letter case: -1, 0 or 1 over the lowered units.
int KeyCompareText(std::u16string_view a, std::u16string_view b);

}  // namespace qym
