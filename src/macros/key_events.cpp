/*
 * Turns characters, virtual keys and scan codes into lists of key events or posted character
 * messages; nothing is sent here. Planning functions append to the caller's list or return a new
 * one, so plans can be joined. Text typed by layout uses the layout's keys where it has them and
 * Unicode events otherwise. Caps Lock is either switched off around a whole text or allowed for in
 * the Shift of a single character.
 */
#include "macros/key_events.h"

#include <cstdio>

#include "macros/key_names.h"

namespace qym::macros {

namespace {

// Keys whose virtual key does not depend on the layout, by scan code
// (0xE0 prefix for extended keys).
struct TFixedKey {
  uint16_t Scan;
  uint16_t Vk;
};
// clang-format off
constexpr TFixedKey kFixedKeys[] = {
  {0x01, 0x1B}, {0x0E, 0x08}, {0x0F, 0x09}, {0x1C, 0x0D}, {0x1D, 0x11}, {0x2A, 0x10},
  {0x36, 0x10}, {0x37, 0x6A}, {0x38, 0x12}, {0x39, 0x20}, {0x3A, 0x14},
  {0x3B, 0x70}, {0x3C, 0x71}, {0x3D, 0x72}, {0x3E, 0x73}, {0x3F, 0x74}, {0x40, 0x75},
  {0x41, 0x76}, {0x42, 0x77}, {0x43, 0x78}, {0x44, 0x79}, {0x45, 0x90}, {0x46, 0x91},
  {0x47, 0x67}, {0x48, 0x68}, {0x49, 0x69}, {0x4A, 0x6D}, {0x4B, 0x64}, {0x4C, 0x65},
  {0x4D, 0x66}, {0x4E, 0x6B}, {0x4F, 0x61}, {0x50, 0x62}, {0x51, 0x63}, {0x52, 0x60},
  {0x53, 0x6E}, {0x54, 0x2C}, {0x57, 0x7A}, {0x58, 0x7B}, {0x64, 0x7C}, {0x65, 0x7D},
  {0x66, 0x7E}, {0x67, 0x7F},
  {0xE01C, 0x0D}, {0xE01D, 0x11}, {0xE035, 0x6F}, {0xE037, 0x2C}, {0xE038, 0x12},
  {0xE047, 0x24}, {0xE048, 0x26}, {0xE049, 0x21}, {0xE04B, 0x25}, {0xE04D, 0x27},
  {0xE04F, 0x23}, {0xE050, 0x28}, {0xE051, 0x22}, {0xE052, 0x2D}, {0xE053, 0x2E},
  {0xE05B, 0x5B}, {0xE05C, 0x5C}, {0xE05D, 0x5D}, {0xE05F, 0x5F},
};
// clang-format on

bool IsExtendedScan(uint16_t scan) { return (scan & 0xFF00) == 0xE000; }

TKeyEvent VirtualKeyEvent(uint16_t vk, bool down, bool extended, const IKeyboardLayout& layout) {
  TKeyEvent e;
  e.Vk = vk;
  // Keeps the low byte only; the caller says whether the key is extended.
  e.Scan = layout.VirtualKeyToScanCode(vk) & 0xFF;
  e.KeyUp = !down;
  e.Extended = extended;
  return e;
}

// Press all keys in order, then release them in the same order.
void PlanChord(const std::vector<uint16_t>& keys, const IKeyboardLayout& layout, TKeyEvents& out) {
  PlanVirtualKeys(keys, true, false, layout, out);
  PlanVirtualKeys(keys, false, false, layout, out);
}

std::vector<uint16_t> ChordFor(uint16_t vk, bool shift, bool ctrl, bool alt) {
  std::vector<uint16_t> keys;
  if (shift) keys.push_back(vkShift);
  if (ctrl) keys.push_back(vkControl);
  if (alt) keys.push_back(vkMenu);
  keys.push_back(vk);
  return keys;
}

}  // namespace

std::u16string LayoutToHex(uint64_t layout) {
  char buf[16];
  // Keeps the low word, the language: 0x04070409 gives "00000409".
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(layout & 0xFFFF));
  return Widen(buf);
}

uint16_t VirtualKeyForScanCode(uint16_t scan, const IKeyboardLayout& layout) {
  // These two codes equal their virtual keys, with or without the 0xE0 prefix.
  if ((scan & 0xFF) == 0x5B || (scan & 0xFF) == 0x5C) return scan & 0xFF;
  for (const auto& k : kFixedKeys)
    if (k.Scan == scan) return k.Vk;
  return layout.ScanCodeToVirtualKey(scan);
}

// A Unicode event carries the UTF-16 unit in `Scan`, so a surrogate pair takes two calls.
void PlanUnicodeChar(char16_t c, TKeyEvents& out) {
  TKeyEvent e;
  e.Scan = c;
  e.Unicode = true;
  out.push_back(e);
  e.KeyUp = true;
  out.push_back(e);
}

void PlanVirtualKeys(const std::vector<uint16_t>& keys, bool down, bool extended, const IKeyboardLayout& layout,
                     TKeyEvents& out) {
  for (uint16_t vk : keys) out.push_back(VirtualKeyEvent(vk, down, extended, layout));
}

