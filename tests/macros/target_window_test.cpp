// Modifier keys, the caret with its fallbacks, and bringing the target to
// the front.
#include <gtest/gtest.h>

#include <set>

#include "support/macro_fakes.h"
#include "macros/key_names.h"
#include "base/text_convert.h"
#include "macros/target_window.h"

namespace qym::macros {
namespace {

using test::TFakeClock;
using test::TFakeWindows;
using test::TRecordingInput;

class TargetWindowTest : public testing::Test {
 protected:
  TRecordingInput input;
  TFakeClock clock;
  TKeyboardOutput keyboard{input, clock};
  TFakeWindows windows;
  TTargetWindow target{windows, keyboard};
};

TEST_F(TargetWindowTest, ModifierBitsFromAnyOfTheirKeys) {
  EXPECT_EQ(target.GetModifierState(), 0);
  input.down = {0xA1, 0x12};  // right Shift, Alt
  input.toggled = {0x14};
  EXPECT_EQ(target.GetModifierState(), mbShift | mbAlt | mbCapsLock);
  EXPECT_EQ(target.LastModifierState(), mbShift | mbAlt | mbCapsLock);
  input.down = {0x14, 0xA3};  // Caps Lock held down does not count as on
  EXPECT_EQ(target.GetModifierState(), mbCtrl);
  input.down.clear();
  input.asyncDown = {0x11};
  EXPECT_EQ(target.GetAsyncModifierState(), mbCtrl | mbCapsLock);
  EXPECT_EQ(target.LastModifierState(), mbCtrl | mbCapsLock);
}

// The modifiers down for the system (or for the program's thread) are let
// go of, each as its own key, without blocking the user's input; a key that
// is up gets no release.
TEST_F(TargetWindowTest, ActivationReleasesTheModifiersDownWithoutBlockingTheUsersInput) {
  const struct {
    std::set<uint16_t> asyncDown, down;
    const char* released;
  } cases[] = {
      {{}, {}, ""},
      {{0xA0, 0x10}, {}, "A0- 10-"},                  // left Shift
      {{0xA3, 0x11}, {}, "11- A3x-"},                  // right Ctrl: Ctrl, then the extended one
      {{0x5C}, {}, "5C-"},                             // right Windows key
      {{}, {0xA2, 0x11}, "11- A2-"},                   // left Ctrl, down for the thread only
      {{0xA0, 0xA1, 0x10, 0x11, 0xA2, 0x5B}, {}, "A0- 10- 11- A2- 5B- A1x-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released);
    input.events.clear();
    input.asyncDown = c.asyncDown;
    input.down = c.down;
    windows.windows = {42};
    windows.foreground.clear();
    EXPECT_EQ(target.ActivateTargetWindow(42, 0, false), 42u);
    EXPECT_EQ(windows.foreground, std::vector<WindowHandle>{42});
    EXPECT_EQ(input.Described(), c.released);
    EXPECT_EQ(input.blocks, std::vector<bool>{});
  }
}

TEST_F(TargetWindowTest, AltIsReleasedWhenAskedOrWhenHeld) {
  windows.windows = {42};
  target.ActivateTargetWindow(42, 0, true);
  EXPECT_EQ(input.Described(), "12- A4- A5x-");
  input.events.clear();
  input.down = {0xA4};
  target.ActivateTargetWindow(42, 0, false);
  EXPECT_EQ(input.Described(), "12- A4- A5x-");
}

// A modifier down for the system (read in unseen, as a window took the
// keyboard) is let go of unless the program's own keys hold it; Alt after
// a key that types nothing, so that no target sees a tap of Alt alone.
// The program's thread's own state does not count.
TEST_F(TargetWindowTest, TheModifiersTheSystemHoldsAreLetGoOfButNotThoseOfTheProgramsOwnKeys) {
  const struct {
    const char* name;
    std::set<uint16_t> asyncDown, down;
    std::vector<uint16_t> ownPressed;
    const char* released;
  } cases[] = {
      {"none", {}, {}, {}, ""},
      {"Alt", {0x12, 0xA4}, {}, {}, "E8+ E8- 12- A4- A5x-"},
      {"right Alt", {0x12, 0xA5}, {}, {}, "E8+ E8- 12- A4- A5x-"},
      {"left Shift and right Windows key", {0x10, 0xA0, 0x5C}, {}, {}, "A0- 10- 5C-"},
      {"right Ctrl", {0x11, 0xA3}, {}, {}, "11- A3x-"},
      {"down for the thread only", {}, {0x12, 0xA4, 0x11, 0xA2}, {}, ""},
      {"Ctrl of the program's own chord", {0x11, 0xA2}, {}, {0xA2}, ""},
      {"Ctrl of its own, the user's Alt", {0x11, 0xA2, 0x12, 0xA4}, {}, {0x11}, "E8+ E8- 12- A4- A5x-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TRecordingInput in;
    TKeyboardOutput out{in, clock};
    TTargetWindow t{windows, out};
    for (uint16_t vk : c.ownPressed) out.SendVirtualKeys({vk}, true, false);
    in.events.clear();
    in.asyncDown = c.asyncDown;
    in.down = c.down;
    EXPECT_EQ(t.ReleaseModifiersTheSystemHolds(), std::string(c.released) != "");
    EXPECT_EQ(in.Described(), c.released);
  }
}

TEST_F(TargetWindowTest, ActivationFallsBackToTheActiveForeignWindowAndWaits) {
  windows.activeForeign = 9;
  EXPECT_EQ(target.ActivateTargetWindow(123, 100, false), 9u);
  EXPECT_EQ(windows.foreground, std::vector<WindowHandle>{9});
  EXPECT_GE(clock.slept, 100u);
}

TEST_F(TargetWindowTest, AWindowThatTookTheForegroundDuringTheWaitGivesItBack) {
  windows.windows = {42};
  windows.takenBy = 7;  // the desktop, after a closing menu
  input.asyncDown = {0xA0, 0x10};
  EXPECT_EQ(target.ActivateTargetWindow(42, 100, false), 42u);
  EXPECT_EQ(windows.foreground, (std::vector<WindowHandle>{42, 42}));
  // The keys that release the modifiers go out after the target is back.
  EXPECT_EQ(input.Described(), "A0- 10-");
}

// A window the user went to during the wait stays in front when the caller
// says so.
TEST_F(TargetWindowTest, AWindowTheCallerLeavesInFrontKeepsTheForeground) {
  windows.windows = {42};
  windows.takenBy = 7;
  std::vector<WindowHandle> asked;
  target.ActivateTargetWindow(42, 100, false, [&](WindowHandle front) {
    asked.push_back(front);
    return false;
  });
  EXPECT_EQ(asked, std::vector<WindowHandle>{7});
  EXPECT_EQ(windows.foreground, std::vector<WindowHandle>{42});
}

TEST_F(TargetWindowTest, CaretFromTheThreadIsUsedAndRemembered) {
  windows.threadCaret = TRect{100, 200, 101, 216};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpNearTray), (TRect{100, 200, 101, 216}));
  EXPECT_EQ(target.LastFoundCaretRect(), (TRect{100, 200, 101, 216}));
}

TEST_F(TargetWindowTest, CaretAtTheLeftOrTopEdgeIsValid) {
  windows.threadCaret = TRect{0, 300, 1, 316};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpNearTray), (TRect{0, 300, 1, 316}));
  windows.threadCaret = TRect{40, 0, 41, 16};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpNearTray), (TRect{40, 0, 41, 16}));
}

