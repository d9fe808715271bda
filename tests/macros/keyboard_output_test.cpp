// The keyboard output routines and the playback of key macros, sent into a
// recording input system.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/key_names.h"
#include "macros/keyboard_output.h"

namespace qym::macros {
namespace {

using test::TFakeClock;
using test::TFakeLayout;
using test::TRecordingInput;

class KeyboardOutputTest : public testing::Test {
 protected:
  // Builds a chain from key macro texts, outermost first.
  static std::unique_ptr<SimRec> Chain(std::initializer_list<const char16_t*> texts) {
    std::unique_ptr<SimRec> head;
    SimRec* last = nullptr;
    for (const auto* text : texts) {
      auto rec = std::make_unique<SimRec>();
      ParseSimKey(text, *rec);
      SimRec* raw = rec.get();
      if (last)
        last->Next = std::move(rec);
      else
        head = std::move(rec);
      last = raw;
    }
    return head;
  }
  std::string Play(const SimRec& rec, bool caps = false) {
    keyboard.PlaySimKeys(rec, TFakeLayout::US(), [caps] { return caps; }, [this] { return cancel; });
    return input.Described();
  }

  TRecordingInput input;
  TFakeClock clock;
  TKeyboardOutput keyboard{input, clock};
  bool cancel = false;
};

TEST_F(KeyboardOutputTest, ChordPressesOuterKeysFirstAndReleasesThemLast) {
  EXPECT_EQ(Play(*Chain({u"CTRL", u"SHIFT -chars a"})), "11s+ 10s+ 41+ 41- 10s- 11s-");
}

TEST_F(KeyboardOutputTest, CountRepeatsTheKeyAndItsNestedKeys) {
  EXPECT_EQ(Play(*Chain({u"ENTER -count 3"})), "0Ds+ 0Ds- 0Ds+ 0Ds- 0Ds+ 0Ds-");
  input.events.clear();
  EXPECT_EQ(Play(*Chain({u"ALT -count 2", u"TAB"})), "12s+ 09s+ 09s- 12s- 12s+ 09s+ 09s- 12s-");
  input.events.clear();
  EXPECT_EQ(Play(*Chain({u"ENTER -count 0"})), "");
  EXPECT_EQ(Play(*Chain({u"ENTER -count -4"})), "");
}

TEST_F(KeyboardOutputTest, NoKeyStillTypesItsCharacters) {
  EXPECT_EQ(Play(*Chain({u"NONE -chars aB"})), "41+ 41- 10+ 42+ 10- 42-");
  input.events.clear();
  EXPECT_EQ(Play(*Chain({u"nosuchkey -chars a"})), "41+ 41-");
}

TEST_F(KeyboardOutputTest, CapsLockStateIsAskedPerCharacter) {
  EXPECT_EQ(Play(*Chain({u"NONE -chars aA1"}), true), "10+ 41+ 10- 41- 41+ 41- 31+ 31-");
}

TEST_F(KeyboardOutputTest, CancelStopsThePlaybackButReleasesHeldKeys) {
  auto chain = Chain({u"CTRL", u"SHIFT", u"NONE -chars abcdef -count 100"});
  int chars = 0;
  input.onEvent = [&](const TKeyEvent& e) {
    if (e.Vk == 0x41 && e.KeyUp && ++chars == 1) cancel = true;
  };
  EXPECT_EQ(Play(*chain), "11s+ 10s+ 41+ 41- 10s- 11s-");
}

TEST_F(KeyboardOutputTest, OneKeyMacroPlaysAtMostAMillionStrokes) {
  // 100000 x 100000 repetitions would never end.
  auto chain = Chain({u"NONE -count 100000", u"NONE -count 100000"});
  int64_t sent = 0;
  input.onEvent = [&](const TKeyEvent&) { ++sent; };
  Play(*chain);
  EXPECT_EQ(sent, 0);  // keys without a scan code press nothing
  auto typing = Chain({u"NONE -count 100000", u"NONE -chars x -count 100000"});
  input.events.clear();
  input.events.shrink_to_fit();
  Play(*typing);
  EXPECT_LE(static_cast<int64_t>(input.events.size()), 2 * kMaxKeyStrokesPerPlayback);
}

TEST_F(KeyboardOutputTest, RoutinesLetTheMessageLoopRun) {
  keyboard.SendUnicodeChar(u'x');
  EXPECT_EQ(input.pumps, 1);  // one pass after press and release
  keyboard.SendVirtualKeys({0x10, 0x41}, true, false);
  EXPECT_EQ(input.pumps, 3);  // one after each event
  EXPECT_EQ(input.Described(true), "u0078+ u0078- 10/2A+ 41/1E+");
}

// While the window in front reads keys with AltGr (the user holds X's AltGr
// under Wine), a text typed through the layout's keys types its characters
// as such; Enter stays a key. Asked before each character: here AltGr comes
// after the first and goes after the third.
TEST_F(KeyboardOutputTest, TextTypedThroughTheLayoutIsTypedAsCharactersWhileKeysAreReadWithAltGr) {
  int asked = 0;
  input.readWithAltGr = [&] { return ++asked >= 2 && asked <= 3; };
  EXPECT_EQ(keyboard.TypeTextWithLayout(u"zy\r@", TFakeLayout::German(), false), 4u);
  EXPECT_EQ(input.Described(), "5A+ 5A- u0079+ u0079- 0D+ 0D- 11+ 12+ 51+ 11- 12- 51-");
}

TEST_F(KeyboardOutputTest, BackspacesAreVirtualKeyEight) {
  keyboard.SendBackspaces(2);
  EXPECT_EQ(input.Described(), "08+ 08- 08+ 08-");
}

TEST_F(KeyboardOutputTest, DelayedTypingWaitsBeforeEveryCharacter) {
  keyboard.TypeTextDelayed(u"ab", 5, false);
  EXPECT_EQ(input.Described(), "u0061+ u0061- u0062+ u0062-");
  EXPECT_EQ(clock.slept, 10u);
  clock.slept = 0;
  keyboard.TypeTextDelayed(u"ab", 5, true);
  EXPECT_LE(clock.slept, 8u);
  clock.slept = 0;
  keyboard.TypeTextDelayed(u"ab", 0, false);
  EXPECT_EQ(clock.slept, 0u);
}

TEST_F(KeyboardOutputTest, WaitMsPumpsUntilTheTimeHasPassed) {
  WaitMs(input, clock, 7);
  EXPECT_GE(clock.slept, 7u);
  EXPECT_LE(clock.slept, 8u);
  EXPECT_GE(input.pumps, 4);
  const uint64_t before = clock.slept;
  WaitMs(input, clock, 0);
  EXPECT_EQ(clock.slept, before);
}

TEST_F(KeyboardOutputTest, PostedTextProbesTheWindowOnce) {
  test::TFakeWindows windows;
  windows.takesUniChar = true;
  keyboard.PostTextToWindow(u"H\u00E9\r", 5, windows);
  ASSERT_EQ(windows.posted.size(), 3u);
  EXPECT_EQ(windows.posted[1].first, 5u);
  EXPECT_EQ(windows.posted[1].second, (TCharMessage{kWmUniChar, 0xE9}));
  EXPECT_TRUE(input.events.empty());
}

}  // namespace
}  // namespace qym::macros
