/*
 * Expands a compact list of letter runs into two 65536-entry tables, one per direction, the first
 * time a lookup needs them. The single-character functions settle ASCII by arithmetic and go to
 * the tables from 0x80 up; the string functions look up each unit in the tables.
 */
#include "base/wide_case.h"

#include <array>
#include <memory>

namespace qym {
namespace {

struct CaseTables {
  std::array<char16_t, 0x10000> upper;
  std::array<char16_t, 0x10000> lower;
};

// Capitals `First`..`Last` every `Stride` units, each with its small
// letter `Delta` units away.
struct CaseRun {
  char16_t First;
  char16_t Last;
  int Delta;
  int Stride;
};

constexpr CaseRun kCaseRuns[] = {
#include "base/case_pairs.inc"
};

// Both tables start as the identity, so a unit that no run names maps to itself. A run of First
// 0x41, Last 0x5A, Delta 32 and Stride 1 would set upper[0x61] = 0x41 and lower[0x41] = 0x61.
// Stride must not be 0, or the inner loop would not end.
std::unique_ptr<CaseTables> BuildTables() {
  auto t = std::make_unique<CaseTables>();
  for (unsigned c = 0; c < 0x10000; ++c) t->upper[c] = t->lower[c] = static_cast<char16_t>(c);
  for (const CaseRun& run : kCaseRuns)
    for (unsigned capital = run.First; capital <= run.Last; capital += unsigned(run.Stride)) {
      const auto small = static_cast<char16_t>(int(capital) + run.Delta);
      t->upper[small] = static_cast<char16_t>(capital);
      t->lower[capital] = small;
    }
  return t;
}

// Built once, on first use; the language makes this initialisation thread-safe. The 256 KB live on
// the heap until the program ends.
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
