// Hotkey values. Every hotkey of the program is one 16-bit `TExShortcut`:
// the virtual-key code in bits 0..7, Shift 0x200, Ctrl 0x400, Alt 0x800,
// Win 0x1000; 0 means no hotkey. The same value is stored in phrase files
// and the settings, shown as text in menus and edits, and used as the id of
// the system hotkey registration, so a hotkey message carries the value
// itself.
//
// Texts are UTF-16 throughout (the key names follow the interface language,
// which may need more than one 8-bit code page); `TextToExShortcut` reads
// the 8-bit shortcut texts that the importers meet in other programs' files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace qym {

using TExShortcut = uint16_t;

// The class library's own shortcut value: key in the low bits, Shift
// 0x2000, Ctrl 0x4000, Alt 0x8000, no Win bit. Converted, never stored.
using TShortCut = uint32_t;

inline constexpr TExShortcut kExShift = 0x200;
inline constexpr TExShortcut kExCtrl = 0x400;
inline constexpr TExShortcut kExAlt = 0x800;
inline constexpr TExShortcut kExWin = 0x1000;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// Shift state: a set of Shift, Alt and Ctrl; the Win key travels apart.
using TShiftState = uint8_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

// A class-library shortcut whose key part does not fit a key code.
class EShortcutRangeError : public Error {
 public:
  EShortcutRangeError() : Error("Range check error") {}
};

TExShortcut KeyToExShortcut(uint8_t key, TShiftState shift, bool win);
void ExShortcutToKey(TExShortcut shortcut, uint8_t& key, TShiftState& shift, bool& win);
// Raises EShortcutRangeError when the key part is above 255.
TExShortcut ShortCutToExShortcut(TShortCut shortCut);
// Reads "Ctrl+Alt+C", "Shift+F5", "Ctrl+Enter"... (modifier prefixes in any
// order and letter case, then one key name); 0 when the text names no key.
TExShortcut TextToExShortcut(std::string_view text);

// "Ctrl-Alt-C", "Shift-Win-F1", "None" for 0, with the current key names.
std::u16string ExShortcutToText(TExShortcut shortcut);
// The keyboard driver's name of a key; the mouse buttons by their table
// names; empty when there is none.
std::u16string GetSystemKeyName(uint8_t key);

// The arguments of the system hotkey registration.
struct THotKeyArgs {
  unsigned Modifiers = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
  unsigned Key = 0;
  int Id = 0;
};
THotKeyArgs ExShortcutToHotKeyArgs(TExShortcut shortcut);

// The window hotkeys are registered for; the Win32 side calls the system.
class IHotkeyWindow {
 public:
  virtual ~IHotkeyWindow() = default;
  virtual bool RegisterHotKey(int id, unsigned modifiers, unsigned key) = 0;
  virtual bool UnregisterHotKey(int id) = 0;
};

// False without a call for 0 or no window.
bool RegisterExHotkey(IHotkeyWindow* window, TExShortcut shortcut);
bool UnregisterExHotkey(IHotkeyWindow* window, TExShortcut shortcut);

// The process-wide key-name table: 0 "BkSp", 1 "Tab", 2 "Esc", 3 "Enter",
// 4 "Space", 5 "PgUp", 6 "PgDn", 7 "End", 8 "Home", 9 "Left", 10 "Up",
// 11 "Right", 12 "Down", 13 "Ins", 14 "Del", 15 "Shift", 16 "Ctrl",
// 17 "Alt", 18 "Win", 19 "None", 20..22 the left, middle and right mouse
// buttons. Entries 0..19 are replaced by the language's texts whenever the
// interface language is applied.
inline constexpr int kKeyNameCount = 23;
std::array<std::u16string, kKeyNameCount>& KeyNames();
// Puts the initial texts back.
void ResetKeyNames();
// The first 20 key names from the interface language: texts 1550 to 1569
// as `getString` gives them; a text the language lacks keeps its name.
inline constexpr int kFirstKeyNameText = 1550;
void ApplyLanguageKeyNames(const std::function<std::u16string(int)>& getString);

// How the keyboard driver is asked for key names: the scan code of a
// virtual key (map type 0; an extended key may carry the prefix 0xE0 in
// its second byte), and the name of a scan code given as the key message's
// parameter (scan code shifted left by 16). The program installs the
// system's functions at start (`InstallSystemKeyNames`); without them no
// key has a driver's name.
struct TKeyboardNames {
  std::function<unsigned(unsigned key)> ScanCodeOf;
  std::function<std::u16string(long keyParam)> NameOfScanCode;
};
TKeyboardNames& KeyboardNames();

}  // namespace qym
