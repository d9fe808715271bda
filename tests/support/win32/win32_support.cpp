/*
 * Drives windows, processes, the keyboard focus, the clipboard and Unix tools for Win32 tests that
 * may run under Wine. Waits usually go through PumpUntil, which keeps this thread's windows
 * answering while a condition is polled. Unix programs run through a shell that leaves files
 * behind to mark their end, and tools started in the background are listed in StartedTools so that
 * later commands can wait for them. Typed X keys go to the window that has X's focus, so the focus
 * helpers check X as well as the Win32 foreground window.
 */
#include "support/win32/win32_support.h"

#include <shlobj.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "base/text_convert.h"
#include "support/win32/character_keys.h"

namespace qym::test {

// Keeps the trailing backslash, because callers append a file name directly: "C:\out\tests.exe"
// gives "C:\out\".
std::wstring BinDir() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  return p.substr(0, p.find_last_of(L'\\') + 1);
}

// The quoted program path is repeated as the first argument, where a program expects its own name.
// The command line is a local string because CreateProcessW may write into it. After a failed
// start info_ is zero, which the destructor takes as nothing to end.
Process::Process(const std::wstring& exe, const std::wstring& args) {
  std::wstring cmd = L"\"" + exe + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info_)) {
    startError_ = GetLastError();
    info_ = {};
  }
}

Process::~Process() {
  if (!info_.hProcess) return;
  // A wait of zero only asks whether the process still runs. TerminateProcess returns before the
  // process is gone, so up to five more seconds are given for it to let go of its files and
  // windows.
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

namespace {

// The box the program shows at its end with "-debug" when it logged errors
// ("Information", system modal): answered with OK; its text, or none.
std::wstring AnswerEndOfRunBox(DWORD process) {
  // Carries the process id into the window callback and the text back out; EnumWindows returns
  // after its last callback, so a local object is enough.
  struct Search {
    DWORD process;
    std::wstring text;
  } search{process, {}};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t title[64] = {}, cls[16] = {};
        GetClassNameW(w, cls, 16);
        GetWindowTextW(w, title, 64);
        if (owner != s->process || !IsWindowVisible(w) || lstrcmpW(cls, L"#32770") != 0 ||
            lstrcmpW(title, L"Information") != 0)
          return TRUE;
        // A message box can hold more than one Static, its icon for instance, so they are walked
        // until one starts with the expected words.
        for (HWND child = FindWindowExW(w, nullptr, L"Static", nullptr); child;
             child = FindWindowExW(w, child, L"Static", nullptr)) {
          wchar_t text[256] = {};
          GetWindowTextW(child, text, 256);
          if (std::wstring(text).rfind(L"Unexpected errors", 0) != 0) continue;
          s->text = text;
          // Posted and not sent, so this process does not wait for the other one to handle the
          // click. Returning FALSE then stops the enumeration.
          PostMessageW(w, WM_COMMAND, IDOK, 0);
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.text;
}

}  // namespace

// Waits for the process while dispatching this thread's messages. Each wait lasts at most 100 ms,
// so that a box that would keep the program from ending is found and answered on the way. False
// means the time ran out or the wait itself failed.
bool Process::WaitForExit(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
    // Now and then the program's end-of-run box is looked for.
    DWORD r = MsgWaitForMultipleObjects(1, &info_.hProcess, FALSE, std::min<DWORD>(left, 100), QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    if (r == WAIT_TIMEOUT) {
      // Stored only when a box was found, so later rounds without one do not wipe the text.
      if (std::wstring box = AnswerEndOfRunBox(info_.dwProcessId); !box.empty()) endOfRunBox_ = box;
      if (left == 0) return false;
      continue;
    }
    // With one handle, WAIT_OBJECT_0 + 1 means that messages arrived; other values left here are a
    // failed wait.
    if (r != WAIT_OBJECT_0 + 1) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
}

// Gives STILL_ACTIVE while the process runs, and also when there is no process to ask, since the
// call then leaves the preset value alone.
DWORD Process::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

ProgramCopy::ProgramCopy(std::vector<std::wstring> files) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  dir_ = std::wstring(temp) + L"qym-program-copy-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(dir_.c_str(), nullptr);
  files.push_back(L"quillorymatic.exe");
  copied_ = true;
  for (const std::wstring& f : files) {
    // Files land side by side whatever folder they came from: "sub\a.dll" is copied as "a.dll". A
    // name without a backslash stays whole, because npos + 1 is 0.
    const std::wstring name = f.substr(f.find_last_of(L'\\') + 1);
    // After one failed copy the && skips the rest and copied_ stays false. The names are still
    // listed, and deleting a file that is not there does no harm.
    copied_ = copied_ && CopyFileW((BinDir() + f).c_str(), (dir_ + name).c_str(), FALSE) != FALSE;
    names_.push_back(name);
  }
}

ProgramCopy::~ProgramCopy() {
  // The files go first, because RemoveDirectoryW removes only an empty folder.
  for (const std::wstring& name : names_) DeleteFileW((dir_ + name).c_str());
  RemoveDirectoryW(dir_.c_str());
}

// Takes a GetTickCount64 time and waits for what is left of the pause: something shown 1000 ms ago
// is given about 600 ms more. Messages keep flowing meanwhile.
void PauseAsAUserReading(ULONGLONG shownAt) {
  constexpr ULONGLONG kReadingPause = 1600;
  PumpUntil([&] { return GetTickCount64() - shownAt > kReadingPause; }, DWORD(kReadingPause) + 1000);
}

// Tests the condition first, then again after each short round of messages, and once more at the
// deadline, so even a limit of 0 gives it a chance. The condition may run twice in a row and
// should bear being repeated. Messages are dispatched here, so window procedures of this thread
// can run inside the call.
bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    // A wait ends after 10 ms at the latest, because a new file or another process's window sends
    // this thread no message. With 4 ms left it waits 4.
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

// Returns the first top-level window of the class in that process, visible or not, or null when
// the time runs out. WaitForBox and VisibleWindowsOf also ask for visibility.
HWND WaitForWindow(const wchar_t* className, DWORD processId, DWORD ms) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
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

HWND WaitForBox(const wchar_t* caption, DWORD processId, DWORD ms) {
  HWND box = nullptr;
  PumpUntil(
      [&] {
        // The search goes on after the box last looked at. When it runs out, box is null again, so
        // the next poll starts at the first window and a timeout returns null.
        while ((box = FindWindowExW(nullptr, box, L"#32770", caption)) != nullptr) {
          DWORD pid = 0;
          GetWindowThreadProcessId(box, &pid);
          if (pid == processId && IsWindowVisible(box)) return true;
        }
        return false;
      },
      ms);
  return box;
}

std::vector<HWND> VisibleWindowsOf(const wchar_t* className, DWORD processId) {
  std::vector<HWND> windows;
  for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
       w = FindWindowExW(nullptr, w, className, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == processId && IsWindowVisible(w)) windows.push_back(w);
  }
  return windows;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

// Sends WM_GETTEXT itself, since GetWindowTextW does not ask a control of another process for its
// text. A window that hangs or does not answer within 2 seconds reads as empty.
std::wstring TextOf(HWND window) {
  std::wstring text(4096, L'\0');
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), LPARAM(text.data()), SMTO_ABORTIFHUNG, 2000, &length))
    return L"";
  // The answer is the number of characters copied, without the terminating zero. The cap keeps a
  // larger answer from growing the string past what was read.
  text.resize(std::min<size_t>(length, text.size()));
  return text;
}

