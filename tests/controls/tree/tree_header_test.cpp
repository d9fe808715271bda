// Columns and the header model: positions, widths, main and sort columns,
// automatic sizing and the header stream.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// Googletest builds a new fixture for each test, so a test starts with a fresh tree and a header
// without columns. The expected numbers below count on a newly added column being 50 pixels wide.
class TreeHeader : public ::testing::Test {
 protected:
  TDataTreeColumns& Columns() { return tree.Header().Columns(); }
  void AddColumns(int n) {
    for (int i = 0; i < n; ++i) Columns().Add();
  }
  // The index into the map is the position on the screen and the value is the column's own index,
  // so {1, 2, 0} shows column 1 first and column 0 last.
  std::vector<TColumnIndex> Map() { return Columns().PositionMap(); }
  TestTree tree;
};

TEST_F(TreeHeader, WithoutColumns) {
  EXPECT_EQ(tree.Header().MainColumn(), -1);
  EXPECT_EQ(Columns().ColumnAtPoint(5, 5, false), InvalidColumn);
  EXPECT_EQ(Columns().UsedWidth(), 0);
  tree.Header().SetMainColumn(5);
  EXPECT_EQ(tree.Header().MainColumn(), -1);
  EXPECT_EQ(Columns().FirstVisibleColumn(), InvalidColumn);
}

// Deleting the main column 0 leaves the index at 0, which then names the former second column.
// Deleting a column before the main one moves the index along, from 1 to 0, and with no column
// left it becomes -1.
TEST_F(TreeHeader, DeletingTheMainColumn) {
  AddColumns(3);
  EXPECT_EQ(tree.Header().MainColumn(), 0);
  // The address is kept to show that the deletion moves this column object down from index 1 to 0
  // instead of replacing it, so its pointer still names it.
  TDataTreeColumn* second = &Columns()[1];
  Columns().Delete(0);
  EXPECT_EQ(tree.Header().MainColumn(), 0);
  EXPECT_EQ(&Columns()[0], second);
  EXPECT_EQ(Map(), (std::vector<TColumnIndex>{0, 1}));
  tree.Header().SetMainColumn(1);
  Columns().Delete(0);
  EXPECT_EQ(tree.Header().MainColumn(), 0) << "the main column keeps naming the same column";
  Columns().Delete(0);
  EXPECT_EQ(tree.Header().MainColumn(), -1);
}

TEST_F(TreeHeader, SortAndAutoSizeIndexesFollowDeletions) {
  AddColumns(4);
  tree.Header().SetSortColumn(2);
  tree.Header().SetAutoSizeIndex(3);
  Columns().Delete(1);
  EXPECT_EQ(tree.Header().SortColumn(), 1);
  EXPECT_EQ(tree.Header().AutoSizeIndex(), 2);
  // After the first deletion the sort column sits at index 1, so this one deletes the sort column
  // itself: the index goes to -1 and does not slide on to a neighbour. Two columns are left, which
  // makes 1 the highest index for the clamp below.
  Columns().Delete(1);
  EXPECT_EQ(tree.Header().SortColumn(), -1);
  tree.Header().SetSortColumn(9);
  EXPECT_EQ(tree.Header().SortColumn(), 1) << "clamped to the last column";
}

TEST_F(TreeHeader, MovingAColumn) {
  AddColumns(3);
  // Moving changes positions, not indexes: from {0, 1, 2} column 0 goes to the end and the other
  // two close up. Two columns of 50 pixels then lie before it, hence its left edge at 100.
  Columns()[0].SetPosition(2);
  EXPECT_EQ(Map(), (std::vector<TColumnIndex>{1, 2, 0}));
  EXPECT_EQ(Columns()[0].Position(), 2u);
  EXPECT_EQ(Columns()[1].Position(), 0u);
  EXPECT_EQ(Columns()[1].LeftEdge(), 0);
  EXPECT_EQ(Columns()[0].LeftEdge(), 100);
  Columns()[1].SetPosition(40);
  EXPECT_EQ(Columns()[1].Position(), 2u) << "beyond the end becomes the last position";
  // The map is {2, 0, 1} by now. Neighbours go by position, so column 0 follows column 2 and
  // nothing comes before column 2.
  EXPECT_EQ(Columns().NextColumn(2), 0);
  EXPECT_EQ(Columns().PreviousColumn(2), InvalidColumn);
  EXPECT_EQ(Columns().ColumnAtPosition(1), 0);
  // One past the last position answers -1, while a negative position throws.
  EXPECT_EQ(Columns().ColumnAtPosition(3), -1);
  EXPECT_THROW(Columns().ColumnAtPosition(-1), ERangeError);
}

