// The header on the screen: the splitter hit test, sizing a column and
// dragging one with the mouse, clicks, the layout of a cell, and painting
// the band in the button styles (the XP style's hot bar included).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/tree/tree_globals.h"
#include "tree_test_support.h"
#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

// The braces zero the fields not set here, such as the key and the timer id, and a test fills in
// those it needs. The screen point is passed separately so that a test can put the mouse outside
// the window while the client point stays in the header.
THeaderMessage Message(THeaderMessageKind kind, TPoint p, TPoint screen) {
  THeaderMessage m{};
  m.Kind = kind;
  m.Pos = p;
  m.ScreenPos = screen;
  return m;
}

// A tree with a shown header of columns 100, 60 and 80 pixels wide, whose
// window notes the capture and the column-drag picture.
class HeaderTree : public WindowTree {
 public:
  // Puts the column edges at 100, 160 and 240, the numbers the hit tests and drags below rely on.
  // The scroll bars are updated last, when the widths are final, so that RangeX is 240.
  HeaderTree() {
    SetBounds(300, 120);
    for (int width : {100, 60, 80}) {
      TDataTreeColumn* column = Header().Columns().Add();
      column->SetWidth(width);
      // Add has already raised the count, so one is taken off to number the captions from \"Col
      // 0\" to \"Col 2\".
      column->SetText(u"Col " + Widen(std::to_string(Header().Columns().Count() - 1)));
    }
    Header().SetOptions(Header().Options() + hoVisible + hoColumnResize + hoDrag);
    UpdateScrollBars(false);
  }
  void SetMouseCapture(bool Capture) override { captured = Capture; }
  // The three picture methods record instead of drawing. While a picture is up, imageColumn names
  // the dragged column, and InvalidColumn means there is none.
  void PrepareColumnDragImage(TColumnIndex Column, TPoint HotSpot) override {
    imageColumn = Column;
    imageAt = HotSpot;
  }
  void MoveColumnDragImage(TPoint Screen, bool) override { imageAt = Screen; }
  void EndColumnDragImage() override { imageColumn = InvalidColumn; }
  // Just the height counts: a drop at screen y 600 is outside the window, while one at -8 is
  // inside.
  bool PointInTreeWindow(TPoint Screen) const override { return Screen.Y < 500; }

  // A message at a client point (the header lies at y -17 to -1); the
  // screen is the client area moved by (1000, 0).
  bool Send(THeaderMessageKind kind, TPoint p) {
    THeaderMessage m = Message(kind, p, {p.X + 1000, p.Y});
    return Header().HandleHeaderMessage(m);
  }
  // Send tells whether the header took the message. This one returns the message itself, so a test
  // can read what the handler wrote into it, such as the cursor.
  THeaderMessage Ask(THeaderMessageKind kind, TPoint p) {
    THeaderMessage m = Message(kind, p, {p.X + 1000, p.Y});
    Header().HandleHeaderMessage(m);
    return m;
  }
  // Has to undo the shift of 1000 that Send and Ask add, or the client and screen points of one
  // message would name different places.
  TPoint ScreenToClient(TPoint P) const override { return {P.X - 1000, P.Y}; }
  void SetTimer(unsigned Id, unsigned Milliseconds) override { timers[Id] = Milliseconds; }
  void KillTimer(unsigned Id) override { timers.erase(Id); }

  std::map<unsigned, unsigned> timers;
  bool captured = false;
  TColumnIndex imageColumn = InvalidColumn;
  TPoint imageAt;
};

