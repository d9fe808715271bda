/*
 * Stateless rules computed from their arguments alone, so they need no window to run. Placement
 * takes the saved point first, then a place beside the caret, then the centre of the primary work
 * area. The other functions pick scroll bars, drop line breaks and centre a pair of buttons.
 */
#include "macros/run_time_windows.h"

namespace qym::macros {

namespace {

bool Contains(const TRect& r, const TScreenPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Moves [start, start + size) into [low, high): the far edge first, as the
// window's right edge must not pass the area's.
int32_t IntoRange(int32_t start, int32_t size, int32_t low, int32_t high) {
  // Start 1900 with size 300 in 0 to 1920 gives 1620; a size larger than the area gives a start
  // before `low`.
  if (start + size > high) return high - size;
  if (start < low) return low;
  return start;
}

}  // namespace

TInputPlacement PlaceInputWindow(const TInputPlacementFacts& f) {
  if (f.Saved && Contains(f.Desktop, *f.Saved)) return {*f.Saved, true};
  TInputPlacement placement;
  if (!f.CaretWorkArea) {
    const TRect& w = f.PrimaryWorkArea;
    placement.Position = {w.Left + (w.Right - w.Left - f.Width) / 2, w.Top + (w.Bottom - w.Top - f.Height) / 2};
    return placement;
  }
  const TRect& w = *f.CaretWorkArea;
  placement.Position.X = IntoRange(f.Caret.Right, f.Width, w.Left, w.Right);
  placement.Position.Y = IntoRange(f.Caret.Top - f.CaptionHeight - f.FrameHeight - 4, f.Height, w.Top, w.Bottom);
  return placement;
}

TScrollBars MemoScrollBars(int32_t clientWidth, int32_t clientHeight, int32_t neededWidth, int32_t neededHeight,
                           bool wordWrap) {
  const bool tooLow = clientHeight < neededHeight;
  const bool tooNarrow = clientWidth < neededWidth;
  // With word wrap on, no horizontal bar is chosen, however narrow the memo is.
  if (tooLow && tooNarrow && !wordWrap) return TScrollBars::Both;
  if (tooLow) return TScrollBars::Vertical;
  if (!tooNarrow || wordWrap) return TScrollBars::None;
  return TScrollBars::Horizontal;
}

std::u16string SingleLineText(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

std::pair<int32_t, int32_t> CenteredButtons(int32_t width, int32_t okWidth, int32_t cancelWidth, int32_t gap) {
  // Width 300 with two buttons of 75 and a gap of 6 puts OK at 72 and Cancel at 153.
  const int32_t ok = (width - okWidth - cancelWidth - gap) / 2;
  return {ok, ok + okWidth + gap};
}

}  // namespace qym::macros
