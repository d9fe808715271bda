// The portable text layer: the code-page tables, and the program's case
// table and character classes (base) in place of the system's.
#include "base/char_class.h"
#include "base/wide_case.h"
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"

namespace qym::zip {
namespace {

constexpr unsigned kOem = 437;
constexpr unsigned kAnsi = 1252;

}  // namespace

unsigned OemCodePage() { return kOem; }
unsigned AnsiCodePage() { return kAnsi; }

WideString OemToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kOem); }
std::string WideToOem(WideStringView text) { return WideToCodePageTable(text, kOem); }
WideString AnsiToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kAnsi); }
std::string WideToAnsi(WideStringView text) { return WideToCodePageTable(text, kAnsi); }

WideString WideUpperCase(WideStringView text) { return qym::WideUpperCase(text); }
WideString WideLowerCase(WideStringView text) { return qym::WideLowerCase(text); }
char16_t WideUpperChar(char16_t c) { return WideCharUpper(c); }

bool IsBlankOrPunctuation(char16_t c) {
  return (WideCharType1(c) & (C1_SPACE_FLAG | C1_PUNCT_FLAG | C1_BLANK_FLAG)) != 0;
}

}  // namespace qym::zip
