// Planning of keyboard output: which key events, in which order, for which
// keyboard layout. Sending them is the system's part (`IInputSystem`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text_convert.h"

namespace qym::macros {

// Virtual keys used by the output.
enum TVirtualKey : uint16_t {
  vkBack = 0x08,
  vkTab = 0x09,
  vkReturn = 0x0D,
  vkShift = 0x10,
  vkControl = 0x11,
  vkMenu = 0x12,  // Alt
  vkCapital = 0x14,
  vkLeft = 0x25,
  vkLWin = 0x5B,
  vkRWin = 0x5C,
  vkLShift = 0xA0,
  vkRShift = 0xA1,
  vkLControl = 0xA2,
  vkRControl = 0xA3,
  vkLMenu = 0xA4,
  vkRMenu = 0xA5,
};

// One key event, one call of the system's input function.
struct TKeyEvent {
  uint16_t Vk = 0;          // virtual key; 0 for a Unicode event
  uint16_t Scan = 0;        // scan code (low byte), or the UTF-16 unit of a Unicode event
  bool KeyUp = false;
  bool Extended = false;    // extended key (0xE0 prefix)
  bool Unicode = false;     // a character, not a key
  bool ByScanCode = false;  // the key is meant by its scan code; the virtual key rides along
  bool operator==(const TKeyEvent&) const = default;
};
using TKeyEvents = std::vector<TKeyEvent>;

// What the output needs of one keyboard layout.
class IKeyboardLayout {
 public:
  virtual ~IKeyboardLayout() = default;
  // Key and shift state producing `c`: low byte the virtual key, high byte
  // 1 Shift, 2 Ctrl, 4 Alt; -1 when the layout has no key for it.
  virtual int16_t VkKeyScan(char16_t c) const = 0;
  // Scan code of a virtual key (0xE0 prefix for extended keys); 0 for none.
  virtual uint16_t VirtualKeyToScanCode(uint16_t vk) const = 0;
  // Virtual key of a scan code (0xE0 prefix for extended keys); 0 for none.
  virtual uint16_t ScanCodeToVirtualKey(uint16_t scan) const = 0;
  // The layout handle's value.
  virtual uint64_t Handle() const = 0;
};

// `LayoutToHex`: the low 16 bits of a layout handle (its language) as eight
// upper-case hexadecimal digits.
std::u16string LayoutToHex(uint64_t layout);

// The virtual key of a scan code: fixed for the keys that are the same in
// every layout (function, navigation, editing, modifier and keypad keys),
// otherwise what the layout says.
uint16_t VirtualKeyForScanCode(uint16_t scan, const IKeyboardLayout& layout);

// `SendUnicodeChar`: press and release of one UTF-16 unit.
void PlanUnicodeChar(char16_t c, TKeyEvents& out);
// `SendVirtualKeys`: for each key in order, a press (or release) with the
// scan code the layout gives for it.
void PlanVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended, const IKeyboardLayout& layout,
                     TKeyEvents& out);
// `SendScanCodeKey`: one press or release of the key with that set-1 scan
// code (0xE0 prefix: extended key).
TKeyEvent PlanScanCodeKey(uint16_t scan, bool down, const IKeyboardLayout& layout);

// True for the control characters typed as keys: Backspace, Tab and Enter.
inline bool IsKeyControlChar(char16_t c) { return c == 8 || c == 9 || c == 13; }

// `TypeText`: Backspace, Tab and Enter as their keys, every other character
// as a Unicode event.
void PlanTypeChar(char16_t c, const IKeyboardLayout& layout, TKeyEvents& out);
// `TypeTextWithLayout`, one character: through the keys of the layout with
// the Shift, Ctrl and Alt it asks for; a character the layout lacks, and any
// control character other than Backspace, Tab and Enter, as a Unicode event.
void PlanLayoutChar(char16_t c, const IKeyboardLayout& layout, TKeyEvents& out);
// A press and release of Caps Lock, which switches it.
void PlanCapsLockPress(const IKeyboardLayout& layout, TKeyEvents& out);
// `TypeTextWithLayout`, the whole text; with Caps Lock on it is switched off
// before and on again after.
TKeyEvents PlanTypeTextWithLayout(std::u16string_view text, const IKeyboardLayout& layout, bool capsLockOn);
// One character of a key macro's "-chars", typed while its key is held:
// Shift is pressed when the layout's shift state and Caps Lock together
// call for it (Caps Lock changes only characters that are not caps-neutral),
// Ctrl and Alt as the layout asks; a character the layout lacks as a
// Unicode event.
void PlanSimKeyChar(char16_t c, const IKeyboardLayout& layout, bool capsLockOn, TKeyEvents& out);

// A readable form of events for logs and tests: "+10" press of virtual key
// 0x10, "-10" its release, "*10" with the extended flag, "u00E9+" a Unicode
// press; scan codes after a "/" when `withScan`.
std::string DescribeKeyEvents(const TKeyEvents& events, bool withScan = false);

// `PostTextToWindow`: the window messages that carry a text: WM_UNICHAR
// (one message per character, a surrogate pair as one) when the window
// takes it, else WM_CHAR per UTF-16 unit.
struct TCharMessage {
  uint32_t Msg;
  uint32_t Code;
  bool operator==(const TCharMessage&) const = default;
};
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmUniChar = 0x0109;
std::vector<TCharMessage> PlanPostedChars(std::u16string_view text, bool windowTakesUniChar);

}  // namespace qym::macros
