// The window of an entry as its logic sees it: which children are listed,
// the layout from the top or the bottom, widths, placement, showing and
// hiding, selection and the key table, the mouse, timers, hints and how a
// row looks.
#include <algorithm>

#include "controls/popup/popup_menu.h"
#include "controls/popup/popup_text.h"

namespace qym::popup {

// ------------------------------------------------------------ listed rows

bool TExMenuItem::IsListable(const TExMenuItem* child) const {
  // Null counts as not listable, so the layout can pass an unset top or bottom entry. A separator
  // is dropped only at the very ends of the child list, where it would divide nothing.
  if (!child || !child->visible_) return false;
  return !(child->IsSeparator() && (child == first_ || child == last_));
}

TExMenuItem* TExMenuItem::NextListable(TExMenuItem* from) const {
  for (TExMenuItem* e = from ? from->next_ : nullptr; e; e = e->next_)
    if (IsListable(e)) return e;
  return nullptr;
}

TExMenuItem* TExMenuItem::PrevListable(TExMenuItem* from) const {
  for (TExMenuItem* e = from ? from->prev_ : nullptr; e; e = e->prev_)
    if (IsListable(e)) return e;
  return nullptr;
}

TExMenuItem* TExMenuItem::FirstListed() const {
  for (TExMenuItem* e = first_; e; e = e->next_)
    if (IsListable(e)) return e;
  return nullptr;
}

TExMenuItem* TExMenuItem::LastListed() const {
  for (TExMenuItem* e = last_; e; e = e->prev_)
    if (IsListable(e)) return e;
  return nullptr;
}

// Unlike FirstListed this passes over every separator, so the result can be selected. The jump and
// page keys stop here when they run out of entries.
TExMenuItem* TExMenuItem::FirstVisibleEntry() const {
  for (TExMenuItem* e = first_; e; e = e->next_)
    if (e->visible_ && !e->IsSeparator()) return e;
  return nullptr;
}

TExMenuItem* TExMenuItem::LastVisibleEntry() const {
  for (TExMenuItem* e = last_; e; e = e->prev_)
    if (e->visible_ && !e->IsSeparator()) return e;
  return nullptr;
}

bool TExMenuItem::HasListableChild() const { return FirstListed() != nullptr; }

bool TExMenuItem::HasVisibleEntryChild() const { return FirstVisibleEntry() != nullptr; }

// Searches only the rows of the last layout, so -1 also comes back for a listable child that is
// scrolled out of the window.
int TExMenuItem::RowOf(const TExMenuItem* entry) const {
  for (size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r] == entry) return int(r);
  return -1;
}

// ---------------------------------------------------------------- measures

std::u16string TExMenuItem::DisplayText(int column) const {
  if (!menu_) return GetColumnText(column);
  std::u16string text = CutCaption(GetColumnText(column), menu_->MaxCaptionLength());
  // Added after the cut, so a long caption never costs the key text any characters.
  if (column == 4) text += menu_->GetExecuteKeyText();
  return text;
}

int TExMenuItem::GetColumnWidth(int column) const {
  if (!menu_ || column < 0 || column >= kColumnCount) return 0;
  // All five widths are measured together and kept until the menu's epoch moves on. At 96 dpi a
  // 50-pixel text takes 50 + 2 * 8 = 66 pixels, and 81 in column 4, which gets 15 more even when
  // its text is empty.
  if (!measuredValid_ || measuredGeneration_ != menu_->measureEpoch_) {
    IPopupSystem& system = menu_->System();
    const int margin = parent_ ? parent_->textMargin_ : system.Scale(8);
    for (int c = 0; c < kColumnCount; ++c) {
      int w;
      if (!visible_) {
        w = 0;
      } else if (IsSeparator()) {
        w = 1;
      } else {
        const std::u16string text = DisplayText(c);
        w = text.empty() ? 0 : system.TextWidth(text) + 2 * margin;
        if (c == 4) w += system.Scale(15);
      }
      measured_[size_t(c)] = w;
    }
    measuredValid_ = true;
    measuredGeneration_ = menu_->measureEpoch_;
  }
  return measured_[size_t(column)];
}

int TExMenuItem::EntryHeight() const {
  if (!menu_) return 0;
  // A separator is a line between the entries, not a row of its own size.
  if (IsSeparator()) return menu_->System().Scale(9);
  return menu_->System().TextHeight() + menu_->System().Scale(9);
}

// Takes the widest cell of each column over all children, not just the rows in view, so the window
// keeps its width while it scrolls. The margin must be set first, because GetColumnWidth reads it
// from the parent.
void TExMenuItem::FitWidth() {
  if (!menu_) return;
  textMargin_ = menu_->System().Scale(8);
  widths_.fill(0);
  for (TExMenuItem* c = first_; c; c = c->next_)
    for (int col = 0; col < kColumnCount; ++col)
      widths_[size_t(col)] = std::max(widths_[size_t(col)], c->GetColumnWidth(col));
}

bool TExMenuItem::InfoVisible() const {
  return !parent_ && menu_ && menu_->ShowInfo() && !menu_->InfoMessage().empty();
}

int TExMenuItem::WindowWidth() const {
  int width = 0;
  for (int w : widths_) width += w;
  if (menu_) {
    IPopupSystem& system = menu_->System();
    if (InfoVisible()) width = std::max(width, system.Scale(180));
    width += 2 * system.Scale(2);
  }
  return width;
}

// ------------------------------------------------------------------ layout

