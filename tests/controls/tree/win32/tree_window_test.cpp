// The tree as a window under Wine: rows rendered through WM_PRINTCLIENT
// where the display rectangles say, the wheel and the scroll bar moving the
// offset by their steps, the selection's colours by focus and options, the
// tree-view queries, the frame and header band, panning, and the window's
// own part of the tree's teardown.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "controls/tree/tree_globals.h"
#include "controls/tree/win32/gdi_canvas.h"
#include "controls/unicode/uni_std_actions.h"
#include "support/win32/window_layer_support.h"
#include "tree_window_support.h"

namespace qym::tree::testing {
namespace {

using test::Foreground;
using test::PumpForms;

// A form shown with its tree of 1,000 nodes.
class TreeWindow : public ::testing::Test {
 protected:
  // The order matters: the form needs the tree before DressTree can give it the images, and the
  // window handle is read only after Show. The tests count their scroll positions from an offset
  // of 0, so the set-up stops if showing the tree has already moved it.
  void SetUp() override {
    images = MakeSolidImages();
    form = std::make_unique<TTreeForm>();
    tree = form->tree;
    DressTree(*tree, *images);
    // Built before the window exists: opening nodes scrolls a shown tree.
    BuildThousandNodes(*tree);
    form->Show();
    window = tree->WindowHandle();
    ASSERT_EQ(tree->OffsetY(), 0);
  }
  // The form is destroyed here while images is still alive, so whatever the tree keeps of the
  // image list stays valid until the tree is gone. After the reset, tree and window no longer
  // refer to anything.
  void TearDown() override { form.reset(); }

  // The rows wholly inside the client area.
  std::vector<PDataNode> ShownRows() {
    // The walk starts at the node under the top left corner and follows the visible order. A row
    // cut by an edge is skipped without ending the walk; a row starting at or below the client
    // height ends it. With a client height of 100 and rows of 18, a row from 90 to 108 is left out
    // and the next one, at 108, breaks the loop.
    std::vector<PDataNode> rows;
    int top = 0;
    for (PDataNode n = tree->GetNodeAt(0, 0, true, top); n; n = tree->GetNextVisible(n)) {
      const TRect r = tree->GetDisplayRect(n, NoColumn, false);
      if (r.Top >= tree->ClientHeight()) break;
      if (r.Top >= 0 && r.Bottom <= tree->ClientHeight()) rows.push_back(n);
    }
    return rows;
  }

