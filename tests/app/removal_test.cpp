// How many typed characters a phrase output deletes, what it types again
// behind the phrase, and whether it follows the user's capitals.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/removal.h"
#include "base/text_convert.h"

namespace qym {
namespace {

struct RemovalCase {
  const char* name;
  const char16_t* autotext;
  const char16_t* matched;  // `MatchedText`
  const char16_t* trigger;  // `MatchTriggerChar`
  bool replace = true;
  bool remChar = false;
  bool prefixMode = false;
  bool blockEnter = false;
  bool globalPrefix = false;
  // Expected.
  int count;
  const char16_t* ending;   // `MatchTriggerChar` afterwards
  const char16_t* leading;  // `MatchLeadingKey`
  bool capitalizeFirst = false;
  bool upperCase = false;
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }

class RemovalTable : public testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalTable, CountsEndingAndCase) {
  const RemovalCase& c = GetParam();
  TRemovalItem item;
  item.Autotext = c.autotext;
  item.Replace = c.replace;
  item.RemChar = c.remChar;
  item.PrefixCompletion = c.prefixMode;
  TRemovalSettings settings;
  settings.BlockEnter = c.blockEnter;
  settings.GlobalPrefix = c.globalPrefix;
  TMatchState match{c.matched, c.trigger, {}};
  const TRemoval r = CalcCharsToRemove(item, settings, match);
  EXPECT_EQ(r.Count, c.count);
  EXPECT_EQ(WideStringToUTF8(match.MatchTriggerChar), WideStringToUTF8(c.ending));
  EXPECT_EQ(WideStringToUTF8(match.MatchLeadingKey), WideStringToUTF8(c.leading));
  EXPECT_EQ(r.CapitalizeFirst, c.capitalizeFirst);
  EXPECT_EQ(r.UpperCase, c.upperCase);
}

RemovalCase Case(const char* name, const char16_t* autotext, const char16_t* matched, const char16_t* trigger,
                 int count, const char16_t* ending, const char16_t* leading = u"") {
  RemovalCase c{};
  c.name = name;
  c.autotext = autotext;
  c.matched = matched;
  c.trigger = trigger;
  c.count = count;
  c.ending = ending;
  c.leading = leading;
  return c;
}

RemovalCase With(RemovalCase c, void (*change)(RemovalCase&)) {
  change(c);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    CalcCharsToRemove, RemovalTable,
    testing::Values(
        // The autotext ended at the caret: nothing of the trigger to delete.
        Case("EndsAtTheCaret", u"btw", u"say btw", u"w", 3, u""),
        // A blank ended it: deleted with it, typed again after the phrase.
        Case("BlankTrigger", u"btw", u"btw ", u" ", 4, u" "),
        With(Case("BlankTriggerRemoved", u"btw", u"btw ", u" ", 4, u""), [](RemovalCase& c) { c.remChar = true; }),
        // sig|signature after other text and a blank: signature wins.
        Case("LongestAlternative", u"sig|signature", u"my signature ", u" ", 10, u" "),
        Case("LongestAlternativeStoredSecond", u"signature|sig", u"my signature ", u" ", 10, u" "),
        // With "BlockEnter" an Enter never reached the target.
        With(Case("HeldEnter", u"sig|signature", u"signature\r", u"\r", 9, u"\r"),
             [](RemovalCase& c) { c.blockEnter = true; }),
        With(Case("HeldEnterRemoved", u"sig|signature", u"signature\r", u"\r", 9, u""),
             [](RemovalCase& c) {
               c.blockEnter = true;
               c.remChar = true;
             }),
        // An Enter without "BlockEnter" reached the target.
        Case("EnterReachedTheTarget", u"sig", u"sig\r", u"\r", 4, u"\r"),
        // Replace off: nothing deleted, the held Enter goes first.
        With(Case("NoReplaceHeldEnter", u"sig", u"sig\r", u"\r", 0, u"", u"\r"),
             [](RemovalCase& c) {
               c.replace = false;
               c.blockEnter = true;
             }),
        With(Case("NoReplaceBlank", u"sig", u"sig ", u" ", 0, u""), [](RemovalCase& c) { c.replace = false; }),
        // The global prefix goes with every replacing expansion.
        With(Case("GlobalPrefix", u"btw", u";btw ", u" ", 5, u" "), [](RemovalCase& c) { c.globalPrefix = true; }),
        // Capitals typed by the user.
        With(Case("FirstCapital", u"sig", u"Sig ", u" ", 4, u" "), [](RemovalCase& c) { c.capitalizeFirst = true; }),
        With(Case("AllCapitals", u"sig", u"SIG ", u" ", 4, u" "),
             [](RemovalCase& c) {
               c.capitalizeFirst = true;
               c.upperCase = true;
             }),
        // A digit is caps-neutral: no capitals.
        Case("CapsNeutralStart", u"1ab", u"1AB ", u" ", 4, u" "),
        // A stored capital is no sign of the user's.
        Case("StoredCapital", u"Sig", u"Sig ", u" ", 4, u" "),
        // Completion of a typed prefix: the trigger character is never typed
        // again; the longest typed start of an alternative goes.
        With(Case("PrefixCompletion", u"signature", u"sign ", u" ", 5, u""),
             [](RemovalCase& c) { c.prefixMode = true; }),
        With(Case("PrefixCompletionLongestWins", u"abcabd", u"abcab ", u" ", 6, u""),
             [](RemovalCase& c) { c.prefixMode = true; }),
        With(Case("PrefixShorterThanTheRefineLength", u"signature", u"x s ", u" ", 1, u""),
             [](RemovalCase& c) { c.prefixMode = true; }),
        // Nothing of the autotext before the caret.
        Case("NoMatch", u"btw", u"hello ", u" ", 1, u" ")),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym
