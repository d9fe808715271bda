/*
 * Computes a drag picture's per-pixel alpha and plans how the picture follows the mouse. Both
 * functions keep no state: the first writes into the picture it is given, the second returns a
 * step made of rectangles and does no drawing.
 */
#include "controls/tree/tree_drag_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qym::tree {

void MakeDragPictureAlpha(const TPixelSurface& Source, const TPixelSurface& Picture, TColor KeyColor) {
  const int w = Picture.Width, h = Picture.Rows();
  const double m = std::max(w, h);
  const int cx = w / 2, cy = h / 2;
  const bool keyed = KeyColor != clNone;
  // The mask drops the top byte, so the key matches on colour alone whatever alpha the source
  // holds.
  const uint32_t key = ColorToPixel(KeyColor) & 0xFFFFFF;
  for (int y = 0; y < h; ++y) {
    const uint8_t* source = Source.Row(y);
    uint8_t* picture = Picture.Row(y);
    for (int x = 0; x < w; ++x) {
      const uint32_t rgb = uint32_t(source[x * 4]) | uint32_t(source[x * 4 + 1]) << 8 | uint32_t(source[x * 4 + 2]) << 16;
      uint8_t alpha;
      if (keyed && rgb == key) {
        alpha = 0;
      } else {
        const double dx = (x - cx) / m, dy = (y - cy) / m;
        // In a 96 by 96 picture, the pixel 12 to the right of the centre has r = 12 / 96 = 0.125,
        // giving 255 * e^-1, rounded to 94.
        alpha = static_cast<uint8_t>(std::lround(255.0 * std::exp(-8.0 * std::sqrt(dx * dx + dy * dy))));
      }
      picture[x * 4 + 3] = alpha;
    }
  }
}

TDragPictureStep PlanDragPictureStep(TPoint LastCursor, TPoint P, int W, int H, TDragMoveLimit Limit,
                                     bool ForceRepaint) {
  TDragPictureStep step;
  step.DX = Limit == dmlVertical ? 0 : LastCursor.X - P.X;
  step.DY = Limit == dmlHorizontal ? 0 : LastCursor.Y - P.Y;
  const int dx = step.DX, dy = step.DY;
  if (dx == 0 && dy == 0 && !ForceRepaint) return step;
  step.Moves = true;
  const int ax = std::abs(dx), ay = std::abs(dy);
  // At a shift of a full side the old and new positions no longer overlap, so no saved background
  // can be reused.
  step.Far = ax >= W || ay >= H || ForceRepaint;
  if (step.Far) return step;
  // Column strips (full height) and row strips (outside the column strip).
  TRect restoreColumn{}, sampleColumn{};
  if (dx != 0) {
    restoreColumn = dx > 0 ? TRect{W - dx, 0, W, H} : TRect{0, 0, ax, H};
    sampleColumn = dx > 0 ? TRect{0, 0, dx, H} : TRect{W - ax, 0, W, H};
    step.Restore.push_back(restoreColumn);
    step.Sample.push_back(sampleColumn);
  }
  if (dy != 0) {
    // Trims the row where the column strip already covers it, so the corner is not copied twice.
    // With W = 100, H = 80, dx = 10, dy = 5 the restored column is 90..100 and the row at 75..80
    // ends at x = 90; the sampled column is 0..10 and the row at 0..5 starts at x = 10.
    auto rowOutside = [&](int top, const TRect& column) {
      TRect row{0, top, W, top + ay};
      if (dx != 0) {
        if (column.Left == 0)
          row.Left = column.Right;
        else
          row.Right = column.Left;
      }
      return row;
    };
    step.Restore.push_back(rowOutside(dy > 0 ? H - dy : 0, restoreColumn));
    step.Sample.push_back(rowOutside(dy > 0 ? 0 : H - ay, sampleColumn));
  }
  const int up = std::max(0, -dy), down = std::max(0, dy);
  if (dx < 0)
    step.Scroll = {ax, up, W, H};
  else if (dx == 0)
    step.Scroll = {0, up, W, H - down};
  else
    step.Scroll = {0, up, W - dx, H - down};
  return step;
}

}  // namespace qym::tree
