/*
 * Searches, replaces, splits and normalises UTF-16 text in single forward passes where it can.
 * Replacement searches with TTextFinder, over upper-cased copies when case is ignored, but copies
 * its output from the original text. Both line-break functions share one walker, so the length
 * that the first computes is what the second appends.
 */
#include "base/wide_strings.h"

#include "base/char_class.h"
#include "base/wide_case.h"

namespace qym {
namespace {

// A zero unit stands for the edge of the text, which lets the caller pass 0 where there is no
// neighbour.
bool IsWordBoundary(char16_t c) { return c == 0 || IsWideCharSpace(c) || IsWideCharPunct(c); }

}  // namespace

// border_[i] is the length of the longest proper prefix of the pattern that also ends at i, and
// each entry is built from the earlier ones. For "abab" the entries are 0, 0, 1, 2.
TTextFinder::TTextFinder(std::u16string_view pattern) : pattern_(pattern), border_(pattern.size(), 0) {
  uint32_t k = 0;
  for (size_t i = 1; i < pattern_.size(); ++i) {
    while (k > 0 && pattern_[i] != pattern_[k]) k = border_[k - 1];
    if (pattern_[i] == pattern_[k]) ++k;
    border_[i] = k;
  }
}

// k counts the pattern units matched so far; on a mismatch it falls back through border_, so i
// never moves back. With "abab" in "abaabab", the mismatch at i = 3 takes k from 3 to 1 to 0, the
// unit then matches afresh, and the match completes at i = 6, giving 6 + 1 - 4 = 3.
size_t TTextFinder::Find(std::u16string_view text, size_t from) const {
  if (pattern_.empty()) return from <= text.size() ? from : std::u16string_view::npos;
  size_t k = 0;
  for (size_t i = from; i < text.size(); ++i) {
    while (k > 0 && text[i] != pattern_[k]) k = border_[k - 1];
    if (text[i] == pattern_[k] && ++k == pattern_.size()) return i + 1 - k;
  }
  return std::u16string_view::npos;
}

std::u16string WideStringReplace(std::u16string_view s, std::u16string_view oldPattern,
                                 std::u16string_view newPattern, unsigned flags, bool wholeWord) {
  if (oldPattern.empty() || s.size() < oldPattern.size()) return std::u16string(s);
  // The search runs over upper-cased copies when case is ignored; the case
  // mapping keeps every unit in place, so positions are shared.
  std::u16string upperText;
  std::u16string upperPattern;
  std::u16string_view text = s;
  std::u16string_view pattern = oldPattern;
  if (flags & rfIgnoreCase) {
    upperText = WideUpperCase(s);
    upperPattern = WideUpperCase(oldPattern);
    text = upperText;
    pattern = upperPattern;
  }
  const TTextFinder finder(pattern);
  std::u16string result;
  result.reserve(s.size());
  size_t start = 0;  // the remainder begins here
  while (start < s.size()) {
    const size_t found = finder.Find(text, start);
    if (found == std::u16string_view::npos) break;
    const size_t end = found + pattern.size();
    if (wholeWord) {
      char16_t before = 0;
      // When the occurrence starts right at `start`, its left neighbour in the output is the end
      // of `result`. An empty result leaves 0, which counts as a boundary.
      if (found > start) {
        before = s[found - 1];
      } else if (!result.empty()) {
        before = result.back();
      }
      const char16_t after = end < s.size() ? s[end] : 0;
      // A rejected occurrence is copied unchanged and the search goes on behind it. The `continue`
      // skips the rfReplaceAll test below, so a rejected occurrence does not use up the single
      // replacement.
      if (!IsWordBoundary(before) || !IsWordBoundary(after)) {
        result.append(s.substr(start, end - start));
        start = end;
        continue;
      }
    }
    // Taken from `s`, not from `text`, which may be the upper-cased copy.
    result.append(s.substr(start, found - start));
    result.append(newPattern);
    start = end;
    if (!(flags & rfReplaceAll)) break;
  }
  result.append(s.substr(start));
  return result;
}

namespace {

// Calls `line(text)` for every stretch between breaks and `brk()` for every
// break.
template <typename Text, typename Break>
void ForEachLineBreak(std::u16string_view s, Text text, Break brk) {
  size_t begin = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c != u'\r' && c != u'\n' && c != 0x2028) continue;
    text(s.substr(begin, i - begin));
    brk();
    // Steps over the LF of a CR LF pair, so the pair gives one break and not two.
    if (c == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ++i;
    begin = i + 1;
  }
  // Runs even when nothing is left, so `text` is called exactly once more than `brk`.
  text(s.substr(begin));
}

std::u16string_view BreakOf(TUniLineBreakStyle style) {
  switch (style) {
    case lbsLF: return u"\n";
    case lbsCR: return u"\r";
    default: return u"\r\n";
  }
}

}  // namespace

