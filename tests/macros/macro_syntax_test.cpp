// The written form of macros: tokens, escapes and the option scan.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/macro_syntax.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym::macros {
namespace {

// Pins down how a macro text is read before a macro runs: where a token opens and closes, which
// braces are plain text, and how a token divides into keyword, options and free text. Three
// backslashes right before a brace make it plain, and the searches, EscapeMacroData and
// UnescapeMacroText must agree on that number, or outside text would turn into tokens. The cases
// pass their text as arguments and share no state, so they can run in any order.
TEST(FindTag, SkipsEscapedTagsAndHonoursTheRange) {
  const std::u16string text = u"a\\\\\\{#x} {#y}";
  EXPECT_EQ(FindTag(text, u"{#", 0), 9u);           // the first one is escaped
  EXPECT_EQ(FindTag(text, u"{#", 0, 8), npos);      // the real one starts after 8
  EXPECT_EQ(FindTag(u"\\\\{#", u"{#", 0), 2u);       // two backslashes do not escape
  EXPECT_EQ(FindTag(u"\\\\\\{#", u"{#", 0), npos);   // three do
  EXPECT_EQ(FindTag(u"abcDEF", u"def", 0), 3u);      // without regard to case
  EXPECT_EQ(FindTag(u"abc", u"", 0), npos);
}

TEST(FindClosingTag, CountsNestedTokensAndIgnoresEscapedOnes) {
  const std::u16string text = u"{#a {#b} \\\\\\} c}d}";
  // The token opened at 4 closes at 7 and the brace at 12 is escaped, which leaves 15 for the
  // outer token.
  EXPECT_EQ(FindClosingTag(text, 0), 15u);
  EXPECT_EQ(FindClosingTag(u"{#a {#b}", 0), npos);
  EXPECT_EQ(FindClosingTag(u"{#a \\\\\\{#b}", 0), 10u);  // an escaped opening does not nest
}

struct EscapeCase {
  const char16_t* data;
  const char16_t* escaped;
};

class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, OutsideTextIsEscapedAndReadsTheSameOnceOutput) {
  const std::u16string data = GetParam().data;
  const std::u16string escaped = EscapeMacroData(data);
  EXPECT_EQ(escaped, GetParam().escaped);
  EXPECT_EQ(FindTag(escaped, u"{#", 0), npos) << "escaped text holds no token";
  EXPECT_EQ(UnescapeMacroText(escaped), data);
}

// The six backslashes in the fourth case are the three of the data plus three added; unescaping
// takes three away again and so restores the data. A brace without # after it, as in b{c, opens
// nothing and stays as it is.
INSTANTIATE_TEST_SUITE_P(Data, EscapeTest,
                         testing::Values(EscapeCase{u"plain", u"plain"},
                                         EscapeCase{u"{#date}", u"\\\\\\{#date\\\\\\}"},
                                         EscapeCase{u"a}b{c", u"a\\\\\\}b{c"},
                                         EscapeCase{u"\\\\\\{#x}", u"\\\\\\\\\\\\{#x\\\\\\}"},
                                         EscapeCase{u"{#{#}}", u"\\\\\\{#\\\\\\{#\\\\\\}\\\\\\}"}),
                         [](const auto& info) { return test::CaseName(info.param.data, info.index); });

TEST(UnescapeMacroText, ResolvesOnlyThreeBackslashesBeforeBraces) {
  EXPECT_EQ(UnescapeMacroText(u"\\\\\\{#date}"), u"{#date}");
  EXPECT_EQ(UnescapeMacroText(u"\\{#date}"), u"\\{#date}");
  EXPECT_EQ(UnescapeMacroText(u"a\\\\\\}b\\\\\\x"), u"a}b\\\\\\x");
}

TEST(SplitToken, KeywordEndsAtTheFirstUnescapedBlank) {
  EXPECT_EQ(SplitToken(u"date").Keyword, u"date");
  EXPECT_EQ(SplitToken(u"date").Params, u"");
  EXPECT_EQ(SplitToken(u"date-f dd").Keyword, u"date-f");
  EXPECT_EQ(SplitToken(u"loop  a ").Params, u" a ");
  EXPECT_EQ(SplitToken(u" x").Keyword, u"");
  // The escaped blank is passed over, and its backslashes stay in the keyword.
  EXPECT_EQ(SplitToken(u"a\\\\\\ b c").Keyword, u"a\\\\\\ b");
}

