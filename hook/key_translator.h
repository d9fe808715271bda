// Keys into characters with the layout of the foreground window's thread,
// without taking the target program's pending dead key from it.
#pragma once

#include <windows.h>

#include "dead_key_composer.h"

namespace qym::hook {

class KeyTranslator {
 public:
  KeyTranslator() noexcept;

  // The keyboard layout of the thread that owns `window` (the foreground
  // window). The thread of the window last asked about is remembered: a
  // window never changes its thread, and the hook asks at every key.
  HKL LayoutOf(HWND window) noexcept;

  // What the layout makes of the key pressed with `state` (a keyboard state
  // array). Quick enough for the hook procedure.
  KeyChars Translate(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept;

  // Whether the layout has an AltGr level (a right Alt key that types
  // characters), and what AltGr with the key types by the layout's
  // character-to-key table: some translations refuse Ctrl+Alt. These build
  // a table on the first use of a layout: not for the hook procedure.
  bool HasAltGr(HKL layout) noexcept;
  char16_t AltGrChar(HKL layout, UINT vk, bool shift) noexcept;

  // Whether translating leaves the layout's keyboard state alone (Windows
  // 10 version 1607 and later); otherwise a dead key that the target has
  // pending is given back after a translation took it.
  bool KeepsKeyboardState() const { return keepsState_; }

 private:
  struct AltGrTable {
    HKL layout = nullptr;
    bool hasAltGr = false;
    char16_t chars[256][2] = {};  // by virtual key, without and with Shift
  };
  struct DeadKey {
    bool pending = false;
    UINT vk = 0, scan = 0;
    HKL layout = nullptr;
    char16_t accent = 0;
    BYTE state[256] = {};
  };

  AltGrTable& TableOf(HKL layout) noexcept;
  int ToChars(UINT vk, UINT scan, const BYTE state[256], HKL layout, wchar_t* buf, int size) noexcept;
  KeyChars TranslateKeepingState(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept;
  KeyChars TranslateGivingBack(UINT vk, UINT scan, const BYTE state[256], HKL layout) noexcept;

  bool keepsState_ = false;
  HWND layoutWindow_ = nullptr;
  DWORD layoutThread_ = 0;
  AltGrTable tables_[3];
  unsigned nextTable_ = 0;
  DeadKey dead_;  // the last dead key, while translating may take it
};

}  // namespace qym::hook
