// The window side of the system for the output: the active window of
// another program, focus, caret (thread information and accessibility),
// monitors and the notification area, and posted characters.
#pragma once

#include <windows.h>

#include "macros/target_window.h"

namespace qym::macros {

class TWin32WindowSystem final : public IWindowSystem {
 public:
  // How long a window may take to answer a probe before it counts as hung.
  static constexpr UINT kProbeTimeoutMs = 1000;

  bool IsWindow(WindowHandle wnd) override;
  bool SetForegroundWindow(WindowHandle wnd) override;
  WindowHandle ForegroundWindow() override;
  WindowHandle FindActiveForeignWindow(WindowHandle wnd) override;
  WindowHandle GetFocusedControl(WindowHandle wnd) override;
  std::optional<TRect> ThreadCaretRect(WindowHandle wnd) override;
  bool AnswersWithin(WindowHandle wnd, uint32_t withinMs) override;
  bool AskRepaint(WindowHandle wnd) override;
  bool Repainted(WindowHandle wnd) override;
  std::optional<TRect> AccessibilityCaretRect(WindowHandle wnd) override;
  TRect DesktopRect() override;
  std::optional<TRect> RootOwnerRect(WindowHandle wnd) override;
  TRect PrimaryWorkArea() override;
  std::optional<TRect> MonitorWorkAreaOf(WindowHandle wnd) override;
  std::optional<TRect> TrayNotifyRect() override;
  std::optional<TRect> MonitorRectOf(const TRect& rect) override;
  std::unique_ptr<IKeyboardLayout> WindowKeyboardLayout(WindowHandle wnd) override;
  bool AcceptsUniChar(WindowHandle wnd) override;
  bool PostCharMessage(WindowHandle wnd, uint32_t msg, uint32_t code) override;
};

inline HWND ToHwnd(WindowHandle wnd) { return reinterpret_cast<HWND>(wnd); }
inline WindowHandle FromHwnd(HWND wnd) { return reinterpret_cast<WindowHandle>(wnd); }

// The taskbar's window class, and the stand-alone notification area that
// Wine shows where no desktop gives it a taskbar: a click on the program's
// tray icon activates it, and it is never a window typed in.
inline bool IsTaskbarClass(const wchar_t* cls) {
  return lstrcmpW(cls, L"Shell_TrayWnd") == 0 || lstrcmpW(cls, L"__winex11_standalone_tray") == 0;
}

}  // namespace qym::macros
