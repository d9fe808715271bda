// Painting the tree onto a recording surface: where buttons, lines and
// text go, which colours selections take, which rows a drag picture keeps,
// the area below the rows, drop marks, and display rectangles.
#include <gtest/gtest.h>

#include "controls/tree/draw_tree.h"
#include "controls/tree/tree_globals.h"
#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

struct ButtonXCase {
  uint32_t indent;
  int indentSize;
  int expected;
};

// Indents 18 and 20 together pin the rounding down. Cutting off 4.5 and 5.5 gives 4 and 5,
// rounding halves up gives 5 and 6, and rounding halves to the even neighbour gives the expected 4
// and 6.
TEST(TreePaint, ButtonXRoundsHalvesToTheEvenNeighbour) {
  // IndentSize * Indent + round((Indent - 9) / 2) - Indent.
  const ButtonXCase cases[] = {
      {18, 1, 4},   // 18 + round(4.5) - 18: the half goes to 4
      {18, 2, 22},  // one level deeper
      {18, 0, -14},
      {20, 1, 6},   // round(5.5) = 6
      {22, 1, 6},   // round(6.5) = 6
      {21, 1, 6},
      {16, 1, 4},   // round(3.5) = 4
      {14, 1, 2},   // round(2.5) = 2
  };
  WindowTree tree;
  for (const ButtonXCase& c : cases) {
    tree.SetIndent(c.indent);
    EXPECT_EQ(tree.ButtonX(c.indentSize), c.expected) << "indent " << c.indent << " size " << c.indentSize;
  }
}

// The meaning of align depends on the alignment: a percentage of the free height for
// naProportional, a distance in pixels from the top or the bottom edge for the others.
struct VAlignCase {
  const char* name;
  TDTNodeAlignment alignment;
  int align;
  int nodeHeight;
  bool images;   // a 16-pixel image list
  bool buttons;  // toShowButtons (9-pixel buttons)
  int expected;  // the centre line, from the row's top
};

class NodeVAlignCases : public ::testing::TestWithParam<VAlignCase> {};

TEST_P(NodeVAlignCases, CentreLine) {
  const VAlignCase& c = GetParam();
  WindowTree tree;
  FakeImageList images(16, 16, 4);
  if (c.images) tree.SetImages(&images);
  if (!c.buttons) tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toShowButtons);
  tree.SetNodeAlignment(c.alignment);
  tree.SetRootNodeCount(1);
  PDataNode node = tree.GetFirst();
  // The value is written straight into the record, and the row height is passed to NodeVAlign as
  // an argument, so the row itself need not be resized.
  node->Align = static_cast<uint8_t>(c.align);
  EXPECT_EQ(tree.NodeVAlign(node, c.nodeHeight), c.expected);
}

// The proportional cases are MulDiv(height - picture, align, 100) plus half the picture, and
// MulDiv rounds to the nearest number. For buttons, (18 - 9) * 50 / 100 = 4.5 becomes 5, plus 4.
// With no picture, 30 * 33 / 100 = 9.9 becomes 10. From the bottom, 18 - 5 = 13.
INSTANTIATE_TEST_SUITE_P(
    Tree, NodeVAlignCases,
    ::testing::Values(
        // Proportional: the images' height, else the buttons', else none.
        VAlignCase{"ProportionalImages", naProportional, 50, 18, true, true, 1 + 8},
        VAlignCase{"ProportionalImagesTop", naProportional, 0, 30, true, true, 8},
        VAlignCase{"ProportionalButtons", naProportional, 50, 18, false, true, 5 + 4},
        VAlignCase{"ProportionalButtonsBottom", naProportional, 100, 18, false, true, 9 + 4},
        VAlignCase{"ProportionalBare", naProportional, 50, 17, false, false, 9},
        VAlignCase{"ProportionalBareThird", naProportional, 33, 30, false, false, 10},
        VAlignCase{"FromTop", naFromTop, 5, 18, true, true, 5},
        VAlignCase{"FromBottom", naFromBottom, 5, 18, true, true, 13},
        VAlignCase{"FromBottomAtTheTop", naFromBottom, 18, 18, false, false, 0}),
    [](const ::testing::TestParamInfo<VAlignCase>& info) { return std::string(info.param.name); });

