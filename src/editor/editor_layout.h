// The editor window's sizing rules, without windows: where the stored
// bounds put the window, how wide the tree panel is for the stored
// splitter share, which splitter moves are allowed, and when the quick
// search starts for a typed text. Sizes are given in the screen's pixels;
// the smallest sizes are taken at 96 dpi and scaled by the caller's dpi.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qym {

struct TBoundsRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TBoundsRect&) const = default;
};

// The smallest editor window and panels at 96 dpi.
constexpr int kEditorMinWidth = 760;
constexpr int kEditorMinHeight = 570;
constexpr int kEditorMinTreePanel = 330;
constexpr int kEditorMinDetail = 400;

int ScaleTo(int at96, int dpi);

// The stored bounds ("Left", "Top", "Width", "Height" of "Main Window"),
// each absent when the file has none.
struct TStoredBounds {
  std::optional<int> Left, Top, Width, Height;
};

// The window's bounds from the stored ones: width and height are raised
// to the smallest window; a stored left (top) is taken only when the
// window then lies within the desktop's width (height), else the current
// one stays.
TBoundsRect EditorWindowBounds(const TStoredBounds& stored, const TBoundsRect& current, const TBoundsRect& desktop,
                               int dpi);

// The tree panel's width for a window `windowWidth` pixels wide and the
// share "MainSplitter" (percent), kept within the smallest tree panel and
// the smallest detail side.
int TreePanelWidth(int windowWidth, double splitterPercent, int dpi);

// `Splitter1CanResize`: a new tree panel width is taken only when both
// sides keep their smallest width.
bool SplitterMayResize(int newTreeWidth, int windowWidth, int dpi);

// `Splitter1Moved`: the share stored for a tree panel width.
double SplitterPercent(int treeWidth, int windowWidth);

// The quick search's start rule: a text of at least "MinCharSearch"
// characters, or any text in a main file of no more than "SearchThresold"
// items.
bool QuickSearchStarts(int textLength, int minChars, int itemCount, int threshold);

// The widths of a row of buttons side by side in `room` pixels with `gap`
// between them: each its caption's width and a margin on each side, what
// room is left shared out equally; when the captions and their smallest
// margins do not fit, the room is shared by the captions' widths. The
// widths fill the room exactly.
std::vector<int> ButtonRowWidths(const std::vector<int>& captionWidths, int room, int gap, int margin);

}  // namespace qym
