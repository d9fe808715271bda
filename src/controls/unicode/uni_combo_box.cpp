// Combo box.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "controls/unicode/window_items.h"

namespace qym {

// The combo box's window as completion sees it.
class TUniCustomComboBox::TView final : public IComboView {
 public:
  // The view only keeps a reference, so each call reads or changes the live combo box and nothing
  // is cached between keystrokes.
  explicit TView(TUniCustomComboBox& combo) : combo_(combo) {}
  TComboBoxStyle Style() override { return combo_.style_; }
  // CB_FINDSTRING starts behind `after` and wraps round to the top, so a hit may lie at or before
  // `after`; -1 searches from the first item. The copy gives the text the terminating null that a
  // string_view need not have.
  int FindPrefix(int after, std::u16string_view text) override {
    const std::wstring s(text.begin(), text.end());
    const LRESULT found = Send(CB_FINDSTRING, WPARAM(after), reinterpret_cast<LPARAM>(s.c_str()));
    return found < 0 ? -1 : int(found);
  }
  int FindExact(std::u16string_view text) override { return combo_.Items().IndexOf(text); }
  std::u16string Item(int index) override { return combo_.Items().Get(index); }
  int ItemIndex() override { return combo_.ItemIndex(); }
  void SetItemIndex(int index) override { combo_.SetItemIndex(index); }
  std::u16string Text() override { return FromW(combo_.Text()); }
  // Writes to the window directly, so unlike SetText it neither compares with the old text nor
  // calls TextChanged.
  void SetText(std::u16string_view text) override { SetWindowTextW(combo_.Handle(), ToW(text).c_str()); }
  int SelStart() override { return combo_.SelStart(); }
  int SelLength() override { return combo_.SelLength(); }
  void SetSel(int start, int length) override { combo_.SetSel(start, length); }
  bool DroppedDown() override { return combo_.DroppedDown(); }
  void SetDroppedDown(bool value) override { combo_.SetDroppedDown(value); }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so a selection made by completion is announced here, in
  // the same order as in Notify: the click first, then Select.
  void SelectionChanged() override {
    if (combo_.OnClick) combo_.OnClick(combo_);
    combo_.Select();
  }

 private:
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessageW(combo_.Handle(), msg, wParam, lParam); }
  TUniCustomComboBox& combo_;
};

// completion_ is given a reference to *view_, so the view must be built before it and must outlive
// its use.
TUniCustomComboBox::TUniCustomComboBox()
    : view_(std::make_unique<TView>(*this)),
      items_(std::make_unique<TWindowItems>(*this, kComboBoxMessages)),
      completion_(*view_, SystemTickClock()) {
  SetTabStop(true);
}

TUniCustomComboBox::~TUniCustomComboBox() {
  // The subclass carries a bare pointer to this object. It must go before the base destructor
  // destroys the window, or the edit part's last messages would reach a combo box already half
  // destroyed.
  if (editChild_ && IsWindow(editChild_)) RemoveWindowSubclass(editChild_, &EditProc, 0);
}

void TUniCustomComboBox::SetClock(ITickClock& clock) { completion_.SetClock(clock); }

TUniStrings& TUniCustomComboBox::Items() { return *items_; }

void TUniCustomComboBox::SetItems(const TUniStrings& items) { items_->Assign(items); }

void TUniCustomComboBox::AddItem(const std::wstring& item, TListObject object) {
  items_->AddObject(FromW(item), object);
}

// With nothing selected (index -1) the destination is left as it is.
void TUniCustomComboBox::CopySelection(IWideListControl& destination) {
  const int index = ItemIndex();
  if (index >= 0) destination.AddItem(ToW(items_->Get(index)), items_->GetObject(index));
}

// The system takes the kind of combo box only at creation, so the window is made again. style_
// already has its new value while the old window is saved; SaveWindowState therefore goes by
// editChild_ and not by HasEditPart.
void TUniCustomComboBox::SetStyle(TComboBoxStyle style) {
  if (style == style_) return;
  style_ = style;
  RecreateWnd();
}

