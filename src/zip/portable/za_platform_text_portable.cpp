// The portable text layer: code-page tables and a case map of the Latin,
// Greek and Cyrillic letters.
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"

namespace qym::zip {
namespace {

constexpr unsigned kOem = 437;
constexpr unsigned kAnsi = 1252;

// Alternating upper/lower pairs: an even code (from `evenStart`) is upper.
bool InPairs(char16_t c, char16_t first, char16_t last) { return c >= first && c <= last; }

char16_t Lower(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  const bool evenUpper = InPairs(c, 0x100, 0x12F) || InPairs(c, 0x132, 0x137) ||
                         InPairs(c, 0x14A, 0x177) || InPairs(c, 0x460, 0x481) ||
                         InPairs(c, 0x48A, 0x4BF) || InPairs(c, 0x4D0, 0x4FF) ||
                         InPairs(c, 0x1E00, 0x1EFF);
  if (evenUpper) return (c & 1) ? c : static_cast<char16_t>(c + 1);
  const bool oddUpper = InPairs(c, 0x139, 0x148) || InPairs(c, 0x179, 0x17E) || InPairs(c, 0x4C1, 0x4CE);
  if (oddUpper) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
  return c;
}

char16_t Upper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  const bool evenUpper = InPairs(c, 0x100, 0x12F) || InPairs(c, 0x132, 0x137) ||
                         InPairs(c, 0x14A, 0x177) || InPairs(c, 0x460, 0x481) ||
                         InPairs(c, 0x48A, 0x4BF) || InPairs(c, 0x4D0, 0x4FF) ||
                         InPairs(c, 0x1E00, 0x1EFF);
  if (evenUpper) return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  const bool oddUpper = InPairs(c, 0x139, 0x148) || InPairs(c, 0x179, 0x17E) || InPairs(c, 0x4C1, 0x4CE);
  if (oddUpper) return (c & 1) ? c : static_cast<char16_t>(c - 1);
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

}  // namespace

unsigned OemCodePage() { return kOem; }
unsigned AnsiCodePage() { return kAnsi; }

WideString OemToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kOem); }
std::string WideToOem(WideStringView text) { return WideToCodePageTable(text, kOem); }
WideString AnsiToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kAnsi); }
std::string WideToAnsi(WideStringView text) { return WideToCodePageTable(text, kAnsi); }

WideString WideUpperCase(WideStringView text) {
  WideString out(text);
  for (char16_t& c : out) c = Upper(c);
  return out;
}

WideString WideLowerCase(WideStringView text) {
  WideString out(text);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

char16_t WideUpperChar(char16_t c) { return Upper(c); }

bool IsBlankOrPunctuation(char16_t c) {
  if (c < 0x80) return (c <= 0x20) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                       (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  if (c == 0xA0 || c == 0xD7 || c == 0xF7) return true;
  if (c >= 0xA1 && c <= 0xBF)
    return c != 0xAA && c != 0xB2 && c != 0xB3 && c != 0xB5 && c != 0xB9 && c != 0xBA &&
           (c < 0xBC || c > 0xBE);
  return (c >= 0x2000 && c <= 0x206F) || c == 0x3000 || (c >= 0x3001 && c <= 0x3003) ||
         (c >= 0xFF01 && c <= 0xFF0F);
}

}  // namespace qym::zip
