/*
 * Converts hotkeys between the packed 16-bit value, the class library's shortcut value, text and
 * the arguments of the system registration. Reading text goes through the class library's value,
 * while writing text works from the packed value directly. Both directions fall back on
 * `GetSystemKeyName` for keys without a fixed name. Two process-wide objects, created on first
 * use, feed these conversions: the replaceable key-name table and the keyboard driver's functions.
 * Text made before the language's names or the driver's functions are set therefore uses what was
 * there at that moment.
 */
#include "services/hotkeys.h"

#include <cctype>
#include <string>

#include "base/text_convert.h"

namespace qym {
namespace {

const char16_t* const kInitialKeyNames[kKeyNameCount] = {
    u"BkSp", u"Tab",   u"Esc",  u"Enter", u"Space", u"PgUp", u"PgDn", u"End",
    u"Home", u"Left",  u"Up",   u"Right", u"Down",  u"Ins",  u"Del",  u"Shift",
    u"Ctrl", u"Alt",   u"Win",  u"None",  u"Left Mouse Button", u"Middle Mouse Button",
    u"Right Mouse Button"};

std::array<std::u16string, kKeyNameCount> MakeInitialNames() {
  std::array<std::u16string, kKeyNameCount> names;
  for (int i = 0; i < kKeyNameCount; ++i) names[size_t(i)] = kInitialKeyNames[i];
  return names;
}

// The key part of the class library's shortcut texts: its fixed names.
struct TNamedKey {
  const char* name;
  uint8_t key;
};
// Matched before the driver's names are asked for, and independent of `KeyNames()`, so reading a
// text gives the same key for these names in any interface language.
const TNamedKey kClassKeyNames[] = {
    {"BkSp", 0x08}, {"Tab", 0x09},  {"Enter", 0x0D}, {"Esc", 0x1B},   {"Space", 0x20},
    {"PgUp", 0x21}, {"PgDn", 0x22}, {"End", 0x23},   {"Home", 0x24},  {"Left", 0x25},
    {"Up", 0x26},   {"Right", 0x27}, {"Down", 0x28}, {"Ins", 0x2D},   {"Del", 0x2E},
};

// The casts matter: `tolower` is undefined for a negative `char`, which bytes from 0x80 up can be.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithAscii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameAscii(s.substr(0, prefix.size()), prefix);
}

// The key code a class-library key name stands for; 0 when none.
uint8_t ClassKeyFromName(std::string_view name) {
  if (name.empty()) return 0;
  // Digits and capital letters are their own key codes. Another single character, such as "/",
  // falls through to the driver's names.
  if (name.size() == 1) {
    const char c = char(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return uint8_t(c);
  }
  for (const auto& k : kClassKeyNames)
    if (SameAscii(name, k.name)) return k.key;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    unsigned n = 0;
    bool digits = true;
    for (size_t i = 1; i < name.size() && digits; ++i) {
      if (name[i] < '0' || name[i] > '9') digits = false;
      else n = n * 10 + unsigned(name[i] - '0');
    }
    // F1 gives 0x70 and F24 gives 0x87. The length limit also discards long digit runs whose `n`
    // has wrapped round. A name such as "F25" is still tried against the driver's names.
    if (digits && name.size() <= 3 && n >= 1 && n <= 24) return uint8_t(0x6F + n);
  }
  // Any other key by the keyboard driver's name. Where two keys share a
  // name (some drivers name the numeric pad's "/" like the main
  // keyboard's), the main keyboard's punctuation comes first, then the
  // numeric pad, then the rest.
  static const auto kOrder = [] {
    // The three loops visit each code from 1 to 255 once: 60 + 16 + 179 fills the array exactly.
    // The order is built once, but the names are asked for again on each look-up.
    std::array<uint8_t, 255> order{};
    size_t n = 0;
    for (unsigned key = 0xBA; key <= 0xF5; ++key) order[n++] = uint8_t(key);
    for (unsigned key = 0x60; key <= 0x6F; ++key) order[n++] = uint8_t(key);
    for (unsigned key = 1; key <= 255; ++key)
      if (!(key >= 0xBA && key <= 0xF5) && !(key >= 0x60 && key <= 0x6F)) order[n++] = uint8_t(key);
    return order;
  }();
  for (const uint8_t key : kOrder) {
    const std::u16string sys = GetSystemKeyName(key);
    if (sys.empty() || sys.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < sys.size() && same; ++i) {
      const char16_t a = sys[i];
      const unsigned char b = static_cast<unsigned char>(name[i]);
      // Only ASCII can match, because the code page of the 8-bit text is not known here.
      same = a < 0x80 && std::tolower(int(a)) == std::tolower(b);
    }
    if (same) return key;
  }
  return 0;
}

}  // namespace