TEST(HeaderSplitter, TheZoneRunsFromTwoLeftToFourRightOfAnEdge) {
  HeaderTree tree;
  ASSERT_EQ(tree.RangeX(), 240);
  struct Case {
    int x;
    bool on;
    TColumnIndex column;
  };
  // Edges at 100, 160 and 240.
  const Case cases[] = {{244, true, 2}, {245, false, NoColumn}, {238, true, 2}, {237, false, NoColumn},
                        {100, true, 0}, {104, true, 0},          {97, false, NoColumn}, {160, true, 1}};
  // The hit test also leaves its result behind: SizingIndex names the column whose edge was hit
  // and is NoColumn after a miss. For the edge at 240 the zone is 238 to 244, so 237 and 245 miss;
  // for the edge at 100, 97 is one pixel too far left.
  for (const Case& c : cases) {
    EXPECT_EQ(tree.Header().SplitterAt({c.x, -5}), c.on) << "x " << c.x;
    EXPECT_EQ(tree.Header().Columns().SizingIndex, c.column) << "x " << c.x;
  }
  tree.Header().SplitterAt({161, -5});
  EXPECT_EQ(tree.Header().TrackLeft, 100) << "the sized column's left edge";
  // Scrolled: the edges move with the content.
  tree.SetBounds(200, 120);
  tree.UpdateScrollBars(false);
  // The content is 240 wide and the tree now 200, which leaves 40 pixels to scroll, so -30 is
  // within range. The edge of column 0 moves from 100 to 70.
  tree.SetOffsetX(-30);
  ASSERT_EQ(tree.OffsetX(), -30);
  EXPECT_TRUE(tree.Header().SplitterAt({70, -5}));
  EXPECT_EQ(tree.Header().Columns().SizingIndex, 0);
}

TEST(HeaderSplitter, TheRightmostEdgeWinsAndAFixedWidthColumnHasNone) {
  HeaderTree tree;
  tree.Header().Columns()[1].SetMinWidth(0);
  tree.Header().Columns()[1].SetWidth(3);  // edges at 100 and 103
  tree.UpdateScrollBars(false);
  // The point is in both zones, 98 to 104 for the edge at 100 and 101 to 107 for the edge at 103.
  // Column 1 has to win, or a very narrow column could not be widened again.
  EXPECT_TRUE(tree.Header().SplitterAt({101, -5}));
  EXPECT_EQ(tree.Header().Columns().SizingIndex, 1);
  tree.Header().Columns()[1].SetOptions(tree.Header().Columns()[1].Options() - coResizable);
  // Column 1 still owns this point after losing coResizable: the search does not go on to column
  // 0, whose zone also holds x 101.
  EXPECT_FALSE(tree.Header().SplitterAt({101, -5})) << "the nearest edge from the right decides";
  EXPECT_EQ(tree.Header().Columns().SizingIndex, NoColumn);
}

TEST(HeaderMouse, DraggingASplitterSizesTheColumn) {
  HeaderTree tree;
  // The press is in the zone of the edge at 160, so column 1 is the one to size. It just makes the
  // tracking pending; the first move turns that into hdrTracking.
  ASSERT_TRUE(tree.Send(THeaderMessageKind::NCLButtonDown, {161, -8}));
  EXPECT_TRUE(tree.captured);
  EXPECT_TRUE(tree.Header().States().Contains(hdrTrackPending));
  EXPECT_EQ(tree.Ask(THeaderMessageKind::SetCursor, {161, -8}).Cursor, crHeaderSplit);
  EXPECT_TRUE(tree.Send(THeaderMessageKind::MouseMove, {170, -8}));
  EXPECT_TRUE(tree.Header().States().Contains(hdrTracking));
  // The mouse is below the header here, and sizing goes on because the press took the capture. The
  // width is 200 - 100 = 100: the one pixel between the press at 161 and the edge at 160 is not
  // taken off.
  EXPECT_TRUE(tree.Send(THeaderMessageKind::MouseMove, {200, 40}));
  EXPECT_EQ(tree.Header().Columns()[1].Width(), 100) << "the mouse's x less the column's left edge";
  EXPECT_TRUE(tree.Send(THeaderMessageKind::LButtonUp, {200, 40}));
  EXPECT_FALSE(tree.captured);
  EXPECT_TRUE(tree.Header().States().Empty());
  EXPECT_EQ(tree.Header().Columns()[2].LeftEdge(), 200);
  // Escape ends a sizing where it is.
  tree.Send(THeaderMessageKind::NCLButtonDown, {200, -8});
  tree.Send(THeaderMessageKind::MouseMove, {205, -8});  // the first move starts the tracking
  tree.Send(THeaderMessageKind::MouseMove, {210, -8});
  THeaderMessage escape = Message(THeaderMessageKind::KeyDown, {210, -8}, {1210, -8});
  escape.Key = keys::Escape;
  EXPECT_TRUE(tree.Header().HandleHeaderMessage(escape));
  EXPECT_TRUE(tree.Header().States().Empty());
  // The width stays at 210 - 100 = 110, so Escape stops the tracking but does not bring back the
  // 100 from before this second drag.
  EXPECT_EQ(tree.Header().Columns()[1].Width(), 110);
}

