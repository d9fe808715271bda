/*
 * Joins the store's abstract menu entries to the popup menu control. Each entry is both a control
 * item and an `IMenuEntry`, and its role decides which handlers pass clicks on to the data item
 * behind it. Menus made here have such an entry as their root too, which the casts between the two
 * sides depend on. A folder's tool bar is a popup menu in tool-bar mode whose callbacks are
 * translated into `IToolbarEvents` calls, with answers copied back to the control.
 */
#include "app/menu_entries.h"

#include "controls/popup/popup_style.h"
#include "store/folders.h"
#include "store/main_file_event_port.h"
#include "store/store_environment.h"

namespace qym {

namespace {

using popup::TExMenuItem;
using popup::TExPopupMenu;

// The control and the store have separate button types; a value other than right or middle counts
// as left.
TMouseButton ItemButton(popup::TMouseButton button) {
  switch (button) {
    case popup::TMouseButton::Right: return TMouseButton::Right;
    case popup::TMouseButton::Middle: return TMouseButton::Middle;
    default: return TMouseButton::Left;
  }
}

}  // namespace

// The handlers capture nothing and find their entry through `sender`. The cast holds because they
// are installed only on a `TItemMenuEntry`, so they must not be copied to a plain `TExMenuItem`.
TItemMenuEntry::TItemMenuEntry(TMenuEntryRole role) : role_(role) {
  switch (role) {
    case TMenuEntryRole::Item:
      OnClick = [](TExMenuItem& sender) {
        auto& entry = static_cast<TItemMenuEntry&>(sender);
        // The data is looked up at each click, not when the entry is made; an entry without data
        // ignores the click.
        if (TCustomQymData* item = entry.Data()) item->MenuItemClick(entry);
      };
      OnMouse = [](TExMenuItem& sender, popup::TMouseButton button, TShiftState shift, int x, int y,
                   bool& handled) {
        auto& entry = static_cast<TItemMenuEntry&>(sender);
        if (TCustomQymData* item = entry.Data()) item->MenuItemEvent(entry, ItemButton(button), shift, x, y, handled);
      };
      break;
    case TMenuEntryRole::NewPhrase:
      OnClick = [](TExMenuItem& sender) {
        auto& entry = static_cast<TItemMenuEntry&>(sender);
        TCustomQymData* data = entry.Data();
        // Does nothing when the entry has no data or its data is not a folder.
        if (TCustomQymFolder* folder = data ? data->AsFolder() : nullptr) folder->NewPhraseItemClick(entry);
      };
      break;
    case TMenuEntryRole::Plain:
      break;
  }
}

int TItemMenuEntry::IndexOf(const IMenuEntry* entry) const {
  return TExMenuItem::IndexOf(dynamic_cast<const TItemMenuEntry*>(entry));
}

IMenuEntry* TItemMenuEntry::InsertNew(int index, TMenuEntryRole role) {
  auto entry = std::make_unique<TItemMenuEntry>(role);
  TItemMenuEntry* made = entry.get();
  // Turns an index into the entry to insert behind. With three children, index 2 goes behind child
  // 1, index 9 is cut to 3 and goes behind child 2, and 0 or less passes null for no predecessor.
  // The menu owns the entry; the returned pointer only refers to it.
  InsertAfter(index <= 0 ? nullptr : Child(std::min(index, GetCount()) - 1), std::move(entry));
  return made;
}

void TItemMenuEntry::InsertEntry(int index, std::unique_ptr<IMenuEntry> entry) {
  auto* item = dynamic_cast<TItemMenuEntry*>(entry.get());
  // An entry of another class is not inserted, and it is destroyed on return because `entry` still
  // owns it.
  if (!item) return;
  // Ownership moves from the interface pointer to the item pointer made below; without the release
  // both would delete the same object.
  entry.release();
  InsertAfter(index <= 0 ? nullptr : Child(std::min(index, GetCount()) - 1), std::unique_ptr<TExMenuItem>(item));
}

void TItemMenuEntry::DeleteEntry(IMenuEntry* entry) { Delete(dynamic_cast<TItemMenuEntry*>(entry)); }

std::unique_ptr<TExPopupMenu> NewItemPopupMenu(popup::IPopupSystem& system) {
  return std::make_unique<TExPopupMenu>(system, std::make_unique<TItemMenuEntry>(TMenuEntryRole::Plain));
}

// Valid only for menus from `NewItemPopupMenu`, whose root is a `TItemMenuEntry`; the cast is not
// checked at run time.
IMenuEntry& RootEntryOf(TExPopupMenu& menu) { return static_cast<TItemMenuEntry&>(menu.Items()); }

void TMenuView::PopupAt(int x, int y, int mode) {
  const popup::TPoint point{x, y};
  menu_.Popup(x, y, mode, menu_.System().WindowAt(point));
}

namespace {

// A folder's floating tool bar: a menu in tool-bar mode in the program's
// popup style that reports to its folder.
class TToolbarPopup final : public IToolbarMenu {
 public:
  // The callbacks keep a reference to `events`, so it must live as long as the menu, which can
  // outlast this object because the destructor defers freeing it.
  TToolbarPopup(popup::IPopupSystem& system, IToolbarEvents& events, const std::u16string& caption, bool dragDrop)
      : system_(system), menu_(NewItemPopupMenu(system)) {
    TExPopupMenu& menu = *menu_;
    const popup::TPopupStyle& style = popup::PopupStyle();
    menu.SetInfoMessage(StoreText(txtToolbarInfo));
    menu.SetShowInfo(style.ShowInfo);
    menu.SetInfoBackground(style.InfoBackground);
    menu.SetInfoTextColor(style.InfoTextColor);
    menu.SetDragDropEnabled(dragDrop);
    menu.OnDrop = [&events](TExPopupMenu&, TExMenuItem* item, const popup::TExDropData& data, int& effect) {
      TToolbarDrop drop;
      drop.Entry = TItemMenuEntry::Of(item);
      drop.Text = data.Text;
      drop.Rtf = data.Rtf;
      drop.Html = data.Html;
      drop.Files = data.Files;
      drop.KeyState = data.KeyState;
      drop.X = data.Point.X;
      drop.Y = data.Point.Y;
      // The folder answers by setting `Accepted` in `drop`, so the effect can be read only after
      // this call.
      events.ToolbarDrop(drop);
      effect = drop.Accepted ? 1 : 0;
    };
    menu.OnDragEnd = [&events](TExPopupMenu&, TExMenuItem* item, int x, int y, popup::TExPopupDragType& type) {
      // The control is told that no drag of its own results; the folder handles the tear-off
      // through the event below.
      type = popup::TExPopupDragType::pdtNone;
      events.ToolbarTearOff(TItemMenuEntry::Of(item), x, y);
    };
    menu.OnDragStart = [&events](TExPopupMenu&, TExMenuItem* item, int x, int y, popup::TExPopupDragType& type) {
      TToolbarDragStart drag;
      drag.Source = TItemMenuEntry::Of(item);
      drag.X = x;
      drag.Y = y;
      events.ToolbarDragStart(drag);
      // 1 drags as a folder, 2 as an item, and any other value the folder leaves in `DragType`
      // means no drag.
      type = drag.DragType == 1   ? popup::TExPopupDragType::pdtFolder
             : drag.DragType == 2 ? popup::TExPopupDragType::pdtItem
                                  : popup::TExPopupDragType::pdtNone;
    };
    menu.OnToolbarMove = [&events](TExPopupMenu&) { events.ToolbarMoved(); };
    menu.OnSubMenuPopup = [&events](TExPopupMenu&, TExMenuItem* item) {
      if (TItemMenuEntry* entry = TItemMenuEntry::Of(item)) events.ToolbarItemCaption(*entry);
    };
    // The reason crosses the interface as a plain number, and `Close` casts such a number back, so
    // both sides depend on the values of `THideReason`.
    menu.OnHide = [&events](TExPopupMenu&, popup::THideReason reason) { events.ToolbarClosed(int(reason)); };
    // A tool bar has to stay open after a choice and when another window becomes active, unlike a
    // menu that closes then.
    menu.HideOnSelect = false;
    menu.HideOnDeactivate = false;
    popup::ApplyPopupStyle(menu, style);
    menu.SetToolbarMode(true);
    menu.SetToolCaption(caption);
  }
  // The menu may be closing from inside one of its own windows' messages:
  // it goes once that message is done.
  ~TToolbarPopup() override { system_.FreeLater(std::move(menu_)); }