std::array<std::u16string, kKeyNameCount>& KeyNames() {
  static std::array<std::u16string, kKeyNameCount> names = MakeInitialNames();
  return names;
}

// Restores the mouse button names too, which `ApplyLanguageKeyNames` leaves alone.
void ResetKeyNames() { KeyNames() = MakeInitialNames(); }

void ApplyLanguageKeyNames(const std::function<std::u16string(int)>& getString) {
  if (!getString) return;
  // Stops before the mouse buttons at 20 to 22. An empty text leaves the name already in the
  // table, which is the previous language's unless `ResetKeyNames` ran first.
  for (int i = 0; i < 20; ++i) {
    std::u16string text = getString(kFirstKeyNameText + i);
    if (!text.empty()) KeyNames()[size_t(i)] = std::move(text);
  }
}

TKeyboardNames& KeyboardNames() {
  static TKeyboardNames names;
  return names;
}

// The flags start above the key's eight bits, so nothing overlaps: 0x43 with Ctrl and Alt gives
// 0xC43.
TExShortcut KeyToExShortcut(uint8_t key, TShiftState shift, bool win) {
  TExShortcut result = key;
  if (shift & ssShift) result |= kExShift;
  if (shift & ssCtrl) result |= kExCtrl;
  if (shift & ssAlt) result |= kExAlt;
  if (win) result |= kExWin;
  return result;
}

void ExShortcutToKey(TExShortcut shortcut, uint8_t& key, TShiftState& shift, bool& win) {
  key = uint8_t(shortcut & 0xFF);
  shift = 0;
  if (shortcut & kExShift) shift |= ssShift;
  if (shortcut & kExCtrl) shift |= ssCtrl;
  if (shortcut & kExAlt) shift |= ssAlt;
  win = (shortcut & kExWin) != 0;
}

TExShortcut ShortCutToExShortcut(TShortCut shortCut) {
  // Bits other than the three modifiers stay in `key`, so a stray bit from 8 upwards raises the
  // error instead of being cut off by the cast below.
  const TShortCut key = shortCut & ~(scShift | scCtrl | scAlt);
  if (key > 255) throw EShortcutRangeError();
  TShiftState shift = 0;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
  return KeyToExShortcut(uint8_t(key), shift, false);
}

// "Ctrl+Alt+C" loses both prefixes, leaving "C": 0x43 | 0xC000 becomes 0xC43. A repeated prefix
// changes nothing. In "Ctrl++" the remaining "+" is looked up as a key.
TExShortcut TextToExShortcut(std::string_view text) {
  TShortCut shift = 0;
  for (;;) {
    if (StartsWithAscii(text, "Shift+")) {
      shift |= scShift;
      text.remove_prefix(6);
    } else if (StartsWithAscii(text, "Ctrl+")) {
      shift |= scCtrl;
      text.remove_prefix(5);
    } else if (StartsWithAscii(text, "Alt+")) {
      shift |= scAlt;
      text.remove_prefix(4);
    } else {
      break;
    }
  }
  const uint8_t key = ClassKeyFromName(text);
  // Without a key the modifiers are dropped too, so "Ctrl+" gives 0, not a value of modifiers
  // alone.
  if (key == 0) return 0;
  return ShortCutToExShortcut(key | shift);
}

