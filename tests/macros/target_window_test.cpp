// Modifier keys, the caret with its fallbacks, and bringing the target to
// the front.
#include <gtest/gtest.h>

#include "support/macro_fakes.h"
#include "macros/key_names.h"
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

TEST_F(TargetWindowTest, ActivationReleasesModifiersWhileInputIsBlocked) {
  windows.windows = {42};
  EXPECT_EQ(target.ActivateTargetWindow(42, 0, false), 42u);
  EXPECT_EQ(windows.foreground, std::vector<WindowHandle>{42});
  EXPECT_EQ(input.Described(), "A0- 10- 11- A2- 5B- 5C- A1x- A3x-");
  EXPECT_EQ(input.blocks, (std::vector<bool>{true, false}));
}

TEST_F(TargetWindowTest, AltIsReleasedWhenAskedOrWhenHeld) {
  windows.windows = {42};
  target.ActivateTargetWindow(42, 0, true);
  EXPECT_EQ(input.Described(), "A0- 10- 11- A2- 5B- 5C- A1x- A3x- 12- A4- A5x-");
  input.events.clear();
  input.down = {0xA4};
  target.ActivateTargetWindow(42, 0, false);
  EXPECT_EQ(input.Described(), "A0- 10- 11- A2- 5B- 5C- A1x- A3x- 12- A4- A5x-");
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
  EXPECT_EQ(target.ActivateTargetWindow(42, 100, false), 42u);
  EXPECT_EQ(windows.foreground, (std::vector<WindowHandle>{42, 42}));
  // The keys that release the modifiers go out after the target is back.
  EXPECT_EQ(input.Described(), "A0- 10- 11- A2- 5B- 5C- A1x- A3x-");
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
