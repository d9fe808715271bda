/*
 * Answers questions about windows by asking the system. The focus lookup and the tests for the
 * program's own thread and process go through OwnerOf, which remembers its last answer; the other
 * methods ask afresh each time.
 */
#include "app/win32/win32_window_facts.h"

namespace qym {

TWin32WindowFacts::TWin32WindowFacts(HWND mainWindow)
    : mainWindow_(mainWindow), uiThread_(GetWindowThreadProcessId(mainWindow, nullptr)) {}

WindowHandle TWin32WindowFacts::ForegroundWindow() { return AsHandle(GetForegroundWindow()); }

DWORD TWin32WindowFacts::OwnerOf(HWND wnd, DWORD* process) {
  if (!wnd) return 0;
  if (wnd != ownerWindow_) {
    DWORD owner = 0;
    const DWORD thread = GetWindowThreadProcessId(wnd, &owner);
    // A window that is gone is asked about again next time.
    ownerWindow_ = thread ? wnd : nullptr;
    ownerThread_ = thread;
    ownerProcess_ = thread ? owner : 0;
  }
  if (process) *process = ownerProcess_;
  return ownerThread_;
}

WindowHandle TWin32WindowFacts::FocusWindowOf(WindowHandle wnd) {
  const DWORD thread = OwnerOf(AsHwnd(wnd));
  if (thread == 0) return 0;
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in. It is used because GetFocus sees only the
  // calling thread's own windows.
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(thread, &info)) return 0;
  return AsHandle(info.hwndFocus);
}

WindowHandle TWin32WindowFacts::RootWindow(WindowHandle wnd) {
  HWND root = GetAncestor(AsHwnd(wnd), GA_ROOT);
  return root ? AsHandle(root) : wnd;
}

bool TWin32WindowFacts::IsTaskbar(WindowHandle wnd) {
  HWND root = GetAncestor(AsHwnd(wnd), GA_ROOT);
  if (!root) root = AsHwnd(wnd);
  wchar_t cls[32] = {};
  if (!GetClassNameW(root, cls, 32) || !macros::IsTaskbarClass(cls)) return false;
  // A window of class Shell_TrayWnd counts only when it has no title; the other classes
  // IsTaskbarClass accepts count whatever their title.
  return lstrcmpW(cls, L"Shell_TrayWnd") != 0 || GetWindowTextLengthW(root) == 0;
}

bool TWin32WindowFacts::IsWindow(WindowHandle wnd) { return wnd && ::IsWindow(AsHwnd(wnd)); }

bool TWin32WindowFacts::IsOwnThreadWindow(WindowHandle wnd) {
  return wnd && OwnerOf(AsHwnd(wnd)) == uiThread_;
}

bool TWin32WindowFacts::IsOwnProcessWindow(WindowHandle wnd) {
  DWORD process = 0;
  return wnd && OwnerOf(AsHwnd(wnd), &process) && process == GetCurrentProcessId();
}

bool TWin32WindowFacts::IsOwnWindowAt(int32_t x, int32_t y) {
  HWND under = WindowFromPoint(POINT{x, y});
  // Asking directly leaves the window remembered by OwnerOf in place.
  return under && GetWindowThreadProcessId(under, nullptr) == uiThread_;
}

std::u16string TWin32WindowFacts::ProgramFileName(WindowHandle wnd) {
  DWORD process = 0;
  if (!GetWindowThreadProcessId(AsHwnd(wnd), &process) || process == 0) return {};
  // This limited right is enough for the path query and is granted for more processes than full
  // query access.
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
  if (!h) return {};
  wchar_t path[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  const BOOL ok = QueryFullProcessImageNameW(h, 0, path, &size);
  CloseHandle(h);
  if (!ok) return {};
  // `size` went in as the buffer's capacity and comes back as the length without the null. A path
  // ending in "\Tools\edit.exe" yields "edit.exe".
  std::u16string name(path, path + size);
  const size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

std::u16string TWin32WindowFacts::WindowTitle(WindowHandle wnd) {
  // Longer titles are cut to 256 characters plus the null.
  wchar_t title[257] = {};
  const int n = GetWindowTextW(AsHwnd(wnd), title, 257);
  return std::u16string(title, title + (n > 0 ? n : 0));
}

WindowHandle TWin32WindowFacts::FindActiveForeignWindow() {
  return windows_.FindActiveForeignWindow(AsHandle(mainWindow_));
}

}  // namespace qym
