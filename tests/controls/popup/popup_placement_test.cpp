// Where the windows of a popup menu stand: the side of the caret, the
// 50-pixel rule, the flips at the right and bottom edges of the monitor,
// menus on monitors other than the first, and a menu at the caret kept
// clear of the mouse pointer.
#include <gtest/gtest.h>

#include "controls/popup/popup_placement.h"
#include "support/popup_fakes.h"

namespace qym::popup {
namespace {

using testing::AddEntries;
using testing::AddEntry;
using testing::FakeSystem;
using testing::kRowHeight;

const TRect kMonitor{0, 0, 1280, 1024};

struct SideCase {
  const char* name;
  TRect caret;
  TPopupPositionMode mode;
  TOverlapSide side;
};

class OverlapSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(OverlapSide, FollowsTheRoomAndThePreference) {
  const SideCase& c = GetParam();
  EXPECT_EQ(ChooseOverlapSide(c.caret, kMonitor, c.mode), c.side);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlapSide,
    ::testing::Values(SideCase{"NearTheBottomOpensAbove", {100, 980, 102, 996}, ppMoreRoom, osAbove},
                      SideCase{"NearTheTopOpensBelow", {100, 10, 102, 26}, ppMoreRoom, osBelow},
                      SideCase{"EqualRoomOpensBelow", {100, 500, 102, 524}, ppMoreRoom, osBelow},
                      SideCase{"PreferBelowWithExactly50FallsBackToMoreRoom", {100, 958, 102, 974}, ppPreferBelow,
                               osAbove},
                      SideCase{"PreferBelowWith51TakesBelow", {100, 957, 102, 973}, ppPreferBelow, osBelow},
                      SideCase{"PreferAboveWith51TakesAbove", {100, 51, 102, 67}, ppPreferAbove, osAbove},
                      SideCase{"PreferAboveWithExactly50FallsBackToMoreRoom", {100, 50, 102, 66}, ppPreferAbove,
                               osBelow}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
  const char* name;
  TPlacement in;
  TPoint corner;
  bool opensRight;
};

TPlacement FirstAt(int left, int top, int width, int height, TRect monitor = kMonitor) {
  TPlacement p;
  p.Left = left;
  p.Top = top;
  p.Width = width;
  p.Height = height;
  p.Monitor = monitor;
  return p;
}

TPlacement CaretMenu(TRect caret, TOverlapSide side, int width, int height) {
  TPlacement p = FirstAt(caret.Right, caret.Bottom, width, height);
  p.UseNoOverlapRect = true;
  p.NoOverlap = {caret.Left, caret.Top, caret.Left + 1280, caret.Bottom};
  p.Side = side;
  return p;
}

TPlacement SubMenu(TPlacement p, bool parentOpensRight, int parentLeft, int rowBottom) {
  p.FirstWindow = false;
  p.OpensRight = parentOpensRight;
  p.ParentShown = true;
  p.ParentLeft = parentLeft;
  p.ParentRowBottom = rowBottom;
  return p;
}

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, PutsTheWindowOnItsMonitor) {
  PlaceCase c = GetParam();
  const TPoint corner = PlaceWindow(c.in);
  EXPECT_EQ(corner.X, c.corner.X);
  EXPECT_EQ(corner.Y, c.corner.Y);
  EXPECT_EQ(c.in.OpensRight, c.opensRight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        // The phrase menu at the caret: its bottom at the caret's top, or its
        // top at the caret's bottom.
        PlaceCase{"AboveTheCaretEndsAtItsTop", CaretMenu({100, 980, 102, 996}, osAbove, 200, 300), {102, 680}, true},
        PlaceCase{"BelowTheCaretStartsAtItsBottom", CaretMenu({100, 10, 102, 26}, osBelow, 200, 300), {102, 26},
                  true},
        PlaceCase{"BelowButTooTallEndsAtTheMonitorBottom", CaretMenu({100, 600, 102, 616}, osBelow, 200, 500),
                  {102, 524}, true},
        PlaceCase{"AboveButTooTallStartsAtTheMonitorTop", CaretMenu({100, 200, 102, 216}, osAbove, 200, 300),
                  {102, 0}, true},
        // The right edge: the first window moves left of the point, sub-menus
        // open to the left of their parent overlapping it by 6 pixels and
        // keep opening to the left; with no room on the left they open to the
        // right again.
        PlaceCase{"FirstWindowBeyondTheRightEdgeMovesLeft", FirstAt(1200, 100, 200, 300), {1000, 100}, false},
        PlaceCase{"SubMenuAtTheRightEdgeOpensLeft", SubMenu(FirstAt(1194, 100, 200, 300), true, 1000, 122),
                  {806, 100}, false},
        PlaceCase{"ItsSubMenuKeepsOpeningLeft", SubMenu(FirstAt(1000, 100, 200, 300), false, 806, 122), {612, 100},
                  false},
        PlaceCase{"NoRoomOnTheLeftOpensRightAgain", SubMenu(FirstAt(294, 100, 200, 300), false, 100, 122),
                  {294, 100}, true},
        PlaceCase{"FirstWindowOpeningLeftMovesBackInside", [] {
                    TPlacement p = FirstAt(1200, 100, 200, 300);
                    p.OpensRight = false;
                    return p;
                  }(),
                  {1006, 100}, false},
        // The bottom edge without a caret: the first window opens upwards from
        // the point, a sub-menu ends level with its row.
        PlaceCase{"FirstWindowBeyondTheBottomOpensUpwards", FirstAt(10, 900, 200, 300), {10, 600}, true},
        PlaceCase{"TallerThanTheMonitorStartsAtItsTop", FirstAt(10, 500, 200, 1100), {10, 0}, true},
        PlaceCase{"SubMenuBeyondTheBottomEndsLevelWithItsRow", SubMenu(FirstAt(204, 900, 200, 300), true, 10, 922),
                  {204, 622}, true},
        // Monitors left of and above the first one.
        PlaceCase{"MonitorLeftOfThePrimaryFlipsAtItsOwnRightEdge", FirstAt(-100, 100, 200, 300, {-1280, 0, 0, 1024}),
                  {-300, 100}, false},
        PlaceCase{"MonitorAboveBottomEdge", FirstAt(100, -150, 200, 300, {0, -768, 1024, 0}), {100, -450}, true},
        PlaceCase{"ToolbarKeepsItsPosition", [] {
                    TPlacement p = FirstAt(1250, 1000, 200, 300);
                    p.ToolbarMode = true;
                    return p;
                  }(),
                  {1250, 1000}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A menu at the caret never opens under the mouse pointer: on the caret's
// other side when it fits there, else beside the pointer. Other menus open
// where they are asked to.
struct PointerCase {
  const char* name;
  TPlacement in;
  TPoint corner;
  TOverlapSide side;
};

TPlacement AvoidingAt(TPlacement p, TPoint pointer) {
  p.AvoidPointer = true;
  p.Pointer = pointer;
  return p;
}

class PointerPlacement : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerPlacement, KeepsTheCaretMenuClearOfThePointer) {
  PointerCase c = GetParam();
  const TPoint corner = PlaceWindow(c.in);
  EXPECT_EQ(corner.X, c.corner.X);
  EXPECT_EQ(corner.Y, c.corner.Y);
  EXPECT_EQ(c.in.Side, c.side);
  if (c.in.AvoidPointer && c.in.UseNoOverlapRect && c.in.FirstWindow)
    EXPECT_FALSE((TRect{corner.X, corner.Y, corner.X + c.in.Width, corner.Y + c.in.Height}.Contains(c.in.Pointer)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerPlacement,
    ::testing::Values(
        // The one-line menu of suggestions below the caret, the pointer
        // resting on its line.
        PointerCase{"BelowWithThePointerInsideOpensAbove",
                    AvoidingAt(CaretMenu({100, 500, 102, 516}, osBelow, 300, 26), {150, 520}), {102, 474}, osAbove},
        PointerCase{"AboveWithThePointerInsideOpensBelow",
                    AvoidingAt(CaretMenu({100, 980, 102, 996}, osAbove, 300, 26), {390, 960}), {102, 996}, osBelow},
        // The window's first and last pixel rows and columns count, the ones
        // past them do not.
        PointerCase{"ThePointerOnItsLastPixelCounts",
                    AvoidingAt(CaretMenu({100, 500, 102, 516}, osBelow, 300, 26), {401, 541}), {102, 474}, osAbove},
        PointerCase{"ThePointerJustPastItStaysOutside",
                    AvoidingAt(CaretMenu({100, 500, 102, 516}, osBelow, 300, 26), {402, 542}), {102, 516}, osBelow},
        PointerCase{"ThePointerElsewhereChangesNothing",
                    AvoidingAt(CaretMenu({100, 500, 102, 516}, osBelow, 300, 26), {900, 100}), {102, 516}, osBelow},
        // No room above the caret's line: beside the pointer, right of it,
        // else left of it.
        PointerCase{"NoRoomOnTheOtherSideOpensRightOfThePointer",
                    AvoidingAt(CaretMenu({100, 10, 102, 26}, osBelow, 300, 26), {200, 30}), {201, 26}, osBelow},
        PointerCase{"NoRoomRightOfThePointerOpensLeftOfIt",
                    AvoidingAt(CaretMenu({900, 10, 902, 26}, osBelow, 300, 26), {1100, 30}), {800, 26}, osBelow},
        // A menu taller than the room on the other side stays where it is
        // and moves beside the pointer.
        PointerCase{"TooTallForTheOtherSideMovesBesideThePointer",
                    AvoidingAt(CaretMenu({100, 200, 102, 216}, osBelow, 300, 400), {150, 300}), {151, 216}, osBelow},
        // Menus that are not at the caret: the tray menu opens at the
        // pointer, a sub-menu beside its row.
        PointerCase{"AMenuAtThePointerStaysThere", AvoidingAt(FirstAt(640, 500, 200, 300), {640, 500}), {640, 500},
                    osBelow},
        PointerCase{"ASubMenuStaysBesideItsRow",
                    AvoidingAt(SubMenu(CaretMenu({100, 500, 102, 516}, osBelow, 200, 100), true, 100, 540),
                               {250, 560}),
                    {102, 516}, osBelow}),
    [](const auto& info) { return std::string(info.param.name); });

// The menu itself: the caret's monitor bounds its windows.
class MenuPlacement : public ::testing::Test {
 protected:
  MenuPlacement() {
    system.monitors.push_back({1280, 0, 2560, 800});  // right of the first
    system.targetMonitor[kTarget] = 1;
  }
  static constexpr WindowHandle kTarget = 77;
  FakeSystem system;
  TExPopupMenu menu{system};
};

TEST_F(MenuPlacement, APhraseMenuNearTheBottomOfItsMonitorOpensAboveTheCaretWithinThatMonitor) {
  AddEntries(menu.Items(), 50);
  menu.UseNoOverlapRect = true;
  const TRect caret{2000, 700, 2002, 716};
  menu.SetNoOverlapRect(caret);
  menu.Popup(caret.Right, caret.Bottom, 1, kTarget);
  const TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_EQ(window.Bottom, caret.Top);
  EXPECT_GE(window.Top, 0);
  // The room above the caret holds the rows that fit, with scroll buttons.
  EXPECT_LE(window.Height(), caret.Top);
  EXPECT_EQ(int(menu.Items().Rows().size()), (700 - 4 - 20) / kRowHeight);
  EXPECT_GE(window.Left, 1280);
  EXPECT_LE(window.Right, 2560);
}

TEST_F(MenuPlacement, AMenuThatDoesNotFitShowsTheFirstScreenfulWithTheUpButtonDisabled) {
  AddEntries(menu.Items(), 100);
  menu.Popup(1300, 10, 0, kTarget);
  const auto& a = system.WindowOf(menu.Items())->arrangement;
  EXPECT_TRUE(a.ButtonsShown);
  EXPECT_FALSE(a.UpEnabled);
  EXPECT_TRUE(a.DownEnabled);
  EXPECT_EQ(menu.Items().Rows().front()->GetColumnText(0), u"Entry 1");
  EXPECT_EQ(int(a.Rows.size()), (800 - 4 - 20) / kRowHeight);
  EXPECT_EQ(a.Height, 4 + 20 + int(a.Rows.size()) * kRowHeight);
}

TEST_F(MenuPlacement, SubMenusAtTheRightEdgeOfTheSecondMonitorOpenToTheLeft) {
  TExMenuItem* folder = AddEntry(menu.Items(), u"Folder");
  AddEntries(*folder, 3, u"Inner ");
  TExMenuItem* deeper = AddEntry(*folder, u"Deeper");
  AddEntries(*deeper, 3, u"Deepest ");
  menu.Popup(2500, 100, 0, kTarget);
  const TRect first = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_LE(first.Right, 2560);
  menu.Items().SelectEntry(folder);
  menu.Items().OpenSelectedSubMenu();
  ASSERT_TRUE(folder->PopupVisible());
  const TRect second = system.WindowOf(*folder)->BoundsRect();
  EXPECT_EQ(second.Right, first.Left + 6);
  folder->SelectEntry(deeper);
  folder->OpenSelectedSubMenu();
  ASSERT_TRUE(deeper->PopupVisible());
  EXPECT_EQ(system.WindowOf(*deeper)->BoundsRect().Right, second.Left + 6);
}

TEST_F(MenuPlacement, WithoutATargetTheMonitorUnderTheMouseCursorIsTaken) {
  AddEntries(menu.Items(), 3);
  system.windowAtCursor = kTarget;
  menu.Popup(2500, 790, 0, 0);
  EXPECT_EQ(menu.TargetWindow(), kTarget);
  const TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_EQ(window.Bottom, 790);
  EXPECT_EQ(window.Right, 2500);
}

TEST_F(MenuPlacement, AMenuOfSuggestionsAtTheCaretOpensClearOfTheMousePointer) {
  AddEntries(menu.Items(), 1);
  menu.UseNoOverlapRect = true;
  const TRect caret{1500, 300, 1502, 316};
  menu.SetNoOverlapRect(caret);
  // The pointer rests just below the caret, where the menu would open.
  system.cursor = {1510, 320};
  menu.Popup(caret.Right, caret.Bottom, 1, kTarget);
  const TRect window = system.WindowOf(menu.Items())->BoundsRect();
  EXPECT_FALSE(window.Contains(system.cursor)) << window.Left << "," << window.Top << " " << window.Right << ","
                                               << window.Bottom;
  // Above the caret, touching it, as far right as below.
  EXPECT_EQ(window.Bottom, caret.Top);
  EXPECT_EQ(window.Left, caret.Right);
}

// A menu opened by a hotkey, at the caret or in the middle of the screen,
// and a modal menu take the keyboard as they show: they open where they
// are asked to, with the pointer there or not.
TEST_F(MenuPlacement, AMenuThatTakesTheKeyboardOpensWhereItIsAskedUnderThePointerToo) {
  AddEntries(menu.Items(), 2);
  menu.UseNoOverlapRect = true;
  const TRect caret{1500, 300, 1502, 316};
  menu.SetNoOverlapRect(caret);
  for (const bool modal : {false, true}) {
    for (const TPoint pointer : {TPoint{1510, 320}, TPoint{1300, 700}}) {
      SCOPED_TRACE(std::string(modal ? "modal" : "by a hotkey") + ", pointer at " + std::to_string(pointer.X) + "," +
                   std::to_string(pointer.Y));
      system.cursor = pointer;
      TRect window{};
      if (modal) {
        system.modalActions = {[&] { window = system.WindowOf(menu.Items())->BoundsRect(); },
                               [&] { menu.Items().ListKeyDown(vkEscape, 0); }};
        EXPECT_EQ(menu.PopupModal(caret.Right, caret.Bottom, 1, kTarget), nullptr);
      } else {
        menu.Popup(caret.Right, caret.Bottom, 2, kTarget);
        window = system.WindowOf(menu.Items())->BoundsRect();
        menu.ClosePopup(hrClosed);
      }
      EXPECT_EQ(window.Top, caret.Bottom);
      EXPECT_EQ(window.Left, caret.Right);
    }
  }
}

// Once shown it stays where it opened while it shows: the pointer going onto
// it (to choose with the mouse, or to drag an entry out) does not move it.
TEST_F(MenuPlacement, AMenuThatOpenedClearOfThePointerStaysPutWhenThePointerGoesOntoIt) {
  struct Case {
    const char* name;
    TRect caret;
    TPoint pointer;
  };
  // Room above the caret: it opens above. None: it opens right of the
  // pointer.
  const Case cases[] = {{"above", {1500, 300, 1502, 316}, {1510, 320}}, {"beside", {1500, 2, 1502, 18}, {1510, 22}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSystem fresh;
    fresh.monitors.push_back({1280, 0, 2560, 800});
    fresh.targetMonitor[kTarget] = 1;
    TExPopupMenu shown{fresh};
    AddEntries(shown.Items(), 3);
    shown.UseNoOverlapRect = true;
    shown.SetNoOverlapRect(c.caret);
    fresh.cursor = c.pointer;
    shown.Popup(c.caret.Right, c.caret.Bottom, 1, kTarget);
    const TRect opened = fresh.WindowOf(shown.Items())->BoundsRect();
    ASSERT_FALSE(opened.Contains(c.pointer));
    fresh.cursor = {opened.Left + 5, opened.Top + 5};
    shown.Items().LayoutFromTop();
    const TRect after = fresh.WindowOf(shown.Items())->BoundsRect();
    EXPECT_EQ(after.Left, opened.Left);
    EXPECT_EQ(after.Top, opened.Top);
    // Shown again, it opens clear of the pointer where it is then.
    shown.ClosePopup(hrClosed);
    shown.Popup(c.caret.Right, c.caret.Bottom, 1, kTarget);
    EXPECT_FALSE(fresh.WindowOf(shown.Items())->BoundsRect().Contains(fresh.cursor));
  }
}

}  // namespace
}  // namespace qym::popup
