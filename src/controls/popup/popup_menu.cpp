// The entry tree, the entries' and the menu's properties, showing and
// closing a menu. Layout, keys and mouse are in popup_window_logic.cpp.
#include "controls/popup/popup_menu.h"

#include <algorithm>

#include "controls/popup/popup_text.h"

namespace qym::popup {

// With fading and a show delay of 400 ms the result is 200 + 400 / 2 = 400 ms; without fading it
// stays 200.
int HideTimerDelay(IPopupSystem& system) {
  return 200 + (system.FadesMenus() ? system.MenuShowDelay() / 2 : 0);
}

// =================================================================== entry

TExMenuItem::TExMenuItem() = default;

TExMenuItem::~TExMenuItem() {
  // The timers are stopped while the window still exists, and the children go before the window.
  StopTimers();
  while (last_) {
    TExMenuItem* child = last_;
    // Taken out of the list first, so last_ moves on and never points to a deleted child.
    Unlink(child);
    delete child;
  }
  window_.reset();
}

// The children form a linked list, so a look-up walks from a known place. An index out of range
// gives null.
TExMenuItem* TExMenuItem::Child(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  if (index == 0) return first_;
  if (index == count_ - 1) return last_;
  TExMenuItem* e;
  int i;
  // From the nearest of the first child, the last look-up and the last
  // child.
  if (cursor_ && std::abs(cursorIndex_ - index) < std::min(index, count_ - 1 - index)) {
    // With 100 children and the last look-up at 40, index 45 is 5 steps from here but 45 from the
    // start and 54 from the end.
    e = cursor_;
    i = cursorIndex_;
  } else if (index < count_ / 2) {
    e = first_;
    i = 0;
  } else {
    e = last_;
    i = count_ - 1;
  }
  while (i < index) e = e->next_, ++i;
  while (i > index) e = e->prev_, --i;
  // Remembered although the method is const, so a loop over rising indexes takes one step per
  // call. Link and Unlink must keep this pair right.
  cursor_ = e;
  cursorIndex_ = index;
  return e;
}

int TExMenuItem::IndexOf(const TExMenuItem* child) const {
  // The parent is compared first, so an entry of another list costs no walk.
  if (!child || child->parent_ != this) return -1;
  if (child == last_) return count_ - 1;
  if (child == first_) return 0;
  // Neighbours of the remembered entry are answered from its index, which suits loops that move
  // along the siblings.
  if (cursor_) {
    if (child == cursor_) return cursorIndex_;
    if (child == cursor_->next_) return cursorIndex_ + 1;
    if (child == cursor_->prev_) return cursorIndex_ - 1;
  }
  int i = 0;
  for (TExMenuItem* e = first_; e; e = e->next_, ++i)
    if (e == child) {
      cursor_ = e;
      cursorIndex_ = i;
      return i;
    }
  return -1;
}

// Hands menu, parent and level down through the whole subtree, so a branch built beforehand fits
// in wherever it is added. Measures are dropped because they may have been taken under another
// menu.
void TExMenuItem::SetMenuRecursive(TExPopupMenu* menu, TExMenuItem* parent, int level) {
  menu_ = menu;
  parent_ = parent;
  level_ = level;
  measuredValid_ = false;
  for (TExMenuItem* c = first_; c; c = c->next_) c->SetMenuRecursive(menu, this, level + 1);
}

// Only joins the entry to the list; null for `after` means the front. The callers set its parent
// and menu afterwards.
void TExMenuItem::Link(TExMenuItem* after, TExMenuItem* item) {
  TExMenuItem* before = after ? after->next_ : first_;
  item->prev_ = after;
  item->next_ = before;
  if (after) after->next_ = item; else first_ = item;
  if (before) before->prev_ = item; else last_ = item;
  ++count_;
  // The remembered index stays known where the insertion tells how it moved:
  // entries appended one after another find their place at once.
  if (!cursor_) return;
  if (after == cursor_) {
    // With the remembered entry at 5, the new one stands at 6 and becomes the remembered one.
    cursor_ = item;
    ++cursorIndex_;
  } else if (before == cursor_ || !after) {
    // The insertion lies just before the remembered entry or at the front, so that entry stays and
    // its index rises by one.
    ++cursorIndex_;
  } else {
    // Elsewhere it is not known on which side the insertion fell, so the place is forgotten rather
    // than guessed.
    cursor_ = nullptr;
  }
}

// Takes the entry out without deleting it; the callers do that.
void TExMenuItem::Unlink(TExMenuItem* item) {
  if (cursor_ == item) {
    // Steps back to the previous entry, or to null when the first one goes, which also marks the
    // place as unknown.
    cursor_ = item->prev_;
    --cursorIndex_;
  } else if (cursor_ && item->next_ == cursor_) {
    --cursorIndex_;
  } else if (!cursor_ || item->prev_ != cursor_) {
    // Only a removal right after the remembered entry leaves its index as it was; one farther away
    // may have shifted it.
    cursor_ = nullptr;
  }
  if (item->prev_) item->prev_->next_ = item->next_; else first_ = item->next_;
  if (item->next_) item->next_->prev_ = item->prev_; else last_ = item->prev_;
  item->prev_ = item->next_ = nullptr;
  --count_;
}

TExMenuItem* TExMenuItem::Add(std::unique_ptr<TExMenuItem> item) {
  if (!item) return nullptr;
  TExMenuItem* added = item.release();
  Link(last_, added);
  // The menu must be known before ChildAdded, which may measure the new entry.
  added->SetMenuRecursive(menu_, this, level_ + 1);
  // While downEnabled_ is set, an appended entry brings no new layout, only wider columns where
  // needed.
  ChildAdded(added, popupVisible_ && !downEnabled_);
  return added;
}

TExMenuItem* TExMenuItem::InsertAfter(TExMenuItem* after, std::unique_ptr<TExMenuItem> item) {
  // A refused item is destroyed here, since its unique_ptr was passed by value.
  if (!item || (after && after->parent_ != this)) return nullptr;
  TExMenuItem* added = item.release();
  Link(after, added);
  added->SetMenuRecursive(menu_, this, level_ + 1);
  ChildAdded(added, popupVisible_);
  return added;
}

void TExMenuItem::ChildAdded(TExMenuItem* item, bool relayout) {
  // An entry that arrives checked clears the other checked entries of its group.
  if (item->checked_ && item->groupIndex_ >= 0) item->ApplyRadioGroup();
  if (!window_ || !popupVisible_) return;
  // Widths only grow here, so the entries already shown keep their room.
  for (int c = 0; c < kColumnCount; ++c) widths_[size_t(c)] = std::max(widths_[size_t(c)], item->GetColumnWidth(c));
  if (relayout) LayoutFromTop();
}

void TExMenuItem::Delete(TExMenuItem* item) {
  if (!item || item->parent_ != this) return;
  // The entry's own sub-menu closes while the entry is still whole and linked.
  if (item->popupVisible_) item->SetPopupVisible(false);
  // The replacement comes from the entry's neighbours, so this must precede Unlink, which clears
  // those links.
  if (topEntry_ == item) topEntry_ = item->next_ ? item->next_ : item->prev_;
  if (bottomEntry_ == item) bottomEntry_ = item->prev_ ? item->prev_ : item->next_;
  if (openSubItem_ == item) openSubItem_ = nullptr;
  if (dragSource_ == item) dragSource_ = nullptr;
  const int row = RowOf(item);
  if (row >= 0) {
    // The selection follows its entry: with row 5 selected, removing row 3 makes it row 4, and
    // removing row 5 leaves none.
    rows_.erase(rows_.begin() + row);
    if (selectedRow_ == row)
      selectedRow_ = -1;
    else if (selectedRow_ > row)
      --selectedRow_;
  }
  // Drops the menu's pointers to this entry and to anything below it, before they would dangle.
  if (menu_) menu_->Forget(item);
  Unlink(item);
  delete item;
  // A menu without entries keeps no window; otherwise the widths may shrink again.
  if (count_ == 0) {
    FreeWindow();
  } else if (window_ && popupVisible_) {
    FitWidth();
    LayoutFromTop();
  }
}

void TExMenuItem::Clear() {
  if (openSubItem_) HideSubMenu();
  const bool hadEntries = count_ > 0;
  while (last_) {
    TExMenuItem* child = last_;
    // Each child is forgotten before its deletion, as in Delete; rows and other pointers are
    // cleared once after the loop.
    if (menu_) menu_->Forget(child);
    Unlink(child);
    delete child;
  }
  rows_.clear();
  selectedRow_ = -1;
  topEntry_ = bottomEntry_ = openSubItem_ = dragSource_ = nullptr;
  mouseDown_ = ownDrag_ = false;
  // An entry that had no children keeps the window it has.
  if (hadEntries) FreeWindow();
}

void TExMenuItem::FreeWindow() {
  if (!window_) return;
  // Timers and hint belong to the window, so they end before it is destroyed.
  StopTimers();
  window_->RemoveHint();
  window_.reset();
  popupVisible_ = false;
  rows_.clear();
  selectedRow_ = -1;
}

// ---------------------------------------------------------------- columns

void TExMenuItem::SetColumnText(int column, std::u16string_view text) {
  if (column < 0 || column >= kColumnCount) return;
  std::u16string stored = DoubleAmpersands(text);
  // Compared in the stored form, the one DoubleAmpersands makes and GetColumnText undoes.
  // SetMenuText stores its text as given.
  if (stored == columns_[size_t(column)]) return;
  columns_[size_t(column)] = std::move(stored);
  Changed(false);
}

std::u16string TExMenuItem::GetColumnText(int column) const {
  if (column < 0 || column >= kColumnCount) return {};
  return UndoubleAmpersands(columns_[size_t(column)]);
}

const std::u16string& TExMenuItem::StoredColumnText(int column) const {
  // The result is a reference, so a column out of range needs an empty string that outlives the
  // call.
  static const std::u16string empty;
  if (column < 0 || column >= kColumnCount) return empty;
  return columns_[size_t(column)];
}

// Reads the column the menu names as its caption, or column 0 while the entry has no menu.
std::u16string TExMenuItem::MenuText() const { return columns_[size_t(menu_ ? menu_->CapIndex() : 0)]; }

void TExMenuItem::SetMenuText(std::u16string_view text) {
  std::u16string& column = columns_[size_t(menu_ ? menu_->CapIndex() : 0)];
  if (column == text) return;
  column = text;
  Changed(false);
}

bool TExMenuItem::IsSeparator() const {
  // One column with other text makes the entry an ordinary one.
  for (const std::u16string& c : columns_)
    if (!IsSeparatorText(c)) return false;
  return true;
}

// ------------------------------------------------------------- properties

void TExMenuItem::Changed(bool layout) {
  // Cleared before the parent is told, because ChildChanged measures only entries without a valid
  // measure.
  measuredValid_ = false;
  if (parent_) parent_->ChildChanged(layout);
}

void TExMenuItem::ChildChanged(bool layout) {
  // A hidden menu needs no work now; PreparePopup fits its widths again before the next showing.
  if (!window_ || !popupVisible_) return;
  // The widths only grow here; FitWidth narrows them at the next showing.
  bool wider = false;
  for (TExMenuItem* c = first_; c; c = c->next_)
    if (!c->measuredValid_)
      for (int col = 0; col < kColumnCount; ++col) {
        const int w = c->GetColumnWidth(col);
        if (w > widths_[size_t(col)]) {
          widths_[size_t(col)] = w;
          wider = true;
        }
      }
  if (layout || wider)
    LayoutFromTop();
  else
    window_->RepaintRows();
}

void TExMenuItem::SetMenuEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // The entry is drawn in its parent's window, and being enabled does not change its size, so a
  // repaint is enough.
  if (parent_ && parent_->window_) parent_->window_->RepaintRows();
}

