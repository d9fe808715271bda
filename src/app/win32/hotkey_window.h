// The window phrase hotkeys are registered for.
#pragma once

#include <windows.h>

#include "services/hotkeys.h"

namespace qym {

class TWindowHotkeys : public IHotkeyWindow {
 public:
  explicit TWindowHotkeys(HWND window) : window_(window) {}
  bool RegisterHotKey(int id, unsigned modifiers, unsigned key) override;
  bool UnregisterHotKey(int id) override;

 private:
  HWND window_;
};

}  // namespace qym
