// The written form of macros: «{#keyword parameters}», nested tokens, the
// three-backslash escape, and the option scan that reads «-name value»
// options from the end of a parameter text.
//
// Three backslashes also keep an option from starting: an option word
// («-head», « -f», «==») whose first character stands right behind them is
// part of a value, and the scans give the value with that escape removed
// («\\\-def» reads as «-def»). That is how a value may hold a text such as
// « -to » or «my-default» and still read back as it was written.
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

// Where an option word's own first character stands in it (after the
// blanks it may begin with): the character the option escape goes before.
size_t OptionStart(std::u16string_view word);
// Whether the character at `pos` stands right behind three backslashes.
bool IsEscapedAt(std::u16string_view text, size_t pos);
// The option escape resolved: every "\\\-" becomes "-" and every "\\\="
// becomes "=" (read from the left, so a backslash in front of an escape
// stays).
std::u16string UnescapeOptionText(std::u16string_view text);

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
// occurs twice, the one nearer the start wins. A word never starts at an
// escaped character; values and the free text come with the option escape
// removed.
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

// One option found by the date macros' scan from the end.
struct TFound {
  size_t Word;
  std::u16string Value;
};

// The scan of the date and calendar options: words with a leading blank,
// looked for at each position from the end in the given order; a value
// starts one character after its word and runs to the next option found,
// trimmed. With `strict` a word counts only where it ends the text, or
// where a blank and at least one more character follow it. The options
// come in the order found (the rightmost first). A word never starts at an
// escaped character, and values come with the option escape removed.
std::vector<TFound> ScanDateOptions(std::u16string s, const std::vector<std::u16string_view>& words, bool strict);

// The last occurrence of `word` (compared exactly) that starts at `minPos`
// or later and is not escaped; npos when there is none. The loop and pos
// macros and the loop count look for their word this way.
size_t FindLastExact(std::u16string_view text, std::u16string_view word, size_t minPos);

// `SplitAtChars`: the pieces of `text` between characters of `delimiters`,
// empty pieces dropped, stored last-first (the shared `SplitTextW`).
std::vector<std::u16string> SplitAtChars(std::u16string_view text, std::u16string_view delimiters);

}  // namespace qym::macros