// In screen coordinates, rounded by integer division: edges at 100 and 301 give 200.
POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::vector<HWND> VisibleChildren(HWND parent, const std::wstring& prefix) {
  struct Search {
    const std::wstring& prefix;
    std::vector<HWND> found;
  } search{prefix, {}};
  // EnumChildWindows also visits children of children, so controls nested in panels are found.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        // rfind from position 0 is a test of the beginning: the prefix "TUni" accepts a class
        // "TUniEdit". A child inside a hidden parent does not count as visible.
        if (IsWindowVisible(child) && ClassOf(child).rfind(s.prefix, 0) == 0) s.found.push_back(child);
        return TRUE;
      },
      LPARAM(&search));
  return search.found;
}

namespace {
// The visible children of `main` of a class that stand where `where` says
// beside the tree's rectangle.
std::vector<HWND> ChildrenBesideTree(HWND main, HWND tree, const std::wstring& prefix,
                                     bool (*where)(const RECT& tree, const RECT& child)) {
  // Both rectangles are in screen coordinates, so they can be compared even when the windows have
  // different parents.
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  std::vector<HWND> found;
  for (HWND child : VisibleChildren(main, prefix)) {
    RECT r{};
    GetWindowRect(child, &r);
    if (where(treeRect, r)) found.push_back(child);
  }
  return found;
}
}  // namespace

