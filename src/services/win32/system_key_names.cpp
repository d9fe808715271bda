#include "services/win32/system_key_names.h"

#include <windows.h>

#include "services/hotkeys.h"

namespace qym {

void InstallSystemKeyNames() {
  TKeyboardNames& names = KeyboardNames();
  names.ScanCodeOf = [](unsigned key) -> unsigned {
    const HKL layout = GetKeyboardLayout(0);
    // With its prefix an extended key (the numeric pad's "/", the arrows)
    // is told from its twin on the main keyboard.
    const UINT extended = MapVirtualKeyExW(key, MAPVK_VK_TO_VSC_EX, layout);
    if ((extended & 0xFF00) == 0xE000) return extended;
    return MapVirtualKeyExW(key, MAPVK_VK_TO_VSC, layout);
  };
  names.NameOfScanCode = [](long keyParam) -> std::u16string {
    const unsigned scan = static_cast<unsigned>(keyParam >> 16) & 0xFFFF;
    LONG param = static_cast<LONG>((scan & 0xFF) << 16);
    if ((scan & 0xFF00) == 0xE000) param |= 1L << 24;
    wchar_t buffer[256] = {};
    const int n = GetKeyNameTextW(param, buffer, 256);
    return n > 0 ? std::u16string(buffer, buffer + n) : std::u16string();
  };
}

}  // namespace qym
