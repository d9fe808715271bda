/*
 * Finds the windows, carets and monitor areas the output works with, and checks how a target
 * window responds. Rectangles are given in screen coordinates, and most lookups report a missing
 * answer as 0 or nullopt. The caret can be found in two independent ways, from the thread's own
 * caret or from its accessibility object. `AnswersWithin` and `AcceptsUniChar` wait for the target
 * only within a time limit, while `PostCharMessage` does not wait for it at all.
 */
#include "macros/win32/win32_windows.h"

#include <oleacc.h>

#include "base/win32/system_calls.h"

#include "macros/win32/win32_input.h"

namespace qym::macros {

namespace {

TRect FromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

bool ReadThreadInfo(WindowHandle wnd, GUITHREADINFO& info) {
  info = {};
  info.cbSize = sizeof info;
  const DWORD thread = wnd ? GetWindowThreadProcessId(ToHwnd(wnd), nullptr) : 0;
  // A thread id of 0 means the foreground thread to `GetGUIThreadInfo`. That is wanted when `wnd`
  // is 0, but a handle that is no longer valid must fail here, or it would get the answer for some
  // other window.
  if (wnd && thread == 0) return false;
  return GetGUIThreadInfo(thread, &info) != FALSE;
}

bool IsActiveCaption(HWND wnd) {
  WINDOWINFO info{};
  info.cbSize = sizeof info;
  if (GetWindowInfo(wnd, &info) && info.dwWindowStatus == WS_ACTIVECAPTION) return true;
  // Some systems report the caption state only to the window's own thread;
  // the foreground window's caption is always active.
  return wnd == GetForegroundWindow();
}

}  // namespace

bool TWin32WindowSystem::IsWindow(WindowHandle wnd) { return wnd && ::IsWindow(ToHwnd(wnd)); }

bool TWin32WindowSystem::SetForegroundWindow(WindowHandle wnd) {
  return wnd && ::SetForegroundWindow(ToHwnd(wnd));
}

WindowHandle TWin32WindowSystem::ForegroundWindow() { return FromHwnd(::GetForegroundWindow()); }

// Walks the top-level windows from the top of the z-order and takes the first one that passes
// every test. If `wnd` is not a valid window, `ownThread` is 0 and no window is skipped as the
// program's own.
WindowHandle TWin32WindowSystem::FindActiveForeignWindow(WindowHandle wnd) {
  const DWORD ownThread = IsWindow(wnd) ? GetWindowThreadProcessId(ToHwnd(wnd), nullptr) : 0;
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (ownThread && GetWindowThreadProcessId(h, nullptr) == ownThread) continue;
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) continue;
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (IsTaskbarClass(cls)) continue;
    if (IsActiveCaption(h)) return FromHwnd(h);
  }
  return 0;
}

// Gives 0 both when the thread cannot be read and when none of its windows has the focus.
WindowHandle TWin32WindowSystem::GetFocusedControl(WindowHandle wnd) {
  GUITHREADINFO info;
  if (!ReadThreadInfo(wnd, info)) return 0;
  return FromHwnd(info.hwndFocus);
}