// Takes the edits that begin at the tree's right edge or beyond: with that edge at 300, a left
// side of 300 counts and 299 does not.
std::vector<HWND> FrameEdits(HWND main, HWND tree) {
  return ChildrenBesideTree(main, tree, L"TUniEdit",
                            [](const RECT& t, const RECT& r) { return r.left >= t.right; });
}

// A child must start at the tree's lower edge or below it and may reach 8 pixels past its right
// edge: with that edge at 300, 308 still counts and 309 does not.
std::vector<HWND> ChildrenUnderTree(HWND main, HWND tree, const std::wstring& prefix) {
  return ChildrenBesideTree(main, tree, prefix, [](const RECT& t, const RECT& r) {
    return r.top >= t.bottom && r.right <= t.right + 8;
  });
}

// Looks only at the foreground window, so a new window of the process that stays behind another
// one is not reported.
HWND WaitForOtherWindow(DWORD processId, HWND except, DWORD ms) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        HWND w = GetForegroundWindow();
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (w && w != except && pid == processId && IsWindowVisible(w)) found = w;
        return found != nullptr;
      },
      ms);
  return found;
}

bool WaitForSystemMenu(DWORD ms) {
  return PumpUntil(
      [] {
        // "#32768" is the system's window class for menus. The search names no process, so a
        // visible menu of another program counts too.
        HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
      },
      ms);
}

namespace {
// A low-level hook procedure is handed no pointer of ours, so the current watch is kept here. The
// newest watch receives the keys.
KeyDownWatch* activeKeyDownWatch = nullptr;
}  // namespace

KeyDownWatch::KeyDownWatch(std::function<void(const KBDLLHOOKSTRUCT&, double)> onKeyDown,
                           std::function<void(const KBDLLHOOKSTRUCT&, LRESULT)> afterNext)
    : onKeyDown_(std::move(onKeyDown)), afterNext_(std::move(afterNext)) {
  activeKeyDownWatch = this;
  // Windows calls a low-level hook through the message loop of the thread that set it, so this
  // thread has to pump messages for keys to be seen.
  hook_ = SetWindowsHookExW(WH_KEYBOARD_LL, &Proc, GetModuleHandleW(nullptr), 0);
}

KeyDownWatch::~KeyDownWatch() {
  if (hook_) UnhookWindowsHookEx(hook_);
  // The comparison keeps an older watch, destroyed late, from switching off a newer one.
  if (activeKeyDownWatch == this) activeKeyDownWatch = nullptr;
}

LRESULT CALLBACK KeyDownWatch::Proc(int code, WPARAM wParam, LPARAM lParam) {
  // Keys pressed with Alt held come as WM_SYSKEYDOWN, so both messages count as a press.
  const bool down = code == HC_ACTION && activeKeyDownWatch && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN);
  const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  if (down) activeKeyDownWatch->onKeyDown_(key, NowMs());
  const LRESULT next = CallNextHookEx(nullptr, code, wParam, lParam);
  // The watch is looked up again because a callback, or the rest of the chain, may have ended it.
  // This second callback may be left empty; it learns what the later hooks answered.
  if (down && activeKeyDownWatch && activeKeyDownWatch->afterNext_) activeKeyDownWatch->afterNext_(key, next);
  return next;
}

double NowMs() {
  // The counter's frequency is fixed while the system runs, so it is asked for once. At 10,000,000
  // ticks a second, 25,000 ticks are 2.5 ms.
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) * 1000.0 / frequency;
}

// GetFocus would know only this thread's focus; GetGUIThreadInfo also reads that of a window in
// another process.
bool HasKeyboardFocus(HWND window, HWND control) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  return GetForegroundWindow() == window &&
         GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) && gui.hwndFocus == control;
}

bool WaitForKeyboard(HWND window, HWND control, DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  if (!PumpUntil([&] { return HasKeyboardFocus(window, control); }, ms)) return false;
  // Both waits share one limit: if 1200 of 5000 ms went into the first, X gets 3800. An overrun
  // gives 0 instead of wrapping round, and WaitForXFocus still looks once.
  const ULONGLONG spent = GetTickCount64() - start;
  return WaitForXFocus(window, spent < ms ? DWORD(ms - spent) : 0);
}