void TUniCustomComboBox::SetSorted(bool value) {
  if (value == sorted_) return;
  sorted_ = value;
  RecreateWnd();
}

// Without a window the answer is the index kept by SaveWindowState; asking does not create the
// window, while SetItemIndex does.
int TUniCustomComboBox::ItemIndex() const {
  return handle_ ? int(SendMessageW(handle_, CB_GETCURSEL, 0, 0)) : savedItemIndex_;
}

void TUniCustomComboBox::SetItemIndex(int index) {
  // An index beyond the items selects none.
  HWND window = Handle();
  if (index >= int(SendMessageW(window, CB_GETCOUNT, 0, 0))) index = -1;
  SendMessageW(window, CB_SETCURSEL, WPARAM(index), 0);
}

bool TUniCustomComboBox::DroppedDown() const { return handle_ && SendMessageW(handle_, CB_GETDROPPEDSTATE, 0, 0); }

void TUniCustomComboBox::SetDroppedDown(bool value) { SendMessageW(Handle(), CB_SHOWDROPDOWN, value, 0); }

// Positions come back through the two DWORDs because the message's return value packs them into 16
// bits each. List styles and a combo box without a window report 0.
int TUniCustomComboBox::SelStart() const {
  if (!handle_ || !HasEditPart(style_)) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(handle_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(start);
}

int TUniCustomComboBox::SelLength() const {
  if (!handle_ || !HasEditPart(style_)) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(handle_, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return int(end - start);
}

// The end is start + length, so SetSel(3, 4) selects the characters 3 to 6. Without an edit part,
// or before the window exists, editChild_ is null and the call does nothing.
void TUniCustomComboBox::SetSel(int start, int length) {
  // The edit part's own message: positions beyond 65535 are kept whole.
  if (editChild_) SendMessageW(editChild_, EM_SETSEL, WPARAM(start), LPARAM(start + length));
}

std::wstring TUniCustomComboBox::SelText() const {
  if (!HasEditPart(style_)) return {};
  const std::wstring text = Text();
  // substr throws if the start lies beyond the text, hence the min; a length that runs past the
  // end is simply cut.
  return text.substr(std::min(size_t(SelStart()), text.size()), size_t(SelLength()));
}

void TUniCustomComboBox::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.SystemClass = L"COMBOBOX";
  params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL | (sorted_ ? CBS_SORT : 0);
  switch (style_) {
    case csDropDown: params.Style |= CBS_DROPDOWN; break;
    case csSimple: params.Style |= CBS_SIMPLE; break;
    case csDropDownList: params.Style |= CBS_DROPDOWNLIST; break;
    // Both owner-drawn kinds are drop-down lists without an edit part. CBS_HASSTRINGS makes the
    // window keep the strings itself, so that items can still be read back and searched by text.
    case csOwnerDrawFixed: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; break;
    case csOwnerDrawVariable: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS; break;
  }
}

void TUniCustomComboBox::WindowCreated() {
  TUniWinControl::WindowCreated();
  SendMessageW(handle_, CB_SETMINVISIBLE, WPARAM(dropDownCount_), 0);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // Typed characters go to the inner edit window and not through WndProc, so that window is
  // subclassed with EditProc. The list styles leave editChild_ null, which the other methods take
  // as "no edit part".
  editChild_ = GetComboBoxInfo(handle_, &info) && HasEditPart(style_) ? info.hwndItem : nullptr;
  if (editChild_) SetWindowSubclass(editChild_, &EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
  if (savedItems_) {
    // Items, selection and text come back after the window was made again.
    const std::wstring text = storedText_;
    items_->Assign(*savedItems_);
    savedItems_.reset();
    if (savedItemIndex_ >= 0) SetItemIndex(std::min(savedItemIndex_, items_->Count() - 1));
    // Selecting an item puts its text into the edit part, so the saved text is written last. With
    // "Apple" selected and "App" typed, the other order would bring back "Apple".
    if (HasEditPart(style_)) SetWindowTextW(handle_, text.c_str());
  }
}

// Runs at WM_DESTROY, while the list can still be read. An empty list leaves savedItems_ null, and
// WindowCreated then restores only what the base class does.
void TUniCustomComboBox::SaveWindowState() {
  TUniWinControl::SaveWindowState();
  savedItemIndex_ = int(SendMessageW(handle_, CB_GETCURSEL, 0, 0));
  const int count = items_->Count();
  if (count > 0) {
    savedItems_ = std::make_unique<TUniStringList>();
    for (int i = 0; i < count; ++i) savedItems_->AddObject(items_->Get(i), items_->GetObject(i));
  }
  if (editChild_) RemoveWindowSubclass(editChild_, &EditProc, 0);
  editChild_ = nullptr;
}

// A result of 0 means that completion has dealt with the key and the edit part must not see it;
// any other result is the character to pass on.
wchar_t TUniCustomComboBox::EditCharacter(wchar_t c) {
  return wchar_t(completion_.EditKeyPress(char16_t(c), CompleteOnlyUnique(), KeepTypedCase()));
}

void TUniCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(*this);
  else if (OnChange)
    OnChange(*this);
}

void TUniCustomComboBox::DrawItem(const DRAWITEMSTRUCT& item) {
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // An itemID of -1 asks for a combo box with no item to show; the background is already painted
  // by then, and there is no text to fetch.
  if (int(item.itemID) < 0) return;
  const std::u16string text = items_->Get(int(item.itemID));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top, 0, nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
              UINT(text.size()), nullptr);
}

