// The text routines of auto-learn: the two delimiter sets, how a text is
// cut into words (each word keeps the delimiter that ends it), the
// comparison the dictionary is ordered by, and the small tests the engine
// makes of a word (a number, its trimmed form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/word_lists.h"

namespace qym::learn {

// `SentenceDelimiters` and `WordDelimiters`: the word delimiters are a
// blank followed by the sentence delimiters.
class TLearnDelimiters {
 public:
  TLearnDelimiters() { SetSentenceDelimiters(u".;!?\t\r\n"); }

  const std::u16string& SentenceDelimiters() const { return sentence_; }
  const std::u16string& WordDelimiters() const { return word_; }
  void SetSentenceDelimiters(std::u16string_view value);

  bool IsWordDelimiter(char16_t c) const { return c < 128 ? wordAscii_[c] : word_.find(c) != std::u16string::npos; }
  bool IsSentenceDelimiter(char16_t c) const {
    return c < 128 ? sentenceAscii_[c] : sentence_.find(c) != std::u16string::npos;
  }

 private:
  std::u16string sentence_;
  std::u16string word_;
  bool sentenceAscii_[128] = {};
  bool wordAscii_[128] = {};
};

// Every CR LF, CR and LF becomes a blank.
std::u16string BreaksToBlanks(std::u16string_view text);
// `StripDelimiters`: every word-delimiter character removed.
std::u16string StripDelimiters(std::u16string_view text, const TLearnDelimiters& d);
// `TrimWordEnd`: trailing blanks and control characters removed, then
// trailing word delimiters.
std::u16string TrimWordEnd(std::u16string_view text, const TLearnDelimiters& d);
// `SplitWords`: the words of `text`, last first, each with its ending
// delimiter. An unfinished last word (the text does not end in a word
// delimiter) is left out when a delimiter stands before it; a text without
// any delimiter is one word.
TWordsArW SplitWords(std::u16string_view text, const TLearnDelimiters& d);
// The words of `text` in typing order, each up to and including its first
// word delimiter; a last piece without one is returned too (as the caller
// appended a blank, it never is).
void ForEachWord(std::u16string_view text, const TLearnDelimiters& d, const auto& handle) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (d.IsWordDelimiter(text[i])) {
      handle(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  if (start < text.size()) handle(text.substr(start));
}

// An entry of the blocked words matches a word (without its delimiters):
// trailing blanks do not count; an entry ending in "*" matches the words
// that begin with the rest; any other is compared in the locale's order.
bool IgnoreEntryMatches(std::u16string_view entry, std::u16string_view word);

// A 32-bit signed integer in the integer syntax of the platform's standard
// conversion: blanks before it, a sign, decimal digits or "$", "0x" or "x"
// followed by hexadecimal digits (up to eight, read as an unsigned value).
bool TryStrToInt(std::u16string_view text, int32_t& value);
// A number in decimal digits ("-12").
std::u16string DecimalText(int64_t value);
// The same for 8-bit text.
bool TryStrToInt(std::string_view text, int32_t& value);

// The order of the dictionary: the user's locale order with case (the plain
// locale comparison), and between two texts the locale takes as equal, the
// order of their code units, so that two different words are never one.
int CompareWords(std::u16string_view a, std::u16string_view b);

}  // namespace qym::learn
