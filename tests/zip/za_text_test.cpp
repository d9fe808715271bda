#include <gtest/gtest.h>

#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"
#include "zip/za_text.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

struct WildcardCase {
  const char* name;
  std::u16string file, mask;
  bool ignoreCase, matches;
};

void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.name; }


class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, Matches) {
  EXPECT_EQ(WildcardMatch(GetParam().file, GetParam().mask, GetParam().ignoreCase), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wildcard,
    testing::Values(WildcardCase{"Extension", u"phrases.qyb", u"*.qyb", false, true},
                    WildcardCase{"QuestionMark", u"abc", u"a?c", false, true},
                    WildcardCase{"QuestionMarkNeedsOne", u"ac", u"a?c", false, false},
                    WildcardCase{"TrailingStarEmpty", u"a", u"a*", false, true},
                    WildcardCase{"StarZeroRun", u"ab", u"a*b", false, true},
                    WildcardCase{"StarLongRun", u"axxxb", u"a*b", false, true},
                    WildcardCase{"StarDotStarAnything", u"noext", u"*.*", false, true},
                    WildcardCase{"StarNeedsNameLeft", u"a", u"a*?", false, false},
                    WildcardCase{"MaskEndsEarly", u"abc", u"ab", false, false},
                    WildcardCase{"NameEndsEarly", u"ab", u"abc", false, false},
                    WildcardCase{"CaseDiffers", u"PHRASES.QYB", u"*.qyb", false, false},
                    WildcardCase{"IgnoringCase", u"PHRASES.QYB", u"*.qyb", true, true},
                    WildcardCase{"IgnoringCaseAccent", u"\u00c9t\u00e9.txt", u"\u00e9T\u00c9.*", true, true},
                    WildcardCase{"Backtracks", u"aXbXbc", u"a*b*c", false, true},
                    WildcardCase{"ManyStars", std::u16string(60, u'a'), u"*a*a*a*a*a*a*a*a*b", false, false}),
    [](const testing::TestParamInfo<WildcardCase>& i) { return std::string(i.param.name); });

TEST(WideReplace, SlashesAndOptions) {
  EXPECT_EQ(WideStringReplace(u"a/b/c", u"/", u"\\", true, false, false), u"a\\b\\c");
  EXPECT_EQ(WideStringReplace(u"a/b/c", u"/", u"\\", false, false, false), u"a\\b/c");
  EXPECT_EQ(WideStringReplace(u"Cat cat CAT", u"cat", u"dog", true, true, false), u"dog dog dog");
  EXPECT_EQ(WideStringReplace(u"Cat cat CAT", u"cat", u"dog", true, false, false), u"Cat dog CAT");
  EXPECT_EQ(WideStringReplace(u"cat concat cat.", u"cat", u"dog", true, false, true), u"dog concat dog.");
  EXPECT_EQ(WideStringReplace(u"abc", u"", u"x", true, false, false), u"abc");
}

TEST(Utf7, DecodesTheExamplesOfItsDefinition) {
  EXPECT_EQ(UTF7ToWide("Hi Mom -+Jjo--!"), u"Hi Mom -\u263a-!");
  EXPECT_EQ(UTF7ToWide("+ZeVnLIqe-"), u"\u65e5\u672c\u8a9e");
  EXPECT_EQ(UTF7ToWide("A+ImIDkQ."), u"A\u2262\u0391.");
  EXPECT_EQ(UTF7ToWide("1 +- 1"), u"1 + 1");
}

TEST(Utf7, RoundTripsAnyText) {
  const std::u16string texts[] = {u"", u"plain text", u"a+b=c", u"\u00e9t\u00e9 \u263a!",
                                  u"\U0001F600 face", u"x\u00e9-y", u"\u00e9A", u"tab\there"};
  for (const auto& t : texts) {
    const std::string encoded = WideToUTF7(t);
    for (char c : encoded) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    EXPECT_EQ(UTF7ToWide(encoded), t) << encoded;
  }
  EXPECT_EQ(WideToUTF7(u"a+b"), "a+-b");
}

TEST(Utf7, RefusesWhatIsNotUtf7) {
  EXPECT_THROW(UTF7ToWide("+AB-"), EConvertError);      // 12 bits: a broken character
  EXPECT_THROW(UTF7ToWide("+AGF-"), EConvertError);     // leftover bits not zero
  EXPECT_THROW(UTF7ToWide("caf\xc3\xa9"), EConvertError);  // 8-bit bytes
  try {
    UTF7ToWide("+AB-");
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF7");
  }
}

struct PageCase {
  unsigned page;
  uint8_t byte;
  char16_t unit;
};

TEST(CodePages, OwnTablesMapBothWays) {
  const PageCase cases[] = {{437, 0x82, u'\u00e9'}, {437, 0xC4, u'\u2500'}, {437, 0xE1, u'\u00df'},
                            {850, 0x9B, u'\u00f8'}, {850, 0xD5, u'\u0131'}, {1252, 0x80, u'\u20ac'},
                            {1252, 0x81, u'\u0081'}, {1252, 0xE9, u'\u00e9'}};
  for (const PageCase& c : cases) {
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(ZAStringToWide(byte, c.page), std::u16string(1, c.unit)) << c.page;
    EXPECT_EQ(ZAWideToString(std::u16string(1, c.unit), c.page), byte) << c.page;
  }
  for (unsigned page : {437u, 850u, 1252u}) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(WideToCodePageTable(CodePageTableToWide(all, page), page), all) << page;
  }
  EXPECT_EQ(WideToCodePageTable(u"\u4e2d\u00e9", 437), "?\x82");
  EXPECT_FALSE(HasCodePageTable(932));
}

