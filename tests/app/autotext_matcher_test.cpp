// The autotext matcher over real items in a real trigger index: the passes,
// boundary rules, completion from a prefix, letter case, the application
// filter and the global prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/typing_fakes.h"

namespace qym {
namespace {

using apptest::Descriptions;
using apptest::TypingWorld;

// One phrase of a case. The autotext may hold alternatives separated by "|", and an empty
// allowedApps sets no limit on the application.
struct ItemRow {
  const char16_t* description;
  std::u16string autotext;
  uint8_t left = bmDefault;
  uint8_t right = bmDefault;
  bool caseSensitive = false;
  const char16_t* allowedApps = u"";
};

// The fields after expected have defaults, so a row names them only up to the last one it changes.
struct MatchRow {
  const char* name;
  std::vector<ItemRow> items;
  std::u16string text;
  std::vector<std::string> expected;
  std::u16string globalPrefix = u"";
  // Autotexts above this length are not looked up: 60 characters fail with 48 and are found with
  // 64.
  int maxAutotextLength = 48;
  std::u16string app = u"notepad.exe";
};

class MatcherTest : public ::testing::TestWithParam<MatchRow> {};

// Compares the list in order, so a row fixes the order in which items are found as well as which
// ones.
TEST_P(MatcherTest, FindsTheItemsInPassOrder) {
  const MatchRow& row = GetParam();
  TypingWorld world;
  for (const ItemRow& item : row.items) {
    TQymPhrase* p = world.Phrase(item.description, item.autotext.c_str(), item.left, item.right);
    p->SetCaseSensitive(item.caseSensitive);
    p->SetAllowedApps(item.allowedApps);
  }
  TAutotextMatcher& matcher = world.monitor.Matcher();
  matcher.Settings().SetGlobalPrefix(row.globalPrefix);
  matcher.Settings().MaxAutotextLength = row.maxAutotextLength;
  // The list goes in with a leftover entry instead of empty, as a list in repeated use would.
  std::vector<TQymData*> list{nullptr};
  bool usedPrefix = false;
  // The last typed character is passed separately; for an empty text it is 0, since back() must
  // not be called on an empty string.
  matcher.FindAutotextMatches(list, row.text, row.app, row.text.empty() ? 0 : row.text.back(), usedPrefix);
  EXPECT_EQ(Descriptions(list), row.expected);
  // The flag tells that a global prefix is set, not that it was found: the row GlobalPrefixMissing
  // expects an empty list and still true.
  EXPECT_EQ(usedPrefix, !row.globalPrefix.empty());
}

// Longer than the default maximum of 48 and shorter than the raised one of 64.
const std::u16string kSixty(60, u'q');

// Pass 1 takes the last typed character as the end of an autotext, pass 2 as the character after
// it. For "abtw", pass 1 finds "abtw" and then "btw", and pass 2 finds "abt" with "w" behind it.
// Completion needs three missing characters: "sig" lacks six of "signature" but only one of "sign"
// and two of "sigma", so just the first is listed.
const MatchRow kMatchRows[] = {
    // Right boundary accepting nothing after: found with the last typed
    // character being the autotext's last.
    {"NothingAfterFoundWhileTyped", {{u"A", u"btw", bmDefault, bmNothing}}, u"btw", {"A"}},
    {"PrefixModeFoundWhileTyped", {{u"A", u"btw", bmDefault, bmPrefix}}, u"btw", {"A"}},
    // The default right set: found only once a character of it follows.
    {"DefaultAfterNotWhileTyped", {{u"A", u"btw"}}, u"btw", {}},
    {"DefaultAfterFoundBySecondPass", {{u"A", u"btw"}}, u"btw ", {"A"}},
    {"DefaultAfterNotBeforeALetter", {{u"A", u"btw"}}, u"btwx", {}},
    {"DefaultBeforeAfterABlank", {{u"A", u"btw"}}, u"so btw.", {"A"}},
    {"DefaultBeforeNotAfterALetter", {{u"A", u"btw"}}, u"xbtw ", {}},
    {"LettersBeforeNotAtTheStart", {{u"A", u"btw", bmLetters, bmNothing}}, u"btw", {}},
    {"LettersBeforeAfterALetter", {{u"A", u"btw", bmLetters, bmNothing}}, u"abtw", {"A"}},
    // Longer than "MaxAutotextLength": never looked up.
    {"SixtyCharactersNeverFound", {{u"A", kSixty, bmDefault, bmNothing}}, kSixty, {}},
    {"SixtyCharactersWithARaisedMaximum", {{u"A", kSixty, bmDefault, bmNothing}}, kSixty, {"A"}, u"", 64},
    // Completion from a typed prefix, from "MinRefineLength" (3) on, for
    // autotexts at least three characters longer.
    {"PrefixCompletesLongerAutotexts",
     {{u"Signature", u"signature", bmDefault, bmPrefix},
      {u"Sign", u"sign", bmDefault, bmPrefix},
      {u"Sigma", u"sigma", bmDefault, bmPrefix}},
     u"sig",
     {"Signature"}},
    {"PrefixTypedInFull",
     {{u"Signature", u"signature", bmDefault, bmPrefix}, {u"Sign", u"sign", bmDefault, bmPrefix}},
     u"sign",
     {"Sign", "Signature"}},
    {"PrefixBelowMinRefineLength", {{u"Signature", u"signature", bmDefault, bmPrefix}}, u"si", {}},
    {"LongerAutotextNeedsPrefixMode", {{u"Signature", u"signature", bmDefault, bmNothing}}, u"sig", {}},
    // Letter case.
    {"CaseSensitiveCapitalsTypedSmall", {{u"A", u"BTW", bmDefault, bmDefault, true}}, u"btw ", {}},
    {"CaseSensitiveCapitalsTypedAsWritten", {{u"A", u"BTW", bmDefault, bmDefault, true}}, u"BTW ", {"A"}},
    {"CaseInsensitiveCapitalsTypedSmall", {{u"A", u"BTW"}}, u"btw ", {"A"}},
    // Listed once.
    {"SameAutotextTwiceInOneItem", {{u"A", u"btw|BTW", bmDefault, bmNothing}}, u"btw", {"A"}},
    {"TwoAlternativesEndingTheText", {{u"A", u"tw|btw", bmAny, bmNothing}}, u"btw", {"A"}},
    // Pass 1 before pass 2, longer suffixes first.
    {"LongerSuffixesFirst",
     {{u"Short", u"btw", bmAny, bmNothing}, {u"Long", u"abtw", bmAny, bmNothing}, {u"Next", u"abt", bmAny, bmAny}},
     u"abtw",
     {"Long", "Short", "Next"}},
    // The application filter.
    {"NotInAnotherApplication", {{u"A", u"btw", bmDefault, bmNothing, false, u"winword.exe"}}, u"btw", {}},
    {"InTheAllowedApplication", {{u"A", u"btw", bmDefault, bmNothing, false, u"winword.exe"}}, u"btw", {"A"}, u"",
     48, u"WINWORD.EXE"},
    {"EmptyText", {{u"A", u"btw", bmDefault, bmNothing}}, u"", {}},
    // The global prefix: the character before the autotext, and the
    // boundary rules apply before the prefix.
    {"GlobalPrefixBeforeTheAutotext", {{u"A", u"btw"}}, u"so ;btw ", {"A"}, u";"},
    {"GlobalPrefixAtTheStart", {{u"A", u"btw", bmDefault, bmNothing}}, u";btw", {"A"}, u";"},
    {"GlobalPrefixMissing", {{u"A", u"btw"}}, u"so btw ", {}, u";"},
    {"GlobalPrefixAfterALetter", {{u"A", u"btw"}}, u"x;btw ", {}, u";"},
    // A longer prefix is cut to its first character.
    {"GlobalPrefixOfTwoCharacters", {{u"A", u"btw"}}, u"so ;btw ", {"A"}, u";;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MatcherTest, ::testing::ValuesIn(kMatchRows),
                         [](const ::testing::TestParamInfo<MatchRow>& info) { return std::string(info.param.name); });

// An empty prefix stays empty, which leaves the prefix off; anything longer than one character
// loses the rest, as "#x!" becomes "#".
TEST(MatcherSettings, GlobalPrefixKeepsItsFirstCharacter) {
  TMatcherSettings settings;
  const std::pair<std::u16string, std::u16string> rows[] = {
      {u"", u""}, {u";", u";"}, {u";;", u";"}, {u"#x!", u"#"}};
  for (const auto& [given, kept] : rows) {
    settings.SetGlobalPrefix(given);
    EXPECT_EQ(settings.GlobalPrefix(), kept);
  }
}

TEST(MatcherSettings, DefaultBoundarySetsInTheirStoredForm) {
  TypingWorld world;
  // The length 4 is needed because the text begins with a zero character, at which a string built
  // from the bare literal would end.
  StoreValues().CharsBefore = TSharedText(std::u16string(u"\0 (\t", 4));
  StoreValues().CharsAfter = TSharedText(std::u16string(u".\r\n"));
  // Control characters are written as "#" and their decimal code, the others as themselves: zero,
  // blank, "(" and tab become "#0 (#9".
  EXPECT_EQ(GetCharsBeforeText(), u"#0 (#9");
  EXPECT_EQ(GetCharsAfterText(), u".#13#10");
}

TEST(Matcher, TwoItemsWithTheSameAutotextAreBothFound) {
  TypingWorld world;
  world.Phrase(u"A", u"btw", bmDefault, bmNothing);
  world.Phrase(u"B", u"BTW", bmDefault, bmNothing);
  std::vector<TQymData*> list;
  // Starts as true so that the last check proves the call itself sets it to false when there is no
  // prefix.
  bool usedPrefix = true;
  world.monitor.Matcher().FindAutotextMatches(list, u"btw", u"", u'w', usedPrefix);
  std::vector<std::string> found = Descriptions(list);
  // The order of two items with the same autotext is left open here, so the names are sorted
  // before comparing.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(usedPrefix);
}

TEST(Matcher, WithoutASourceNothingIsFound) {
  TypingWorld world;
  world.Phrase(u"A", u"btw", bmDefault, bmNothing);
  // The phrase is added before the source is taken away. The same item and text give a match in
  // the row NothingAfterFoundWhileTyped, so the empty list comes from the missing source.
  world.monitor.SetAutotextSource(nullptr);
  std::vector<TQymData*> list;
  bool usedPrefix = false;
  world.monitor.Matcher().FindAutotextMatches(list, u"btw", u"", u'w', usedPrefix);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace qym