// Measured from the bottom, 18 - 19 = -1 lies above the row and is refused. The table above holds
// the last accepted value, 18, which gives 0.
TEST(TreePaint, AnAlignmentBelowTheRowFromTheBottomIsARangeError) {
  WindowTree tree;
  tree.SetNodeAlignment(naFromBottom);
  tree.SetRootNodeCount(1);
  tree.GetFirst()->Align = 19;
  EXPECT_THROW(tree.NodeVAlign(tree.GetFirst(), 18), ERangeError);
}

class TreePainting : public ::testing::Test {
 protected:
  // NameNodes supplies texts such as "Node 0.1" for the second top-level node. These have eight
  // characters, which is where the width of 8 * kCharWidth in the tests comes from.
  void SetUp() override {
    NameNodes(tree);
    tree.SetRootNodeCount(4);
    first = tree.GetFirst();
  }
  std::vector<DrawCall> TextOf(const RecordingCanvas& c, const char16_t* text) { return c.TextCalls(text); }

  WindowTree tree;
  PDataNode first = nullptr;
};

TEST_F(TreePainting, RowsGoWhereTheirDisplayRectanglesAre) {
  // The children are created but the node stays collapsed, so there is a button to draw and still
  // just four rows.
  tree.SetChildCount(first, 2);
  RecordingCanvas canvas = tree.PaintClient();
  // The button of the first row: ButtonX from the left, 5 pixels from the
  // top (centre line 9 = MulDiv(18 - 9, 50, 100) + 4, less half the button).
  std::vector<DrawCall> pictures = canvas.Of("picture");
  ASSERT_EQ(pictures.size(), 1u) << "only the first node has children";
  EXPECT_EQ(pictures[0].Picture, &tree.PlusBitmap());
  EXPECT_EQ(pictures[0].Rect, (TRect{4, 5, 13, 14}));
  // Each text starts one text margin right of its node's text rectangle.
  int row = 0;
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextVisible(n), ++row) {
    // The expected place comes from GetDisplayRect and not from fixed numbers, so painting and the
    // rectangle calculation are held to the same layout.
    const TRect r = tree.GetDisplayRect(n, NoColumn, true);
    std::vector<DrawCall> texts = canvas.TextCalls(tree.GetText(n, NoColumn));
    ASSERT_EQ(texts.size(), 1u) << row;
    EXPECT_EQ(texts[0].Rect.Left, r.Left + tree.TextMargin()) << row;
    EXPECT_EQ(texts[0].Rect.Top, r.Top) << row;
    EXPECT_EQ(texts[0].Rect.Bottom, r.Bottom) << row;
    EXPECT_EQ(r.Width(), 2 * tree.TextMargin() + 8 * kCharWidth) << "the text's measured width";
  }
  EXPECT_EQ(row, 4);
  // Four rows of 18 and the rest of the 90 pixels below them.
  std::vector<DrawCall> copies = canvas.Of("copy");
  // Each row ends in one copy to the target, and the area below the rows in one more. The fourth
  // row covers 3 * 18 = 54 to 72.
  ASSERT_EQ(copies.size(), 5u);
  EXPECT_EQ(copies[3].Rect, (TRect{0, 54, 200, 72}));
  EXPECT_EQ(copies[4].Rect, (TRect{0, 72, 200, 90}));
}

TEST_F(TreePainting, AWindowStartingInsideARowPaintsTheWholeRow) {
  RecordingCanvas canvas;
  // The window starts at 25, inside the second row, which covers 18 to 36. Relative to the target
  // that row lies at 18 - 25 = -7 to 11 and is painted whole, leaving the clipping to the target.
  tree.PaintTree(canvas, {0, 25, 200, 60}, {0, 0}, ScreenPaintFlags);
  std::vector<DrawCall> copies = canvas.Of("copy");
  ASSERT_GE(copies.size(), 1u);
  EXPECT_EQ(copies[0].Rect, (TRect{0, -7, 200, 11})) << "the second row starts 7 pixels above the window";
}