TEST(CodePages, UtfPagesGoToTheirCoders) {
  EXPECT_EQ(ZAStringToWide("caf\xc3\xa9", 65001), u"caf\u00e9");
  EXPECT_EQ(ZAWideToString(u"caf\u00e9", 65001), "caf\xc3\xa9");
  EXPECT_EQ(ZAStringToWide("+AOk-", 65000), u"\u00e9");
}

TEST(PortableTextLayer, OemAndAnsiPagesAndCase) {
  // The portable build stands for a US system: OEM 437, ANSI 1252.
  EXPECT_EQ(OemCodePage(), 437u);
  EXPECT_EQ(AnsiCodePage(), 1252u);
  EXPECT_EQ(OemToAnsi("caf\x82"), "caf\xe9");
  EXPECT_EQ(AnsiToOem("caf\xe9"), "caf\x82");
  EXPECT_EQ(OemToAnsi("\xc4"), "?");  // a box line has no ANSI form
  EXPECT_EQ(WideLowerCase(u"PHRASES.QYB \u00c4\u00d6\u00dc \u0394\u0395 \u041c\u041e \u0100\u0139\u0178"),
            u"phrases.qyb \u00e4\u00f6\u00fc \u03b4\u03b5 \u043c\u043e \u0101\u013a\u00ff");
  EXPECT_EQ(WideUpperCase(u"stra\u00dfe \u00ff \u03c2 \u0451"), u"STRA\u00dfE \u0178 \u03a3 \u0401");
  EXPECT_TRUE(IsBlankOrPunctuation(u' '));
  EXPECT_TRUE(IsBlankOrPunctuation(u'.'));
  EXPECT_FALSE(IsBlankOrPunctuation(u'a'));
  EXPECT_FALSE(IsBlankOrPunctuation(u'\u00e9'));
}

TEST(PortableTextLayer, CaseFollowsTheProgramsOneCaseTable) {
  // Capital sharp s lowers to sharp s; the letters beside it (h with line
  // below, t with diaeresis...) have no capital and stay as they are.
  EXPECT_EQ(WideLowerCase(u"\u1E9E\u1E96"), u"\u00DF\u1E96");
  EXPECT_EQ(WideUpperCase(u"\u1E97\u1E9F"), u"\u1E97\u1E9F");
  EXPECT_EQ(WideUpperChar(u'\u0131'), u'I');  // dotless i
  EXPECT_FALSE(IsBlankOrPunctuation(u'\x01'));  // a control character is no blank
  EXPECT_TRUE(IsBlankOrPunctuation(u'\t'));
}

}  // namespace
}  // namespace qym::zip
