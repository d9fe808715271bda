/*
 * Forwards painting, measuring and hints of cells to the application's handlers and supplies the
 * fallback when none is set.
 */
#include "controls/tree/draw_tree.h"

namespace qym::tree {

void TCustomDataDrawTree::DoPaintNode(TDTNodePaintInfo& PaintInfo) {
  if (OnDrawNode) OnDrawNode(*this, PaintInfo);
}

int TCustomDataDrawTree::DoGetNodeWidth(PDataNode Node, TColumnIndex Column, ITreeCanvas* Canvas) {
  // The handler starts from the two margins and may replace the value; without a canvas it is not
  // called.
  int width = 2 * TextMargin();
  ITreeCanvas* canvas = Canvas ? Canvas : TreeCanvas();
  if (OnGetNodeWidth && canvas) OnGetNodeWidth(*this, *canvas, Node, Column, width);
  return width;
}

void TCustomDataDrawTree::DoGetHintSize(PDataNode Node, TColumnIndex Column, TRect& R) {
  if (OnGetHintSize) OnGetHintSize(*this, Node, Column, R);
}

void TCustomDataDrawTree::DoDrawHint(ITreeCanvas& Canvas, PDataNode Node, const TRect& R, TColumnIndex Column) {
  if (OnDrawHint) OnDrawHint(*this, Canvas, Node, R, Column);
}

bool TCustomDataDrawTree::NodeHintArea(PDataNode Node, TColumnIndex Column) {
  // Cleared first, so with no handler the area stays empty and the answer is false.
  HintData().HintArea = {};
  DoGetHintSize(Node, Column, HintData().HintArea);
  return !HintData().HintArea.IsEmpty();
}

}  // namespace qym::tree
