// Real X mouse and key events on the program's tray icon and dialogs under
// Wine: xdotool run to its end, the icon found in Wine's own tray window
// (the X display has no tray of its own), and a dialog's button pressed.
#pragma once

#include <windows.h>

#include <string>

#include "support/win32/win32_support.h"

namespace qym::test {

inline constexpr DWORD kTrayWait = 15000;

// Runs xdotool and waits until it has sent everything.
inline bool XDo(const std::wstring& args) {
  const auto run = RunUnixCommand(L"xdotool " + args, kTrayWait);
  return run && run->exitCode == 0;
}

inline std::wstring At(const POINT& p) { return std::to_wstring(p.x) + L" " + std::to_wstring(p.y); }

// Wine's tray window, which holds the icons when the display has none.
inline HWND WineTrayWindow() {
  HWND found = nullptr;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t title[64] = {};
        GetWindowTextW(w, title, 64);
        if (!IsWindowVisible(w) || lstrcmpW(title, L"Wine System Tray") != 0) return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The screen point of the first icon of Wine's tray window.
inline bool FirstIconPoint(POINT& point) {
  HWND tray = WineTrayWindow();
  if (!tray || !IsWindowVisible(tray)) return false;
  point = {GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
  return ClientToScreen(tray, &point) != FALSE;
}

// Presses a button of another program's dialog with real X events: a
// click activates the dialog and focuses the button (under Wine without a
// window manager the click alone does not press the program's own
// buttons), the space bar presses it.
inline bool PressButton(HWND dialog, HWND button) {
  RECT r{};
  GetWindowRect(button, &r);
  if (!XDo(L"mousemove " + At(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}) + L" click 1")) return false;
  const auto gone = [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); };
  if (!PumpUntil([&] { return gone() || GetForegroundWindow() == dialog; }, kTrayWait)) return false;
  // A system dialog's button takes the click itself.
  if (PumpUntil(gone, 300)) return true;
  return XDo(L"key space");
}

}  // namespace qym::test