TEST(HeaderMouse, ASplitterShowsTheSplitCursorOnlyWhereColumnsMayBeSized) {
  HeaderTree tree;
  EXPECT_EQ(tree.Ask(THeaderMessageKind::SetCursor, {100, -3}).Cursor, crHeaderSplit);
  EXPECT_FALSE(tree.Send(THeaderMessageKind::SetCursor, {50, -3})) << "inside a cell the tree's cursor stays";
  EXPECT_FALSE(tree.Send(THeaderMessageKind::SetCursor, {100, 30})) << "below the header";
  tree.Header().SetOptions(tree.Header().Options() - hoColumnResize);
  // The same point as in the first check gave the split cursor, so the missing option alone makes
  // the difference.
  EXPECT_FALSE(tree.Send(THeaderMessageKind::SetCursor, {100, -3}));
}

TEST(HeaderMouse, AClickReportsTheColumnInHeaderCoordinates) {
  HeaderTree tree;
  std::vector<std::pair<TColumnIndex, TPoint>> clicks;
  tree.OnHeaderClick = [&](TDTHeader&, TColumnIndex column, TMouseButton, TShiftState, int x, int y) {
    clicks.push_back({column, {x, y}});
  };
  // With dragging off and no edge near x 130, the press has nothing to start and is not taken. The
  // pressed column is noted all the same, since the release needs it to recognise a click.
  tree.Header().SetOptions(tree.Header().Options() - hoDrag);
  EXPECT_FALSE(tree.Send(THeaderMessageKind::NCLButtonDown, {130, -10})) << "nothing to track: not taken";
  EXPECT_EQ(tree.Header().Columns().PressedIndex, 1);
  tree.Send(THeaderMessageKind::NCLButtonUp, {130, -10});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].first, 1);
  // The header is 17 pixels high and lies above the client area, so client y -10 becomes -10 + 17
  // = 7 counted from its top, while x stays.
  EXPECT_EQ(clicks[0].second, (TPoint{130, 7}));
  EXPECT_EQ(tree.Header().Columns().PressedIndex, NoColumn);
  // A release over another column than the pressed one is no click.
  tree.Send(THeaderMessageKind::NCLButtonDown, {130, -10});
  // Column 1 was pressed but x 20 is over column 0, so the count of clicks must stay at one.
  tree.Send(THeaderMessageKind::NCLButtonUp, {20, -10});
  EXPECT_EQ(clicks.size(), 1u);
}