// For "a\nb\r\nc" with lbsCRLF this gives 3 units of text and 2 breaks of 2 units, 7 in all.
size_t WideAdjustLineBreaksLength(std::u16string_view s, TUniLineBreakStyle style) {
  size_t n = 0;
  const size_t breakLength = BreakOf(style).size();
  ForEachLineBreak(s, [&](std::u16string_view t) { n += t.size(); }, [&] { n += breakLength; });
  return n;
}

std::u16string WideAdjustLineBreaks(std::u16string_view s, TUniLineBreakStyle style) {
  std::u16string out;
  out.reserve(WideAdjustLineBreaksLength(s, style));
  const std::u16string_view br = BreakOf(style);
  ForEachLineBreak(s, [&](std::u16string_view t) { out.append(t); }, [&] { out.append(br); });
  return out;
}

// The test for index >= 1 must come first: index is unsigned, and index - 1 would wrap for 0.
bool WideIsDelimiter(std::u16string_view delimiters, std::u16string_view s, size_t index) {
  return index >= 1 && index <= s.size() && delimiters.find(s[index - 1]) != std::u16string_view::npos;
}

bool WideIsPathDelimiter(std::u16string_view s, size_t index) {
  return index >= 1 && index <= s.size() && s[index - 1] == u'\\';
}

// i stays one above the position it looks at, so the unsigned count can stop at 0, and i is
// already the 1-based result.
size_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view s) {
  for (size_t i = s.size(); i > 0; --i) {
    const char16_t c = s[i - 1];
    if (c != 0 && delimiters.find(c) != std::u16string_view::npos) return i;
  }
  return 0;
}

std::u16string WideExcludeTrailingBackslash(std::u16string_view s) {
  if (!s.empty() && s.back() == u'\\') s.remove_suffix(1);
  return std::u16string(s);
}

std::vector<std::u16string> WideExtractStringArray(std::u16string_view buffer, char16_t separator) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < buffer.size()) {
    const size_t begin = i;
    while (i < buffer.size() && buffer[i] != separator && buffer[i] != 0) ++i;
    // An empty token ends the list, so "a,b,,c" split at a comma gives "a" and "b", and a leading
    // separator gives an empty list.
    if (i == begin) break;
    out.emplace_back(buffer.substr(begin, i - begin));
    if (i < buffer.size() && buffer[i] == separator) {
      ++i;
    } else {
      break;  // a zero unit or the end closes the buffer
    }
  }
  return out;
}

// The result is a view into the caller's text and is valid only as long as that text is.
std::u16string_view WideTrim(std::u16string_view s) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && s[first] <= u' ') ++first;
  while (last > first && s[last - 1] <= u' ') --last;
  return s.substr(first, last - first);
}

std::optional<int32_t> ParseWholeNumber(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return std::nullopt;
    v = v * 10 + (s[i] - u'0');
    // Lets 2147483648 through because a minus sign may still make it the smallest value; the final
    // range test turns it down without one. Stopping here also keeps v far from overflowing,
    // however many digits follow.
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace qym