TEST_F(TreePainting, LineImagesFollowTheSiblings) {
  tree.SetChildCount(first, 2);
  tree.SetExpanded(first, true);
  PDataNode a1 = first->FirstChild, a2 = first->LastChild;
  PDataNode last = tree.GetLast(nullptr);
  int level = 0;
  // The first row has nothing above it, so its line runs down and right. A child gets an extra
  // leading column, a straight line for its parent, which has siblings below. The last of a group
  // ends in a corner.
  EXPECT_EQ(tree.LineImageOf(first, level), (TLineImage{ltBottomRight}));
  EXPECT_EQ(tree.LineImageOf(a1, level), (TLineImage{ltTopDown, ltTopDownRight}));
  EXPECT_EQ(tree.LineImageOf(a2, level), (TLineImage{ltTopDown, ltTopRight}));
  EXPECT_EQ(tree.LineImageOf(last, level), (TLineImage{ltTopRight}));
  // Reducing the count to 1 leaves first in place with its children, now without neighbours above
  // or below, so a short line to the right is all that remains.
  tree.SetRootNodeCount(1);
  EXPECT_EQ(tree.LineImageOf(tree.GetFirst(), level), (TLineImage{ltRight})) << "first and last at once";
  // Without toShowRoot the top level has no line column of its own, so a child's image is one
  // column shorter than before.
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toShowRoot);
  EXPECT_EQ(tree.LineImageOf(tree.GetFirst(), level), (TLineImage{}));
  EXPECT_EQ(tree.LineImageOf(tree.GetFirst()->FirstChild, level), (TLineImage{ltTopDownRight}));
}

TEST_F(TreePainting, RowsPaintedFromTheTopDrawTheSameLinesAsRowsPaintedAlone) {
  // A deeper tree: the line image is carried from row to row while painting.
  tree.SetChildCount(first, 3);
  tree.SetExpanded(first, true);
  tree.SetChildCount(first->FirstChild, 2);
  tree.SetExpanded(first->FirstChild, true);
  tree.SetChildCount(first->LastChild, 1);
  tree.SetExpanded(first->LastChild, true);
  // The open tree has 4 + 3 + 2 + 1 = 10 rows of 18 pixels, which is 180 in all, so the client
  // area must be higher than its usual 90 for them to be painted in one go.
  tree.SetBounds(200, 400);
  tree.UpdateScrollBars(true);  // as a window does when it is sized
  ASSERT_EQ(tree.OffsetY(), 0);
  RecordingCanvas all = tree.PaintClient();
  int row = 0;
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextVisible(n), ++row) {
    RecordingCanvas alone;
    // The window covers a single row and the target point is that row's own place, so the
    // rectangles can be compared with the full painting without shifting them.
    tree.PaintTree(alone, {0, row * 18, 200, row * 18 + 18}, {0, row * 18}, ScreenPaintFlags);
    std::vector<TRect> together, single;
    for (const DrawCall& c : all.Of("pattern"))
      if (c.Rect.Top >= row * 18 && c.Rect.Top < row * 18 + 18) together.push_back(c.Rect);
    for (const DrawCall& c : alone.Of("pattern")) single.push_back(c.Rect);
    EXPECT_EQ(together, single) << "row " << row;
    // Two empty lists would also be equal, so this makes sure that lines were drawn at all.
    EXPECT_FALSE(single.empty()) << "row " << row;
  }
  EXPECT_EQ(row, 10);
}

TEST_F(TreePainting, BandsTakeThePlaceOfTreeLinesInBandMode) {
  // A (open: a1, a2), B, C, D.
  tree.SetChildCount(first, 2);
  tree.SetExpanded(first, true);
  tree.SetLineMode(lmBands);
  // Collects the bands that start within one row. They are sorted by position, so the checks
  // depend on where bands lie and not on the order of drawing.
  auto bandsOfRow = [](const RecordingCanvas& canvas, int row) {
    std::vector<TRect> out;
    for (const DrawCall& c : canvas.Of("pattern"))
      if (c.Rect.Top >= row * 18 && c.Rect.Top < row * 18 + 18) out.push_back(c.Rect);
    std::sort(out.begin(), out.end(), [](const TRect& a, const TRect& b) {
      return std::tie(a.Left, a.Top, a.Right, a.Bottom) < std::tie(b.Left, b.Top, b.Right, b.Bottom);
    });
    return out;
  };
  // Bands are one pixel thick and start at multiples of the indent, 18. A closing band is 19 wide,
  // as in 18 to 37, so that it reaches over the edge of the next level.
  const RecordingCanvas canvas = tree.PaintClient();
  for (const DrawCall& c : canvas.Of("pattern")) EXPECT_EQ(c.Color, tree.Colors().GridLineColor());
  // An open node with children: a band down its left edge.
  EXPECT_EQ(bandsOfRow(canvas, 0), (std::vector<TRect>{{0, 0, 1, 18}}));
  // a1: its parent's band goes on; its own closes at its bottom.
  EXPECT_EQ(bandsOfRow(canvas, 1), (std::vector<TRect>{{0, 18, 1, 36}, {18, 18, 19, 36}, {18, 35, 37, 36}}));
  // a2, the last child: both levels close at its bottom.
  EXPECT_EQ(bandsOfRow(canvas, 2),
            (std::vector<TRect>{{0, 36, 1, 54}, {0, 53, 19, 54}, {18, 36, 19, 54}, {18, 53, 37, 54}}));
  // B, closed, between siblings.
  EXPECT_EQ(bandsOfRow(canvas, 3), (std::vector<TRect>{{0, 54, 1, 72}, {0, 71, 19, 72}}));
  // Bands are grid lines: a picture without grid lines has none.
  EXPECT_TRUE(tree.PaintClient(ScreenPaintFlags - ipGridLines).Of("pattern").empty());
}

