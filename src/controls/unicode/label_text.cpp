/*
 * Measures again after every cut, so wrapping and width are left entirely to the caller's
 * `measure`.
 */
#include "controls/unicode/label_text.h"

namespace qym {

std::u16string ShortenWordWise(std::u16string_view text, int clientHeight, int fontHeight,
                               const TMeasureHeight& measure) {
  std::u16string kept(text);
  std::u16string shown(text);
  int height = measure(shown);
  while (height > clientHeight && height > fontHeight && !kept.empty()) {
    const size_t blank = kept.find_last_of(u" \t");
    // With too little room "ab cd" becomes "ab...", then "a..."; when no character is left the
    // result is empty.
    kept.resize(blank == std::u16string::npos ? kept.size() - 1 : blank);
    shown = kept + u"...";
    height = measure(shown);
  }
  return kept.empty() ? kept : shown;
}

}  // namespace qym
