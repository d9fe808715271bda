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

// The tree window: the tree control with its own mouse and keys; the
// editor answers its events. Nodes are renamed in place with F2 only (the
// editor's OnEditing alone allows it; clicks never start it). Typed letters
// reach the editor's key handlers and find nothing. Resting the mouse on a
// node shows the editor's hint for it (OnGetHint) below the row.
class TPhraseTreeControl : public tree::TDataStringTree {
 public:
  TPhraseTreeControl();
  // A paste goes through the item model (the editor's `OnPaste`), never
  // through the tree's own nodes alone.
  bool PasteFromClipboard() override { return OnPaste && OnPaste(); }
  std::function<bool()> OnPaste;
  // `PhraseTreeMouseDown` and `PhraseTreeMouseUp`: the left button goes
  // down on the tree (before the focus moves) and comes up again (a drag's
  // loop takes the release: its end comes through `OnEndDrag`).
  std::function<void()> OnLeftPressed, OnLeftReleased;
  // The item of a node (none for no node).
  static TCustomQymData* ItemOf(tree::PDataNode node);

 protected:
  void HandleMouseDown(tree::TMouseButton button, tree::TShiftState shift, tree::THitInfo& hit) override;
  void HandleMouseUp(tree::TMouseButton button, tree::TShiftState shift, tree::THitInfo& hit) override;
};

// Copied or dragged out, the tree's items are its own data ("Data Tree
// Data", between two runs of the program too: each node carries its
// item's record, phrase_transfer.h) and its text for other programs (HTML,
// RTF, plain and UTF-16 text of the descriptions).
void OfferItemTransfer(TPhraseTreeControl& tree);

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
// and open, the automatic lists; 16 pixels square at 96 dpi, scaled to
// the screen's `dpi`.
std::unique_ptr<tree::TImageList> MakeTreeImages(int dpi);

// `PhraseTreeGetImageIndexEx`: the picture of an item; -1 leaves the
// tree's default (an embedded-document phrase).
int TreeImageOf(const TCustomQymData& item, bool expanded);

}  // namespace qym
