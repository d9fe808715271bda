/*
 * Turns key messages into hotkey values and shows them. In the visual edit, keys pressed in the
 * combo's edit part go through KeyEditProc to rules_, and the result is written back to the
 * buttons and the list; clicks and list choices travel the other way, through
 * UpdateHotkeyFromControls. The flag filling_ separates the two directions, so that the program's
 * own updates are not taken for the user's. The one-line edit has no such rules object: it keeps
 * its value itself and replaces it at each key press. Both answer the dialog manager through
 * HotkeyEditDialogCode.
 */
#include "controls/unicode/hotkey_edits.h"

#include <commctrl.h>

#include <algorithm>

#include "controls/unicode/uni_translate.h"
#include "services/win32/system_key_names.h"

namespace qym {
namespace {

// The high bit means the key is down, as of the message being handled rather than at this very
// instant.
bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }
// Win is asked for apart from the others because EventShift does not report it.
bool WinHeld() { return Held(VK_LWIN) || Held(VK_RWIN); }

// The modifiers of the key message being handled.
TShiftState EventShift() {
  TShiftState shift = 0;
  if (Held(VK_SHIFT)) shift |= ssShift;
  if (Held(VK_CONTROL)) shift |= ssCtrl;
  if (Held(VK_MENU)) shift |= ssAlt;
  return shift;
}

// The note of a refused chord hides after this long (ms).
constexpr UINT kRefusalNoteTime = 8000;
// The same number must be used to set, kill and recognise the timer.
constexpr UINT_PTR kRefusalNoteTimer = 1;

}  // namespace

bool HotkeyEditWantsKey(const MSG& msg, bool wantTab) {
  switch (msg.message) {
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
      // Alt chords are hotkeys here, not mnemonics.
      return true;
    case WM_KEYDOWN:
    case WM_CHAR: {
      // The message carries a virtual key in WM_KEYDOWN and a character in WM_CHAR; Tab, Enter and
      // Escape have the same number in both, so one test serves for each.
      const bool tab = msg.wParam == VK_TAB || msg.wParam == L'\t';
      // Shift+Tab and Ctrl+Tab are left to the dialog even when Tab is wanted, so the keyboard can
      // still leave the edit.
      if (tab) return wantTab && !Held(VK_SHIFT) && !Held(VK_CONTROL);
      const bool dialogKey = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
      // Plain Enter and Escape answer the dialog; with a modifier they are
      // a hotkey.
      if (dialogKey) return EventShift() != 0 || WinHeld();
      return true;
    }
    default:
      return false;
  }
}

namespace {

// What the edits answer WM_GETDLGCODE: the keys of a chord and, when
// wanted, Tab.
LRESULT HotkeyEditDialogCode(LRESULT code, LPARAM lParam, bool wantTab) {
  // The dialog manager passes the key message it is about to handle, or null when it asks in
  // general; without a message only the Tab flag can be added.
  const auto* key = reinterpret_cast<const MSG*>(lParam);
  if (key && HotkeyEditWantsKey(*key, wantTab)) code |= DLGC_WANTMESSAGE;
  if (wantTab) code |= DLGC_WANTTAB;
  return code;
}

}  // namespace

// ------------------------------------------------------ TVisualHotkeyEdit

// A toggle button for one modifier; it takes no focus of its own.
class TVisualHotkeyEdit::TModifierButton : public TUniStateButton {
 public:
  // An auto check box flips its own state on a click, so ButtonShift already reads the new state
  // when OnClick runs.
  TModifierButton() : TUniStateButton(BS_AUTOCHECKBOX | BS_PUSHLIKE) { SetTabStop(false); }
  std::wstring ClassName() const override { return L"THotkeyModifierButton"; }
};

// The key list: a key pressed in it becomes the hotkey; typed characters
// go nowhere.
class TVisualHotkeyEdit::TKeyComboBox : public TUniCustomComboBox {
 public:
  explicit TKeyComboBox(TVisualHotkeyEdit& owner) : owner_(owner) { SetAutoComplete(false); }
  // The subclass holds a raw pointer to this object, so it has to go before the object does.
  ~TKeyComboBox() override { Unhook(); }
  std::wstring ClassName() const override { return L"TKeyComboBox"; }

