// The characters that may make the typing monitor act on a typed key, as
// the hook is given them: computed from real items in a real trigger
// index, and checked against the matcher itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/acting_chars.h"
#include "support/typing_fakes.h"

namespace qym::acting_chars_test {
namespace {

using apptest::TypingWorld;

// One phrase to put into the index; rightChars is loaded only when right is bmCustom.
struct Item {
  std::u16string autotext;
  uint8_t right = bmDefault;
  std::u16string rightChars = u"";  // with bmCustom
};

struct Row {
  const char* name;
  std::vector<Item> items;
  std::u16string acting;  // each of these acts
  std::u16string quiet;   // none of these does
  // The typed length from which a bmPrefix autotext can complete. For "signature", 3 makes the
  // letters from "g" on act, while 5 leaves "g" and "n" quiet and starts at "a".
  int minRefine = 3;
};

class ActingCharsTest : public ::testing::TestWithParam<Row> {};

std::string Shown(char16_t c) { return c < 0x80 ? std::string(1, char(c)) : "U+" + std::to_string(unsigned(c)); }

// Fills the index first and computes the set afterwards, since the set is drawn from the phrases
// present at that moment. Both directions are checked: a character missing from the set fails the
// test, and so does a needless one listed as quiet.
TEST_P(ActingCharsTest, AreTheCharactersThatMayEndAMatch) {
  const Row& row = GetParam();
  TypingWorld world;
  for (const Item& item : row.items) {
    TQymPhrase* p = world.Phrase(u"A", item.autotext.c_str(), bmDefault, item.right);
    if (item.right == bmCustom) p->LoadRightChars(item.rightChars);
  }
  TMatcherSettings settings;
  settings.MinRefineLength = row.minRefine;
  const TActingChars chars = ComputeActingChars(&world.source, settings);
  for (char16_t c : row.acting) EXPECT_TRUE(chars.Has(c)) << Shown(c) << " should act";
  for (char16_t c : row.quiet) EXPECT_FALSE(chars.Has(c)) << Shown(c) << " should be quiet";
}

// The last letter of an autotext acts in both cases, whatever its right boundary, and the
// characters that boundary accepts act too. So "btw" with the custom set "#+" gives w, W, # and +,
// while b and the blank stay quiet. A "|" separates alternatives, each with its own last letter:
// "btw|omg" gives w and g.
const Row kRows[] = {
    {"NothingAfterTheLastCharacterInBothCases", {{u"btw", bmNothing}}, u"wW", u"btBTx .,\r\u00F6"},
    {"TheDefaultSetAfter", {{u"btw"}}, u"wW .,;:!?-_\"'/\\)]}>\t\r\n", u"btxBT\u00F6\u00DF@"},
    {"ACustomSetAfter", {{u"btw", bmCustom, u"#+"}}, u"wW#+", u" .bx"},
    {"DigitsAfter", {{u"btw", bmDigits}}, u"wW0123456789", u" .bx"},
    {"ABlankAfter", {{u"btw", bmBlank}}, u"wW ", u".bx\t"},
    {"AnyCharacterAfter", {{u"btw", bmAny}, {u"x", bmNothing}}, u"wWbx .\u00F6\u00E9\u20AC", u""},
    {"AModeNotKnownHereTakesAny", {{u"btw", 12}}, u"btx\u00F6", u""},
    {"PrefixModeFromMinRefineLengthOn", {{u"signature", bmPrefix}}, u"gnatureGNATURE", u"siSI .x"},
    {"PrefixModeFromALongerMinRefineLength", {{u"signature", bmPrefix}}, u"atureATURE", u"sigSIGnN", 5},
    {"LettersBeyondAscii", {{u"caf\u00E9", bmNothing}, {u"gr\u00FC\u00DF", bmNothing}},
     u"\u00E9\u00C9\u00DF", u"eEcaf\u00FC\u00DC"},
    {"EachAlternative", {{u"btw|omg", bmNothing}}, u"wWgG", u"btom"},
    {"NoAutotextNothingActs", {}, u"", u"abc .,\u00F6"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ActingCharsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// With a null source there is nothing to narrow the set by; five sample characters stand for the
// rest.
TEST(ActingChars, WithoutAnIndexEveryCharacterActs) {
  const TActingChars chars = ComputeActingChars(nullptr, TMatcherSettings{});
  for (char16_t c : std::u16string(u"a .\u00F6\u20AC")) EXPECT_TRUE(chars.Has(c)) << Shown(c);
}

// Whatever the matcher finds for a typed character, the character acts:
// the text typed so far followed by each character, against a few items
// of every kind.
TEST(ActingChars, EveryCharacterThatEndsAMatchActs) {
  // The check runs one way only: a character that ends a match must act, but one that acts need
  // not end a match.
  TypingWorld world;
  world.Phrase(u"Plain", u"btw");
  world.Phrase(u"Alone", u"asap", bmDefault, bmNothing);
  world.Phrase(u"Prefix", u"signature", bmDefault, bmPrefix);
  world.Phrase(u"Digits", u"no", bmDefault, bmDigits);
  world.Phrase(u"Case", u"Gr\u00FC\u00DFe", bmDefault, bmNothing);
  // Taken after the phrases are added and with the monitor's own settings, so the set and the
  // matcher work from the same data.
  const TActingChars chars = ComputeActingChars(&world.source, world.monitor.MatcherSettings());
  const std::u16string texts[] = {u"btw", u"asa", u"sig", u"signatur", u"no", u"GR\u00DC\u00DF", u"x"};
  std::vector<TQymData*> found;
  int matches = 0;
  for (const std::u16string& text : texts) {
    // Each text is tried with 383 characters, from 1 up to 0x17F, which takes in accented Latin
    // letters as well as ASCII.
    for (uint32_t c = 1; c <= 0x17F; ++c) {
      bool usedPrefix = false;
      world.monitor.Matcher().FindAutotextMatches(found, text + char16_t(c), u"notepad.exe", char16_t(c), usedPrefix);
      if (found.empty()) continue;
      ++matches;
      EXPECT_TRUE(chars.Has(char16_t(c))) << "\"" << Shown(text[0]) << "...\" + " << Shown(char16_t(c));
    }
  }
  // Without this the test would pass even if the matcher found nothing, because the loop skips
  // each empty result.
  EXPECT_GT(matches, 20);
}

}  // namespace
}  // namespace qym::acting_chars_test
