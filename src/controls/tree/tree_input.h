// What the tree's input handling works with: where a point lies in the
// tree (hit positions), the modifier keys and mouse buttons of a message,
// the keys the tree knows by code, the edit link that edits a cell in
// place and the hint record its hint window reads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/tree/tree_geometry.h"
#include "controls/tree/tree_set.h"
#include "controls/tree/tree_types.h"

namespace qym::tree {

class TBaseDataTree;

// Where a point lies; stored as a 16-bit set (bit 6 is unused).
enum THitPosition {
  hpAbove,           // above the client area
  hpBelow,           // below the content
  hpNowhere,         // no node, or no column there
  hpOnItem,          // on a node's row (with one of the finer positions)
  hpOnButton,        // on the expand button zone
  hpOnCheckBox,      // on the check box
  hpUnused,          // (no meaning)
  hpOnLabel,         // on the text
  hpLeftOfLabel,     // in the cell before the text
  hpRightOfLabel,    // in the cell after the text
  hpOnNormalImage,   // on the normal image
  hpOnStateImage,    // on the state image
  hpLeftOfClient,    // left of the client area
  hpRightOfClient,   // right of the content
};
using THitPositions = TSet<THitPosition, uint16_t>;

// The answer of a hit test.
struct THitInfo {
  PDataNode HitNode = nullptr;
  THitPositions HitPositions;
  TColumnIndex HitColumn = NoColumn;
};

// Modifier keys of a key or mouse message, the mouse buttons held down and
// a double click.
enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftFlag, uint8_t>;

// The key-state bits of a drag (the platform's mouse-key flags).
inline constexpr uint32_t kKeyLeftButton = 0x01;
inline constexpr uint32_t kKeyRightButton = 0x02;
inline constexpr uint32_t kKeyShift = 0x04;
inline constexpr uint32_t kKeyControl = 0x08;
inline constexpr uint32_t kKeyMiddleButton = 0x10;
inline constexpr uint32_t kKeyAlt = 0x20;
// The shift state of a drag's key state.
TShiftState ShiftOfKeyState(uint32_t KeyState);

// Where a drag is relative to a drop target.
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// How a dragging is started.
enum TDragMode { dmManual, dmAutomatic };

// Key codes the tree acts on (the platform's virtual keys).
namespace keys {
inline constexpr uint16_t Back = 0x08;
inline constexpr uint16_t Tab = 0x09;
inline constexpr uint16_t Return = 0x0D;
inline constexpr uint16_t Escape = 0x1B;
inline constexpr uint16_t Space = 0x20;
inline constexpr uint16_t Prior = 0x21;
inline constexpr uint16_t Next = 0x22;
inline constexpr uint16_t End = 0x23;
inline constexpr uint16_t Home = 0x24;
inline constexpr uint16_t Left = 0x25;
inline constexpr uint16_t Up = 0x26;
inline constexpr uint16_t Right = 0x27;
inline constexpr uint16_t Down = 0x28;
inline constexpr uint16_t A = 0x41;
inline constexpr uint16_t Apps = 0x5D;
inline constexpr uint16_t Multiply = 0x6A;
inline constexpr uint16_t Add = 0x6B;
inline constexpr uint16_t Subtract = 0x6D;
inline constexpr uint16_t Divide = 0x6F;
inline constexpr uint16_t F1 = 0x70;
inline constexpr uint16_t F2 = 0x71;
}  // namespace keys

// The object that edits one cell in place: asked for when an edit starts,
// placed over the cell, started, and later ended (accepted) or cancelled.
class IDTEditLink {
 public:
  virtual ~IDTEditLink() = default;
  virtual bool BeginEdit() = 0;
  virtual bool CancelEdit() = 0;
  virtual bool EndEdit() = 0;
  virtual bool PrepareEdit(TBaseDataTree& Tree, PDataNode Node, TColumnIndex Column) = 0;
  virtual TRect GetBounds() const = 0;
  virtual void SetBounds(TRect R) = 0;
};
using TDTEditLinkRef = std::shared_ptr<IDTEditLink>;

// How a hint's text is broken into lines.
enum TDTTooltipLineBreakStyle { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };

// What the tree's hint window shows: filled by the tree when it allows a
// hint, read by the window to measure and paint it.
struct TDTHintData {
  TBaseDataTree* HintTree = nullptr;
  PDataNode HintNode = nullptr;
  TColumnIndex HintColumn = NoColumn;
  TRect HintArea;
  std::u16string PresetText;   // shown instead of asking the tree when not empty
  std::u16string ShownText;
  bool RightToLeft = false;
  TAlignment TextAlignment = taLeftJustify;
  TDTTooltipLineBreakStyle LineBreaks = hlbDefault;
};

// The window layer's question whether and where a hint shows: points and
// rectangles in the tree's client coordinates, the hint position on the
// screen (preset below the cursor).
struct TTreeHintInfo {
  TPoint CursorPos;
  TRect CursorRect;      // the hint stays while the cursor is inside
  TPoint HintPos;        // screen coordinates of the hint's top-left corner
  std::u16string HintStr;
  bool OwnWindow = false;  // the tree's hint window shows it (with HintData)
  TDTHintData* HintData = nullptr;
};

// A hint rectangle moved so that it lies on the desktop: up and left when
// it passes the bottom or right edge, then down and right onto the top and
// left edge.
inline TRect KeepOnDesktop(TRect R, const TRect& Desktop) {
  if (R.Bottom > Desktop.Bottom) R = R.Offset(0, Desktop.Bottom - R.Bottom);
  if (R.Right > Desktop.Right) R = R.Offset(Desktop.Right - R.Right, 0);
  if (R.Left < Desktop.Left) R = R.Offset(Desktop.Left - R.Left, 0);
  if (R.Top < Desktop.Top) R = R.Offset(0, Desktop.Top - R.Top);
  return R;
}

// The smallest width of the editor.
inline constexpr int MinEditWidth = 30;

// The editor's bounds for a cell's text rectangle: never left of the
// client area, at least MinEditWidth wide (a right-aligned one grows to the
// left), never beyond the client width.
inline TRect EditorBounds(TRect R, TAlignment Alignment, int ClientWidth) {
  R.Left = std::max(R.Left, 0);
  if (R.Width() < MinEditWidth) {
    if (Alignment == taRightJustify)
      R.Left = R.Right - MinEditWidth;
    else
      R.Right = R.Left + MinEditWidth;
  }
  R.Right = std::min(R.Right, ClientWidth);
  return R;
}

}  // namespace qym::tree