TEST_F(TargetWindowTest, AccessibilityIsAskedOnlyWithDoAcc) {
  windows.threadCaret = TRect{5000, 5000, 5001, 5016};  // off the desktop
  windows.accCaret = TRect{10, 20, 11, 36};
  windows.primaryWork = {0, 0, 1000, 800};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpPrimaryMiddle), (TRect{500, 400, 500, 400}));
  target.SetDoAcc(true);
  EXPECT_EQ(target.GetCursorCoordinates(1, cpPrimaryMiddle), (TRect{10, 20, 11, 36}));
  // Without an accessible caret, the one the event hook reported is taken.
  windows.accCaret.reset();
  target.SetCaretRect({30, 40, 31, 56});
  EXPECT_EQ(target.GetCursorCoordinates(1, cpPrimaryMiddle), (TRect{30, 40, 31, 56}));
}

TEST_F(TargetWindowTest, LastCaretServesOnceThenTheModeDecides) {
  windows.threadCaret = TRect{100, 200, 101, 216};
  target.GetCursorCoordinates(1, cpPrimaryMiddle);
  windows.threadCaret.reset();
  windows.primaryWork = {0, 0, 1000, 800};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpPrimaryMiddle), (TRect{100, 200, 101, 216}));
  EXPECT_FALSE(target.LastFoundCaretRect());
  EXPECT_EQ(target.GetCursorCoordinates(1, cpPrimaryMiddle), (TRect{500, 400, 500, 400}));
}

