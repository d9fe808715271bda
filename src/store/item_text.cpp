/*
 * Cuts separated lists into views and searches a comma list for a name, walking from one separator
 * to the next.
 */
#include "store/item_text.h"

#include "services/key_case.h"

namespace qym::itemtext {

std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(separator, start);
    if (bar == std::u16string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    // Two separators in a row give an empty part, and one at the end leaves start at the text's
    // size, where substr yields a last empty part: "a||" becomes "a", "", "".
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

bool ListContainsName(std::u16string_view list, std::u16string_view name) {
  size_t start = 0;
  if (list.empty()) return false;
  for (;;) {
    const size_t comma = list.find(u',', start);
    const std::u16string_view part =
        list.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos
                                                              : comma - start);
    if (KeySameText(part, name)) return true;
    if (comma == std::u16string_view::npos) return false;
    start = comma + 1;
  }
}

}  // namespace qym::itemtext
