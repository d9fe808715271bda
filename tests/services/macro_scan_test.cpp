/*
 * Pins down the text searches used on macros. Positions count from 1 and a search that finds
 * nothing answers 0, so expected values are one higher than C++ indices. The searches for tags
 * share two rules that the cases combine: letters match without regard to case, and three
 * backslashes before a tag take away its meaning.
 */
#include <gtest/gtest.h>

#include "services/macro_scan.h"

namespace qym {
namespace {

// Built from a count and a character, because a string made from the literal u"\0" would be empty.
const std::u16string kEdge(1, u'\0');

TEST(MacroText, CharactersAroundAPositionWithTheEdgeSign) {
  struct Case {
    int p;
    std::u16string before, after;
  };
  // The neighbours are those of position p itself: for p = 2 in "abc" they are a at 1 and c at 3.
  // Just outside the text one side still exists, so p = 0 has a after it and p = 4 has c before
  // it.
  const Case cases[] = {
      {0, kEdge, u"a"}, {1, kEdge, u"b"}, {2, u"a", u"c"}, {3, u"b", kEdge}, {4, u"c", kEdge}, {9, kEdge, kEdge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharBefore(u"abc", c.p), c.before) << "P=" << c.p;
    EXPECT_EQ(CharAfter(u"abc", c.p), c.after) << "P=" << c.p;
  }
  EXPECT_EQ(CharBefore(u"", 1), kEdge);
  EXPECT_EQ(CharAfter(u"", 0), kEdge);
}

TEST(MacroText, TextAfterSlash) {
  EXPECT_EQ(TextAfterSlash(u"abc"), u"abc");
  EXPECT_EQ(TextAfterSlash(u"a/b/c"), u"c");
  EXPECT_EQ(TextAfterSlash(u"a/"), u"");
}

struct InsertCase {
  const char* label;
  std::u16string text, name;
  int expected;
};
// GoogleTest finds this overload by argument type and prints the label instead of the bytes of the
// struct.
void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.label; }


class FindInsertMacroTest : public testing::TestWithParam<InsertCase> {};

TEST_P(FindInsertMacroTest, FindsTheMacroFollowedByBraceOrBlank) {
  EXPECT_EQ(FindInsertMacro(GetParam().text, GetParam().name), GetParam().expected);
}

// The name must be followed by a brace or blank, so a text that ends right after it gives 0. In
// SecondOccurrence the first macro is 12 characters long and is passed over because b follows the
// a; the match is at 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindInsertMacroTest,
    testing::Values(InsertCase{"UpperCaseMacro", u"x{#INSERT Greeting}", u"greeting", 2},
                    InsertCase{"BlankAfterName", u"{#insert Greeting -x}", u"Greeting", 1},
                    InsertCase{"NothingAfterName", u"{#insert Greeting", u"Greeting", 0},
                    InsertCase{"LongerName", u"{#insert Greetings}", u"Greeting", 0},
                    InsertCase{"TextNotLonger", u"{#insert a", u"a", 0},
                    InsertCase{"SecondOccurrence", u"{#insert ab}{#insert a}", u"a", 13},
                    InsertCase{"NonAsciiCase", u"{#insert \u00C4pfel}", u"\u00E4pfel", 1}),
    [](const testing::TestParamInfo<InsertCase>& i) { return std::string(i.param.label); });

TEST(MacroText, FindTagSkipsTagsEscapedByThreeBackslashes) {
  EXPECT_EQ(FindTag(u"ab\\\\\\{#x}", u"{#", 1, 100), 0);
  EXPECT_EQ(FindTag(u"ab\\\\{#x}", u"{#", 1, 100), 5);
  // The escaped tag at 4 is passed over and the search goes on to 9.
  EXPECT_EQ(FindTag(u"\\\\\\{#x} {#y}", u"{#", 1, 100), 9);
  // At positions 1 to 3 there is no room for an escape.
  EXPECT_EQ(FindTag(u"\\\\{#", u"{#", 1, 100), 3);
  EXPECT_EQ(FindTag(u"{#A}", u"{#a", 1, 4), 1);
}

