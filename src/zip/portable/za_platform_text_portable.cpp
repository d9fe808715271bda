// The portable text layer: the OEM and ANSI pages by table.
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"

namespace qym::zip {
namespace {

constexpr unsigned kOem = 437;
constexpr unsigned kAnsi = 1252;

}  // namespace

unsigned OemCodePage() { return kOem; }
unsigned AnsiCodePage() { return kAnsi; }

std::u16string OemToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kOem); }
std::string WideToOem(std::u16string_view text) { return WideToCodePageTable(text, kOem); }
std::u16string AnsiToWide(std::string_view bytes) { return CodePageTableToWide(bytes, kAnsi); }
std::string WideToAnsi(std::u16string_view text) { return WideToCodePageTable(text, kAnsi); }

}  // namespace qym::zip