void TExMenuItem::SetMenuColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  if (parent_ && parent_->window_) parent_->window_->RepaintRows();
}

void TExMenuItem::SetItemVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  // Showing or hiding an entry changes the rows, so a layout is asked for even when no column
  // grows.
  Changed(true);
}

void TExMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // Unchecking leaves the group alone, so a group may have no checked entry. The siblings change
  // before the one repaint that shows them all.
  if (checked_ && groupIndex_ >= 0) ApplyRadioGroup();
  if (parent_ && parent_->window_) parent_->window_->RepaintRows();
}

void TExMenuItem::ApplyRadioGroup() {
  // Without a parent there are no siblings; ChildAdded repeats this when the entry is added.
  if (!parent_) return;
  // A group reaches only children of the same parent. The flags are written directly, because
  // SetChecked would repaint for each of them.
  for (TExMenuItem* s = parent_->first_; s; s = s->next_)
    if (s != this && s->groupIndex_ == groupIndex_) s->checked_ = false;
}

void TExMenuItem::SetCheckable(bool value) {
  if (checkable_ == value) return;
  checkable_ = value;
  Changed(false);
}

void TExMenuItem::SetGroupIndex(int value) {
  groupIndex_ = value;
  // A group makes its entries checkable, but leaving the group with a negative index does not take
  // that back.
  if (value >= 0) SetCheckable(true);
  if (checked_ && value >= 0) ApplyRadioGroup();
}