 protected:
  // Keyboard input goes to the edit window inside the combo, not to the combo itself, so that
  // inner window is found and subclassed for each window made.
  void WindowCreated() override {
    TUniCustomComboBox::WindowCreated();
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(handle_, &info) && info.hwndItem) {
      edit_ = info.hwndItem;
      SetWindowSubclass(edit_, &KeyEditProc, 1, reinterpret_cast<DWORD_PTR>(this));
      SetTakesAltChords(edit_);
    }
  }
  // The edit is released before the base does its saving; WindowCreated hooks the edit of the next
  // window.
  void SaveWindowState() override {
    Unhook();
    TUniCustomComboBox::SaveWindowState();
  }
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_GETDLGCODE) {
      LRESULT code = TUniCustomComboBox::WndProc(msg, wParam, lParam);
      if (owner_.wantTab_) code |= DLGC_WANTTAB;
      return code;
    }
    return TUniCustomComboBox::WndProc(msg, wParam, lParam);
  }

 private:
  void Unhook() {
    // The edit may already be destroyed. Clearing edit_ makes a second call harmless, as when the
    // destructor follows SaveWindowState.
    if (edit_ && IsWindow(edit_)) RemoveWindowSubclass(edit_, &KeyEditProc, 1);
    edit_ = nullptr;
  }

  // The system calls this with the object's pointer in `data`. No exception may leave a window
  // procedure, hence the catch around the whole switch.
  static LRESULT CALLBACK KeyEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TKeyComboBox*>(data);
    try {
      switch (msg) {
        case WM_GETDLGCODE:
          return HotkeyEditDialogCode(DefSubclassProc(hwnd, msg, wParam, lParam), lParam, self->owner_.wantTab_);
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
          bool consumed = false;
          // The message ends here whatever `consumed` says, so arrows, Delete and the like never
          // edit the text.
          self->owner_.KeyComboKeyDown(UINT(wParam), consumed);
          return 0;
        }
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
        case WM_SYSKEYUP:
          // Typed characters are swallowed; a released Alt opens no menu.
          return 0;
        case WM_LBUTTONUP: {
          const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
          // Selecting after the default handling replaces the caret the click has set, so the
          // whole key name is marked.
          SendMessageW(hwnd, EM_SETSEL, 0, -1);
          return result;
        }
        default:
          break;
      }
    } catch (...) {
      HandleWindowException();
      return 0;
    }
    return DefSubclassProc(hwnd, msg, wParam, lParam);
  }

  TVisualHotkeyEdit& owner_;
  HWND edit_ = nullptr;
};

TVisualHotkeyEdit::TVisualHotkeyEdit() {
  // Comes before RefreshModifierCaptions below, which reads the key names.
  InstallSystemKeyNames();
  SetBounds(0, 0, 264, 24);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    TModifierButton& button = Add<TModifierButton>();
    button.OnClick = [this](TUniWinControl&) {
      // A change made by ShowHotkey or FillKeyList must not be read back as the user's choice.
      if (filling_) return;
      UpdateHotkeyFromControls();
      // The keys on offer depend on the modifiers, so the list is rebuilt after the rules have
      // taken the new buttons. The focus then goes to the list, ready for a key.
      FillKeyList();
      keyList_->SetFocus();
    };
    buttons_[i] = &button;
  }
  keyList_ = &Add<TKeyComboBox>(*this);
  keyList_->SetStyle(csDropDown);
  keyList_->SetShowHint(true);
  keyList_->OnSelect = [this](TUniWinControl&) {
    if (!filling_) UpdateHotkeyFromControls();
  };
  RefreshModifierCaptions();
  PlaceParts();
}

TVisualHotkeyEdit::~TVisualHotkeyEdit() {
  // The handlers point at this object and nothing here deletes the parts, so they are cut off
  // before the members they use are gone.
  keyList_->OnSelect = nullptr;
  for (TUniStateButton* button : buttons_) button->OnClick = nullptr;
}

TUniCustomComboBox& TVisualHotkeyEdit::KeyList() { return *keyList_; }

