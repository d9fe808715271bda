// `PhraseTree`: the string tree whose nodes carry the items of the main
// phrase file. The item model keeps it in step through `IDataTree`; the
// editor gives it the texts, images and hints of the items.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "controls/tree/win32/data_string_tree.h"
#include "controls/tree/win32/tree_images_win32.h"
#include "store/item_view_port.h"

namespace qym {

class TCustomQymData;

// The tree window. Until the tree control handles the mouse and keys
// itself, a press selects and focuses the node under it, the context key
// and the right button ask for the context menu, and the editor sees the
// keys it acts on (Delete, F2).
class TPhraseTreeControl : public tree::TDataStringTree {
 public:
  TPhraseTreeControl();
  // The item of a node (none for no node).
  static TCustomQymData* ItemOf(tree::PDataNode node);

  std::function<void(int x, int y)> OnContextMenu;  // screen point
  std::function<bool(UINT key)> OnTreeKey;           // true when handled
  std::function<void()> OnMouseUp;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void SelectAt(int x, int y);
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
