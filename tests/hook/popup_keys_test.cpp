// The keys an open menu at the caret takes: only the arrows it uses, its
// execute key with exactly its own modifiers, and Enter after an arrow;
// a letter, a modifier or a shortcut goes on to the target.
#include "hook/popup_keys.h"

#include <gtest/gtest.h>

namespace qym::hook {
namespace {

using Mode = PopupKeys::Mode;
constexpr std::uint8_t kTab = 0x09, kEnter = 0x0D, kLeft = 0x25, kUp = 0x26, kDown = 0x28, kLShift = 0xA0;

struct Case {
  const char* name;
  Mode mode;
  unsigned execKey;
  bool arrowUsed;
  std::uint8_t vk;
  PopupKeys::Modifiers mods;
  bool captured;
};

TEST(PopupKeys, TheMenuTakesOnlyItsOwnKeys) {
  const PopupKeys::Modifiers none, shift{true}, ctrl{false, true};
  const Case cases[] = {
      {"closed: no key", Mode::kClosed, kTab, true, kTab, none, false},
      {"the execute key", Mode::kNone, kTab, false, kTab, none, true},
      {"the execute key with Shift it is not", Mode::kNone, kTab, false, kTab, shift, false},
      {"Shift+Tab as the execute key", Mode::kNone, kTab | 0x200, false, kTab, shift, true},
      {"Shift+Tab as the execute key, Tab alone", Mode::kNone, kTab | 0x200, false, kTab, none, false},
      {"Shift itself", Mode::kAll, kTab | 0x200, true, kLShift, shift, false},
      {"a capital letter", Mode::kAll, kTab, true, 'D', shift, false},
      {"Enter before an arrow", Mode::kUpDown, kTab, false, kEnter, none, false},
      {"Enter after an arrow", Mode::kUpDown, kTab, true, kEnter, none, true},
      {"Shift+Enter after an arrow", Mode::kUpDown, kTab, true, kEnter, shift, true},
      {"Ctrl+Enter after an arrow", Mode::kUpDown, kTab, true, kEnter, ctrl, false},
      {"Down in a list", Mode::kUpDown, kTab, false, kDown, none, true},
      {"Up with Ctrl", Mode::kAll, kTab, false, kUp, ctrl, false},
      {"Left in a list", Mode::kUpDown, kTab, false, kLeft, none, false},
      {"Left with submenus", Mode::kAll, kTab, false, kLeft, none, true},
      {"Down in one entry", Mode::kNone, kTab, false, kDown, none, false},
      {"no execute key", Mode::kNone, 0, false, 0, none, false},
  };
  for (const Case& c : cases) {
    PopupKeys keys;
    keys.SetExecKey(c.execKey);
    keys.Open(c.mode);
    keys.ArrowUsed(c.arrowUsed);
    EXPECT_EQ(keys.Captures(c.vk, c.mods), c.captured) << c.name;
  }
}

TEST(PopupKeys, EnterIsTheMenusOnlyUntilTheMenuOpensAgain) {
  PopupKeys keys;
  keys.SetExecKey(kTab);
  keys.Open(Mode::kUpDown);
  keys.ArrowUsed(true);
  ASSERT_TRUE(keys.Captures(kEnter, {}));
  // Another menu: no arrow was used in it yet.
  keys.Open(Mode::kUpDown);
  EXPECT_FALSE(keys.Captures(kEnter, {}));
  keys.ArrowUsed(true);
  keys.Open(Mode::kClosed);
  EXPECT_FALSE(keys.IsOpen());
  EXPECT_FALSE(keys.Captures(kEnter, {}));
  EXPECT_FALSE(keys.Captures(kTab, {}));
}

}  // namespace
}  // namespace qym::hook
