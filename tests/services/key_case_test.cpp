/*
 * Checks the lowering of single UTF-16 units and the text comparisons that ignore case. Lowering
 * maps one unit to one unit, so a text keeps its length, and comparisons go by the lowered units.
 */
#include "services/key_case.h"

#include <gtest/gtest.h>

namespace qym {
namespace {

struct CaseRow {
  char16_t upper;
  char16_t lower;
};

class KeyCharLowerTest : public ::testing::TestWithParam<CaseRow> {};

TEST_P(KeyCharLowerTest, MapsCapitalToSmall) {
  EXPECT_EQ(KeyCharLower(GetParam().upper), GetParam().lower);
  EXPECT_EQ(KeyCharLower(GetParam().lower), GetParam().lower);
}

// No fixed distance fits these pairs: A lies 32 below its small letter, U+0100 one below, and
// U+0178 maps down to U+00FF. Capitals are even at U+0100 but odd at U+0179.
const CaseRow kRows[] = {
    {u'A', u'a'},       {u'Z', u'z'},       {u'\u00C0', u'\u00E0'}, {u'\u00DE', u'\u00FE'},
    {u'\u0100', u'\u0101'}, {u'\u0141', u'\u0142'}, {u'\u0178', u'\u00FF'}, {u'\u0179', u'\u017A'},
    {u'\u017D', u'\u017E'}, {u'\u0386', u'\u03AC'}, {u'\u0391', u'\u03B1'},
    {u'\u03A3', u'\u03C3'}, {u'\u038F', u'\u03CE'}, {u'\u0401', u'\u0451'}, {u'\u0410', u'\u0430'},
    {u'\u042F', u'\u044F'}, {u'\u0462', u'\u0463'}, {u'\u04C1', u'\u04C2'}, {u'\u0531', u'\u0561'},
    {u'\u1E00', u'\u1E01'}, {u'\uFF21', u'\uFF41'},
};

INSTANTIATE_TEST_SUITE_P(Letters, KeyCharLowerTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CaseRow>& info) {
                           return "U" + std::to_string(unsigned(info.param.upper));
                         });

TEST(KeyCase, CharactersWithoutCaseStay) {
  // One-way mappings are not the system's: capital I with dot and capital
  // sharp s stay, as the small sharp s and dotless i do.
  for (char16_t c : {u'0', u'#', u'\u00D7', u'\u00DF', u'\u0131', u'\u0138', u'\u4E2D', u'\0', u'\u0130', u'\u1E9E'})
    EXPECT_EQ(KeyCharLower(c), c) << unsigned(c);
}

TEST(KeyCase, ComparisonIgnoresCaseAndPutsPrefixesFirst) {
  EXPECT_TRUE(KeySameText(u"ÄbC", u"äBc"));
  EXPECT_FALSE(KeySameText(u"abc", u"abcd"));
  EXPECT_EQ(KeyCompareText(u"ABC", u"abd"), -1);
  EXPECT_EQ(KeyCompareText(u"ab", u"ABC"), -1);
  EXPECT_EQ(KeyCompareText(u"Б", u"а"), 1);
  // The sharp s is not widened to "ss". The fifth units decide: 0xDF against 0x73 for the lowered
  // S, so the first text is the greater.
  EXPECT_EQ(KeyCompareText(u"Straße", u"STRASSE"), 1);
  EXPECT_TRUE(KeyContainsText(u"WinWord.EXE", u"word.exe"));
}

}  // namespace
}  // namespace qym