TEST(HeaderMouse, DraggingAColumnMovesItWhereItIsDropped) {
  struct Case {
    const char* name;
    int dropX;  // a client x in the header
    int dropY;  // screen y (500 and below: outside the tree's window)
    bool escape;
    std::vector<TColumnIndex> order;  // columns by position afterwards
    int draggedOut;
  };
  // Column 0 is dragged over column 1 (100 to 160) and column 2 (160 to 240). The point 150 is in
  // the right half of column 1 and 170 in the left half of column 2; both name the gap between the
  // two and give the same order. The point 230 is in the right half of the last column.
  const Case cases[] = {
      {"after the next column", 150, -8, false, {1, 0, 2}, 0},
      {"before the last column", 170, -8, false, {1, 0, 2}, 0},
      {"after the last column", 230, -8, false, {1, 2, 0}, 0},
      {"escape", 230, -8, true, {0, 1, 2}, 0},
      {"out of the window", 230, 600, false, {0, 1, 2}, 1},
      {"back onto itself", 30, -8, false, {0, 1, 2}, 0},
  };
  for (const Case& c : cases) {
    HeaderTree tree;
    int dragged = 0, out = 0;
    tree.OnHeaderDragged = [&](TDTHeader&, TColumnIndex, TColumnPosition) { ++dragged; };
    tree.OnHeaderDraggedOut = [&](TDTHeader&, TColumnIndex, TPoint) { ++out; };
    ASSERT_TRUE(tree.Send(THeaderMessageKind::NCLButtonDown, {40, -8})) << c.name;
    EXPECT_TRUE(tree.Header().States().Contains(hdrDragPending));
    // Moving 3 pixels from the press at 40 is too little to start the drag, while the 10 pixels of
    // the move to 50 are enough.
    tree.Send(THeaderMessageKind::MouseMove, {43, -8});
    EXPECT_FALSE(tree.Header().States().Contains(hdrDragging)) << "not before the threshold";
    tree.Send(THeaderMessageKind::MouseMove, {50, -8});
    ASSERT_TRUE(tree.Header().States().Contains(hdrDragging)) << c.name;
    EXPECT_EQ(tree.imageColumn, 0);
    // Built by hand because Send derives the screen point from the client point. Here the two
    // part: the client y stays in the header while the screen y may be 600, outside the window.
    THeaderMessage move = Message(THeaderMessageKind::MouseMove, {c.dropX, -8}, {c.dropX + 1000, c.dropY});
    tree.Header().HandleHeaderMessage(move);
    if (c.escape) {
      THeaderMessage escape = Message(THeaderMessageKind::KeyDown, {c.dropX, -8}, {c.dropX + 1000, c.dropY});
      escape.Key = keys::Escape;
      tree.Header().HandleHeaderMessage(escape);
    }
    // The button also goes up after Escape, as it would with a real mouse, and this release must
    // then neither move the column nor report a drag.
    THeaderMessage up = Message(THeaderMessageKind::LButtonUp, {c.dropX, -8}, {c.dropX + 1000, c.dropY});
    tree.Header().HandleHeaderMessage(up);
    EXPECT_EQ(tree.imageColumn, InvalidColumn) << c.name << ": the picture ends";
    EXPECT_EQ(tree.Header().Columns().PositionMap(), c.order) << c.name;
    EXPECT_EQ(out, c.draggedOut) << c.name;
    // Column 0 is the dragged one, so another column in the first place means that it moved. An
    // escaped drag, one out of the window and one back onto itself must not be reported as moves.
    EXPECT_EQ(dragged, c.order[0] != 0 ? 1 : 0) << c.name;
    EXPECT_TRUE(tree.Header().States().Empty()) << c.name;
  }
}

// The column under the mouse is hot while the mouse moves over the header;
// the header's timer takes the mark off once the mouse has left it.
TEST(HeaderMouse, TheHotColumnFollowsTheMouseUntilTheTimerFindsItGone) {
  HeaderTree tree;
  auto& columns = tree.Header().Columns();
  // Plays one tick of the header's timer with the mouse at the given client point. The result
  // tells whether the header took the message, not whether the timer goes on; the timers map shows
  // that.
  auto timer = [&](TPoint at) {
    THeaderMessage m = Message(THeaderMessageKind::Timer, at, {at.X + 1000, at.Y});
    m.TimerId = HeaderTimer;
    return tree.Header().HandleHeaderMessage(m);
  };
  tree.Send(THeaderMessageKind::NCMouseMove, {130, -8});
  EXPECT_EQ(columns.HotIndex, 1);
  EXPECT_EQ(tree.timers[HeaderTimer], 50u);
  tree.Send(THeaderMessageKind::NCMouseMove, {20, -8});
  EXPECT_EQ(columns.HotIndex, 0);
  EXPECT_TRUE(timer({20, -8})) << "still over the header: the timer goes on";
  EXPECT_EQ(columns.HotIndex, 0);
  EXPECT_EQ(tree.timers.count(HeaderTimer), 1u);
  // At y 30 the mouse is below the header, where no header mouse move would take the mark off. The
  // tick notices it, clears the hot column and then ends its own timer.
  EXPECT_TRUE(timer({20, 30})) << "in the client area now";
  EXPECT_EQ(columns.HotIndex, NoColumn);
  EXPECT_EQ(tree.timers.count(HeaderTimer), 0u);
}