void TExMenuItem::SetOwnTextColor(bool value) {
  if (ownTextColor_ == value) return;
  ownTextColor_ = value;
  // Starts from the menu's present colours, so switching on changes nothing visible. Later changes
  // of the menu's text colours no longer reach this entry.
  if (value && menu_)
    for (int c = 0; c < kColumnCount; ++c) ownTextColors_[size_t(c)] = menu_->GetColumnTextColor(c);
  if (parent_ && parent_->window_) parent_->window_->RepaintRows();
}

TColor TExMenuItem::OwnColumnTextColor(int column) const {
  return column >= 0 && column < kColumnCount ? ownTextColors_[size_t(column)] : clBtnText;
}

void TExMenuItem::SetOwnColumnTextColor(int column, TColor value) {
  if (column < 0 || column >= kColumnCount) return;
  ownTextColors_[size_t(column)] = value;
  if (parent_ && parent_->window_) parent_->window_->RepaintRows();
}

TExMenuItem* TExMenuItem::SelectedEntry() const {
  // Guards against a row number that no longer fits the rows; -1 stands for no selection.
  return selectedRow_ >= 0 && size_t(selectedRow_) < rows_.size() ? rows_[size_t(selectedRow_)] : nullptr;
}

int TExMenuItem::GetLeft() const { return window_ ? window_->BoundsRect().Left : 0; }
int TExMenuItem::GetTop() const { return window_ ? window_->BoundsRect().Top : 0; }
WindowHandle TExMenuItem::GetWindowHandle() const { return window_ ? window_->Handle() : 0; }