void TVisualHotkeyEdit::CreateParams(TCreateParams& params) {
  TUniWinControl::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
  // Lets the dialog's Tab navigation enter the child windows; without it the panel would count as
  // a single control.
  params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TVisualHotkeyEdit::CreateWnd() {
  TUniWinControl::CreateWnd();
  // The tag may have been set before there was a window; 0 means that none was.
  if (hotkeyTag_) SetHotkeyTextNumber(handle_, hotkeyTag_);
  PlaceParts();
  // FillKeyList and ShowHotkey do nothing without a window, so a value set earlier first becomes
  // visible here. ShowHotkey comes second because it looks the key up in items_.
  FillKeyList();
  ShowHotkey();
}

void TVisualHotkeyEdit::PlaceParts() {
  const int width = Bounds().Width, height = Bounds().Height;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // The buttons start at 2, 54, 106 and 158. The last one ends at 206, which leaves a gap of 4
    // before the list at 210. The max calls keep a very small panel from giving negative sizes.
    buttons_[i]->SetBounds(52 * int(i + 1) - 50, 2, 48, std::max(height - 4, 0));
    buttons_[i]->SetVisible(!rules_.OneKeyMode());
  }
  if (rules_.OneKeyMode())
    keyList_->SetBounds(2, 2, std::max(width - 6, 0), std::max(height - 6, 0));
  else
    keyList_->SetBounds(210, 2, std::max(width - 212, 0), std::max(height - 6, 0));
}

void TVisualHotkeyEdit::RefreshModifierCaptions() {
  // Entries 15 to 18 of the key names must stand in the order of buttons_: Shift, Ctrl, Alt, Win.
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetCaption(ToW(KeyNames()[15 + i]));
}

// Covers the first three buttons only; Win, the fourth, is read by the caller and passed on
// separately.
TShiftState TVisualHotkeyEdit::ButtonShift() const {
  TShiftState shift = 0;
  if (buttons_[0]->Checked()) shift |= ssShift;
  if (buttons_[1]->Checked()) shift |= ssCtrl;
  if (buttons_[2]->Checked()) shift |= ssAlt;
  return shift;
}

// Rebuilds items_ and the visible list together, since an index in one is used in the other. The
// name shown survives the rebuild even if the new list does not contain it.
void TVisualHotkeyEdit::FillKeyList() {
  if (!HandleAllocated()) return;
  filling_ = true;
  // Saved first, because clearing the list and setting the index can change the text of the edit
  // part.
  const std::wstring text = keyList_->Text();
  items_ = rules_.KeyList();
  TUniStrings& list = keyList_->Items();
  list.BeginUpdate();
  list.Clear();
  int selected = -1;
  for (const TKeyItem& item : items_) {
    // The count before the item is added is the index it will get.
    if (ToW(item.text) == text) selected = list.Count();
    list.Add(item.text);
  }
  list.EndUpdate();
  keyList_->SetItemIndex(selected);
  // Index -1 leaves the edit part empty, so the saved name is written back directly.
  SetWindowTextW(keyList_->Handle(), text.c_str());
  keyList_->SetDropDownCount(std::min(16, int(items_.size())));
  SendMessageW(keyList_->Handle(), CB_SETMINVISIBLE, WPARAM(std::min(16, int(items_.size()))), 0);
  // The open list is as wide as its longest name.
  HWND combo = keyList_->Handle();
  HDC dc = GetDC(combo);
  // The text must be measured in the list's own font, and the old font goes back before the device
  // context is released.
  HGDIOBJ old = SelectObject(dc, MessageFont(keyList_->Dpi()));
  int widest = 0;
  for (const TKeyItem& item : items_) {
    SIZE size{};
    GetTextExtentPoint32W(dc, ToW(item.text).c_str(), int(item.text.size()), &size);
    widest = std::max<int>(widest, size.cx);
  }
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  // The widest name gets some padding and the width of a scroll bar, so a long list does not cut
  // it off.
  SendMessageW(combo, CB_SETDROPPEDWIDTH, WPARAM(widest + keyList_->Scaled(12) + GetSystemMetrics(SM_CXVSCROLL)), 0);
  filling_ = false;
}

void TVisualHotkeyEdit::ShowHotkey() {
  if (!HandleAllocated()) return;
  filling_ = true;
  // Shows what the rules say is on display, which is kept apart from the value Hotkey() returns.
  const THotkeyShown& shown = rules_.Shown();
  buttons_[0]->SetChecked(shown.shift & ssShift);
  buttons_[1]->SetChecked(shown.shift & ssCtrl);
  buttons_[2]->SetChecked(shown.shift & ssAlt);
  buttons_[3]->SetChecked(shown.win);
  const std::wstring text = ToW(ExShortcutToText(shown.key));
  int index = -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (ToW(items_[i].text) == text) index = int(i);
  keyList_->SetItemIndex(index);
  // Written even when no item matched, so a key outside the list still shows its name.
  SetWindowTextW(keyList_->Handle(), text.c_str());
  filling_ = false;
}

