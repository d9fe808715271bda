/*
 * Counts, adds and removes the leading TABs by which a status bar aligns a part's text.
 */
#include "controls/unicode/status_text.h"

#include <algorithm>

namespace qym {

int AlignmentTabs(TAlignment alignment) {
  switch (alignment) {
    case taCenter: return 1;
    case taRightJustify: return 2;
    default: return 0;
  }
}

int LeadingTabs(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u'\t');
  return int(first == std::u16string_view::npos ? text.size() : first);
}

std::u16string WithLeadingTabs(std::u16string_view text, int tabs) {
  tabs = std::max(tabs, 0);
  const int have = LeadingTabs(text);
  // Two TABs with one wanted: one character is cut from the front. A negative wish counts as 0.
  if (have >= tabs) return std::u16string(text.substr(size_t(have - tabs)));
  return std::u16string(size_t(tabs - have), u'\t') + std::u16string(text);
}

}  // namespace qym
