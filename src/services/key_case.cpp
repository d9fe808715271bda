#include "services/key_case.h"

#include <array>

namespace qym {
namespace {

constexpr bool Even(unsigned c) { return (c & 1u) == 0; }

// The mapping below U+0530, also used to build the table.
constexpr char16_t LowerLow(char16_t ch) {
  const unsigned c = ch;
  if (c < 0x41) return ch;
  if (c <= 0x5A) return char16_t(c + 0x20);
  if (c < 0xC0) return ch;
  if (c <= 0xDE) return c == 0xD7 ? ch : char16_t(c + 0x20);
  if (c < 0x100) return ch;
  // Latin Extended-A
  if (c <= 0x12F) return Even(c) ? char16_t(c + 1) : ch;
  if (c == 0x130) return u'i';
  if (c >= 0x132 && c <= 0x137) return Even(c) ? char16_t(c + 1) : ch;
  if (c >= 0x139 && c <= 0x148) return Even(c) ? ch : char16_t(c + 1);
  if (c >= 0x14A && c <= 0x177) return Even(c) ? char16_t(c + 1) : ch;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return Even(c) ? ch : char16_t(c + 1);
  if (c < 0x180) return ch;
  // Latin Extended-B: the regular pairs and the digraph triples
  if (c == 0x1C4 || c == 0x1C5) return 0x1C6;
  if (c == 0x1C7 || c == 0x1C8) return 0x1C9;
  if (c == 0x1CA || c == 0x1CB) return 0x1CC;
  if (c >= 0x1CD && c <= 0x1DC) return Even(c) ? ch : char16_t(c + 1);
  if (c >= 0x1DE && c <= 0x1EF) return Even(c) ? char16_t(c + 1) : ch;
  if (c == 0x1F1 || c == 0x1F2) return 0x1F3;
  if (c == 0x1F4) return 0x1F5;
  if (c >= 0x1F8 && c <= 0x21F) return Even(c) ? char16_t(c + 1) : ch;
  if (c >= 0x222 && c <= 0x233) return Even(c) ? char16_t(c + 1) : ch;
  if (c < 0x370) return ch;
  // Greek
  if (c == 0x370 || c == 0x372 || c == 0x376) return char16_t(c + 1);
  if (c == 0x37F) return 0x3F3;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return char16_t(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return char16_t(c + 63);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 0x20);
  if (c == 0x3CF) return 0x3D7;
  if (c >= 0x3D8 && c <= 0x3EF) return Even(c) ? char16_t(c + 1) : ch;
  if (c == 0x3F4) return 0x3B8;
  if (c == 0x3F7 || c == 0x3FA) return char16_t(c + 1);
  if (c == 0x3F9) return 0x3F2;
  if (c >= 0x3FD && c <= 0x3FF) return char16_t(c - 130);
  if (c < 0x400) return ch;
  // Cyrillic and its supplement
  if (c <= 0x40F) return char16_t(c + 0x50);
  if (c <= 0x42F) return char16_t(c + 0x20);
  if (c >= 0x460 && c <= 0x481) return Even(c) ? char16_t(c + 1) : ch;
  if (c >= 0x48A && c <= 0x4BF) return Even(c) ? char16_t(c + 1) : ch;
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE) return Even(c) ? ch : char16_t(c + 1);
  if (c >= 0x4D0 && c <= 0x52F) return Even(c) ? char16_t(c + 1) : ch;
  return ch;
}

constexpr unsigned kTableSize = 0x530;

constexpr std::array<char16_t, kTableSize> MakeTable() {
  std::array<char16_t, kTableSize> t{};
  for (unsigned c = 0; c < kTableSize; ++c) t[c] = LowerLow(char16_t(c));
  return t;
}

constexpr std::array<char16_t, kTableSize> kLowerTable = MakeTable();

}  // namespace

char16_t KeyCharLower(char16_t ch) {
  const unsigned c = ch;
  if (c < kTableSize) return kLowerTable[c];
  if (c >= 0x531 && c <= 0x556) return char16_t(c + 0x30);  // Armenian
  if (c >= 0x10A0 && c <= 0x10C5) return char16_t(c + 0x1C60);  // Georgian
  if (c >= 0x1E00 && c <= 0x1EFF) {  // Latin Extended Additional
    if (c == 0x1E9E) return 0xDF;
    if (c >= 0x1E96 && c <= 0x1E9F) return ch;
    return Even(c) ? char16_t(c + 1) : ch;
  }
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 0x20);  // full-width
  return ch;
}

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
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && KeyCharLower(a[i]) != KeyCharLower(b[i])) return false;
  return true;
}

bool KeyContainsText(std::u16string_view s, std::u16string_view sub) {
  if (sub.empty()) return true;
  if (sub.size() > s.size()) return false;
  const std::u16string ls = KeyLowerCase(s);
  const std::u16string lsub = KeyLowerCase(sub);
  return ls.find(lsub) != std::u16string::npos;
}

int KeyCompareText(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = KeyCharLower(a[i]);
    const char16_t y = KeyCharLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qym
