// UTF-16 string routines: search and replace, line breaks, delimiters, the
// splitting of separated buffers, trimming and whole numbers. Indexes are 1-based where the routine
// takes or gives one, as the callers count characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// Flags of WideStringReplace.
inline constexpr unsigned rfReplaceAll = 0x1;
inline constexpr unsigned rfIgnoreCase = 0x2;

// Finds a pattern in texts in time linear in the lengths of both, however
// either repeats itself (a plain search may take their product).
class TTextFinder {
 public:
  explicit TTextFinder(std::u16string_view pattern);
  // The 0-based index of the first occurrence at or after `from`; npos
  // when there is none. An empty pattern stands at `from`.
  size_t Find(std::u16string_view text, size_t from = 0) const;
  size_t Length() const { return pattern_.size(); }

 private:
  std::u16string pattern_;
  // For each prefix, the length of its longest proper border.
  std::vector<uint32_t> border_;
};

// Replaces the first occurrence of `oldPattern` in `s` (every one with
// rfReplaceAll), comparing without regard to case with rfIgnoreCase. With
// `wholeWord` an occurrence counts only when the characters on both sides
// are white space, punctuation or the end of the text (the character before
// is taken from the result so far, so it may be the end of a replacement).
// An empty `oldPattern` returns `s` unchanged.
std::u16string WideStringReplace(std::u16string_view s, std::u16string_view oldPattern,
                                 std::u16string_view newPattern, unsigned flags, bool wholeWord = false);

enum TUniLineBreakStyle { lbsLF = 0, lbsCRLF = 1, lbsCR = 2 };

// Every line break (CR LF, lone CR, lone LF, U+2028) made the break of
// `style`.
std::u16string WideAdjustLineBreaks(std::u16string_view s, TUniLineBreakStyle style);
size_t WideAdjustLineBreaksLength(std::u16string_view s, TUniLineBreakStyle style);

// True when 1 <= index <= s.size() and s[index] (1-based) occurs in
// `delimiters`.
bool WideIsDelimiter(std::u16string_view delimiters, std::u16string_view s, size_t index);
// True when 1 <= index <= s.size() and s[index] (1-based) is "\".
bool WideIsPathDelimiter(std::u16string_view s, size_t index);
// The 1-based index of the last character of `s` that occurs in
// `delimiters`, 0 when none; a zero unit never counts.
size_t WideLastDelimiter(std::u16string_view delimiters, std::u16string_view s);
// `s` without its last character when that is "\".
std::u16string WideExcludeTrailingBackslash(std::u16string_view s);

// Splits a buffer at `separator`. The list ends at the first empty token, at
// the end of `buffer`, and, when `separator` is not zero, at a zero unit. So
// a buffer of names each followed by a zero unit and closed by one more zero
// gives exactly its names.
std::vector<std::u16string> WideExtractStringArray(std::u16string_view buffer, char16_t separator);

// `s` without its leading and trailing blanks and control characters (the
// units 0 to 32).
std::u16string_view WideTrim(std::u16string_view s);

// A decimal whole number of 32 bits as the class library reads one: blanks
// before it, a sign, then only digits. Nothing for any other text, and for a
// value outside -2147483648..2147483647.
std::optional<int32_t> ParseWholeNumber(std::u16string_view s);

}  // namespace qym
