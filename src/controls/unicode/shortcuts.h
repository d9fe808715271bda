// Keyboard shortcuts of menu entries and actions, and their texts. A
// shortcut is a virtual key in its low byte with 0x2000 Shift, 0x4000 Ctrl
// and 0x8000 Alt.
#pragma once

#include <cstdint>
#include <string>

#include "services/hotkeys.h"

namespace qym {

// TShortCut and its modifier bits are the program's hotkey values'.
inline constexpr TShortCut scNone = 0;

// What the texts of keys need of the active keyboard layout.
class IKeyTextLayout {
 public:
  virtual ~IKeyTextLayout() = default;
  // Tells one layout from another.
  virtual uintptr_t LayoutId() = 0;
  // The character the key types without modifiers; 0 when none.
  virtual char16_t KeyChar(uint8_t virtualKey) = 0;
  // The key that types the character (without modifiers); -1 when none.
  virtual int KeyOfChar(char16_t c) = 0;
  // The key's name in the layout; empty when the key has no scan code.
  virtual std::u16string KeyName(uint8_t virtualKey) = 0;
};

// The layout the program's windows follow: the system's active layout,
// unless a test put another in its place (none: back to the system's).
IKeyTextLayout& KeyboardLayout();
// The system's active layout (off Windows: a layout without keys).
IKeyTextLayout& SystemKeyboardLayout();
void SetKeyboardLayout(IKeyTextLayout* layout);

// "Shift+", "Ctrl+", "Alt+" (in this order) before the key's text: the
// fixed names of the editing and function keys ("BkSp", "PgUp", "F5"...),
// the character the layout types for letters and digits, the layout's key
// name for the rest. Empty when the key has no text.
std::u16string WideShortCutToText(TShortCut shortCut, IKeyTextLayout& layout);
std::u16string WideShortCutToText(TShortCut shortCut);

}  // namespace qym
