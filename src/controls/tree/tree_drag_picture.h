// The translucent drag picture's arithmetic that needs no screen: the
// picture's alpha channel (a radial fade from its centre, the key colour
// transparent) and the plan of one step after the mouse, which either
// moves the picture far (restore everything, move, save everything) or
// near, by scrolling the saved background and patching the strips that
// the picture left or newly covers.
#pragma once

#include <vector>

#include "controls/tree/tree_blend.h"
#include "controls/tree/tree_geometry.h"

namespace qym::tree {

// Alpha of every pixel of Picture (same size as Source): 0 where Source's
// colour is KeyColor (clNone: no key), else Round(255 * e^(-8r)) with r the
// distance from the centre over the larger side.
void MakeDragPictureAlpha(const TPixelSurface& Source, const TPixelSurface& Picture, TColor KeyColor);

// Moves limited to one direction.
enum TDragMoveLimit { dmlFree = 0, dmlHorizontal = 1, dmlVertical = 2 };

// One step of the picture from LastCursor to P (W by H pixels). All
// rectangles are in picture coordinates: the strips to put back on the
// screen before the move (old position) and the strips to read from the
// screen after it (new position), and the part of the saved background
// that stays valid, scrolled by (DX, DY).
struct TDragPictureStep {
  bool Moves = false;  // false: nothing changes at all
  bool Far = false;    // everything restored and saved again
  int DX = 0, DY = 0;  // LastCursor - P, limited
  std::vector<TRect> Restore;
  std::vector<TRect> Sample;
  TRect Scroll;
};
TDragPictureStep PlanDragPictureStep(TPoint LastCursor, TPoint P, int W, int H, TDragMoveLimit Limit,
                                     bool ForceRepaint);

}  // namespace qym::tree