  // Members are destroyed in reverse order, so images, declared first, also outlives the form
  // where TearDown is not what destroys it. The tree pointer is borrowed from the form and owns
  // nothing.
  std::unique_ptr<TImageList> images;
  std::unique_ptr<TTreeForm> form;
  TDataStringTree* tree = nullptr;
  HWND window = nullptr;
};

// Compares the printed pixels with the display rectangles at the top, in the middle and at the
// very end of the scroll range. Any shift between painting and GetDisplayRect shows up as a wrong
// pixel beside the image, the check box, the caption or the button.
TEST_F(TreeWindow, RowsRenderWhereTheirDisplayRectanglesAre) {
  ASSERT_EQ(tree->TotalCount(), 1000u);
  const TColor background = SystemColorOf(COLOR_WINDOW);
  std::map<bool, std::vector<TColor>> buttons;  // by open
  int checked = 0;
  // Offsets are zero or negative: -4500 lies 250 rows of 18 pixels down, and the last value is the
  // range less one client height, the furthest the tree can scroll.
  for (int offset : {0, -4500, -(tree->RangeY() - tree->ClientHeight())}) {
    tree->SetOffsetY(offset);
    // An offset that was clamped or rounded would make the pass test another place than the one
    // named in its trace, so it has to be taken exactly.
    ASSERT_EQ(tree->OffsetY(), offset);
    const Pixels pixels = PrintClient(window);
    ASSERT_EQ(pixels.Width, tree->ClientWidth());
    for (PDataNode node : ShownRows()) {
      const TRect text = tree->GetDisplayRect(node, NoColumn, true);
      const TRect row = tree->GetDisplayRect(node, NoColumn, false);
      SCOPED_TRACE("row at " + std::to_string(row.Top) + " offset " + std::to_string(offset));
      // The image: a solid square of its colour, 2 pixels before the text.
      const int imageX = text.Left - 18, imageY = row.Top + 1;
      // The picture is expected to follow the node's index modulo 4, so a node of index 6 shows
      // colour 2. Neighbouring siblings thus differ in colour, and a picture drawn one row off is
      // noticed.
      const TColor imageColor = kImageColors[node->Index % 4];
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(pixels.ColorAt(imageX + x, imageY + y), imageColor) << x << "," << y;
      // The columns just outside the image must be background, which pins its width and place.
      // With the text at 60 the image covers 42 to 57, so columns 58 and 41 are read.
      EXPECT_EQ(pixels.ColorAt(imageX + 16, row.Top + 8), background);
      EXPECT_EQ(pixels.ColorAt(imageX - 1, row.Top + 8), background);
      // The check box: drawn in its 16 pixels before the image's gap.
      const int checkX = imageX - 18;
      // A true comparison adds 1, so this counts the pixels that differ from the background. A
      // lower bound is enough, because the exact look of the box depends on the style in use.
      int marked = 0;
      for (int y = row.Top; y < row.Bottom; ++y)
        for (int x = checkX; x < checkX + 16; ++x) marked += pixels.ColorAt(x, y) != background;
      EXPECT_GT(marked, 30) << "a check box at " << checkX;
      EXPECT_EQ(pixels.ColorAt(checkX + 16, row.Top + 8), background);
      // The text: inside its rectangle, nothing right of it.
      int glyphs = 0, outside = 0;
      // The scan runs from the text's left edge to the right end of the client area. Pixels from
      // one before the text margin up to the right edge, exclusive, count as glyphs; ink in the
      // rest of the margin or beyond the right edge counts as outside and fails the row.
      for (int y = row.Top; y < row.Bottom; ++y) {
        for (int x = text.Left; x < pixels.Width; ++x) {
          if (pixels.ColorAt(x, y) == background) continue;
          if (x >= text.Left + tree->TextMargin() - 1 && x < text.Right)
            ++glyphs;
          else
            ++outside;
        }
      }
      EXPECT_GT(glyphs, 40) << "the caption is drawn";
      EXPECT_EQ(outside, 0) << "text beyond " << text.Right;
      // The button of a top-level node at ButtonX: the style's glyph, one
      // picture for open nodes and another for closed ones.
      if (node->Parent == tree->RootNode()) {
        // Subtracting 4 puts the middle of the 9-pixel glyph on the node's centre line: if
        // NodeVAlign gives 9, the glyph covers pixels 5 to 13 of the row and its middle is pixel
        // 9.
        const int bx = tree->ButtonX(1), by = row.Top + tree->NodeVAlign(node, 18) - 4;
        std::vector<TColor> glyph;
        int drawn = 0;
        for (int y = 0; y < 9; ++y)
          for (int x = 0; x < 9; ++x) {
            // Background pixels are stored too, so two glyphs can be compared position by position
            // after the loops.
            glyph.push_back(pixels.ColorAt(bx + x, by + y));
            drawn += glyph.back() != background;
          }
        EXPECT_GT(drawn, 8) << "a button at " << bx << "," << by;
        EXPECT_EQ(pixels.ColorAt(bx - 1, by + 4), background);
        // A later node of the same state overwrites the earlier glyph, so one sample for open and
        // one for closed nodes remain.
        buttons[tree->GetExpanded(node)] = glyph;
      }
      ++checked;
    }
  }
  // Guards against passing without having tested anything: if ShownRows came back empty, none of
  // the checks in the loop would have run.
  EXPECT_GT(checked, 50);
  // Both states must have been met on the way, or the comparison below would read a glyph that the
  // map had just created empty.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_NE(buttons[true], buttons[false]) << "open and closed nodes show different buttons";
}

TEST_F(TreeWindow, WithoutThemesTheButtonsAreTheTreesOwnPlusAndMinus) {
  // Taking the option away must clear tsUseThemes at once, with no new window needed; the print
  // that follows relies on it.
  tree->TreeOptions().SetPaintOptions(tree->PaintOptions() - toThemeAware);
  ASSERT_FALSE(tree->TreeStates().Contains(tsUseThemes));
  const Pixels pixels = PrintClient(window);
  const TColor background = SystemColorOf(COLOR_WINDOW);
  const TColor lines = SystemColorOf(COLOR_BTNSHADOW);
  const TColor fontColor = SystemColorOf(COLOR_WINDOWTEXT);
  // Two neighbouring top-level nodes are looked at, and the expected sign comes from each node's
  // own state.
  for (PDataNode node : {tree->GetFirst(), tree->GetFirst()->NextSibling}) {
    const TRect row = tree->GetDisplayRect(node, NoColumn, false);
    const int bx = tree->ButtonX(1), by = row.Top + tree->NodeVAlign(node, 18) - 4;
    // Two opposite corners of the 9 by 9 box show its frame in the line colour. The centre, pixel
    // 4,4, lies on the horizontal bar that both signs share.
    EXPECT_EQ(pixels.ColorAt(bx, by), lines);
    EXPECT_EQ(pixels.ColorAt(bx + 8, by + 8), lines);
    EXPECT_EQ(pixels.ColorAt(bx + 4, by + 4), fontColor);
    const bool open = tree->GetExpanded(node);
    // Pixel 4,2 lies above the centre on the vertical bar. It is inked in a plus and left as
    // background in a minus, so this one pixel tells the two signs apart.
    EXPECT_EQ(pixels.ColorAt(bx + 4, by + 2), open ? background : fontColor) << (open ? "minus" : "plus");
  }
}

class TreeLineStyles : public ::testing::TestWithParam<TDTLineStyle> {};

TEST_P(TreeLineStyles, DottedLinesAlternateAndRunOnAcrossRowsSolidOnesDoNot) {
  TTreeForm form(200, 140);
  TDataStringTree& tree = *form.tree;
  // Odd row heights: each row's picture starts on the other phase.
  tree.SetDefaultNodeHeight(17);
  tree.SetLineStyle(GetParam());
  form.Show();
  // The parent row takes pixels 0 to 16 and its four children start at 17, 34, 51 and 68. A dot
  // pattern restarted in each row would put two equal pixels together at a border such as 33 and
  // 34, which the check on neighbouring pixels catches.
  tree.SetRootNodeCount(3);
  PDataNode first = tree.GetFirst();
  tree.SetChildCount(first, 4);
  tree.SetExpanded(first, true);
  const Pixels pixels = PrintClient(tree.WindowHandle());
  const TColor line = SystemColorOf(COLOR_BTNSHADOW), back = SystemColorOf(COLOR_WINDOW);
  // The children's own lines run down the middle of the second indentation
  // level, from the first child's top to the last child's centre line; the
  // first level's line (the parent has siblings below) runs beside them.
  const int indent = static_cast<int>(tree.Indent());
  const int top = tree.GetDisplayRect(first->FirstChild, NoColumn, false).Top;
  // The vertical line of the children ends at the last child's centre, where it turns towards the
  // node, so the scan must stop there and not at the row's lower edge.
  const int bottom = tree.GetDisplayRect(first->LastChild, NoColumn, false).Top + tree.NodeVAlign(first->LastChild, 17);
  ASSERT_EQ(top, 17);
  // These are the middles of the first two indentation levels: with an indentation of 18 the
  // columns are 9 and 27.
  for (int x : {indent / 2, indent + indent / 2}) {
    for (int y = top; y <= bottom; ++y) {
      const TColor at = pixels.ColorAt(x, y);
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      if (GetParam() == lsSolid) {
        ASSERT_EQ(at, line);
      } else {
        ASSERT_TRUE(at == line || at == back);
        // The first pixel has no predecessor inside the children's rows, as the one above it
        // belongs to the parent's row.
        if (y > top) {
          ASSERT_NE(at, pixels.ColorAt(x, y - 1)) << "the dots alternate, also where rows meet";
        }
        // Reading the first level at the same height makes the second pass of the outer loop
        // compare both levels.
        ASSERT_EQ(at, pixels.ColorAt(indent / 2, y)) << "both levels on the same phase";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tree, TreeLineStyles, ::testing::Values(lsDotted, lsSolid),
                         [](const ::testing::TestParamInfo<TDTLineStyle>& info) {
                           // The returned text becomes part of the test's name, which may hold
                           // only letters, digits and underscores.
                           return std::string(info.param == lsSolid ? "Solid" : "Dotted");
                         });

// A hidden tree filled, cleared or updated stays hidden; shown again it
// draws.
TEST_F(TreeWindow, AHiddenTreeStaysHiddenThroughUpdates) {
  tree->SetVisible(false);
  ASSERT_FALSE(IsWindowVisible(window));
  // On Windows, WM_SETREDRAW with TRUE makes even a hidden window visible. A tree that suspends
  // painting in that way must leave its hidden window alone, which is why visibility is checked
  // right after EndUpdate.
  tree->BeginUpdate();
  tree->SetRootNodeCount(3);
  tree->EndUpdate();
  EXPECT_FALSE(IsWindowVisible(window)) << "after an update";
  tree->Clear();
  EXPECT_FALSE(IsWindowVisible(window)) << "after clearing";
  tree->SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(window));
  // An update of the shown tree hides nothing.
  tree->BeginUpdate();
  tree->SetRootNodeCount(5);
  tree->EndUpdate();
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(TreeWindow, AChangeOfResolutionScalesRowsIndentationAndMarginsWithAutoChangeScale) {
  // The defaulted comparison covers all four fields, so one check tells whether the whole set of
  // measures stayed or came back.
  struct Measures {
    int row, indent, margin, textMargin;
    bool operator==(const Measures&) const = default;
  };
  // The lambda reads the tree anew at each call, so the sets taken before and after a change of
  // scale are independent snapshots.
  auto measures = [&] {
    return Measures{static_cast<int>(tree->DefaultNodeHeight()), static_cast<int>(tree->Indent()), tree->Margin(),
                    tree->TextMargin()};
  };
  const Measures at96 = measures();
  // Rows that stand before the change: one of the default height, one of
  // its own.
  tree->SetRootNodeCount(2);
  PDataNode own = tree->GetLast();
  // An explicit height sets this node apart from the default: it must come through the change as
  // 40, while its sibling follows the new default.
  tree->SetNodeHeight(own, 40);
  // The arguments are the new resolution and the old one, here 144 over 96, a factor of 3/2. The
  // first call must change nothing, so that the second one, with the option on, starts from the
  // same measures.
  tree->ChangeScale(144, 96);
  EXPECT_EQ(measures(), at96) << "the option is off by default";
  tree->TreeOptions().SetAutoOptions(tree->AutoOptions() + toAutoChangeScale);
  tree->ChangeScale(144, 96);
  const Measures at144 = measures();
  // MulDiv rounds to the nearest whole number where plain division would cut: a height of 18
  // becomes 27, and a margin of 5 becomes 8, as 7.5 is rounded up.
  EXPECT_EQ(at144.row, MulDiv(at96.row, 3, 2));
  EXPECT_EQ(static_cast<int>(tree->GetNodeHeight(tree->GetFirst())), at144.row) << "a row made before follows";
  EXPECT_EQ(tree->GetNodeHeight(own), 40u) << "a row of its own height keeps it";
  EXPECT_EQ(at144.indent, MulDiv(at96.indent, 3, 2));
  EXPECT_EQ(at144.margin, MulDiv(at96.margin, 3, 2));
  EXPECT_EQ(at144.textMargin, MulDiv(at96.textMargin, 3, 2));
  // The button of a top-level node stays centred in the wider indentation.
  const int left = tree->ButtonX(1), right = at144.indent - left - tree->PlusBitmap().Width;
  EXPECT_GE(left, 0);
  // If the space left beside the button is odd, the halves differ by one pixel: an indentation of
  // 28 with a 9-pixel button leaves 9 and 10.
  EXPECT_LE(std::abs(left - right), 1);
  tree->ChangeScale(96, 144);
  // The rounding must not add up over the round trip: 8 scaled by 2/3 is 5.33 and returns to 5.
  EXPECT_EQ(measures(), at96) << "and back";
}

TEST_F(TreeWindow, WheelAndScrollBarMoveTheOffsetByTheirSteps) {
  // The preset 3 stands if the system setting cannot be read. The setting may also ask for a whole
  // page per notch, a special value that makes no sense as a number of lines, so the test stops in
  // that case.
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  ASSERT_NE(lines, WHEEL_PAGESCROLL);
  const int row = static_cast<int>(tree->DefaultNodeHeight());
  RECT frame{};
  GetWindowRect(window, &frame);
  // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
  // taken from the window's rectangle on the screen.
  const LPARAM inside = MAKELPARAM(frame.left + 50, frame.top + 50);
  // The turn travels in the high word as a signed 16-bit number, and a negative one means towards
  // the user. The cast to WORD keeps its bits, so -120 becomes 0xFF88.
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), inside);
  EXPECT_EQ(tree->OffsetY(), -static_cast<int>(lines) * row);
  SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA)), inside);
  // A page of the wheel is made of whole rows: a client height of 200 with rows of 18 gives 11
  // rows, or 198 pixels. The page of the scroll bar, tested below, is the full client height
  // instead.
  EXPECT_EQ(tree->OffsetY(), -static_cast<int>(lines) * row - (tree->ClientHeight() / row) * row) << "a page with Ctrl";
  tree->SetOffsetY(0);
  // The bar: a line, a page, the end and back.
  SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(tree->OffsetY(), -tree->ScrollBarOptions().VerticalIncrement());
  SendMessageW(window, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(tree->OffsetY(), -tree->ScrollBarOptions().VerticalIncrement() - tree->ClientHeight());
  SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
  // At the bottom the last row ends on the client's lower edge. For a range of 18000 and a client
  // height of 200 the offset is -17800.
  EXPECT_EQ(tree->OffsetY(), tree->ClientHeight() - tree->RangeY());
  SendMessageW(window, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(tree->OffsetY(), tree->ClientHeight() - tree->RangeY() + tree->ScrollBarOptions().VerticalIncrement());
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(tree->OffsetY(), 0);
  // The bar's own position follows the offset.
  tree->SetOffsetY(-700);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(window, SB_VERT, &info));
  // The bar counts upwards from 0 while the offset goes negative, so the position is the offset
  // with its sign turned.
  EXPECT_EQ(info.nPos, 700);
  EXPECT_EQ(info.nMax, tree->RangeY());
  // Windows lets a bar reach nMax - nPage + 1 at most. With one added to the page this is the
  // range less the client height, 18000 - 201 + 1 = 17800, exactly the furthest offset; without it
  // the bar could go one pixel too far.
  EXPECT_EQ(static_cast<int>(info.nPage), tree->ClientHeight() + 1);
}

TEST_F(TreeWindow, RealWheelAndScrollBarClicksMoveTheOffset) {
  if (!test::HasUnixTool(L"xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // Real input goes to whatever window lies under the pointer, so the form must be in front before
  // the tool clicks.
  ASSERT_TRUE(Foreground(*form));
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  const int step = static_cast<int>(lines * tree->DefaultNodeHeight());
  RECT frame{};
  GetWindowRect(window, &frame);
  // The wheel over the rows (X button 5 turns it towards the user).
  ASSERT_TRUE(test::StartUnixTool(L"xdotool", L"mousemove " + std::to_wstring(frame.left + 60) + L" " +
                                                  std::to_wstring(frame.top + 60) + L" click 5"));
  // The click comes from another process and arrives through the message queue some time later, so
  // the forms are pumped until the offset moves.
  ASSERT_TRUE(PumpForms([&] { return tree->OffsetY() != 0; })) << "no wheel message arrived";
  EXPECT_EQ(tree->OffsetY(), -step);
  // A click on the bar's down arrow: one line.
  const int arrowX = frame.right - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2;
  // Going in by the 2-pixel frame and half the arrow's size hits the middle of the arrow: with a
  // bottom of 300 and an arrow 16 high the click lands at 290.
  const int arrowY = frame.bottom - 2 - GetSystemMetrics(SM_CYVSCROLL) / 2;
  ASSERT_TRUE(test::StartUnixTool(L"xdotool", L"mousemove " + std::to_wstring(arrowX) + L" " +
                                                  std::to_wstring(arrowY) + L" click 1"));
  const int before = tree->OffsetY();
  // A changed offset is not enough: the wait also lasts until the tree has left tsThumbTracking,
  // so the distance is measured once the bar has finished with the click.
  ASSERT_TRUE(PumpForms([&] { return tree->OffsetY() != before && !tree->TreeStates().Contains(tsThumbTracking); }));
  EXPECT_EQ(tree->OffsetY() - before, -tree->ScrollBarOptions().VerticalIncrement());
}

// One row of the selection table: who has the focus, the paint options put on top of the usual
// ones, and the colour expected behind the caption. The name becomes the test's suffix.
struct SelectionCase {
  const char* name;
  bool focused;
  TDTPaintOptions add;
  int expectedColor;  // the system colour index of the highlight; -1: none
};

class TreeSelectionColours : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(TreeSelectionColours, FollowFocusHideSelectionAndPopupMode) {
  const SelectionCase& c = GetParam();
  auto images = MakeSolidImages();
  TTreeForm form(240, 120);
  TDataStringTree& tree = *form.tree;
  DressTree(tree, *images);
  tree.SetImages(nullptr);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toCheckSupport);
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + c.add);
  form.Show();
  tree.SetRootNodeCount(3);
  PDataNode node = tree.GetFirst()->NextSibling;
  tree.SetSelected(node, true);
  tree.SetFocusedNode(node);
  ASSERT_TRUE(Foreground(form));
  if (c.focused)
    tree.SetFocus();
  else
    form.button->SetFocus();
  // The row is printed only once the tree agrees about the focus, because the highlight's colour
  // depends on it.
  ASSERT_TRUE(PumpForms([&] { return tree.Focused() == c.focused; }));
  const Pixels pixels = PrintClient(tree.WindowHandle());
  const TRect text = tree.GetDisplayRect(node, NoColumn, true);
  // Inside the highlight, left of the glyphs (the text margin).
  const TColor at = pixels.ColorAt(text.Left + 2, text.Top + text.Height() / 2);
  // A case without a highlight is expected to show the plain window background at the same spot.
  EXPECT_EQ(at, SystemColorOf(c.expectedColor < 0 ? COLOR_WINDOW : c.expectedColor));
  // Focused highlights show the text in the highlight's text colour: no
  // window-text pixel is left in the row.
  int windowText = 0;
  for (int y = text.Top; y < text.Bottom; ++y)
    for (int x = text.Left; x < text.Right; ++x) windowText += pixels.ColorAt(x, y) == SystemColorOf(COLOR_WINDOWTEXT);
  // The branch goes by the expected colour and not by the focus: in popup mode the unfocused tree
  // is painted like a focused one, so its caption must change colour too. The button-face
  // highlight and the hidden selection keep the window text colour.
  if (c.expectedColor == COLOR_HIGHLIGHT)
    EXPECT_EQ(windowText, 0);
  else
    EXPECT_GT(windowText, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, TreeSelectionColours,
    ::testing::Values(SelectionCase{"Focused", true, {}, COLOR_HIGHLIGHT},
                      SelectionCase{"Unfocused", false, {}, COLOR_BTNFACE},
                      SelectionCase{"HideSelectionUnfocused", false, {toHideSelection}, -1},
                      SelectionCase{"HideSelectionFocused", true, {toHideSelection}, COLOR_HIGHLIGHT},
                      SelectionCase{"AlwaysHideSelection", true, {toAlwaysHideSelection}, -1},
                      SelectionCase{"PopupModeUnfocused", false, {toPopupMode}, COLOR_HIGHLIGHT}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(TreeWindowColumns, BelowTheRowsEveryPixelIsPaintedBesideFullGridLines) {
  TTreeForm form(200, 120);
  TDataStringTree& tree = *form.tree;
  TDataTreeColumn* a = tree.Header().Columns().Add();
  TDataTreeColumn* b = tree.Header().Columns().Add();
  a->SetWidth(60);
  b->SetWidth(50);
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowVertGridLines + toFullVertGridLines);
  form.Show();
  tree.SetRootNodeCount(2);
  const Pixels pixels = PrintClient(tree.WindowHandle());
  const TColor back = SystemColorOf(COLOR_WINDOW);
  const TColor grid = ColorToRGB(tree.Colors().GridLineColor());
  // The area to check starts where the last row ends, so captions and tree lines cannot disturb
  // the comparison.
  const int top = tree.GetDisplayRect(tree.GetLast(nullptr), NoColumn, false).Bottom;
  for (int y = top; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x) {
      const TColor at = pixels.ColorAt(x, y);
      // These are the last pixel columns of the two columns: 60 wide covers 0 to 59, and 50 more
      // ends at 109. The grid line is dotted, so either colour is right there, while elsewhere
      // just the background is.
      if (x == 59 || x == 109)
        ASSERT_TRUE(at == grid || at == back) << "the dotted line ending column at " << x << "," << y;
      else
        ASSERT_EQ(at, back) << x << "," << y;
    }
}

TEST_F(TreeWindow, PrintClientOfAHiddenWindowWithTheVisibilityCheckDrawsNothing) {
  // Hiding the form hides the tree with it, although the tree's own window is not told to hide.
  ShowWindow(form->Handle(), SW_HIDE);
  const Pixels untouched = PrintClient(window, PRF_CLIENT | PRF_CHECKVISIBLE);
  // The picture still holds the fill it had before printing, 0xDEADBE throughout. Without the
  // visibility flag, below, even the last corner is painted over.
  EXPECT_TRUE(std::all_of(untouched.Data.begin(), untouched.Data.end(), [](uint32_t p) { return p == 0xDEADBE; }));
  const Pixels painted = PrintClient(window, PRF_CLIENT);
  EXPECT_NE(painted.At(painted.Width - 1, painted.Height - 1), 0xDEADBEu);
}

// ---- Tree-view queries ----

TEST_F(TreeWindow, GetItemAnswersOnlyWithAHandleAndFillsWhatTheMaskAsks) {
  PDataNode node = tree->GetFirst();  // expanded, with children
  tree->SetSelected(node, true);
  tree->SetFocusedNode(node);
  TVITEMA item{};
  char text[64];
  std::memset(text, 'x', sizeof text);
  item.mask = TVIF_STATE | TVIF_TEXT | TVIF_CHILDREN;
  item.hItem = reinterpret_cast<HTREEITEM>(node);
  item.pszText = text;
  // The limit is smaller than the buffer on purpose: 10 characters leave room for 9 of the caption
  // and the closing zero. The x's written before would show up in the result if that zero were
  // missing.
  item.cchTextMax = 10;
  item.state = 0x1234;
  // Without TVIF_HANDLE the item to describe is not named, so the message must answer 0 and leave
  // both the state and the text buffer as they were.
  EXPECT_EQ(SendMessageW(window, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0) << "no TVIF_HANDLE";
  EXPECT_EQ(item.state, 0x1234u);
  EXPECT_EQ(text[0], 'x');
  item.mask |= TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  EXPECT_EQ(SendMessageW(window, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  // TVIS_FOCUSED is 1, TVIS_SELECTED 2 and TVIS_EXPANDED 0x20, which add up to 0x23.
  EXPECT_EQ(item.state & 0xFF, 0x23u) << "focused, selected, expanded";
  EXPECT_EQ(item.stateMask, 0xFF2Fu);
  EXPECT_EQ(item.cChildren, 3);
  EXPECT_EQ(item.iImage, 0);
  EXPECT_EQ(item.iSelectedImage, 0);
  // The caption in the ANSI code page, cut to the buffer.
  char expected[64] = {};
  const std::wstring caption(kCaption.begin(), kCaption.end());
  WideCharToMultiByte(CP_ACP, 0, caption.c_str(), static_cast<int>(caption.size()), expected, 63, nullptr, nullptr);
  // The comparison takes nine bytes whatever the text is, so it relies on a caption of at least
  // nine characters in the ANSI code page.
  EXPECT_EQ(std::string(text), std::string(expected, 9));
}

TEST_F(TreeWindow, QueriesWithStaleOrForeignHandlesAnswerZero) {
  PDataNode gone = tree->GetFirst()->LastChild;
  TDataStringTree* other = &form->Add<TDataStringTree>();
  other->SetBounds(0, 0, 50, 50);
  other->Handle();
  other->SetRootNodeCount(2);
  PDataNode foreign = other->GetFirst();
  // The node is deleted after the other tree has made its nodes, so none of those can be given the
  // freed address and the two bad handles stay different. From here on gone is just a pointer
  // value, and the tree must reject it without reading through it.
  tree->DeleteNode(gone);
  for (PDataNode bad : {gone, foreign}) {
    TVITEMA item{};
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_CHILDREN;
    item.hItem = reinterpret_cast<HTREEITEM>(bad);
    // The 77 is a marker: finding it again shows that a refused query wrote nothing into the
    // structure.
    item.cChildren = 77;
    EXPECT_EQ(SendMessageW(window, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    EXPECT_EQ(item.cChildren, 77);
    for (WPARAM relation : {TVGN_NEXT, TVGN_PREVIOUS, TVGN_PARENT, TVGN_CHILD, TVGN_NEXTVISIBLE, TVGN_PREVIOUSVISIBLE})
      EXPECT_EQ(SendMessageW(window, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(bad)), 0) << relation;
    RECT r{};
    // TVM_GETITEMRECT expects the item's handle in the first bytes of the rectangle that will take
    // the answer. In a 64-bit build it fills left and top together, and memcpy puts it there
    // without a cast between unrelated types.
    std::memcpy(&r, &bad, sizeof bad);
    EXPECT_EQ(SendMessageW(window, TVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r)), 0);
  }
}

TEST_F(TreeWindow, GetNextItemFollowsTheRelations) {
  PDataNode first = tree->GetFirst();
  PDataNode child = first->FirstChild;
  tree->SetFocusedNode(child);
  // Wraps the message so that handles go in and come out as nodes; an answer of 0 becomes a null
  // pointer.
  auto next = [&](WPARAM relation, PDataNode item) {
    return reinterpret_cast<PDataNode>(SendMessageW(window, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
  };
  EXPECT_EQ(next(TVGN_ROOT, nullptr), first);
  EXPECT_EQ(next(TVGN_NEXT, first), first->NextSibling);
  EXPECT_EQ(next(TVGN_PREVIOUS, first->NextSibling), first);
  EXPECT_EQ(next(TVGN_PARENT, first), nullptr) << "a top-level node has no parent to show";
  EXPECT_EQ(next(TVGN_PARENT, child), first);
  EXPECT_EQ(next(TVGN_CHILD, first), child);
  EXPECT_EQ(next(TVGN_FIRSTVISIBLE, nullptr), first);
  // The visible order goes down into an open node before its next sibling, so the row after the
  // first node is its child.
  EXPECT_EQ(next(TVGN_NEXTVISIBLE, first), child);
  EXPECT_EQ(next(TVGN_PREVIOUSVISIBLE, child), first);
  EXPECT_EQ(next(TVGN_CARET, nullptr), child);
  EXPECT_EQ(next(TVGN_DROPHILITE, nullptr), nullptr);
  EXPECT_EQ(next(TVGN_LASTVISIBLE, nullptr), tree->GetLastVisible(nullptr));
  // These relations start from an item and have no answer without one, unlike the root, the caret
  // and the first or last visible node, which were asked with null above.
  for (WPARAM relation : {TVGN_NEXT, TVGN_PARENT, TVGN_CHILD, TVGN_NEXTVISIBLE}) EXPECT_EQ(next(relation, nullptr), nullptr);
  EXPECT_EQ(next(0x55, first), nullptr);
  // The rectangle of a node, text only or whole.
  RECT r{};
  std::memcpy(&r, &child, sizeof child);
  ASSERT_EQ(SendMessageW(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)), 1);
  const TRect text = tree->GetDisplayRect(child, NoColumn, true);
  EXPECT_EQ(r.left, text.Left);
  EXPECT_EQ(r.top, text.Top);
  EXPECT_EQ(r.right, text.Right);
}

// ---- Window behaviour ----

TEST_F(TreeWindow, AHandlerRaisingWhileTheTreePaintsIsReportedOnceAndThePaintEnds) {
  int reported = 0;
  // The handler belongs to the whole application and refers to a local counter, so it has to be
  // taken off again before the test returns.
  Application().OnException = [&](const std::exception*) { ++reported; };
  auto getText = tree->OnGetText;
  tree->OnGetText = [](TCustomDataStringTree&, PDataNode, TColumnIndex, TDSTTextType, std::u16string&) {
    throw EDataTreeError("no text for this node", 0);
  };
  UpdateWindow(window);  // whatever showing the form left to paint
  // The throwing handler was in place during the update above and may have been reported there
  // already, so the count starts afresh.
  reported = 0;
  InvalidateRect(window, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT directly and returns after it has been handled, so the count can
  // be read at once. A window left invalid would be sent WM_PAINT again with each pass of the
  // message loop.
  UpdateWindow(window);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "the window is left validated, not painted again and again";
  EXPECT_FALSE(tree->TreeStates().Contains(tsPainting));
  tree->OnGetText = getText;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  EXPECT_EQ(reported, 1) << "painting works again";
  Application().OnException = nullptr;
}

TEST_F(TreeWindow, DialogCodeAndTabs) {
  EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), 129);
  // The answer grows by 2, which is DLGC_WANTTAB; the 129 before it is DLGC_WANTARROWS, 1, and
  // DLGC_WANTCHARS, 128.
  tree->SetWantTabs(true);
  EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), 131);
}

TEST_F(TreeWindow, TheHeaderLivesInTheNonClientAreaAndAPressOnItFocusesTheTree) {
  // The height is set while the header is still hidden, so the client area measured next is the
  // one without it, and showing the header must take away exactly 22 pixels.
  tree->Header().SetHeight(22);
  RECT before{};
  GetClientRect(window, &before);
  tree->Header().SetOptions(tree->Header().Options() + hoVisible);
  RECT after{};
  GetClientRect(window, &after);
  EXPECT_EQ(after.bottom, before.bottom - 22);
  RECT frame{};
  GetWindowRect(window, &frame);
  const SIZE edge{GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE)};
  // The point lies 5 pixels below the frame, inside the 22 of the header, while the one tested 30
  // below is past it. Both are screen coordinates, as non-client messages expect.
  const LPARAM onHeader = MAKELPARAM(frame.left + 40, frame.top + edge.cy + 5);
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, onHeader), HTBORDER);
  EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(frame.left + 40, frame.top + edge.cy + 30)), HTCLIENT);
  ASSERT_TRUE(Foreground(*form));
  form->button->SetFocus();
  ASSERT_FALSE(tree->Focused());
  // The focus was on the button just before, so this press alone must bring it to the tree.
  SendMessageW(window, WM_NCLBUTTONDOWN, HTBORDER, onHeader);
  EXPECT_TRUE(tree->Focused());
}