RECT CaretOnScreen(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  RECT r{0, 0, 0, 0};
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) && gui.hwndCaret) {
    r = gui.rcCaret;
    // The caret's rectangle is relative to the client area of its window. Mapping 2 points moves
    // both corners to the screen. Without a caret the result stays all zero.
    MapWindowPoints(gui.hwndCaret, nullptr, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

bool ActivateWithFocus(HWND window, HWND control, DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  if (!PumpUntil(
          [&] {
            // Asked for again at each poll, because Windows may refuse the request or another
            // window may come to the front in between.
            if (GetForegroundWindow() != window) SetForegroundWindow(window);
            return HasKeyboardFocus(window, control);
          },
          ms))
    return false;
  // Real X keys go where X has its focus.
  if (!HasUnixTool(L"xdotool")) return true;
  const ULONGLONG spent = GetTickCount64() - start;
  return WaitForXFocus(window, spent < ms ? DWORD(ms - spent) : 0);
}

std::u16string ClipboardText() {
  // The marks in angle brackets let a failed comparison show whether the clipboard was in use or
  // held no text.
  if (!OpenClipboard(nullptr)) return u"<busy>";
  std::u16string text = u"<none>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const char16_t*>(GlobalLock(data))) {
      // The handle belongs to the clipboard, so the text is copied while it is locked and open,
      // and the handle is not freed.
      text = p;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

bool SetClipboardText(const std::u16string& text) {
  bool opened = false;
  // Another program may have the clipboard open for a moment, so opening it is tried for up to 15
  // seconds.
  PumpUntil([&] { return opened = OpenClipboard(nullptr) != FALSE; }, 15000);
  if (!opened) return false;
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  // The clipboard wants moveable memory and owns it once SetClipboardData succeeds, so it is not
  // freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), text.c_str(), bytes);
  GlobalUnlock(memory);
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  return set;
}

// Shares reading, writing and deleting, so that a file another process still has open can be read.
// A missing file and an empty one both give an empty string.
std::string ReadFileBytes(const std::wstring& path) {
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
  // The result is not looked at: registering a name a second time fails and leaves the first class
  // in force. A class name must therefore keep the same window procedure throughout the process.
  RegisterClassExW(&wc);
  // The top-level form is made without WS_VISIBLE and stays hidden. The other is a message-only
  // window, which receives no broadcast messages.
  HWND window = topLevel ? CreateWindowExW(0, className, title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                           wc.hInstance, nullptr)
                         : CreateWindowExW(0, className, title, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                           nullptr);
  // Set after creation, so the window procedure finds no owner yet in messages such as WM_CREATE
  // and must allow for that.
  if (window && owner) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  return window;
}

// Wine's ntdll exports this function, and that of Windows does not.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string LoopbackNetworkSettings() {
  return "[Network]\r\nBroadcastAddress=127.255.255.255\r\nUpdateServer=https://127.0.0.1:9/\r\n";
}

// Wine normally maps the drive Z: to the root of the Unix file system.
std::wstring UnixTool(const wchar_t* name) { return std::wstring(L"Z:\\usr\\bin\\") + name; }

bool HasUnixTool(const wchar_t* name) {
  return UnderWine() && GetFileAttributesW(UnixTool(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Empty when this is not Wine or the path has no Unix name; callers test for that before they
// build a command.
std::wstring UnixPathOf(const std::wstring& path) {
  using Convert = char*(CDECL*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return {};
  char* unixPath = convert(path.c_str());
  if (!unixPath) return {};
  // With a length of -1 the count includes the terminating zero: "/tmp/a" needs 7 characters, and
  // the last is dropped below.
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, unixPath, -1, wide.data(), static_cast<int>(wide.size()));
  // Wine allocates the name on the process heap and leaves it to the caller to free.
  HeapFree(GetProcessHeap(), 0, unixPath);
  if (!wide.empty()) wide.pop_back();  // the terminating zero
  return wide;
}

// The call creates the file, which reserves the name until the caller deletes it. Windows uses
// only the first three characters of the prefix. Empty on failure.
std::wstring OwnTempFile(const wchar_t* prefix) {
  wchar_t temp[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, prefix, 0, name)) return {};
  return name;
}

std::string Utf8Of(const std::wstring& text) {
  // The first call measures and the second fills. The length is passed explicitly, so no
  // terminating zero is counted in.
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr),
                   '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

namespace {

// A Unix argument in single quotes, for the shell.
std::string ShellQuoted(const std::wstring& arg) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped quote
  // added and the quoting opened again: it's becomes 'it'\''s'.
  for (const char c : Utf8Of(arg)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A shell script started in the background, and the file it leaves behind
// once its lines have run.
struct StartedScript {
  std::wstring ended;
  // The first entry is the temporary file that reserved the name. It exists from the start, so its
  // absence tells that the script's files were cleared away.
  std::vector<std::wstring> files;
};

// The Unix tools this process started and has not seen end.
std::vector<StartedScript>& StartedTools() {
  static std::vector<StartedScript> tools;
  return tools;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void DeleteFiles(const std::vector<std::wstring>& files) {
  for (const auto& f : files) DeleteFileW(f.c_str());
}

// Wine gives no handle to wait for a Unix program, so every Unix command of
// the tests runs inside a small shell script that leaves a file behind once
// its lines have run. The lines are read by the shell, as when Wine starts
// a program itself.
std::optional<StartedScript> StartScript(const std::string& lines) {
  if (!UnderWine()) return std::nullopt;
  wchar_t temp[MAX_PATH] = {}, base[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, L"qyt", 0, base)) return std::nullopt;
  // The reserved name is unique, so the names made from it by adding an ending are taken to be
  // free as well.
  const std::wstring script = std::wstring(base) + L".sh", ended = std::wstring(base) + L".end";
  const std::wstring unixScript = UnixPathOf(script), unixEnded = UnixPathOf(ended);
  StartedScript started{ended, {base, script, ended}};
  {
    // Binary mode keeps the line ends plain, since a carriage return would become part of a shell
    // command. The block closes the file before the shell opens it.
    std::ofstream out(std::filesystem::path(script), std::ios::binary);
    // The end mark has a line of its own, so it is made whatever exit code the lines before it
    // give.
    out << lines << "\n: >" << ShellQuoted(unixEnded) << "\n";
    if (!out || unixScript.empty() || unixEnded.empty()) {
      DeleteFiles(started.files);
      return std::nullopt;
    }
  }
  std::wstring command = L"Z:\\bin\\sh \"" + unixScript + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  if (!ok) {
    DeleteFiles(started.files);
    return std::nullopt;
  }
  return started;
}

}  // namespace

bool ToolsEnded() {
  for (const auto& tool : StartedTools())
    if (!Exists(tool.ended)) return false;
  return true;
}

bool StartUnixTool(const wchar_t* name, const std::wstring& args) {
  if (!UnderWine()) return false;
  // The tool starts once the one started before it has ended (the wait is
  // bounded: 30 s). Two xdotool runs side by side mix their events: the
  // second one's press of a key the first still holds is no new press, and
  // a modifier the first releases late joins the second one's keys.
  std::string lines;
  // Looking at the last tool is enough, because that one waits in turn for the tool started before
  // it.
  if (!StartedTools().empty() && !Exists(StartedTools().back().ended)) {
    const StartedScript& before = StartedTools().back();
    const std::string ended = ShellQuoted(UnixPathOf(before.ended));
    const std::string started = ShellQuoted(UnixPathOf(before.files.front()));
    // The loop gives up after 1500 rounds of 0.02 s, which is 30 s, or as soon as the earlier
    // script's first file is gone.
    lines = "n=0; while [ ! -e " + ended + " ] && [ -e " + started +
            " ] && [ $n -lt 1500 ]; do sleep 0.02; n=$((n+1)); done\n";
  }
  // The tool's path is quoted, but the arguments go in as they are, so the caller has to quote
  // what the shell must not split or expand.
  std::optional<StartedScript> tool =
      StartScript(lines + ShellQuoted(UnixPathOf(UnixTool(name))) + " " + Utf8Of(args));
  if (!tool) return false;
  StartedTools().push_back(std::move(*tool));
  return true;
}

bool WaitForUnixTools(DWORD ms) {
  auto& tools = StartedTools();
  const bool ended = PumpUntil(ToolsEnded, ms);
  for (const auto& tool : tools)
    if (Exists(tool.ended)) DeleteFiles(tool.files);
  // Entries go once their files are deleted. One left in the list would look as if it still ran,
  // because its end mark was deleted too. Tools that outlast the wait stay listed for a later
  // call.
  std::erase_if(tools, [](const StartedScript& tool) { return !Exists(tool.files.front()); });
  return ended;
}

// No result means the script did not start or did not end in time; a failing script still gives a
// result, with its exit code. The pump decides how to wait, with or without handling messages.
std::optional<UnixRun> RunUnixScript(const std::string& lines, DWORD ms, const TPumpUntil& pump) {
  if (!UnderWine()) return std::nullopt;
  // A name of its own: the files of this run are that name with endings.
  wchar_t temp[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, L"qym", 0, name)) return std::nullopt;
  const std::wstring base = name;
  const std::vector<std::wstring> files{base, base + L".out", base + L".err", base + L".code"};
  std::optional<StartedScript> script;
  // The parentheses run the lines in a subshell, so an exit among them leaves the outer script to
  // write the exit code and the end mark.
  if (!UnixPathOf(base).empty())
    script = StartScript("(\n" + lines + "\n) >" + ShellQuoted(UnixPathOf(base + L".out")) + " 2>" +
                         ShellQuoted(UnixPathOf(base + L".err")) + "\necho $? >" +
                         ShellQuoted(UnixPathOf(base + L".code")));
  std::optional<UnixRun> run;
  if (script && pump([&] { return Exists(script->ended); }, ms)) {
    run.emplace();
    run->exitCode = std::atoi(ReadFileBytes(base + L".code").c_str());
    run->output = ReadFileBytes(base + L".out");
    run->errors = ReadFileBytes(base + L".err");
  }
  // A script still running keeps its files; its run is lost anyway.
  if (run) DeleteFiles(script->files);
  DeleteFiles(files);
  return run;
}

// Runs one command line straight through sh -c, without a script file. The limit applies to each
// of the two waits, first for earlier tools and then for the command itself.
std::optional<UnixRun> RunUnixCommand(const std::wstring& command, DWORD ms, const TPumpUntil& pump) {
  // The command is placed between double quotes on the line for sh, so it may hold none of its
  // own.
  if (!UnderWine() || command.find(L'"') != std::wstring::npos) return std::nullopt;
  // After the tools started before it, as a tool started itself would run.
  if (!pump(ToolsEnded, ms)) return std::nullopt;
  // A name of its own: the files of this run are that name with endings.
  wchar_t temp[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, L"qym", 0, name)) return std::nullopt;
  const std::wstring base = name;
  const std::wstring unixBase = UnixPathOf(base);
  if (unixBase.empty() || unixBase.find(L'\'') != std::wstring::npos) {
    DeleteFileW(base.c_str());
    return std::nullopt;
  }
  // Wine gives no handle to wait for a Unix program: the shell writes the
  // exit code last, under its final name, once the command has ended.
  const std::wstring quoted = L"'" + unixBase;
  // A file written under its final name could be seen while still empty and would read as exit
  // code 0. The mv lets it appear with its content complete.
  const std::wstring script = L"(" + command + L") >" + quoted + L".out' 2>" + quoted + L".err'; echo $? >" +
                              quoted + L".part'; mv " + quoted + L".part' " + quoted + L".code'";
  std::wstring line = L"Z:\\bin\\sh -c \"" + script + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  const std::wstring codeFile = base + L".code";
  const auto hasEnded = [&] { return GetFileAttributesW(codeFile.c_str()) != INVALID_FILE_ATTRIBUTES; };
  const bool ended = started && pump(hasEnded, ms);
  std::optional<UnixRun> run;
  if (ended) {
    run.emplace();
    run->exitCode = std::atoi(ReadFileBytes(codeFile).c_str());
    run->output = ReadFileBytes(base + L".out");
    run->errors = ReadFileBytes(base + L".err");
  }
  for (const wchar_t* suffix : {L"", L".out", L".err", L".part", L".code"}) DeleteFileW((base + suffix).c_str());
  return run;
}

// For waits during which this thread's windows must not run: messages stay in the queue. The
// condition is tested at least once, even with a limit of 0.
bool WaitWithoutPumping(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done() && GetTickCount64() < end) Sleep(5);
  return done();
}

std::string XFocusName() {
  const auto run = RunUnixCommand(L"/usr/bin/xdotool getwindowfocus getwindowname", 5000, WaitWithoutPumping);
  if (!run || run->exitCode != 0) return {};
  std::string name = run->output;
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name;
}

bool HasXFocus(HWND window) {
  const uintptr_t x = XWindowOf(window);
  // The first test matters because both calls answer 0 for "none", and two zeros must not count as
  // a match.
  return x && XFocusWindow() == x;
}

uintptr_t XWindowOf(HWND window) {
  // Wine keeps the X window of each top-level window in this property.
  return reinterpret_cast<uintptr_t>(GetPropW(GetAncestor(window, GA_ROOT), L"__wine_x11_whole_window"));
}

uintptr_t XFocusWindow() {
  const auto run = RunUnixCommand(L"/usr/bin/xdotool getwindowfocus", 5000, WaitWithoutPumping);
  // A failed or late xdotool gives 0, the same as no focus.
  if (!run || run->exitCode != 0) return 0;
  return uintptr_t(std::strtoull(run->output.c_str(), nullptr, 10));
}

// Asks once and does not check the outcome; WaitForXFocus looks for the effect in its next rounds.
void OfferXFocus(HWND window) {
  if (const uintptr_t x = XWindowOf(window))
    RunUnixCommand(L"/usr/bin/xdotool windowfocus " + std::to_wstring(x), 5000, WaitWithoutPumping);
}

bool WaitForKeysTo(HWND window, DWORD ms) {
  // Each of the two waits gets the full limit, so the call can take about twice as long.
  return PumpUntil([&] { return GetForegroundWindow() == window; }, ms) && WaitForXFocus(window, ms);
}

bool WaitForXFocus(HWND window, DWORD ms, const TPumpUntil& pump) {
  const uintptr_t x = XWindowOf(window);
  // The X window is looked up once, so a window that has none yet fails at once instead of being
  // waited for. GiveXFocus looks it up anew on each try.
  if (!x) return false;
  const ULONGLONG start = GetTickCount64(), end = start + ms;
  // Zero lets the first offer pass the one-second spacing. Offers then come at about 500 ms, 1500
  // ms and so on, so they do not pile up while Wine still handles the last.
  ULONGLONG givenAt = 0;
  for (;;) {
    if (XFocusWindow() == x) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return false;
    // Wine asks X for the focus only for a window already mapped: one
    // activated as it is made visible keeps X's focus where it was (on
    // the root window, after the window that had it went, so that keys
    // reach whatever lies under the mouse). A window manager gives the
    // window in front the focus; without one, this does, after a while.
    if (now - start >= 500 && now - givenAt >= 1000 && GetForegroundWindow() == GetAncestor(window, GA_ROOT)) {
      OfferXFocus(window);
      givenAt = now;
    }
    // Wine sends its requests to X while it waits for messages.
    pump([] { return false; }, 20);
  }
}

namespace {

std::string Described(HWND window) {
  if (!window) return "none";
  char handle[32];
  std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(window));
  return std::string(handle) + " " + Utf8Of(ClassOf(window)) + " \"" + Utf8Of(TextOf(window)) + "\"";
}

}  // namespace

std::string KeyboardReport() {
  const HWND front = GetForegroundWindow();
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  // Asks the foreground window's own thread for its focus. Without such a window, or when the
  // question fails, this thread's focus is reported instead.
  const HWND focus = front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &gui) ? gui.hwndFocus
                                                                                               : GetFocus();
  const uintptr_t x = XFocusWindow();
  std::string xFocus = x ? std::to_string(x) : std::string("none");
  if (x && x == XWindowOf(front)) xFocus += " (the foreground window's)";
  else if (x) xFocus += " \"" + XFocusName() + "\"";
  return "foreground window: " + Described(front) + "; keyboard focus: " + Described(focus) + "; X focus: " + xFocus;
}

