/*
 * Gives the tests their Windows groundwork: child processes, waiting with a message loop, window
 * search, focus, clipboard, files, and the Unix tools reachable under Wine. The waits keep
 * dispatching this thread's messages, since windows the test owns must go on answering while a
 * condition or another process is awaited. Failure is reported by return value (false, null, an
 * empty or marked string) and not by exceptions, so callers have to check it.
 */
#include "win32_support.h"

#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace qym::test {

// Keeps the closing backslash, so a file name can be appended directly. A path without a backslash
// gives an empty string, because npos + 1 is 0.
std::wstring BinDir() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

Process::Process(const std::wstring& exe, const std::wstring& args) {
  // CreateProcessW may write into the command line, so it needs a buffer of its own. The quotes
  // keep a program path with blanks together as the first argument.
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_))
    info_ = {};
}

Process::~Process() {
  if (!info_.hProcess) return;
  // A child still running is ended here, so that it does not outlive the test. TerminateProcess
  // returns before the process is gone, hence the second wait, limited to five seconds.
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

bool Process::WaitForExit(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    // Past the deadline the wait becomes 0, which still looks at the process once more before
    // giving up.
    DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
    DWORD r = MsgWaitForMultipleObjects(1, &info_.hProcess, FALSE, left, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG m;
    // Empties the queue completely: the wait above wakes for newly arrived input, so messages left
    // behind here could lie unnoticed until the next one came.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

DWORD Process::ExitCode() const {
  // STILL_ACTIVE remains the answer while the child runs, and also when the call fails.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    // Sleeps at most 10 ms at a time, because the condition may come true without a message
    // reaching this thread.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now < 10 ? end - now : 10),
                              QS_ALLINPUT);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return true;
}

HWND WaitForWindow(const wchar_t* className, DWORD processId, DWORD ms) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        // Walks the top-level windows of this class one after another. Another process may have a
        // window of the same class, so the process id decides.
        for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
             w = FindWindowExW(nullptr, w, className, nullptr)) {
          DWORD pid = 0;
          GetWindowThreadProcessId(w, &pid);
          if (pid == processId) {
            found = w;
            return true;
          }
        }
        return false;
      },
      ms);
  return found;
}

double NowMs() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) * 1000.0 / frequency;
}

bool ActivateWithFocus(HWND window, HWND control, DWORD ms) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  return PumpUntil(
      [&] {
        if (GetForegroundWindow() != window) SetForegroundWindow(window);
        // GetFocus would tell about the calling thread; the window may belong to another, so its
        // thread's focus is asked for.
        GUITHREADINFO gui{};
        gui.cbSize = sizeof gui;
        return GetForegroundWindow() == window && GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == control;
      },
      ms);
}

std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) return u"<busy>";
  std::u16string text = u"<none>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(data))) {
      // Copies the text before unlocking. The handle belongs to the clipboard and is not freed
      // here.
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing reading, writing and deletion lets the file be read while another process still has it
  // open for writing.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string out;
  char buf[4096];
  DWORD n;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

std::wstring DesktopDir() {
  wchar_t buf[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buf);
  return buf;
}

HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, const wchar_t* title, bool topLevel, void* owner) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = className;
  RegisterClassExW(&wc);
  HWND window = topLevel ? CreateWindowExW(0, className, title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                           wc.hInstance, nullptr)
                         : CreateWindowExW(0, className, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                           nullptr);
  // Set after creation, so the window procedure finds no owner yet during messages such as
  // WM_CREATE and must cope with zero.
  if (window && owner) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Wine maps drive Z: to the Unix root by default, so this is /usr/bin.
std::wstring UnixTool(const wchar_t* name) { return std::wstring(L"Z:\\usr\\bin\\") + name; }

bool HasUnixTool(const wchar_t* name) {
  return UnderWine() && GetFileAttributesW(UnixTool(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True means the tool was started, not that it has finished or succeeded; closing the handles
// leaves it running. Callers wait for its effect themselves.
bool StartUnixTool(const wchar_t* name, const std::wstring& args) {
  std::wstring command = UnixTool(name) + L" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  return true;
}

}  // namespace qym::test