TEST_F(TreeWindow, FlatBevelAndBorderBand) {
  tree->SetBevelKind(bkFlat);
  tree->SetBevelEdges({beLeft, beTop});
  tree->SetBorderWidth(3);
  tree->Header().SetOptions(tree->Header().Options() + hoVisible);
  tree->UpdateHeaderRect();
  const int edge = GetSystemMetrics(SM_CXEDGE);
  // Frame (client edge), then the bevel (inner and outer, 1 each), then 3.
  EXPECT_EQ(tree->HeaderRect().left, edge + 2 + 3);
  EXPECT_EQ(tree->HeaderRect().top, GetSystemMetrics(SM_CYEDGE) + 2 + 3);
  // The band between bevel and client takes BorderColor.
  tree->Colors().SetBorderColor(0x00336699);
  RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetWindowDC(window);
  // The sample is the middle one of the band's three pixels: with an edge of 2 the band covers 4
  // to 6 and column 5 is read, in coordinates of the whole window.
  const COLORREF band = GetPixel(dc, edge + 2 + 1, 60);
  ReleaseDC(window, dc);
  if (band == CLR_INVALID) GTEST_SKIP() << "the window's pixels cannot be read";
  EXPECT_EQ(band, 0x00336699u);
}

TEST_F(TreeWindow, MiddleClickWithoutMovingPansUntilTheNextClick) {
  const LPARAM at = MAKELPARAM(100, 100);
  // The press sets the point from which panning is measured. The release at the same point must
  // not end it, because no movement took place in between.
  SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, at);
  EXPECT_TRUE(tree->TreeStates().Contains(tsWheelPanning));
  ASSERT_NE(tree->PanningWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(tree->PanningWindow()));
  SendMessageW(window, WM_MBUTTONUP, 0, at);
  EXPECT_TRUE(tree->Panning()) << "click mode goes on after the release";
  EXPECT_FALSE(tree->TreeStates().Contains(tsWheelPanning));
  // Moving below the anchor scrolls down by the distance beyond 8 pixels.
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(100, 140));
  EXPECT_EQ(tree->ScrollDirections(), TScrollDirections{sdDown});
  tree->DoAutoScroll(100, 140);
  // The pointer is 40 pixels below the anchor, and the first 8 do not count: 100 - 140 + 8 gives
  // an offset of -32.
  EXPECT_EQ(tree->OffsetY(), 100 - 140 + 8);
  // The second press ends the mode instead of starting a new one, and the panning window has to go
  // with it.
  SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, at);
  EXPECT_FALSE(tree->Panning());
  EXPECT_EQ(tree->PanningWindow(), nullptr);
}

