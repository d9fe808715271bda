// Where a radio group puts its buttons, and the limits of its column count
// and selected item. Pixels throughout.
#pragma once

#include <vector>

namespace qym {

inline constexpr int kMinRadioColumns = 1;
inline constexpr int kMaxRadioColumns = 16;

struct TButtonPlace {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TButtonPlace&) const = default;
};

// The column count limited to 1..16.
int ClampRadioColumns(int columns);
// The selected item limited to -1 (none) .. count - 1.
int ClampRadioItemIndex(int index, int count);
// The selected item once the items changed: an index past the last item
// becomes the new last item.
int RadioItemIndexAfterItemsChange(int index, int count);

// The places of `count` buttons in a group `width` x `height` whose font
// is `fontHeight` high: the buttons fill the columns top down, one column
// after another; below the caption each row gets an equal share of the
// height, and the rest of the share is split above and below. With
// `rightToLeft` the columns run from the right edge of `clientWidth`.
std::vector<TButtonPlace> ArrangeRadioButtons(int count, int columns, int width, int height, int fontHeight,
                                              bool rightToLeft = false, int clientWidth = 0);

}  // namespace qym
