// Helpers of the Win32 tests: starting the program and other processes,
// pumping messages, the test's own folder.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qym::test {

// The folder of the test executable, where the program and its libraries
// are built too (with a trailing "\").
std::wstring BinDir();

// A started process; ended (if still running) and closed on destruction.
class Process {
 public:
  Process(const std::wstring& exe, const std::wstring& args);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  // The system's error code when the process could not be started.
  DWORD StartError() const { return startError_; }
  HANDLE Handle() const { return info_.hProcess; }
  DWORD Id() const { return info_.dwProcessId; }
  // Waits for the end while pumping this thread's messages; false when the
  // process is still running after `ms`. The box a program started with
  // "-debug" shows at its end when it logged errors is answered with OK.
  bool WaitForExit(DWORD ms);
  DWORD ExitCode() const;
  // The text of that box when it showed (empty when it did not).
  const std::wstring& EndOfRunBox() const { return endOfRunBox_; }

 private:
  PROCESS_INFORMATION info_{};
  DWORD startError_ = 0;
  std::wstring endOfRunBox_;
};

// The program in a folder of its own with only the given files of the
// build folder beside it (paths relative to the build folder, kept under
// their file names); removed with the object.
class ProgramCopy {
 public:
  explicit ProgramCopy(std::vector<std::wstring> files);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  bool Copied() const { return copied_; }
  std::wstring Program() const { return dir_ + L"quillorymatic.exe"; }

 private:
  std::wstring dir_;
  std::vector<std::wstring> names_;
  bool copied_ = false;
};

// Pumps this thread's messages until `done` is true or `ms` passed; returns
// `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD ms);
// The user reads a question the program asks during an output before
// answering it: the keys of a run typed on through its appearance are the
// target's until a pause of 1.5 s in the typing. Pumps this thread's
// messages until a little more than that has passed since `shownAt`
// (GetTickCount64 when the question showed).
void PauseAsAUserReading(ULONGLONG shownAt);
// A way of pumping this thread's messages while waiting (PumpUntil, or a
// test's own that handles dialog keys as its forms do).
using TPumpUntil = std::function<bool(const std::function<bool()>& done, DWORD ms)>;

// Finds a top-level window of the class owned by the process, waiting up to
// `ms` for it to appear.
HWND WaitForWindow(const wchar_t* className, DWORD processId, DWORD ms);
// A visible dialog box (a message box among them) of the process with the
// caption, waiting up to `ms` for it to show.
HWND WaitForBox(const wchar_t* caption, DWORD processId, DWORD ms);
// The visible top-level windows of `className` of a process, in z-order.
std::vector<HWND> VisibleWindowsOf(const wchar_t* className, DWORD processId);
// Windows of another process as a test reads them: the class name, the
// text (WM_GETTEXT, not waiting on a hung window), the centre on the
// screen, and the visible child windows whose class starts with `prefix`
// (the layer's windows are "<class>.UnicodeClass"), in z-order.
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);
POINT CentreOf(HWND window);
std::vector<HWND> VisibleChildren(HWND parent, const std::wstring& prefix);
// The edits of the editor's shown detail frame, in creation order: the
// visible edits of the main window right of the tree (the quick search's
// field lies under the tree).
std::vector<HWND> FrameEdits(HWND main, HWND tree);
// The visible children of `main` whose class starts with `prefix` and that
// stand under the tree, within its width: the quick search's controls.
std::vector<HWND> ChildrenUnderTree(HWND main, HWND tree, const std::wstring& prefix);
// The foreground window once it is a visible top-level window of the
// process other than `except`; none after `ms`.
HWND WaitForOtherWindow(DWORD processId, HWND except, DWORD ms = 20000);
// A menu of the system's (a popup or context menu) shows.
bool WaitForSystemMenu(DWORD ms = 20000);
// `window` is in the foreground and `control` has its keyboard focus.
bool HasKeyboardFocus(HWND window, HWND control);
// Waits, pumping this thread's messages, until `control` of the top-level
// `window` (of any process) has the keyboard for real X keys: the window in
// front, the control focused, X's focus on the window (WaitForXFocus). A
// click or a key that moves the focus takes effect a while after xdotool
// sent it; keys typed before then go elsewhere.
bool WaitForKeyboard(HWND window, HWND control, DWORD ms = 20000);
// The caret of `window`'s thread in screen pixels (all 0 without one).
RECT CaretOnScreen(HWND window);

// A window of this process for messages sent to a test: the class is
// registered under `className` with `proc`, the window is message-only, or
// a small top-level window when `topLevel` (one other programs can find).
// `owner`, when given, is kept in the window's GWLP_USERDATA.
HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, const wchar_t* title, bool topLevel,
                      void* owner = nullptr);

