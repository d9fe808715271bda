// The small types of the popup menu component: screen rectangles, colours
// (an RGB value, or with the high byte 0xFF the system colour whose index
// stands in the low byte), the reasons a menu closes, drag kinds, and the
// key codes the menu windows handle.
#pragma once

#include <cstdint>

#include "base/window_handle.h"

namespace qym {

namespace popup {

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool Intersects(const TRect& r) const {
    return Left < r.Right && r.Left < Right && Top < r.Bottom && r.Top < Bottom;
  }
  bool operator==(const TRect&) const = default;
};

// ----------------------------------------------------------------- colours

using TColor = uint32_t;
inline constexpr TColor kSystemColorBit = 0xFF000000u;
constexpr TColor SystemColor(int index) { return kSystemColorBit | uint32_t(index & 0xFF); }
constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == kSystemColorBit; }
constexpr TColor Rgb(int r, int g, int b) { return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16; }

// The system colours the menus use (their indexes in the system's table).
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor clMenuHighlight = SystemColor(29);

// ------------------------------------------------------------------ reasons

// Why a menu (or only its open sub-menu) closes.
enum THideReason : int {
  hrUnknown = -1,      // accepted like hrClosed, never passed
  hrDeactivated = 0,   // the menu's windows lost activation (hide timer)
  hrExecuted = 1,      // an entry was executed
  hrClosed = 2,        // Escape, the window's close button or the program
  hrReplaced = 3,      // a new popup of the same menu starts, or the program closes it
};

// What a drag that starts in a menu becomes.
enum class TExPopupDragType {
  pdtNone,    // nothing
  pdtFolder,  // the menu tracks the drag itself
  pdtItem,    // the handler started a system drag
};

// With `UseNoOverlapRect`: which side of the rectangle the first window
// takes.
enum TPopupPositionMode : int {
  ppMoreRoom = 0,
  ppPreferBelow = 1,
  ppPreferAbove = 2,
};

enum class TMouseButton { Left, Right, Middle };

// The keys of a menu window's list (the system's virtual-key codes).
inline constexpr uint16_t vkReturn = 0x0D;
inline constexpr uint16_t vkEscape = 0x1B;
inline constexpr uint16_t vkPrior = 0x21;
inline constexpr uint16_t vkNext = 0x22;
inline constexpr uint16_t vkEnd = 0x23;
inline constexpr uint16_t vkHome = 0x24;
inline constexpr uint16_t vkLeft = 0x25;
inline constexpr uint16_t vkUp = 0x26;
inline constexpr uint16_t vkRight = 0x27;
inline constexpr uint16_t vkDown = 0x28;

// The system-menu command of a tool bar that collapses or expands it.
inline constexpr int kCollapseCommand = 50;

}  // namespace popup
}  // namespace qym
