/*
 * Checks the wide string helpers: replacing, line breaks, delimiters, splitting, trimming, reading
 * whole numbers and searching. Most groups use a table whose rows hold the input and the full
 * expected result, with edge cases such as empty text or embedded zero units as rows of their own.
 * Positions given to or returned by the delimiter functions count from 1, while the finder at the
 * end counts from 0 like the standard library. That finder is compared with the library's search
 * on random text instead of with a table.
 */
#include "base/wide_strings.h"

#include <gtest/gtest.h>

#include <random>

#include "base/text_convert.h"

namespace qym {
namespace {

// With flags at 0 only the first match is replaced and case matters; wholeWord is an argument of
// its own, not one of the flags.
struct ReplaceCase {
  const char* name;
  std::u16string text;
  std::u16string oldPattern;
  std::u16string newPattern;
  unsigned flags;
  bool wholeWord;
  std::u16string expected;
};

class Replace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, GivesTheExpectedText) {
  const auto& c = GetParam();
  EXPECT_EQ(WideStringReplace(c.text, c.oldPattern, c.newPattern, c.flags, c.wholeWord), c.expected);
}

// After a match the search goes on behind it: in aaa the pattern aa matches at 0, one a remains,
// and the result is ba. A match refused by the whole-word rule does not use up a single
// replacement, so concat cat cat changes its second word. In catcat each half touches a letter of
// the other, so neither is a word. An empty pattern returns the text as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, Replace,
    testing::Values(
        ReplaceCase{"all_whole_word", u"cat concat cat", u"cat", u"dog", rfReplaceAll, true, u"dog concat dog"},
        ReplaceCase{"all_any_place", u"cat concat cat", u"cat", u"dog", rfReplaceAll, false, u"dog condog dog"},
        ReplaceCase{"first_only", u"cat cat", u"cat", u"dog", 0, false, u"dog cat"},
        ReplaceCase{"first_whole_word_skips_parts", u"concat cat cat", u"cat", u"dog", 0, true, u"concat dog cat"},
        ReplaceCase{"ignore_case", u"Cat CAT cat", u"cAt", u"dog", rfReplaceAll | rfIgnoreCase, false,
                    u"dog dog dog"},
        ReplaceCase{"case_matters_without_flag", u"Cat cat", u"cat", u"dog", rfReplaceAll, false, u"Cat dog"},
        ReplaceCase{"ignore_case_beyond_ascii", u"\u00C4pfel \u00E4pfel", u"\u00E4PFEL", u"x",
                    rfReplaceAll | rfIgnoreCase, false, u"x x"},
        ReplaceCase{"empty_pattern_changes_nothing", u"abc", u"", u"x", rfReplaceAll, false, u"abc"},
        ReplaceCase{"punctuation_bounds_a_word", u"(cat),cat.", u"cat", u"dog", rfReplaceAll, true,
                    u"(dog),dog."},
        ReplaceCase{"no_overlap_rescan", u"aaa", u"aa", u"b", rfReplaceAll, false, u"ba"},
        ReplaceCase{"adjacent_words_after_a_skip", u"catcat", u"cat", u"dog", rfReplaceAll, true, u"catcat"},
        ReplaceCase{"word_before_uses_the_replacement", u"cat cat", u"cat", u"x", rfReplaceAll, true, u"x x"},
        ReplaceCase{"replacement_longer_and_empty", u"a-b-c", u"-", u"", rfReplaceAll, false, u"abc"},
        ReplaceCase{"no_break_space_bounds_a_word", u"a\u00A0cat\u3000", u"cat", u"dog", rfReplaceAll, true,
                    u"a\u00A0dog\u3000"}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineBreakCase {
  const char* name;
  std::u16string text;
  TUniLineBreakStyle style;
  std::u16string expected;
};

class LineBreaks : public testing::TestWithParam<LineBreakCase> {};

TEST_P(LineBreaks, AdjustsEveryBreak) {
  const auto& c = GetParam();
  EXPECT_EQ(WideAdjustLineBreaks(c.text, c.style), c.expected);
  // The length comes from a function of its own, which must agree with the string actually built,
  // in UTF-16 units.
  EXPECT_EQ(WideAdjustLineBreaksLength(c.text, c.style), c.expected.size());
}

// CR LF is one break, but LF CR is two, so the CR must be looked at together with what follows it.
// U+2028 counts as a break too and is replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineBreaks,
    testing::Values(LineBreakCase{"mixed_to_crlf", u"a\rb\nc\r\nd", lbsCRLF, u"a\r\nb\r\nc\r\nd"},
                    LineBreakCase{"mixed_to_lf", u"a\rb\nc\r\nd", lbsLF, u"a\nb\nc\nd"},
                    LineBreakCase{"mixed_to_cr", u"a\rb\nc\r\nd", lbsCR, u"a\rb\rc\rd"},
                    LineBreakCase{"line_separator", u"a\u2028b", lbsCRLF, u"a\r\nb"},
                    LineBreakCase{"lf_cr_is_two_breaks", u"a\n\rb", lbsCRLF, u"a\r\n\r\nb"},
                    LineBreakCase{"trailing_break", u"a\r", lbsLF, u"a\n"},
                    LineBreakCase{"empty", u"", lbsCRLF, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineBreaks, LengthOfTheFourLineSample) {
  // Four letters and three breaks of two units each make 10; the source text has 8 units.
  EXPECT_EQ(WideAdjustLineBreaksLength(u"a\rb\nc\r\nd", lbsCRLF), 10u);
}

TEST(Delimiters, LastDelimiterIsOneBased) {
  // The last backslash is the seventh character, counted from 1, which leaves 0 free to mean that
  // none was found.
  EXPECT_EQ(WideLastDelimiter(u"\\:", u"C:\\dir\\file.txt"), 7u);
  EXPECT_EQ(WideLastDelimiter(u"\\:", u"file.txt"), 0u);
  // A zero unit does not count as a delimiter, though the text has one at place 2. The explicit
  // length 3 is needed, as the literal would otherwise end at that zero.
  EXPECT_EQ(WideLastDelimiter(std::u16string(1, u'\0'), std::u16string(u"a\0b", 3)), 0u);
}

TEST(Delimiters, IsDelimiterChecksTheIndexRange) {
  EXPECT_TRUE(WideIsDelimiter(u",;", u"a;b", 2));
  EXPECT_FALSE(WideIsDelimiter(u",;", u"a;b", 1));
  // Index 0 lies before the first character and index 4 behind the last; both answer false instead
  // of reading there.
  EXPECT_FALSE(WideIsDelimiter(u",;", u"a;b", 0));
  EXPECT_FALSE(WideIsDelimiter(u",;", u"a;b", 4));
  EXPECT_TRUE(WideIsPathDelimiter(u"C:\\x", 3));
  // Place 2 is the colon, which is not a path delimiter.
  EXPECT_FALSE(WideIsPathDelimiter(u"C:\\x", 2));
  EXPECT_FALSE(WideIsPathDelimiter(u"C:\\x", 5));
}

TEST(Delimiters, ExcludeTrailingBackslash) {
  EXPECT_EQ(WideExcludeTrailingBackslash(u"C:\\dir\\"), u"C:\\dir");
  EXPECT_EQ(WideExcludeTrailingBackslash(u"C:\\dir"), u"C:\\dir");
  EXPECT_EQ(WideExcludeTrailingBackslash(u""), u"");
}

struct SplitCase {
  const char* name;
  std::u16string buffer;
  char16_t separator;
  std::vector<std::u16string> expected;
};

class ExtractStringArray : public testing::TestWithParam<SplitCase> {};

TEST_P(ExtractStringArray, SplitsUpToTheFirstEmptyToken) {
  const auto& c = GetParam();
  EXPECT_EQ(WideExtractStringArray(c.buffer, c.separator), c.expected);
}

using V = std::vector<std::u16string>;

// The length 20 counts 6 + 1, 5 + 1 and 5 + 1 units for the names with their zeros, plus the final
// zero that makes the empty token. An empty token ends the split, so a||b loses its b. A zero unit
// also ends it when the separator is another character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractStringArray,
    testing::Values(SplitCase{"zero_separated_names", std::u16string(u"C:\\dir\0a.txt\0b.txt\0\0", 20), u'\0',
                              V{u"C:\\dir", u"a.txt", u"b.txt"}},
                    SplitCase{"double_separator_ends", u"a||b", u'|', V{u"a"}},
                    SplitCase{"trailing_separator", u"a|b|", u'|', V{u"a", u"b"}},
                    SplitCase{"zero_ends_the_buffer", std::u16string(u"a|b\0c", 5), u'|', V{u"a", u"b"}},
                    SplitCase{"empty", u"", u'|', V{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractStringArray, TakesMoreThanAFewHundredNames) {
  std::u16string buffer;
  for (int i = 0; i < 700; ++i) buffer += u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u'\0';
  // The second zero in a row forms the empty token that ends the list.
  buffer += u'\0';
  const auto names = WideExtractStringArray(buffer, u'\0');
  ASSERT_EQ(names.size(), 700u);
  // 699 % 26 is 23, and the letter 23 places after a is x.
  EXPECT_EQ(names[699], u"nx");
}

TEST(WideTrim, DropsBlanksAndControlCharactersAtBothEndsOnly) {
  // The literal is split before the b because b is a hex digit and would otherwise be read as part
  // of the \x01 escape. The control character inside the text stays.
  EXPECT_EQ(WideTrim(u"\t a\x01" u"b \r\n"), u"a\x01" u"b");
  EXPECT_EQ(WideTrim(std::u16string(u"\0 x \0", 5)), u"x");
  EXPECT_EQ(WideTrim(u" \x1F "), u"");
  EXPECT_EQ(WideTrim(u"\u00A0a\u00A0"), u"\u00A0a\u00A0");  // no-break space is no control character
}

// An expected nullopt means the text is refused as a whole; no part of it is read as a number.
struct NumberCase {
  const char* name;
  std::u16string text;
  std::optional<int32_t> expected;
};

class WholeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumber, ReadsADecimalNumberOf32Bits) { EXPECT_EQ(ParseWholeNumber(GetParam().text), GetParam().expected); }

// The range is not symmetric: 2147483648 is refused, but with a minus it is INT32_MIN and
// accepted, so the sign matters to the limit check. The row of many nines would overflow even 64
// bits. Blanks may come before the number, but not after it, and a tab is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeNumber,
    testing::Values(NumberCase{"plain", u"42", 42}, NumberCase{"blanks_and_sign", u"  -12", -12},
                    NumberCase{"plus", u"+7", 7}, NumberCase{"largest", u"2147483647", INT32_MAX},
                    NumberCase{"smallest", u"-2147483648", INT32_MIN},
                    NumberCase{"one_too_large", u"2147483648", std::nullopt},
                    NumberCase{"one_too_small", u"-2147483649", std::nullopt},
                    NumberCase{"many_digits", u"99999999999999999999999", std::nullopt},
                    NumberCase{"blank_after", u"3 ", std::nullopt}, NumberCase{"tab_before", u"\t3", std::nullopt},
                    NumberCase{"sign_only", u"-", std::nullopt}, NumberCase{"empty", u"", std::nullopt},
                    NumberCase{"letter", u"x", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The finder against the library's search: every occurrence of patterns
// that repeat themselves, in texts that almost hold them again and again.
TEST(TextFinder, FindsWhatThePlainSearchFinds) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(45);
  // The doubled a makes it twice as likely as b, which yields many near matches.
  const std::u16string alphabet = u"aab";
  for (int round = 0; round < 2000; ++round) {
    std::u16string text, pattern;
    for (size_t i = random() % 40; i > 0; --i) text += alphabet[random() % alphabet.size()];
    // The length runs from 0 to 5, so empty patterns are tried too; the library finds those at
    // from itself as long as from is within the text or at its end.
    for (size_t i = random() % 6; i > 0; --i) pattern += alphabet[random() % alphabet.size()];
    const TTextFinder finder(pattern);
    // The start goes one past the end of the text, where even an empty pattern must give npos. One
    // finder serves all starts, so a search must not depend on the one before.
    for (size_t from = 0; from <= text.size() + 1; ++from)
      ASSERT_EQ(finder.Find(text, from), std::u16string_view(text).find(pattern, from))
          << Narrow(text) << " / " << Narrow(pattern) << " from " << from;
  }
}

}  // namespace
}  // namespace qym