std::unique_ptr<TExMenuItem> NewExMenuItem(int column, std::u16string_view text, bool checkable, bool checked,
                                           bool enabled, TColor color, TExClickEvent onClick,
                                           TCustomQymData* data, TExPopupMouseEvent onMouse) {
  // The entry has no parent yet, so these setters cause no layout or repaint; the caller adds it
  // to a menu afterwards.
  auto item = std::make_unique<TExMenuItem>();
  item->SetColumnText(column, text);
  item->SetCheckable(checkable);
  item->SetChecked(checked);
  item->SetMenuEnabled(enabled);
  item->SetMenuColor(color);
  item->OnClick = std::move(onClick);
  item->SetData(data);
  item->OnMouse = std::move(onMouse);
  return item;
}

// ==================================================================== menu

TExPopupMenu::TExPopupMenu(IPopupSystem& system, std::unique_ptr<TExMenuItem> root)
    : system_(system), items_(root ? std::move(root) : std::make_unique<TExMenuItem>()) {
  // The root is level 0 and has no parent; a tree handed in complete gets this menu throughout.
  items_->SetMenuRecursive(this, nullptr, 0);
  background_.fill(clMenu);
  highlight_.fill(clMenuHighlight);
  text_.fill(clMenuText);
  selectedText_.fill(clHighlightText);
}

