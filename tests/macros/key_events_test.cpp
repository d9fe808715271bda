// Which key events the output sends, in which order, for which layout.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/key_events.h"
#include "macros/key_names.h"

namespace qym::macros {
namespace {

using test::TFakeLayout;

std::string LayoutEvents(const std::u16string& text, const IKeyboardLayout& layout, bool caps = false) {
  return DescribeKeyEvents(PlanTypeTextWithLayout(text, layout, caps), true);
}

std::string TypeEvents(const std::u16string& text, const IKeyboardLayout& layout) {
  TKeyEvents events;
  for (char16_t c : text) PlanTypeChar(c, layout, events);
  return DescribeKeyEvents(events, true);
}

// "Hé", Enter and "x" as the typed string has it (a line break is a single CR).
const std::u16string kSample = u"H\u00E9\rx";

TEST(TypeTextWithLayout, SampleUnderTheUSLayout) {
  EXPECT_EQ(LayoutEvents(kSample, TFakeLayout::US()),
            "10/2A+ 48/23+ 10/2A- 48/23- "  // H: Shift and H pressed, then released in the same order
            "u00E9+ u00E9- "                // é: no key in the layout, a Unicode event
            "0D/1C+ 0D/1C- "                // Enter
            "58/2D+ 58/2D-");               // x
}

TEST(TypeTextWithLayout, SampleUnderTheGermanLayout) {
  // é needs a dead key in the German layout, which the key query does not
  // offer: it goes as a Unicode event too, never as Alt and keypad digits.
  EXPECT_EQ(LayoutEvents(kSample, TFakeLayout::German()),
            "10/2A+ 48/23+ 10/2A- 48/23- u00E9+ u00E9- 0D/1C+ 0D/1C- 58/2D+ 58/2D-");
}

TEST(TypeTextWithLayout, LayoutsDifferWhereTheirKeysDo) {
  EXPECT_EQ(LayoutEvents(u"zy@", TFakeLayout::US()),
            "5A/2C+ 5A/2C- 59/15+ 59/15- 10/2A+ 32/03+ 10/2A- 32/03-");
  // German: Z and Y change places, @ is AltGr+Q (Ctrl and Alt).
  EXPECT_EQ(LayoutEvents(u"zy@", TFakeLayout::German()),
            "5A/15+ 5A/15- 59/2C+ 59/2C- 11/1D+ 12/38+ 51/10+ 11/1D- 12/38- 51/10-");
  // A character neither layout has.
  EXPECT_EQ(LayoutEvents(u"\u0416", TFakeLayout::German()), "u0416+ u0416-");
}

TEST(TypeTextWithLayout, ControlCharactersOtherThanBackspaceTabEnterAreNoKeys) {
  // The layout would answer Ctrl+Enter for LF and Ctrl+C for code 3.
  EXPECT_EQ(LayoutEvents(u"\n\x03\b\t", TFakeLayout::US()), "u000A+ u000A- u0003+ u0003- 08/0E+ 08/0E- 09/0F+ 09/0F-");
}

TEST(TypeTextWithLayout, CapsLockIsSwitchedOffAroundTheTextAndBackOn) {
  EXPECT_EQ(LayoutEvents(u"a", TFakeLayout::US(), true), "14/3A+ 14/3A- 41/1E+ 41/1E- 14/3A+ 14/3A-");
}

TEST(TypeText, SampleAsUnicodeEventsWithEnterAsAKey) {
  EXPECT_EQ(TypeEvents(kSample, TFakeLayout::US()), "u0048+ u0048- u00E9+ u00E9- 0D/1C+ 0D/1C- u0078+ u0078-");
  EXPECT_EQ(TypeEvents(u"\x01\n", TFakeLayout::US()), "u0001+ u0001- u000A+ u000A-");
}

struct SimCharCase {
  char16_t c;
  bool caps;
  const char* events;
};

class SimKeyCharTest : public testing::TestWithParam<SimCharCase> {};

TEST_P(SimKeyCharTest, ShiftFollowsLayoutAndCapsLock) {
  TKeyEvents events;
  PlanSimKeyChar(GetParam().c, TFakeLayout::US(), GetParam().caps, events);
  EXPECT_EQ(DescribeKeyEvents(events), GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Chars, SimKeyCharTest,
    testing::Values(SimCharCase{u'a', false, "41+ 41-"},              // plain
                    SimCharCase{u'a', true, "10+ 41+ 10- 41-"},       // Caps Lock would make it A
                    SimCharCase{u'A', false, "10+ 41+ 10- 41-"},      // needs Shift
                    SimCharCase{u'A', true, "41+ 41-"},               // Caps Lock supplies the case
                    SimCharCase{u'1', true, "31+ 31-"},               // caps-neutral
                    SimCharCase{u'!', false, "10+ 31+ 10- 31-"},      // caps-neutral with Shift
                    SimCharCase{u'!', true, "10+ 31+ 10- 31-"},       // Caps Lock does not change it
                    SimCharCase{u'\u00E9', false, "u00E9+ u00E9-"}),  // not in the layout
    [](const auto& info) {
      return test::CaseName(std::u16string(1, info.param.c), info.index) + (info.param.caps ? "_caps" : "");
    });

TEST(SimKeyChar, CharactersNeedingAltGrGetCtrlAndAlt) {
  TKeyEvents events;
  PlanSimKeyChar(u'@', TFakeLayout::German(), false, events);
  EXPECT_EQ(DescribeKeyEvents(events), "11+ 12+ 51+ 11- 12- 51-");
}

TEST(ScanCodeKey, CarriesTheVirtualKeyAndTheExtendedFlag) {
  const auto& us = TFakeLayout::US();
  const auto describe = [&](uint16_t scan) {
    return DescribeKeyEvents({PlanScanCodeKey(scan, true, us), PlanScanCodeKey(scan, false, us)}, true);
  };
  EXPECT_EQ(describe(*LookupKeyName(u"LEFT")), "25xs/4B+ 25xs/4B-");
  EXPECT_EQ(describe(*LookupKeyName(u"NUMPAD4")), "64s/4B+ 64s/4B-");
  EXPECT_EQ(describe(*LookupKeyName(u"CTRL")), "11s/1D+ 11s/1D-");
  EXPECT_EQ(describe(*LookupKeyName(u"LWIN")), "5Bxs/5B+ 5Bxs/5B-");
  EXPECT_EQ(describe(0x2F), "56s/2F+ 56s/2F-");  // V: from the layout
  EXPECT_EQ(describe(0x5C), "5Cxs/5C+ 5Cxs/5C-");
}

TEST(PostedChars, UniCharTakesWholeCharactersAndCharTakesUnits) {
  const std::u16string text = u"a\U0001F600";
  EXPECT_EQ(PlanPostedChars(text, true),
            (std::vector<TCharMessage>{{kWmUniChar, u'a'}, {kWmUniChar, 0x1F600}}));
  EXPECT_EQ(PlanPostedChars(text, false),
            (std::vector<TCharMessage>{{kWmChar, u'a'}, {kWmChar, 0xD83D}, {kWmChar, 0xDE00}}));
}

TEST(LayoutToHex, KeepsTheLanguageOnly) {
  EXPECT_EQ(LayoutToHex(0xF0020407), u"00000407");
  EXPECT_EQ(LayoutToHex(0x04090409), u"00000409");
}

}  // namespace
}  // namespace qym::macros
