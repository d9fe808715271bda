// The system's keyboard layout and tick count for the portable parts of
// the window layer.
#include <windows.h>

#include "controls/unicode/combo_completion.h"
#include "controls/unicode/shortcuts.h"

namespace qym {
namespace {

class TSystemKeyboard final : public IKeyTextLayout {
 public:
  uintptr_t LayoutId() override { return reinterpret_cast<uintptr_t>(GetKeyboardLayout(0)); }
  char16_t KeyChar(uint8_t key) override {
    // A dead key answers with its top bit set: its character is the same.
    return char16_t(MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0xFFFF);
  }
  int KeyOfChar(char16_t c) override {
    const SHORT scan = VkKeyScanW(wchar_t(c));
    return scan == -1 ? -1 : (scan & 0xFF);
  }
  std::u16string KeyName(uint8_t key) override {
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    if (!scan) return {};
    wchar_t name[256] = {};
    const int n = GetKeyNameTextW(LONG(scan << 16), name, 256);
    return std::u16string(reinterpret_cast<const char16_t*>(name), size_t(n > 0 ? n : 0));
  }
};

class TSystemClock final : public ITickClock {
 public:
  uint32_t TickCount() override { return GetTickCount(); }
};

}  // namespace

IKeyTextLayout& SystemKeyboardLayout() {
  static TSystemKeyboard layout;
  return layout;
}

ITickClock& SystemTickClock() {
  static TSystemClock clock;
  return clock;
}

}  // namespace qym
