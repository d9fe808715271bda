/*
 * Checks the number rules of a spin edit without a control: step sizes, reading and clamping of
 * text, accepted characters and the range. TSpinRules holds the increment, the limits and the
 * default, while the text is passed in with the call. Text is first turned into a position within
 * the limits, then stepped, and the result is clamped again.
 */
#include "services/spin_edit_rules.h"

#include <gtest/gtest.h>

#include <climits>

namespace qym {

namespace {

TEST(SpinSteps, GrowWithCtrlShiftAndBoth) {
  struct Case {
    int increment;
    bool ctrl, shift;
    long long step;
  };
  // The step is the increment plus its distance from 10, 100 or 1000. That lands on the round
  // number when the increment is not above it (5 + |10 - 5| = 10) and overshoots otherwise (50 +
  // |10 - 50| = 90).
  const Case cases[] = {
      {1, false, false, 1},   {1, true, false, 10},  {1, false, true, 100}, {1, true, true, 1000},
      {5, true, false, 10},   {5, false, true, 100}, {50, true, false, 90}, {50, false, true, 100},
      {2000, true, true, 3000},  // 2000 + |1000 - 2000|
  };
  for (const Case& c : cases) {
    TSpinRules rules;
    rules.SetIncrement(c.increment);
    EXPECT_EQ(rules.StepSize(c.ctrl, c.shift), c.step) << c.increment << c.ctrl << c.shift;
  }
}

TEST(SpinSteps, StopAtTheLimits) {
  TSpinRules rules;
  rules.SetMin(-5);
  rules.SetMax(20);
  struct Case {
    const char16_t* text;
    bool up, ctrl, shift;
    int position;
  };
  // Text that is no number counts as the default, 0 here, so "abc" steps up to 1. "99" is clamped
  // to 20 before the step, which gives 19 and not 20.
  const Case cases[] = {
      {u"19", true, false, false, 20},   {u"20", true, false, false, 20},   {u"15", true, true, false, 20},
      {u"-4", false, false, false, -5},  {u"-5", false, false, false, -5},  {u"0", false, true, true, -5},
      {u"abc", true, false, false, 1},   {u"", false, false, false, -1},    {u"99", false, false, false, 19},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rules.Stepped(c.text, c.up, c.ctrl, c.shift), c.position) << WideStringToUTF8(c.text);
  // No overflow at the ends of the number range.
  TSpinRules wide;
  wide.SetMin(INT_MIN);
  // The start is 47 below INT_MAX and the step is 1000, so the sum has to be formed in a type
  // wider than int before it is clamped.
  EXPECT_EQ(wide.Stepped(u"2147483600", true, true, true), INT_MAX);
  EXPECT_EQ(wide.Stepped(u"-2147483600", false, true, true), INT_MIN);
}

TEST(SpinText, ReadsTheDefaultForNoNumberAndClampsOnTheWayOut) {
  TSpinRules rules;
  rules.SetMin(1);
  rules.SetMax(365);
  rules.SetDefaultValue(30);
  struct Case {
    const char16_t* text;
    int position;
    const char16_t* onExit;
  };
  // A leading space is accepted, but trailing letters spoil the whole text: "12a" gives the
  // default 30, not 12. Numbers outside 1 to 365 go to the nearer limit instead of the default.
  const Case cases[] = {
      {u"12", 12, u"12"},   {u"abc", 30, u"30"}, {u"", 30, u"30"},      {u"0", 1, u"1"},
      {u"-7", 1, u"1"},     {u"999", 365, u"365"}, {u" 44", 44, u"44"}, {u"12a", 30, u"30"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rules.PositionOf(c.text), c.position) << WideStringToUTF8(c.text);
    EXPECT_EQ(rules.TextOnExit(c.text), c.onExit) << WideStringToUTF8(c.text);
  }
  EXPECT_EQ(rules.TextOf(1000), u"365");
}

TEST(SpinText, TakesDigitsBackspaceAndALeadingMinusOnly) {
  struct Case {
    char16_t c;
    int caret;
    bool taken;
  };
  // Control codes 3 and 22 pass as well as Backspace (8). Digits mean ASCII digits, so U+0660 is
  // refused. The function is static and cannot see the limits, so a minus at caret 0 is taken
  // whatever the minimum is.
  const Case cases[] = {
      {u'0', 0, true}, {u'9', 3, true},  {8, 2, true},     {u'-', 0, true},  {u'-', 1, false},
      {u'a', 0, false}, {u'+', 0, false}, {u' ', 0, false}, {u'.', 1, false}, {22, 0, true},
      {3, 0, true},     {u'\u0660', 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(TSpinRules::TakesCharacter(c.c, c.caret), c.taken) << int(c.c);
}

TEST(SpinRange, MinAndMaxKeepTheirOrderAndCarryTheDefault) {
  // The steps build on each other: the default moves from 10 to 50 and then to 40, and a refused
  // limit leaves the range as it was.
  TSpinRules rules;
  EXPECT_EQ(rules.Min(), 0);
  EXPECT_EQ(rules.Max(), INT_MAX);
  EXPECT_TRUE(rules.SetMax(100));
  EXPECT_FALSE(rules.SetMin(101));  // above Max: ignored
  EXPECT_EQ(rules.Min(), 0);
  EXPECT_TRUE(rules.SetMin(10));
  EXPECT_EQ(rules.DefaultValue(), 10);  // raised with the minimum
  EXPECT_FALSE(rules.SetMax(9));
  EXPECT_EQ(rules.Max(), 100);
  rules.SetDefaultValue(200);  // outside: ignored
  EXPECT_EQ(rules.DefaultValue(), 10);
  rules.SetDefaultValue(50);
  EXPECT_TRUE(rules.SetMax(40));
  EXPECT_EQ(rules.DefaultValue(), 40);  // lowered with the maximum
}

}  // namespace
}  // namespace qym
