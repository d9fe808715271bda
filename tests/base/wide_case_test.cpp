/*
 * Checks the case mapping of single UTF-16 units, the string functions and comparisons that ignore
 * or weigh case, and the sorting of characters into classes. The mapping tests come first and set
 * the rule the strings follow: one unit maps to one unit, and a letter without a two-way partner
 * stays as it is. The comparison tests look only at the sign of the result, not its size. The
 * class tests check space and punctuation separately, then single bits of the type flags.
 */
#include "base/wide_case.h"

#include <gtest/gtest.h>

#include "base/char_class.h"

namespace qym {
namespace {

// One row serves both directions, so only letters whose mappings are each other's inverse belong
// here; one-way letters go to the unchanged list below.
struct CasePair {
  const char* name;
  char16_t upper;
  char16_t lower;
};

class CaseMapping : public testing::TestWithParam<CasePair> {};

TEST_P(CaseMapping, MapsBothWays) {
  EXPECT_EQ(WideCharUpper(GetParam().lower), GetParam().upper);
  EXPECT_EQ(WideCharLower(GetParam().upper), GetParam().lower);
}

// No single offset or parity rule covers these rows. Latin-1 letters lie 0x20 apart, but the
// capital of 00FF is 0178, outside that block. 010C is an even capital and 0141 an odd one. Greek
// 0388 and 038F lie 0x25 and 0x3F from their small letters, and the Georgian and Cherokee partners
// are in other blocks altogether.
INSTANTIATE_TEST_SUITE_P(Cases, CaseMapping,
                         testing::Values(CasePair{"ascii", u'A', u'a'}, CasePair{"latin1_a_umlaut", 0x00C4, 0x00E4},
                                         CasePair{"latin1_thorn", 0x00DE, 0x00FE},
                                         CasePair{"y_diaeresis", 0x0178, 0x00FF},
                                         CasePair{"extended_a_c_caron", 0x010C, 0x010D},
                                         CasePair{"extended_a_l_stroke", 0x0141, 0x0142},
                                         CasePair{"extended_a_z_caron", 0x017D, 0x017E},
                                         CasePair{"greek_alpha", 0x0391, 0x03B1},
                                         CasePair{"greek_omega_tonos", 0x038F, 0x03CE},
                                         CasePair{"greek_epsilon_tonos", 0x0388, 0x03AD},
                                         CasePair{"cyrillic_ya", 0x042F, 0x044F},
                                         CasePair{"cyrillic_io", 0x0401, 0x0451},
                                         CasePair{"cyrillic_ghe_upturn", 0x0490, 0x0491},
                                         CasePair{"armenian_ayb", 0x0531, 0x0561},
                                         CasePair{"fullwidth_a", 0xFF21, 0xFF41},
                                         CasePair{"latin_ext_b_schwa", 0x018F, 0x0259},
                                         CasePair{"coptic_alfa", 0x2C80, 0x2C81},
                                         CasePair{"glagolitic_az", 0x2C00, 0x2C30},
                                         CasePair{"georgian_an", 0x10A0, 0x2D00},
                                         CasePair{"cherokee_a", 0x13A0, 0xAB70},
                                         CasePair{"roman_numeral_one", 0x2160, 0x2170},
                                         CasePair{"circled_a", 0x24B6, 0x24D0},
                                         CasePair{"cyrillic_ext_b_zemlya", 0xA640, 0xA641}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system maps only letters that map back: one-way mappings of the
// character database are not made.
TEST(CaseMapping, OneWayAndUnchangedUnits) {
  // An example of a one-way mapping: Unicode raises the final sigma 03C2 to 03A3, but 03A3 lowers
  // to 03C3, so the first letter would be lost. Such units must come back unchanged from both
  // functions.
  const struct {
    const char* name;
    char16_t c;
  } unchanged[] = {
      {"final sigma", 0x03C2},      {"sharp s", 0x00DF},          {"micro sign", 0x00B5},
      {"dotless i", 0x0131},        {"long s", 0x017F},           {"capital sharp s", 0x1E9E},
      {"capital I with dot", 0x0130}, {"title-case Dz", 0x01C5},  {"Kelvin sign", 0x212A},
      {"Ohm sign", 0x2126},         {"division sign", 0x00F7},    {"digit", u'1'},
      {"ideograph", 0x4E2D},
  };
  for (const auto& u : unchanged) {
    EXPECT_EQ(WideCharUpper(u.c), u.c) << u.name;
    EXPECT_EQ(WideCharLower(u.c), u.c) << u.name;
  }
  EXPECT_EQ(WideCharLower(0x039C), 0x03BC);  // capital mu lowers to the Greek small mu
  // The Greek small mu has a two-way partner, while the micro sign 00B5 in the list above keeps
  // its own code and does not become this capital.
  EXPECT_EQ(WideCharUpper(0x03BC), 0x039C);
}

TEST(CaseMapping, StringsKeepTheirLength) {
  // The sharp s stays a single unit and does not grow to SS, so a position in the text means the
  // same before and after the mapping.
  EXPECT_EQ(WideUpperCase(u"Stra\u00DFe \u00E9t\u00E9 \u043C\u0438\u0440"), u"STRA\u00DFE \u00C9T\u00C9 \u041C\u0418\u0420");
  EXPECT_EQ(WideLowerCase(u"\u0391\u0392\u0393 ABC"), u"\u03B1\u03B2\u03B3 abc");
}

TEST(Compare, SameTextIgnoresCase) {
  // Each string has capitals where the other has small letters, the umlaut included, so folding
  // only ASCII or only one side would fail.
  EXPECT_TRUE(WideSameText(u"\u00C4rger", u"\u00E4RGER"));
  EXPECT_FALSE(WideSameText(u"abc", u"abd"));
  // A text is not the same as its own beginning; the lengths must agree as well.
  EXPECT_FALSE(WideSameText(u"abc", u"ab"));
}

TEST(Compare, TextOrderIgnoresCase) {
  EXPECT_EQ(WideCompareText(u"abc", u"ABC"), 0);
  // By code unit B (0x42) would come before a (0x61); ignoring case puts the letter a first.
  EXPECT_LT(WideCompareText(u"a", u"B"), 0);
  EXPECT_GT(WideCompareText(u"b", u"A"), 0);
  // When one text is the beginning of the other, the shorter one sorts first.
  EXPECT_LT(WideCompareText(u"ab", u"abc"), 0);
}

TEST(Compare, StrOrderPutsSmallBeforeCapital) {
  EXPECT_LT(WideCompareStr(u"a", u"B"), 0);
  // The reverse of code unit order, in which A (0x41) precedes a (0x61). Unlike WideCompareText,
  // the result is not 0 here, so texts that differ only in case are still told apart.
  EXPECT_LT(WideCompareStr(u"a", u"A"), 0);
  EXPECT_GT(WideCompareStr(u"Ab", u"ab"), 0);
  EXPECT_EQ(WideCompareStr(u"Ab", u"Ab"), 0);
}

// The two answers are kept apart because a character may be neither, as letters, digits and the
// zero unit are; no row expects both.
struct ClassCase {
  const char* name;
  char16_t c;
  bool space;
  bool punct;
};

class CharClass : public testing::TestWithParam<ClassCase> {};

TEST_P(CharClass, SpaceAndPunctuation) {
  EXPECT_EQ(IsWideCharSpace(GetParam().c), GetParam().space);
  EXPECT_EQ(IsWideCharPunct(GetParam().c), GetParam().punct);
}

// Punctuation is taken broadly: the dollar and at signs count, not only marks that end or join
// phrases. Space covers the tab, the line feed, the no-break space and the line separator as well
// as the blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharClass,
    testing::Values(ClassCase{"blank", u' ', true, false}, ClassCase{"tab", u'\t', true, false},
                    ClassCase{"line_feed", u'\n', true, false}, ClassCase{"no_break_space", 0x00A0, true, false},
                    ClassCase{"ideographic_space", 0x3000, true, false},
                    ClassCase{"line_separator", 0x2028, true, false}, ClassCase{"letter", u'a', false, false},
                    ClassCase{"digit", u'7', false, false}, ClassCase{"umlaut", 0x00FC, false, false},
                    ClassCase{"cjk", 0x4E2D, false, false}, ClassCase{"comma", u',', false, true},
                    ClassCase{"hyphen", u'-', false, true}, ClassCase{"dollar", u'$', false, true},
                    ClassCase{"inverted_question", 0x00BF, false, true},
                    ClassCase{"guillemet", 0x00AB, false, true}, ClassCase{"en_dash", 0x2013, false, true},
                    ClassCase{"right_quote", 0x2019, false, true}, ClassCase{"at_sign", u'@', false, true},
                    ClassCase{"ideographic_full_stop", 0x3002, false, true},
                    ClassCase{"fullwidth_comma", 0xFF0C, false, true}, ClassCase{"zero", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CharClass, LettersAndDigits) {
  // The result is a set of bits, so each line masks out one flag and says nothing about others
  // that may be set with it.
  EXPECT_TRUE(WideCharType1(u'A') & C1_UPPER_FLAG);
  EXPECT_TRUE(WideCharType1(0x0436) & C1_LOWER_FLAG);
  EXPECT_TRUE(WideCharType1(0x4E2D) & C1_ALPHA_FLAG);
  EXPECT_TRUE(WideCharType1(u'9') & C1_DIGIT_FLAG);
  EXPECT_TRUE(WideCharType1(u'f') & C1_XDIGIT_FLAG);
  EXPECT_TRUE(WideCharType1(0x0007) & C1_CNTRL_FLAG);
}

}  // namespace
}  // namespace qym