// A double click on a column's edge fits the column to its widest cell (not
// below its minimum); elsewhere, or without that option, it is reported as
// a double click of the column under the mouse.
TEST(HeaderMouse, ADoubleClickOnAnEdgeFitsTheColumnElseItIsReported) {
  struct Case {
    const char* name;
    bool fitOption;
    THeaderMessageKind kind;
    int x;
    TColumnIndex fitted;    // the column sized, or NoColumn
    TColumnIndex reported;  // the column reported, or NoColumn
    TMouseButton button;
  };
  // An edge point is hit by its zone but reported by the cell it lies in: x 161 belongs to the
  // edge of column 1 at 160, yet it is inside column 2, which is the column reported when the
  // option is off.
  const Case cases[] = {
      {"on the middle column's edge", true, THeaderMessageKind::NCLButtonDblClk, 161, 1, NoColumn, mbLeft},
      {"on the last column's edge, above its minimum", true, THeaderMessageKind::NCLButtonDblClk, 242, 2, NoColumn,
       mbLeft},
      {"inside a cell", true, THeaderMessageKind::NCRButtonDblClk, 50, NoColumn, 0, mbRight},
      {"on an edge without the option", false, THeaderMessageKind::NCMButtonDblClk, 161, NoColumn, 2, mbMiddle},
  };
  for (const Case& c : cases) {
    HeaderTree tree;
    tree.OnGetText = [](TCustomDataStringTree&, PDataNode node, TColumnIndex column, TDSTTextType,
                        std::u16string& text) {
      // One long text in the second row of column 1 makes that column's widest cell differ from
      // the others, so a fit that looked at the first row alone would come out too small.
      text = column == 1 && node->Index == 1 ? u"a text far wider than its column" : u"x";
    };
    tree.SetRootNodeCount(3);
    tree.Header().Columns()[2].SetMinWidth(70);
    tree.Header().SetOptions(c.fitOption ? tree.Header().Options() + hoDblClickResize
                                         : tree.Header().Options() - hoDblClickResize);
    std::vector<int> widthsBefore;
    for (int i = 0; i < 3; ++i) widthsBefore.push_back(tree.Header().Columns()[i].Width());
    std::vector<std::pair<TColumnIndex, TMouseButton>> reports;
    tree.OnHeaderDblClick = [&](TDTHeader&, TColumnIndex column, TMouseButton button, TShiftState shift, int, int) {
      EXPECT_TRUE(shift.Contains(ssDouble)) << c.name;
      reports.push_back({column, button});
    };
    // Worked out before the double click, so that the expected width does not depend on the fit
    // being tested. The 0 is never compared, since no column index equals NoColumn.
    const int wanted = c.fitted == NoColumn ? 0
                                            : std::max(tree.Header().Columns()[c.fitted].MinWidth(),
                                                       tree.GetMaxColumnWidth(c.fitted));
    // The message is not reported as taken in any of the cases, whether a column was fitted or the
    // handler was called.
    EXPECT_FALSE(tree.Send(c.kind, {c.x, -8})) << c.name;
    for (int i = 0; i < 3; ++i) {
      const int expected = i == c.fitted ? wanted : widthsBefore[i];
      EXPECT_EQ(tree.Header().Columns()[i].Width(), expected) << c.name << ", column " << i;
    }
    // Guards the test itself: if the fitted width equalled the old one, the loop above would pass
    // even if nothing had been fitted.
    if (c.fitted != NoColumn) EXPECT_NE(wanted, widthsBefore[c.fitted]) << c.name << ": a change to see";
    if (c.reported == NoColumn) {
      EXPECT_TRUE(reports.empty()) << c.name;
    } else {
      ASSERT_EQ(reports.size(), 1u) << c.name;
      EXPECT_EQ(reports[0].first, c.reported) << c.name;
      EXPECT_EQ(reports[0].second, c.button) << c.name;
    }
  }
}

