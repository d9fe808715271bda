/*
 * Ties the tree control to the item model. A node's data slot holds one item pointer: the view
 * hands it to the tree through AddChild and InsertNode, replaces it through SetNodeData, and
 * ItemOf reads it back for exporting a node. The view otherwise forwards the model's changes to
 * the tree. The rest draws the item pictures from filled rectangles; TreeImageOf answers with
 * positions in the list that MakeTreeImages builds, so the two must change together.
 */
#include "editor/win32/phrase_tree.h"

#include "editor/phrase_transfer.h"
#include "store/extended_file.h"
#include "store/folders.h"
#include "store/phrase_file.h"
#include "store/phrases.h"

namespace qym {

using tree::PDataNode;

TPhraseTreeControl::TPhraseTreeControl() {
  // The slot has room for exactly the item pointer that ItemOf and SetNodeData access through a
  // cast, so its size is set here, before a node can exist.
  SetNodeDataSize(sizeof(void*));
  // Rows, indentation and margins follow the screen's resolution.
  TreeOptions().SetAutoOptions(AutoOptions() + tree::toAutoChangeScale);
  // The options are added to the tree's defaults, not put in their place. The sibling constraint
  // keeps a multiple selection under one parent.
  TreeOptions().SetSelectionOptions(SelectionOptions() + tree::toMultiSelect + tree::toSiblingSelectConstraint +
                                    tree::toRightClickSelect + tree::toExtendedFocus);
  TreeOptions().SetMiscOptions(MiscOptions() + tree::toToggleOnDblClick);
  SetHintMode(tree::hmHint);
  SetShowHint(true);
  SetTabStop(true);
}

// The handler runs before the base class acts on the press, so it still finds the selection as it
// was.
void TPhraseTreeControl::HandleMouseDown(tree::TMouseButton button, tree::TShiftState shift, tree::THitInfo& hit) {
  if (button == tree::mbLeft && OnLeftPressed) OnLeftPressed();
  tree::TDataStringTree::HandleMouseDown(button, shift, hit);
}

// Here the base class goes first, so the handler finds the tree with the release already
// processed.
void TPhraseTreeControl::HandleMouseUp(tree::TMouseButton button, tree::TShiftState shift, tree::THitInfo& hit) {
  tree::TDataStringTree::HandleMouseUp(button, shift, hit);
  if (button == tree::mbLeft && OnLeftReleased) OnLeftReleased();
}

// Static, so it first finds the tree that owns the node. The root node carries no item and is
// ruled out before its data is read; callers must expect null.
TCustomQymData* TPhraseTreeControl::ItemOf(PDataNode node) {
  if (!node) return nullptr;
  TBaseDataTree* tree = TreeOfNode(node);
  if (!tree || node == tree->RootNode()) return nullptr;
  auto* data = static_cast<TCustomQymData**>(tree->GetNodeData(node));
  return data ? *data : nullptr;
}

void OfferItemTransfer(TPhraseTreeControl& tree) {
  for (const char* format : {"Data Tree Data", "HTML Format", "Plain text", "Rich Text Format",
                             "Rich Text Format Without Objects", "Unicode text"})
    tree.ClipboardFormats().Add(format);
  // Called for a node being written in the tree's own format. A node without an item, or an item
  // with an empty record, adds nothing to the stream.
  tree.OnSaveNode = [](tree::TBaseDataTree&, PDataNode node, TStream& stream) {
    if (TCustomQymData* item = TPhraseTreeControl::ItemOf(node)) {
      const std::string record = ItemTransferRecord(*item);
      if (!record.empty()) stream.WriteBuffer(record.data(), int64_t(record.size()));
    }
  };
}

// ---- the item model's view ----

TTreeNode TPhraseTreeView::AddChild(TTreeNode parent, TCustomQymData* item) {
  return tree_.AddChild(parent, item);
}

// With Before, the node is the sibling to insert in front of; with any other mode it is the
// parent, and the item becomes its last child. MoveTo reads its target the same way.
TTreeNode TPhraseTreeView::InsertNode(TTreeNode node, TAttachMode mode, TCustomQymData* item) {
  return tree_.InsertNode(node, mode == TAttachMode::Before ? tree::amInsertBefore : tree::amAddChildLast, item);
}

void TPhraseTreeView::MoveTo(TTreeNode source, TTreeNode target, TAttachMode mode) {
  // The final false moves the source node itself along with its subtree, not just its children.
  tree_.MoveTo(source, target, mode == TAttachMode::Before ? tree::amInsertBefore : tree::amAddChildLast, false);
}

// Replaces only the pointer: the former item is not freed and the row is not redrawn here.
void TPhraseTreeView::SetNodeData(TTreeNode node, TCustomQymData* item) {
  if (!node) return;
  if (auto* data = static_cast<TCustomQymData**>(tree_.GetNodeData(node))) *data = item;
}

void TPhraseTreeView::DeleteNode(TTreeNode node) {
  if (node) tree_.DeleteNode(node);
}

// A tree without its window (the editor was never shown) has nothing to
// paint; asking would make the window.
void TPhraseTreeView::InvalidateNode(TTreeNode node) {
  if (node && tree_.HandleAllocated()) tree_.InvalidateNode(node);
}

void TPhraseTreeView::RepaintNode(TTreeNode node) {
  if (node && tree_.HandleAllocated()) tree_.RepaintNode(node);
}

// ---- pictures ----

namespace {

using tree::TPixelImage;

// Colours are written blue, green, red from the high byte down: kRed, 0x2020D0, has its red part
// D0 in the lowest byte.
constexpr tree::TColor kYellow = 0x40C8F0, kDarkYellow = 0x2A9ED8, kGrey = 0xA0A0A0, kDarkGrey = 0x707070;
constexpr tree::TColor kWhite = 0xFFFFFF, kBlue = 0xB06A2A, kRed = 0x2020D0, kGreen = 0x30A040, kPage = 0x808080;

// A picture drawn on a grid of 16 x 16 cells, each cell `size` / 16
// pixels wide, so that the pictures keep their shapes at every resolution.
class TGridPicture {
 public:
  // Cells that no Fill touches keep the fuchsia ground and count as transparent, so fuchsia must
  // not serve as a drawing colour.
  explicit TGridPicture(int size) : image_(size, size, tree::ColorToPixel(tree::clFuchsia)), size_(size) {
    image_.Transparent = true;
  }
  void Fill(const tree::TRect& cells, tree::TColor color) {
    image_.Fill({At(cells.Left), At(cells.Top), At(cells.Right), At(cells.Bottom)}, color);
  }
  const TPixelImage& Image() const { return image_; }

