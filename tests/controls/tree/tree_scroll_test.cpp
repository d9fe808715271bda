// Scrolling: offset clamps, the scroll bars kept in step, scroll-bar codes,
// the wheel's steps, bringing nodes into view and scrolling by itself at
// the edges.
#include <gtest/gtest.h>

#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

// 200 by 90 pixels (5 rows of 18) over 100 rows: RangeY 1800.
class TreeScrolling : public ::testing::Test {
 protected:
  // One hundred collapsed root nodes of 18 pixels each. The names matter for the horizontal tests,
  // where the text width decides RangeX.
  void SetUp() override {
    NameNodes(tree);
    tree.SetRootNodeCount(100);
  }
  // Counts visible rows from 0, so Row(0) is the first node. Once a parent above is expanded, its
  // children are counted too, and the number no longer equals the index among the root nodes.
  PDataNode Row(int n) {
    PDataNode node = tree.GetFirst();
    while (n-- > 0) node = tree.GetNextVisible(node);
    return node;
  }
  WindowTree tree;
};

// One offset to set and the offset that must result. Offsets are zero or negative: 0 shows the
// top, and the window height less the content height, 90 - 1800 = -1710, shows the end.
struct ClampCase {
  const char* name;
  int set;
  int expected;
};

class OffsetClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P(OffsetClamps, OffsetY) {
  WindowTree tree;
  tree.SetRootNodeCount(100);
  ASSERT_EQ(tree.RangeY(), 1800);
  // Moves away from 0 first, so the case that expects 0 proves that the offset was clamped back
  // and not merely left at its starting value.
  tree.SetOffsetY(-30);
  tree.SetOffsetY(GetParam().set);
  EXPECT_EQ(tree.OffsetY(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tree, OffsetClamps,
                         ::testing::Values(ClampCase{"PositiveStaysAtZero", 5, 0}, ClampCase{"Inside", -100, -100},
                                           ClampCase{"FarNegativeStopsAtTheEnd", -1000000, 90 - 1800},
                                           ClampCase{"TheEnd", 90 - 1800, 90 - 1800},
                                           ClampCase{"OnePastTheEnd", 90 - 1801, 90 - 1800}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// Three rows take 54 of the 90 pixels in height and the text fits the 200 in width, so both
// offsets stay at 0. After the window narrows to 50, the horizontal offset can go down to 50 - 78
// = -28.
TEST_F(TreeScrolling, ContentSmallerThanTheWindowDoesNotScroll) {
  tree.SetRootNodeCount(3);
  tree.SetOffsetY(-20);
  EXPECT_EQ(tree.OffsetY(), 0);
  tree.SetOffsetX(-20);
  EXPECT_EQ(tree.OffsetX(), 0);
  // Narrower than the widest row: "Node 0.0" is 48 pixels of text and
  // twice 4 of text margin, after 4 of margin and 18 of indentation: 78.
  tree.SetBounds(50, 90);
  tree.UpdateScrollBars(true);
  EXPECT_EQ(tree.RangeX(), 78);
  tree.SetOffsetX(-1000);
  EXPECT_EQ(tree.OffsetX(), 50 - 78);
}

// The bar's page is the window height plus one, 91 for 90 pixels, and its position is the offset
// with the sign turned round. Cutting the tree to three rows both hides the bar and brings the
// offset back from -500 to 0, with no separate scroll call.
TEST_F(TreeScrolling, BarsShowWhenTheContentIsLargerOrAlwaysVisible) {
  EXPECT_TRUE(tree.verticalShown);
  EXPECT_EQ(tree.verticalBar.Max, 1800);
  EXPECT_EQ(tree.verticalBar.Page, 91);
  EXPECT_FALSE(tree.horizontalShown);
  tree.SetOffsetY(-500);
  EXPECT_EQ(tree.verticalBar.Pos, 500);
  tree.SetRootNodeCount(3);
  EXPECT_FALSE(tree.verticalShown);
  EXPECT_EQ(tree.OffsetY(), 0);
  tree.ScrollBarOptions().SetAlwaysVisible(true);
  tree.UpdateScrollBars(true);
  EXPECT_TRUE(tree.verticalShown);
  EXPECT_TRUE(tree.verticalBar.DisableNoScroll) << "shown disabled";
  tree.ScrollBarOptions().SetScrollBars(ssHorizontal);
  tree.UpdateScrollBars(true);
  EXPECT_FALSE(tree.verticalShown);
}

// A delta of 120 is one notch, negative for down. Each notch moves linesPerNotch rows of 18
// pixels, so the usual 3 lines make 54.
struct WheelCase {
  const char* name;
  int delta;
  bool ctrl;
  int linesPerNotch;
  int expected;
};

class WheelSteps : public ::testing::TestWithParam<WheelCase> {};

TEST_P(WheelSteps, MoveOffsetY) {
  const WheelCase& c = GetParam();
  WindowTree tree;
  tree.SetRootNodeCount(100);
  // Starts 20 rows down, which leaves room to move both ways. Ten notches up would be 540 pixels,
  // more than the 360 available, so that case ends at 0.
  tree.SetOffsetY(-360);
  tree.DoMouseWheel(c.delta, c.ctrl, c.linesPerNotch);
  EXPECT_EQ(tree.OffsetY(), c.expected);
}

// Only whole rows are scrolled: half a notch at 3 lines is 1.5 rows, which becomes 1 row, or 18
// pixels, and not 27.
INSTANTIATE_TEST_SUITE_P(
    Tree, WheelSteps,
    ::testing::Values(WheelCase{"OneNotchDown", -120, false, 3, -360 - 54},
                      WheelCase{"OneNotchUp", 120, false, 3, -360 + 54},
                      WheelCase{"TwoNotches", -240, false, 3, -360 - 108},
                      WheelCase{"HalfANotch", -60, false, 3, -360 - 18},
                      WheelCase{"OneLinePerNotch", -120, false, 1, -360 - 18},
                      // Ctrl, or the system's page setting: a page of whole rows per notch.
                      WheelCase{"CtrlPage", -120, true, 3, -360 - 90},
                      WheelCase{"SystemPage", 120, false, WheelPageScroll, -360 + 90},
                      WheelCase{"UpPastTheTop", 1200, false, 3, 0}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

// With no vertical range left, the wheel moves the content horizontally by indents of 18 pixels. A
// width of 30 holds one whole indent, so the Ctrl step is 18 as well. The last call asks for ten
// notches from -36 and stops at 30 - 78 = -48.
TEST_F(TreeScrolling, TheWheelOverATreeThatFitsScrollsSideways) {
  tree.SetRootNodeCount(3);
  tree.SetBounds(30, 90);
  tree.UpdateScrollBars(true);
  ASSERT_EQ(tree.RangeX(), 78);
  tree.DoMouseWheel(-120, false, 3);
  EXPECT_EQ(tree.OffsetX(), -18) << "one indent per notch";
  EXPECT_EQ(tree.OffsetY(), 0);
  tree.DoMouseWheel(-120, true, 3);
  EXPECT_EQ(tree.OffsetX(), -18 - 18) << "with Ctrl, as many indents as fit the width";
  tree.DoMouseWheel(-1200, false, 3);
  EXPECT_EQ(tree.OffsetX(), 30 - 78);
}

// A handler that sets handled suppresses the tree's own scrolling, and the call still returns
// true.
TEST_F(TreeScrolling, AHandlerCanTakeTheWheel) {
  tree.OnMouseWheel = [](TBaseDataTree&, int, bool, TPoint, bool& handled) { handled = true; };
  EXPECT_TRUE(tree.DoMouseWheel(-120, false, 3));
  EXPECT_EQ(tree.OffsetY(), 0);
}

// The steps build on each other, so their order matters: each expected offset starts from the one
// before. A line is 20 pixels here, not a row of 18, and a page is the window height: -20 - 90 =
// -110.
TEST_F(TreeScrolling, ScrollBarCodes) {
  struct Step {
    int code;
    int expected;
  } steps[] = {
      {scLineDown, -20}, {scLineDown, -40}, {scLineUp, -20},   {scPageDown, -110},
      {scPageUp, -20},   {scBottom, -1710}, {scTop, 0},
  };
  for (const Step& s : steps) {
    tree.DoScrollMessage(true, s.code);
    EXPECT_EQ(tree.OffsetY(), s.expected) << "code " << s.code;
  }
  // The fake's trackPos supplies the thumb position, which becomes the offset with its sign
  // reversed. The tracking state lasts until scEndScroll arrives.
  tree.trackPos = 500;
  tree.DoScrollMessage(true, scThumbTrack);
  EXPECT_EQ(tree.OffsetY(), -500);
  EXPECT_TRUE(tree.TreeStates().Contains(tsThumbTracking));
  tree.DoScrollMessage(true, scEndScroll);
  EXPECT_FALSE(tree.TreeStates().Contains(tsThumbTracking));
  EXPECT_EQ(tree.verticalBar.Pos, 500);
}

// The distance is the new offset less the old one, so going from -100 to -40 reports 60. Setting
// the same offset twice must neither scroll the window nor fire the event a second time.
TEST_F(TreeScrolling, OffsetChangesScrollTheWindowAndReportTheDistance) {
  std::vector<TPoint> reported;
  tree.OnScroll = [&](TBaseDataTree&, int dx, int dy) { reported.push_back({dx, dy}); };
  tree.SetOffsetY(-100);
  tree.SetOffsetY(-100);
  tree.SetOffsetY(-40);
  EXPECT_EQ(reported, (std::vector<TPoint>{{0, -100}, {0, 60}}));
  EXPECT_EQ(tree.scrolls, reported);
}

TEST_F(TreeScrolling, ScrollIntoView) {
  // Below the window: its bottom comes to the window's bottom.
  EXPECT_TRUE(tree.ScrollIntoView(Row(50), false));
  // Row 50 is the fifty-first row, so its bottom lies at 51 * 18 = 918.
  EXPECT_EQ(tree.OffsetY(), -918 + 90);
  // Above: its top comes to the window's top.
  EXPECT_TRUE(tree.ScrollIntoView(Row(10), false));
  EXPECT_EQ(tree.OffsetY(), -180);
  // Already in view: nothing to do.
  EXPECT_FALSE(tree.ScrollIntoView(Row(11), false));
  // Centred, even when fully visible: its bottom at half the height.
  EXPECT_TRUE(tree.ScrollIntoView(Row(11), true));
  // Row 11 ends at 12 * 18 = 216, and half the window height is 45, which gives -171.
  EXPECT_EQ(tree.OffsetY(), -(12 * 18) + 45);
  // Neither null nor the hidden root has a row to show, so both return false.
  EXPECT_FALSE(tree.ScrollIntoView(nullptr, true));
  EXPECT_FALSE(tree.ScrollIntoView(tree.RootNode(), true));
}

TEST_F(TreeScrolling, ScrollIntoViewOpensCollapsedParents) {
  // (Expanding would scroll by itself with toAutoScrollOnExpand.)
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() - toAutoScrollOnExpand);
  PDataNode parent = Row(60);
  tree.SetChildCount(parent, 2);
  ASSERT_FALSE(tree.GetExpanded(parent));
  EXPECT_TRUE(tree.ScrollIntoView(parent->LastChild, false));
  EXPECT_TRUE(tree.GetExpanded(parent));
  // The parent is row 60, so its second child becomes row 62 once it is expanded, with its bottom
  // at 63 * 18 = 1134. The offset therefore depends on the expansion having been counted before
  // scrolling.
  EXPECT_EQ(tree.OffsetY(), -(63 * 18) + 90);
}

// The content is 78 wide in a window of 50, so a horizontal bar is due. Its 17 pixels are taken
// off the usable height, and row 62 ends that much higher: -1134 + 90 - 17 = -1061. The flag is
// cleared after UpdateScrollBars because that call would set it.
TEST_F(TreeScrolling, ScrollIntoViewLeavesRoomForAHorizontalBarAboutToAppear) {
  tree.SetBounds(50, 90);
  tree.UpdateScrollBars(true);
  tree.horizontalShown = false;  // wider content, the bar not on screen yet
  EXPECT_TRUE(tree.ScrollIntoView(Row(62), false));
  EXPECT_EQ(tree.OffsetY(), -(63 * 18) + 90 - 17);
}

// Row 30 starts at 30 * 18 = 540, and reading TopNode back must find the same node at that offset.
TEST_F(TreeScrolling, TopNode) {
  tree.SetTopNode(Row(30));
  EXPECT_EQ(tree.OffsetY(), -540);
  EXPECT_EQ(tree.TopNode(), Row(30));
}

// In a window 90 high, y = 85 lies in the bottom edge zone, 5 in the top one and 45 in neither. A
// zone gives a direction only during a drag and only if there is content left to scroll that way.
// The delay is set to 0 so the test need not wait for it.
TEST_F(TreeScrolling, EdgesScrollOnlyWhileSomethingIsDraggedAndAfterTheDelay) {
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoScroll);
  tree.SetOffsetY(-100);
  // Nothing is being dragged: no direction.
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 85).Empty());
  tree.DoStateChange({tsVCLDragging});
  tree.SetAutoScrollDelay(0);
  EXPECT_EQ(tree.DetermineScrollDirections(100, 85), TScrollDirections{sdDown});
  EXPECT_EQ(tree.DetermineScrollDirections(100, 5), TScrollDirections{sdUp});
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 45).Empty());
  tree.SetOffsetY(0);
  EXPECT_TRUE(tree.DetermineScrollDirections(100, 5).Empty()) << "nothing above the first row";
  // A check on a mouse move arms the scroll timer.
  tree.DoScrollCheck(100, 85);
  EXPECT_TRUE(tree.TreeStates().Contains(tsScrollPending));
  // Leaving the edge zone must disarm the timer again.
  tree.DoScrollCheck(100, 45);
  EXPECT_FALSE(tree.TreeStates().Contains(tsScrollPending));
}

// Drawing a selection rectangle counts as dragging too. Inside the window a step is 20 pixels; at
// y = 95, which is 5 below the edge at 90, it is 20 * 5 = 100, so the offset goes from -20 to
// -120.
TEST_F(TreeScrolling, AutoScrollStepsInsideAndFasterBeyondTheEdge) {
  tree.DoStateChange({tsDrawSelecting});
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoScroll);
  tree.SetAutoScrollDelay(0);
  tree.DoScrollCheck(100, 85);
  tree.DoAutoScroll(100, 85);
  EXPECT_EQ(tree.OffsetY(), -20) << "one vertical increment inside the window";
  tree.DoScrollCheck(100, 95);
  tree.DoAutoScroll(100, 95);
  EXPECT_EQ(tree.OffsetY(), -20 - 20 * 5) << "times the distance below the edge";
}

}  // namespace
}  // namespace qym::tree::testing