// The options in add are put on top of the defaults. focusedColors matters where highlight is
// true, since without a selection there is no colour to compare.
struct SelectionCase {
  const char* name;
  bool focused;
  TDTPaintOptions add;
  bool highlight;         // a selection is drawn
  bool focusedColors;     // in the focused colours
};

class SelectionColours : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionColours, FollowFocusAndOptions) {
  const SelectionCase& c = GetParam();
  WindowTree tree;
  NameNodes(tree);
  tree.SetRootNodeCount(3);
  PDataNode node = tree.GetFirst();
  // Just one node is selected and no drop target is set, so a rounded rectangle on the canvas can
  // come from this selection alone.
  tree.SetSelected(node, true);
  tree.focused = c.focused;
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + c.add);
  RecordingCanvas canvas = tree.PaintClient();
  std::vector<DrawCall> selections = canvas.Of("roundrect");
  const TDTColors& colors = tree.Colors();
  if (!c.highlight) {
    EXPECT_TRUE(selections.empty());
  } else {
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].Color,
              c.focusedColors ? colors.FocusedSelectionColor() : colors.UnfocusedSelectionColor());
    EXPECT_EQ(selections[0].Pen,
              c.focusedColors ? colors.FocusedSelectionBorderColor() : colors.UnfocusedSelectionBorderColor());
    // The highlight covers the text rectangle of the node.
    const TRect text = tree.GetDisplayRect(node, NoColumn, true);
    EXPECT_EQ(selections[0].Rect, text);
  }
  std::vector<DrawCall> texts = canvas.TextCalls(tree.GetText(node, NoColumn));
  ASSERT_EQ(texts.size(), 1u);
  // The text turns to the highlight colour just for a selection in the focused colours. With an
  // unfocused or hidden selection it keeps the font's colour.
  EXPECT_EQ(texts[0].Color, c.highlight && c.focusedColors ? clHighlightText : tree.Font().Color);
}

// toHideSelection matters while the tree lacks focus, toAlwaysHideSelection wins even with it, and
// toPopupMode makes an unfocused tree draw as if it were focused.
INSTANTIATE_TEST_SUITE_P(
    Tree, SelectionColours,
    ::testing::Values(SelectionCase{"Focused", true, {}, true, true},
                      SelectionCase{"Unfocused", false, {}, true, false},
                      SelectionCase{"HiddenWhenUnfocused", false, {toHideSelection}, false, false},
                      SelectionCase{"ShownWhenFocused", true, {toHideSelection}, true, true},
                      SelectionCase{"AlwaysHiddenEvenFocused", true, {toAlwaysHideSelection}, false, false},
                      SelectionCase{"PopupModeUnfocused", false, {toPopupMode}, true, true}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST_F(TreePainting, FocusRectangleOnlyOnTheFocusedNodeOfAFocusedTree) {
  // A focused node is not enough for the frame: the tree must have the input focus too, and
  // toHideFocusRect turns the frame off even then.
  tree.SetFocusedNode(first->NextSibling);
  EXPECT_TRUE(tree.PaintClient().Of("focus").empty());
  tree.focused = true;
  std::vector<DrawCall> frames = tree.PaintClient().Of("focus");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Rect, tree.GetDisplayRect(first->NextSibling, NoColumn, true));
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toHideFocusRect);
  EXPECT_TRUE(tree.PaintClient().Of("focus").empty());
}

