/*
 * Folds UTF-16 text one code unit at a time through `KeyCharLower`, then compares, searches or
 * orders the folded units.
 */
#include "services/key_case.h"

#include "base/wide_case.h"

namespace qym {

char16_t KeyCharLowerTable(char16_t ch) { return WideCharLower(ch); }

void KeyLowerCaseInto(std::u16string_view s, std::u16string& out) {
  out.resize(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = KeyCharLower(s[i]);
}

std::u16string KeyLowerCase(std::u16string_view s) {
  std::u16string out;
  KeyLowerCaseInto(s, out);
  return out;
}

bool KeySameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // Equal units skip the folding, which saves table look-ups for text beyond ASCII.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && KeyCharLower(a[i]) != KeyCharLower(b[i])) return false;
  return true;
}

bool KeyContainsText(std::u16string_view s, std::u16string_view sub) {
  if (sub.empty()) return true;
  if (sub.size() > s.size()) return false;
  // Both texts are copied in lower case first, so each call may allocate twice.
  const std::u16string ls = KeyLowerCase(s);
  const std::u16string lsub = KeyLowerCase(sub);
  return ls.find(lsub) != std::u16string::npos;
}

int KeyCompareText(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = KeyCharLower(a[i]);
    const char16_t y = KeyCharLower(b[i]);
    // The first differing unit decides by its numeric value, not by a language's alphabet.
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With a common beginning the shorter text comes first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qym