int TExMenuItem::HeightLimit() {
  // Besides returning the limit, this settles side_, which PlaceWindow reads afterwards. A
  // sub-menu follows its parent's side. A first window chooses by room until it has been placed
  // clear of the pointer; from then on it keeps the side taken there. With a no-overlap rectangle
  // MaxHeight is not consulted.
  const TRect monitor = menu_->MonitorRect();
  if (menu_->UseNoOverlapRect) {
    if (parent_)
      side_ = parent_->side_;
    else if (!placedClear_)
      side_ = ChooseOverlapSide(menu_->NoOverlapRect(), monitor, menu_->PopupPositionMode,
                                menu_->System().Scale(kPreferredSideRoom));
    return RoomOnSide(menu_->NoOverlapRect(), monitor, side_);
  }
  const int maxHeight = menu_->MaxHeight();
  // A maximum of 0 or less means the full height of the monitor.
  return maxHeight > 0 ? maxHeight : monitor.Height();
}

void TExMenuItem::LayoutFromTop() { Layout(true); }
void TExMenuItem::LayoutFromBottom() { Layout(false); }

// Fills rows_ from topEntry_ downwards or from bottomEntry_ upwards until the height limit is
// reached, hands the arrangement to the window and then places it. A nested call made while this
// runs returns at once through layingOut_, so rows_ is not rebuilt halfway. The flag is cleared
// before PlaceWindow on both ways out.
void TExMenuItem::Layout(bool fromTop) {
  if (!window_ || !menu_ || layingOut_) return;
  layingOut_ = true;
  IPopupSystem& system = menu_->System();
  TWindowArrangement a;
  a.Width = WindowWidth();
  a.Frame = system.Scale(2);
  a.ButtonHeight = system.Scale(10);
  a.Background = menu_->GetColumnColor(menu_->CapIndex());
  // A collapsed window has no rows and a height of 0, but is still arranged and placed.
  if (collapsed_) {
    rows_.clear();
    selectedRow_ = -1;
    buttonsShown_ = upEnabled_ = downEnabled_ = false;
    a.Height = 0;
    window_->Arrange(a);
    mousePos_ = {-1, -1};
    layingOut_ = false;
    PlaceWindow();
    return;
  }
  // The selection is kept by row number, not by entry: after scrolling by one row the same row
  // holds a neighbouring entry. SelectNext and SelectPrevious build on this.
  const int keepRow = selectedRow_;
  rows_.clear();
  const int limit = HeightLimit();
  int height = system.Scale(4);
  int infoHeight = 0;
  if (InfoVisible()) {
    a.InfoShown = true;
    a.InfoText = menu_->InfoText();
    a.InfoBackground = menu_->InfoBackground();
    a.InfoTextColor = menu_->InfoTextColor();
    const int labelWidth = a.Width - textMargin_ - system.Scale(15);
    infoHeight = system.WrappedTextHeight(a.InfoText, std::max(labelWidth, 1)) + system.Scale(4);
    a.InfoHeight = infoHeight;
  }
  TExMenuItem* firstListed = FirstListed();
  const int buttons = 2 * a.ButtonHeight;
  // Leaves room for one row however small the limit is, when there is no info line. At 96 dpi the
  // 24 is 4 for the frame plus 20 for two buttons: a first row of 24 pixels needs 4 + 24 + 20 =
  // 48, which is just this minimum.
  const int effective = std::max(limit, (firstListed ? firstListed->EntryHeight() : 0) + system.Scale(24));
  if (fromTop) {
    if (topEntry_ == first_ && topEntry_ && topEntry_->IsSeparator()) topEntry_ = NextListable(topEntry_);
    // A top entry that cannot be listed, such as one hidden since the last layout, gives way to
    // the next listable one, or to the first listed when it was the head of the list or unset.
    if (!IsListable(topEntry_)) topEntry_ = topEntry_ ? (topEntry_ == first_ ? firstListed : NextListable(topEntry_))
                                                      : firstListed;
    if (!topEntry_) topEntry_ = firstListed;
    for (TExMenuItem* e = topEntry_; e; e = NextListable(e)) {
      const int rowHeight = e->EntryHeight();
      // Room for the scroll buttons is held back before it is known whether they show, so showing
      // them never pushes a row out. With a limit of 100, rows of 24 and no info line, three rows
      // take 4 + 72 + 20 = 96; a fourth would need 120 and is left for scrolling.
      if (height + rowHeight + buttons + infoHeight > effective) break;
      rows_.push_back(e);
      a.RowHeights.push_back(rowHeight);
      bottomEntry_ = e;
      height += rowHeight;
    }
  } else {
    // Looks backwards for a replacement, so the window still ends at or before the place asked
    // for; only when nothing is listable there does it take the last listed child.
    if (!IsListable(bottomEntry_)) {
      TExMenuItem* e = bottomEntry_ ? bottomEntry_ : last_;
      while (e && !IsListable(e)) e = e->prev_;
      bottomEntry_ = e ? e : LastListed();
    }
    for (TExMenuItem* e = bottomEntry_; e; e = PrevListable(e)) {
      const int rowHeight = e->EntryHeight();
      if (height + rowHeight + buttons + infoHeight > effective) break;
      // The walk goes upwards, so each row goes in at the front and rows_ stays in top-to-bottom
      // order.
      rows_.insert(rows_.begin(), e);
      a.RowHeights.insert(a.RowHeights.begin(), rowHeight);
      topEntry_ = e;
      height += rowHeight;
    }
  }
  // A window without rows counts as being at both ends and so shows no scroll buttons.
  const bool atStart = rows_.empty() || rows_.front() == firstListed;
  const bool atEnd = rows_.empty() || !NextListable(rows_.back());
  buttonsShown_ = !(atStart && atEnd);
  upEnabled_ = buttonsShown_ && !atStart;
  downEnabled_ = buttonsShown_ && !atEnd;
  if (buttonsShown_) height += buttons;
  a.ButtonsShown = buttonsShown_;
  a.UpEnabled = upEnabled_;
  a.DownEnabled = downEnabled_;
  a.Height = height + infoHeight;
  selectedRow_ = keepRow >= 0 && size_t(keepRow) < rows_.size() ? keepRow : -1;
  a.Rows = rows_;
  a.SelectedRow = selectedRow_;
  window_->Arrange(a);
  // The rows may have moved under a resting pointer. With the position unset, the next mouse move
  // is only recorded and does not change the selection.
  mousePos_ = {-1, -1};
  layingOut_ = false;
  PlaceWindow();
}