TEST_F(TreePainting, DragPicturesKeepOnlySelectedRowsAndTheirChildren) {
  tree.SetChildCount(first, 2);
  tree.SetExpanded(first, true);
  // The selection covers the parent alone. Its two children are kept because they belong to it,
  // which gives rows starting at 0, 18 and 36.
  tree.SetSelected(first, true);
  RecordingCanvas canvas = tree.PaintClient(DragImagePaintFlags);
  std::vector<DrawCall> copies = canvas.Of("copy");
  // The selected node and its two children; the other rows are left out
  // and the target stays untouched there.
  ASSERT_EQ(copies.size(), 3u + 0u);
  EXPECT_EQ(copies[0].Rect.Top, 0);
  EXPECT_EQ(copies[2].Rect.Top, 36);
  EXPECT_TRUE(canvas.TextCalls(u"Node 0.1").empty());
}

TEST(TreePaintEmpty, AnEmptyTreePaintsOnlyTheAreaBelowTheRows) {
  WindowTree tree;
  RecordingCanvas canvas = tree.PaintClient();
  std::vector<DrawCall> fills = canvas.Of("fill");
  // With no rows the area below them starts at 0 and fills the whole client area of 200 by 90
  // pixels.
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].Rect, (TRect{0, 0, 200, 90}));
  EXPECT_EQ(fills[0].Color, tree.Color());
  EXPECT_TRUE(canvas.Of("text").empty());
}

// Which client pixels the background picture's calls cover, and how often.
std::vector<int> PictureCoverage(const RecordingCanvas& canvas, int width, int height) {
  // One counter for each client pixel, stored row by row. Rectangles are cut to the client area
  // first, since rows may begin above it, and their right and bottom edges are not part of them.
  std::vector<int> covered(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (const DrawCall& c : canvas.Of("picture"))
    for (int y = std::max(0, c.Rect.Top); y < std::min(height, c.Rect.Bottom); ++y)
      for (int x = std::max(0, c.Rect.Left); x < std::min(width, c.Rect.Right); ++x)
        ++covered[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  return covered;
}

TEST_F(TreePainting, ATiledBackgroundCoversTheClientOnceOnAGridThatDoesNotScroll) {
  // Tiles of 10 by 7 pixels: neither divides the 18-pixel rows.
  tree.SetBackground(TPixelImage(10, 7, 0x123456));
  tree.SetBackgroundOffsetX(3);
  tree.SetBackgroundOffsetY(2);
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowBackground);
  // Thirty rows are 540 pixels high, more than the client's 90, so an offset of -25 is possible.
  // The assertion in the loop makes sure that it was not limited to some other value.
  tree.SetRootNodeCount(30);
  for (int offset : {0, -25}) {
    tree.SetOffsetY(offset);
    ASSERT_EQ(tree.OffsetY(), offset);
    const RecordingCanvas canvas = tree.PaintClient();
    SCOPED_TRACE("offset " + std::to_string(offset));
    const std::vector<int> covered = PictureCoverage(canvas, 200, 90);
    // A count of 0 would be a gap and 2 an overlap, so requiring 1 catches both.
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
        << "every pixel once, rows and the area below alike";
    for (const DrawCall& c : canvas.Of("picture")) {
      // The tile's own corner, in client coordinates, sits on the grid
      // that the offsets shift.
      const int tileX = c.Rect.Left - c.Source.Left, tileY = c.Rect.Top - c.Source.Top;
      // In C++ the remainder of a negative number is negative or zero, so 10 is added and the
      // remainder taken again. With the offset of 3, tiles may start at -3, 7, 17 and so on, and
      // these all give 0.
      EXPECT_EQ(((tileX + 3) % 10 + 10) % 10, 0) << tileX;
      EXPECT_EQ(((tileY + 2) % 7 + 7) % 7, 0) << tileY;
    }
  }
  // Two rows reach down to 36 pixels, so most of the picture now comes from the code for the area
  // below, which must continue the same grid.
  tree.SetRootNodeCount(2);
  const std::vector<int> below = PictureCoverage(tree.PaintClient(), 200, 90);
  EXPECT_TRUE(std::all_of(below.begin(), below.end(), [](int n) { return n == 1; })) << "also below two rows";
}

TEST_F(TreePainting, AFixedBackgroundStaysAtItsPlaceInTheClientArea) {
  tree.SetBackground(TPixelImage(30, 40, 0x123456));
  tree.SetBackgroundOffsetX(50);
  tree.SetBackgroundOffsetY(30);
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowBackground + toStaticBackground);
  tree.SetRootNodeCount(30);
  // The offsets are no scrolling, half a row and far down. Half a row puts the row edges at other
  // heights, so the picture is cut into different strips and must still join up.
  for (int offset : {0, -9, -200}) {
    tree.SetOffsetY(offset);
    const std::vector<int> covered = PictureCoverage(tree.PaintClient(), 200, 90);
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 200; ++x) {
        // The picture is 30 by 40 pixels at (50, 30), so it covers 50 to 80 across and 30 to 70
        // down. Elsewhere the count must be 0, which also rules out tiling.
        const bool inside = x >= 50 && x < 80 && y >= 30 && y < 70;
        ASSERT_EQ(covered[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)], inside ? 1 : 0)
            << x << "," << y << " offset " << offset;
      }
  }
  // Without the option, or without a picture, none is drawn.
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() - toShowBackground);
  EXPECT_TRUE(tree.PaintClient().Of("picture").empty());
}

