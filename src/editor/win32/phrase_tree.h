// `PhraseTree`: the string tree whose nodes carry the items of the main
// phrase file. The item model keeps it in step through `IDataTree`; the
// editor gives it the texts, images and hints of the items.
#pragma once

#include <windows.h>

#include <memory>

#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "store/item_view_port.h"

namespace qym {

class TCustomQymData;

// The tree window: the tree control with its own mouse, keys, renaming in
// place, typing to find and hints; the editor answers its events. Its hints
// are of two kinds, chosen by where the mouse rests: over a text its row
// cuts, the whole text shows at once exactly over it (a tool tip); elsewhere
// on a node, the item's hint (OnGetHint), when it has one, shows below the
// row.
class TPhraseTreeControl : public tree::TDataStringTree {
 public:
  TPhraseTreeControl();
  // The item of a node (none for no node).
  static TCustomQymData* ItemOf(tree::PDataNode node);

  bool HintRequested(THintRequest& request) override;
  int HintPause(int pause) const override;
  // A tool tip shows the node's text, whatever the editor's hint is.
  void DoGetTextHint(tree::PDataNode Node, tree::TColumnIndex Column, tree::TDTTooltipLineBreakStyle& LineBreakStyle,
                     std::u16string& HintText) override;

 private:
  // Whether a client point lies on a node's text that its row cuts.
  bool TextCutAt(tree::TPoint point);
};

// The item model's view of the tree.
class TPhraseTreeView : public IDataTree {
 public:
  explicit TPhraseTreeView(TPhraseTreeControl& tree) : tree_(tree) {}
  TTreeNode AddChild(TTreeNode parent, TCustomQymData* item) override;
  TTreeNode InsertNode(TTreeNode node, TAttachMode mode, TCustomQymData* item) override;
  void MoveTo(TTreeNode source, TTreeNode target, TAttachMode mode) override;
  void SetNodeData(TTreeNode node, TCustomQymData* item) override;
  void DeleteNode(TTreeNode node) override;
  void InvalidateNode(TTreeNode node) override;
  void RepaintNode(TTreeNode node) override;
  void BeginUpdate() override { tree_.BeginUpdate(); }
  void EndUpdate() override { tree_.EndUpdate(); }

 private:
  TPhraseTreeControl& tree_;
};

// The 21 pictures of the tree (`TreeImageList`): files, separator,
// phrases, variable, folders active, restricted and switched off, closed
// and open, the automatic lists.
std::unique_ptr<tree::TImageList> MakeTreeImages();

// `PhraseTreeGetImageIndexEx`: the picture of an item; -1 leaves the
// tree's default (an embedded-document phrase).
int TreeImageOf(const TCustomQymData& item, bool expanded);

}  // namespace qym