// `due` is the rules' verdict on whether the value changed in a way to report. SetHotkey,
// ClearHotkey and KeyComboKeyDown call this last, so the handler finds the controls up to date.
void TVisualHotkeyEdit::Changed(bool due) {
  if (due && OnChange) OnChange(*this);
}

void TVisualHotkeyEdit::SetHotkey(TExShortcut value) {
  const bool due = rules_.SetHotkey(value);
  if (!rules_.IsBadHotkey()) {
    // ShowHotkey may not find the key in the old items_, but it writes the name, and FillKeyList
    // then selects that name in the new list.
    ShowHotkey();
    FillKeyList();
  }
  Changed(due);
}

void TVisualHotkeyEdit::ClearHotkey() {
  const bool due = rules_.ClearHotkey();
  ShowHotkey();
  FillKeyList();
  Changed(due);
}

void TVisualHotkeyEdit::SetRestrictHotkeys(bool value) {
  if (value == rules_.RestrictHotkeys()) return;
  rules_.SetRestrictHotkeys(value);
  FillKeyList();
}

void TVisualHotkeyEdit::SetOneKeyMode(bool value) {
  if (value == rules_.OneKeyMode()) return;
  rules_.SetOneKeyMode(value);
  // The layout follows the mode first, as it hides or shows the buttons; then the value and the
  // list of keys are brought up to date.
  PlaceParts();
  ShowHotkey();
  FillKeyList();
}

void TVisualHotkeyEdit::SetHotkeyTag(int number) {
  // Remembered as well as applied, so CreateWnd can hand it to a window made later.
  hotkeyTag_ = number;
  if (HandleAllocated()) SetHotkeyTextNumber(handle_, number);
}

void TVisualHotkeyEdit::SetHotkeyHint(const std::wstring& hint) { keyList_->SetHint(hint); }

void TVisualHotkeyEdit::KeyComboKeyDown(UINT key, bool& consumed) {
  const bool due = rules_.KeyDown(uint8_t(key), EventShift(), WinHeld(), consumed);
  // The controls are refreshed after a refused key too, so they follow the rules' current display.
  ShowHotkey();
  FillKeyList();
  // A refused chord shows its reason and an accepted key hides the old one. A modifier pressed
  // alone leaves the note standing, so it can still be read while the next chord is begun.
  if (rules_.Refused() != 0)
    ShowRefusal(ToW(HotkeyRefusalText(rules_.Refused(), rules_.RestrictHotkeys())));
  else if (!IsModifierKey(uint8_t(key)))
    ShowRefusal(L"");
  Changed(due);
}

void TVisualHotkeyEdit::ShowRefusal(const std::wstring& reason) {
  if (reason.empty()) {
    if (refusalNote_) refusalNote_->ReleaseHint();
    if (HandleAllocated()) KillTimer(handle_, kRefusalNoteTimer);
    return;
  }
  if (!HandleAllocated()) return;
  // Made at the first refusal and then reused; hiding it does not destroy the object.
  if (!refusalNote_) refusalNote_ = std::make_unique<TUniHintWindow>();
  RECT list{};
  GetWindowRect(keyList_->Handle(), &list);
  RECT all{};
  GetWindowRect(handle_, &all);
  // Window rectangles are in screen coordinates: the note lines up with the panel's left edge,
  // just below the key list.
  refusalNote_->ActivateHint(all.left, list.bottom + Scaled(2), reason, Dpi());
  // Setting a timer that is already running restarts it, so a second refusal gets its full 8
  // seconds.
  SetTimer(handle_, kRefusalNoteTimer, kRefusalNoteTime, nullptr);
}

HWND TVisualHotkeyEdit::RefusalNote() const {
  return refusalNote_ && refusalNote_->HandleAllocated() && IsWindowVisible(refusalNote_->WindowHandle())
             ? refusalNote_->WindowHandle()
             : nullptr;
}

