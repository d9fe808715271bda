// The text of a status-bar part: the system's status bar centres a text
// that begins with one TAB and right-aligns one that begins with two.
#pragma once

#include <string>
#include <string_view>

#include "controls/unicode/alignment.h"

namespace qym {

// The TABs that stand before a text of that alignment (0, 1 or 2).
int AlignmentTabs(TAlignment alignment);
// The number of TABs the text begins with.
int LeadingTabs(std::u16string_view text);
// The text with exactly `tabs` TABs in front: missing ones are put in
// front, surplus ones taken from the front.
std::u16string WithLeadingTabs(std::u16string_view text, int tabs);

}  // namespace qym