TEST_F(TreeWindow, LosingTheFocusEndsPanningAndDropsPendingWork) {
  ASSERT_TRUE(Foreground(*form));
  tree->SetFocus();
  SendMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 100));
  ASSERT_TRUE(tree->Panning());
  // The three states are put in directly, without the mouse input that would lead to them, to see
  // which of them the loss of focus removes.
  tree->DoStateChange({tsEditPending, tsOLEDragPending, tsDrawSelPending});
  form->button->SetFocus();
  EXPECT_FALSE(tree->Panning());
  EXPECT_FALSE(tree->TreeStates().Contains(tsEditPending));
  EXPECT_FALSE(tree->TreeStates().Contains(tsOLEDragPending));
  EXPECT_TRUE(tree->TreeStates().Contains(tsDrawSelPending)) << "a rubber band goes with WM_CANCELMODE only";
  SendMessageW(window, WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(tree->TreeStates().Contains(tsDrawSelPending));
}

TEST(TreeWindowTeardown, NodesAreFreedByTheWindowClassItself) {
  // The window class does its part of the teardown in its own destructor:
  // handlers of the freed nodes still see the window class, not a tree
  // half taken apart.
  int freed = 0, asWindowClass = 0;
  {
    // The inner scope destroys the form, and the tree with it, while the counters captured by the
    // handler still exist.
    TTreeForm form(200, 100);
    TDataStringTree& tree = *form.tree;
    form.Show();
    tree.SetRootNodeCount(5);
    tree.OnFreeNode = [&](TBaseDataTree& sender, PDataNode) {
      ++freed;
      // While a base class destructor runs, the object has already become that base class, so this
      // cast would give null. Both counters reaching 5 shows that the nodes went before the window
      // class was taken down.
      if (dynamic_cast<TDataStringTree*>(&sender)) ++asWindowClass;
    };
  }
  EXPECT_EQ(freed, 5);
  EXPECT_EQ(asWindowClass, 5);
}