// Unlike OfferXFocus, this waits for xdotool to see the focus arrive and tries again until the
// limit. It tries at least once if the X window exists, and stops early when the window is
// destroyed.
bool GiveXFocus(HWND window, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    // X refuses the focus to a window not mapped yet, and xdotool ends at
    // once; Wine names the X window only once it has made it.
    const uintptr_t x = XWindowOf(window);
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < end ? DWORD(end - now) : 0;
    // With --sync xdotool waits until the focus has moved, which may never happen, so one run gets
    // 5 seconds at most.
    if (x && RunXdotool(L"windowfocus --sync " + std::to_wstring(x), std::min<DWORD>(left, 5000))) return true;
    if (GetTickCount64() >= end || !IsWindow(window)) return false;
    // The condition is never true: this just handles messages for 50 ms, in which Wine can create
    // and map the window.
    PumpUntil([] { return false; }, 50);
  }
}

// Repeats three steps until they hold together: bring the window to the front, give it X's focus,
// and let it handle what that caused.
bool SettleInFront(HWND window, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  // What is left of the whole limit, capped for one step: with 1500 ms left, left(2000) gives
  // 1500, and after the deadline it gives 0.
  const auto left = [&](DWORD most) {
    const ULONGLONG now = GetTickCount64();
    return std::min<DWORD>(now < end ? DWORD(end - now) : 0, most);
  };
  for (;;) {
    if (GetForegroundWindow() != window) SetForegroundWindow(window);
    if (PumpUntil([&] { return GetForegroundWindow() == window; }, left(2000)) && GiveXFocus(window, left(5000))) {
      DWORD_PTR answer = 0;
      // WM_NULL does nothing, but its answer shows that the window's thread is handling messages
      // again. The focus may have moved meanwhile, so both kinds are checked once more afterwards.
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, left(5000), &answer);
      if (GetForegroundWindow() == window && HasXFocus(window)) return true;
    }
    if (!left(1) || !IsWindow(window)) return false;
  }
}