TEST_F(TreeHeader, AutoSizeIndexOutOfRangeMeansTheLastColumn) {
  tree.SetBounds(400, 100);
  AddColumns(3);
  tree.Header().SetAutoSizeIndex(7);
  // Turning the option on sizes the column at once, without a further call: the last column gets
  // what two columns of 50 leave of 400, which is 300.
  tree.Header().SetOptions(tree.Header().Options() + hoAutoResize);
  EXPECT_EQ(Columns()[2].Width(), 400 - 2 * 50);
  EXPECT_EQ(Columns().UsedWidth(), 400);
  // Widening another column takes the room from the auto-size column.
  Columns()[0].SetWidth(80);
  EXPECT_EQ(Columns()[2].Width(), 400 - 80 - 50);
}

TEST_F(TreeHeader, WidthLimits) {
  AddColumns(1);
  TDataTreeColumn& c = Columns()[0];
  c.SetWidth(3);
  EXPECT_EQ(c.Width(), c.MinWidth());
  c.SetMaxWidth(60);
  // A minimum above the maximum is cut to it, so 90 becomes 60. The width, until now at the old
  // minimum, is raised to the new one.
  c.SetMinWidth(90);
  EXPECT_EQ(c.MinWidth(), 60);
  EXPECT_EQ(c.Width(), 60);
  c.SetMargin(-3);
  EXPECT_EQ(c.Margin(), 4);
}

TEST_F(TreeHeader, ColumnLookupsByPoint) {
  AddColumns(3);
  // With column 1 hidden, column 0 covers 0 to 50 and column 2 covers 50 to 100. So x 60 finds
  // column 2, while 120 lies past the last visible column.
  Columns()[1].SetOptions(Columns()[1].Options() - coVisible);
  EXPECT_EQ(Columns().ColumnAtPoint(10, 1, false), 0);
  EXPECT_EQ(Columns().ColumnAtPoint(60, 1, false), 2);
  EXPECT_EQ(Columns().ColumnAtPoint(120, 1, false), InvalidColumn);
  EXPECT_EQ(Columns().ColumnAtPoint(-1, 1, false), InvalidColumn);
  int left = 0, right = 0;
  EXPECT_EQ(Columns().ColumnAndBoundsAt(60, 1, left, right, false), 2);
  EXPECT_EQ(left, 50);
  EXPECT_EQ(right, 100);
  EXPECT_EQ(Columns().NextVisibleColumn(0), 2);
  EXPECT_EQ(Columns().LastVisibleColumn(), 2);
  EXPECT_EQ(Columns().VisibleColumnsInOrder().size(), 2u);
  EXPECT_EQ(Columns().UsedWidth(), 100);
}

TEST_F(TreeHeader, DisplayNameOfAWideText) {
  AddColumns(3);
  // The character U+0416 makes the display name fall back to one built from the column's index,
  // while the U+00E9 below is kept as it is.
  Columns()[2].SetText(u"Name \u0416");
  EXPECT_EQ(Columns()[2].GetDisplayName(), u"Column 2");
  Columns()[1].SetText(u"Caf\u00e9");
  EXPECT_EQ(Columns()[1].GetDisplayName(), u"Caf\u00e9");
}

TEST_F(TreeHeader, ColumnsFollowTheTreeColourUntilGivenTheirOwn) {
  AddColumns(2);
  tree.SetColor(0x00ABCDEF);
  EXPECT_EQ(Columns()[0].Color(), 0x00ABCDEFu);
  // Giving a column its own colour also drops coParentColor, which is why the tree's next colour
  // change passes it by.
  Columns()[1].SetColor(0x111111);
  EXPECT_FALSE(Columns()[1].Options().Contains(coParentColor));
  tree.SetColor(0x222222);
  EXPECT_EQ(Columns()[1].Color(), 0x111111u);
  EXPECT_EQ(Columns()[0].Color(), 0x222222u);
}