std::optional<TRect> TWin32WindowSystem::ThreadCaretRect(WindowHandle wnd) {
  GUITHREADINFO info;
  if (!ReadThreadInfo(wnd, info) || !info.hwndCaret) return std::nullopt;
  // The caret rectangle is relative to the client area of `hwndCaret`: a left edge of 10 in a
  // client area starting at screen x 200 becomes 210.
  POINT pts[2] = {{info.rcCaret.left, info.rcCaret.top}, {info.rcCaret.right, info.rcCaret.bottom}};
  MapWindowPoints(info.hwndCaret, nullptr, pts, 2);
  return TRect{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
}

bool TWin32WindowSystem::AnswersWithin(WindowHandle wnd, uint32_t withinMs) {
  // Messages sent to this thread meanwhile (a clipboard format asked for)
  // are handled while it waits.
  DWORD_PTR answer = 0;
  // `WM_NULL` has no effect, so a reply shows only that the window's thread is handling messages.
  // A window Windows considers hung ends the wait early.
  return SendMessageTimeoutW(ToHwnd(wnd), WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, withinMs, &answer) != 0;
}

bool TWin32WindowSystem::AskRepaint(WindowHandle wnd) {
  const HWND window = ToHwnd(wnd);
  RECT client{};
  // A hidden, minimised or empty window has nothing to paint; false tells the caller that no
  // repaint was requested.
  if (!IsWindowVisible(window) || IsIconic(GetAncestor(window, GA_ROOT)) || !GetClientRect(window, &client) ||
      IsRectEmpty(&client))
    return false;
  // The whole client area without erasing: the window draws what it shows
  // again, and nothing flickers. (An idle thread may have painted already
  // when this returns.)
  return InvalidateRect(window, nullptr, FALSE) != FALSE;
}

// True once no part of the window is waiting to be painted. A window that is gone also counts as
// repainted, so a caller polling this does not wait for it in vain.
bool TWin32WindowSystem::Repainted(WindowHandle wnd) {
  const HWND window = ToHwnd(wnd);
  RECT due{};
  return !::IsWindow(window) || !GetUpdateRect(window, &due, FALSE);
}

// Gives nullopt at the first step that fails; each interface obtained is released before the
// result is returned.
std::optional<TRect> TWin32WindowSystem::AccessibilityCaretRect(WindowHandle wnd) {
  WINDOWINFO winfo{};
  winfo.cbSize = sizeof winfo;
  if (!GetWindowInfo(ToHwnd(wnd), &winfo)) return std::nullopt;
  // No accessibility library: no caret of it.
  const TAccessibilityCalls* accessibility = nullptr;
  try {
    accessibility = &AccessibilityCalls();
  } catch (const ESystemLibraryMissing&) {
    return std::nullopt;
  }
  IAccessible* atPoint = nullptr;
  VARIANT child;
  OleAutomationCalls().VariantInit(&child);
  if (FAILED(accessibility->AccessibleObjectFromPoint(POINT{winfo.rcClient.left, winfo.rcClient.top}, &atPoint,
                                                      &child)) ||
      !atPoint)
    return std::nullopt;
  // The object at the client area's corner is not used any further; only a failure to get it
  // matters, and that ends the search above.
  atPoint->Release();
  OleAutomationCalls().VariantClear(&child);
  IAccessible* caret = nullptr;
  if (FAILED(accessibility->AccessibleObjectFromWindow(ToHwnd(wnd), static_cast<DWORD>(OBJID_CARET),
                                                       kAccessibleInterface, reinterpret_cast<void**>(&caret))) ||
      !caret)
    return std::nullopt;
  VARIANT self;
  OleAutomationCalls().VariantInit(&self);
  // Asks for the location of the caret object itself, not of one of its children.
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  long x = 0, y = 0, w = 0, h = 0;
  const HRESULT hr = caret->accLocation(&x, &y, &w, &h, self);
  caret->Release();
  if (FAILED(hr)) return std::nullopt;
  // `accLocation` gives a position and a size: x 100 with width 2 makes the right edge 102.
  return TRect{x, y, x + w, y + h};
}

TRect TWin32WindowSystem::DesktopRect() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::optional<TRect> TWin32WindowSystem::RootOwnerRect(WindowHandle wnd) {
  // Climbs through parents and owners, so a control in a dialog leads to the main window that owns
  // the dialog.
  HWND root = IsWindow(wnd) ? GetAncestor(ToHwnd(wnd), GA_ROOTOWNER) : nullptr;
  RECT r;
  // The desktop is ruled out because its rectangle is that of a screen, not of a program's window.
  if (!root || root == GetDesktopWindow() || !GetWindowRect(root, &r)) return std::nullopt;
  return FromRECT(r);
}

// Leaves out the taskbar's space; if the call fails, the rectangle is all zeros.
TRect TWin32WindowSystem::PrimaryWorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return FromRECT(r);
}

std::optional<TRect> TWin32WindowSystem::MonitorWorkAreaOf(WindowHandle wnd) {
  // A window that lies on no monitor gives nullopt here, not the nearest monitor.
  HMONITOR monitor = MonitorFromWindow(ToHwnd(wnd), MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return FromRECT(info.rcWork);
}

// Looks for the notification area inside the taskbar by window class, and gives nullopt when
// either window is absent.
std::optional<TRect> TWin32WindowSystem::TrayNotifyRect() {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  HWND notify = tray ? FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
  RECT r;
  if (!notify || !GetWindowRect(notify, &r)) return std::nullopt;
  return FromRECT(r);
}

// Picks the monitor that `rect` overlaps most and gives its full area, taskbar included, unlike
// `MonitorWorkAreaOf`.
std::optional<TRect> TWin32WindowSystem::MonitorRectOf(const TRect& rect) {
  const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  HMONITOR monitor = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return FromRECT(info.rcMonitor);
}

// The caller owns the result, which keeps the layout in use at this moment; a later switch in the
// window does not change it.
std::unique_ptr<IKeyboardLayout> TWin32WindowSystem::WindowKeyboardLayout(WindowHandle wnd) {
  return std::make_unique<TWin32KeyboardLayout>(GetWindowKeyboardLayout(ToHwnd(wnd)));
}

bool TWin32WindowSystem::AcceptsUniChar(WindowHandle wnd) {
  DWORD_PTR answer = 0;
  // `UNICODE_NOCHAR` only asks whether the window handles `WM_UNICHAR` and types nothing. No reply
  // in time counts as no.
  if (!SendMessageTimeoutW(ToHwnd(wnd), WM_UNICHAR, UNICODE_NOCHAR, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                           kProbeTimeoutMs, &answer))
    return false;
  return answer != 0;
}

// True means the message was queued, not that the window has processed the character.
bool TWin32WindowSystem::PostCharMessage(WindowHandle wnd, uint32_t msg, uint32_t code) {
  return PostMessageW(ToHwnd(wnd), msg, code, 0) != FALSE;
}

}  // namespace qym::macros
