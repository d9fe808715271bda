// Which presses of the user's pass the gate without waiting for the
// program: those that cannot make it act.
#include "hook/quiet_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qym::hook::quiet_keys_test {
namespace {

// The program's set: the characters given act.
ActingChars Acting(std::u16string_view chars) {
  // The buffer has to be exactly kBytes long, because Assign refuses a set that is one byte short.
  std::vector<std::uint8_t> bytes(ActingChars::kBytes);
  // One bit stands for one UTF-16 code unit: the upper bits of c pick the byte, the low three the
  // bit in it. For 'w' (0x77) that is bit 7 of byte 14, for 'W' (0x57) bit 7 of byte 10, so a
  // letter and its capital must be given separately.
  for (char16_t c : chars) bytes[c >> 3] = static_cast<std::uint8_t>(bytes[c >> 3] | (1u << (c & 7)));
  ActingChars acting;
  EXPECT_TRUE(acting.Assign(bytes.data(), bytes.size()));
  return acting;
}

// The count is the full length of the text, while at most four units are stored. An empty text
// gives a count of 0, which is a key that types nothing.
KeyChars Chars(std::u16string_view text) {
  KeyChars chars;
  chars.count = static_cast<int>(text.size());
  for (size_t i = 0; i < text.size() && i < 4; ++i) chars.chars[i] = text[i];
  return chars;
}

// A count of -1 marks a dead key, as ToUnicodeEx returns it; the accent itself stands in the first
// slot.
KeyChars Dead(char16_t accent) {
  KeyChars chars;
  chars.count = -1;
  chars.chars[0] = accent;
  return chars;
}

// The starting point of the table: a press that is reported and translated, with the other flags
// at their defaults. A case then shows the effect of just the facts it changes.
PressFacts Typed(KeyChars chars) {
  PressFacts press;
  press.reported = true;
  press.translated = true;
  press.chars = chars;
  return press;
}

// Takes the press by value and returns the changed copy, so that a variation can be written inside
// the table's initializer.
template <typename Change>
PressFacts With(PressFacts press, Change change) {
  change(press);
  return press;
}

struct Case {
  const char* name;
  PressFacts press;
  bool quiet;
};

TEST(QuietKeys, OnlyPressesThatCannotMakeTheProgramActAreQuiet) {
  // Tab, Backspace, 0x7F and the lone surrogate are left out of this set and still must not be
  // quiet, so those cases fail if the answer rests on the set alone.
  const ActingChars acting = Acting(u" .,wW\r");
  const Case cases[] = {
      {"a letter no autotext ends with", Typed(Chars(u"a")), true},
      {"an umlaut", Typed(Chars(u"\u00F6")), true},
      {"a letter an autotext ends with", Typed(Chars(u"w")), false},
      {"its capital", Typed(Chars(u"W")), false},
      {"a blank the boundary accepts", Typed(Chars(u" ")), false},
      {"Enter's character", Typed(Chars(u"\r")), false},
      {"Tab's character (never printable)", Typed(Chars(u"\t")), false},
      {"Backspace's character", Typed(Chars(u"\b")), false},
      {"Ctrl+Backspace's character", Typed(Chars(u"\x7F")), false},
      {"two characters, one acting", Typed(Chars(u"a.")), false},
      {"two quiet characters", Typed(Chars(u"ab")), true},
      {"half of a surrogate pair", Typed(Chars(u"\xD83D")), false},
      {"after a dead key (its composition is unknown)",
       With(Typed(Chars(u"e")), [](PressFacts& p) { p.afterDeadKey = true; }), false},
      {"a dead key", Typed(Dead(u'\u00B4')), true},
      {"a dead key after another", With(Typed(Dead(u'^')), [](PressFacts& p) { p.afterDeadKey = true; }), false},
      {"an OEM key typing nothing (Wine's AltGr)",
       With(Typed(Chars(u"")), [](PressFacts& p) { p.oemSpecific = true; }), true},
      {"an OEM key typing nothing after a dead key",
       With(Typed(Chars(u"")), [](PressFacts& p) { p.oemSpecific = p.afterDeadKey = true; }), true},
      {"another key typing nothing (an arrow, F5)", Typed(Chars(u"")), false},
      {"a letter while an OEM key is held (its level unknown)",
       With(Typed(Chars(u"q")), [](PressFacts& p) { p.levelUnknown = true; }), false},
      {"a dead key while an OEM key is held",
       With(Typed(Dead(u'\u00B4')), [](PressFacts& p) { p.levelUnknown = true; }), false},
      {"a shortcut", With(Typed(Chars(u"a")), [](PressFacts& p) { p.shortcut = true; }), false},
      {"while a menu at the caret takes keys", With(Typed(Chars(u"a")), [](PressFacts& p) { p.menuKeys = true; }),
       false},
      {"a press the program does not hear of or that is held back",
       With(Typed(Chars(u"a")), [](PressFacts& p) { p.reported = false; }), false},
      {"a press the layout did not translate", With(Typed(Chars(u"a")), [](PressFacts& p) { p.translated = false; }),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsQuietPress(c.press, &acting), c.quiet) << c.name;
}

// With a set, the dead key and the silent OEM key are quiet without any typed character to look
// up. Without one they must wait too, so the null set has to outweigh those rules.
TEST(QuietKeys, NothingIsQuietBeforeTheProgramGaveItsCharacters) {
  for (const PressFacts& press : {Typed(Chars(u"a")), Typed(Dead(u'^')),
                                  With(Typed(Chars(u"")), [](PressFacts& p) { p.oemSpecific = true; })})
    EXPECT_FALSE(IsQuietPress(press, nullptr));
}

TEST(QuietKeys, CharactersComeOnlyAsAWholeSet) {
  // All bits are set, so a short buffer taken in part would show: 'a' (0x61) is bit 1 of byte 12
  // and would count as acting.
  std::vector<std::uint8_t> bytes(ActingChars::kBytes - 1, 0xFF);
  ActingChars acting;
  EXPECT_FALSE(acting.Assign(bytes.data(), bytes.size()));
  EXPECT_FALSE(acting.Assign(nullptr, ActingChars::kBytes));
  EXPECT_FALSE(acting.Has(u'a'));
}

// The refused codes 0xE2, 0xE5, 0xE7 and 0xE8 lie between accepted ones, so a plain range from
// 0xE1 to 0xF5 would not pass.
TEST(QuietKeys, OemSpecificKeys) {
  for (unsigned vk : {0x92u, 0x96u, 0xE1u, 0xE3u, 0xE4u, 0xE6u, 0xE9u, 0xF5u}) EXPECT_TRUE(IsOemSpecificKey(static_cast<std::uint8_t>(vk))) << vk;
  for (unsigned vk : {0x41u, 0xA5u, 0xBAu, 0xDCu, 0xDDu, 0xE2u, 0xE5u, 0xE7u, 0xE8u, 0xF6u, 0xFFu})
    EXPECT_FALSE(IsOemSpecificKey(static_cast<std::uint8_t>(vk))) << vk;
}

}  // namespace
}  // namespace qym::hook::quiet_keys_test