// Only stores the corner; the next PlaceWindow uses it. OpenSubMenu passes the parent's right
// edge, so at 96 dpi a parent ending at 300 has its sub-menu asked for at 294.
void TExMenuItem::SetRequestedCorner(int left, int top) {
  // Sub-menus overlap their parent.
  requestedLeft_ = parent_ && menu_ ? left - menu_->System().Scale(6) : left;
  requestedTop_ = top;
}

// Collects the geometry, lets the free function of the same name work out the corner and keeps
// what it reports back. The requested corner itself is left alone here, so placing again starts
// from the same request instead of from the last result.
void TExMenuItem::PlaceWindow() {
  if (!window_) return;
  const TRect bounds = window_->BoundsRect();
  TPlacement p;
  p.Left = requestedLeft_;
  p.Top = requestedTop_;
  p.Width = bounds.Width();
  p.Height = bounds.Height();
  p.Monitor = menu_->MonitorRect();
  p.FirstWindow = parent_ == nullptr;
  p.ToolbarMode = menu_->ToolbarMode();
  p.UseNoOverlapRect = menu_->UseNoOverlapRect;
  p.NoOverlap = menu_->NoOverlapRect();
  p.Side = side_;
  // A sub-menu starts out in its parent's direction, so a chain that has turned left at the
  // monitor's edge goes on to the left.
  p.OpensRight = parent_ ? parent_->opensRight_ : opensRight_;
  p.Overlap = menu_->System().Scale(6);
  if (parent_) {
    p.ParentShown = parent_->popupVisible_;
    p.ParentLeft = parent_->GetLeft();
    const int row = parent_->RowOf(this);
    // When the parent no longer shows this entry's row, the requested top stands in for the row's
    // top.
    p.ParentRowBottom = row >= 0 ? parent_->RowScreenTop(row) + EntryHeight() : requestedTop_ + EntryHeight();
  }
  // A menu at the caret shows while the user types on: it opens clear of
  // the pointer, and stays where it opened while it shows
  // (popup_placement.h). A hotkey's menu and a modal one take the keyboard
  // themselves, and open where they are asked to.
  p.AvoidPointer =
      p.FirstWindow && p.UseNoOverlapRect && !placedClear_ && menu_->PopupMode() == 1 && !menu_->IsModal();
  if (p.AvoidPointer) p.Pointer = menu_->System().CursorPos();
  p.PointerShift = pointerShift_;
  // The qualifier is needed: inside the class the plain name means the member function.
  const TPoint corner = popup::PlaceWindow(p);
  opensRight_ = p.OpensRight;
  if (p.AvoidPointer) {
    side_ = p.Side;
    pointerShift_ = p.PointerShift;
    // From here until ResetWindowState, HeightLimit keeps the side and further placements reuse
    // the sideways shift, so the window does not jump when it is laid out again.
    placedClear_ = true;
  }
  window_->Move(corner.X, corner.Y);
}

// Adds the frame, the upper scroll button if shown and the rows above. For row 2 with buttons and
// 24-pixel rows at 96 dpi, that is 2 + 10 + 48 = 60 below the client origin.
int TExMenuItem::RowScreenTop(int row) const {
  if (!window_ || !menu_) return 0;
  IPopupSystem& system = menu_->System();
  int y = window_->ClientOrigin().Y + system.Scale(2) + (buttonsShown_ ? system.Scale(10) : 0);
  for (int r = 0; r < row && size_t(r) < rows_.size(); ++r) y += rows_[size_t(r)]->EntryHeight();
  return y;
}

// Here y counts from the top of the first row, and a row's lower edge belongs to the next one.
// With heights 24 and 9, 23 gives row 0, 24 gives row 1 and 33 gives -1.
int TExMenuItem::RowAt(int y) const {
  if (y < 0) return -1;
  int top = 0;
  for (size_t r = 0; r < rows_.size(); ++r) {
    const int h = rows_[r]->EntryHeight();
    if (y < top + h) return int(r);
    top += h;
  }
  return -1;
}

// ---------------------------------------------------------------- showing

bool TExMenuItem::EnsureWindow() {
  // The window is made on first need and kept after hiding. Tool bar mode, caption and drop target
  // are set here only at creation, so calling this again does not update them.
  if (window_) return true;
  if (!menu_) return false;
  window_ = menu_->System().CreateMenuWindow(*this);
  if (!window_) return false;
  if (!parent_ && menu_->ToolbarMode()) {
    window_->SetToolbarMode(true);
    window_->SetCaption(menu_->ToolCaption());
  }
  if (menu_->DragDropEnabled()) window_->SetDropTarget(true);
  return true;
}

// Makes each showing start at the top with nothing selected. It only forgets the open sub-menu and
// does not hide it, so it is meant for a window that has none open.
void TExMenuItem::ResetWindowState() {
  mousePos_ = {-1, -1};
  selectedRow_ = -1;
  topEntry_ = first_;
  dragSource_ = nullptr;
  bottomEntry_ = nullptr;
  openSubItem_ = nullptr;
  mouseDown_ = ownDrag_ = false;
  // Placed afresh as it shows, clear of the pointer where it is then.
  placedClear_ = false;
  pointerShift_ = 0;
}

