// Shortening text to a width, cutting text into lines for wide-text
// drawing, and the growable text buffers.
#include <gtest/gtest.h>

#include "controls/tree/tree_text_tools.h"

namespace qym::tree::testing {
namespace {

// Every code unit 10 pixels wide; "..." 9 pixels.
int Measure(std::u16string_view text) { return text == u"..." ? 9 : static_cast<int>(text.size()) * 10; }

struct ShortenCase {
  const char* name;
  std::u16string text;
  int width;
  bool rightToLeft;
  int ellipsisWidth;
  std::u16string expected;
};

class ShortenTextCases : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenTextCases, Result) {
  const ShortenCase& c = GetParam();
  EXPECT_EQ(ShortenText(Measure, c.text, c.width, c.rightToLeft, c.ellipsisWidth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, ShortenTextCases,
    ::testing::Values(
        ShortenCase{"EmptyText", u"", 100, false, 0, u""},
        ShortenCase{"NoWidth", u"abc", 0, false, 0, u""},
        ShortenCase{"NegativeWidth", u"abc", -5, true, 0, u""},
        // 9 + 30 fits 40: three characters stay.
        ShortenCase{"LeftToRight", u"abcdefgh", 40, false, 0, u"abc..."},
        ShortenCase{"RightToLeft", u"abcdefgh", 40, true, 0, u"...fgh"},
        ShortenCase{"GivenEllipsisWidth", u"abcdefgh", 40, false, 20, u"ab..."},
        ShortenCase{"EllipsisAsWideAsTheRoom", u"abcdefgh", 9, false, 0, u""},
        // Nothing fits: "..." left to right, the last character right to left.
        ShortenCase{"OneCharacterLeftToRight", u"W", 15, false, 0, u"..."},
        ShortenCase{"OneCharacterRightToLeft", u"W", 15, true, 0, u"...W"},
        ShortenCase{"NoneFitsLeftToRight", u"abcdef", 12, false, 0, u"..."},
        ShortenCase{"NoneFitsRightToLeft", u"abcdef", 12, true, 0, u"...f"},
        // Left to right at most n - 1 characters stay, even when all would
        // fit; right to left the search starts at the first character.
        ShortenCase{"NeverTheWholeText", u"abcd", 100, false, 0, u"abc..."},
        ShortenCase{"WholeTextRightToLeft", u"abcd", 100, true, 0, u"...abcd"},
        // A surrogate pair is kept or dropped whole (each half measures 10).
        ShortenCase{"PairCutLeftToRight", u"a\U0001F600bc", 30, false, 0, u"a..."},
        ShortenCase{"PairKeptLeftToRight", u"a\U0001F600bc", 39, false, 0, u"a\U0001F600..."},
        ShortenCase{"PairCutRightToLeft", u"ab\U0001F600c", 29, true, 0, u"...c"},
        ShortenCase{"PairKeptRightToLeft", u"ab\U0001F600c", 39, true, 0, u"...\U0001F600c"},
        ShortenCase{"OnlyAPairRightToLeft", u"\U0001F600", 12, true, 0, u"...\U0001F600"}),
    [](const ::testing::TestParamInfo<ShortenCase>& info) { return std::string(info.param.name); });

TEST(TreeTextTools, ShorteningMeasuresTheEllipsisOnlyWhenNotGiven) {
  int measured = 0;
  auto counting = [&](std::u16string_view t) {
    if (t == u"...") ++measured;
    return Measure(t);
  };
  ShortenText(counting, u"abcdefgh", 40, false, 9);
  EXPECT_EQ(measured, 0);
  ShortenText(counting, u"abcdefgh", 40, false, 0);
  EXPECT_EQ(measured, 1);
}

struct LinesCase {
  const char* name;
  std::u16string text;
  std::vector<std::u16string> lines;
};

class TextLineCases : public ::testing::TestWithParam<LinesCase> {};

TEST_P(TextLineCases, Lines) {
  const LinesCase& c = GetParam();
  std::vector<std::u16string> got;
  for (const TTextLine& line : SplitTextLines(c.text)) got.push_back(c.text.substr(line.Start, line.Length));
  EXPECT_EQ(got, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TextLineCases,
    ::testing::Values(LinesCase{"OneLine", u"ab", {u"ab"}},
                      // A carriage return and a line feed: two lines; two carriage
                      // returns: three, the middle one empty.
                      LinesCase{"CrLf", u"a\r\nb", {u"a", u"b"}},
                      LinesCase{"TwoCr", u"a\r\rb", {u"a", u"", u"b"}},
                      LinesCase{"LfCr", u"a\n\rb", {u"a", u"", u"b"}},
                      LinesCase{"LineSeparator", u"a\u2028b", {u"a", u"b"}},
                      LinesCase{"Nul", std::u16string(u"a\0b", 3), {u"a", u"b"}},
                      LinesCase{"TrailingBreak", u"a\n", {u"a", u""}},
                      LinesCase{"Empty", u"", {u""}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(TreeTextTools, BufferedStringsGrowInStepsAndKeepLongTextsWhole) {
  TWideBufferedString wide;
  EXPECT_EQ(wide.AsString(), u"");
  wide.Append(u"Gr\u00FC\u00DFe");
  wide.AppendNewLine();
  EXPECT_EQ(wide.AsString(), u"Gr\u00FC\u00DFe\r\n");
  EXPECT_EQ(wide.Capacity(), 4096u);
  // Longer than the free room plus one step: still stored whole.
  std::u16string big(10000, u'x');
  wide.Append(big);
  EXPECT_EQ(wide.Length(), 7u + 10000u);
  EXPECT_EQ(wide.AsString().substr(7), big);
  EXPECT_EQ(wide.Capacity() % 4096, 0u);

  TBufferedString bytes;
  for (int i = 0; i < 5000; ++i) bytes.Append("ab");
  bytes.AppendNewLine();
  EXPECT_EQ(bytes.Length(), 10002u);
  EXPECT_EQ(bytes.AsString().substr(9998), "ab\r\n");
}

}  // namespace
}  // namespace qym::tree::testing
