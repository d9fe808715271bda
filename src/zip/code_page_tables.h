// The 8-bit code pages the portable build knows by table: 437 and 850 (the
// OEM pages of US and Western European systems) and 1252 (the ANSI page).
// Bytes 0x00 to 0x7F are ASCII in all three.
#pragma once

#include <string>
#include <string_view>

#include "base/text_convert.h"

namespace qym::zip {

bool HasCodePageTable(unsigned codePage);
// Empty for a code page without a table.
std::u16string CodePageTableToWide(std::string_view bytes, unsigned codePage);
// A character the page lacks becomes "?".
std::string WideToCodePageTable(std::u16string_view text, unsigned codePage);

}  // namespace qym::zip