TEST_F(TargetWindowTest, FallbacksByMode) {
  windows.rootOwner = TRect{100, 100, 301, 201};
  windows.monitorWork = TRect{1920, 0, 3840, 1040};
  windows.primaryWork = {0, 0, 1000, 800};
  windows.tray = TRect{1700, 1040, 1920, 1080};
  windows.trayMonitor = TRect{0, 0, 1920, 1080};
  EXPECT_EQ(target.GetCursorCoordinates(1, cpWindowMiddle), (TRect{200, 150, 200, 150}));
  EXPECT_EQ(target.GetCursorCoordinates(1, cpMonitorMiddle), (TRect{2880, 520, 2880, 520}));
  EXPECT_EQ(target.GetCursorCoordinates(1, cpNearTray), (TRect{1700, 1040, 1700, 1040}));
  windows.rootOwner.reset();  // the root is the desktop
  EXPECT_EQ(target.GetCursorCoordinates(1, cpWindowMiddle), (TRect{500, 400, 500, 400}));
  windows.monitorWork.reset();
  EXPECT_EQ(target.GetCursorCoordinates(1, cpMonitorMiddle), (TRect{500, 400, 500, 400}));
}

TEST_F(TargetWindowTest, KeyMacrosPlayInTheLayoutOfTheWindow) {
  windows.layouts[5] = &test::TFakeLayout::German();
  SimRec rec;
  ParseSimKey(u"NONE -chars z", rec);
  input.toggled = {0x14};  // Caps Lock on: Shift keeps the z small
  target.PlaySimKeysInWindow(5, rec, [] { return false; });
  EXPECT_EQ(input.Described(true), "10/2A+ 5A/15+ 10/2A- 5A/15-");
}

// The program's own hook as the wait for keys read sees it: the mark the
// wait sends passes `passAfterMs` after it was sent (0: never), and until
// then a key of the program passes every `ownKeyEveryMs` (0: none does).
class FakeHookPassage final : public IHookPassage {
 public:
  explicit FakeHookPassage(IClock& clock) : clock_(clock) {}
  bool SendPassMark() override {
    sentAt_ = clock_.TickCount();
    ++marks;
    return runs;
  }
  bool PassMarkPassed() override { return passAfterMs && clock_.TickCount() - sentAt_ >= passAfterMs; }
  uint64_t OwnKeysPassed() override { return ownKeyEveryMs ? (clock_.TickCount() - sentAt_) / ownKeyEveryMs : 0; }

  bool runs = true;
  uint64_t passAfterMs = 0, ownKeyEveryMs = 0;
  int marks = 0;

 private:
  IClock& clock_;
  uint64_t sentAt_ = 0;
};

