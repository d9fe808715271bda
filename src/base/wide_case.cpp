#include "base/wide_case.h"

#include <array>
#include <memory>

namespace qym {
namespace {

struct CaseTables {
  std::array<char16_t, 0x10000> upper;
  std::array<char16_t, 0x10000> lower;
};

void Pair(CaseTables& t, char16_t up, char16_t low) {
  t.upper[low] = up;
  t.lower[up] = low;
}

// Pairs laid out as capital, small, capital, small... from `first` to `last`.
void Alternating(CaseTables& t, char16_t first, char16_t last) {
  for (unsigned c = first; c + 1 <= last; c += 2) Pair(t, static_cast<char16_t>(c), static_cast<char16_t>(c + 1));
}

// A block of capitals followed at `offset` by its small letters.
void Shifted(CaseTables& t, char16_t first, char16_t last, int offset) {
  for (unsigned c = first; c <= last; ++c) Pair(t, static_cast<char16_t>(c), static_cast<char16_t>(c + offset));
}

std::unique_ptr<CaseTables> BuildTables() {
  auto t = std::make_unique<CaseTables>();
  for (unsigned c = 0; c < 0x10000; ++c) t->upper[c] = t->lower[c] = static_cast<char16_t>(c);
  // Latin.
  Shifted(*t, u'A', u'Z', 32);
  Shifted(*t, 0x00C0, 0x00D6, 32);
  Shifted(*t, 0x00D8, 0x00DE, 32);
  t->upper[0x00B5] = 0x039C;  // micro sign: upper only (capital mu)
  Pair(*t, 0x0178, 0x00FF);
  Alternating(*t, 0x0100, 0x012F);
  Pair(*t, 0x0130, 0x0069);  // capital I with dot: lower only
  t->lower[0x1E9E] = 0x00DF;  // capital sharp s: lower only
  t->upper[0x0069] = 0x0049;
  Alternating(*t, 0x0132, 0x0137);
  Alternating(*t, 0x0139, 0x0148);
  Alternating(*t, 0x014A, 0x0177);
  Alternating(*t, 0x0179, 0x017E);
  t->upper[0x017F] = 0x0053;  // long s
  t->upper[0x0131] = 0x0049;  // dotless i
  // Latin Extended-B: the regular runs and a few single pairs.
  Alternating(*t, 0x01CD, 0x01DC);
  Alternating(*t, 0x01DE, 0x01EF);
  Alternating(*t, 0x01F8, 0x021F);
  Alternating(*t, 0x0222, 0x0233);
  Pair(*t, 0x01C4, 0x01C6);
  Pair(*t, 0x01C7, 0x01C9);
  Pair(*t, 0x01CA, 0x01CC);
  Pair(*t, 0x01F1, 0x01F3);
  Pair(*t, 0x0191, 0x0192);
  Pair(*t, 0x018F, 0x0259);
  // Latin Extended Additional.
  Alternating(*t, 0x1E00, 0x1E95);
  Alternating(*t, 0x1EA0, 0x1EFF);
  // Greek.
  Pair(*t, 0x0386, 0x03AC);
  Shifted(*t, 0x0388, 0x038A, 37);
  Pair(*t, 0x038C, 0x03CC);
  Shifted(*t, 0x038E, 0x038F, 63);
  Shifted(*t, 0x0391, 0x03A1, 32);
  Shifted(*t, 0x03A3, 0x03AB, 32);
  t->upper[0x03C2] = 0x03A3;  // final sigma
  Alternating(*t, 0x03D8, 0x03EF);
  // Cyrillic.
  Shifted(*t, 0x0400, 0x040F, 80);
  Shifted(*t, 0x0410, 0x042F, 32);
  Alternating(*t, 0x0460, 0x0481);
  Alternating(*t, 0x048A, 0x04BF);
  Pair(*t, 0x04C0, 0x04CF);
  Alternating(*t, 0x04C1, 0x04CE);
  Alternating(*t, 0x04D0, 0x052F);
  // Armenian.
  Shifted(*t, 0x0531, 0x0556, 48);
  // Full-width Latin.
  Shifted(*t, 0xFF21, 0xFF3A, 32);
  return t;
}

const CaseTables& Tables() {
  static const std::unique_ptr<CaseTables> tables = BuildTables();
  return *tables;
}

}  // namespace

char16_t WideCharUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return Tables().upper[c];
}

char16_t WideCharLower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  return Tables().lower[c];
}

std::u16string WideUpperCase(std::u16string_view s) {
  const auto& up = Tables().upper;
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = up[s[i]];
  return out;
}

std::u16string WideLowerCase(std::u16string_view s) {
  const auto& low = Tables().lower;
  std::u16string out(s.size(), u'\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = low[s[i]];
  return out;
}

bool WideSameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  const auto& up = Tables().upper;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && up[a[i]] != up[b[i]]) return false;
  return true;
}

}  // namespace qym
