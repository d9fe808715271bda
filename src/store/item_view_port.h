// The views every item keeps in step with itself: its node in the editor's
// phrase tree and its entry in the popup menu of its parent folder (the
// tray menu for the top level). The tree control and the popup menu
// component implement these interfaces; the item model only calls them.
#pragma once

#include <cstdint>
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
struct TToolbarDragStart;
struct TToolbarDrop;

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

// One update of a tree (none: nothing) for the length of a scope, however
// the scope ends.
class TTreeUpdate {
 public:
  explicit TTreeUpdate(IDataTree* tree) : tree_(tree) {
    if (tree_) tree_->BeginUpdate();
  }
  ~TTreeUpdate() {
    if (tree_) tree_->EndUpdate();
  }
  TTreeUpdate(const TTreeUpdate&) = delete;
  TTreeUpdate& operator=(const TTreeUpdate&) = delete;

 private:
  IDataTree* tree_;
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
  virtual bool Visible() const = 0;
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

// A popup menu as the folder views fill and show it (`TExPopupMenu`): the
// phrase menu at the caret, a folder's menu, a floating tool bar.
class IPopupMenuView {
 public:
  virtual ~IPopupMenuView() = default;
  // The entry whose submenu is the menu's first window.
  virtual IMenuEntry& RootEntry() = 0;
  // Shows the menu with its first window's corner at the screen point, for
  // the window at that point; `mode` 0 a tray or folder menu, 1 the phrase
  // menu at the caret, 2 a menu opened by a hotkey.
  virtual void PopupAt(int x, int y, int mode) = 0;
};

// What a folder's floating tool bar reports to its folder.
class IToolbarEvents {
 public:
  virtual ~IToolbarEvents() = default;
  // The tool bar closed (`THideReason`: 2 by Escape, its close button or the
  // program).
  virtual void ToolbarClosed(int reason) = 0;
  // The user moved or sized it.
  virtual void ToolbarMoved() = 0;
  // An entry dragged by the menu itself was released outside the tool bar
  // at the screen point.
  virtual void ToolbarTearOff(IMenuEntry* entry, int x, int y) = 0;
  // Dragging starts on an entry; the handler chooses the kind of drag.
  virtual void ToolbarDragStart(TToolbarDragStart& drag) = 0;
  // Text or files were dropped onto an entry.
  virtual void ToolbarDrop(TToolbarDrop& drop) = 0;
  // A submenu of the tool bar opens.
  virtual void ToolbarItemCaption(IMenuEntry& entry) = 0;
};

// A floating tool bar: a popup menu held open as a small tool window.
class IToolbarMenu : public IPopupMenuView {
 public:
  // Its window exists (it was shown once).
  virtual bool WindowOpen() const = 0;
  // The window's left and top edges on the screen.
  virtual int Left() const = 0;
  virtual int Top() const = 0;
  // Shrunk to its caption.
  virtual bool Collapsed() const = 0;
  virtual void SetCollapsed(bool value) = 0;
  // Shown on the screen.
  virtual bool Shown() const = 0;
  // Closes it (`THideReason`); a tool bar closed with reason 0 only closes
  // its open submenu.
  virtual void Close(int reason) = 0;
  // Its window, as a number (0 while it has none).
  virtual std::uintptr_t Window() const = 0;
};

// Makes entries that belong to no menu yet (phrase menus built on demand)
// and the folders' floating tool bars.
class IMenuEntryFactory {
 public:
  virtual ~IMenuEntryFactory() = default;
  virtual std::unique_ptr<IMenuEntry> NewEntry(TMenuEntryRole role) = 0;
  // A tool bar in the program's popup style, captioned `caption`, reporting
  // to `events`; none where there are no windows.
  virtual std::unique_ptr<IToolbarMenu> NewToolbar(IToolbarEvents& events, const std::u16string& caption) {
    return nullptr;
  }
  // Whether a screen point lies on the desktop.
  virtual bool PointOnDesktop(int x, int y) { return true; }
};

// The program's caption of the entry that makes a phrase from the clipboard.
inline constexpr char16_t kNewPhraseFromClipboardCaption[] = u"Insert new phrase from Clipboard";

}  // namespace qym