 private:
  // Rounds a cell edge to the nearest pixel: at size 20, cell 3 gives (60 + 8) / 16 = 4 and cell 7
  // gives 148 / 16 = 9. Rectangles sharing a cell edge therefore meet without a gap, and at sizes
  // of 16 or more a one-cell line never vanishes.
  int At(int cell) const { return (cell * size_ + 8) / 16; }
  TPixelImage image_;
  int size_;
};

TGridPicture Page(int size, tree::TColor lines, bool coloured) {
  TGridPicture image(size);
  image.Fill({3, 1, 13, 15}, kPage);
  image.Fill({4, 2, 12, 14}, kWhite);
  // Draws five lines, at rows 4, 6, 8, 10 and 12; when coloured, the second and fourth (rows 6 and
  // 10) are red.
  for (int y = 4, n = 0; y < 13; y += 2, ++n) image.Fill({5, y, 11, y + 1}, coloured && n % 2 ? kRed : lines);
  return image;
}

TGridPicture Folder(int size, tree::TColor back, tree::TColor front, bool open, bool restricted) {
  TGridPicture image(size);
  image.Fill({1, 3, 7, 5}, back);
  image.Fill({1, 4, 15, 14}, back);
  if (open)
    image.Fill({3, 7, 15, 13}, front);
  else
    image.Fill({2, 6, 14, 13}, front);
  // Drawn last so that the red mark lies over the folder's front, open or closed.
  if (restricted) {
    image.Fill({9, 8, 15, 15}, kRed);
    image.Fill({11, 10, 13, 13}, kWhite);
  }
  return image;
}

TGridPicture FileImage(int size, bool server) {
  TGridPicture image = Page(size, kBlue, false);
  // The badge covers the lower left of the finished page; its colour alone tells a server file
  // from a local one.
  image.Fill({1, 9, 8, 15}, server ? kGreen : kDarkYellow);
  return image;
}

}  // namespace

std::unique_ptr<tree::TImageList> MakeTreeImages(int dpi) {
  // 16 pixels at 96 dpi, as large as the text beside them at any other.
  const int size = std::max(16, MulDiv(16, dpi, 96));
  auto list = std::make_unique<tree::TImageList>(size, size);
  TGridPicture separator(size);
  separator.Fill({1, 7, 15, 9}, kDarkGrey);
  TGridPicture picture(size);
  picture.Fill({1, 2, 15, 14}, kGreen);
  picture.Fill({3, 8, 9, 12}, kWhite);
  TGridPicture variable(size);
  // Two upright and two cross bars form a white # on blue.
  variable.Fill({2, 2, 14, 14}, kBlue);
  variable.Fill({5, 4, 7, 12}, kWhite);
  variable.Fill({9, 4, 11, 12}, kWhite);
  variable.Fill({4, 6, 12, 7}, kWhite);
  variable.Fill({4, 9, 12, 10}, kWhite);
  // A picture's place in this array is the number TreeImageOf returns, so the blank entries 1 and
  // 2 must stay to hold the later ones in position. From 8 on, leaving out the server file at 12,
  // each closed picture is directly followed by its open one.
  const TGridPicture images[] = {
      FileImage(size, false),                             // 0 phrase file
      TGridPicture(size), TGridPicture(size),             // 1, 2 unused
      separator,                                          // 3
      Page(size, kBlue, false),                           // 4 plain phrase
      Page(size, kBlue, true),                            // 5 formatted phrase
      picture,                                            // 6 picture phrase
      variable,                                           // 7
      Folder(size, kDarkYellow, kYellow, false, false),   // 8 folder
      Folder(size, kDarkYellow, kYellow, true, false),    // 9 open
      Folder(size, kDarkYellow, kYellow, false, true),    // 10 restricted
      Folder(size, kDarkYellow, kYellow, true, true),     // 11
      FileImage(size, true),                              // 12 server file
      Folder(size, kBlue, 0xE0C090, false, false),        // 13 automatic list
      Folder(size, kBlue, 0xE0C090, true, false),         // 14
      Folder(size, kGreen, 0xA0E0A0, false, false),       // 15 last used
      Folder(size, kGreen, 0xA0E0A0, true, false),        // 16
      Folder(size, kDarkGrey, kGrey, false, false),       // 17 triggers off
      Folder(size, kDarkGrey, kGrey, true, false),        // 18
      Folder(size, kDarkGrey, kGrey, false, true),        // 19
      Folder(size, kDarkGrey, kGrey, true, true),         // 20
  };
  for (const TGridPicture& image : images) list->Add(image.Image());
  return list;
}

// The expanded state matters only for folders and automatic lists; the other kinds look the same
// either way.
int TreeImageOf(const TCustomQymData& item, bool expanded) {
  switch (item.Kind()) {
    case ikPhrase: {
      switch (static_cast<const TQymPhrase&>(item).GetContentKind()) {
        case ckDocument: return -1;
        case ckRtf:
        case ckHtml: return 5;
        case ckPicture: return 6;
        default: return 4;
      }
    }
    case ikVariable: return 7;
    case ikSeparator: return 3;
    case ikMainFile:
    case ikFile: return item.AsFile()->IsNetworkFile() ? 12 : 0;
    case ikExtendedFile:
      if (TExtendedFile::GetExtendedListKind(&item) == 2) return expanded ? 16 : 15;
      return expanded ? 14 : 13;
    case ikFolder: {
      const TCustomQymFolder& folder = *item.AsFolder();
      const TQymPermissions& p = folder.Permissions();
      // Permissions that are enabled but still equal the default do not mark the folder as
      // restricted.
      const bool restricted = p.Enabled() && !p.IsDefault();
      // The base is the closed picture and adding 1 gives the open one: a restricted folder with
      // its triggers off has base 19 and shows 20 when expanded.
      const int base = folder.GetTriggersEnabled() ? (restricted ? 10 : 8) : (restricted ? 19 : 17);
      return base + (expanded ? 1 : 0);
    }
  }
  return -1;
}

}  // namespace qym
