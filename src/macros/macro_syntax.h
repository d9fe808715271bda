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

inline constexpr size_t npos = WideStringView::npos;

inline constexpr char16_t kTokenOpen[] = u"{#";
inline constexpr char16_t kTokenClose[] = u"}";
inline constexpr char16_t kEscape[] = u"\\\\\\";  // three backslashes

// `FindTag` and `FindClosingTag` of the shared macro-text scanning
// (services/macro_scan.h), counted from 0 as the engine counts:
//
// FindTag: the first occurrence of `tag` (compared without regard to case)
// that starts within from..to (both included) and is not escaped; an empty
// tag is never found.
size_t FindTag(WideStringView text, WideStringView tag, size_t from, size_t to = npos);

// FindClosingTag: the position of the `closeTag` that closes the `openTag`
// at `start`, counting nested open tags in between; escaped tags do not
// count.
size_t FindClosingTag(WideStringView text, size_t start, WideStringView openTag = kTokenOpen,
                      WideStringView closeTag = kTokenClose);
// The next whole token at or after `from`: its "{#" at `open`, its closing
// "}" at `close`; false when there is none (or it is never closed).
bool FindToken(WideStringView text, size_t from, size_t& open, size_t& close);

// Every "\\\}" becomes "}" and every "\\\{#" becomes "{#".
WideString UnescapeMacroText(WideStringView text);
// The reverse for text that came from outside (clipboard, answers, files):
// "{#" and "}" get the escape, so the text is never read as a macro and
// reads the same once output.
WideString EscapeMacroData(WideStringView text);

// A token split at its first unescaped blank.
struct TTokenParts {
  WideString Keyword;
  WideString Params;  // empty without a blank
};
// `body` is the text between "{#" and the closing "}".
TTokenParts SplitToken(WideStringView body);

// The option scan. For each position from the end of the text down to its
// start, and at each position for each word in the given order: when the
// text there begins with the word (compared after lower-casing), the value
// is the text from one character after the word to the end, and the text
// is cut at that position. Options may come in any order; when a word
// occurs twice, the one nearer the start wins.
class TOptionScan {
 public:
  TOptionScan(WideStringView params, std::initializer_list<WideStringView> words, bool trimValues = true);

  bool Has(size_t word) const { return values_[word].has_value(); }
  // The value of a word; empty when the word was not found.
  const WideString& Value(size_t word) const;
  // What stood before the leftmost option.
  const WideString& FreeText() const { return free_; }

 private:
  std::vector<std::optional<WideString>> values_;
  WideString free_;
};

// The last occurrence of `word` (compared exactly) that starts at `minPos`
// or later; npos when there is none. The loop and pos macros and the loop
// count look for their word this way.
size_t FindLastExact(WideStringView text, WideStringView word, size_t minPos);

// `SplitAtChars`: the pieces of `text` between characters of `delimiters`,
// empty pieces dropped, stored last-first (the shared `SplitTextW`).
std::vector<WideString> SplitAtChars(WideStringView text, WideStringView delimiters);

}  // namespace qym::macros