bool RunXdotool(const std::wstring& args, DWORD ms) {
  const std::optional<UnixRun> run = RunUnixCommand(L"/usr/bin/xdotool " + args, ms);
  return run && run->exitCode == 0;
}

bool TypeWithRetries(const std::wstring& text, const std::function<void()>& clear,
                     const std::function<bool()>& arrived, const TPumpUntil& pump, int keyDelay) {
  // The text goes through a file: a command line would not keep it whole.
  const std::wstring path = OwnTempFile(L"qyt");
  const std::wstring unixPath = path.empty() ? std::wstring() : UnixPathOf(path);
  if (unixPath.empty() || unixPath.find(L'\'') != std::wstring::npos) {
    if (!path.empty()) DeleteFileW(path.c_str());
    return false;
  }
  {
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out << WideStringToUTF8(std::u16string(text.begin(), text.end()));
  }
  // The characters beyond the keymap are put on keys of their own for the
  // whole text: xdotool then maps no key while Wine reads it.
  const CharacterKeys keys(text, pump);
  if (!keys.Problem().empty())
    std::fprintf(stderr, "typing \"%s\" with keys mapped on the fly: %s\n", Utf8Of(text).c_str(),
                 keys.Problem().c_str());
  bool typed = false;
  for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
    if (attempt > 0)
      // Said, so that a run shows how often typing needed another try.
      std::fprintf(stderr, "typing \"%s\" again (try %d): it stopped short\n", Utf8Of(text).c_str(), attempt + 1);
    // What a stopped try left in the field would otherwise stand before the new text.
    clear();
    const std::wstring command =
        L"/usr/bin/xdotool type --delay " + std::to_wstring(keyDelay) + L" --file '" + unixPath + L"'";
    const std::optional<UnixRun> run = RunUnixCommand(command, 30000, pump);
    // Only text that stopped short is typed again; when xdotool itself fails or does not end in
    // time, the loop is left.
    if (!run || run->exitCode != 0) break;
    // The end of xdotool says that the keys were sent, not that the window has read them, so the
    // text gets another 1.5 seconds to arrive.
    typed = pump(arrived, 1500);
  }
  DeleteFileW(path.c_str());
  return typed;
}

