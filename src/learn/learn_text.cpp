/*
 * Cuts and cleans text for learning, compares words and reads integers. The delimiter object
 * decides where words end: its setter fills both the strings and the ASCII tables its tests read,
 * so the two must change together. The splitting and trimming functions take that object and keep
 * no state of their own. Both integer readers share one template, so 8-bit and 16-bit text follow
 * the same rules.
 */
#include "learn/learn_text.h"

#include "base/text_convert.h"
#include "base/wide_case.h"

namespace qym::learn {

void TLearnDelimiters::SetSentenceDelimiters(std::u16string_view value) {
  sentence_.assign(value);
  word_ = u" " + sentence_;
  for (bool& b : sentenceAscii_) b = false;
  for (bool& b : wordAscii_) b = false;
  for (char16_t c : sentence_)
    if (c < 128) sentenceAscii_[c] = true;
  for (char16_t c : word_)
    if (c < 128) wordAscii_[c] = true;
}

std::u16string BreaksToBlanks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      // A CR LF pair gives one blank, not two.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u' ';
    } else if (c == u'\n') {
      out += u' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::u16string StripDelimiters(std::u16string_view text, const TLearnDelimiters& d) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (!d.IsWordDelimiter(c)) out += c;
  return out;
}

std::u16string TrimWordEnd(std::u16string_view text, const TLearnDelimiters& d) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] <= u' ') --n;
  while (n > 0 && d.IsWordDelimiter(text[n - 1])) --n;
  return std::u16string(text.substr(0, n));
}

// Cuts from the end, so `text` shrinks to what stands before the last cut and keeps its delimiter.
// "one two th" drops the unfinished "th" and gives "two ", "one ". Of two delimiters in a row the
// second becomes a word of its own: "a. b." gives "b.", " ", "a.".
TWordsArW SplitWords(std::u16string_view text, const TLearnDelimiters& d) {
  TWordsArW words;
  bool first = true;
  const bool finished = !text.empty() && d.IsWordDelimiter(text.back());
  // Starts at the last character but one, because a delimiter at the very end closes the last word
  // and must not cut off an empty one.
  for (size_t i = text.size() < 2 ? 0 : text.size() - 1; i-- > 0;) {
    if (!d.IsWordDelimiter(text[i])) continue;
    const std::u16string_view part = text.substr(i + 1);
    text = text.substr(0, i + 1);
    if (first && !finished) {
      first = false;
      continue;
    }
    first = false;
    if (!part.empty()) words.emplace_back(part);
  }
  if (!text.empty()) words.emplace_back(text);
  return words;
}

namespace {

// Leaves `value` untouched on failure. The whole text must be used up, so a trailing blank or a
// prefix without digits fails.
template <class Char>
bool ParseInt(std::basic_string_view<Char> s, int32_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == Char(' ')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == Char('+') || s[i] == Char('-'))) {
    negative = s[i] == Char('-');
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == Char('$')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == Char('0') && (s[i + 1] == Char('x') || s[i + 1] == Char('X'))) {
    hex = true;
    i += 2;
  } else if (i < s.size() && (s[i] == Char('x') || s[i] == Char('X'))) {
    hex = true;
    ++i;
  }
  if (i >= s.size()) return false;
  uint64_t n = 0;
  for (; i < s.size(); ++i) {
    const unsigned c = unsigned(s[i]);
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    n = n * (hex ? 16 : 10) + digit;
    // Checked at each digit, so `n` cannot wrap however long the text is.
    if (n > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    const int32_t v = int32_t(uint32_t(n));
    // Negated as unsigned because the negative of $80000000 does not fit in the signed type.
    // "$FFFFFFFF" reads as -1.
    value = negative ? int32_t(0u - uint32_t(v)) : v;
    return true;
  }
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
  if (negative ? n > 0x80000000ull : n > 0x7FFFFFFFull) return false;
  value = negative ? int32_t(-int64_t(n)) : int32_t(n);
  return true;
}

}  // namespace

bool TryStrToInt(std::u16string_view text, int32_t& value) { return ParseInt(text, value); }

std::u16string DecimalText(int64_t value) { return Widen(std::to_string(value)); }
bool TryStrToInt(std::string_view text, int32_t& value) { return ParseInt(text, value); }

int CompareWords(std::u16string_view a, std::u16string_view b) {
  if (a == b) return 0;
  if (const int r = WideCompareStr(a, b); r != 0) return r < 0 ? -1 : 1;
  const int r = a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool IgnoreEntryMatches(std::u16string_view entry, std::u16string_view word) {
  while (!entry.empty() && entry.back() == u' ') entry.remove_suffix(1);
  if (entry.empty()) return word.empty();
  if (entry.back() == u'*') {
    entry.remove_suffix(1);
    // Compared by code units, so "pass*" matches "password" but not "Password"; a lone "*" matches
    // every word.
    return word.substr(0, entry.size()) == entry;
  }
  return WideCompareStr(word, entry) == 0;
}

}  // namespace qym::learn
