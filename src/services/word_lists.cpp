/*
 * Cuts texts of both character widths with one backward scan, and keeps one conjunction string for
 * the whole program, which callers read and set through the reference.
 */
#include "services/word_lists.h"

namespace qym {
namespace {

template <class Char>
int Split(std::basic_string_view<Char> text, std::vector<std::basic_string<Char>>& words,
          std::basic_string_view<Char> delims) {
  words.clear();
  size_t end = text.size();
  // With "," as delimiter, "a,,b" stores "b" at index 2, nothing at index 1 (end is 2, not above
  // 2), and "a" after the loop.
  for (size_t i = text.size(); i-- > 0;) {
    if (delims.find(text[i]) == std::basic_string_view<Char>::npos) continue;
    if (end > i + 1) words.emplace_back(text.substr(i + 1, end - i - 1));
    end = i;
  }
  if (end > 0) words.emplace_back(text.substr(0, end));
  return static_cast<int>(words.size());
}

}  // namespace

int SplitTextW(std::u16string_view text, TWordsArW& words, std::u16string_view delims) { return Split(text, words, delims); }
int SplitText(std::string_view text, TWordsAr& words, std::string_view delims) { return Split(text, words, delims); }

std::u16string& ListConjunction() {
  static std::u16string value;
  return value;
}

}  // namespace qym