TEST_F(TreeHeader, StreamRoundTrip) {
  AddColumns(3);
  Columns()[0].SetText(u"First \u263A");
  Columns()[1].SetHint(u"hint");
  Columns()[1].SetWidth(77);
  Columns()[2].SetTag(5);
  Columns()[2].SetAlignment(taCenter);
  Columns()[2].SetColor(0x336699);
  Columns()[0].SetPosition(2);
  // Limits other than the defaults, a width below the default minimum and
  // every other field away from its default.
  Columns()[0].SetMinWidth(0);
  // The minimum has to be lowered first, or this width would be raised to it. Column 2 below needs
  // its order too: the maximum, then the minimum, then the width, since a minimum is cut to the
  // maximum in force.
  Columns()[0].SetWidth(5);
  Columns()[1].SetMaxWidth(90);
  Columns()[1].SetMinWidth(70);
  Columns()[2].SetMaxWidth(20000);
  Columns()[2].SetMinWidth(15000);
  Columns()[2].SetWidth(16000);
  Columns()[1].SetStyle(vsOwnerDraw);
  Columns()[1].SetImageIndex(7);
  Columns()[1].SetLayout(blGlyphBottom);
  Columns()[1].SetMargin(9);
  Columns()[1].SetSpacing(11);
  Columns()[1].SetBiDiMode(bdRightToLeft);
  Columns()[1].SetOptions({coEnabled, coResizable, coVisible, coFixed});
  TDTHeader& header = tree.Header();
  header.SetAutoSizeIndex(1);
  header.SetBackground(0x00445566);
  header.SetMainColumn(2);
  header.SetSortColumn(1);
  header.SetSortDirection(sdDescending);
  header.SetHeight(23);
  header.SetStyle(hsPlates);
  TDTFont font;
  font.Name = "Verdana";
  font.Height = -13;
  font.Style = 3;
  font.Color = 0x00102030;
  font.Pitch = 2;
  header.SetFont(font);
  header.SetOptions({hoVisible, hoDrag, hoAutoSpring});
  TMemoryStream stream;
  header.WriteToStream(stream);

  TestTree other;
  stream.SetPosition(0);
  other.Header().ReadFromStream(stream);
  // The reader has to stop exactly where the writer did. A field skipped or read twice would leave
  // the position elsewhere, even if the values checked below happened to agree.
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_TRUE(other.Header().Columns().SameAs(header.Columns()));
  EXPECT_EQ(other.Header().Columns()[0].Width(), 5) << "the width is not clamped to the default limits";
  EXPECT_EQ(other.Header().Columns()[0].MinWidth(), 0);
  EXPECT_EQ(other.Header().Columns()[1].MinWidth(), 70);
  EXPECT_EQ(other.Header().Columns()[1].MaxWidth(), 90);
  EXPECT_EQ(other.Header().Columns()[2].MinWidth(), 15000);
  EXPECT_EQ(other.Header().Columns()[2].Width(), 16000);
  EXPECT_EQ(other.Header().AutoSizeIndex(), 1);
  EXPECT_EQ(other.Header().Background(), 0x00445566u);
  EXPECT_EQ(other.Header().MainColumn(), 2);
  EXPECT_EQ(other.Header().SortColumn(), 1);
  EXPECT_EQ(other.Header().SortDirection(), sdDescending);
  EXPECT_EQ(other.Header().Height(), 23u);
  EXPECT_EQ(other.Header().Style(), hsPlates);
  EXPECT_EQ(other.Header().Font(), font);
  EXPECT_EQ(other.Header().Options(), header.Options());
  EXPECT_FALSE(other.Header().States().Contains(hdrLoading));
}

