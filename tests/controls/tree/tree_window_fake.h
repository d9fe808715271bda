// A string tree that pretends to have a window: a client area of a given
// size, focus on request, a recording surface for measuring, and a record
// of what it asks of the window (invalidated rectangles, scrolls, bars).
#pragma once

#include <vector>

#include "base/text_convert.h"
#include "controls/tree/string_tree.h"
#include "tree_canvas_fake.h"

namespace qym::tree::testing {

class WindowTree : public TCustomDataStringTree {
 public:
  WindowTree() { SetBounds(200, 90); }

  using TBaseDataTree::DoStateChange;
  using TCustomDataStringTree::CachedWidth;

  bool HandleAllocated() const override { return hasWindow; }
  bool Focused() const override { return focused; }
  ITreeCanvas* TreeCanvas() override { return &measure; }
  void InvalidateRect(const TRect* r) override { invalidated.push_back(r ? *r : TRect{-1, -1, -1, -1}); }
  void ScrollClientArea(int dx, int dy, const TRect*) override { scrolls.push_back({dx, dy}); }
  void ShowScrollBar(bool vertical, bool show) override { (vertical ? verticalShown : horizontalShown) = show; }
  bool ScrollBarShown(bool vertical) const override { return vertical ? verticalShown : horizontalShown; }
  void SetScrollBar(bool vertical, const TScrollBarSetting& s, bool redraw) override {
    (vertical ? verticalBar : horizontalBar) = s;
    TBaseDataTree::SetScrollBar(vertical, s, redraw);
  }
  int ScrollBarTrackPos(bool) const override { return trackPos; }
  int HorizontalScrollBarHeight() const override { return 17; }

  void SetHotNode(PDataNode node) { hotNode_ = node; }
  void SetDropTarget(PDataNode node, TDTDropMode mode) {
    dropTargetNode_ = node;
    dropMode_ = mode;
  }
  void SetEditing(PDataNode node) {
    editNode_ = node;
    editColumn_ = NoColumn;
    DoStateChange({tsEditing});
  }

  // Paints the whole client area into a recording surface.
  RecordingCanvas PaintClient(TDTTreePaintFlags flags = ScreenPaintFlags) {
    RecordingCanvas target;
    PaintTree(target, TRect{0, 0, ClientWidth(), ClientHeight()}.Offset(-OffsetX(), -OffsetY()), {0, 0}, flags);
    return target;
  }

  bool hasWindow = true;
  bool focused = false;
  RecordingCanvas measure;
  std::vector<TRect> invalidated;
  std::vector<TPoint> scrolls;
  bool verticalShown = false, horizontalShown = false;
  TScrollBarSetting verticalBar, horizontalBar;
  int trackPos = 0;
};

// Every node named "Node <level>.<index>" by OnGetText.
inline void NameNodes(WindowTree& tree) {
  tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType type,
                      std::u16string& text) {
    if (type != ttNormal) return;
    text = u"Node " + Widen(std::to_string(t.GetNodeLevel(node)) + "." + std::to_string(node->Index));
  };
}

}  // namespace qym::tree::testing