// Shows or hides this entry's window. Either way it first ends scrolling and dragging. Showing a
// window already visible only raises it, without a new layout, which CloseToParent relies on.
void TExMenuItem::SetPopupVisible(bool show) {
  if (!menu_) return;
  StopAutoScroll();
  EndDrag();
  const std::shared_ptr<bool> alive = menu_->alive_;
  if (show) {
    if (popupVisible_) {
      window_->BringToTop();
      if (menu_->IsModal()) window_->BringToForeground();
      return;
    }
    // Without a listable child there is no window, and the OnSubMenuPopup handler is not called
    // either.
    if (!HasListableChild() || !EnsureWindow()) return;
    mousePos_ = {-1, -1};
    if (menu_->OnSubMenuPopup) menu_->OnSubMenuPopup(*menu_, this);
    // The handler may have freed the menu together with this entry. The shared flag outlives both,
    // so it must be tested before any member is touched.
    if (!*alive || !window_) return;
    // Measured after the handler, so that changes it made to the entries count towards the widths.
    FitWidth();
    popupVisible_ = true;
    // Must come before the layout, which starts from topEntry_ and lets the side and pointer shift
    // be chosen anew only while placedClear_ is false.
    ResetWindowState();
    LayoutFromTop();
    window_->ShowNoActivate();
    if (menu_->IsModal()) window_->BringToForeground();
    if (!parent_ && menu_->ToolbarMode()) window_->StartTimer(TMenuTimer::Toolbar, 1000);
    return;
  }
  if (!popupVisible_) return;
  // Open sub-menus go first; each hides its own in turn, so the whole chain below closes.
  HideSubMenu();
  window_->RemoveHint();
  popupVisible_ = false;
  StopTimers();
  IPopupSystem& system = menu_->System();
  // The fade lasts half the system's menu delay, 200 for a delay of 400; 0 asks for none.
  window_->HideWindow(system.FadesMenus() ? system.MenuShowDelay() / 2 : 0);
}

// The pointer is cleared before the call, so code that runs during the hiding already finds no
// open sub-menu.
void TExMenuItem::HideSubMenu() {
  if (!openSubItem_) return;
  TExMenuItem* open = openSubItem_;
  openSubItem_ = nullptr;
  open->SetPopupVisible(false);
}

// TMenuTimer::Hide is not among these: it concerns the whole menu, and is stopped when a window is
// activated or when it fires.
void TExMenuItem::StopTimers() {
  if (!window_) return;
  for (TMenuTimer t : {TMenuTimer::Hint, TMenuTimer::SubPopup, TMenuTimer::Toolbar, TMenuTimer::Scroll})
    window_->StopTimer(t);
  autoScrolling_ = false;
}

// Sub-menus close first, because collapsing removes the rows they hang from. On a hidden window
// only the flag changes, and the next showing lays it out accordingly.
void TExMenuItem::SetCollapsed(bool value) {
  if (collapsed_ == value) return;
  HideSubMenu();
  collapsed_ = value;
  if (popupVisible_) LayoutFromTop();
}

void TExMenuItem::ToggleCollapsed() { SetCollapsed(!collapsed_); }

void TExMenuItem::OpenSubMenu(int row) {
  if (row < 0 || size_t(row) >= rows_.size()) return;
  TExMenuItem* entry = rows_[size_t(row)];
  if (!entry->enabled_ || entry->count_ == 0) return;
  // Any other open sub-menu closes before this one takes its place, so a window has at most one
  // open below it.
  if (!entry->popupVisible_ || (openSubItem_ && openSubItem_ != entry)) {
    if (window_) window_->RemoveHint();
    HideSubMenu();
    openSubItem_ = entry;
  }
  // The two scaled pixels upwards offset the sub-menu's own frame, to bring its first row level
  // with this one.
  entry->SetRequestedCorner(window_->BoundsRect().Right, RowScreenTop(row) - menu_->System().Scale(2));
  entry->SetPopupVisible(true);
  // Showing can fail, for instance when no child is listable; openSubItem_ must not go on naming
  // an entry without an open window.
  if (!entry->popupVisible_ && openSubItem_ == entry) openSubItem_ = nullptr;
}

// --------------------------------------------------------------- selection

void TExMenuItem::SetSelection(int row) {
  // Moves the mark without telling the menu; Select is the variant that reports the change.
  if (row == selectedRow_) return;
  selectedRow_ = row;
  if (window_) window_->SetSelectedRow(row);
}

// Reports even when the row number stays the same, since a new layout may have put another entry
// in that row. A row past the end clears the selection.
void TExMenuItem::Select(int row) {
  if (row >= int(rows_.size())) row = -1;
  SetSelection(row);
  if (menu_) menu_->DoSelectionChange(SelectedEntry());
}

// Follows a selection made by key. In popup mode 1 an entry with children opens its sub-menu at
// once; otherwise an open sub-menu closes and the wait for the hint begins.
void TExMenuItem::AfterKeySelect() {
  TExMenuItem* entry = SelectedEntry();
  if (!entry) return;
  if (menu_->PopupMode() == 1 && entry->count_ > 0) {
    OpenSubMenu(selectedRow_);
    return;
  }
  HideSubMenu();
  if (window_) window_->StartTimer(TMenuTimer::Hint, menu_->HintDelay());
}

// Selects a child, scrolling it into view if needed. A separator stands for the next entry after
// it, and an entry of another parent is ignored.
void TExMenuItem::SelectEntry(TExMenuItem* entry) {
  while (entry && entry->IsSeparator()) entry = entry->next_;
  if (!entry || entry->parent_ != this || !window_) return;
  if (entry->visible_ && RowOf(entry) < 0) {
    // An entry above the window becomes its top row and one below becomes its bottom row, so the
    // list moves no further than needed.
    const bool before = !rows_.empty() && IndexOf(entry) < IndexOf(rows_.front());
    if (before || rows_.empty()) {
      topEntry_ = entry;
      LayoutFromTop();
    } else {
      bottomEntry_ = entry;
      LayoutFromBottom();
    }
  }
  const int row = RowOf(entry);
  if (row < 0) return;
  if (row != selectedRow_) Select(row);
  AfterKeySelect();
}