  IMenuEntry& RootEntry() override { return RootEntryOf(*menu_); }
  // Passes 0 as the window, where `TMenuView::PopupAt` passes the one under the point.
  void PopupAt(int x, int y, int mode) override { menu_->Popup(x, y, mode, 0); }
  bool WindowOpen() const override { return menu_->Items().Window() != nullptr; }
  int Left() const override { return menu_->Items().GetLeft(); }
  int Top() const override { return menu_->Items().GetTop(); }
  bool Collapsed() const override { return menu_->Items().Collapsed(); }
  void SetCollapsed(bool value) override { menu_->Items().SetCollapsed(value); }
  bool Shown() const override { return menu_->Shown(); }
  void Close(int reason) override { menu_->ClosePopup(popup::THideReason(reason)); }
  std::uintptr_t Window() const override { return menu_->Items().GetWindowHandle(); }

 private:
  // Must outlive this object, since the destructor hands the menu over to it.
  popup::IPopupSystem& system_;
  std::unique_ptr<TExPopupMenu> menu_;
};

}  // namespace

std::unique_ptr<IMenuEntry> TPopupEntryFactory::NewEntry(TMenuEntryRole role) {
  return std::make_unique<TItemMenuEntry>(role);
}

// `dragDrop_` is passed by value, so a later change reaches only bars made after it.
std::unique_ptr<IToolbarMenu> TPopupEntryFactory::NewToolbar(IToolbarEvents& events, const std::u16string& caption) {
  return std::make_unique<TToolbarPopup>(system_, events, caption, dragDrop_);
}

bool TPopupEntryFactory::PointOnDesktop(int x, int y) { return system_.DesktopRect().Contains({x, y}); }

}  // namespace qym
