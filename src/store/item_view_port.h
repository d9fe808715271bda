// The views every item keeps in step with itself: its node in the editor's
// phrase tree and its entry in the popup menu of its parent folder (the
// tray menu for the top level). The tree control and the popup menu
// component implement these interfaces; the item model only calls them.
#pragma once

#include <memory>
#include <string>

#include "services/hotkeys.h"

namespace qym {

namespace tree {
struct TDataNode;
}
// A node of the phrase tree; its node data holds one item reference.
using TTreeNode = tree::TDataNode*;

class TCustomQymData;

// Where `InsertNode` and `MoveTo` put a node relative to another.
enum class TAttachMode {
  Before = 1,     // directly before the target, as its sibling
  LastChild = 4,  // as the target's last child
};

// What the item model asks of the phrase tree control.
class IDataTree {
 public:
  virtual ~IDataTree() = default;
  // A new last child of `parent` (none: top level) whose data is `item`.
  virtual TTreeNode AddChild(TTreeNode parent, TCustomQymData* item) = 0;
  // A new node attached to `node` by `mode`, whose data is `item`.
  virtual TTreeNode InsertNode(TTreeNode node, TAttachMode mode, TCustomQymData* item) = 0;
  // Moves a node with its subtree.
  virtual void MoveTo(TTreeNode source, TTreeNode target, TAttachMode mode) = 0;
  virtual void SetNodeData(TTreeNode node, TCustomQymData* item) = 0;
  // Removes a node and its subtree.
  virtual void DeleteNode(TTreeNode node) = 0;
  // Marks the node for repainting later.
  virtual void InvalidateNode(TTreeNode node) = 0;
  // Redraws the node now.
  virtual void RepaintNode(TTreeNode node) = 0;
  // Nestable; the outermost end applies what was deferred.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
};

// What a menu entry does when clicked; the menu component calls the item
// (or folder) its data names.
enum class TMenuEntryRole {
  Item,       // click: the item's MenuItemClick; mouse: its MenuItemEvent
  NewPhrase,  // click: the folder's NewPhraseItemClick
  Plain,      // no handlers (separators)
};

enum class TMouseButton { Left, Right, Middle };

// An entry of a popup menu (`TExMenuItem`) with its submenu. New entries
// start visible, enabled, unchecked, not checkable, in the menu colour,
// with empty captions and no data.
class IMenuEntry {
 public:
  virtual ~IMenuEntry() = default;

  // Column 0 is the caption, 1 the autotext, 2 the hotkey.
  virtual void SetCaption(int column, const std::u16string& text) = 0;
  virtual void SetHint(const std::u16string& text) = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetData(TCustomQymData* item) = 0;
  virtual TCustomQymData* Data() const = 0;

  // The entry whose submenu holds this one; none for a root.
  virtual IMenuEntry* ParentEntry() const = 0;
  // The submenu.
  virtual int Count() const = 0;
  virtual IMenuEntry* Entry(int index) const = 0;
  virtual int IndexOf(const IMenuEntry* entry) const = 0;
  // A new entry at `index` of the submenu, owned by this entry.
  virtual IMenuEntry* InsertNew(int index, TMenuEntryRole role) = 0;
  // Takes an entry made by the factory into the submenu.
  virtual void InsertEntry(int index, std::unique_ptr<IMenuEntry> entry) = 0;
  // Deletes and frees an entry of the submenu with its own submenu.
  virtual void DeleteEntry(IMenuEntry* entry) = 0;
};

// Makes entries that belong to no menu yet (phrase menus built on demand).
class IMenuEntryFactory {
 public:
  virtual ~IMenuEntryFactory() = default;
  virtual std::unique_ptr<IMenuEntry> NewEntry(TMenuEntryRole role) = 0;
};

// The program's caption of the entry that makes a phrase from the clipboard.
inline constexpr char16_t kNewPhraseFromClipboardCaption[] = u"Insert new phrase from Clipboard";

}  // namespace qym
