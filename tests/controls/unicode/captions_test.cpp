// Accelerators in captions and the two parts of a hint.
#include <gtest/gtest.h>

#include "controls/unicode/captions.h"

namespace qym {
namespace {

// The position is counted from 1 in the raw caption, ampersands included, and 0 means no
// accelerator. In "Save &as..." the "&" is the sixth unit, so the accelerator is at 7.
struct HotkeyCase {
  const char16_t* caption;
  size_t pos;
  const char16_t* hotkey;
  const char16_t* stripped;
};

// Ampersands are read in pairs from the left. In "&&&x" the first two make a literal "&" and the
// third marks the x at 4, which leaves "&x" as the stripped text. A lone "&" at the end marks
// nothing and is dropped.
TEST(Captions, AcceleratorPositionCharacterAndStrippedText) {
  const HotkeyCase cases[] = {
      {u"&File", 2, u"F", u"File"},
      {u"a&&b", 0, u"", u"a&b"},
      {u"Save &as...", 7, u"a", u"Save as..."},
      {u"Tom && &Jerry", 9, u"J", u"Tom & Jerry"},
      {u"end&", 0, u"", u"end"},
      {u"&a&b", 4, u"b", u"ab"},  // the last one counts
      {u"&&&x", 4, u"x", u"&x"},
      {u"Gr\u00FC&\u00DFe", 5, u"\u00DF", u"Gr\u00FC\u00DFe"},
      {u"\u4E16&\u754C", 3, u"\u754C", u"\u4E16\u754C"},
      {u"", 0, u"", u""},
  };
  for (const HotkeyCase& c : cases) {
    // The index comes from the element's address, so the loop has to run by reference; a copy
    // would not lie inside the array.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(WideGetHotkeyPos(c.caption), c.pos);
    EXPECT_EQ(WideGetHotkey(c.caption), c.hotkey);
    EXPECT_EQ(WideStripHotkey(c.caption), c.stripped);
  }
}

// With the flag set the brackets go together with the accelerator, and text behind the group, such
// as "...", is kept.
TEST(Captions, FarEastAcceleratorGroupsGoAsAWhole) {
  EXPECT_EQ(WideStripHotkey(u"File(&F)", true), u"File");
  EXPECT_EQ(WideStripHotkey(u"\u30D5\u30A1\u30A4\u30EB(&F)...", true), u"\u30D5\u30A1\u30A4\u30EB...");
  // Elsewhere only the "&" goes.
  EXPECT_EQ(WideStripHotkey(u"File(&F)", false), u"File(F)");
}

// WideSameCaption ignores accelerators and case, also beyond ASCII; WideSameCaptionStr ignores
// only accelerators, so "&Open" and "OPEN" differ for it.
TEST(Captions, SameCaptionComparesWithoutAccelerators) {
  EXPECT_TRUE(WideSameCaption(u"&Open", u"OPEN"));
  EXPECT_TRUE(WideSameCaption(u"Gr\u00FC\u00DFe", u"GR\u00DC&\u00DFE"));
  EXPECT_FALSE(WideSameCaption(u"Open", u"Opened"));
  EXPECT_TRUE(WideSameCaptionStr(u"O&pen", u"&Open"));
  EXPECT_FALSE(WideSameCaptionStr(u"&Open", u"OPEN"));
}

TEST(Captions, TypedCharacterIsTheAcceleratorWithoutRegardToCase) {
  EXPECT_TRUE(IsWideCharAccel(u'f', u"&File"));
  EXPECT_TRUE(IsWideCharAccel(u'\u00DC', u"&\u00FCber"));
  EXPECT_FALSE(IsWideCharAccel(u'i', u"&File"));
  // A doubled "&" is literal text, so typing "&" must not trigger the caption.
  EXPECT_FALSE(IsWideCharAccel(u'&', u"a&&b"));
}

// The first bar divides the hint and later bars belong to the long part. Without a bar both parts
// are the whole text.
TEST(Captions, ShortAndLongHint) {
  struct {
    const char16_t* hint;
    const char16_t* shortHint;
    const char16_t* longHint;
  } cases[] = {
      {u"Short|Long", u"Short", u"Long"},
      {u"Only one", u"Only one", u"Only one"},
      {u"|Long only", u"", u"Long only"},
      {u"Short|", u"Short", u""},
      {u"a|b|c", u"a", u"b|c"},
      {u"Gr\u00FC\u00DFe|\u4E16\u754C \u2713 \U0001F600", u"Gr\u00FC\u00DFe", u"\u4E16\u754C \u2713 \U0001F600"},
      {u"", u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideGetShortHint(c.hint), c.shortHint);
    EXPECT_EQ(WideGetLongHint(c.hint), c.longHint);
  }
}

// Accelerators already present are kept and their letters count as taken. With H used by "&Help",
// "Hint:" falls back to i and "Hours" to o. "Oo" gets none, since its only letter is taken by
// "&Old text:".
TEST(Captions, AcceleratorsAreGivenToCaptionsThatLackOneEachItsOwn) {
  struct Case {
    std::vector<std::u16string> in, out;
  };
  const std::vector<Case> cases = {
      // Word starts first, letters already taken by others avoided.
      {{u"&OK", u"&Cancel", u"Header:", u"Default:", u"Single line"},
       {u"&OK", u"&Cancel", u"&Header:", u"&Default:", u"&Single line"}},
      {{u"&Help", u"Hint:", u"Hours", u"Shift:"}, {u"&Help", u"H&int:", u"H&ours", u"&Shift:"}},
      // A word start further on, then any letter, then digits.
      {{u"Old text:", u"Old value:", u"Oo"}, {u"&Old text:", u"Old &value:", u"Oo"}},
      {{u"F1", u"F1 x", u"F1"}, {u"&F1", u"F1 &x", u"F&1"}},
      // Beyond ASCII; "&&" stays a literal ampersand; nothing to take.
      {{u"\u00dcber", u"a && b", u"..."}, {u"&\u00dcber", u"&a && b", u"..."}},
  };
  for (const Case& c : cases) {
    // AssignAccelerators changes the list in place, so it works on a copy of the constant case.
    std::vector<std::u16string> captions = c.in;
    AssignAccelerators(captions);
    EXPECT_EQ(captions, c.out);
  }
}

}  // namespace
}  // namespace qym