TrustedRootCertificate::TrustedRootCertificate(const std::string& der) : der_(der) {
  if (der.empty()) return;
  // The current user's store can be changed without administrator rights.
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return;
  added_ = CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                            DWORD(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
  CertCloseStore(root, 0);
}

TrustedRootCertificate::~TrustedRootCertificate() {
  if (!added_) return;
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return;
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der_.data()),
                                                       DWORD(der_.size()));
  if (wanted) {
    // Deleting a certificate from the store also frees its context, even on failure, so only the
    // one made for the comparison is freed below.
    if (PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr))
      CertDeleteCertificateFromStore(found);
    CertFreeCertificateContext(wanted);
  }
  CertCloseStore(root, 0);
}

bool XDrag(POINT from, POINT to, int steps) {
  // The whole drag is one xdotool command, so the button stays down within a single run and the
  // pauses do not depend on starting processes.
  std::wstring command = L"mousemove --sync " + std::to_wstring(from.x) + L" " + std::to_wstring(from.y) +
                         L" sleep 0.2 mousedown 1 sleep 0.2";
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the points even and ends exactly on the target: from 100
    // to 200 in 4 steps gives 125, 150, 175 and 200. With 0 steps the loop is skipped and nothing
    // is divided.
    const int x = from.x + (to.x - from.x) * i / steps;
    const int y = from.y + (to.y - from.y) * i / steps;
    command += L" mousemove --sync " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" sleep 0.05";
  }
  // The pause before the release gives the window under the pointer time to react to the last
  // move. With 10 steps the pauses add up to 1.4 s, well within the limit.
  command += L" sleep 0.3 mouseup 1 sleep 0.2";
  return RunXdotool(command, 60000);
}

}  // namespace qym::test