TEST(TreeWindowActions, TheStandardEditActionsServeTheFocusedTree) {
  TTreeForm form(200, 120);
  TDataStringTree& tree = *form.tree;
  form.Show();
  tree.SetRootNodeCount(4);
  TUniEditCut cut;
  TUniEditCopy copy;
  TUniEditPaste paste;
  TUniEditDelete remove;
  TUniEditSelectAll selectAll;
  ASSERT_TRUE(test::Foreground(form));
  tree.SetFocus();
  ASSERT_TRUE(test::PumpForms([&] { return tree.Focused(); }));
  // The clipboard is shared by the whole session, and something left on it by another program
  // could enable the paste action.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // Enabled holds what the last Update found, so the actions are updated again after each change
  // that is to be judged.
  for (TUniAction* a : std::initializer_list<TUniAction*>{&cut, &copy, &paste, &remove, &selectAll}) a->Update();
  EXPECT_FALSE(cut.Enabled()) << "nothing selected";
  EXPECT_FALSE(remove.Enabled());
  EXPECT_FALSE(paste.Enabled()) << "nothing on the clipboard the tree can take";
  EXPECT_FALSE(paste.Execute()) << "a paste of nothing reports that it did nothing";
  EXPECT_FALSE(selectAll.Enabled()) << "without multiple selection";
  // (Switching multiple selection on empties the selection: first.)
  tree.TreeOptions().SetSelectionOptions(tree.SelectionOptions() + toMultiSelect);
  tree.SetSelected(tree.GetFirst(), true);
  for (TUniAction* a : std::initializer_list<TUniAction*>{&cut, &copy, &remove, &selectAll}) a->Update();
  EXPECT_TRUE(remove.Enabled());
  EXPECT_FALSE(copy.Enabled()) << "the tree offers no clipboard format";
  tree.ClipboardFormats().Add("Unicode text");
  // The newly added format alone must enable copying; the selection has not changed since the last
  // update.
  copy.Update();
  EXPECT_TRUE(copy.Enabled());
  EXPECT_TRUE(selectAll.Enabled());
  EXPECT_TRUE(selectAll.Execute());
  EXPECT_EQ(tree.SelectionCount(), 4);
  // Copied with the tree's own data, the nodes can be pasted back.
  tree.ClipboardFormats().Add("Data Tree Data");
  EXPECT_TRUE(copy.Execute());
  paste.Update();
  EXPECT_TRUE(paste.Enabled());
  // With no node focused the paste has no target node, and the copies land at the top level, which
  // makes 4 nodes into 8.
  tree.SetFocusedNode(nullptr);
  EXPECT_TRUE(paste.Execute());
  EXPECT_EQ(tree.RootNodeCount(), 8u) << "the four copied nodes pasted at the end";
  tree.ClearSelection();
  // Leaves just the pasted nodes, index 4 to 7, selected and takes the selection off the others,
  // so the deletion brings the count back to 4.
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n)) tree.SetSelected(n, n->Index >= 4);
  ASSERT_TRUE(remove.Execute());
  EXPECT_EQ(tree.RootNodeCount(), 4u);
  selectAll.Execute();
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
  EXPECT_FALSE(remove.Execute()) << "a read-only tree deletes nothing";
  EXPECT_EQ(tree.RootNodeCount(), 4u);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() - toReadOnly);
  EXPECT_TRUE(remove.Execute());
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_FALSE(remove.Execute()) << "nothing left to delete";
  // Without the focus the tree leaves the actions to the edit fields.
  form.button->SetFocus();
  paste.Update();
  EXPECT_FALSE(paste.Enabled());
}