TEST(MacroText, FindTagKeepsToItsRange) {
  const std::u16string text = u"{#a} {#b}";
  EXPECT_EQ(FindTag(text, u"{#", 2, 9), 6);
  EXPECT_EQ(FindTag(text, u"{#", 2, 5), 0);
  // The last argument limits where a tag may start, not where it ends: this one covers 6 and 7.
  EXPECT_EQ(FindTag(text, u"{#", 6, 6), 6);
  EXPECT_EQ(FindTag(text, u"{#", 0, 9), 0);
  EXPECT_EQ(FindTag(text, u"{#", 5, 4), 0);
  // The tag must fit inside the text.
  EXPECT_EQ(FindTag(u"ab{", u"{#", 1, 3), 0);
}

TEST(MacroText, FindTagComparesLettersBeyondAsciiWithoutRegardToCase) {
  EXPECT_EQ(FindTag(u"x\u00C9t\u00E9", u"\u00E9T", 1, 4), 2);
  EXPECT_EQ(FindTag(u"\u0416\u0436", u"\u0436", 1, 2), 1);
}

TEST(MacroText, ATagWithoutLettersMatchesOnlyItsOwnCharacters) {
  // Walks all 16-bit values, since a crude case folding could make another character equal to the
  // brace; [ and { differ in a single bit, as A and a do. The counter is wider than char16_t,
  // which would wrap around before reaching 0x10000.
  for (unsigned c = 0; c < 0x10000; ++c) {
    if (c == u'{') continue;
    const std::u16string text{static_cast<char16_t>(c), u'#'};
    ASSERT_EQ(FindTag(text, u"{#", 1, 2), 0) << "U+" << std::hex << c;
  }
}

TEST(MacroText, LastPosText) {
  EXPECT_EQ(LastPosText(u"abcABC", u"bc"), 5);
  EXPECT_EQ(LastPosText(u"abc", u"abc"), 1);
  EXPECT_EQ(LastPosText(u"abc", u"abcd"), 0);
  EXPECT_EQ(LastPosText(u"", u"a"), 0);
  EXPECT_EQ(LastPosText(u"abc", u""), 0);
  EXPECT_EQ(LastPosText(u"abc", u"x"), 0);
}

TEST(MacroText, FindClosingTagCountsNestedPairs) {
  const std::u16string text = u"{#a {#b } } {#c }";
  // The tag at 5 opens a second level, the brace at 9 closes it, and the one at 11 closes the
  // first.
  EXPECT_EQ(FindClosingTag(text, 1, u"{#", u"}"), 11);
  EXPECT_EQ(FindClosingTag(text, 13, u"{#", u"}"), 17);
  EXPECT_EQ(FindClosingTag(u"{#a {#b {#c } } }", 1, u"{#", u"}"), 17);
  EXPECT_EQ(FindClosingTag(u"{#a {#b }{#c } }", 1, u"{#", u"}"), 16);
  EXPECT_EQ(FindClosingTag(u"{#a {#b }", 1, u"{#", u"}"), 0);
  // An escaped closing tag does not count.
  EXPECT_EQ(FindClosingTag(u"{#a x\\\\\\} }", 1, u"{#", u"}"), 11);
}

TEST(MacroText, FindClosingTagComparesWordTagsWithoutRegardToCase) {
  const std::u16string text = u"BEGIN x begin y END end";
  // From 1 the inner pair uses up END at 17, leaving end at 21; from 9 that same END is the match.
  EXPECT_EQ(FindClosingTag(text, 1, u"begin", u"end"), 21);
  EXPECT_EQ(FindClosingTag(text, 9, u"begin", u"end"), 17);
}

TEST(MacroText, CleanControlChars) {
  // Each control character becomes one blank and only the ends are trimmed, so \r\n leaves two
  // blanks inside.
  EXPECT_EQ(CleanControlChars(u"\ta\r\nb "), u"a  b");
  EXPECT_EQ(CleanControlChars(u"  \x01 x\x1Fy \x02"), u"x y");
  EXPECT_EQ(CleanControlChars(u"\r\n"), u"");
}

}  // namespace
}  // namespace qym
