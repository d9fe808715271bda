/*
 * Computes sizes and limits for the editor window from plain numbers, with no state between calls.
 * The minimum sizes pass through ScaleTo, so the bounds, the tree panel and the splitter test
 * agree at any dpi. TreePanelWidth and SplitterPercent convert between the stored share and
 * pixels.
 */
#include "editor/editor_layout.h"

#include <algorithm>
#include <cmath>

namespace qym {

// Adding 48, half of 96, rounds to the nearest pixel: 330 at 120 dpi is 412.5 and gives 413. The
// product is taken in 64 bits so it can't overflow.
int ScaleTo(int at96, int dpi) { return int((int64_t(at96) * dpi + 48) / 96); }

TBoundsRect EditorWindowBounds(const TStoredBounds& stored, const TBoundsRect& current, const TBoundsRect& desktop,
                               int dpi) {
  TBoundsRect r = current;
  if (stored.Width) r.Width = *stored.Width;
  if (stored.Height) r.Height = *stored.Height;
  r.Width = std::max(r.Width, ScaleTo(kEditorMinWidth, dpi));
  r.Height = std::max(r.Height, ScaleTo(kEditorMinHeight, dpi));
  // A window larger than the desktop gets the desktop's size.
  r.Width = std::min(r.Width, std::max(desktop.Width, ScaleTo(kEditorMinWidth, dpi)));
  r.Height = std::min(r.Height, std::max(desktop.Height, ScaleTo(kEditorMinHeight, dpi)));
  // Needs the final width, so sizes are settled first. On a desktop 1920 wide from 0, a window of
  // 800 takes a left of 1120 but not 1121.
  if (stored.Left && *stored.Left >= desktop.Left && *stored.Left + r.Width <= desktop.Left + desktop.Width)
    r.Left = *stored.Left;
  if (stored.Top && *stored.Top >= desktop.Top && *stored.Top + r.Height <= desktop.Top + desktop.Height)
    r.Top = *stored.Top;
  return r;
}

int TreePanelWidth(int windowWidth, double splitterPercent, int dpi) {
  // NaN would pass through the clamp, and its conversion to int is undefined.
  if (!std::isfinite(splitterPercent)) splitterPercent = 30.0;
  int width = int(std::ceil(windowWidth * std::clamp(splitterPercent, 0.0, 100.0) / 100.0));
  width = std::min(width, windowWidth - ScaleTo(kEditorMinDetail, dpi));
  // Applied last, so the tree's minimum wins in a window too narrow for both sides.
  return std::max(width, ScaleTo(kEditorMinTreePanel, dpi));
}

bool SplitterMayResize(int newTreeWidth, int windowWidth, int dpi) {
  return newTreeWidth >= ScaleTo(kEditorMinTreePanel, dpi) &&
         windowWidth - newTreeWidth >= ScaleTo(kEditorMinDetail, dpi);
}

double SplitterPercent(int treeWidth, int windowWidth) {
  return windowWidth > 0 ? treeWidth * 100.0 / windowWidth : 30.0;
}

std::vector<int> ButtonRowWidths(const std::vector<int>& captions, int room, int gap, int margin) {
  const int count = int(captions.size());
  std::vector<int> widths(captions.size(), 0);
  if (count == 0) return widths;
  const int space = std::max(0, room - gap * (count - 1));
  int needed = 0;
  for (int w : captions) needed += w + 2 * margin;
  if (needed <= space) {
    // Each its caption and margins; the rest in equal parts, the odd pixels
    // to the first buttons.
    const int extra = space - needed;
    for (int i = 0; i < count; ++i)
      widths[size_t(i)] = captions[size_t(i)] + 2 * margin + extra / count + (i < extra % count ? 1 : 0);
    return widths;
  }
  // Counting an empty caption as 1 keeps the divisor above zero.
  int total = 0;
  for (int w : captions) total += std::max(1, w);
  int used = 0;
  for (int i = 0; i < count; ++i) {
    // The last button takes what rounding down left over: captions 50 and 30 sharing 60 pixels get
    // 37 and 23.
    widths[size_t(i)] = i + 1 == count ? space - used : int(int64_t(space) * std::max(1, captions[size_t(i)]) / total);
    used += widths[size_t(i)];
  }
  return widths;
}

bool QuickSearchStarts(int textLength, int minChars, int itemCount, int threshold) {
  return textLength > 0 && (textLength >= minChars || itemCount <= threshold);
}

}  // namespace qym