// The performance counter in milliseconds.
double NowMs();

// A low-level keyboard hook of this thread that shows `onKeyDown` every key
// going down (the performance counter in ms when it came). The system asks
// the hooks set last first: one set before another program's sees the keys
// that program's hook lets pass. One at a time per process; this thread
// must pump its messages for it to be called.
class KeyDownWatch {
 public:
  // `afterNext`, when given, sees each key going down again once the hooks
  // after this one had it, with their answer (nonzero: one kept it from
  // the windows); the system hands the key to a window after it returns.
  explicit KeyDownWatch(std::function<void(const KBDLLHOOKSTRUCT&, double)> onKeyDown,
                        std::function<void(const KBDLLHOOKSTRUCT&, LRESULT)> afterNext = nullptr);
  ~KeyDownWatch();
  KeyDownWatch(const KeyDownWatch&) = delete;
  KeyDownWatch& operator=(const KeyDownWatch&) = delete;
  bool Set() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);
  std::function<void(const KBDLLHOOKSTRUCT&, double)> onKeyDown_;
  std::function<void(const KBDLLHOOKSTRUCT&, LRESULT)> afterNext_;
  HHOOK hook_ = nullptr;
};

// Brings `window` to the foreground with `control` focused, and X's
// keyboard focus on it where real X keys are typed (xdotool under Wine),
// pumping this thread's messages up to `ms`; true when all hold.
bool ActivateWithFocus(HWND window, HWND control, DWORD ms);

// The clipboard's Unicode text as another program sees it: "<busy>" when
// the clipboard cannot be opened, "<none>" when it holds no text.
std::u16string ClipboardText();
// Puts Unicode text on the clipboard as another program does.
bool SetClipboardText(const std::u16string& text);

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

std::wstring DesktopDir();

// True when the tests run under Wine.
bool UnderWine();

// The lines of a settings file that keep the program's discovery of phrase
// servers and its update check on the loopback: every settings file a test
// gives the program has them (the settings' defaults ask the whole network
// and the maker's service).
std::string LoopbackNetworkSettings();
// A program of the X display Wine runs on ("xdotool"...), by its Windows
// path; whether it is there (only ever under Wine); starting it. Tests wait
// for what a tool does; every test ends by waiting for the tools it started
// (WaitForUnixTools), so keys typed late never reach the next test. A tool
// starts once the one started before it has ended, and RunUnixCommand once
// all have: the keys of two xdotool runs never mix.
std::wstring UnixTool(const wchar_t* name);
// The Unix path of a Windows path, through Wine's own conversion; empty
// when there is none.
std::wstring UnixPathOf(const std::wstring& path);
// A new empty file of its own in the temporary folder of the Wine prefix
// (empty when none can be made). The prefix is the run's own: a name under
// the Unix /tmp made of the Windows process id is not, since every prefix
// counts its process ids alike and other runs on the machine use the same.
std::wstring OwnTempFile(const wchar_t* prefix);
// UTF-8 of a wide text.
std::string Utf8Of(const std::wstring& text);
bool HasUnixTool(const wchar_t* name);
bool StartUnixTool(const wchar_t* name, const std::wstring& args);
// Pumps this thread's messages until every tool started so far has ended, or
// `ms` passed; false when some still run.
bool WaitForUnixTools(DWORD ms);
// Every tool started so far has ended (its keys are all sent).
bool ToolsEnded();