TEST_F(TreeHeader, OldStreamWithoutMarker) {
  // Oldest layout: no marker, columns without tag, alignment and colour.
  TMemoryStream stream;
  auto i32 = [&](int32_t v) { WriteValue(stream, v); };
  // The column count comes first here, where the streams of DamagedStreamsFailCleanly start with
  // -1, a value no count can have.
  i32(1);                      // one column
  i32(0);                      // text length
  i32(0);                      // hint length
  for (int32_t v : {60, 10, 10000, 0, -1, 0, 4, 4, 0}) i32(v);
  // Worked through, the low four bits of 0x7F stay as 0x0F and 0x70 moves up to 0xE0. The result
  // is 0xEF with bit 0x10 clear.
  i32(0x7F);                   // old options: bits 4 to 6 move up
  i32(0);                      // position map
  i32(0);                      // auto-size index
  i32(static_cast<int32_t>(clBtnFace));
  i32(17);
  i32(2);                      // header options
  i32(0);                      // style
  i32(0);                      // font colour
  i32(-11);
  // The name is stored as its length and then that many bytes, without a terminating zero.
  i32(3);
  stream.WriteBuffer("Ari", 3);
  i32(0);
  uint8_t style = 0;
  stream.WriteBuffer(&style, 1);
  stream.SetPosition(0);
  tree.Header().SetSortColumn(-1);
  tree.Header().ReadFromStream(stream);
  EXPECT_EQ(stream.Position(), stream.Size()) << "no main, sort column or direction in the oldest version";
  ASSERT_EQ(Columns().Count(), 1);
  EXPECT_EQ(Columns()[0].Options().Bits(), 0x0Fu | (0x70u << 1));
  EXPECT_FALSE(Columns()[0].Options().Contains(coParentColor));
  EXPECT_EQ(Columns()[0].Width(), 60);
  EXPECT_EQ(tree.Header().Font().Name, "Ari");
}

TEST_F(TreeHeader, DamagedStreamsFailCleanly) {
  struct Case {
    const char* name;
    std::vector<int32_t> values;
  } cases[] = {
      {"NegativeCount", {-1, 3, -5}},
      {"HugeCount", {-1, 3, 1000000}},
      {"NegativeHeight", {-1, 3, 0, 0, 0, -17}},
      {"Truncated", {-1, 3, 1, 2}},
  };
  // The cases share one tree, so a loading state left behind by a failed read would carry over
  // into the next case. That is why the flag is checked after each throw.
  for (const Case& c : cases) {
    TMemoryStream stream;
    for (int32_t v : c.values) WriteValue(stream, v);
    stream.SetPosition(0);
    EXPECT_ANY_THROW(tree.Header().ReadFromStream(stream)) << c.name;
    EXPECT_FALSE(tree.Header().States().Contains(hdrLoading)) << c.name;
  }
}

TEST_F(TreeHeader, SpringColumnsShareAWidthChange) {
  AddColumns(3);
  Columns()[0].SetOptions(Columns()[0].Options() + coAutoSpring);
  Columns()[2].SetOptions(Columns()[2].Options() + coAutoSpring);
  tree.Header().SetOptions(tree.Header().Options() + hoAutoSpring);
  tree.SetBounds(200, 100);
  tree.Header().ResizeSpringColumns();  // remembers the first width
  tree.SetBounds(221, 100);
  tree.Header().ResizeSpringColumns();
  // The tree grew by 21 pixels, 10.5 for each of the two spring columns. Each takes 10 whole
  // pixels and keeps 0.5 as its remainder, so together they go from 100 to 120, while column 1
  // stays at 50.
  EXPECT_EQ(Columns()[0].Width() + Columns()[2].Width(), 100 + 20);
  EXPECT_FLOAT_EQ(Columns()[0].SpringRemainder(), 0.5f);
  EXPECT_EQ(Columns()[1].Width(), 50);
  EXPECT_EQ(tree.Header().PreviousTreeWidth(), 221);
}

TEST_F(TreeHeader, AssignAndRestoreWidths) {
  AddColumns(2);
  Columns()[0].SetWidth(90);
  Columns()[1].SetText(u"x");
  TestTree other;
  other.Header().Assign(tree.Header());
  EXPECT_TRUE(other.Header().Columns().SameAs(Columns()));
  Columns()[0].SetWidth(120);
  // Takes back the change to 120 made just above: the column returns to the 90 it had before.
  tree.Header().RestoreColumnWidths();
  EXPECT_EQ(Columns()[0].Width(), 90);
}

TEST_F(TreeHeader, MainColumnFollowsTheFocusWithoutExtendedFocus) {
  AddColumns(3);
  tree.Header().SetMainColumn(2);
  EXPECT_EQ(tree.FocusedColumn(), 2);
  tree.hasWindow = true;  // a tree reacts to a width change once it has a window
  int resized = 0;
  tree.OnColumnResize = [&](TDTHeader&, TColumnIndex) { ++resized; };
  Columns()[1].SetWidth(70);
  EXPECT_EQ(resized, 1);
}

}  // namespace
}  // namespace qym::tree::testing
