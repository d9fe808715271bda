// Shortcut texts: modifiers in the order Shift, Ctrl, Alt; fixed names for
// the editing and function keys; the layout's character or key name for
// the others.
#include <gtest/gtest.h>

#include <map>

#include "controls/unicode/shortcuts.h"

namespace qym {
namespace {

// A layout given by a table of keys.
class TableLayout : public IKeyTextLayout {
 public:
  // Tells layouts apart; two layouts used in one test need different values.
  uintptr_t id = 1;
  std::map<uint8_t, char16_t> chars;
  std::map<char16_t, int> keysOfChars;
  std::map<uint8_t, std::u16string> names;

  uintptr_t LayoutId() override { return id; }
  // The table comes first, so a test can override even digits. Otherwise letters and digits stand
  // for themselves, and other keys give 0, meaning no character.
  char16_t KeyChar(uint8_t key) override {
    auto it = chars.find(key);
    if (it != chars.end()) return it->second;
    return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') ? char16_t(key) : 0;
  }
  // The reverse lookup, from character to key; -1 when no key types it. It reads its own table, so
  // a test must fill both directions itself.
  int KeyOfChar(char16_t c) override {
    auto it = keysOfChars.find(c);
    return it == keysOfChars.end() ? -1 : it->second;
  }
  std::u16string KeyName(uint8_t key) override {
    auto it = names.find(key);
    return it == names.end() ? std::u16string() : it->second;
  }
};

// The number holds the key code, with the modifier flags combined into it.
struct Case {
  TShortCut shortCut;
  const char16_t* text;
};

TEST(ShortCutText, ModifiersAndKeysOnAnEnglishLayout) {
  TableLayout us;
  us.names[0xBA] = u";";
  us.names[0x91] = u"Scroll Lock";
  // Function keys count up from 112 for F1, so 116 is F5 and 135 is F24. A key without any name
  // gives an empty text, even with Ctrl held.
  const Case cases[] = {
      {TShortCut(scCtrl | scShift | 'A'), u"Shift+Ctrl+A"},
      {TShortCut(scCtrl | scAlt | scShift | 'Z'), u"Shift+Ctrl+Alt+Z"},
      {TShortCut(scCtrl | 116), u"Ctrl+F5"},
      {TShortCut(135), u"F24"},
      {TShortCut(scAlt | 8), u"Alt+BkSp"},
      {TShortCut(scShift | 46), u"Shift+Del"},
      {TShortCut(13), u"Enter"},
      {TShortCut(27), u"Esc"},
      {TShortCut(32), u"Space"},
      {TShortCut(33), u"PgUp"},
      {TShortCut(40), u"Down"},
      {TShortCut(scCtrl | '1'), u"Ctrl+1"},
      {TShortCut(scCtrl | 0xBA), u"Ctrl+;"},
      {TShortCut(0x91), u"Scroll Lock"},
      {TShortCut(scCtrl | 0xFF), u""},  // no scan code: no text
      {scNone, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(WideShortCutToText(c.shortCut, us), c.text) << c.shortCut;
}

TEST(ShortCutText, ALayoutThatTypesOtherCharactersOnTheDigitRowStillShowsDigits) {
  TableLayout french;
  french.chars['1'] = u'&';
  french.chars['2'] = u'\u00E9';
  french.keysOfChars[u'1'] = '1';  // Shift+1 types 1
  french.chars['3'] = u'"';        // and 3 is typed on another key
  french.keysOfChars[u'3'] = 0x63;
  // Key 1 types "&", but the character 1 is found on that same key, so the digit is shown. For key
  // 2 no key types the digit, and for key 3 another key does (0x63), so those two show the
  // character they type.
  EXPECT_EQ(WideShortCutToText(TShortCut(scCtrl | '1'), french), u"Ctrl+1");
  EXPECT_EQ(WideShortCutToText(TShortCut(scCtrl | '2'), french), u"Ctrl+\u00E9");
  EXPECT_EQ(WideShortCutToText(TShortCut(scCtrl | '3'), french), u"Ctrl+\"");
}

TEST(ShortCutText, KeyNamesFollowTheLayout) {
  TableLayout us, german;
  us.names[0xC0] = u"`";
  // The same key is asked for on both layouts in turn, so a name remembered for the first must not
  // be given for the second.
  german.id = 2;
  german.names[0xC0] = u"\u00D6";
  EXPECT_EQ(WideShortCutToText(TShortCut(scCtrl | 0xC0), us), u"Ctrl+`");
  EXPECT_EQ(WideShortCutToText(TShortCut(scCtrl | 0xC0), german), u"Ctrl+\u00D6");
}

TEST(ShortCutText, TheProgramsLayoutCanBeReplacedAndRestored) {
  TableLayout german;
  german.names[0xC0] = u"\u00D6";
  SetKeyboardLayout(&german);
  EXPECT_EQ(WideShortCutToText(TShortCut(scAlt | 0xC0)), u"Alt+\u00D6");
  // The layout is a local object, so it must be taken out before the test returns, or later texts
  // would use a dead object.
  SetKeyboardLayout(nullptr);
  EXPECT_NE(&KeyboardLayout(), static_cast<IKeyTextLayout*>(&german));
}

}  // namespace
}  // namespace qym