std::u16string GetSystemKeyName(uint8_t key) {
  const TKeyboardNames& source = KeyboardNames();
  const unsigned scan = source.ScanCodeOf ? source.ScanCodeOf(key) : 0;
  if (scan != 0) return source.NameOfScanCode ? source.NameOfScanCode(long(scan) << 16) : u"";
  // Reached only when there is no scan code. Key codes run left, right, middle but the table runs
  // left, middle, right, hence 22 before 21.
  switch (key) {
    case 1: return KeyNames()[20];
    case 2: return KeyNames()[22];
    case 4: return KeyNames()[21];
    default: return u"";
  }
}

std::u16string ExShortcutToText(TExShortcut shortcut) {
  const auto& names = KeyNames();
  if (shortcut == 0) return names[19];
  const unsigned code = shortcut & 0xFF;
  std::u16string keyPart;
  if (code == 8 || code == 9) {
    keyPart = names[code - 8];
  } else if (code == 13) {
    keyPart = names[3];
  } else if (code == 27) {
    keyPart = names[2];
  } else if (code >= 32 && code <= 40) {
    // Codes 32 to 40 follow the table's order from "Space" to "Down": 37 gives entry 9, "Left".
    // Reordering the table breaks this arithmetic.
    keyPart = names[code - 32 + 4];
  } else if (code == 45 || code == 46) {
    keyPart = names[code - 45 + 13];
  } else if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
    keyPart = std::u16string(1, char16_t(code));
  } else if (code >= 96 && code <= 105) {
    // Numeric pad digits read like the main row's: 0x65 and 0x35 both show "5", so the text does
    // not identify the key.
    keyPart = std::u16string(1, char16_t(u'0' + (code - 96)));
  } else if (code >= 112 && code <= 135) {
    keyPart = u"F" + Widen(std::to_string(code - 111));
  } else {
    keyPart = GetSystemKeyName(uint8_t(code));
  }
  std::u16string text;
  // The joining "-" differs from the "+" that `TextToExShortcut` expects, so this text cannot be
  // read back there.
  if (shortcut & kExShift) text += names[15] + u"-";
  if (shortcut & kExCtrl) text += names[16] + u"-";
  if (shortcut & kExAlt) text += names[17] + u"-";
  if (shortcut & kExWin) text += names[18] + u"-";
  return text + keyPart;
}

THotKeyArgs ExShortcutToHotKeyArgs(TExShortcut shortcut) {
  THotKeyArgs args;
  if (shortcut == 0) return args;
  if (shortcut & kExAlt) args.Modifiers |= 1;
  if (shortcut & kExCtrl) args.Modifiers |= 2;
  if (shortcut & kExShift) args.Modifiers |= 4;
  if (shortcut & kExWin) args.Modifiers |= 8;
  args.Key = shortcut & 0xFF;
  // The value serves as its own id, so unregistering needs no record of earlier registrations. For
  // 0xC43 the modifiers are 3, the key 0x43 and the id 0xC43.
  args.Id = shortcut;
  return args;
}

bool RegisterExHotkey(IHotkeyWindow* window, TExShortcut shortcut) {
  if (shortcut == 0 || !window) return false;
  const THotKeyArgs args = ExShortcutToHotKeyArgs(shortcut);
  return window->RegisterHotKey(args.Id, args.Modifiers, args.Key);
}

bool UnregisterExHotkey(IHotkeyWindow* window, TExShortcut shortcut) {
  if (shortcut == 0 || !window) return false;
  return window->UnregisterHotKey(ExShortcutToHotKeyArgs(shortcut).Id);
}

}  // namespace qym
