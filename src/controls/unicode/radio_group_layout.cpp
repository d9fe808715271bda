/*
 * Integer arithmetic that keeps a radio group's column count and index in range and turns its size
 * into button rectangles.
 */
#include "controls/unicode/radio_group_layout.h"

#include <algorithm>

namespace qym {

int ClampRadioColumns(int columns) { return std::clamp(columns, kMinRadioColumns, kMaxRadioColumns); }

// The inner max keeps the upper bound at -1 or more; std::clamp needs bounds in order.
int ClampRadioItemIndex(int index, int count) { return std::clamp(index, -1, std::max(count, 0) - 1); }

int RadioItemIndexAfterItemsChange(int index, int count) { return index >= count ? count - 1 : index; }

std::vector<TButtonPlace> ArrangeRadioButtons(int count, int columns, int width, int height, int fontHeight,
                                              bool rightToLeft, int clientWidth) {
  std::vector<TButtonPlace> places;
  if (count <= 0) return places;
  columns = ClampRadioColumns(columns);
  // Rounded up: 7 buttons in 3 columns need 3 rows, filled 3, 3 and 1.
  const int rows = (count + columns - 1) / columns;
  const int columnWidth = (width - 10) / columns;
  const int freeHeight = height - fontHeight - 5;
  const int rowHeight = freeHeight / rows;
  const int topMargin = fontHeight + 1 + (freeHeight % rows) / 2;
  places.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    int left = (i / rows) * columnWidth + 8;
    // Mirrors the column, so right-to-left callers must pass the real client width.
    if (rightToLeft) left = clientWidth - left - columnWidth;
    places.push_back({left, (i % rows) * rowHeight + topMargin, columnWidth, rowHeight});
  }
  return places;
}

}  // namespace qym