TKeyEvent PlanScanCodeKey(uint16_t scan, bool down, const IKeyboardLayout& layout) {
  TKeyEvent e;
  e.Vk = VirtualKeyForScanCode(scan, layout);
  e.Scan = scan & 0xFF;
  e.KeyUp = !down;
  e.Extended = IsExtendedScan(scan) || (scan & 0xFF) == 0x5B || (scan & 0xFF) == 0x5C;
  e.ByScanCode = true;
  return e;
}

void PlanTypeChar(char16_t c, const IKeyboardLayout& layout, TKeyEvents& out) {
  if (IsKeyControlChar(c)) {
    // The character serves as its own virtual key, as CR is 13 in both; `IsKeyControlChar` may
    // accept only such characters.
    out.push_back(VirtualKeyEvent(c, true, false, layout));
    out.push_back(VirtualKeyEvent(c, false, false, layout));
  } else {
    PlanUnicodeChar(c, out);
  }
}

void PlanLayoutChar(char16_t c, const IKeyboardLayout& layout, TKeyEvents& out) {
  // `VkKeyScan` can answer a control character with a Ctrl chord, 0x01 as Ctrl+A, which would act
  // as a shortcut.
  if (c < 0x20 && !IsKeyControlChar(c)) return PlanUnicodeChar(c, out);
  const int16_t scan = layout.VkKeyScan(c);
  // No key of the layout gives this character.
  if (scan == -1 || (scan & 0xFF) == 0xFF) return PlanUnicodeChar(c, out);
  // The low byte is the key, the high byte the modifiers, 1 Shift, 2 Ctrl, 4 Alt: 0x0651, "@" on a
  // German layout, gives Ctrl, Alt and Q.
  const uint16_t vk = scan & 0xFF;
  const int shiftState = (scan >> 8) & 0xFF;
  PlanChord(ChordFor(vk, shiftState & 1, shiftState & 2, shiftState & 4), layout, out);
}

void PlanCapsLockPress(const IKeyboardLayout& layout, TKeyEvents& out) { PlanChord({vkCapital}, layout, out); }

TKeyEvents PlanTypeTextWithLayout(std::u16string_view text, const IKeyboardLayout& layout, bool capsLockOn) {
  TKeyEvents out;
  out.reserve(text.size() * 4 + 4);
  // Switched off for the text and back on after it, as `PlanLayoutChar` plans Shift for Caps Lock
  // off; the two presses must stay a pair. "Ab" then takes 2 + 4 + 2 + 2 = 10 events.
  if (capsLockOn) PlanCapsLockPress(layout, out);
  for (char16_t c : text) PlanLayoutChar(c, layout, out);
  if (capsLockOn) PlanCapsLockPress(layout, out);
  return out;
}

void PlanSimKeyChar(char16_t c, const IKeyboardLayout& layout, bool capsLockOn, TKeyEvents& out) {
  if (c < 0x20 && !IsKeyControlChar(c)) return PlanUnicodeChar(c, out);
  const int16_t scan = layout.VkKeyScan(c);
  if (scan == -1 || (scan & 0xFF) == 0xFF) return PlanUnicodeChar(c, out);
  const uint16_t vk = scan & 0xFF;
  const int shiftState = (scan >> 8) & 0xFF;
  // Caps Lock inverts the shift of characters it changes; Shift is pressed
  // when exactly one of the two asks for upper case.
  const bool capsApplies = capsLockOn && !IsCapsNeutralChar(c);
  // With Caps Lock on, "a" gets Shift and "A" does not; with it off, the layout's Shift stays.
  const bool shift = ((shiftState & 1) != 0) != capsApplies;
  PlanChord(ChordFor(vk, shift, shiftState & 2, shiftState & 4), layout, out);
}

std::string DescribeKeyEvents(const TKeyEvents& events, bool withScan) {
  std::string s;
  char buf[32];
  for (const auto& e : events) {
    if (!s.empty()) s += ' ';
    if (e.Unicode) {
      std::snprintf(buf, sizeof buf, "u%04X%c", e.Scan, e.KeyUp ? '-' : '+');
    } else {
      // Virtual key 0x25, extended and sent by scan code 0x4B, reads "25xs/4B+" when pressed.
      std::snprintf(buf, sizeof buf, "%02X%s%s", e.Vk, e.Extended ? "x" : "", e.ByScanCode ? "s" : "");
      s += buf;
      if (withScan) {
        std::snprintf(buf, sizeof buf, "/%02X", e.Scan);
        s += buf;
      }
      buf[0] = e.KeyUp ? '-' : '+';
      buf[1] = 0;
    }
    s += buf;
  }
  return s;
}

std::vector<TCharMessage> PlanPostedChars(std::u16string_view text, bool windowTakesUniChar) {
  std::vector<TCharMessage> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (windowTakesUniChar) {
      // WM_UNICHAR takes a whole code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
      // so the list can be shorter than the text. A lone surrogate passes unchanged.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      out.push_back({kWmUniChar, c});
    } else {
      out.push_back({kWmChar, c});
    }
  }
  return out;
}

}  // namespace qym::macros