void TExMenuItem::SelectNext(bool wrap) {
  if (rows_.empty()) return;
  auto find = [this](int from) {
    for (int r = std::max(from, 0); r < int(rows_.size()); ++r)
      if (!rows_[size_t(r)]->IsSeparator()) return r;
    return -1;
  };
  int row = find(selectedRow_ + 1);
  // Scrolling keeps the selected row number, so the search starts at that same row. With A to C of
  // A to D shown and C selected in row 2, one scroll shows B to D and row 2 holds D. The loop
  // repeats while only separators come into view, and ends when the top entry no longer changes.
  while (row < 0 && downEnabled_) {
    TExMenuItem* top = topEntry_;
    ScrollDown();
    if (topEntry_ == top) break;
    row = find(selectedRow_);
  }
  if (row < 0 && wrap) {
    SelectFirst();
    // SelectFirst takes row 0 whatever it holds; this search moves on if that row is a separator.
    row = find(0);
  }
  if (row < 0) return;
  if (row != selectedRow_) Select(row);
  AfterKeySelect();
}

void TExMenuItem::SelectPrevious(bool wrap) {
  if (rows_.empty()) return;
  auto find = [this](int from) {
    for (int r = std::min(from, int(rows_.size()) - 1); r >= 0; --r)
      if (!rows_[size_t(r)]->IsSeparator()) return r;
    return -1;
  };
  // Without a selection the search starts at the bottom row in view, so Up enters the list from
  // below.
  int row = selectedRow_ < 0 ? find(int(rows_.size()) - 1) : find(selectedRow_ - 1);
  while (row < 0 && upEnabled_) {
    TExMenuItem* top = topEntry_;
    ScrollUp();
    if (topEntry_ == top) break;
    row = find(selectedRow_);
  }
  if (row < 0 && wrap) {
    SelectLast();
    row = find(int(rows_.size()) - 1);
  }
  if (row < 0) return;
  if (row != selectedRow_) Select(row);
  AfterKeySelect();
}

void TExMenuItem::JumpDown() {
  if (rows_.size() < 2 || selectedRow_ < 0) return;
  const int n = int(rows_.size());
  // Up to 10 rows the jump is half the window, above that a third: 10 rows give 5 entries, 12 give
  // 4. Separators count as steps, and running off the end lands on the last visible entry.
  const int step = n > 10 ? n / 3 : n / 2;
  TExMenuItem* e = SelectedEntry();
  for (int i = 0; i < step; ++i) {
    TExMenuItem* next = NextListable(e);
    if (!next) {
      e = LastVisibleEntry();
      break;
    }
    e = next;
  }
  SelectEntry(e);
}

// Mirrors JumpDown. If the jump ends on a separator, SelectEntry goes forward to the entry below
// it, not further up.
void TExMenuItem::JumpUp() {
  if (rows_.size() < 2 || selectedRow_ < 0) return;
  const int n = int(rows_.size());
  const int step = n > 10 ? n / 3 : n / 2;
  TExMenuItem* e = SelectedEntry();
  for (int i = 0; i < step; ++i) {
    TExMenuItem* prev = PrevListable(e);
    if (!prev) {
      e = FirstVisibleEntry();
      break;
    }
    e = prev;
  }
  SelectEntry(e);
}

void TExMenuItem::PageDown() {
  if (rows_.size() < 2 || selectedRow_ < 0) return;
  TExMenuItem* e = SelectedEntry();
  // Goes one entry less than the window holds: with 10 rows and entry 3 selected, entry 12 becomes
  // the bottom row and is selected.
  for (size_t i = 0; i + 1 < rows_.size(); ++i) {
    TExMenuItem* next = NextListable(e);
    if (!next) {
      e = LastVisibleEntry();
      break;
    }
    e = next;
  }
  // At the end of the list the raw last child is given; the layout itself steps back over it if it
  // is hidden or a separator.
  bottomEntry_ = NextListable(e) ? e : last_;
  LayoutFromBottom();
  Select(int(rows_.size()) - 1);
}

void TExMenuItem::PageUp() {
  if (rows_.size() < 2 || selectedRow_ < 0) return;
  TExMenuItem* e = SelectedEntry();
  for (size_t i = 0; i + 1 < rows_.size(); ++i) {
    TExMenuItem* prev = PrevListable(e);
    if (!prev) {
      e = FirstVisibleEntry();
      break;
    }
    e = prev;
  }
  // The entry reached becomes the top row, the counterpart of PageDown's bottom row.
  topEntry_ = e;
  LayoutFromTop();
  Select(0);
}

void TExMenuItem::SelectFirst() {
  // May name a hidden entry or a leading separator; the layout moves on to the first listed one.
  topEntry_ = first_;
  LayoutFromTop();
  if (!rows_.empty()) Select(0);
}

void TExMenuItem::SelectLast() {
  bottomEntry_ = last_;
  LayoutFromBottom();
  if (!rows_.empty()) Select(int(rows_.size()) - 1);
}

void TExMenuItem::ScrollDown() {
  if (!rows_.empty() && NextListable(rows_.back())) {
    if (window_) window_->RemoveHint();
    // The second row becomes the top. With a single row in view there is no second, so the next
    // listable entry takes over.
    topEntry_ = rows_.size() > 1 ? rows_[1] : NextListable(rows_.back());
    LayoutFromTop();
  } else {
    StopAutoScroll();
  }
  // The row an open sub-menu belongs to has moved, and the selected row now holds another entry,
  // so the sub-menu closes and the selection is reported.
  HideSubMenu();
  if (menu_) menu_->DoSelectionChange(SelectedEntry());
}

void TExMenuItem::ScrollUp() {
  TExMenuItem* before = PrevListable(topEntry_);
  if (before) {
    if (window_) window_->RemoveHint();
    topEntry_ = before;
    LayoutFromTop();
  } else {
    StopAutoScroll();
  }
  HideSubMenu();
  if (menu_) menu_->DoSelectionChange(SelectedEntry());
}

