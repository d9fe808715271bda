// The editor window's sizing rules: stored bounds against the desktop and
// the smallest window, the tree panel from the splitter share at 96 and
// 144 dpi, the splitter's limits and the quick search's start rule.
#include <gtest/gtest.h>

#include <limits>

#include "editor/editor_layout.h"

namespace qym {
namespace {

TEST(EditorLayout, StoredBoundsAreTakenWithinTheDesktopAndRaisedToTheSmallestWindow) {
  const TBoundsRect desktop{0, 0, 1920, 1040};
  const TBoundsRect current{100, 50, 900, 640};
  struct Row {
    TStoredBounds stored;
    int dpi;
    TBoundsRect expected;
  } rows[] = {
      {{}, 96, {100, 50, 900, 640}},
      {{200, 120, 1000, 700}, 96, {200, 120, 1000, 700}},
      {{200, 120, 300, 200}, 96, {200, 120, 760, 570}},
      {{200, 120, 300, 200}, 144, {200, 120, 1140, 855}},
      // Beyond the right edge: the current left stays, the size is taken.
      {{1500, 120, 800, 600}, 96, {100, 120, 800, 600}},
      {{-10, -5, 800, 600}, 96, {100, 50, 800, 600}},
      {{0, 440, 800, 600}, 96, {0, 440, 800, 600}},
      {{0, 441, 800, 600}, 96, {0, 50, 800, 600}},
      // Larger than the desktop: the desktop's size.
      {{0, 0, 5000, 4000}, 96, {0, 0, 1920, 1040}},
  };
  for (const Row& row : rows) {
    const TBoundsRect r = EditorWindowBounds(row.stored, current, desktop, row.dpi);
    EXPECT_EQ(r, row.expected) << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height;
  }
}

TEST(EditorLayout, TheTreePanelFollowsTheSplitterShareWithinTheSmallestSizes) {
  EXPECT_EQ(TreePanelWidth(1200, 30.0, 96), 360);
  EXPECT_EQ(TreePanelWidth(1800, 30.0, 144), 540) << "the share of the window's own pixels, not scaled again";
  EXPECT_EQ(TreePanelWidth(1000, 10.0, 96), 330) << "the smallest tree panel";
  EXPECT_EQ(TreePanelWidth(1000, 80.0, 96), 600) << "the smallest detail side";
  EXPECT_EQ(TreePanelWidth(1000, std::numeric_limits<double>::infinity(), 96), 330) << "an unreadable share is the default";
  EXPECT_DOUBLE_EQ(SplitterPercent(360, 1200), 30.0);
}

TEST(EditorLayout, TheSplitterKeepsBothSides) {
  EXPECT_TRUE(SplitterMayResize(330, 1000, 96));
  EXPECT_FALSE(SplitterMayResize(329, 1000, 96));
  EXPECT_TRUE(SplitterMayResize(600, 1000, 96));
  EXPECT_FALSE(SplitterMayResize(601, 1000, 96)) << "a detail side of 399 pixels";
  EXPECT_FALSE(SplitterMayResize(494, 1000, 144)) << "330 at 96 dpi is 495 at 144";
}

TEST(EditorLayout, TheQuickSearchStartsForLongEnoughTextsOrSmallFiles) {
  EXPECT_FALSE(QuickSearchStarts(0, 1, 10, 100));
  EXPECT_TRUE(QuickSearchStarts(1, 1, 5000, 100));
  EXPECT_FALSE(QuickSearchStarts(2, 3, 101, 100));
  EXPECT_TRUE(QuickSearchStarts(3, 3, 101, 100));
  EXPECT_TRUE(QuickSearchStarts(1, 3, 100, 100));
}

// A row of buttons: every caption with its margins when they fit, the rest
// shared out; shared by the captions' widths when they do not; the row
// always fills its room.
TEST(EditorLayout, AButtonRowGivesEveryCaptionItsRoom) {
  const struct {
    std::vector<int> captions;
    int room;
    std::vector<int> widths;
  } cases[] = {
      {{58, 62, 14, 30, 34, 36}, 322, {70, 74, 25, 41, 45, 47}},  // 294 needed, 8 over: 1 each, 2 to the first
      {{58, 62}, 150, {71, 75}},                                   // 146 past the gap: each its own and 3 more
      {{58, 62}, 140, {65, 71}},                                   // 136 past the gap: by the captions
      {{60, 60}, 100, {48, 48}},                                   // too narrow: by the captions
      {{}, 100, {}},
  };
  for (const auto& c : cases) {
    const std::vector<int> widths = ButtonRowWidths(c.captions, c.room, 4, 5);
    EXPECT_EQ(widths, c.widths) << c.room;
    int total = 4 * std::max(0, int(widths.size()) - 1);
    for (int w : widths) total += w;
    if (!widths.empty()) EXPECT_EQ(total, c.room);
  }
}

}  // namespace
}  // namespace qym