// The flag is cleared first: a showing or closing call still on the stack holds its own reference
// to it, and learns from it that the members are gone.
TExPopupMenu::~TExPopupMenu() {
  *alive_ = false;
  // Entries with handlers may look at the menu while they go.
  activeItem_ = selectedEntry_ = chosenEntry_ = nullptr;
  items_.reset();
}

TRect TExPopupMenu::MonitorRect() const {
  // As a toolbar the menu follows the monitor of its own window; otherwise the target window
  // decides.
  if (toolbarMode_ && items_->window_) return system_.MonitorRect(items_->window_->Handle());
  return system_.MonitorRect(targetWindow_);
}

int TExPopupMenu::MaxHeight() const {
  // On a monitor 1080 high, where 80 scales to itself, the limit is 1000.
  if (toolbarMode_) return MonitorRect().Height() - system_.Scale(80);
  return maxHeight_;
}

void TExPopupMenu::ForEachWindowItem(const std::function<void(TExMenuItem&)>& action) {
  // Uses a list of its own instead of recursion. An entry without a window ends its branch, so
  // windows are reached only through a chain of entries that have them.
  std::vector<TExMenuItem*> pending{items_.get()};
  while (!pending.empty()) {
    TExMenuItem* item = pending.back();
    pending.pop_back();
    if (!item->window_) continue;
    action(*item);
    for (TExMenuItem* c = item->first_; c; c = c->next_)
      if (c->window_) pending.push_back(c);
  }
}

void TExPopupMenu::Forget(const TExMenuItem* subtree) {
  auto inside = [subtree](const TExMenuItem* e) {
    // Climbs from the remembered entry to the root, which is shorter than searching the subtree.
    // The parent links must still be intact, so this runs before anything is deleted.
    for (; e; e = e->parent_)
      if (e == subtree) return true;
    return false;
  };
  if (inside(activeItem_)) activeItem_ = nullptr;
  if (inside(selectedEntry_)) selectedEntry_ = nullptr;
  if (inside(chosenEntry_)) chosenEntry_ = nullptr;
}

void TExPopupMenu::CheckMeasures() {
  const unsigned generation = system_.FontGeneration();
  const std::u16string suffix = GetExecuteKeyText();
  // The font, the key suffix and the caption limit are the inputs checked here; when one differs
  // from the last check, the epoch moves on by one. Call this after changing any of them.
  if (generation != fontGeneration_ || suffix != measuredSuffix_ || maxCaptionLength_ != measuredCaptionLength_) {
    fontGeneration_ = generation;
    measuredSuffix_ = suffix;
    measuredCaptionLength_ = maxCaptionLength_;
    ++measureEpoch_;
  }
}

bool TExPopupMenu::IsOpenWindow(WindowHandle handle) const {
  // Handle 0 is refused at once, so it cannot match a window that has no hint.
  if (!handle) return false;
  // Only one sub-menu per level is open, so following openSubItem_ from the root visits the chain
  // of open menus.
  for (const TExMenuItem* item = items_.get(); item; item = item->openSubItem_) {
    if (!item->window_) break;
    if (item->window_->Handle() == handle || item->window_->HintHandle() == handle) return true;
  }
  return false;
}