// Searches from the selected entry to the end and then from the start, so the Right key on an
// entry without a sub-menu goes to the next one that has one.
void TExMenuItem::OpenSelectedSubMenu() {
  if (!menu_) return;
  TExMenuItem* start = SelectedEntry();
  auto opens = [](const TExMenuItem* e) { return e->visible_ && e->HasVisibleEntryChild(); };
  TExMenuItem* found = nullptr;
  for (TExMenuItem* e = start ? start : first_; e && !found; e = e->next_)
    if (opens(e)) found = e;
  for (TExMenuItem* e = first_; e && e != start && !found; e = e->next_)
    if (opens(e)) found = e;
  if (!found) return;
  SelectEntry(found);
  const int row = RowOf(found);
  if (row < 0) return;
  // In popup mode 1 SelectEntry has usually opened it already; this call then only raises the
  // window.
  OpenSubMenu(row);
  if (!found->popupVisible_) return;
  found->SelectEntry(found->FirstListed());
  menu_->DoMenuChange(found);
}

void TExMenuItem::CloseToParent() {
  if (!parent_ || !menu_) return;
  SetPopupVisible(false);
  parent_->openSubItem_ = nullptr;
  // The parent is normally still shown, so this only brings it to the front.
  parent_->SetPopupVisible(true);
  menu_->DoMenuChange(parent_);
}

void TExMenuItem::ExecuteSelected() {
  if (!menu_) return;
  TExMenuItem* entry = SelectedEntry();
  if (!entry || entry->IsSeparator() || !entry->enabled_ || entry->count_ > 0) return;
  TExPopupMenu& menu = *menu_;
  const std::shared_ptr<bool> alive = menu.alive_;
  // Set before the menu closes, so that the choice is already recorded while ClosePopup runs.
  menu.chosenEntry_ = entry;
  // The handler runs after the menu closed; it may free the menu.
  const TExClickEvent onClick = entry->OnClick;
  // Without a handler an ordinary menu stays open, while a modal one closes all the same. The
  // handler is called through a local copy, which keeps it alive while it runs even if the menu
  // and its entries are freed.
  if (onClick || menu.IsModal()) menu.ClosePopup(hrExecuted);
  if (*alive && onClick) onClick(*entry);
}

void TExMenuItem::FindByFirstLetter(std::u16string_view typed) {
  if (!first_) return;
  const int cap = menu_ ? menu_->CapIndex() : 0;
  TExMenuItem* selected = SelectedEntry();
  // Starting behind the selection makes a repeated letter step through all matches. The second
  // loop wraps round and takes in the selected entry last, so a sole match stays selected.
  TExMenuItem* start = selected ? selected->next_ : (rows_.empty() ? first_ : rows_.front());
  auto matches = [&](const TExMenuItem* e) {
    if (!e->visible_) return false;
    const std::u16string text = e->GetColumnText(cap);
    return !text.empty() && BeginsWithLetter(text, typed);
  };
  for (TExMenuItem* e = start; e; e = e->next_)
    if (matches(e)) return SelectEntry(e);
  for (TExMenuItem* e = first_; e && e != start; e = e->next_)
    if (matches(e)) return SelectEntry(e);
}

// ------------------------------------------------------------------- keys

bool TExMenuItem::ListKeyDown(uint16_t key, TShiftState shift) {
  if (rows_.empty() || !menu_) return false;
  if (menu_->OnKeyDown) {
    menu_->OnKeyDown(*menu_, key, shift);
    // A handler takes a key for itself by setting it to 0.
    if (key == 0) return true;
  }
  const bool ctrl = (shift & ssCtrl) != 0;
  switch (key) {
    case vkUp: ctrl ? JumpUp() : SelectPrevious(true); break;
    case vkDown: ctrl ? JumpDown() : SelectNext(true); break;
    case vkRight: OpenSelectedSubMenu(); break;
    case vkLeft: CloseToParent(); break;
    case vkReturn: ExecuteSelected(); break;
    case vkPrior: PageUp(); break;
    case vkNext: PageDown(); break;
    case vkHome: SelectFirst(); break;
    case vkEnd: SelectLast(); break;
    case vkEscape: menu_->ClosePopup(hrClosed); break;
    default: return false;
  }
  return true;
}

void TExMenuItem::ListKeyPress(std::u16string_view typed) {
  // Control characters, such as 13 for Return and 27 for Escape, are not text to search for;
  // ListKeyDown handles those keys.
  if (typed.empty() || typed[0] <= 31) return;
  FindByFirstLetter(typed);
}

// ------------------------------------------------------------------ mouse

void TExMenuItem::EndDrag() {
  // The drag cursor is put back only if a drag of the menu's own was running. dragSource_ and
  // dragType_ keep their values.
  const bool dragging = ownDrag_;
  mouseDown_ = false;
  ownDrag_ = false;
  if (dragging && window_) window_->SetDragCursor(false);
}

void TExMenuItem::StopAutoScroll() {
  autoScrolling_ = false;
  if (window_) window_->StopTimer(TMenuTimer::Scroll);
}

void TExMenuItem::ListMouseDown(TMouseButton button, int x, int y) {
  (void)x;
  if (button != TMouseButton::Left) return;
  const int row = RowAt(y);
  // Only a press on the row already selected can start a drag. The drag itself begins with the
  // next real movement, in ListMouseMove.
  if (row >= 0 && row == selectedRow_) {
    mouseDown_ = true;
    dragSource_ = SelectedEntry();
  }
}

