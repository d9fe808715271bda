#include "services/hotkey_edit_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qym {
namespace {

bool Offers(const std::vector<TKeyItem>& list, uint8_t code) {
  return std::any_of(list.begin(), list.end(), [code](const TKeyItem& item) { return item.code == code; });
}

TEST(HotkeyRestriction, RefusesWhatWouldBreakOrdinaryTyping) {
  struct Case {
    TExShortcut value;
    bool restricted, unrestricted;
  };
  const Case cases[] = {
      {0x0000, true, true},    // no hotkey
      {0x0241, false, true},   // Shift+A
      {0x0270, false, true},   // Shift+F1
      {0x0230, false, true},   // Shift+0, the first refused code
      {0x022F, true, true},    // Shift+Help, below "0"
      {0x0220, true, true},    // Shift+Space
      {0x0208, true, true},    // Shift+Backspace
      {0x1241, true, true},    // Shift+Win+A
      {0x0C43, true, true},    // Ctrl+Alt+C
      {0x0442, true, true},    // Ctrl+B
      {0x0443, false, true},   // Ctrl+C
      {0x0456, false, true},   // Ctrl+V
      {0x0458, false, true},   // Ctrl+X
      {0x0459, false, true},   // Ctrl+Y
      {0x045A, false, true},   // Ctrl+Z
      {0x0643, true, true},    // Shift+Ctrl+C
      {0x1443, true, true},    // Ctrl+Win+C
      {0x0809, false, true},   // Alt+Tab
      {0x0C09, true, true},    // Ctrl+Alt+Tab
      {0x0041, true, true},    // A alone
      {0x0400, false, false},  // Ctrl without a key
      {0x1000, false, false},  // Win without a key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHotkeyAllowed(c.value, true), c.restricted) << std::hex << c.value;
    EXPECT_EQ(IsHotkeyAllowed(c.value, false), c.unrestricted) << std::hex << c.value;
  }
}

TEST(HotkeyKeyList, OffersOnlyTheKeysAllowedWithThePressedButtons) {
  const auto none = HotkeyKeyList(0, false, false, true);
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none[0].text, u"None");
  EXPECT_EQ(none[0].code, 0);
  for (uint8_t modifier : {16, 17, 18, 91, 92, 160, 161, 162, 163, 164, 165})
    EXPECT_FALSE(Offers(none, modifier)) << int(modifier);
  EXPECT_TRUE(Offers(none, 'A'));
  EXPECT_TRUE(Offers(none, 0x70));  // F1

  const auto shift = HotkeyKeyList(ssShift, false, false, true);
  for (const TKeyItem& item : shift) EXPECT_LT(item.code, 48) << WideStringToUTF8(item.text);
  for (uint8_t below : {8, 9, 32, 37, 38, 39, 40, 46}) EXPECT_TRUE(Offers(shift, below)) << int(below);

  const auto ctrl = HotkeyKeyList(ssCtrl, false, false, true);
  for (uint8_t refused : {'C', 'V', 'X', 'Y', 'Z'}) EXPECT_FALSE(Offers(ctrl, refused)) << char(refused);
  EXPECT_TRUE(Offers(ctrl, 'B'));
  // With Win, or without the restriction, nothing is refused.
  EXPECT_TRUE(Offers(HotkeyKeyList(ssShift, true, false, true), 'A'));
  EXPECT_TRUE(Offers(HotkeyKeyList(ssCtrl, false, false, false), 'C'));
  // One-key mode offers every key, the modifiers included (named by the
  // keyboard driver, here a stand-in).
  KeyboardNames() = {[](unsigned key) { return key; },
                     [](long param) { return u"Key " + Widen(std::to_string(param >> 16)); }};
  const auto oneKey = HotkeyKeyList(ssShift, false, true, true);
  KeyboardNames() = {};
  for (uint8_t code : {uint8_t(16), uint8_t(17), uint8_t(18), uint8_t('A'), uint8_t('0')}) EXPECT_TRUE(Offers(oneKey, code)) << int(code);
  // Every entry has a name; "None" comes once.
  EXPECT_EQ(std::count_if(none.begin(), none.end(), [](const TKeyItem& i) { return i.code == 0; }), 1);
  for (const TKeyItem& item : none) EXPECT_FALSE(item.text.empty()) << int(item.code);
}

TEST(VisualHotkeyRules, ARefusedValueMarksTheEditBadAndKeepsThePreviousOne) {
  TVisualHotkeyRules rules;
  EXPECT_TRUE(rules.SetHotkey(0x0C43));
  EXPECT_EQ(rules.Hotkey(), 0x0C43);
  EXPECT_EQ(rules.Shown(), (THotkeyShown{ssCtrl | ssAlt, false, 'C'}));
  for (TExShortcut refused : {TExShortcut(0x0241), TExShortcut(0x0270)}) {
    EXPECT_FALSE(rules.SetHotkey(refused));
    EXPECT_TRUE(rules.IsBadHotkey());
    EXPECT_EQ(rules.Hotkey(), 0x0C43);
    EXPECT_EQ(rules.Shown().key, 'C');
  }
  // The stored value again clears the mark without a change notice.
  EXPECT_FALSE(rules.SetHotkey(0x0C43));
  EXPECT_FALSE(rules.IsBadHotkey());
  for (TExShortcut accepted : {TExShortcut(0x0220), TExShortcut(0x1241), TExShortcut(0x0442)}) {
    EXPECT_TRUE(rules.SetHotkey(accepted)) << std::hex << accepted;
    EXPECT_EQ(rules.Hotkey(), accepted);
  }
}