TEST(HeaderMouse, ARefusingHandlerKeepsAColumnWhereItIs) {
  HeaderTree tree;
  tree.OnHeaderDragging = [](TDTHeader&, TColumnIndex, bool& allowed) { allowed = false; };
  tree.Send(THeaderMessageKind::NCLButtonDown, {40, -8});
  // One move of 110 pixels is far beyond the distance that starts a drag, so what holds the column
  // back is the handler's answer. The refusal has to come before the picture is made.
  tree.Send(THeaderMessageKind::MouseMove, {150, -8});
  EXPECT_FALSE(tree.Header().States().Contains(hdrDragging));
  EXPECT_EQ(tree.imageColumn, InvalidColumn);
}

TEST(HeaderMouse, ADroppedColumnTakesThePositionBesideItsTarget) {
  struct Case {
    TColumnPosition dragged, target;
    bool before;
    TColumnPosition expected;
  };
  // Taking out the dragged column shifts the positions behind it down by one. From 0 to before 3,
  // the target slides to 2 and the column takes 2. From 3 to after 1, the target stays at 1 and
  // the column takes 2. Before its right neighbour, column 0 simply stays at 0.
  const Case cases[] = {{0, 1, false, 1}, {0, 1, true, 0}, {0, 3, true, 2}, {3, 1, true, 1},
                        {3, 1, false, 2}, {2, 0, true, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(TDTHeader::DroppedColumnPosition(c.dragged, c.target, c.before), c.expected)
        << c.dragged << " to " << c.target << (c.before ? " before" : " after");
}

// ---- Layout and painting ----

struct UtilityPlatform : FakeTreePlatform {
  // The base holds a pointer to the list inside this same object, so a copy would still point into
  // the original. The fixture therefore keeps one instance and passes its address on.
  UtilityPlatform() { utilities = &list; }
  FakeImageList list{16, 16, 9};
};

class HeaderPaint : public ::testing::Test {
 protected:
  void SetUp() override { SetTreePlatform(&platform); }
  // The platform is a member of the fixture and goes away with it, so the global pointer must be
  // cleared first or later tests would use a destroyed object.
  void TearDown() override { SetTreePlatform(nullptr); }
  UtilityPlatform platform;
};

// Cells of 100 by 20 with a margin and spacing of 4; captions 6 pixels a
// character and 13 high; glyphs 16 by 16.
TEST_F(HeaderPaint, ACellPlacesGlyphsAndCaptionByAlignmentAndLayout) {
  HeaderTree tree;
  FakeImageList images(16, 16, 4);
  tree.Header().SetImages(&images);
  TDataTreeColumn& column = tree.Header().Columns()[0];
  column.SetText(u"Name");  // 26 pixels with its 2 of room
  RecordingCanvas canvas;
  struct Case {
    const char* name;
    TAlignment alignment;
    TDTHeaderColumnLayout layout;
    bool glyph, sort;
    TPoint glyphAt, sortAt;
    TRect caption;
  };
  // Vertically a caption starts at (20 - 13) / 2 = 3 and a glyph at (20 - 16) / 2 = 2. With a left
  // glyph the caption starts at 4 + 16 + 4 = 24. On the right it ends at 100 - 4 = 96 and the
  // glyph stands at 70 - 4 - 16 = 50. Centred, glyph, gap and caption take 46 pixels and start at
  // (100 - 46) / 2 = 27.
  const Case cases[] = {
      {"text", taLeftJustify, blGlyphLeft, false, false, {0, 0}, {0, 0}, {4, 3, 30, 16}},
      {"glyph left", taLeftJustify, blGlyphLeft, true, false, {4, 2}, {0, 0}, {24, 3, 50, 16}},
      {"glyph right", taLeftJustify, blGlyphRight, true, false, {34, 2}, {0, 0}, {4, 3, 30, 16}},
      {"sort glyph after", taLeftJustify, blGlyphLeft, false, true, {0, 0}, {34, 2}, {4, 3, 30, 16}},
      {"right", taRightJustify, blGlyphLeft, true, false, {50, 2}, {0, 0}, {70, 3, 96, 16}},
      {"right with sort", taRightJustify, blGlyphLeft, false, true, {0, 0}, {80, 2}, {50, 3, 76, 16}},
      {"centre", taCenter, blGlyphLeft, true, false, {27, 2}, {0, 0}, {47, 3, 73, 16}},
  };
  for (const Case& c : cases) {
    column.SetAlignment(c.alignment);
    column.SetLayout(c.layout);
    TPoint glyphAt, sortAt;
    TRect caption;
    column.LayoutCell(canvas, {0, 0, 100, 20}, c.glyph, c.sort, glyphAt, sortAt, caption);
    // A glyph position is compared just when the case has that glyph; the zero points in the table
    // are fillers.
    if (c.glyph) {
      EXPECT_EQ(glyphAt, c.glyphAt) << c.name;
    }
    if (c.sort) {
      EXPECT_EQ(sortAt, c.sortAt) << c.name;
    }
    EXPECT_EQ(caption, c.caption) << c.name;
  }
}

TEST_F(HeaderPaint, ANarrowCellCutsTheCaptionAtTheSortGlyph) {
  HeaderTree tree;
  TDataTreeColumn& column = tree.Header().Columns()[0];
  column.SetText(u"A very long caption");
  RecordingCanvas canvas;
  TPoint glyphAt, sortAt;
  TRect caption;
  // The cell is 60 wide and the caption would need 19 * 6 + 2 = 116. The sort glyph may go no
  // further right than 60 - 4 - 16 = 40 from the cell's left side, and the caption has to give
  // way.
  column.LayoutCell(canvas, {10, 0, 70, 20}, false, true, glyphAt, sortAt, caption);
  EXPECT_EQ(sortAt, (TPoint{10 + 40, 2})) << "pushed back to the right limit";
  EXPECT_EQ(caption.Left, 14);
  EXPECT_EQ(caption.Right, 10 + 40 - 4) << "the caption ends before the sort glyph";
}

TEST_F(HeaderPaint, TheBandPaintsEachVisibleCellWithItsCaptionAndSortGlyph) {
  HeaderTree tree;
  tree.Header().SetSortColumn(1);
  tree.Header().SetOptions(tree.Header().Options() + hoShowSortGlyphs);
  tree.Header().Columns()[2].SetOptions(tree.Header().Columns()[2].Options() - coVisible);
  RecordingCanvas canvas;
  tree.Header().PaintHeaderBand(canvas, {0, 0, 300, 17}, 0);
  const std::vector<DrawCall> edges = canvas.Of("edge");
  ASSERT_EQ(edges.size(), 2u) << "one cell per visible column";
  EXPECT_EQ(edges[0].Rect, (TRect{0, 0, 100, 17}));
  EXPECT_EQ(edges[1].Rect, (TRect{100, 0, 160, 17}));
  EXPECT_EQ(edges[0].Index, static_cast<int>(EDGE_RAISED_EDGE));
  EXPECT_TRUE(edges[0].Flags & BF_RIGHT_FLAG);
  EXPECT_EQ(canvas.TextCalls(u"Col 0").size(), 1u);
  // The sort glyph leaves the second caption too little room: it ends in
  // an ellipsis.
  const std::vector<DrawCall> texts = canvas.Of("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].Text.substr(texts[1].Text.size() - 3), u"...");
  // The glyph and the gaps around it leave the caption nothing past 134. From 104, after the
  // margin, that is at most 30 pixels, while the five characters of \"Col 1\" need 5 * 6 + 2 = 32,
  // hence the ellipsis.
  EXPECT_LE(texts[1].Rect.Right, 160 - 2 - 4 - 16 - 4);
  const std::vector<DrawCall> images = canvas.Of("image");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].Index, 3) << "the ascending sort glyph";
  // A cell scrolled under the fixed one is cut where that one ends.
  tree.Header().Columns()[0].SetOptions(tree.Header().Columns()[0].Options() + coFixed);
  RecordingCanvas scrolled;
  // Scrolled by 30, column 1 runs from 70 to 130 while the fixed column 0 still covers 0 to 100.
  // The cell keeps its full rectangle, and the clip starting at 100 keeps it from painting over
  // the fixed one.
  tree.Header().PaintHeaderBand(scrolled, {0, 0, 300, 17}, -30);
  const std::vector<DrawCall> moved = scrolled.Of("edge");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1].Rect, (TRect{70, 0, 130, 17}));
  EXPECT_EQ(moved[1].Clip, (TRect{100, 0, 130, 17}));
}