// The clipboard messages answer 0 when they did what they ask and 1 when the
// tree could not (nothing selected, no format to offer, nothing it can
// take, read-only); what the tree could not replace stays on the clipboard.
TEST(TreeWindowActions, TheClipboardMessagesAnswerWhetherTheTreeDidThem) {
  TTreeForm form(200, 120);
  TDataStringTree& tree = *form.tree;
  form.Show();
  tree.SetRootNodeCount(3);
  HWND window = tree.WindowHandle();
  // The text is put there first to show that a copy or cut that fails does not empty the clipboard
  // on its way.
  test::SetClipboardText(u"the user's text");
  tree.SetSelected(tree.GetFirst(), true);
  EXPECT_EQ(SendMessageW(window, WM_COPY, 0, 0), 1) << "a tree without formats copies nothing";
  EXPECT_EQ(SendMessageW(window, WM_CUT, 0, 0), 1) << "nor cuts";
  EXPECT_EQ(test::ClipboardText(), u"the user's text");
  EXPECT_EQ(tree.RootNodeCount(), 3u);
  tree.ClearSelection();
  tree.ClipboardFormats().Add("Data Tree Data");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // A row of the table: before prepares the tree, then the message is sent and its answer and the
  // number of top-level nodes are compared. The rows build on one another, so their order cannot
  // be changed freely.
  struct Step {
    const char* what;
    std::function<void()> before;
    UINT message;
    LRESULT answer;
    unsigned nodesAfter;
  };
  // The fourth row puts a node on the clipboard and the fifth adds it as the fourth node, hence 4
  // from there on. The read-only option set in the sixth row stays for the last two, where copying
  // still works because it changes nothing in the tree.
  const Step steps[] = {
      {"copy of nothing", [] {}, WM_COPY, 1, 3},
      {"cut of nothing", [] {}, WM_CUT, 1, 3},
      {"paste of an empty clipboard", [] {}, WM_PASTE, 1, 3},
      {"copy of a node", [&] { tree.SetSelected(tree.GetFirst(), true); }, WM_COPY, 0, 3},
      {"paste of it", [&] { tree.SetFocusedNode(nullptr); }, WM_PASTE, 0, 4},
      {"cut, read-only", [&] { tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly); }, WM_CUT, 1,
       4},
      {"paste, read-only", [] {}, WM_PASTE, 1, 4},
      {"copy, read-only", [] {}, WM_COPY, 0, 4},
  };
  for (const Step& step : steps) {
    step.before();
    EXPECT_EQ(SendMessageW(window, step.message, 0, 0), step.answer) << step.what;
    EXPECT_EQ(tree.RootNodeCount(), step.nodesAfter) << step.what;
  }
}