// Before the target is asked whether it has read its keys, they have to
// pass the program's own hook, however idle the target looks meanwhile:
// the wait lasts while the hook works its way towards them, ends ten
// seconds after its last sign of life, or a minute after it began, and its
// account for the log tells when the keys had not passed.
TEST_F(TargetWindowTest, TheWaitForKeysReadFirstWaitsForTheKeysToPassTheHook) {
  using TEnd = TTargetWindow::TKeysReadWait::TEnd;
  struct Case {
    const char* name;
    bool hookRuns;
    uint64_t passAfterMs, ownKeyEveryMs, escapeAfterMs;
    TEnd end;
    uint64_t ms;
    const char16_t* says;
  };
  const Case cases[] = {
      {"no hook runs", false, 0, 0, 0, TEnd::Painted, 0, u"it painted, 0 ms"},
      {"the hook lets them pass at once", true, 1, 0, 0, TEnd::Painted, 5,
       u"it painted, 5 ms; the hook let the keys pass after 5 ms"},
      {"the hook lets them pass 3 s late", true, 3000, 0, 0, TEnd::Painted, 3000,
       u"it painted, 3000 ms; the hook let the keys pass after 3000 ms"},
      {"the hook works its way towards them for 30 s", true, 30000, 2000, 0, TEnd::Painted, 30000,
       u"it painted, 30000 ms; the hook let the keys pass after 30000 ms"},
      {"the hook lets nothing pass", true, 0, 0, 0, TEnd::NoSign, 10000,
       u"no sign that it did, 10000 ms; the keys had not passed the hook"},
      {"the hook works but never lets them pass", true, 0, 2000, 0, TEnd::NoSign, 60000,
       u"no sign that it did, 60000 ms; the keys had not passed the hook"},
      {"Escape while the keys wait in the hook", true, 0, 0, 1000, TEnd::Stopped, 1000,
       u"stopped, 1000 ms; the keys had not passed the hook"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFakeClock clock;
    TKeyboardOutput keyboard{input, clock};
    TTargetWindow waiting{windows, keyboard};
    FakeHookPassage hook(clock);
    hook.runs = c.hookRuns;
    hook.passAfterMs = c.passAfterMs;
    hook.ownKeyEveryMs = c.ownKeyEveryMs;
    waiting.SetHookPassage(&hook);
    windows.windows = {42};
    const uint64_t start = clock.now;
    const auto how = waiting.WaitForKeysRead(
        42, [&](int ms) { clock.Sleep(uint32_t(ms)); },
        [&] { return c.escapeAfterMs && clock.now - start >= c.escapeAfterMs; });
    EXPECT_EQ(hook.marks, 1);
    EXPECT_EQ(how.end, c.end);
    EXPECT_EQ(how.ms, c.ms);
    EXPECT_EQ(clock.now - start, c.ms);
    EXPECT_TRUE(how.Text() == c.says) << WideStringToUTF8(how.Text());
  }
}

struct TrayCase {
  const char* name;
  TRect tray;
  TRect point;
};

class NearTrayTest : public testing::TestWithParam<TrayCase> {};

TEST_P(NearTrayTest, PointNextToTheNotificationArea) {
  const TRect monitor{0, 0, 1920, 1080};
  EXPECT_EQ(NearTrayPoint(GetParam().tray, monitor, TRect{}), GetParam().point);
}

INSTANTIATE_TEST_SUITE_P(
    Places, NearTrayTest,
    testing::Values(TrayCase{"left_edge_at_the_bottom", {0, 900, 60, 1080}, {48, 900, 48, 900}},
                    TrayCase{"right_edge_at_the_top", {1860, 0, 1920, 200}, {1908, 200, 1908, 200}},
                    TrayCase{"left_edge_at_the_top", {0, 0, 60, 200}, {60, 12, 60, 12}},
                    TrayCase{"taskbar_at_the_top", {1700, 0, 1900, 40}, {1700, 12, 1700, 12}},
                    TrayCase{"taskbar_at_the_bottom", {1700, 1040, 1920, 1080}, {1700, 1040, 1700, 1040}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearTray, WithoutAMonitorThePrimaryWorkAreaCornerIsUsed) {
  EXPECT_EQ(NearTrayPoint(std::nullopt, std::nullopt, TRect{10, 20, 800, 600}), (TRect{10, 20, 10, 20}));
}

TEST(CaretRect, ValidityAndCentre) {
  const TRect desktop{0, 0, 1920, 1080};
  EXPECT_FALSE(IsValidCaretRect(TRect{}, desktop));
  EXPECT_TRUE(IsValidCaretRect(TRect{0, 0, 1, 16}, desktop));
  EXPECT_TRUE(IsValidCaretRect(TRect{1919, 1064, 1920, 1080}, desktop));
  EXPECT_FALSE(IsValidCaretRect(TRect{1919, 1064, 1921, 1080}, desktop));
  EXPECT_FALSE(IsValidCaretRect(TRect{-5, 10, 1, 20}, desktop));
  EXPECT_EQ(CollapseRectToCenter(TRect{-7, -7, 0, 0}), (TRect{-4, -4, -4, -4}));
  EXPECT_EQ(CollapseRectToCenter(TRect{10, 10, 15, 15}), (TRect{12, 12, 12, 12}));
}

}  // namespace
}  // namespace qym::macros