// ---------------------------------------------------------------- showing

void TExPopupMenu::PreparePopup() {
  // Sub-menus open to the right again; the system's menu font, measured
  // afresh; a shown menu closes first.
  items_->opensRight_ = true;
  // The font is renewed before CheckMeasures reads its generation, and the widths are fitted after
  // both.
  system_.RefreshMenuFont();
  CheckMeasures();
  ForEachWindowItem([](TExMenuItem& item) { item.FitWidth(); });
  if (shown_) ClosePopup(hrReplaced);
}

void TExPopupMenu::Popup(int x, int y, int mode, WindowHandle target) {
  if (!items_) return;
  // A copy of the flag on the stack outlives the menu, which a handler may destroy.
  const std::shared_ptr<bool> alive = alive_;
  PreparePopup();
  if (OnBeforePopup) OnBeforePopup(*this);
  // The handler may have deleted the menu, so no member is read before this test.
  if (!*alive) return;
  targetWindow_ = target;
  if (!target && !toolbarMode_) targetWindow_ = system_.WindowAt(system_.CursorPos());
  if (toolbarMode_) {
    const TRect desktop = system_.DesktopRect();
    // Right and bottom lie outside the desktop: on one from 0 to 1920, x = 1920 moves the toolbar
    // to the corner of the work area.
    if (x < desktop.Left || x >= desktop.Right || y < desktop.Top || y >= desktop.Bottom) {
      const TRect work = system_.WorkArea();
      x = work.Left;
      y = work.Top;
    }
  }
  popupMode_ = mode;
  isModal_ = false;
  chosenEntry_ = nullptr;
  // Repeated after PreparePopup because the mode just set and changes by the handler can alter the
  // key suffix.
  CheckMeasures();
  RefreshInfo();
  items_->SetRequestedCorner(x, y);
  items_->SetPopupVisible(true);
  shown_ = true;
  DoMenuChange(items_.get());
  // DoMenuChange calls a handler too, so the flag is tested again.
  if (*alive && OnPopup) OnPopup(*this);
}

TExMenuItem* TExPopupMenu::PopupModal(int x, int y, int mode, WindowHandle target) {
  if (!items_) return nullptr;
  const std::shared_ptr<bool> alive = alive_;
  PreparePopup();
  targetWindow_ = target;
  popupMode_ = mode;
  isModal_ = true;
  // Set before the wait below, which would otherwise end at once.
  shown_ = true;
  DoMenuChange(items_.get());
  // Cleared after the handler has run and before the wait, which takes any chosen entry as its
  // end.
  chosenEntry_ = nullptr;
  CheckMeasures();
  RefreshInfo();
  items_->SetRequestedCorner(x, y);
  TExMenuItem& root = *items_;
  if (root.HasListableChild() && !root.popupVisible_ && root.EnsureWindow()) {
    if (OnSubMenuPopup) OnSubMenuPopup(*this, &root);
    root.FitWidth();
    // The root is opened step by step here, and not through SetPopupVisible as in Popup: widths,
    // state, layout, then foreground and first selection.
    root.popupVisible_ = true;
    root.ResetWindowState();
    root.LayoutFromTop();
    root.window_->BringToForeground();
    root.SelectEntry(root.FirstListed());
  }
  // Ends when an entry is chosen, the menu closes or the menu is destroyed.
  system_.WaitWhile([&] { return *alive && chosenEntry_ == nullptr && shown_; });
  if (!*alive) return nullptr;
  isModal_ = false;
  // Null when the menu closed without a choice.
  return chosenEntry_;
}

