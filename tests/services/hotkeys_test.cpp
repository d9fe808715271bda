/*
 * Checks a hotkey value on its way to text, to registration arguments, and back from a text or
 * from a separate key and shift state. The low byte of a value holds the key; above it 0x0200
 * stands for Shift, 0x0400 for Ctrl, 0x0800 for Alt and 0x1000 for Win. Texts come from a table of
 * names, with driver functions for keys the table lacks. Both outlive a single test and some tests
 * change them, so the fixture puts them back after each one.
 */
#include "services/hotkeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/text_convert.h"

namespace qym {
namespace {

class HotkeyTest : public ::testing::Test {
 protected:
  // Some tests install driver functions that hold references to their own locals. Left in place,
  // these would be called by a later test after the locals are gone.
  void TearDown() override {
    ResetKeyNames();
    KeyboardNames() = {};
  }
};

struct TextRow {
  const char* name;
  TExShortcut value;
  const char* text;
};

class HotkeyTextTest : public HotkeyTest, public ::testing::WithParamInterface<TextRow> {};

TEST_P(HotkeyTextTest, ShowsModifiersThenKey) {
  EXPECT_EQ(WideStringToUTF8(ExShortcutToText(GetParam().value)), GetParam().text);
}

// The value 0x0A2E splits into 0x0200, 0x0800 and key 0x2E, hence "Shift-Alt-Del". Two values may
// share a text: 0x0260 and 0x0230 both show "Shift-0". With no driver functions installed, key
// 0xBA has no name and gives an empty text.
const TextRow kTextRows[] = {
    {"None", 0x0000, "None"},
    {"CtrlAltC", 0x0C43, "Ctrl-Alt-C"},
    {"ShiftWinF1", 0x1270, "Shift-Win-F1"},
    {"F24", 0x0087, "F24"},
    {"NumPad0WithShift", 0x0260, "Shift-0"},
    {"MainZeroWithShift", 0x0230, "Shift-0"},
    {"NumPad9", 0x0069, "9"},
    {"Backspace", 0x0008, "BkSp"},
    {"Tab", 0x0009, "Tab"},
    {"Enter", 0x040D, "Ctrl-Enter"},
    {"Escape", 0x001B, "Esc"},
    {"Space", 0x0020, "Space"},
    {"PageUp", 0x0021, "PgUp"},
    {"Down", 0x0028, "Down"},
    {"Insert", 0x002D, "Ins"},
    {"Delete", 0x0A2E, "Shift-Alt-Del"},
    {"AllModifiers", 0x1E5A, "Shift-Ctrl-Alt-Win-Z"},
    {"LeftMouse", 0x0001, "Left Mouse Button"},
    {"RightMouse", 0x0002, "Right Mouse Button"},
    {"MiddleMouse", 0x0004, "Middle Mouse Button"},
    {"ModifierAlone", 0x0600, "Shift-Ctrl-"},
    {"UnnamedKey", 0x00BA, ""},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Texts, HotkeyTextTest, ::testing::ValuesIn(kTextRows),
                         [](const ::testing::TestParamInfo<TextRow>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(HotkeyTest, ZeroIsNoRegistration) {
  const THotKeyArgs args = ExShortcutToHotKeyArgs(0);
  EXPECT_EQ(args.Modifiers, 0u);
  EXPECT_EQ(args.Key, 0u);
  EXPECT_EQ(args.Id, 0);

  struct Window : IHotkeyWindow {
    int calls = 0;
    bool RegisterHotKey(int, unsigned, unsigned) override { return ++calls, true; }
    bool UnregisterHotKey(int) override { return ++calls, true; }
  } window;
  // The window would answer true, so false together with a call count of zero shows that the value
  // 0 is turned away before the window is asked.
  EXPECT_FALSE(RegisterExHotkey(&window, 0));
  EXPECT_FALSE(UnregisterExHotkey(&window, 0));
  EXPECT_EQ(window.calls, 0);
}

TEST_F(HotkeyTest, RegistrationArgumentsUseTheValueAsId) {
  struct Window : IHotkeyWindow {
    int id = 0;
    unsigned modifiers = 0, key = 0;
    int unregistered = 0;
    bool RegisterHotKey(int i, unsigned m, unsigned k) override {
      id = i;
      modifiers = m;
      key = k;
      return true;
    }
    bool UnregisterHotKey(int i) override {
      unregistered = i;
      // Answers unlike RegisterHotKey, so the expectations below show that the window's own result
      // is handed back in both directions.
      return false;
    }
  } window;
  EXPECT_TRUE(RegisterExHotkey(&window, 0x0C43));
  EXPECT_EQ(window.modifiers, 3u);  // MOD_ALT | MOD_CONTROL
  EXPECT_EQ(window.key, 0x43u);
  EXPECT_EQ(window.id, 0x0C43);
  EXPECT_FALSE(UnregisterExHotkey(&window, 0x0C43));
  EXPECT_EQ(window.unregistered, 0x0C43);
  // Shift is 4 and Win is 8 in the system's modifier bits, an order unlike that of the value's own
  // bits.
  EXPECT_EQ(ExShortcutToHotKeyArgs(0x1270).Modifiers, 4u | 8u);
}

TEST_F(HotkeyTest, KeyAndShiftStateRoundTrip) {
  const TExShortcut sc = KeyToExShortcut(0x41, ssCtrl | ssShift, true);
  EXPECT_EQ(sc, 0x1641);
  uint8_t key = 0;
  TShiftState shift = 0;
  bool win = false;
  ExShortcutToKey(sc, key, shift, win);
  EXPECT_EQ(key, 0x41);
  EXPECT_EQ(shift, ssCtrl | ssShift);
  EXPECT_TRUE(win);
}

TEST_F(HotkeyTest, ClassLibraryShortcutsConvertAndRejectWideKeys) {
  EXPECT_EQ(ShortCutToExShortcut(scCtrl | scAlt | 0x43), 0x0C43);
  EXPECT_EQ(ShortCutToExShortcut(scShift | 0x70), 0x0270);
  // The key must fit the low byte. 0x100 would run into the bits above it, so the conversion
  // throws instead of cutting it off.
  EXPECT_THROW(ShortCutToExShortcut(scCtrl | 0x100), EShortcutRangeError);
}

TEST_F(HotkeyTest, TextToExShortcutReadsTheClassLibrarySyntax) {
  struct Row {
    const char* text;
    TExShortcut value;
  };
  // Case and the order of the modifiers do not matter, while a missing or unknown key gives 0 for
  // the whole text, not the modifiers alone.
  for (const Row& r : {Row{"Ctrl+Alt+C", 0x0C43}, Row{"shift+f5", 0x0274}, Row{"Ctrl+Enter", 0x040D},
                       Row{"Alt+Shift+PgDn", 0x0A22}, Row{"F24", 0x0087}, Row{"Ctrl+7", 0x0437},
                       Row{"Del", 0x002E}, Row{"Ctrl+", 0}, Row{"Ctrl+Foo", 0}, Row{"", 0},
                       Row{"F25", 0}})
    EXPECT_EQ(TextToExShortcut(r.text), r.value) << r.text;
}

TEST_F(HotkeyTest, TranslatedKeyNamesAreUsed) {
  KeyNames()[16] = u"Strg";
  KeyNames()[3] = u"Eingabe";
  KeyNames()[17] = u"Алт";
  EXPECT_EQ(ExShortcutToText(0x0C0D), u"Strg-Алт-Eingabe");
}

TEST_F(HotkeyTest, SystemNamesComeFromTheKeyboardDriver) {
  std::map<unsigned, unsigned> scans{{0xBA, 0x27}, {0x01, 0}};
  KeyboardNames().ScanCodeOf = [&](unsigned key) { return scans.count(key) ? scans[key] : 0u; };
  // The parameter carries the scan code from bit 16 upwards, so scan code 0x27 arrives as
  // 0x270000.
  KeyboardNames().NameOfScanCode = [](long param) {
    return param == (0x27L << 16) ? std::u16string(u";") : std::u16string();
  };
  EXPECT_EQ(GetSystemKeyName(0xBA), u";");
  EXPECT_EQ(ExShortcutToText(0x04BA), u"Ctrl-;");
  EXPECT_EQ(GetSystemKeyName(0x01), u"Left Mouse Button");
  EXPECT_EQ(GetSystemKeyName(0x03), u"");
  EXPECT_EQ(TextToExShortcut("Ctrl+;"), 0x04BA);
}

// Applying a language replaces the first 20 names with its texts 1550 to
// 1569; a text it lacks leaves the name, the mouse buttons keep theirs.
TEST_F(HotkeyTest, TheLanguageNamesTheFirstTwentyKeys) {
  // Text number minus 1550 is the index in the name table: 1566 names entry 16, 1558 entry 8 and
  // 1569 entry 19. Text 1570 would be entry 20, which must keep its name.
  ApplyLanguageKeyNames([](int n) -> std::u16string {
    if (n == 1566) return u"Strg";
    if (n == 1558) return u"Pos1";
    if (n == 1569) return u"Keine";
    return n == 1570 ? u"wrong" : u"";
  });
  EXPECT_EQ(ExShortcutToText(0x0C24), u"Strg-Alt-Pos1");
  EXPECT_EQ(ExShortcutToText(0), u"Keine");
  EXPECT_EQ(KeyNames()[20], u"Left Mouse Button");
  EXPECT_EQ(KeyNames()[15], u"Shift");
}

// A driver that names two keys alike: the text reads back as the main
// keyboard's key, or the numeric pad's before any other.
TEST_F(HotkeyTest, ANameTwoKeysShareReadsBackAsTheMainKeyboardsKey) {
  // In both pairs the expected key has the higher code, so taking the first match in code order
  // would fail.
  std::map<unsigned, std::pair<unsigned, std::u16string>> keys{
      {0x6F, {0x35, u"/"}}, {0xBF, {0x36, u"/"}}, {0x2C, {0x37, u"KP_Multiply"}}, {0x6A, {0x38, u"KP_Multiply"}}};
  KeyboardNames().ScanCodeOf = [&](unsigned key) { return keys.count(key) ? keys[key].first : 0u; };
  KeyboardNames().NameOfScanCode = [&](long param) {
    for (const auto& [key, named] : keys)
      if (param == long(named.first) << 16) return named.second;
    return std::u16string();
  };
  EXPECT_EQ(TextToExShortcut("Ctrl+/"), 0x04BF);
  EXPECT_EQ(TextToExShortcut("Ctrl+KP_Multiply"), 0x046A);
}

}  // namespace
}  // namespace qym