// XP style: a hot cell of width 20 shows the right part of the bar at its
// right end and the left part cut to half the width.
TEST_F(HeaderPaint, TheXPStylesHotBarOfANarrowCell) {
  HeaderTree tree;
  tree.Header().SetStyle(hsXPStyle);
  tree.Header().SetOptions(tree.Header().Options() + hoHotTrack);
  tree.Header().Columns()[0].SetWidth(20);
  // Set directly, without a mouse move; painting needs both this index and hoHotTrack to show the
  // cell as hot.
  tree.Header().Columns().HotIndex = 0;
  RecordingCanvas canvas;
  tree.Header().PaintHeaderBand(canvas, {0, 0, 300, 17}, 0);
  std::vector<DrawCall> bar;
  for (const DrawCall& c : canvas.Of("image"))
    if (c.Index >= 6) bar.push_back(c);
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].Index, 8);
  // The right part is 16 wide and starts at 20 - 16 = 4. The left part comes second and is cut at
  // 20 / 2 = 10, so the two overlap from 4 to 10 and the order of drawing decides what shows
  // there. Both use the bottom three rows of the 17.
  EXPECT_EQ(bar[0].Clip, (TRect{4, 14, 20, 17}));
  EXPECT_EQ(bar[1].Index, 6);
  EXPECT_EQ(bar[1].Clip, (TRect{0, 14, 10, 17}));
  // The hot cell's fill and the next cell's.
  std::vector<TColor> cellFills;
  // Matching the exact cell rectangles leaves out smaller fills such as lines. The second one is
  // column 1, which now starts at 20 and is 60 wide.
  for (const DrawCall& c : canvas.Of("fill"))
    if (c.Rect == TRect{0, 0, 20, 17} || c.Rect == TRect{20, 0, 80, 17}) cellFills.push_back(c.Color);
  EXPECT_EQ(cellFills, (std::vector<TColor>{0xF3F8FA, 0xDBEAEB}));
}

TEST_F(HeaderPaint, TheXPStylesNormalCellHasThreeShadedLines) {
  HeaderTree tree;
  RecordingCanvas canvas;
  // Draws one button directly, without the band, so that no neighbouring cell adds fills to the
  // recording. The lines are picked out as fills one pixel high over the full width of 50, and
  // their order is checked too.
  tree.Header().DrawStyledButton(canvas, {0, 0, 50, 17}, true, false, false);
  std::vector<TColor> lines;
  for (const DrawCall& c : canvas.Of("fill"))
    if (c.Rect.Height() == 1 && c.Rect.Width() == 50) lines.push_back(c.Color);
  EXPECT_EQ(lines, (std::vector<TColor>{0xCFDEE0, 0xC3D2D5, 0xB8C7CB}));
}

}  // namespace
}  // namespace qym::tree::testing