TEST_F(TreePainting, BelowTheRowsColumnsKeepTheirColoursAndFullGridLines) {
  // Columns of 60 (its own colour) and 50 (the tree's), two rows.
  TDataTreeColumn* a = tree.Header().Columns().Add();
  TDataTreeColumn* b = tree.Header().Columns().Add();
  a->SetWidth(60);
  b->SetWidth(50);
  a->SetColor(0x00112233);
  tree.SetRootNodeCount(2);
  // Both options are set: vertical grid lines are on, and they go on below the last row, down to
  // the bottom of the client.
  tree.TreeOptions().SetPaintOptions(tree.PaintOptions() + toShowVertGridLines + toFullVertGridLines);
  struct Case {
    const char* name;
    bool autoResize;
    std::vector<TRect> fills;
    std::vector<TRect> lines;
  } cases[] = {
      {"GridLinesEndEachColumn",
       false,
       {{0, 36, 59, 90}, {60, 36, 109, 90}, {110, 36, 200, 90}},
       {{59, 36, 60, 90}, {109, 36, 110, 90}}},
      // An auto-sizing header fits its first column to the window; the
      // last column has no line of its own and nothing lies right of it.
      {"AutoResizeLeavesTheLastColumnOpen", true, {{0, 36, 149, 90}, {150, 36, 200, 90}}, {{149, 36, 150, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDTHeaderOptions options = tree.Header().Options();
    // Without auto-sizing the columns end at 60 and 110, and a grid line takes the last pixel of
    // each, so the fills stop at 59 and 109. With it the first column grows to 200 - 50 = 150, and
    // its line is at 149.
    tree.Header().SetOptions(c.autoResize ? options + hoAutoResize : options - hoAutoResize);
    // The second width is set again after the header option changes, because auto-sizing may have
    // altered it and the expected rectangles rely on 50.
    b->SetWidth(50);
    const RecordingCanvas canvas = tree.PaintClient();
    std::vector<DrawCall> fills, lines;
    // Two rows of 18 end at 36, so calls starting higher up belong to the rows and are left out.
    for (const DrawCall& f : canvas.Of("fill"))
      if (f.Rect.Top >= 36) fills.push_back(f);
    for (const DrawCall& l : canvas.Of("pattern"))
      if (l.Rect.Top >= 36) lines.push_back(l);
    ASSERT_EQ(fills.size(), c.fills.size());
    for (size_t i = 0; i < fills.size(); ++i) EXPECT_EQ(fills[i].Rect, c.fills[i]) << i;
    EXPECT_EQ(fills[0].Color, 0x00112233u);
    EXPECT_EQ(fills[1].Color, tree.Color());
    EXPECT_EQ(fills.back().Color, tree.Color());
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].Rect, c.lines[i]) << i;
      EXPECT_EQ(lines[i].Color, tree.Colors().GridLineColor());
    }
  }
}

TEST_F(TreePainting, DropMarksOnlyAboveAndBelow) {
  struct Case {
    TDTDropMode mode;
    bool mark;
    bool highlight;
  } cases[] = {{dmAbove, true, false}, {dmBelow, true, false}, {dmOnNode, false, true}, {dmNowhere, false, false}};
  PDataNode target = first->NextSibling;
  for (const Case& c : cases) {
    // The target is the second row, so a mark above begins at its top, 18, and a mark below ends
    // at 35, inside the row and not in the next one.
    tree.SetDropTarget(target, c.mode);
    RecordingCanvas canvas = tree.PaintClient();
    std::vector<DrawCall> marks = canvas.Of("polygon");
    ASSERT_EQ(marks.size(), c.mark ? 1u : 0u) << c.mode;
    if (c.mark) {
      EXPECT_EQ(marks[0].Color, tree.Colors().DropMarkColor());
      // Inside the target's row (18 to 36): along its top or its last line.
      if (c.mode == dmAbove) {
        EXPECT_EQ(marks[0].Rect.Top, 18);
      } else {
        EXPECT_EQ(marks[0].Rect.Bottom, 35);
      }
    }
    // Nothing is selected in this test, so a rounded rectangle can only be the highlight for
    // dropping on the node.
    std::vector<DrawCall> highlights = canvas.Of("roundrect");
    ASSERT_EQ(highlights.size(), c.highlight ? 1u : 0u) << c.mode;
    if (c.highlight) {
      EXPECT_EQ(highlights[0].Color, tree.Colors().DropTargetColor());
    }
  }
}

