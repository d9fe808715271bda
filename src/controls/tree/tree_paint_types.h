// Types of the tree's painting and scrolling: the paint flags, the record
// handed to every painting step, tree lines, drop modes and scroll-bar
// settings.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "controls/tree/tree_canvas.h"
#include "controls/tree/tree_geometry.h"
#include "controls/tree/tree_set.h"
#include "controls/tree/tree_types.h"

namespace qym::tree {

class TCustomImageList;

// What a caller of PaintTree asks for; narrowed per cell.
enum TDTTreePaintFlag {
  ipBackground,      // the background picture may be used
  ipColumnColor,     // fill the cell with its column's colour first
  ipFocusRect,       // draw the focus rectangle
  ipSelection,       // draw selection and drop-target highlight
  ipDropMark,        // draw the drop mark of the drop target node
  ipGridLines,       // draw grid lines (and, with lmBands, the band lines)
  ipMainColumnOnly,  // paint only the main column
  ipSelectedOnly,    // paint only rows whose node or an ancestor is selected
};
using TDTTreePaintFlags = TSet<TDTTreePaintFlag, uint8_t>;
inline constexpr TDTTreePaintFlags ScreenPaintFlags = TDTTreePaintFlags::FromBits(63);
inline constexpr TDTTreePaintFlags PrintClientPaintFlags = TDTTreePaintFlags::FromBits(61);
inline constexpr TDTTreePaintFlags DragImagePaintFlags = TDTTreePaintFlags::FromBits(136);
inline constexpr TDTTreePaintFlags DragImageMainColumnPaintFlags = TDTTreePaintFlags::FromBits(200);

enum TDTImageKind { ikNormal, ikSelected, ikState, ikOverlay };

struct TDTImagePaintInfo {
  int Index = -1;
  int XPos = 0;
  int YPos = 0;
  bool Ghosted = false;
  TCustomImageList* Images = nullptr;
};

// One entry per indentation level of the node being painted.
enum TDTLineType : uint8_t {
  ltNone,
  ltBottomRight,
  ltTopDown,
  ltTopDownRight,
  ltRight,
  ltTopRight,
  ltLeft,
  ltLeftBottom,
};
using TLineImage = std::vector<TDTLineType>;

struct TDTNodePaintInfo {
  ITreeCanvas* Canvas = nullptr;  // the row bitmap's canvas
  TDTTreePaintFlags PaintOptions;
  PDataNode Node = nullptr;
  TColumnIndex Column = NoColumn;
  int Position = 0;
  TRect CellRect;     // row-bitmap coordinates: x as the tree counts, y from the row top
  TRect ContentRect;  // where the text goes
  int NodeWidth = 0;
  TAlignment Alignment = taLeftJustify;
  TBiDiMode BidiMode = bdLeftToRight;
  TPoint BrushOrigin;
  std::array<TDTImagePaintInfo, 4> ImageInfo{};  // normal, state, check, overlay
};

enum TItemEraseAction { eaColor, eaDefault, eaNone };

// Where a drag would drop relative to the node under the mouse.
enum TDTDropMode { dmNowhere, dmAbove, dmOnNode, dmBelow };

// Scroll-bar settings as the window's bar takes them.
struct TScrollBarSetting {
  int Min = 0;
  int Max = 0;
  int Page = 0;
  int Pos = 0;
  bool DisableNoScroll = false;
};

// How DoSetOffsetXY moves the offsets.
enum TScrollUpdateOption {
  suRepaintHeader,      // repaint the header after a horizontal change
  suRepaintScrollBars,  // redraw the scroll bars when they are updated
  suScrollClientArea,   // move the window contents
  suUpdateScrollBars,   // update the scroll bars
};
using TScrollUpdateOptions = TSet<TScrollUpdateOption, uint8_t>;
inline constexpr TScrollUpdateOptions DefaultScrollUpdateFlags = TScrollUpdateOptions::FromBits(15);

// Auto-scroll directions (bits of a set).
enum TScrollDirection { sdLeft, sdUp, sdRight, sdDown };
using TScrollDirections = TSet<TScrollDirection, uint8_t>;

// Scroll-bar codes of the platform's scroll messages.
enum TScrollCode {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scThumbPosition = 4,
  scThumbTrack = 5,
  scTop = 6,
  scBottom = 7,
  scEndScroll = 8,
};

// The system's wheel setting that scrolls a page per notch.
inline constexpr int WheelPageScroll = -1;

// Rounds a * b / c to the nearest integer, halves away from zero.
inline int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t q = (std::abs(p) + std::abs(static_cast<int64_t>(c)) / 2) / std::abs(static_cast<int64_t>(c));
  return static_cast<int>(negative ? -q : q);
}

}  // namespace qym::tree