TEST(VisualHotkeyRules, AValueStoredBeforeTheRestrictionCameReadsAsNone) {
  TVisualHotkeyRules rules;
  rules.SetRestrictHotkeys(false);
  EXPECT_TRUE(rules.SetHotkey(0x0241));
  EXPECT_EQ(rules.Hotkey(), 0x0241);
  rules.SetRestrictHotkeys(true);
  EXPECT_EQ(rules.Stored(), 0x0241);
  EXPECT_EQ(rules.Hotkey(), 0);
}

TEST(VisualHotkeyRules, KeysPressedInTheListBuildTheHotkey) {
  TVisualHotkeyRules rules;
  bool consumed = false;
  // Ctrl, then Alt, then Q, as a hand presses the chord: the modifiers
  // alone show but are no hotkey.
  EXPECT_FALSE(rules.KeyDown(17, ssCtrl, false, consumed));
  EXPECT_TRUE(rules.IsBadHotkey());
  EXPECT_EQ(rules.Shown(), (THotkeyShown{ssCtrl, false, 0}));
  EXPECT_FALSE(rules.KeyDown(18, ssCtrl | ssAlt, false, consumed));
  EXPECT_TRUE(rules.KeyDown('Q', ssCtrl | ssAlt, false, consumed));
  EXPECT_FALSE(consumed);
  EXPECT_FALSE(rules.IsBadHotkey());
  EXPECT_EQ(rules.Hotkey(), 0x0C51);
  EXPECT_EQ(rules.Shown(), (THotkeyShown{ssCtrl | ssAlt, false, 'Q'}));
  // A plain key takes the modifiers of the buttons.
  EXPECT_TRUE(rules.KeyDown('W', 0, false, consumed));
  EXPECT_EQ(rules.Hotkey(), 0x0C57);
  // A refused chord is named; the stored value and what shows stay.
  EXPECT_FALSE(rules.KeyDown(17, ssCtrl, false, consumed));
  EXPECT_FALSE(rules.KeyDown('C', ssCtrl, false, consumed));
  EXPECT_EQ(rules.Refused(), 0x0443);
  EXPECT_FALSE(rules.IsBadHotkey());
  EXPECT_EQ(rules.Hotkey(), 0x0C57);
  EXPECT_EQ(rules.Shown(), (THotkeyShown{ssCtrl | ssAlt, false, 'W'}));
  // Shift+Backspace is a hotkey; Backspace alone clears and is consumed.
  EXPECT_TRUE(rules.KeyDown(8, ssShift, false, consumed));
  EXPECT_EQ(rules.Hotkey(), 0x0208);
  EXPECT_FALSE(consumed);
  EXPECT_TRUE(rules.KeyDown(8, 0, false, consumed));
  EXPECT_TRUE(consumed);
  EXPECT_EQ(rules.Hotkey(), 0);
  EXPECT_EQ(rules.Shown(), THotkeyShown{});
  // Delete with Win held is a hotkey, not a clearing.
  EXPECT_TRUE(rules.KeyDown(46, 0, true, consumed));
  EXPECT_EQ(rules.Hotkey(), 0x102E);
}