TEST_F(TreePainting, TheCellBeingEditedShowsNeitherSelectionNorText) {
  // Focus and selection are set so that the cell would show a highlight if it were not being
  // edited. The next row is checked as well, to show that the rest is painted as usual.
  tree.focused = true;
  tree.SetSelected(first, true);
  tree.SetEditing(first);
  RecordingCanvas canvas = tree.PaintClient();
  EXPECT_TRUE(canvas.Of("roundrect").empty());
  EXPECT_TRUE(canvas.TextCalls(u"Node 0.0").empty());
  EXPECT_EQ(canvas.TextCalls(u"Node 0.1").size(), 1u);
}

TEST_F(TreePainting, ImagesAndChecksTakeTheirPlaceBeforeTheText) {
  FakeImageList images(16, 16, 4);
  FakeImageList checks(16, 16, 25);
  FakeTreePlatform platform;
  platform.checks = &checks;
  SetTreePlatform(&platform);
  // Going through ckDarkCheck makes the second call a real change whatever kind was set before, so
  // the check images are fetched while the fake platform is in place.
  tree.SetCheckImageKind(ckDarkCheck);
  tree.SetCheckImageKind(ckLightCheck);
  // The platform is a local object, so the global pointer is taken back once the tree has its
  // list. Left in place, it would dangle after this test.
  SetTreePlatform(nullptr);
  tree.SetImages(&images);
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toCheckSupport);
  first->CheckType = ctCheckBox;
  first->CheckState = csCheckedNormal;
  // The handler answers for the normal image of the first node and leaves the index alone
  // otherwise, which means no image. That is why two images are drawn in all.
  tree.OnGetImageIndex = [](TBaseDataTree&, PDataNode node, TDTImageKind kind, TColumnIndex, bool&, int& index) {
    if (kind == ikNormal && node->Index == 0) index = 2;
  };
  RecordingCanvas canvas = tree.PaintClient();
  std::vector<DrawCall> drawn = canvas.Of("image");
  ASSERT_EQ(drawn.size(), 2u);
  // Check image at margin + indent; the image 18 pixels (16 + 2) further.
  EXPECT_EQ(drawn[0].List, &checks);
  EXPECT_EQ(drawn[0].Index, 13) << "a checked, enabled check box";
  // The check image starts at 4 + 18 = 22 and is centred in the row, (18 - 16) / 2 = 1 from the
  // top. The image follows at 22 + 16 + 2 = 40 and the text at 40 + 16 + 2 = 58.
  EXPECT_EQ(drawn[0].Rect, (TRect{22, 1, 38, 17}));
  EXPECT_EQ(drawn[1].List, &images);
  EXPECT_EQ(drawn[1].Index, 2);
  EXPECT_EQ(drawn[1].Rect, (TRect{40, 1, 56, 17}));
  const TRect text = tree.GetDisplayRect(first, NoColumn, true);
  EXPECT_EQ(text.Left, 58);
  EXPECT_EQ(canvas.TextCalls(u"Node 0.0")[0].Rect.Left, 58 + tree.TextMargin());
  // The second node has no image: its text starts after the check space
  // only where it has a check box.
  EXPECT_EQ(tree.GetDisplayRect(first->NextSibling, NoColumn, true).Left, 22);
}

