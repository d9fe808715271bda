// Where a window of a popup menu stands: the side of the caret rectangle
// the phrase menu at the caret opens on and how much room it has there, and
// the corner a window takes on its monitor, flipped at the right and bottom
// edges. Pure geometry, in screen pixels.
#pragma once

#include "controls/popup/popup_types.h"

namespace qym::popup {

// Which side of the no-overlap rectangle a menu's windows take.
enum TOverlapSide : int { osAbove = 0, osBelow = 1 };

// The room a side must offer before a preferred side is taken.
inline constexpr int kPreferredSideRoom = 50;

// The side the first window takes against the caret rectangle on its
// monitor: the preferred side when it offers more than 50 pixels, else the
// side with more room (below on a tie).
TOverlapSide ChooseOverlapSide(const TRect& noOverlap, const TRect& monitor, TPopupPositionMode mode,
                               int preferredRoom = kPreferredSideRoom);
// The height a window may take on that side.
int RoomOnSide(const TRect& noOverlap, const TRect& monitor, TOverlapSide side);

// What placing one window needs to know.
struct TPlacement {
  // The requested top-left corner and the window's size.
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // The monitor that bounds every window of the menu.
  TRect Monitor;
  bool FirstWindow = true;
  // The first window of a tool bar keeps its position.
  bool ToolbarMode = false;
  // The caret rectangle the windows must not cover, and the side they take.
  bool UseNoOverlapRect = false;
  TRect NoOverlap;
  TOverlapSide Side = osBelow;
  // The direction sub-menus open in: for the first window its own, for a
  // sub-menu its parent's. Placing may flip it (the window's own
  // direction comes back in `OpensRight`).
  bool OpensRight = true;
  // A sub-menu's parent window: whether it is shown, its left edge and the
  // screen bottom of the row the sub-menu opens from.
  bool ParentShown = false;
  int ParentLeft = 0;
  int ParentRowBottom = 0;
  // How far a sub-menu overlaps its parent (6 pixels at 96 dpi).
  int Overlap = 6;
  // The mouse pointer, which the first window of a menu at the caret keeps
  // clear of as it shows (`AvoidPointer`): it opens on the caret's other
  // side, else beside the pointer, when that side or that place has room
  // for it. `Side` then comes back as the side taken and `PointerShift` as
  // how far the window moved sideways; placed again while it shows (the
  // pointer may have gone onto it since), it keeps both. Such a menu shows
  // by itself while the user types; under the pointer it would take the
  // pointer from the window typed into as it shows and give it back as it
  // hides, and under X the window the pointer enters takes the keyboard's
  // state of that moment for its own, while keys typed before may still be
  // on their way to it (a capital's Shift would be let go of before its
  // letter).
  bool AvoidPointer = false;
  TPoint Pointer;
  int PointerShift = 0;
};

// The corner the window moves to; `placement.OpensRight` becomes the
// window's own direction.
TPoint PlaceWindow(TPlacement& placement);

}  // namespace qym::popup
