// The rules of the input and calendar windows: where the input window
// opens, which scroll bars its memo shows, the single line, the buttons,
// and which double-clicks in the calendar confirm.
#include <gtest/gtest.h>

#include "macros/run_time_windows.h"

namespace qym::macros {
namespace {

TInputPlacementFacts Facts() {
  TInputPlacementFacts f;
  f.Desktop = {0, 0, 1920, 1080};
  f.Caret = {500, 300, 502, 316};
  f.CaretWorkArea = TRect{0, 0, 1920, 1040};
  f.PrimaryWorkArea = {0, 0, 1920, 1040};
  f.Width = 320;
  f.Height = 200;
  f.CaptionHeight = 23;
  f.FrameHeight = 4;
  return f;
}

TEST(InputWindowPlacement, BesideTheCaretWithItsClientAreaAtTheCaretsHeight) {
  const TInputPlacement p = PlaceInputWindow(Facts());
  EXPECT_EQ(p.Position, (TScreenPoint{502, 300 - 23 - 4 - 4}));
  EXPECT_FALSE(p.SavePosChecked);
}

TEST(InputWindowPlacement, StaysInsideTheWorkAreaOfTheCaretsMonitor) {
  const struct {
    TRect caret;
    TRect work;
    TScreenPoint at;
  } cases[] = {
      {{1800, 300, 1802, 316}, {0, 0, 1920, 1040}, {1600, 269}},    // the right edge
      {{500, 1000, 502, 1016}, {0, 0, 1920, 1040}, {502, 840}},     // the bottom
      {{500, 10, 502, 26}, {0, 0, 1920, 1040}, {502, 0}},           // the top
      {{1950, 300, 1952, 316}, {1920, 0, 3200, 1024}, {1952, 269}}, // a second monitor
      {{1700, 300, 1702, 316}, {1920, 0, 3200, 1024}, {1920, 269}}, // left of it
  };
  for (const auto& c : cases) {
    TInputPlacementFacts f = Facts();
    f.Caret = c.caret;
    f.CaretWorkArea = c.work;
    EXPECT_EQ(PlaceInputWindow(f).Position, c.at) << c.caret.Left << "," << c.caret.Top;
  }
}

TEST(InputWindowPlacement, ASavedPlaceOnTheDesktopWinsAndAnotherIsIgnored) {
  TInputPlacementFacts f = Facts();
  f.Saved = TScreenPoint{100, 120};
  EXPECT_EQ(PlaceInputWindow(f).Position, (TScreenPoint{100, 120}));
  EXPECT_TRUE(PlaceInputWindow(f).SavePosChecked);
  f.Saved = TScreenPoint{5000, 120};  // a monitor that is gone
  EXPECT_EQ(PlaceInputWindow(f).Position, (TScreenPoint{502, 269}));
  EXPECT_FALSE(PlaceInputWindow(f).SavePosChecked);
}

TEST(InputWindowPlacement, WithoutAMonitorItIsCentred) {
  TInputPlacementFacts f = Facts();
  f.CaretWorkArea.reset();
  EXPECT_EQ(PlaceInputWindow(f).Position, (TScreenPoint{800, 420}));
}

TEST(MemoScrollBarsRule, ShowsOnlyTheBarsTheTextNeeds) {
  const struct {
    int32_t neededWidth, neededHeight;
    bool wordWrap;
    TScrollBars bars;
  } cases[] = {
      {50, 50, false, TScrollBars::None},     {50, 500, false, TScrollBars::Vertical},
      {500, 50, false, TScrollBars::Horizontal}, {500, 500, false, TScrollBars::Both},
      {500, 500, true, TScrollBars::Vertical}, {500, 50, true, TScrollBars::None},
      {200, 100, false, TScrollBars::None},   // exactly as wide and high as the client
  };
  for (const auto& c : cases)
    EXPECT_EQ(MemoScrollBars(200, 100, c.neededWidth, c.neededHeight, c.wordWrap), c.bars)
        << c.neededWidth << "x" << c.neededHeight << (c.wordWrap ? " wrapped" : "");
}

TEST(SingleLineInput, LosesEveryLineBreak) {
  EXPECT_EQ(SingleLineText(u"first\r\nsecond\nthird\r"), u"firstsecondthird");
  EXPECT_EQ(SingleLineText(u"\u263a one"), u"\u263a one");
}

TEST(InputButtons, AreCentredTogether) {
  const auto [ok, cancel] = CenteredButtons(300, 75, 75, 6);
  EXPECT_EQ(ok, 72);
  EXPECT_EQ(cancel, 153);
  EXPECT_EQ(300 - (cancel + 75), ok);
}

TEST(CalendarDoubleClicks, ConfirmOnlyADayOfTheMonthOnDisplay) {
  TCalendarClicks clicks;
  clicks.Reset({2024, 3, 5});
  // A double-click on a day of March: its first click stayed in March.
  clicks.Clicked({2024, 3, 20});
  EXPECT_TRUE(clicks.DoubleClicked());
  // On a greyed day of April: the calendar moves there, nothing is confirmed.
  clicks.Clicked({2024, 4, 2});
  EXPECT_FALSE(clicks.DoubleClicked());
  // The next double-click on a day of April confirms.
  clicks.Clicked({2024, 4, 9});
  EXPECT_TRUE(clicks.DoubleClicked());
  // A double-click without a click before it does nothing.
  EXPECT_FALSE(clicks.DoubleClicked());
  // The same month of another year is another month.
  clicks.Clicked({2025, 4, 9});
  EXPECT_FALSE(clicks.DoubleClicked());
}

}  // namespace
}  // namespace qym::macros
