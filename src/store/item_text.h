// Small text routines of the item model, kept in one place: splitting the
// "|"-separated autotext and application lists and the comma-separated
// permission lists, trimming, and the few macro-tag searches the items need
// (finding picture sources in HTML, insert macros, control characters).
// They stand in for the shared UTF-16 string list and tag-scanning routines
// and can be swapped for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qym::itemtext {

// The parts of `text` between `separator`s, nothing trimmed, empty parts
// kept; an empty text has no parts.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator);

// True when `name` equals one of the comma-separated names of `list`
// without regard to letter case (a blank after a comma belongs to the name).
bool ListContainsName(std::u16string_view list, std::u16string_view name);

// Removes leading and trailing blanks and control characters.
std::u16string_view Trim(std::u16string_view text);

// The trimmed text with every character from #0 to #31 replaced by a blank.
std::u16string CleanControlChars(std::u16string_view text);

// 1-based position of the first occurrence of `tag` (without regard to
// case) starting within fromPos..toPos that is not escaped by three
// backslashes right before it; 0 when none.
size_t FindTag(std::u16string_view text, std::u16string_view tag, size_t fromPos, size_t toPos);

// 1-based position of "{#insert " + name followed by "}" or a blank,
// without regard to case; 0 when absent.
size_t FindInsertMacro(std::u16string_view text, std::u16string_view name);

// Decimal form of a signed number.
std::u16string IntToText(long long value);

}  // namespace qym::itemtext
