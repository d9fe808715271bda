#include "app/win32/hotkey_window.h"

namespace qym {

bool TWindowHotkeys::RegisterHotKey(int id, unsigned modifiers, unsigned key) {
  return ::RegisterHotKey(window_, id, modifiers, key) != FALSE;
}

bool TWindowHotkeys::UnregisterHotKey(int id) { return ::UnregisterHotKey(window_, id) != FALSE; }

}  // namespace qym