TEST_F(TreePainting, DisplayRectanglesOfHiddenAndCollapsedNodesAreEmpty) {
  tree.SetChildCount(first, 1);
  EXPECT_EQ(tree.GetDisplayRect(first->FirstChild, NoColumn, false), TRect{}) << "the parent is collapsed";
  tree.SetExpanded(first, true);
  EXPECT_EQ(tree.GetDisplayRect(first->FirstChild, NoColumn, false), (TRect{0, 18, 200, 36}));
  // A collapsed node is a normal case and gives an empty rectangle, while null and the root are
  // caller errors and fail an assertion.
  EXPECT_THROW(tree.GetDisplayRect(nullptr, NoColumn, false), EAssertionFailed);
  EXPECT_THROW(tree.GetDisplayRect(tree.RootNode(), NoColumn, false), EAssertionFailed);
  // Unclipped: exactly as wide as the text, even when wider than the room.
  tree.SetBounds(40, 90);
  // The last argument asks for the unclipped width. The client is now 40 pixels wide, and the
  // result must not shrink to fit it.
  const TRect r = tree.GetDisplayRect(first, NoColumn, true, true);
  EXPECT_EQ(r.Width(), 2 * tree.TextMargin() + 8 * kCharWidth);
}

TEST_F(TreePainting, InvalidatingANodeTakesItsRowAndNothingWhileUpdatesAreBlocked) {
  tree.InvalidateNode(first->NextSibling);
  ASSERT_EQ(tree.invalidated.size(), 1u);
  EXPECT_EQ(tree.invalidated[0], (TRect{0, 18, 200, 36}));
  tree.BeginUpdate();
  tree.InvalidateNode(first);
  EXPECT_EQ(tree.invalidated.size(), 1u) << "nothing while updates are blocked";
  tree.EndUpdate();
  // EndUpdate may ask for repaints of its own, so the list is emptied before the next call is
  // measured.
  tree.invalidated.clear();
  // The area runs from the top of the given row, 18, to the bottom of the client, 90, and so takes
  // in the rows below it too.
  tree.InvalidateToBottom(first->NextSibling);
  ASSERT_EQ(tree.invalidated.size(), 1u);
  EXPECT_EQ(tree.invalidated[0], (TRect{0, 18, 200, 90}));
}

// A draw tree with a client area: its cells are the handlers' business.
class DrawTree : public TCustomDataDrawTree {
 public:
  bool HandleAllocated() const override { return true; }
  // The width of a cell is measured on a canvas even when nothing is painted, so the tree needs
  // one of its own besides the one passed to PaintTree.
  ITreeCanvas* TreeCanvas() override { return &measure; }
  RecordingCanvas measure;
};

TEST(TreeDrawTree, HandlersDrawAndMeasureTheCells) {
  DrawTree tree;
  std::vector<PDataNode> drawn;
  tree.OnDrawNode = [&](TCustomDataDrawTree&, const TDTNodePaintInfo& info) {
    drawn.push_back(info.Node);
    info.Canvas->FillRect(info.ContentRect, 0x123456);
  };
  int preset = -1;
  // The handler gets a preset width and may replace it. The node with index 1 answers 31, and the
  // display rectangle is exactly that wide, with no margins added afterwards.
  tree.OnGetNodeWidth = [&](TCustomDataDrawTree&, ITreeCanvas&, PDataNode node, TColumnIndex, int& width) {
    preset = width;
    width = 30 + static_cast<int>(node->Index);
  };
  tree.SetRootNodeCount(2);
  EXPECT_EQ(tree.GetDisplayRect(tree.GetFirst()->NextSibling, NoColumn, true).Width(), 31);
  EXPECT_EQ(preset, 2 * tree.TextMargin()) << "the width starts at two text margins";
  RecordingCanvas canvas;
  tree.PaintTree(canvas, {0, 0, 200, 100}, {0, 0}, ScreenPaintFlags);
  EXPECT_EQ(drawn, (std::vector<PDataNode>{tree.GetFirst(), tree.GetFirst()->NextSibling}));
  int filled = 0;
  // The tree fills backgrounds on the same canvas, so the handler's calls are picked out by their
  // colour. The comparison adds 1 for a match and 0 otherwise.
  for (const DrawCall& c : canvas.Of("fill")) filled += c.Color == 0x123456;
  EXPECT_EQ(filled, 2);
  TRect hint;
  tree.OnGetHintSize = [](TCustomDataDrawTree&, PDataNode, TColumnIndex, TRect& r) { r = {0, 0, 50, 20}; };
  // The hint rectangle starts empty and is filled in entirely by the handler.
  tree.DoGetHintSize(tree.GetFirst(), NoColumn, hint);
  EXPECT_EQ(hint, (TRect{0, 0, 50, 20}));
}

}  // namespace
}  // namespace qym::tree::testing
