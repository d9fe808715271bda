/*
 * Pins down the text handling beneath the zip code by comparing calls with literal expected
 * values. A table of file names and masks drives the wildcard matcher, one named test per row. The
 * conversion tests take bytes to UTF-16 and back, through single-byte tables or the UTF-7 and
 * UTF-8 coders depending on the page number. The rest fix the portable build's default pages, its
 * case mapping and its character classes. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "base/base_errors.h"
#include "base/char_class.h"
#include "base/wide_case.h"
#include "zip/code_page_tables.h"
#include "zip/za_platform_text.h"
#include "zip/za_text.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

// The name becomes the suffix of the generated test's name, so it must be unique in the list and a
// valid identifier part, without spaces or dots.
struct WildcardCase {
  const char* name;
  std::u16string file, mask;
  bool ignoreCase, matches;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WildcardCase; otherwise failures would print the struct as raw bytes.
void PrintTo(const WildcardCase& c, std::ostream* os) { *os << c.name; }


class Wildcard : public testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcard, Matches) {
  EXPECT_EQ(WildcardMatch(GetParam().file, GetParam().mask, GetParam().ignoreCase), GetParam().matches);
}

// "*.*" has to match even a name without a dot. In StarNeedsNameLeft the star may take nothing,
// but "?" then has no character left. ManyStars guards the running time: eight a's can be placed
// among sixty in over two billion ways, and a matcher trying each would seem to hang before
// failing on the b.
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
  // All 256 bytes must survive the round trip, which fails if two bytes of a page share one UTF-16
  // unit.
  for (unsigned page : {437u, 850u, 1252u}) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(WideToCodePageTable(CodePageTableToWide(all, page), page), all) << page;
  }
  // A character the page lacks becomes one "?", and conversion goes on with the next.
  EXPECT_EQ(WideToCodePageTable(u"\u4e2d\u00e9", 437), "?\x82");
  EXPECT_FALSE(HasCodePageTable(932));
}

TEST(CodePages, UtfPagesGoToTheirCoders) {
  EXPECT_EQ(ZAStringToWide("caf\xc3\xa9", 65001), u"caf\u00e9");
  EXPECT_EQ(ZAWideToString(u"caf\u00e9", 65001), "caf\xc3\xa9");
  // The base64 letters AOk carry 18 bits: sixteen for 00E9 and two of zero padding. AB below
  // carries only 12, too few for a unit, hence the exception.
  EXPECT_EQ(ZAStringToWide("+AOk-", 65000), u"\u00e9");
  EXPECT_EQ(ZAWideToString(u"a+b", 65000), "a+-b");
  EXPECT_THROW(ZAStringToWide("+AB-", 65000), EUniGeneralError);
}

TEST(PortableTextLayer, OemAndAnsiPages) {
  // The portable build stands for a US system: OEM 437, ANSI 1252.
  EXPECT_EQ(OemCodePage(), 437u);
  EXPECT_EQ(AnsiCodePage(), 1252u);
  EXPECT_EQ(OemToAnsi("caf\x82"), "caf\xe9");
  EXPECT_EQ(AnsiToOem("caf\xe9"), "caf\x82");
  EXPECT_EQ(OemToAnsi("\xc4"), "?");  // a box line has no ANSI form
  // Entry names are indexed lower-cased by base/wide_case.h.
  EXPECT_EQ(WideLowerCase(u"PHRASES.QYB \u00c4\u00d6\u00dc \u0394\u0395 \u041c\u041e \u0100\u0139\u0178"),
            u"phrases.qyb \u00e4\u00f6\u00fc \u03b4\u03b5 \u043c\u043e \u0101\u013a\u00ff");
}

TEST(PortableTextLayer, CaseFollowsTheProgramsOneCaseTable) {
  // The system's case: capital sharp s has no small partner that maps back
  // and stays; the letters beside it (h with line below, t with
  // diaeresis...) have no capital and stay as they are; dotless i stays.
  EXPECT_EQ(WideLowerCase(u"\u1E9E\u1E96\u1E94"), u"\u1E9E\u1E96\u1E95");
  EXPECT_EQ(WideUpperCase(u"\u1E97\u1E9F"), u"\u1E97\u1E9F");
  EXPECT_EQ(WideCharUpper(u'\u0131'), u'\u0131');
  const auto blankOrPunct = [](char16_t c) {
    return (WideCharType1(c) & (C1_SPACE_FLAG | C1_PUNCT_FLAG | C1_BLANK_FLAG)) != 0;
  };
  EXPECT_FALSE(blankOrPunct(u'\x01'));  // a control character is no blank
  // Tab is a control character too, so the class must come from its space and blank flags, not
  // from its being below 0x20.
  EXPECT_TRUE(blankOrPunct(u'\t'));
}

}  // namespace
}  // namespace qym::zip