LRESULT TUniCustomComboBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CHAR && !HasEditPart(style_)) {
    // The list styles search by the letters typed.
    const char16_t passed = completion_.ListKeyPress(char16_t(wParam));
    if (!passed) return 0;
    wParam = passed;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// Called by the parent's WndProc, which receives these notices. True ends the message with
// `result`; false lets the parent's default procedure have it.
bool TUniCustomComboBox::Notify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg == WM_DRAWITEM) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    result = TRUE;
    return true;
  }
  if (msg != WM_COMMAND) return false;
  switch (HIWORD(wParam)) {
    case CBN_SELCHANGE: {
      // The text follows the chosen item, then the click and the select
      // notices.
      const int index = ItemIndex();
      // The edit part may still hold the old text when this notice arrives, so the text is taken
      // from the list. It is written before the handlers run, so that Text() gives them the new
      // choice.
      const std::wstring text = index >= 0 ? ToW(items_->Get(index)) : L"";
      if (HasEditPart(style_) && WindowText(handle_) != text) SetWindowTextW(handle_, text.c_str());
      if (OnClick) OnClick(*this);
      Select();
      return true;
    }
    case CBN_EDITCHANGE:
      if (OnChange) OnChange(*this);
      return true;
    case CBN_DROPDOWN:
      if (OnDropDown) OnDropDown(*this);
      return true;
    case CBN_CLOSEUP:
      if (OnCloseUp) OnCloseUp(*this);
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK TUniCustomComboBox::EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR data) {
  // `data` is the `this` that WindowCreated passed to SetWindowSubclass.
  auto* combo = reinterpret_cast<TUniCustomComboBox*>(data);
  try {
    if (msg == WM_CHAR) {
      // Return and Escape with the list open only close the list.
      if ((wParam == VK_RETURN || wParam == VK_ESCAPE) && combo->DroppedDown()) {
        combo->SetDroppedDown(false);
        return 0;
      }
      const wchar_t passed = combo->EditCharacter(wchar_t(wParam));
      if (!passed) return 0;
      wParam = passed;
    }
  } catch (...) {
    // An exception must not pass through the system's code that called this procedure, so it is
    // dealt with here and the message is dropped.
    HandleWindowException();
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace qym
