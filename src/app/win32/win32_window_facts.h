// Facts about windows for the typing monitor, asked of the system.
#pragma once

#include <windows.h>

#include "app/typing_port.h"
#include "macros/win32/win32_windows.h"

namespace qym {

class TWin32WindowFacts final : public IWindowFacts {
 public:
  // `mainWindow` is the program's main window; its thread is the program's
  // user-interface thread.
  explicit TWin32WindowFacts(HWND mainWindow);

  WindowHandle ForegroundWindow() override;
  WindowHandle FocusWindowOf(WindowHandle wnd) override;
  WindowHandle RootWindow(WindowHandle wnd) override;
  // The taskbar, or a window inside it.
  bool IsTaskbar(WindowHandle wnd) override;
  bool IsWindow(WindowHandle wnd) override;
  bool IsOwnThreadWindow(WindowHandle wnd) override;
  bool IsOwnProcessWindow(WindowHandle wnd) override;
  bool IsOwnWindowAt(int32_t x, int32_t y) override;
  std::u16string ProgramFileName(WindowHandle wnd) override;
  std::u16string WindowTitle(WindowHandle wnd) override;
  WindowHandle FindActiveForeignWindow() override;

 private:
  // The thread (and, when `process`, the process) of a window: 0 when it
  // is gone. The last window asked about is remembered: the program asks
  // about the window in front at every key (under Wine a round trip to
  // its server each time), and a window never changes its thread.
  DWORD OwnerOf(HWND wnd, DWORD* process = nullptr);

  HWND mainWindow_;
  DWORD uiThread_;
  HWND ownerWindow_ = nullptr;
  DWORD ownerThread_ = 0, ownerProcess_ = 0;
  macros::TWin32WindowSystem windows_;
};

inline HWND AsHwnd(WindowHandle wnd) { return reinterpret_cast<HWND>(wnd); }
inline WindowHandle AsHandle(HWND wnd) { return reinterpret_cast<WindowHandle>(wnd); }

}  // namespace qym
