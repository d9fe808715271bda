// List box.
#include <algorithm>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/window_items.h"

namespace qym {

// The items live in the list box window; TWindowItems reaches them with the messages in
// kListBoxMessages.
TUniCustomListBox::TUniCustomListBox() : items_(std::make_unique<TWindowItems>(*this, kListBoxMessages)) {
  SetTabStop(true);
}

TUniCustomListBox::~TUniCustomListBox() = default;

TUniStrings& TUniCustomListBox::Items() { return *items_; }

void TUniCustomListBox::SetItems(const TUniStrings& items) { items_->Assign(items); }

void TUniCustomListBox::AddItem(const std::wstring& item, TListObject object) {
  items_->AddObject(FromW(item), object);
}

// In multiple selection each selected item is copied in list order; otherwise only the current
// one, and nothing when the index is -1.
void TUniCustomListBox::CopySelection(IWideListControl& destination) {
  if (multiSelect_) {
    for (int i = 0, n = items_->Count(); i < n; ++i)
      if (Selected(i)) destination.AddItem(ToW(items_->Get(i)), items_->GetObject(i));
  } else if (const int index = ItemIndex(); index >= 0) {
    destination.AddItem(ToW(items_->Get(index)), items_->GetObject(index));
  }
}

void TUniCustomListBox::SetStyle(TListBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  // A list box takes these styles only at creation, so the window has to be made anew;
  // SaveWindowState and WindowCreated carry the contents across.
  RecreateWnd();
}

void TUniCustomListBox::SetMultiSelect(bool value) {
  if (value == multiSelect_) return;
  multiSelect_ = value;
  RecreateWnd();
}

void TUniCustomListBox::SetSorted(bool value) {
  if (value == sorted_) return;
  sorted_ = value;
  RecreateWnd();
}

void TUniCustomListBox::SetItemHeight(int value) {
  itemHeight_ = value;
  // Zero or less is stored but not sent, so an existing window keeps its present height.
  if (handle_ && value > 0) SendMessageW(handle_, LB_SETITEMHEIGHT, 0, Scaled(value));
}

int TUniCustomListBox::Count() const {
  return handle_ ? int(SendMessageW(handle_, LB_GETCOUNT, 0, 0)) : virtualCount_;
}

void TUniCustomListBox::SetCount(int count) {
  // Remembered even without a window; WindowCreated sends it on.
  virtualCount_ = count;
  if (Virtual() && handle_) SendMessageW(handle_, LB_SETCOUNT, WPARAM(count), 0);
}

int TUniCustomListBox::ItemIndex() const {
  if (!handle_) return savedItemIndex_;
  // In multiple selection there is no single current item, so the one with the focus rectangle
  // stands for it.
  return int(SendMessageW(handle_, multiSelect_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

// In multiple selection this moves only the focus rectangle; SetSelected changes the selection.
// Handle() is used rather than handle_, as the message needs a window.
void TUniCustomListBox::SetItemIndex(int index) {
  if (multiSelect_)
    SendMessageW(Handle(), LB_SETCARETINDEX, WPARAM(index), FALSE);
  else
    SendMessageW(Handle(), LB_SETCURSEL, WPARAM(index), 0);
}

int TUniCustomListBox::TopIndex() const { return handle_ ? int(SendMessageW(handle_, LB_GETTOPINDEX, 0, 0)) : 0; }

void TUniCustomListBox::SetTopIndex(int index) { SendMessageW(Handle(), LB_SETTOPINDEX, WPARAM(index), 0); }

bool TUniCustomListBox::Selected(int index) const {
  // LB_ERR is negative, so an index out of range counts as not selected.
  return handle_ && SendMessageW(handle_, LB_GETSEL, WPARAM(index), 0) > 0;
}

// In single selection, deselecting an item clears the list only if that item is the current one;
// -1 means no selection.
void TUniCustomListBox::SetSelected(int index, bool value) {
  if (multiSelect_)
    SendMessageW(Handle(), LB_SETSEL, value, LPARAM(index));
  else if (value)
    SetItemIndex(index);
  else if (ItemIndex() == index)
    SetItemIndex(-1);
}

void TUniCustomListBox::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"LISTBOX";
  params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  params.ExStyle |= WS_EX_CLIENTEDGE;
  switch (style_) {
    case lbStandard: params.Style |= LBS_HASSTRINGS; break;
    case lbOwnerDrawFixed: params.Style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS; break;
    case lbOwnerDrawVariable: params.Style |= LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS; break;
    case lbVirtual:
    // LBS_NODATA works only with fixed owner drawing and without LBS_HASSTRINGS or LBS_SORT. The
    // virtual styles are therefore drawn by DrawItem even when OnDrawItem is not set, and the sort
    // flag is held back below.
    case lbVirtualOwnerDraw: params.Style |= LBS_NODATA | LBS_OWNERDRAWFIXED; break;
  }
  if (sorted_ && !Virtual()) params.Style |= LBS_SORT;
  if (multiSelect_) params.Style |= LBS_EXTENDEDSEL;
}

// Restores what SaveWindowState put aside. The items or their count must come before the top and
// current index, which would otherwise point into an empty list.
void TUniCustomListBox::WindowCreated() {
  TUniWinControl::WindowCreated();
  if (itemHeight_ > 0) SendMessageW(handle_, LB_SETITEMHEIGHT, 0, Scaled(itemHeight_));
  if (Virtual()) {
    SendMessageW(handle_, LB_SETCOUNT, WPARAM(virtualCount_), 0);
  } else if (savedItems_) {
    items_->Assign(*savedItems_);
    savedItems_.reset();
  }
  SetTopIndex(savedTopIndex_);
  if (savedItemIndex_ >= 0) SetItemIndex(savedItemIndex_);
}

void TUniCustomListBox::SaveWindowState() {
  TUniWinControl::SaveWindowState();
  savedTopIndex_ = TopIndex();
  savedItemIndex_ = ItemIndex();
  // The virtual styles keep no items: the application holds them.
  if (Virtual()) {
    virtualCount_ = Count();
    return;
  }
  const int count = items_->Count();
  // savedItems_ stays null for an empty list, and WindowCreated then has nothing to assign.
  if (count == 0) return;
  savedItems_ = std::make_unique<TUniStringList>();
  // Text and object are copied out because the window's own items vanish with it.
  for (int i = 0; i < count; ++i) savedItems_->AddObject(items_->Get(i), items_->GetObject(i));
}

// Asks the application for the text of a row. It returns false with `data` empty when the index is
// out of range or there is no OnData handler.
bool TUniCustomListBox::ItemData(int index, std::wstring& data) {
  data.clear();
  if (index < 0 || index >= Count() || !OnData) return false;
  OnData(*this, index, data);
  return true;
}

// A handler takes over the whole drawing, background and focus rectangle included; without one the
// row is drawn here.
void TUniCustomListBox::DrawItem(const DRAWITEMSTRUCT& item) {
  if (OnDrawItem) {
    OnDrawItem(*this, item);
    return;
  }
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const int index = int(item.itemID);
  // An empty list with the focus is drawn with item id -1: it gets a background and a focus
  // rectangle but no text.
  if (index >= 0 && index < Count()) {
    std::wstring text;
    if (Virtual())
      ItemData(index, text);
    else
      text = ToW(items_->Get(index));
    RECT r = item.rcItem;
    r.left += 2;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item.hDC, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  // Drawn last, since the background fill would wipe it out.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

void TUniCustomListBox::MeasureItem(MEASUREITEMSTRUCT& item) {
  // The fixed height wins over the system's proposal, and the handler can change either. What it
  // sets is used as it stands, without scaling.
  int height = itemHeight_ > 0 ? Scaled(itemHeight_) : int(item.itemHeight);
  if (OnMeasureItem) OnMeasureItem(*this, int(item.itemID), height);
  item.itemHeight = UINT(height);
}

LRESULT TUniCustomListBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // An LBS_NODATA list box holds no strings, so these two messages are answered from OnData.
  if (Virtual() && (msg == LB_GETTEXT || msg == LB_GETTEXTLEN)) {
    // The application gives the texts of the virtual styles.
    std::wstring data;
    if (!ItemData(int(wParam), data)) return LB_ERR;
    if (msg == LB_GETTEXT) {
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      std::copy(data.begin(), data.end(), buffer);
      // The caller's buffer must hold the length plus one: for "abc" four characters are written
      // and 3 is returned. LB_GETTEXTLEN gives that same length without the terminator.
      buffer[data.size()] = L'\0';
    }
    return LRESULT(data.size());
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// Handles messages a list box sends to its parent. True means the message is dealt with and
// `result` is the answer; other notification codes return false.
bool TUniCustomListBox::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    case WM_DRAWITEM:
      DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      result = TRUE;
      return true;
    case WM_MEASUREITEM:
      MeasureItem(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
      result = TRUE;
      return true;
    case WM_COMMAND:
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        // A selection changed by the user, with mouse or keyboard, counts as a click; LB_SETCURSEL
        // sends no such notification, so SetItemIndex does not end up here.
        Click();
        return true;
      }
      if (HIWORD(wParam) == LBN_DBLCLK) {
        if (OnDblClick) OnDblClick(*this);
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace qym
