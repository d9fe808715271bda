// TCustomDataDrawTree: a tree that leaves all drawing of its cells to the
// application's handlers (the string tree's sibling without text).
#pragma once

#include <functional>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

class TCustomDataDrawTree : public TBaseDataTree {
 public:
  using TDTDrawNodeEvent = std::function<void(TCustomDataDrawTree& Sender, const TDTNodePaintInfo& PaintInfo)>;
  using TDTGetNodeWidthEvent = std::function<void(TCustomDataDrawTree& Sender, ITreeCanvas& Canvas, PDataNode Node,
                                                  TColumnIndex Column, int& NodeWidth)>;
  using TDTGetHintSizeEvent =
      std::function<void(TCustomDataDrawTree& Sender, PDataNode Node, TColumnIndex Column, TRect& R)>;
  using TDTDrawHintEvent = std::function<void(TCustomDataDrawTree& Sender, ITreeCanvas& HintCanvas, PDataNode Node,
                                              const TRect& R, TColumnIndex Column)>;

  // The rectangle of a node's hint (the hint-size handler's answer).
  virtual void DoGetHintSize(PDataNode Node, TColumnIndex Column, TRect& R);
  // The hint window asks the tree to paint a node's hint.
  virtual void DoDrawHint(ITreeCanvas& Canvas, PDataNode Node, const TRect& R, TColumnIndex Column);

  TDTDrawNodeEvent OnDrawNode;
  TDTGetNodeWidthEvent OnGetNodeWidth;
  TDTGetHintSizeEvent OnGetHintSize;
  TDTDrawHintEvent OnDrawHint;

 protected:
  void DoPaintNode(TDTNodePaintInfo& PaintInfo) override;
  int DoGetNodeWidth(PDataNode Node, TColumnIndex Column, ITreeCanvas* Canvas) override;
  bool NodeHintArea(PDataNode Node, TColumnIndex Column) override;
};

}  // namespace qym::tree