// Ctrl and Alt chosen with the buttons, then a capital letter typed in
// the list (Shift held, then the letter) or another chord that is
// refused: the buttons keep Ctrl and Alt, nothing is stored, and the
// refusal says which chord and why. The letter typed plainly then takes
// the chosen modifiers.
TEST(VisualHotkeyRules, ARefusedChordLeavesTheChosenModifiersAndSaysWhy) {
  struct Case {
    uint8_t modifierKey;
    TShiftState held;
    uint8_t key;
    TExShortcut refused;
    const char16_t* why;
  };
  const Case cases[] = {
      {16, ssShift, 'O', 0x0200 | 'O', u" cannot be a hotkey: Shift with a letter"},
      {16, ssShift, '5', 0x0200 | '5', u" cannot be a hotkey: Shift with a letter"},
      {17, ssCtrl, 'V', 0x0400 | 'V', u" cannot be a hotkey: Ctrl with C, V, X, Z or Y"},
      {18, ssAlt, 9, 0x0800 | 9, u" cannot be a hotkey: Alt+Tab switches"},
  };
  for (const Case& c : cases) {
    TVisualHotkeyRules rules;
    bool consumed = false;
    EXPECT_FALSE(rules.UpdateFromControls(ssCtrl, false, 0));
    EXPECT_FALSE(rules.UpdateFromControls(ssCtrl | ssAlt, false, 0));
    EXPECT_FALSE(rules.KeyDown(c.modifierKey, c.held, false, consumed));
    EXPECT_FALSE(rules.KeyDown(c.key, c.held, false, consumed));
    EXPECT_EQ(rules.Refused(), c.refused) << std::hex << c.refused;
    EXPECT_EQ(rules.Shown(), (THotkeyShown{ssCtrl | ssAlt, false, 0})) << std::hex << c.refused;
    EXPECT_EQ(rules.Hotkey(), 0);
    const std::u16string why = HotkeyRefusalText(rules.Refused(), true);
    // The chord by its name, then the reason.
    EXPECT_EQ(why.rfind(ExShortcutToText(c.refused) + c.why, 0), 0u) << std::string(why.begin(), why.end());
    EXPECT_TRUE(rules.KeyDown('O', 0, false, consumed));
    EXPECT_EQ(rules.Refused(), 0);
    EXPECT_EQ(rules.Hotkey(), 0x0C00 | 'O');
  }
  // Allowed chords have no reason; unrestricted nothing with a key is
  // refused.
  EXPECT_EQ(HotkeyRefusalText(0x0C00 | 'O', true), u"");
  EXPECT_EQ(HotkeyRefusalText(0x0200 | 'O', false), u"");
  EXPECT_EQ(HotkeyRefusalText(0, true), u"");
}

TEST(VisualHotkeyRules, OneKeyModeTakesEveryKeyAloneCtrlIncluded) {
  TVisualHotkeyRules rules;
  EXPECT_TRUE(rules.SetHotkey(0x0C43));
  rules.SetOneKeyMode(true);
  EXPECT_EQ(rules.Shown().shift, 0);
  bool consumed = false;
  EXPECT_TRUE(rules.KeyDown(17, ssCtrl, false, consumed));
  EXPECT_EQ(rules.Hotkey(), 17);
  EXPECT_TRUE(rules.KeyDown('A', ssShift, false, consumed));
  EXPECT_EQ(rules.Hotkey(), 'A');
  // Shift alone is no key, even here.
  EXPECT_TRUE(rules.KeyDown(16, ssShift, false, consumed));
  EXPECT_EQ(rules.Hotkey(), 0);
}

TEST(VisualHotkeyRules, TheButtonsAndTheSelectedKeyGiveTheValue) {
  TVisualHotkeyRules rules;
  EXPECT_TRUE(rules.UpdateFromControls(ssCtrl, false, 'B'));
  EXPECT_EQ(rules.Hotkey(), 0x0442);
  EXPECT_FALSE(rules.UpdateFromControls(ssShift, false, 'B'));
  EXPECT_TRUE(rules.IsBadHotkey());
  EXPECT_EQ(rules.Hotkey(), 0x0442);
  // The key list follows the buttons.
  for (const TKeyItem& item : rules.KeyList()) EXPECT_LT(item.code, 48);
  EXPECT_TRUE(rules.UpdateFromControls(ssShift, true, 'B'));
  EXPECT_EQ(rules.Hotkey(), 0x1242);
  EXPECT_TRUE(rules.ClearHotkey());
  EXPECT_EQ(rules.Hotkey(), 0);
}

TEST(ExHotkeyEditRules, TakesEveryCombinationAndClearsWithBackspaceOrDelete) {
  struct Case {
    uint8_t key;
    TShiftState shift;
    bool win, oneKey;
    TExShortcut value;
    const char16_t* text;
  };
  const Case cases[] = {
      {'A', ssShift, false, false, 0x0241, u"Shift-A"},
      {'C', ssCtrl, false, false, 0x0443, u"Ctrl-C"},
      {'Q', ssCtrl | ssAlt, false, false, 0x0C51, u"Ctrl-Alt-Q"},
      {17, ssCtrl, false, false, 0x0400, u"Ctrl-"},
      {16, ssShift | ssCtrl, false, false, 0x0600, u"Shift-Ctrl-"},
      {91, 0, true, false, 0x1000, u"Win-"},
      {8, 0, false, false, 0, u""},
      {46, 0, false, false, 0, u""},
      {8, ssShift, false, false, 0x0208, u"Shift-BkSp"},
      {'A', ssShift, false, true, 0x0041, u"A"},
      {17, ssCtrl, false, true, 17, nullptr},
      {0x70, ssAlt, true, false, 0x1870, u"Alt-Win-F1"},
  };
  for (const Case& c : cases) {
    const TExShortcut value = ExHotkeyKeyValue(c.key, c.shift, c.win, c.oneKey);
    EXPECT_EQ(value, c.value) << int(c.key);
    if (c.text) {
      EXPECT_EQ(ExHotkeyText(value), c.text) << int(c.key);
    }
  }
  EXPECT_EQ(OneKeyValue(0x0C51), 'Q');
}

}  // namespace
}  // namespace qym
