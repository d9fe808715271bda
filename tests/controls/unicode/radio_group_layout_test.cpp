// Where a radio group puts its buttons, and the limits of its columns and
// selected item.
#include <gtest/gtest.h>

#include "controls/unicode/radio_group_layout.h"

namespace qym {
namespace {

struct LayoutCase {
  const char* name;
  int count, columns, width, height, fontHeight;
  bool rightToLeft;
  int clientWidth;
  std::vector<TButtonPlace> places;
};

TEST(RadioGroupLayout, ButtonsFillTheColumnsTopDownBelowTheCaption) {
  const LayoutCase cases[] = {
      // Rows 3, free height 57, row height 19, top margin 14.
      {"ThreeInOneColumn", 3, 1, 100, 75, 13, false, 0, {{8, 14, 90, 19}, {8, 33, 90, 19}, {8, 52, 90, 19}}},
      // Rows 3; the second column starts at 8 + (210 - 10) / 2.
      {"FiveInTwoColumns",
       5,
       2,
       210,
       75,
       13,
       false,
       0,
       {{8, 14, 100, 19}, {8, 33, 100, 19}, {8, 52, 100, 19}, {108, 14, 100, 19}, {108, 33, 100, 19}}},
      // Free height 62 in 3 rows: 20 each, the 2 left over split 1 above.
      {"LeftOverHeightSplitAbove", 3, 1, 100, 80, 13, false, 0, {{8, 15, 90, 20}, {8, 35, 90, 20}, {8, 55, 90, 20}}},
      // More columns than buttons: one row, columns as asked.
      {"MoreColumnsThanButtons", 2, 4, 90, 50, 10, false, 0, {{8, 11, 20, 35}, {28, 11, 20, 35}}},
      // Right to left: the first column at the right edge.
      {"RightToLeft", 2, 2, 110, 50, 10, true, 110, {{52, 11, 50, 35}, {2, 11, 50, 35}}},
      {"None", 0, 1, 100, 75, 13, false, 0, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto places = ArrangeRadioButtons(c.count, c.columns, c.width, c.height, c.fontHeight, c.rightToLeft,
                                            c.clientWidth);
    ASSERT_EQ(places.size(), c.places.size());
    for (size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].Left, c.places[i].Left) << i;
      EXPECT_EQ(places[i].Top, c.places[i].Top) << i;
      EXPECT_EQ(places[i].Width, c.places[i].Width) << i;
      EXPECT_EQ(places[i].Height, c.places[i].Height) << i;
    }
  }
}

TEST(RadioGroupLayout, ColumnsAndTheSelectedItemStayInTheirLimits) {
  const std::pair<int, int> columns[] = {{0, 1}, {-3, 1}, {1, 1}, {7, 7}, {16, 16}, {20, 16}};
  for (const auto& [given, kept] : columns) EXPECT_EQ(ClampRadioColumns(given), kept) << given;
  struct IndexCase {
    int given, count, kept;
  };
  const IndexCase indexes[] = {{7, 3, 2}, {-5, 3, -1}, {-1, 3, -1}, {0, 3, 0}, {2, 3, 2}, {0, 0, -1}, {4, 0, -1}};
  for (const IndexCase& c : indexes) EXPECT_EQ(ClampRadioItemIndex(c.given, c.count), c.kept) << c.given;
}

TEST(RadioGroupLayout, RemovingTheSelectedLastItemSelectsTheNewLastItem) {
  struct Case {
    int index, count, kept;
  };
  const Case cases[] = {{2, 2, 1}, {2, 3, 2}, {0, 0, -1}, {-1, 0, -1}, {5, 2, 1}, {1, 5, 1}};
  for (const Case& c : cases) EXPECT_EQ(RadioItemIndexAfterItemsChange(c.index, c.count), c.kept) << c.index;
}

}  // namespace
}  // namespace qym
