// The popup menu component as the phrase tree sees it: its entries are the
// tree's menu entries (a click on an item's entry runs the item's click, a
// click on "Insert new phrase from Clipboard" the folder's), its menus the
// menus the folders fill and show, and its tool-bar mode the folders'
// floating tool bars in the program's popup style.
#pragma once

#include <memory>
#include <string>

#include "controls/popup/popup_menu.h"
#include "store/item_view_port.h"

namespace qym {

// An entry of a popup menu that the phrase tree makes and fills.
class TItemMenuEntry final : public popup::TExMenuItem, public IMenuEntry {
 public:
  explicit TItemMenuEntry(TMenuEntryRole role);

  TMenuEntryRole Role() const { return role_; }
  // The tree's entry of a menu entry (none for an entry the tree did not
  // make).
  static TItemMenuEntry* Of(popup::TExMenuItem* item) { return dynamic_cast<TItemMenuEntry*>(item); }
  // The item a menu entry stands for: none for the new-phrase entries,
  // separators and entries the tree did not make.
  static TCustomQymData* ItemOf(IMenuEntry* entry) {
    auto* own = dynamic_cast<TItemMenuEntry*>(entry);
    return own && own->Role() == TMenuEntryRole::Item ? own->Data() : nullptr;
  }

  // IMenuEntry
  void SetCaption(int column, const std::u16string& text) override { SetColumnText(column, text); }
  void SetHint(const std::u16string& text) override { TExMenuItem::SetHint(text); }
  void SetVisible(bool visible) override { SetItemVisible(visible); }
  bool Visible() const override { return ItemVisible(); }
  void SetData(TCustomQymData* item) override { TExMenuItem::SetData(item); }
  TCustomQymData* Data() const override { return TExMenuItem::Data(); }
  IMenuEntry* ParentEntry() const override { return Of(Parent()); }
  int Count() const override { return GetCount(); }
  IMenuEntry* Entry(int index) const override { return Of(Child(index)); }
  int IndexOf(const IMenuEntry* entry) const override;
  IMenuEntry* InsertNew(int index, TMenuEntryRole role) override;
  void InsertEntry(int index, std::unique_ptr<IMenuEntry> entry) override;
  void DeleteEntry(IMenuEntry* entry) override;

 private:
  TMenuEntryRole role_;
};

// A popup menu whose root is a tree entry.
std::unique_ptr<popup::TExPopupMenu> NewItemPopupMenu(popup::IPopupSystem& system);
// The root of such a menu.
IMenuEntry& RootEntryOf(popup::TExPopupMenu& menu);

// A menu the folders fill and show.
class TMenuView final : public IPopupMenuView {
 public:
  explicit TMenuView(popup::TExPopupMenu& menu) : menu_(menu) {}
  IMenuEntry& RootEntry() override { return RootEntryOf(menu_); }
  void PopupAt(int x, int y, int mode) override;

 private:
  popup::TExPopupMenu& menu_;
};

// Entries for the tree and the folders' tool bars.
class TPopupEntryFactory final : public IMenuEntryFactory {
 public:
  // `dragDrop`: entries of tool bars can be dragged out and text or files
  // dropped on them ("-dragdrop").
  TPopupEntryFactory(popup::IPopupSystem& system, bool dragDrop) : system_(system), dragDrop_(dragDrop) {}
  std::unique_ptr<IMenuEntry> NewEntry(TMenuEntryRole role) override;
  std::unique_ptr<IToolbarMenu> NewToolbar(IToolbarEvents& events, const std::u16string& caption) override;
  bool PointOnDesktop(int x, int y) override;

 private:
  popup::IPopupSystem& system_;
  bool dragDrop_;
};

}  // namespace qym