void TExMenuItem::ListMouseMove(int x, int y) {
  if (!menu_ || !window_) return;
  if (mousePos_ == TPoint{-1, -1}) {
    mousePos_ = {x, y};
    return;
  }
  // A repeated report of the same position is no movement; ignoring it keeps a resting pointer
  // from taking the selection back from the keyboard.
  if (mousePos_ == TPoint{x, y}) return;
  mousePos_ = {x, y};
  StopAutoScroll();
  if (menu_->OLEDragStarted) return;
  if (mouseDown_ && !ownDrag_) {
    // Cleared before the handler is asked, so one press starts at most one drag.
    mouseDown_ = false;
    dragType_ = TExPopupDragType::pdtNone;
    if (menu_->OnDragStart) menu_->OnDragStart(*menu_, dragSource_, x, y, dragType_);
    if (dragType_ == TExPopupDragType::pdtFolder) {
      ownDrag_ = true;
      menu_->OLEDragStarted = false;
    } else if (dragType_ == TExPopupDragType::pdtItem) {
      // The system's drag loop ran to its end inside the handler and took
      // the button's release with it: the menu answers the mouse again.
      menu_->OLEDragStarted = false;
      EndDrag();
      return;
    }
  }
  if (ownDrag_) {
    window_->SetDragCursor(true);
    return;
  }
  // With a sub-menu open, raising this window could put it over that sub-menu, which overlaps its
  // edge.
  if (!openSubItem_) window_->Raise();
  const int row = RowAt(y);
  menu_->DoMenuChange(this);
  // Both waits start over on every new row, so passing quickly over rows opens nothing. A sub-menu
  // already open stays until the SubPopup timer fires, which gives the pointer time to reach it.
  if (row != selectedRow_) {
    Select(row);
    window_->StopTimer(TMenuTimer::Hint);
    window_->StopTimer(TMenuTimer::SubPopup);
    if (row >= 0) {
      window_->StartTimer(TMenuTimer::SubPopup, menu_->SubPopupDelay());
      window_->StartTimer(TMenuTimer::Hint, menu_->HintDelay());
    }
  }
}

void TExMenuItem::ListMouseUp(TMouseButton button, TShiftState shift, int x, int y, TPoint screen, bool overList) {
  if (!menu_) return;
  TExPopupMenu& menu = *menu_;
  // Released off the list, a press runs nothing and a drag ends without OnDragEnd.
  if (!overList) {
    EndDrag();
    return;
  }
  if (!ownDrag_ && !menu.OLEDragStarted) {
    EndDrag();
    TExMenuItem* entry = SelectedEntry();
    if (!entry) return;
    bool handled = false;
    const std::shared_ptr<bool> alive = menu.alive_;
    if (entry->OnMouse) entry->OnMouse(*entry, button, shift, x, y, handled);
    // The entry's own mouse handler goes first: it may mark the click as handled or free the menu,
    // and in both cases nothing is executed.
    if (*alive && !handled && button == TMouseButton::Left) ExecuteSelected();
    return;
  }
  TExMenuItem* source = dragSource_;
  TExPopupDragType type = dragType_;
  // Worked out before the drag is ended, because OnDragEnd is called only for a release outside
  // this window.
  const bool outside = !window_ || !window_->BoundsRect().Contains(screen);
  EndDrag();
  menu.OLEDragStarted = false;
  if (outside && menu.OnDragEnd) menu.OnDragEnd(menu, source, screen.X, screen.Y, type);
}

void TExMenuItem::ScrollButtonHover(bool down, bool pressed) {
  if (!window_ || !menu_) return;
  if ((down && !downEnabled_) || (!down && !upEnabled_)) return;
  window_->Raise();
  // The same hover reported again leaves the running timer alone; restarting it each time would
  // keep putting off the next step.
  const bool restart = !autoScrolling_ || autoScrollDown_ != down || autoScrollFast_ != pressed;
  autoScrollDown_ = down;
  autoScrollFast_ = pressed;
  if (!restart) return;
  const bool first = !autoScrolling_;
  autoScrolling_ = true;
  // The first step comes at once, and the timer only brings the following ones: every 48 while
  // hovering, every 6 while pressed. The flag is tested again because scrolling may have ended
  // itself.
  if (first) down ? ScrollDown() : ScrollUp();
  if (autoScrolling_ && window_) window_->StartTimer(TMenuTimer::Scroll, pressed ? 6 : 48);
}

void TExMenuItem::ScrollButtonLeave() { StopAutoScroll(); }

// ---------------------------------------------------------------- timers

void TExMenuItem::TimerFired(TMenuTimer timer) {
  // Hint, SubPopup and Hide stop their timer first and so act once; Toolbar and Scroll go on until
  // stopped elsewhere.
  if (!window_ || !menu_) return;
  switch (timer) {
    case TMenuTimer::Hint:
      window_->StopTimer(TMenuTimer::Hint);
      ShowEntryHint();
      break;
    case TMenuTimer::SubPopup: {
      window_->StopTimer(TMenuTimer::SubPopup);
      // The wait may have outlived its reason: the window may be hidden, another one active or the
      // selection gone.
      if (!popupVisible_ || menu_->ActiveItem() != this || !SelectedEntry()) return;
      // The rows of the open chain above stay selected.
      for (TExMenuItem* item = this; item->parent_; item = item->parent_) {
        const int row = item->parent_->RowOf(item);
        // On its way here the pointer may have selected other rows in the parents. SetSelection
        // puts the marks back without reporting a change.
        if (row >= 0) item->parent_->SetSelection(row);
      }
      if (SelectedEntry()->count_ > 0)
        OpenSubMenu(selectedRow_);
      else
        HideSubMenu();
      break;
    }
    case TMenuTimer::Toolbar: {
      // Polled once per interval, so a tool bar's selection goes away after the pointer has left
      // its window.
      if (!window_->BoundsRect().Contains(menu_->System().CursorPos())) {
        window_->RemoveHint();
        if (selectedRow_ >= 0) Select(-1);
      }
      break;
    }
    case TMenuTimer::Scroll:
      if (!autoScrolling_) {
        window_->StopTimer(TMenuTimer::Scroll);
        break;
      }
      autoScrollDown_ ? ScrollDown() : ScrollUp();
      break;
    case TMenuTimer::Hide:
      window_->StopTimer(TMenuTimer::Hide);
      menu_->ClosePopup(hrDeactivated);
      break;
  }
}

