// The written form of macros: «{#keyword parameters}», nested tokens, the
// three-backslash escape, and the option scan that reads «-name value»
// options from the end of a parameter text.
//
// Positions are 0-based here; "not found" is npos.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <vector>

#include "base/text_convert.h"

namespace qym::macros {

inline constexpr size_t npos = std::u16string_view::npos;

inline constexpr char16_t kTokenOpen[] = u"{#";
inline constexpr char16_t kTokenClose[] = u"}";
inline constexpr char16_t kEscape[] = u"\\\\\\";  // three backslashes

// `FindTag` and `FindClosingTag` of the shared macro-text scanning
// (services/macro_scan.h), counted from 0 as the engine counts:
//
// FindTag: the first occurrence of `tag` (compared without regard to case)
// that starts within from..to (both included) and is not escaped; an empty
// tag is never found.
size_t FindTag(std::u16string_view text, std::u16string_view tag, size_t from, size_t to = npos);

// FindClosingTag: the position of the `closeTag` that closes the `openTag`
// at `start`, counting nested open tags in between; escaped tags do not
// count.
size_t FindClosingTag(std::u16string_view text, size_t start, std::u16string_view openTag = kTokenOpen,
                      std::u16string_view closeTag = kTokenClose);
// The next whole token at or after `from`: its "{#" at `open`, its closing
// "}" at `close`; false when there is none (or it is never closed).
bool FindToken(std::u16string_view text, size_t from, size_t& open, size_t& close);

// Every "\\\}" becomes "}" and every "\\\{#" becomes "{#".
std::u16string UnescapeMacroText(std::u16string_view text);
// The reverse for text that came from outside (clipboard, answers, files):
// "{#" and "}" get the escape, so the text is never read as a macro and
// reads the same once output.
std::u16string EscapeMacroData(std::u16string_view text);

// A token split at its first unescaped blank.
struct TTokenParts {
  std::u16string Keyword;
  std::u16string Params;  // empty without a blank
};
// `body` is the text between "{#" and the closing "}".
TTokenParts SplitToken(std::u16string_view body);

// The option scan. For each position from the end of the text down to its
// start, and at each position for each word in the given order: when the
// text there begins with the word (compared after lower-casing), the value
// is the text from one character after the word to the end, and the text
// is cut at that position. Options may come in any order; when a word
// occurs twice, the one nearer the start wins.
class TOptionScan {
 public:
  TOptionScan(std::u16string_view params, std::initializer_list<std::u16string_view> words, bool trimValues = true);

  bool Has(size_t word) const { return values_[word].has_value(); }
  // The value of a word; empty when the word was not found.
  const std::u16string& Value(size_t word) const;
  // What stood before the leftmost option.
  const std::u16string& FreeText() const { return free_; }

 private:
  std::vector<std::optional<std::u16string>> values_;
  std::u16string free_;
};

// The last occurrence of `word` (compared exactly) that starts at `minPos`
// or later; npos when there is none. The loop and pos macros and the loop
// count look for their word this way.
size_t FindLastExact(std::u16string_view text, std::u16string_view word, size_t minPos);

// `SplitAtChars`: the pieces of `text` between characters of `delimiters`,
// empty pieces dropped, stored last-first (the shared `SplitTextW`).
std::vector<std::u16string> SplitAtChars(std::u16string_view text, std::u16string_view delimiters);

}  // namespace qym::macros