// ---- Process-wide set-up ----

TEST(TreeProcessSetUp, FormatsImagesAndOleComeFromTheSystem) {
  TTreeForm form(100, 100);  // the first tree runs the set-up
  const TTreeGlobals& globals = TreeGlobals();
  ASSERT_TRUE(globals.Initialized);
  // Registering a name again returns the number it already has, so equality shows that the set-up
  // used this very name. For the reference format, below, the number is turned back into its name
  // instead.
  EXPECT_EQ(globals.FormatTreeData, RegisterClipboardFormatW(L"Data Tree Data"));
  EXPECT_EQ(globals.FormatHtml, RegisterClipboardFormatW(L"HTML Format"));
  wchar_t name[64] = {};
  ASSERT_GT(GetClipboardFormatNameW(globals.FormatTreeReference, name, 64), 0);
  EXPECT_STREQ(name, L"Data Tree Reference");
  EXPECT_TRUE(globals.OleInitialized);
  EXPECT_TRUE(globals.PlatformIsNT);
  for (int kind : {ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckSystem, ckSystemFlat}) {
    TCustomImageList* list = TreePlatform().CheckImages(kind);
    ASSERT_NE(list, nullptr) << kind;
    EXPECT_EQ(list->Count(), 25) << kind;
  }
  EXPECT_EQ(TreePlatform().CheckImages(ckSystem)->Width(), GetSystemMetrics(SM_CXMENUCHECK) + 3);
  ASSERT_NE(TreePlatform().UtilityImages(), nullptr);
  EXPECT_EQ(TreePlatform().UtilityImages()->Count(), 9);
  EXPECT_EQ(form.tree->CheckImages(), TreePlatform().CheckImages(ckLightCheck));
}

TEST(TreeProcessSetUp, AMissingPictureIsNamed) {
  TImageList list(16, 16);
  try {
    // The message must name the missing picture. An exception of another type is not caught here
    // and would fail the test as well.
    LoadImagesFromResource(list, "DT_NO_SUCH_PICTURE", true);
    FAIL() << "a missing picture must fail";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Internal image \"DT_NO_SUCH_PICTURE\" is missing or corrupt.");
  }
}

TEST(TreeProcessSetUp, ChangedSystemColoursReloadTheCheckImages) {
  TTreeForm form(200, 60);
  TDataStringTree& tree = *form.tree;
  // The check images of the tree's own lists, not the visual style's.
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toThemeAware);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode node, TDataNodeInitStates&) {
    node->CheckType = ctCheckBox;
  };
  form.Show();
  tree.SetRootNodeCount(1);
  const TRect text = tree.GetDisplayRect(tree.GetFirst(), NoColumn, true);
  // Inside the box: the window colour.
  const int x = text.Left - 18 + 8, y = text.Top + 9;
  // The test depends on this spot showing the window colour before the change: half of the
  // 16-pixel box across and half of an 18-pixel row down.
  ASSERT_EQ(PrintClient(tree.WindowHandle()).ColorAt(x, y), SystemColorOf(COLOR_WINDOW));
  const int element = COLOR_WINDOW;
  // The former colour is kept because SetSysColors changes it for the whole desktop, not just for
  // this program.
  const COLORREF former = GetSysColor(COLOR_WINDOW);
  const COLORREF changed = RGB(250, 240, 200);
  if (!SetSysColors(1, &element, &changed) || GetSysColor(COLOR_WINDOW) != changed)
    GTEST_SKIP() << "the system colours cannot be changed here";
  SendMessageW(tree.WindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  const TColor inside = PrintClient(tree.WindowHandle()).ColorAt(x, y);
  // The pixel has been taken by now, so the desktop gets its colour back before the result is
  // judged. The second WM_SYSCOLORCHANGE makes the tree reload its images for the restored colour.
  SetSysColors(1, &element, &former);
  SendMessageW(tree.WindowHandle(), WM_SYSCOLORCHANGE, 0, 0);
  EXPECT_EQ(inside, static_cast<TColor>(changed));
}