void TExMenuItem::ShowEntryHint() {
  if (!popupVisible_ || !window_) return;
  // The hint appears only while this window or one of its parents is active, not when the user
  // works elsewhere.
  bool active = false;
  for (const TExMenuItem* item = this; item && !active; item = item->parent_)
    active = item->window_ && item->window_->IsActive();
  if (!active) return;
  window_->RemoveHint();
  TExMenuItem* entry = SelectedEntry();
  if (!menu_->ShowItemHints() || !entry) return;
  const std::u16string text = CutHint(entry->hint_, menu_->HintLength());
  if (text.empty()) return;
  IPopupSystem& system = menu_->System();
  const TPoint size = window_->HintSize(text, system.Scale(200));
  const TRect bounds = window_->BoundsRect();
  const TRect monitor = menu_->MonitorRect();
  int x = bounds.Right + system.Scale(6);
  // No room on the right puts the hint on the left. At 96 dpi, a window from 300 to 500 on a
  // monitor ending at 600 and a hint 150 wide: 506 + 150 is too far, so x becomes 300 - 6 - 150 =
  // 144.
  if (x + size.X > monitor.Right) x = bounds.Left - system.Scale(6) - size.X;
  const int y = RowScreenTop(selectedRow_) - system.Scale(2);
  window_->ShowHint(text, {x, y, x + size.X, y + size.Y});
}

// ---------------------------------------------------------- window events

void TExMenuItem::WindowActivated() {
  windowActive_ = true;
  if (menu_) menu_->StopHideTimer();
}

// Closing is put off by a timer, because activation may just be passing between windows of the
// menu. Going to one of its own windows starts no timer, and activating one stops it.
void TExMenuItem::WindowDeactivated(WindowHandle next) {
  windowActive_ = false;
  if (menu_ && menu_->Shown() && !menu_->IsOpenWindow(next)) menu_->StartHideTimer();
}

void TExMenuItem::WindowMoved() {
  if (!window_ || !menu_) return;
  const TRect bounds = window_->BoundsRect();
  // The place moved to becomes the requested corner, so the next layout does not send the window
  // back.
  requestedLeft_ = bounds.Left;
  requestedTop_ = bounds.Top;
  HideSubMenu();
  if (!parent_ && menu_->ToolbarMode() && menu_->OnToolbarMove) menu_->OnToolbarMove(*menu_);
}

void TExMenuItem::WindowCloseRequested() {
  if (menu_) menu_->ClosePopup(hrClosed);
}

void TExMenuItem::InfoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (menu_ && menu_->OnInfoMouseUp) menu_->OnInfoMouseUp(*menu_, button, shift, x, y);
}

// Treated like mouse movement, so the row under the dragged data becomes the selected one, and
// Drop passes the menu's selected entry as its target.
void TExMenuItem::DragOver(int x, int y) { ListMouseMove(x, y); }

void TExMenuItem::Drop(const TExDropData& data, int& effect) {
  if (menu_ && menu_->OnDrop) menu_->OnDrop(*menu_, menu_->SelectedEntry(), data, effect);
}

// ---------------------------------------------------------------- drawing

TExMenuItem::TRowLook TExMenuItem::LookOf(int row) const {
  TRowLook look;
  if (row < 0 || size_t(row) >= rows_.size() || !menu_) return look;
  const TExPopupMenu& menu = *menu_;
  const TExMenuItem& e = *rows_[size_t(row)];
  look.Separator = e.IsSeparator();
  // A selected separator is drawn as if it were not selected.
  look.Selected = row == selectedRow_ && !look.Separator && !menu.HideSelectionRect;
  // Finds the rightmost of columns 0 to 3 that has any width. Column 4 takes its background, so
  // the row's colour runs on to the right edge.
  int lastWide = 4;
  for (int c = 3; c >= 0; --c)
    if (widths_[size_t(c)] > 0) {
      lastWide = c;
      break;
    }
  if (look.Selected) {
    for (int c = 0; c < 4; ++c) look.Background[size_t(c)] = menu.GetColumnHighlightColor(c);
    look.Background[4] = menu.GetColumnHighlightColor(lastWide);
  } else {
    TColor last = menu.GetColumnColor(lastWide);
    // An entry's own colour applies only where the menu's column still has the standard menu
    // colour; a column colour set on the menu wins.
    if (last == clMenu && e.color_ != clMenu) last = e.color_;
    look.Background[4] = last;
    for (int c = 0; c < 4; ++c) {
      const TColor own = menu.GetColumnColor(c);
      look.Background[size_t(c)] = e.color_ != clMenu && own == clMenu ? e.color_ : own;
    }
  }
  if (look.Separator) return look;
  look.Arrow = e.enabled_ && e.count_ > 0;
  look.Check = e.checkable_;
  look.Radio = e.checkable_ && e.groupIndex_ >= 0;
  look.CheckedMark = e.checked_;
  look.Embossed = !e.enabled_ && !look.Selected;
  IPopupSystem& system = menu.System();
  int x = textMargin_;
  for (int c = 0; c < kColumnCount; ++c) {
    if (c > 0) {
      // Later columns start after the widths before them. At 96 dpi, widths of 60, 0 and 40 put
      // column 2 at 68 and column 3 at 108.
      x = system.Scale(8);
      for (int before = 0; before < c; ++before) x += widths_[size_t(before)];
    }
    look.Left[size_t(c)] = x;
    look.Text[size_t(c)] = CutCaption(e.GetColumnText(c), menu.MaxCaptionLength());
    if (look.Selected)
      look.TextColor[size_t(c)] = menu.GetColumnSelectedTextColor(c);
    else
      look.TextColor[size_t(c)] = e.ownTextColor_ ? e.ownTextColors_[size_t(c)] : menu.GetColumnTextColor(c);
  }
  // Shown only on the selected entry that can be executed, though DisplayText counts it in every
  // entry's width, so the window does not grow as the selection moves.
  if (look.Selected && e.enabled_ && e.count_ == 0) look.Text[4] += menu.GetExecuteKeyText();
  return look;
}

}  // namespace qym::popup