void TExPopupMenu::ClosePopup(THideReason reason) {
  if (!shown_ || !items_) return;
  const std::shared_ptr<bool> alive = alive_;
  // Deactivation and execution close the menu only when their options allow it; other reasons
  // close it regardless.
  if ((reason == hrDeactivated && HideOnDeactivate) || (reason == hrExecuted && HideOnSelect) ||
      (reason != hrDeactivated && reason != hrExecuted)) {
    // Cleared before the windows go, so a nested call made while they close returns at once.
    shown_ = false;
    StopHideTimer();
    items_->SetPopupVisible(false);
  } else {
    // The menu itself stays and only its open sub-menu folds away.
    items_->HideSubMenu();
  }
  // Called in both cases, so a handler must not take it as proof that the menu is gone.
  if (*alive && OnHide) OnHide(*this, reason);
}

void TExPopupMenu::SetNoOverlapRect(const TRect& rect) {
  noOverlapRect_ = rect;
  // The given right edge is replaced: from a left edge of 100 on a desktop 1920 wide it becomes
  // 2020, which bars the whole space to the right.
  noOverlapRect_.Right = rect.Left + system_.DesktopRect().Width();
}

void TExPopupMenu::DoMenuChange(TExMenuItem* item) {
  activeItem_ = item;
  // Entering a menu cancels a pending hide; null, which means none is active, lets it run on.
  if (item) StopHideTimer();
  if (OnMenuChange) OnMenuChange(*this, item);
}

void TExPopupMenu::DoSelectionChange(TExMenuItem* entry) {
  selectedEntry_ = entry;
  // A selected entry cancels a pending hide too, while losing the selection does not.
  if (entry) StopHideTimer();
  if (OnSelectionChange) OnSelectionChange(*this, entry);
}

void TExPopupMenu::StartHideTimer() {
  // The root's window carries the one hide timer for the whole menu.
  if (items_->window_) items_->window_->StartTimer(TMenuTimer::Hide, HideTimerDelay(system_));
}

void TExPopupMenu::StopHideTimer() {
  if (items_ && items_->window_) items_->window_->StopTimer(TMenuTimer::Hide);
}

// ------------------------------------------------------------- properties

void TExPopupMenu::SetSubPopupDelay(int ms) { subPopupDelay_ = ms; }
void TExPopupMenu::SetHintDelay(int ms) { hintDelay_ = ms; }

void TExPopupMenu::SetMaxCaptionLength(int value) {
  if (maxCaptionLength_ == value) return;
  maxCaptionLength_ = value;
  // Only marks old measures as stale; open windows are not laid out again here.
  CheckMeasures();
}

void TExPopupMenu::SetShowAddStr(bool value) {
  if (showAddStr_ == value) return;
  showAddStr_ = value;
  CheckMeasures();
  RefreshInfo();
  // The key suffix changes widths in each window, but only the visible ones need a layout now.
  ForEachWindowItem([](TExMenuItem& item) {
    item.FitWidth();
    if (item.popupVisible_) item.Layout(true);
  });
}

void TExPopupMenu::SetShowInfo(bool value) {
  if (showInfo_ == value) return;
  showInfo_ = value;
  // Showing the info line also removes the key suffix, so the measures must be checked, not just
  // the line redrawn.
  CheckMeasures();
  RefreshInfo();
}

void TExPopupMenu::SetInfoMessage(std::u16string_view value) {
  if (infoMessage_ == value) return;
  infoMessage_ = value;
  RefreshInfo();
}

void TExPopupMenu::SetInfoBackground(TColor value) {
  if (infoBackground_ == value) return;
  infoBackground_ = value;
  RefreshInfo();
}

void TExPopupMenu::SetInfoTextColor(TColor value) {
  if (infoTextColor_ == value) return;
  infoTextColor_ = value;
  RefreshInfo();
}

void TExPopupMenu::RefreshInfo() {
  TExMenuItem& root = *items_;
  if (!root.window_) return;
  // A hidden window has its width fitted now and is laid out when it is next shown.
  root.FitWidth();
  if (root.popupVisible_) root.Layout(true);
}