TEST(OptionScan, OptionsComeInAnyOrderAndTheFirstOccurrenceWins) {
  const TOptionScan a(u"abcdef -count 2 -from 3", {u"-from", u"-count"});
  const TOptionScan b(u"abcdef -from 3 -count 2", {u"-from", u"-count"});
  for (const auto* scan : {&a, &b}) {
    EXPECT_EQ(scan->Value(0), u"3");
    EXPECT_EQ(scan->Value(1), u"2");
    EXPECT_EQ(scan->FreeText(), u"abcdef ");
  }
  // The repeated -head does not replace the first value, yet it still ends the value of -def.
  const TOptionScan twice(u"-head a -def b -head c", {u"-head", u"-def", u"-single"});
  EXPECT_EQ(twice.Value(0), u"a");
  EXPECT_EQ(twice.Value(1), u"b");
  EXPECT_FALSE(twice.Has(2));
}

TEST(OptionScan, AnOptionWordInsideAValueSplitsIt) {
  const TOptionScan scan(u"-head my-default -def x", {u"-head", u"-def", u"-single"});
  EXPECT_EQ(scan.Value(0), u"my");
  // The character after an option word is dropped as its separator, whatever it is: -def leaves
  // "ault", and the "a" goes.
  EXPECT_EQ(scan.Value(1), u"ult");
}

TEST(OptionScan, WordsAreFoundInAnyLetterCaseAndValuesMayStayUntrimmed) {
  // Of the two blanks after the word one is the separator, so the other stays in the untrimmed
  // value.
  const TOptionScan scan(u"x -METHOD  kbk ", {u"-method"}, false);
  EXPECT_EQ(scan.Value(0), u" kbk ");
  EXPECT_EQ(scan.FreeText(), u"x ");
  const TOptionScan atEnd(u"text -single", {u"-single"});
  EXPECT_TRUE(atEnd.Has(0));
  EXPECT_EQ(atEnd.Value(0), u"");
}

TEST(FindLastExact, FindsTheRightmostExactWordFromAPosition) {
  EXPECT_EQ(FindLastExact(u"a -count 1 -count 2", u"-count ", 2), 11u);
  // The word starts at 0, before position 2 where the search may begin.
  EXPECT_EQ(FindLastExact(u"-count 2", u"-count ", 2), npos);
  EXPECT_EQ(FindLastExact(u"a -COUNT 2", u"-count ", 2), npos);
}

TEST(SplitAtChars, DropsEmptyPiecesAndStoresThemLastFirst) {
  EXPECT_EQ(SplitAtChars(u"a,b;;c ", u",;"), (std::vector<std::u16string>{u"c ", u"b", u"a"}));
  EXPECT_TRUE(SplitAtChars(u",,", u",").empty());
}

TEST(MacroText, CaseMappingTrimAndNumbers) {
  // Capitals can lie far from their small letters: U+00FF maps to U+0178, outside Latin-1.
  EXPECT_EQ(WideUpperCase(u"\u00E9lan \u0439\u00FF\u0133"), u"\u00C9LAN \u0419\u0178\u0132");
  EXPECT_EQ(WideLowerCase(u"\u00C9LAN \u0419\u0178"), u"\u00E9lan \u0439\u00FF");
  EXPECT_EQ(WideCharUpper(u'\u00DF'), u'\u00DF');
  EXPECT_EQ(std::u16string(WideTrim(u"\t a b \r\n")), u"a b");
  // Blanks may lead but not follow, and one past the 32-bit maximum gives no value instead of
  // wrapping.
  EXPECT_EQ(ParseWholeNumber(u"  -12"), -12);
  EXPECT_EQ(ParseWholeNumber(u"2147483647"), 2147483647);
  EXPECT_FALSE(ParseWholeNumber(u"2147483648"));
  EXPECT_FALSE(ParseWholeNumber(u"3 "));
  EXPECT_FALSE(ParseWholeNumber(u""));
  EXPECT_FALSE(ParseWholeNumber(u"x"));
}

}  // namespace
}  // namespace qym::macros
