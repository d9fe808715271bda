#include "controls/unicode/shortcuts.h"

#include "base/text_convert.h"

namespace qym {
namespace {

IKeyTextLayout* replacement = nullptr;

// The fixed texts of the editing and function keys.
std::u16string FixedKeyText(uint8_t key) {
  switch (key) {
    case 8: return u"BkSp";
    case 9: return u"Tab";
    case 13: return u"Enter";
    case 27: return u"Esc";
    case 32: return u"Space";
    case 33: return u"PgUp";
    case 34: return u"PgDn";
    case 35: return u"End";
    case 36: return u"Home";
    case 37: return u"Left";
    case 38: return u"Up";
    case 39: return u"Right";
    case 40: return u"Down";
    case 45: return u"Ins";
    case 46: return u"Del";
    default: break;
  }
  if (key >= 112 && key <= 135) return u"F" + Widen(std::to_string(key - 111));
  return {};
}

// The first digit key of the key's row (0..9 and the keypad), or 0.
uint8_t DigitBase(uint8_t key) {
  if (key >= 0x30 && key <= 0x39) return 0x30;
  if (key >= 0x60 && key <= 0x69) return 0x60;
  return 0;
}

std::u16string KeyText(uint8_t key, IKeyTextLayout& layout) {
  std::u16string fixed = FixedKeyText(key);
  if (!fixed.empty()) return fixed;
  const bool letter = key >= 0x41 && key <= 0x5A;
  if (const uint8_t base = DigitBase(key); base || letter) {
    char16_t c = layout.KeyChar(key);
    if (base) {
      // A layout whose digit row types other characters unshifted (as a
      // French one does) still names the key by its digit.
      const char16_t digit = char16_t(u'0' + (key - base));
      if (c != digit && layout.KeyOfChar(digit) == key) c = digit;
    }
    return c ? std::u16string(1, c) : std::u16string();
  }
  return layout.KeyName(key);
}

}  // namespace

void SetKeyboardLayout(IKeyTextLayout* layout) { replacement = layout; }

IKeyTextLayout& KeyboardLayout() { return replacement ? *replacement : SystemKeyboardLayout(); }

std::u16string WideShortCutToText(TShortCut shortCut, IKeyTextLayout& layout) {
  const std::u16string key = KeyText(uint8_t(shortCut & 0xFF), layout);
  if (key.empty()) return {};
  std::u16string text;
  if (shortCut & scShift) text += u"Shift+";
  if (shortCut & scCtrl) text += u"Ctrl+";
  if (shortCut & scAlt) text += u"Alt+";
  return text + key;
}

std::u16string WideShortCutToText(TShortCut shortCut) { return WideShortCutToText(shortCut, KeyboardLayout()); }

}  // namespace qym
