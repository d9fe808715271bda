/*
 * Decides which key combinations may become hotkeys and keeps the state of an edit that shows one.
 * IsHotkeyAllowed is the single test: the key list, the refusal text and TVisualHotkeyRules all
 * ask it. The class holds the accepted value (stored_) apart from what the controls show (shown_),
 * as the two can differ while a chord is being pressed or after a refused choice. ExHotkeyKeyValue
 * and ExHotkeyText serve the freer edit and apply no such test.
 */
#include "services/hotkey_edit_rules.h"

#include "services/translator.h"

namespace qym {
namespace {

constexpr uint8_t kBackspace = 8, kDelete = 46, kCtrlKey = 17;

}  // namespace

bool IsHotkeyAllowed(TExShortcut value, bool restrict) {
  if (value == 0) return true;
  uint8_t key = 0;
  TShiftState shift = 0;
  bool win = false;
  ExShortcutToKey(value, key, shift, win);
  if (!restrict || key == 0) return key != 0;
  if (win) return true;
  // The modifiers are compared as a whole, not bit by bit, so a second modifier lifts the refusal:
  // Ctrl+C is refused, Ctrl+Shift+C is allowed. Shift+A (65) is refused, Shift+Delete (46) passes.
  if (shift == ssShift && key >= 48) return false;
  if (shift == ssCtrl && (key == 'C' || key == 'V' || key == 'X' || key == 'Z' || key == 'Y')) return false;
  if (shift == ssAlt && key == 9) return false;
  return true;
}

// The branches follow the order of the tests in IsHotkeyAllowed, and the last one takes whatever
// is left, which is Alt+Tab. A new rule there needs its own branch here, or it will be explained
// as Alt+Tab.
std::u16string HotkeyRefusalText(TExShortcut value, bool restrict) {
  if (IsHotkeyAllowed(value, restrict)) return {};
  uint8_t key = 0;
  TShiftState shift = 0;
  bool win = false;
  ExShortcutToKey(value, key, shift, win);
  std::u16string why;
  if (key == 0)
    why = Translator().GetStringDef(2530, u"%s cannot be a hotkey: it needs a key besides Shift, Ctrl, Alt and Win.");
  else if (shift == ssShift)
    why = Translator().GetStringDef(
        2531, u"%s cannot be a hotkey: Shift with a letter, digit or sign alone is how it is typed. Add Ctrl, Alt or Win.");
  else if (shift == ssCtrl)
    why = Translator().GetStringDef(
        2532, u"%s cannot be a hotkey: Ctrl with C, V, X, Z or Y copies, pastes, cuts, undoes and redoes. Add Shift, Alt or Win.");
  else
    why = Translator().GetStringDef(2533, u"%s cannot be a hotkey: Alt+Tab switches between windows.");
  const size_t at = why.find(u"%s");
  // A translation without "%s" is shown as it is.
  if (at != std::u16string::npos) why.replace(at, 2, ExShortcutToText(value));
  return why;
}

bool IsModifierKey(uint8_t key) {
  return key == 16 || key == 17 || key == 18 || key == 91 || key == 92 || (key >= 160 && key <= 165);
}

std::vector<TKeyItem> HotkeyKeyList(TShiftState shift, bool win, bool oneKeyMode, bool restrict) {
  if (oneKeyMode) {
    shift = 0;
    win = false;
  }
  std::vector<TKeyItem> items{{KeyNames()[19], 0}};
  // The counter is wider than the key code: a uint8_t would wrap from 255 to 0 and the loop would
  // never end.
  for (unsigned code = 1; code <= 255; ++code) {
    const uint8_t key = uint8_t(code);
    if (!oneKeyMode && IsModifierKey(key)) continue;
    if (!IsHotkeyAllowed(KeyToExShortcut(key, shift, win), restrict)) continue;
    // Named without the modifiers, since the buttons already show those.
    std::u16string text = ExShortcutToText(key);
    if (!text.empty()) items.push_back({std::move(text), key});
  }
  return items;
}

THotkeyShown ShownOf(TExShortcut value) {
  THotkeyShown shown;
  ExShortcutToKey(value, shown.key, shown.shift, shown.win);
  return shown;
}

// Tested again on each call because SetRestrictHotkeys leaves stored_ alone: a stored Shift+A
// reads as 0 while restriction is on and comes back when it is turned off.
TExShortcut TVisualHotkeyRules::Hotkey() const { return IsHotkeyAllowed(stored_, restrict_) ? stored_ : 0; }

// Only the display changes; stored_ keeps its modifiers until another value is set.
void TVisualHotkeyRules::SetOneKeyMode(bool value) {
  oneKeyMode_ = value;
  if (value) {
    shown_.shift = 0;
    shown_.win = false;
  }
}

bool TVisualHotkeyRules::SetHotkey(TExShortcut value) {
  refused_ = 0;
  chordStarted_ = false;
  // Setting the current value again brings the display back to it and reports no change.
  if (value == stored_) {
    shown_ = ShownOf(value);
    isBad_ = false;
    return false;
  }
  if (IsHotkeyAllowed(value, restrict_)) {
    isBad_ = false;
    stored_ = value;
    shown_ = ShownOf(value);
    return true;
  }
  isBad_ = true;
  return false;
}

// Answers true even when the value was already 0.
bool TVisualHotkeyRules::ClearHotkey() {
  refused_ = 0;
  stored_ = 0;
  isBad_ = false;
  shown_ = THotkeyShown{};
  return true;
}

bool TVisualHotkeyRules::KeyDown(uint8_t key, TShiftState eventShift, bool winHeld, bool& consumed) {
  consumed = false;
  refused_ = 0;
  // Looks at the event's own modifiers, not the buttons: Delete alone clears even while the Ctrl
  // button is down, and Ctrl+Delete is treated as a chord.
  if ((key == kBackspace || key == kDelete) && eventShift == 0 && !winHeld) {
    consumed = true;
    chordStarted_ = false;
    return ClearHotkey();
  }
  // A modifier pressed alone gives no key; in one-key mode Ctrl itself
  // can be the hotkey.
  if (IsModifierKey(key) && !(oneKeyMode_ && (key == kCtrlKey || key == 162 || key == 163))) key = 0;
  if (oneKeyMode_ && (key == 162 || key == 163)) key = kCtrlKey;
  TShiftState shift = eventShift;
  bool win = winHeld;
  // With the Ctrl button down, pressing K alone gives Ctrl+K.
  if (eventShift == 0 && !winHeld) {
    shift = shown_.shift;
    win = shown_.win;
  }
  const TExShortcut value = oneKeyMode_ ? TExShortcut(key) : KeyToExShortcut(key, shift, win);
  if (key == 0 && !oneKeyMode_) {
    // The start of a chord: its modifiers show, what showed before is kept
    // for a chord that is refused.
    if (!chordStarted_) {
      // Saved once per chord: Ctrl followed by Shift comes through here twice, and the second pass
      // must not replace the saved display with the bare Ctrl.
      chordStarted_ = true;
      beforeChord_ = shown_;
      badBeforeChord_ = isBad_;
    }
    shown_ = ShownOf(value);
    if (value != 0) isBad_ = true;
    return false;
  }
  const bool started = chordStarted_;
  chordStarted_ = false;
  if (IsHotkeyAllowed(value, restrict_)) {
    shown_ = ShownOf(value);
    if (value == stored_) {
      isBad_ = false;
      return false;
    }
    stored_ = value;
    isBad_ = false;
    return true;
  }
  if (value != 0) refused_ = value;
  // With Ctrl+K shown, pressing Ctrl and then C is refused: Ctrl+K shows again and Refused() gives
  // Ctrl+C. If no modifier came first, shown_ has not been touched and needs no restoring.
  if (started) {
    shown_ = beforeChord_;
    isBad_ = badBeforeChord_;
  }
  return false;
}

bool TVisualHotkeyRules::UpdateFromControls(TShiftState buttons, bool winButton, uint8_t selectedKey) {
  refused_ = 0;
  chordStarted_ = false;
  if (oneKeyMode_) {
    buttons = 0;
    winButton = false;
  }
  // The display follows the controls even when the value is refused below; stored_ then keeps the
  // last accepted hotkey.
  shown_ = {buttons, winButton, selectedKey};
  const TExShortcut value = KeyToExShortcut(selectedKey, buttons, winButton);
  if (value == stored_) return false;
  if (IsHotkeyAllowed(value, restrict_)) {
    isBad_ = false;
    stored_ = value;
    return true;
  }
  if (value != 0) isBad_ = true;
  return false;
}

std::vector<TKeyItem> TVisualHotkeyRules::KeyList() const {
  return HotkeyKeyList(shown_.shift, shown_.win, oneKeyMode_, restrict_);
}

TExShortcut ExHotkeyKeyValue(uint8_t key, TShiftState shift, bool win, bool oneKeyMode) {
  // Comes before the one-key test, so Delete alone clears in both modes, while Ctrl+Delete in
  // one-key mode gives 46.
  if ((key == kBackspace || key == kDelete) && shift == 0 && !win) return 0;
  if (oneKeyMode) return key;
  if (IsModifierKey(key)) key = 0;
  return KeyToExShortcut(key, shift, win);
}

std::u16string ExHotkeyText(TExShortcut value) { return value == 0 ? std::u16string() : ExShortcutToText(value); }

}  // namespace qym