// ---- Drawing straight into row pixels ----

// A 32-bit top-down section of w by h pixels in a memory context.
struct Section {
  // The section has to be selected into the context before GDI can draw on it; the bitmap found
  // there before is kept for the destructor. The fill is written straight into the section's
  // memory.
  Section(int w, int h, uint32_t fill) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateSection32(w, h, &bits);
    old = SelectObject(dc, bitmap);
    std::fill(bits, bits + size_t(w) * size_t(h), fill);
  }
  ~Section() {
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The negative height tells that the rows run from the top down, as At also assumes.
  TPixelSurface Surface() const { return {reinterpret_cast<uint8_t*>(bits), width, -height}; }
  // Rows of 32-bit pixels need no padding, so the width is also the step from row to row. The top
  // byte is masked off because GDI does not keep it meaningful.
  uint32_t At(int x, int y) const { return bits[size_t(y) * size_t(width) + x] & 0xFFFFFF; }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t* bits = nullptr;
};

TEST(TreeRowPixels, ImagesDrawnStraightIntoRowsMatchTheImageList) {
  TImageList list(16, 16);
  TPixelImage picture(16, 16, ColorToPixel(clFuchsia));
  picture.Transparent = true;
  // The two rectangles leave a border of the transparent fuchsia, where the background must shine
  // through. The second lies inside the first and has to be filled after it.
  picture.Fill({2, 3, 14, 12}, 0x2A9ED8);
  picture.Fill({5, 5, 9, 9}, 0x103050);
  list.Add(picture);
  ASSERT_NE(list.Picture(0), nullptr);
  TGdiResources resources;
  Section fast(40, 20, 0x00E0F0FF), slow(40, 20, 0x00E0F0FF);
  {
    // The canvas lives in its own scope, so it is finished with the context before the pixels are
    // compared.
    TGdiCanvas canvas(fast.dc, resources);
    const TPixelSurface pixels = fast.Surface();
    canvas.SetPixels(&pixels);
    canvas.DrawImage(list, 0, 7, 2, TImageDrawStyle{});
  }
  ImageList_DrawEx(list.Handle(), 0, slow.dc, 7, 2, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
  // GDI may hold back drawing calls in a batch, and reading the section's memory before they are
  // flushed could show the old pixels.
  GdiFlush();
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(fast.At(x, y), slow.At(x, y)) << x << "," << y;
}

TEST(TreeRowPixels, ThemedPartsFromTheCacheLookAsTheStyleDrawsThem) {
  TTreeForm form(100, 60);
  form.Show();
  TGdiResources resources;
  resources.OpenThemes(form.tree->WindowHandle());
  if (!resources.Theme(tcButton)) GTEST_SKIP() << "no visual style is in use";
  for (int state : {1, 5, 9}) {
    Section cached(30, 20, 0x00FFFFFF), direct(30, 20, 0x00FFFFFF);
    {
      TGdiCanvas canvas(cached.dc, resources);
      const TPixelSurface pixels = cached.Surface();
      canvas.SetPixels(&pixels);
      // The part must really have been drawn by the canvas; otherwise the comparison would just
      // report a mass of differing pixels.
      ASSERT_TRUE(canvas.DrawThemePart(tcButton, BP_CHECKBOX_PART, state, {3, 2, 20, 18}));
    }
    const RECT r{3, 2, 20, 18};
    DrawThemeBackground(resources.Theme(tcButton), direct.dc, BP_CHECKBOX_PART, state, &r, nullptr);
    GdiFlush();
    // The three colour bytes are compared one by one and may differ by up to 2, since blending by
    // two routes can round differently: 0x80 against 0x82 passes, 0x83 does not.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        for (int shift = 0; shift < 24; shift += 8)
          ASSERT_NEAR(int((cached.At(x, y) >> shift) & 0xFF), int((direct.At(x, y) >> shift) & 0xFF), 2)
              << "state " << state << " at " << x << "," << y;
  }
}

// ---- Tools on device contexts ----

TEST(TreeDeviceTools, WideTextLinesAndMeasures) {
  HDC dc = CreateCompatibleDC(nullptr);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // Lines are counted by their breaks: a return with a line feed is one break, two returns are
  // two, and U+2028 and a line feed break as well. The literal with \x2028 is written in two parts
  // because the letters a after it would otherwise be read as more hexadecimal digits.
  struct Case {
    const wchar_t* text;
    int lines;
    const wchar_t* widest;
  } cases[] = {{L"a\r\na", 2, L"a"},
               {L"a\r\ra", 3, L"a"},  // two carriage returns: the middle line is empty
               {L"aa", 1, L"aa"},
               {L"a\x2028" L"aaa\na", 3, L"aaa"}};
  for (const Case& c : cases) {
    RECT r{0, 0, 500, 10};
    // With DT_CALCRECT nothing is drawn; the measured size replaces the right edge of 500 and the
    // bottom of 10 that the rectangle starts with.
    DrawWideText(dc, c.text, static_cast<int>(wcslen(c.text)), r, DT_CALCRECT, true);
    EXPECT_EQ(r.bottom, c.lines * metrics.tmHeight) << c.lines;
    SIZE widest{};
    GetTextExtentPoint32W(dc, c.widest, static_cast<int>(wcslen(c.widest)), &widest);
    EXPECT_EQ(r.right, widest.cx) << "the widest line";
  }
  DeleteDC(dc);
}

TEST(TreeDeviceTools, BlendingNeeds32BitBitmaps) {
  HDC screen = GetDC(nullptr);
  Section target(4, 4, 0x00646464);
  // In this mode the colour takes the place of a source, so the source context can be null. At an
  // alpha of 255 nothing of the target's grey is left.
  AlphaBlend(nullptr, target.dc, {0, 0, 4, 4}, {0, 0}, bmConstantAlphaAndColor, 255, 0x000000);
  EXPECT_EQ(target.At(0, 0), 0u) << "blended towards black";
  // Returns the failure's message so that it can be compared, or a text that matches neither
  // expected message if the blending goes through.
  auto failure = [&](HDC source) -> std::string {
    try {
      AlphaBlend(source, target.dc, {0, 0, 4, 4}, {0, 0}, bmConstantAlpha, 128, 0);
    } catch (const EAssertionFailed& e) {
      return e.what();
    }
    return "no failure";
  };
  // A 24-bit section, and a context with no section at all.
  BITMAPINFO info = Section32Info(4, 4);
  info.bmiHeader.biBitCount = 24;
  void* bits24 = nullptr;
  HBITMAP b24 = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits24, nullptr, 0);
  HDC source = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(source, b24);
  EXPECT_EQ(failure(source), "Alpha blending error: bitmap must use 32 bpp.");
  // Puts back the bitmap the memory context was created with, which is no section and so has no
  // pixels to reach. It also frees the 24-bit section to be deleted below.
  SelectObject(source, old);
  EXPECT_EQ(failure(source), "Alpha blending DC error: no bitmap available.");
  DeleteDC(source);
  DeleteObject(b24);
  ReleaseDC(nullptr, screen);
}

}  // namespace
}  // namespace qym::tree::testing