// The name of the X window that has the keyboard focus of the X display
// ("" when none can be told).
std::string XFocusName();
// The X window Wine shows the top-level `window` in (0 for none).
uintptr_t XWindowOf(HWND window);
// The X window that has the keyboard focus of the X display (0 when none
// can be told). Asks X without pumping this thread's messages, so it may
// be asked from inside a timer or a modal loop.
uintptr_t XFocusWindow();
// Asks X to give its keyboard focus to the X window of the top-level
// `window`, as a window manager does for the window in front; neither
// waits for X nor pumps this thread's messages.
void OfferXFocus(HWND window);
// Waits, pumping with `pump`, until X's keyboard focus is on the X window
// of the top-level `window`. Wine asks X for the focus when a window comes
// to the front and X moves it later: keys sent before then reach the window
// that had it, and keys held down then are read into the new window's
// keyboard state as pressed before it came. A window in front that X does
// not give the focus within half a second gets it from here, as a window
// manager would give it.
bool WaitForXFocus(HWND window, DWORD ms = 5000, const TPumpUntil& pump = PumpUntil);
// The top-level `window` is in front with X's keyboard focus: keys typed
// now reach the control it focused.
bool WaitForKeysTo(HWND window, DWORD ms = 20000);
// What a test saw of the keyboard, for failure messages: the foreground
// window, the window that has the keyboard focus of its thread and what it
// holds, and the window with X's keyboard focus.
std::string KeyboardReport();
// The X window Wine shows the top-level `window` in has the X keyboard
// focus: X keys typed now reach it.
bool HasXFocus(HWND window);
// Gives the X keyboard focus to the X window Wine shows the top-level
// `window` in, and waits until X has done it. Without a window manager X
// does not move its focus when the window that had it goes: it falls back to
// the root window, while Windows already shows another window in front, and
// real X keys typed then reach no window at all. A window Wine shows but has
// yet to map in X (a busy machine) is refused the focus: it is asked again
// until it is mapped, up to `ms`.
bool GiveXFocus(HWND window, DWORD ms = 15000);
// Brings the top-level `window` (of any process) to the front with X's
// keyboard focus, and waits until both still hold once its thread has read
// what X told it meanwhile (it answers a message): real X keys typed then
// reach it. Without a window manager a window that closed a moment ago
// (a message box) leaves X's notices of the focus it took and gave up
// still to be read, and Wine, reading one after the window behind had come
// back to the front, hands the front to the desktop window: the window
// keeps X's focus, but its keys go to the desktop. Such a window is
// brought back to the front, up to `ms`.
bool SettleInFront(HWND window, DWORD ms = 30000);

// How a Unix command line ended: its exit code and what it printed.
struct UnixRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
};
// Runs lines of the Unix shell (only ever under Wine) and waits, pumping
// this thread's messages, until they have run. Empty when they could not be
// started or had not ended after `ms`. `pump` pumps the messages meanwhile
// (PumpUntil by default; a test of the window layer's forms hands its own,
// so hints and dialog keys see them).
std::optional<UnixRun> RunUnixScript(const std::string& lines, DWORD ms, const TPumpUntil& pump = PumpUntil);
// One command line of the Unix shell (it holds no double quote), run by
// `sh -c` without a script file: the tray menu's real-X test loses its
// target when its xdotool runs go through a script file instead.
std::optional<UnixRun> RunUnixCommand(const std::wstring& command, DWORD ms, const TPumpUntil& pump = PumpUntil);
// Waits for `done` without pumping this thread's messages (a TPumpUntil),
// for what X answers without this thread, or while this thread's X events
// must wait.
bool WaitWithoutPumping(const std::function<bool()>& done, DWORD ms);
// Runs xdotool of the X display with `args` (no double quote in them) and
// waits, pumping this thread's messages, until it has sent all its events;
// false when it could not run or failed.
bool RunXdotool(const std::wstring& args, DWORD ms = 30000);
// Presses the left button at `from`, moves to `to` in steps and releases
// it there, with real X events; pumps this thread's messages meanwhile.
bool XDrag(POINT from, POINT to, int steps = 12);
// Types `text` with real X keys into what has the keyboard, `keyDelay` ms
// apart. The characters outside the keymap are put on keys of their own
// first (CharacterKeys, once Wine in this process has read them): left to
// xdotool, each would be mapped on the fly just before its press and taken
// back just after, and Wine, which reads the keymap when it handles X's
// notice of the change and translates the key later still, loses it on a
// busy machine. A key press reaches any program after the notice, so a
// target in another process reads the same keys. A text that stops short
// all the same is typed again, after `clear`, until `arrived` holds (five
// tries); each new try is said on stderr.
bool TypeWithRetries(const std::wstring& text, const std::function<void()>& clear,
                     const std::function<bool()>& arrived, const TPumpUntil& pump = PumpUntil,
                     int keyDelay = 40);

// A certificate (DER form) among the current user's trusted roots while the
// object lives: a test's web server with HTTPS is then trusted by the
// program's TLS, in this process and in the programs it starts.
class TrustedRootCertificate {
 public:
  explicit TrustedRootCertificate(const std::string& der);
  ~TrustedRootCertificate();
  TrustedRootCertificate(const TrustedRootCertificate&) = delete;
  TrustedRootCertificate& operator=(const TrustedRootCertificate&) = delete;
  bool Added() const { return added_; }

 private:
  std::string der_;
  bool added_ = false;
};

// Environment variables of the test process (which the program inherits),
// put back when the object goes.
class EnvironmentScope {
 public:
  void Set(const wchar_t* name, const std::wstring& value) {
    wchar_t before[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, before, 1024);
    saved_.push_back({name, n ? std::optional<std::wstring>(before) : std::nullopt});
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~EnvironmentScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

}  // namespace qym::test
