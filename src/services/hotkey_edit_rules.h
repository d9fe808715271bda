// What the two hotkey edits do, without their windows (those are
// controls/unicode/hotkey_edits.h).
//
// `TVisualHotkeyEdit` shows a hotkey as four modifier buttons (Shift, Ctrl,
// Alt, Win) and a list of keys; it refuses combinations that would break
// ordinary typing. `TExHotkeyEdit` is a one-line edit that takes whatever
// combination is pressed in it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text_convert.h"
#include "services/hotkeys.h"

namespace qym {

// With `restrict` and no Win, these are refused: Shift as the only
// modifier with a key of "0" (48) or above, Ctrl as the only modifier with
// C, V, X, Z or Y, Alt as the only modifier with Tab. 0 is allowed; a
// value with modifiers but no key never is.
bool IsHotkeyAllowed(TExShortcut value, bool restrict);

// Why a chord with a key is refused, in the interface language ("Shift+O
// cannot be a hotkey: ..."); empty when it is allowed.
std::u16string HotkeyRefusalText(TExShortcut value, bool restrict);

// True for the keys that only modify: Shift, Ctrl, Alt, the Win keys and
// their left and right forms.
bool IsModifierKey(uint8_t key);

// One entry of the key list: the key's name and its virtual-key code.
struct TKeyItem {
  std::u16string text;
  uint8_t code = 0;
};

// The keys offered with the pressed modifiers: "None" (code 0) first, then
// every code 1..255 that has a name and is allowed with them; the
// modifier keys themselves only in one-key mode (which has no modifiers).
std::vector<TKeyItem> HotkeyKeyList(TShiftState shift, bool win, bool oneKeyMode, bool restrict);

// What the buttons and the key list show.
struct THotkeyShown {
  TShiftState shift = 0;
  bool win = false;
  uint8_t key = 0;
  bool operator==(const THotkeyShown&) const = default;
};
THotkeyShown ShownOf(TExShortcut value);

// The value, the bad-hotkey state and what is shown of a TVisualHotkeyEdit.
// The operations that may fire the control's OnChange answer true when it
// is due.
class TVisualHotkeyRules {
 public:
  // The stored value when it is allowed, else 0.
  TExShortcut Hotkey() const;
  TExShortcut Stored() const { return stored_; }
  bool IsBadHotkey() const { return isBad_; }
  const THotkeyShown& Shown() const { return shown_; }

  bool RestrictHotkeys() const { return restrict_; }
  void SetRestrictHotkeys(bool value) { restrict_ = value; }
  bool OneKeyMode() const { return oneKeyMode_; }
  // One-key mode has no modifiers: the buttons are released.
  void SetOneKeyMode(bool value);

  // The stored value again: shown, not bad. Allowed: stored, shown, OnChange.
  // Refused: bad, the old value stays.
  bool SetHotkey(TExShortcut value);
  // Value 0, "None" shown, all buttons up, OnChange.
  bool ClearHotkey();
  // A key pressed in the key list with the modifiers of its event and Win
  // as held; `consumed` tells that the key goes no further (Backspace and
  // Delete clear the value). Modifiers pressed alone show at once; a key
  // without modifiers of its own takes those shown. A chord with a key
  // that is refused changes nothing the user chose: what was shown before
  // its modifiers were pressed shows again, and Refused() names it.
  bool KeyDown(uint8_t key, TShiftState eventShift, bool winHeld, bool& consumed);
  // The chord the last key refused (0 after a key that was taken, and
  // after any other change).
  TExShortcut Refused() const { return refused_; }
  // The buttons or the list's selection changed: the value they give.
  bool UpdateFromControls(TShiftState buttons, bool winButton, uint8_t selectedKey);

  // The key list for what the buttons show.
  std::vector<TKeyItem> KeyList() const;

 private:
  TExShortcut stored_ = 0;
  bool isBad_ = false;
  bool restrict_ = true;
  bool oneKeyMode_ = false;
  THotkeyShown shown_;
  TExShortcut refused_ = 0;
  // What showed before modifiers were pressed alone in the list, while
  // they are (a refused chord brings it back).
  bool chordStarted_ = false;
  THotkeyShown beforeChord_;
  bool badBeforeChord_ = false;
};

// The value TExHotkeyEdit takes for a key pressed in it: Backspace or
// Delete without modifiers clear it (0); in one-key mode the key alone;
// otherwise the key with the event's modifiers and Win, a modifier key
// pressed alone giving key 0. Nothing is refused.
TExShortcut ExHotkeyKeyValue(uint8_t key, TShiftState shift, bool win, bool oneKeyMode);
// Its text: ExShortcutToText, empty for 0.
std::u16string ExHotkeyText(TExShortcut value);
// One-key mode drops the modifiers of the value.
inline TExShortcut OneKeyValue(TExShortcut value) { return TExShortcut(value & 0xFF); }

}  // namespace qym
