// The two hotkey edits. TVisualHotkeyEdit: four toggle buttons for Shift,
// Ctrl, Alt and Win and a list of the keys allowed with them; a chord
// pressed in the list becomes the hotkey, Backspace or Delete clear it, and
// combinations that would break ordinary typing are refused: the buttons
// keep the modifiers the user chose and a note under the list says which
// chord was refused and why, until the next key or a few seconds later.
// TExHotkeyEdit: a one-line edit that takes whatever chord is pressed in
// it. Both show key names in the interface language; the translator
// re-words them through WM_TranslateKeyList.
#pragma once

#include <array>
#include <memory>

#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_hint_window.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "services/hotkey_edit_rules.h"

namespace qym {

// Whether a key message of the edits may go past the dialog keys: every
// Alt chord, Enter and Escape with a modifier, Tab when wanted.
bool HotkeyEditWantsKey(const MSG& msg, bool wantTab);

class TVisualHotkeyEdit : public TUniWinControl {
 public:
  TVisualHotkeyEdit();
  ~TVisualHotkeyEdit() override;
  std::wstring ClassName() const override { return L"TVisualHotkeyEdit"; }

  // The stored value when it is allowed, else 0.
  TExShortcut Hotkey() const { return rules_.Hotkey(); }
  // Equal: shown again, not bad; allowed: stored, shown, OnChange; refused:
  // IsBadHotkey, the old value stays.
  void SetHotkey(TExShortcut value);
  void ClearHotkey();
  bool IsBadHotkey() const { return rules_.IsBadHotkey(); }
  bool RestrictHotkeys() const { return rules_.RestrictHotkeys(); }
  void SetRestrictHotkeys(bool value);
  bool OneKeyMode() const { return rules_.OneKeyMode(); }
  void SetOneKeyMode(bool value);
  bool WantTab() const { return wantTab_; }
  void SetWantTab(bool value) { wantTab_ = value; }
  // The key list's text number for the translator, and its hint.
  void SetHotkeyTag(int number);
  int HotkeyTag() const { return hotkeyTag_; }
  void SetHotkeyHint(const std::wstring& hint);
  // The button captions from the key names.
  void RefreshModifierCaptions();

  TNotifyEvent OnChange;

  // The parts, for tests and the gallery.
  TUniStateButton& ModifierButton(int index) { return *buttons_[size_t(index)]; }
  TUniCustomComboBox& KeyList();
  // The note of the chord last refused, while it shows (else none).
  HWND RefusalNote() const;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  class TKeyComboBox;
  class TModifierButton;
  friend class TKeyComboBox;
  void FillKeyList();
  void ShowHotkey();
  void KeyComboKeyDown(UINT key, bool& consumed);
  void UpdateHotkeyFromControls();
  void PlaceParts();
  TShiftState ButtonShift() const;
  void Changed(bool due);
  // The note under the key list: shown with the reason of a refused chord,
  // hidden with an empty text.
  void ShowRefusal(const std::wstring& reason);

  TVisualHotkeyRules rules_;
  std::unique_ptr<TUniHintWindow> refusalNote_;
  std::array<TUniStateButton*, 4> buttons_{};
  TKeyComboBox* keyList_ = nullptr;
  std::vector<TKeyItem> items_;
  bool wantTab_ = false;
  // While the program sets buttons and list: their notices are not the user's.
  bool filling_ = false;
  int hotkeyTag_ = 0;
};

class TExHotkeyEdit : public TUniCustomEdit {
 public:
  TExHotkeyEdit();
  std::wstring ClassName() const override { return L"TExHotkeyEdit"; }
  // F1 is a key like the others here.
  bool TakesHelpKey() const override { return true; }

  TExShortcut Hotkey() const { return hotkey_; }
  // Stores the value, shows its text (empty for 0), caret after it.
  void SetHotkey(TExShortcut value);
  bool OneKeyMode() const { return oneKeyMode_; }
  // Switched on, the value loses its modifiers.
  void SetOneKeyMode(bool value);
  bool WantTab() const { return wantTab_; }
  void SetWantTab(bool value) { wantTab_ = value; }
  // Kept for the callers; it has no effect.
  bool AllowSingleChars = false;

 protected:
  void WindowCreated() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  TExShortcut hotkey_ = 0;
  bool oneKeyMode_ = false;
  bool wantTab_ = false;
};

}  // namespace qym
