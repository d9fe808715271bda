/*
 * Puts a check box before the items of an owner-drawn Win32 list box and keeps a small record per
 * item with its check, enabled and header state. The list box's raw item data points to that
 * record, states_ owns it, and ItemState makes it when it is first needed for writing. WndProc
 * hides this: whoever sends LB_GETITEMDATA or LB_SETITEMDATA reaches the object inside the record,
 * so code that wants the record itself goes through Default. A record is freed when WM_DELETEITEM
 * reaches Notify, and SaveWindowState and WindowCreated carry the states over to a new window.
 */
#include "controls/unicode/uni_check_list_box.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>

#include "controls/unicode/uni_forms.h"

namespace qym {

TUniCheckListBox::TUniCheckListBox() = default;
TUniCheckListBox::~TUniCheckListBox() = default;

void TUniCheckListBox::CreateParams(TCreateParams& params) {
  TUniCustomListBox::CreateParams(params);
  // Always drawn by the control, whose items carry their states.
  if (!Virtual() && !(params.Style & LBS_OWNERDRAWVARIABLE)) params.Style |= LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

TUniCheckListBox::TItemState* TUniCheckListBox::ItemState(int index, bool make) const {
  if (!handle_ || Virtual() || index < 0) return nullptr;
  auto* self = const_cast<TUniCheckListBox*>(this);
  // Default goes past WndProc, which would return the item's object instead of the record. LB_ERR
  // means there is no such item, while 0 means an item that has no record yet.
  const LRESULT data = self->Default(LB_GETITEMDATA, WPARAM(index), 0);
  if (data == LB_ERR) return nullptr;
  if (data) return reinterpret_cast<TItemState*>(data);
  if (!make) return nullptr;
  // The vector holds pointers, so a record keeps its address as more are added and the item data
  // stays valid.
  states_.push_back(std::make_unique<TItemState>());
  TItemState* state = states_.back().get();
  self->Default(LB_SETITEMDATA, WPARAM(index), reinterpret_cast<LPARAM>(state));
  return state;
}

TCheckBoxState TUniCheckListBox::State(int index) const {
  const TItemState* state = ItemState(index, false);
  // An item without a record reads as unchecked, enabled and no header, the same as a fresh
  // TItemState, so reading never has to make one.
  return state ? state->state : cbUnchecked;
}

void TUniCheckListBox::SetState(int index, TCheckBoxState value) {
  // Setting from code repaints only on a change and does not raise OnClickCheck; that event
  // belongs to Toggle.
  if (TItemState* state = ItemState(index, true); state && state->state != value) {
    state->state = value;
    InvalidateRect(handle_, nullptr, FALSE);
  }
}

bool TUniCheckListBox::ItemEnabled(int index) const {
  const TItemState* state = ItemState(index, false);
  return !state || state->enabled;
}

void TUniCheckListBox::SetItemEnabled(int index, bool value) {
  if (TItemState* state = ItemState(index, true); state && state->enabled != value) {
    state->enabled = value;
    InvalidateRect(handle_, nullptr, FALSE);
  }
}

bool TUniCheckListBox::Header(int index) const {
  const TItemState* state = ItemState(index, false);
  return state && state->header;
}

void TUniCheckListBox::SetHeader(int index, bool value) {
  if (TItemState* state = ItemState(index, true); state && state->header != value) {
    state->header = value;
    InvalidateRect(handle_, nullptr, FALSE);
  }
}

void TUniCheckListBox::Toggle(int index) {
  TItemState* state = ItemState(index, true);
  // Headers and disabled items ignore the user, yet SetState can still change them. An index of -1
  // ends here too, as ItemState gives null for it.
  if (!state || !state->enabled || state->header) return;
  switch (state->state) {
    case cbUnchecked: state->state = cbChecked; break;
    // With grayed allowed the cycle is unchecked, checked, grayed, unchecked; otherwise it just
    // alternates between the first two.
    case cbChecked: state->state = allowGrayed_ ? cbGrayed : cbUnchecked; break;
    case cbGrayed: state->state = cbUnchecked; break;
  }
  RECT r;
  if (SendMessageW(handle_, LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)) != LB_ERR)
    InvalidateRect(handle_, &r, FALSE);
  if (OnClickCheck) OnClickCheck(*this);
}

void TUniCheckListBox::SaveWindowState() {
  // The states first: the list box then keeps the items and their objects.
  savedStates_.clear();
  savedEnabled_.clear();
  savedHeaders_.clear();
  // A virtual list has no records, so its saved lists stay empty and WindowCreated restores
  // nothing.
  if (!Virtual()) {
    const int count = int(SendMessageW(handle_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      savedStates_.push_back(State(i));
      savedEnabled_.push_back(ItemEnabled(i));
      savedHeaders_.push_back(Header(i));
    }
  }
  TUniCustomListBox::SaveWindowState();
}

void TUniCheckListBox::WindowCreated() {
  TUniCustomListBox::WindowCreated();
  // Only items both kept and present again get their states back.
  const int count = std::min(Items().Count(), int(savedStates_.size()));
  // With 5 states saved but 3 items present, only the first 3 are restored, matched by position.
  // The base call above has to come first, since the setters need a window.
  for (int i = 0; i < count; ++i) {
    SetState(i, savedStates_[size_t(i)]);
    SetItemEnabled(i, savedEnabled_[size_t(i)]);
    SetHeader(i, savedHeaders_[size_t(i)]);
  }
  savedStates_.clear();
  savedEnabled_.clear();
  savedHeaders_.clear();
}

SIZE TUniCheckListBox::CheckSize(HDC dc) const {
  // The scaled 13 pixels serve when there is no theme; with one, the theme's own size for the part
  // replaces them.
  SIZE size{ScaleToDpi(13, Dpi()), ScaleToDpi(13, Dpi())};
  if (HTHEME theme = IsAppThemed() ? OpenThemeData(handle_, L"BUTTON") : nullptr) {
    GetThemePartSize(theme, dc, BP_CHECKBOX, CBS_UNCHECKEDNORMAL, nullptr, TS_TRUE, &size);
    CloseThemeData(theme);
  }
  return size;
}

void TUniCheckListBox::MeasureItem(MEASUREITEMSTRUCT& item) {
  // High enough for the font and the check box.
  HDC dc = GetDC(handle_ ? handle_ : nullptr);
  HGDIOBJ old = SelectObject(dc, MessageFont(Dpi()));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const SIZE check = CheckSize(dc);
  SelectObject(dc, old);
  ReleaseDC(handle_ ? handle_ : nullptr, dc);
  // The taller of text and check box decides: text of 16 and a box of 13 with a margin of 2 give
  // 18.
  item.itemHeight = UINT(std::max<LONG>(metrics.tmHeight, check.cy) + ScaleToDpi(2, Dpi()));
  TUniCustomListBox::MeasureItem(item);
}

void TUniCheckListBox::DrawItem(const DRAWITEMSTRUCT& item) {
  const int index = int(item.itemID);
  // The system fills itemData with the raw value, so this is the record and not the user's object.
  // It is null for an item whose state was never set.
  const auto* state = reinterpret_cast<const TItemState*>(item.itemData);
  const bool header = state && state->header;
  const bool enabled = (!state || state->enabled) && IsWindowEnabled(handle_);
  const bool selected = (item.itemState & ODS_SELECTED) && !header;
  HDC dc = item.hDC;
  RECT r = item.rcItem;
  if (header) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  } else {
    // The check box, in the window's colour.
    RECT box = r;
    // WM_LBUTTONDOWN tests clicks against this same width, so the two must change together. A
    // check box of 13 with a margin of 4 gives a strip of 17.
    box.right = box.left + CheckSize(dc).cx + ScaleToDpi(4, Dpi());
    FillRect(dc, &box, GetSysColorBrush(COLOR_WINDOW));
    const SIZE check = CheckSize(dc);
    RECT checkRect{box.left + ScaleToDpi(2, Dpi()), box.top + (box.bottom - box.top - check.cy) / 2, 0, 0};
    checkRect.right = checkRect.left + check.cx;
    checkRect.bottom = checkRect.top + check.cy;
    const TCheckBoxState checked = state ? state->state : cbUnchecked;
    if (HTHEME theme = IsAppThemed() ? OpenThemeData(handle_, L"BUTTON") : nullptr) {
      int part = checked == cbChecked ? CBS_CHECKEDNORMAL : checked == cbGrayed ? CBS_MIXEDNORMAL : CBS_UNCHECKEDNORMAL;
      // The theme numbers its states in equal groups, so one offset reaches the disabled state of
      // each: CBS_CHECKEDNORMAL is 5 and 5 + 3 is CBS_CHECKEDDISABLED.
      if (!enabled) part += CBS_UNCHECKEDDISABLED - CBS_UNCHECKEDNORMAL;
      DrawThemeBackground(theme, dc, BP_CHECKBOX, part, &checkRect, nullptr);
      CloseThemeData(theme);
    } else {
      UINT flags = DFCS_BUTTONCHECK | (checked == cbChecked ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE);
      if (checked == cbGrayed) flags = DFCS_BUTTON3STATE | DFCS_CHECKED | (enabled ? 0 : DFCS_INACTIVE);
      DrawFrameControl(dc, &checkRect, DFC_BUTTON, flags);
    }
    r.left = box.right;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  }
  if (OnDrawItem) {
    // The handler gets a copy whose rectangle starts after the check box, and it draws the text
    // and the focus itself, because this method returns right after it.
    DRAWITEMSTRUCT text = item;
    text.rcItem = r;
    OnDrawItem(*this, text);
    return;
  }
  // An empty list box with the focus asks for item -1, which has no text to draw.
  if (index >= 0 && index < Items().Count()) {
    const std::wstring caption = ToW(Items().Get(index));
    RECT textRect = r;
    textRect.left += 2;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(header     ? COLOR_INFOTEXT
                                 : !enabled ? COLOR_GRAYTEXT
                                 : selected ? COLOR_HIGHLIGHTTEXT
                                            : COLOR_WINDOWTEXT));
    DrawTextW(dc, caption.c_str(), int(caption.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if ((item.itemState & ODS_FOCUS) && !header) DrawFocusRect(dc, &r);
}

LRESULT TUniCheckListBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case LB_GETITEMDATA: {
      // Everyone else sees the item's own object.
      const LRESULT data = Default(msg, wParam, lParam);
      if (Virtual() || data == LB_ERR || !data) return data;
      return reinterpret_cast<LRESULT>(reinterpret_cast<TItemState*>(data)->object);
    }
    case LB_SETITEMDATA: {
      if (Virtual()) break;
      // The object needs a record to live in, so one is made here even if no state was ever set.
      // Overwriting the raw item data instead would lose the item's states.
      TItemState* state = ItemState(int(wParam), true);
      if (!state) return LB_ERR;
      state->object = reinterpret_cast<TListObject>(lParam);
      return 0;
    }
    case WM_CHAR:
      if (wParam == L' ') {
        Toggle(ItemIndex());
        // The list box does not get the space, so it cannot also take it as a typed character.
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      // The base goes first, so the list box has dealt with the click before Toggle raises
      // OnClickCheck.
      const LRESULT result = TUniCustomListBox::WndProc(msg, wParam, lParam);
      const POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      const LRESULT hit = SendMessageW(handle_, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
      HDC dc = GetDC(handle_);
      const LONG checkWidth = CheckSize(dc).cx + ScaleToDpi(4, Dpi());
      ReleaseDC(handle_, dc);
      // A nonzero high word means the point lies outside, and the low word then only names the
      // nearest item. Clicks to the right of the check box strip just select.
      if (!HIWORD(hit) && p.x < checkWidth) Toggle(LOWORD(hit));
      return result;
    }
    default:
      break;
  }
  return TUniCustomListBox::WndProc(msg, wParam, lParam);
}

bool TUniCheckListBox::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  if (msg == WM_DELETEITEM) {
    const auto* deleted = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
    auto* state = reinterpret_cast<TItemState*>(deleted->itemData);
    // Destroys the record along with its item. For an item without one the pointer is null and
    // matches nothing in states_.
    std::erase_if(states_, [state](const auto& kept) { return kept.get() == state; });
    result = TRUE;
    return true;
  }
  return TUniCustomListBox::Notify(msg, wParam, lParam, result);
}

}  // namespace qym
