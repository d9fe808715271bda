// Splitting the "|"-separated autotext and application lists and the
// comma-separated permission lists of the item model, in place: the parts
// are views into the text, so the hot paths of building and matching items
// copy nothing.
#pragma once

#include <string_view>
#include <vector>

namespace qym::itemtext {

// The parts of `text` between `separator`s, nothing trimmed, empty parts
// kept; an empty text has no parts.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator);

// True when `name` equals one of the comma-separated names of `list`
// without regard to letter case (a blank after a comma belongs to the name).
bool ListContainsName(std::u16string_view list, std::u16string_view name);

}  // namespace qym::itemtext