void TVisualHotkeyEdit::UpdateHotkeyFromControls() {
  // A choice made with the mouse or in the list ends the note of the earlier chord.
  ShowRefusal(L"");
  int index = keyList_->ItemIndex();
  if (index < 0) {
    // A typed name selects its item first.
    const std::wstring text = keyList_->Text();
    for (size_t i = 0; i < items_.size() && index < 0; ++i)
      if (ToW(items_[i].text) == text) index = int(i);
    if (index >= 0) {
      // Selecting the item here is the program's doing, so notices are held off meanwhile.
      filling_ = true;
      keyList_->SetItemIndex(index);
      filling_ = false;
    }
  }
  // With no matching item the key is 0, and the rules are given the modifiers alone.
  const uint8_t key = index >= 0 && size_t(index) < items_.size() ? items_[size_t(index)].code : 0;
  Changed(rules_.UpdateFromControls(ButtonShift(), buttons_[3]->Checked(), key));
}

LRESULT TVisualHotkeyEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TranslateKeyList()) {
    RefreshModifierCaptions();
    // FillKeyList keeps the name in the old language, which the new list may not contain;
    // ShowHotkey must follow to write the name in the new one.
    FillKeyList();
    ShowHotkey();
    return 0;
  }
  switch (msg) {
    case WM_SETFOCUS:
      // Entering the panel enters its key list.
      keyList_->SetFocus();
      return 0;
    case WM_SIZE:
      PlaceParts();
      break;
    case WM_TIMER:
      // Other timers go on to the base class.
      if (wParam == kRefusalNoteTimer) {
        ShowRefusal(L"");
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      // The note is a window of its own and would stay on the screen when the panel is hidden.
      if (!wParam) ShowRefusal(L"");
      break;
    case WM_DESTROY:
      // The window handle is still valid during this message, so the timer can be killed.
      ShowRefusal(L"");
      break;
    case WM_ENABLE:
      // Windows does not send this message on to child windows, so without the loop the parts
      // would not look disabled.
      for (TUniStateButton* button : buttons_) EnableWindow(button->Handle(), BOOL(wParam));
      EnableWindow(keyList_->Handle(), BOOL(wParam));
      break;
    default:
      break;
  }
  return TUniWinControl::WndProc(msg, wParam, lParam);
}

// ----------------------------------------------------------- TExHotkeyEdit

TExHotkeyEdit::TExHotkeyEdit() { InstallSystemKeyNames(); }

void TExHotkeyEdit::WindowCreated() {
  TUniCustomEdit::WindowCreated();
  SetTakesAltChords(handle_);
  // Shows a value that was set before the window existed and puts the caret after it.
  SetHotkey(hotkey_);
}

// Takes the value without checking it and notifies nobody. The caret can only be placed once there
// is a window; until then WindowCreated sees to it.
void TExHotkeyEdit::SetHotkey(TExShortcut value) {
  hotkey_ = value;
  const std::wstring text = ToW(ExHotkeyText(value));
  SetText(text);
  if (HandleAllocated()) SetSelStart(int(text.size()));
}

void TExHotkeyEdit::SetOneKeyMode(bool value) {
  oneKeyMode_ = value;
  // Switching the mode off leaves the value as it is; modifiers already dropped do not return.
  if (value) SetHotkey(OneKeyValue(hotkey_));
}

LRESULT TExHotkeyEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TranslateKeyList()) {
    // The value is unchanged; setting it again words its text in the new language.
    SetHotkey(hotkey_);
    return 0;
  }
  switch (msg) {
    case WM_GETDLGCODE:
      return HotkeyEditDialogCode(TUniCustomEdit::WndProc(msg, wParam, lParam), lParam, wantTab_);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Each key press replaces the whole value, built from the key and the modifiers held at that
      // moment. The base class never sees the key, so it cannot move the caret or delete text.
      SetHotkey(ExHotkeyKeyValue(uint8_t(wParam), EventShift(), WinHeld(), oneKeyMode_));
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
    case WM_SYSKEYUP:
    case WM_CONTEXTMENU:
      // No typing into it, no menu of the edit's own.
      return 0;
    case WM_LBUTTONUP: {
      const LRESULT result = TUniCustomEdit::WndProc(msg, wParam, lParam);
      SelectAll();
      return result;
    }
    default:
      return TUniCustomEdit::WndProc(msg, wParam, lParam);
  }
}

}  // namespace qym
