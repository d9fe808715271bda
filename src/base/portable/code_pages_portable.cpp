// Code-page tables for the portable build (tests and tools on Linux).
#include <array>

#include "base/code_pages.h"

namespace qym {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char16_t ByteToUnit(unsigned char b, unsigned codePage) {
  // Bytes outside 0x80 to 0x9F, and every byte of 28591, equal their code unit.
  if (codePage == 1252 && b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
  return b;
}

bool Known(unsigned codePage) { return codePage == 1252 || codePage == 28591; }

}  // namespace

std::u16string CodePageToWide(std::string_view s, unsigned codePage) {
  if (!Known(codePage)) return {};
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char b : s) out += ByteToUnit(b, codePage);
  return out;
}

std::string WideToCodePage(std::u16string_view s, unsigned codePage) {
  if (!Known(codePage)) return {};
  std::string out;
  out.reserve(s.size());
  // Each code unit gives one byte, so a surrogate pair comes out as two question marks.
  for (char16_t c : s) {
    int byte = -1;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      byte = c;
    } else if (codePage == 28591 && c <= 0xFF) {
      byte = c;
    } else if (codePage == 1252) {
      // Reads the table backwards: 0x20AC at k = 0 becomes byte 0x80. 0xFFFD marks places without
      // a character, so it must not match and ends as '?'.
      for (size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] == c && c != 0xFFFD) byte = static_cast<int>(0x80 + k);
    }
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// A fixed answer, and one of the two pages `Known` accepts, so converting non-empty text with it
// never gives an empty result.
unsigned SystemAnsiCodePage() { return 1252; }

}  // namespace qym
