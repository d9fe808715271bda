#include "controls/popup/popup_placement.h"

#include <algorithm>

namespace qym::popup {

int RoomOnSide(const TRect& noOverlap, const TRect& monitor, TOverlapSide side) {
  return side == osBelow ? monitor.Bottom - noOverlap.Bottom : noOverlap.Top - monitor.Top;
}

TOverlapSide ChooseOverlapSide(const TRect& noOverlap, const TRect& monitor, TPopupPositionMode mode,
                               int preferredRoom) {
  const int below = RoomOnSide(noOverlap, monitor, osBelow);
  const int above = RoomOnSide(noOverlap, monitor, osAbove);
  if (mode == ppPreferBelow && below > preferredRoom) return osBelow;
  if (mode == ppPreferAbove && above > preferredRoom) return osAbove;
  return below < above ? osAbove : osBelow;
}

namespace {

// The corner on the monitor and beside the caret, wherever the pointer is.
TPoint PlaceWindowAnywhere(TPlacement& p) {
  const TRect& m = p.Monitor;
  if (p.FirstWindow && p.ToolbarMode) return {p.Left, p.Top};
  int left = p.Left, top = p.Top;
  const int w = p.Width, h = p.Height;

  // Vertically.
  const TRect window{left, top, left + w, top + h};
  if (p.UseNoOverlapRect && (p.FirstWindow || window.Intersects(p.NoOverlap) || window.Bottom > m.Bottom)) {
    if (p.Side == osAbove)
      top = p.NoOverlap.Top - h;
    else
      top = top + h > m.Bottom ? m.Bottom - h : p.NoOverlap.Bottom;
    if (top + h > m.Bottom)
      top = m.Bottom - h;
    else
      top = std::max(top, m.Top);
  } else if (!p.UseNoOverlapRect && top + h > m.Bottom) {
    // A sub-menu ends level with its row; the first window opens upwards.
    top = std::max(m.Top, (p.FirstWindow ? top : p.ParentRowBottom) - h);
  }

  // Horizontally.
  if (!p.OpensRight) {
    if (!p.FirstWindow) {
      const int candidate = p.ParentLeft - w + p.Overlap;
      if (candidate < m.Left)
        p.OpensRight = true;
      else
        left = candidate;
    } else if (left + w > m.Right) {
      left -= w - p.Overlap;
    }
  } else if (left + w > m.Right) {
    left = std::min(left - w, m.Right - w);
    if (!p.FirstWindow && p.ParentShown) left = p.ParentLeft - w + p.Overlap;
    p.OpensRight = false;
  }
  return {left, top};
}

// The corner that keeps a first window at the caret clear of the pointer,
// or `corner` when it is clear already or nothing else has room.
TPoint ClearOfPointer(TPlacement& p, TPoint corner) {
  const TRect& m = p.Monitor;
  const int w = p.Width, h = p.Height;
  const auto covers = [&](TPoint at) { return TRect{at.X, at.Y, at.X + w, at.Y + h}.Contains(p.Pointer); };
  if (!covers(corner)) return corner;
  // The caret's other side, when the window fits there whole.
  const TOverlapSide other = p.Side == osBelow ? osAbove : osBelow;
  if (h <= RoomOnSide(p.NoOverlap, m, other)) {
    const TPoint flipped{corner.X, other == osAbove ? p.NoOverlap.Top - h : p.NoOverlap.Bottom};
    if (!covers(flipped)) {
      p.Side = other;
      return flipped;
    }
  }
  // Beside the pointer on the same side: right of it, else left of it.
  int left = corner.X;
  if (p.Pointer.X + 1 + w <= m.Right)
    left = p.Pointer.X + 1;
  else if (p.Pointer.X - w >= m.Left)
    left = p.Pointer.X - w;
  p.PointerShift = left - corner.X;
  return {left, corner.Y};
}

}  // namespace

TPoint PlaceWindow(TPlacement& p) {
  const TPoint corner = PlaceWindowAnywhere(p);
  if (!p.FirstWindow || !p.UseNoOverlapRect || p.ToolbarMode) return corner;
  if (!p.AvoidPointer) return {corner.X + p.PointerShift, corner.Y};
  p.PointerShift = 0;
  return ClearOfPointer(p, corner);
}

}  // namespace qym::popup