void TExPopupMenu::SetDragDropEnabled(bool value) {
  if (dragDropEnabled_ == value) return;
  dragDropEnabled_ = value;
  ForEachWindowItem([value](TExMenuItem& item) { item.window_->SetDropTarget(value); });
}

void TExPopupMenu::SetCapIndex(int value) {
  // Other values are ignored and the previous column stays.
  if (value < 0 || value > 3) return;
  capIndex_ = value;
}

void TExPopupMenu::SetToolbarMode(bool value) {
  if (toolbarMode_ == value) return;
  toolbarMode_ = value;
  TExMenuItem& root = *items_;
  if (!root.window_) return;
  root.window_->SetToolbarMode(value);
  root.window_->SetCaption(toolCaption_);
  // The timer runs each second only while a toolbar is visible.
  if (value && root.popupVisible_)
    root.window_->StartTimer(TMenuTimer::Toolbar, 1000);
  else
    root.window_->StopTimer(TMenuTimer::Toolbar);
}

void TExPopupMenu::SetToolCaption(std::u16string_view value) {
  // Kept even without a window; SetToolbarMode passes it on when it finds one.
  toolCaption_ = value;
  if (items_->window_) items_->window_->SetCaption(toolCaption_);
}

namespace {

// A column out of range gets the given default instead of reading past the table.
TColor Read(const std::array<TColor, kColumnCount>& table, int column, TColor outside) {
  return column >= 0 && column < kColumnCount ? table[size_t(column)] : outside;
}

}  // namespace

TColor TExPopupMenu::GetColumnColor(int column) const { return Read(background_, column, clMenu); }
TColor TExPopupMenu::GetColumnHighlightColor(int column) const { return Read(highlight_, column, clMenuHighlight); }
TColor TExPopupMenu::GetColumnTextColor(int column) const { return Read(text_, column, clBtnText); }
TColor TExPopupMenu::GetColumnSelectedTextColor(int column) const {
  return Read(selectedText_, column, clHighlightText);
}

// Slot 4 follows the caption column: with capIndex_ at 1, setting column 1 writes slots 1 and 4.
// Each existing window is then repainted, since colours do not affect the layout.
#define QYM_POPUP_COLOR_SETTER(Name, table)                                              \
  void TExPopupMenu::Name(int column, TColor color) {                                     \
    if (column < 0 || column >= kColumnCount) return;                                     \
    table[size_t(column)] = color;                                                        \
    if (column == capIndex_) table[4] = color;                                            \
    ForEachWindowItem([](TExMenuItem& item) { item.window_->RepaintRows(); });            \
  }
QYM_POPUP_COLOR_SETTER(SetColumnColor, background_)
QYM_POPUP_COLOR_SETTER(SetColumnHighlightColor, highlight_)
QYM_POPUP_COLOR_SETTER(SetColumnTextColor, text_)
QYM_POPUP_COLOR_SETTER(SetColumnSelectedTextColor, selectedText_)
#undef QYM_POPUP_COLOR_SETTER

std::u16string TExPopupMenu::InfoText() const {
  // The configured key counts only in mode 1; other modes name shortcut 13.
  const std::u16string key = ExShortcutToText(popupMode_ == 1 ? ExecuteKey : TExShortcut(13));
  std::u16string text = infoMessage_;
  const size_t at = text.find(u"%s");
  // Only the first mark is replaced, and a message without one is returned as it is.
  if (at != std::u16string::npos) text.replace(at, 2, key);
  return text;
}

std::u16string TExPopupMenu::GetExecuteKeyText() const {
  // Empty unless mode 1 has a key of its own, the info line is off and the suffix is wanted.
  // CheckMeasures compares the result, so each condition here can make measures stale.
  if (popupMode_ != 1 || ExecuteKey == 0 || ExecuteKey == 13 || showInfo_ || !showAddStr_) return {};
  return u" (" + ExShortcutToText(ExecuteKey) + u" " + ExecuteKeyText + u")";
}

}  // namespace qym::popup
