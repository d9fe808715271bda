/*
 * Starts the system's notepad as a process of its own, reads its text and focus through window
 * handles, and sends keys and clicks to the X display through xdotool. The constructor finds the
 * window, then its edit, then brings both to the front; the other methods work on those two
 * handles, so a test looks at Ready first. Text questions give up after two seconds, so that a
 * hung notepad fails a test instead of blocking it. Waiting means asking again through PumpUntil
 * until the state is there or the time is over. The free functions build phrase-file elements,
 * find menu and child windows, and take a file dialog from its focus to Enter.
 */
#include "notepad_target.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "paste_harness.h"

namespace qym::test {

namespace {

constexpr DWORD kWait = 10000;

std::wstring NotepadPath() {
  wchar_t dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + L"\\notepad.exe";
}

}  // namespace

// Each stage needs the one before it: process, window, edit, focus. The first stage that fails
// leaves ready_ false, and problem_ names it.
Notepad::Notepad() : process_(NotepadPath(), L"") {
  const ULONGLONG start = GetTickCount64();
  if (!process_.Started()) {
    problem_ = "notepad could not be started (system error " + std::to_string(process_.StartError()) + ")";
    return;
  }
  window_ = WaitForWindow(L"Notepad", process_.Id(), kWait);
  // The edit is looked for repeatedly, because the window can be seen before its child exists.
  if (window_) PumpUntil([&] { return (edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr)) != nullptr; }, kWait);
  // Apart from where the tool bars stand: without a window manager the
  // window in front covers even topmost windows.
  if (window_) SetWindowPos(window_, nullptr, 560, 420, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  ready_ = edit_ && Activate();
  if (ready_) return;
  // An ended process is looked at first: it has no window either, and "showed no window" would
  // hide its exit status.
  const std::string after = " after " + std::to_string(GetTickCount64() - start) + " ms";
  if (process_.ExitCode() != STILL_ACTIVE)
    problem_ = "notepad ended with status " + std::to_string(process_.ExitCode()) + after;
  else if (!window_)
    problem_ = "notepad showed no window" + after;
  else if (!edit_)
    problem_ = "notepad's window has no edit" + after;
  else
    problem_ = "notepad did not come to the front with the keyboard" + after + "; " + KeyboardReport();
}

Notepad::~Notepad() {
  if (window_) {
    // A changed text would ask whether to save it.
    SendMessageTimeoutW(edit_, WM_SETTEXT, 0, LPARAM(L""), SMTO_ABORTIFHUNG, 2000, nullptr);
    SendMessageTimeoutW(edit_, EM_SETMODIFY, FALSE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
    // Posted, not sent, so that the wait below has its own bound however long notepad takes to
    // close.
    PostMessageW(window_, WM_CLOSE, 0, 0);
  }
  process_.WaitForExit(kWait);
}

bool Notepad::Activate() { return ActivateWithFocus(window_, edit_, kWait); }

bool Notepad::HasKeyboard() const { return HasKeyboardFocus(window_, edit_); }

RECT Notepad::Caret() const { return CaretOnScreen(window_); }

std::wstring Notepad::Text() const {
  // Room for 511 characters and the terminator; a longer text comes back cut, and Contents is the
  // one to use for it.
  wchar_t buffer[512] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(edit_, WM_GETTEXT, 512, LPARAM(buffer), SMTO_ABORTIFHUNG, 2000, &length))
    return L"<no answer>";
  return std::wstring(buffer, length);
}

bool Notepad::WaitForText(const std::wstring& text, DWORD ms) const {
  return PumpUntil([&] { return Text() == text; }, ms);
}

std::u16string Notepad::Contents() const { return ControlText(edit_); }

bool Notepad::WaitForText(std::u16string_view text, DWORD ms) const {
  return PumpUntil([&] { return Contents() == text; }, ms);
}

RECT Notepad::CaretBefore(size_t index) const {
  DWORD_PTR at = 0;
  if (!SendMessageTimeoutW(edit_, EM_POSFROMCHAR, index, 0, SMTO_ABORTIFHUNG, 2000, &at) || LONG_PTR(at) == -1)
    return {};
  // The halves are signed, as a character scrolled out above or to the left has negative
  // coordinates: 0xFFF0 is -16 through short, but would be 65520 without it.
  POINT p{short(LOWORD(at)), short(HIWORD(at))};
  ClientToScreen(edit_, &p);
  // One pixel wide and high, which tells a found place from the empty rectangle returned above
  // when there is no answer or no such character.
  return {p.x, p.y, p.x + 1, p.y + 1};
}

bool Notepad::WaitForFront(DWORD ms) const {
  return PumpUntil([&] { return GetForegroundWindow() == window_; }, ms);
}

void Notepad::SetText(const std::u16string& text) {
  SendMessageTimeoutW(edit_, WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_ABORTIFHUNG, 2000, nullptr);
}

bool Notepad::WaitWhileChanging(const std::u16string& text, DWORD stillMs) const {
  return WaitWhileTextChanges(edit_, text, stillMs);
}

bool Notepad::WaitWhileTextOrKeysMove(const std::u16string& text, DWORD stillMs) const {
  // The qualified name is needed: inside the class the plain one means this method, which hides
  // the free function.
  return qym::test::WaitWhileTextOrKeysMove(edit_, text, stillMs);
}

bool Notepad::HideScrollBars() {
  ShowScrollBar(edit_, SB_BOTH, FALSE);
  // Judged by the edit's style bits, not by what ShowScrollBar returned.
  return (GetWindowLongPtrW(edit_, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) == 0;
}

std::string Notepad::Describe() const {
  const std::wstring t = Text();
  wchar_t name[64] = {};
  GetClassNameW(GetForegroundWindow(), name, 64);
  std::string text;
  for (wchar_t c : t) text += c == L'\r' ? std::string("\\r") : c == L'\n' ? std::string("\\n") : std::string(1, char(c));
  return (problem_.empty() ? std::string() : problem_ + "; ") + "text: [" + text + "] foreground: " + std::string(name, name + wcslen(name)) +
         (HasKeyboard() ? " (notepad's edit has the keyboard)" : " (notepad's edit lost the keyboard)");
}

std::vector<HWND> MenuWindows(DWORD process) { return VisibleWindowsOf(L"TExForm.UnicodeClass", process); }

HWND OneMenuWindow(DWORD process, DWORD ms) {
  std::vector<HWND> menus;
  // The condition's last run filled `menus`, so after success it holds exactly the one window.
  return PumpUntil([&] { return (menus = MenuWindows(process)).size() == 1; }, ms) ? menus[0] : nullptr;
}

// Only the height is compared, within 4 pixels. With a caret from 420 to 436, a menu starting at
// 438 passes as below it and one ending at 417 as above it; one from 445 to 600 does neither.
std::string MenuBesideCaret(HWND menu, const Notepad& notepad) {
  const RECT caret = notepad.Caret();
  const RECT r = RectOf(menu);
  RECT overlap;
  if (IntersectRect(&overlap, &r, &caret)) return "the menu covers the caret";
  // Below the caret's line, or above it when the mouse pointer rests
  // where it would stand below.
  if (std::abs(r.top - caret.bottom) > 4 && std::abs(r.bottom - caret.top) > 4)
    return "the menu from " + std::to_string(r.top) + " to " + std::to_string(r.bottom) +
           " stands neither below nor above the caret from " + std::to_string(caret.top) + " to " +
           std::to_string(caret.bottom);
  return {};
}

RECT RectOf(HWND window) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  return r;
}

// The name is encoded here, while `inner` goes in as it is and must already be XML.
std::string FolderXml(const std::u16string& name, const std::string& inner) {
  return "<folder><description>" + Base64Utf8(name) + "</description>\r\n" + inner + "</folder>\r\n";
}

std::string NamedPhraseXml(const std::u16string& name, const std::u16string& text, const std::string& more) {
  return "<phrase><description>" + Base64Utf8(name) + "</description><text>" + Base64Utf8(text) + "</text>\r\n" +
         more + "</phrase>\r\n";
}

std::string AutotextXml(const std::u16string& autotext) { return "<autotext>" + Base64Utf8(autotext) + "</autotext>\r\n"; }

std::string ShortcutXml(char key, int modifiers) {
  // With the default modifiers 'Q' gives 3072 + 81 = 3153. Letters must be capitals, whose
  // character codes are also their virtual key codes.
  return "<shortcut>" + std::to_string(modifiers + key) + "</shortcut>\r\n";
}

bool XdoAndWait(const std::wstring& args) {
  const std::optional<UnixRun> run = RunUnixCommand(L"xdotool " + args, 30000);
  return run && run->exitCode == 0;
}

bool ChooseFile(DWORD process, HWND except, const std::wstring& path, DWORD ms) {
  // Says in the test's output what it saw when it fails.
  const auto said = [&](const std::string& what, HWND window) {
    // The result is false in each case, so that a failing step can report and return in one
    // statement.
    std::printf("choosing the file %s: %s; window %p \"%s\" of class %s; %s\n", Utf8Of(path).c_str(), what.c_str(),
                static_cast<void*>(window), Utf8Of(TextOf(window)).c_str(), Utf8Of(ClassOf(window)).c_str(),
                KeyboardReport().c_str());
    std::fflush(stdout);
    return false;
  };
  HWND dialog = WaitForOtherWindow(process, except, ms);
  if (!dialog) return said("no other window of the program came to the front", GetForegroundWindow());
  // #32770 is the window class the system gives its dialog boxes.
  if (ClassOf(dialog) != L"#32770") return said("the window in front is no dialog", dialog);
  // xdotool's keys go to whatever holds the X focus, so this comes before the first key.
  if (!GiveXFocus(dialog)) return said("the dialog did not get the keyboard", dialog);
  GUITHREADINFO info{};
  // GetGUIThreadInfo refuses a structure whose size is not set.
  info.cbSize = sizeof info;
  HWND box = nullptr;
  PumpUntil(
      [&] {
        // The box is whichever control has the focus in the dialog's own thread; the dialog is not
        // searched for it.
        box = GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) ? info.hwndFocus : nullptr;
        return box != nullptr;
      },
      ms);
  if (!box) return said("no control of the dialog has the keyboard", dialog);
  const auto clear = [] { XdoAndWait(L"key ctrl+a BackSpace"); };
  const auto arrived = [&] { return TextOf(box) == path; };
  clear();
  // xdotool types a character beyond the keyboard's layout through a key
  // it maps for the moment, which Wine often misses: such a name is
  // pasted, as a user may paste it.
  const bool typable = std::all_of(path.begin(), path.end(), [](wchar_t c) { return c < 0x80; });
  bool entered = false;
  if (typable) {
    entered = TypeWithRetries(path, clear, arrived, PumpUntil, 30);
  } else if (SetClipboardText(std::u16string(path.begin(), path.end()))) {
    // Each attempt empties the box first, so that a late or partial paste does not join the next
    // one.
    for (int attempt = 0; attempt < 5 && !entered; ++attempt) {
      clear();
      entered = XdoAndWait(L"key ctrl+v") && PumpUntil(arrived, 1500);
    }
  }
  if (!entered) return said("the name box holds \"" + Utf8Of(TextOf(box)) + "\"", dialog);
  if (!XdoAndWait(L"key Return")) return said("xdotool failed", dialog);
  // A destroyed window counts as not visible too, so hiding and closing both end the wait.
  if (!PumpUntil([&] { return !IsWindowVisible(dialog); }, ms)) return said("the dialog stayed after Enter", dialog);
  return true;
}

bool FirstIconPoint(POINT& point) {
  HWND tray = nullptr;
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t title[64] = {};
        GetWindowTextW(w, title, 64);
        // TRUE goes on to the next window; the match is stored through `p` and FALSE ends the
        // search.
        if (!IsWindowVisible(w) || lstrcmpW(title, L"Wine System Tray") != 0) return TRUE;
        *reinterpret_cast<HWND*>(p) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&tray));
  if (!tray) return false;
  // Half a small icon and 2 pixels more from the client area's corner: 10, 10 with 16-pixel icons.
  point = {GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
  return ClientToScreen(tray, &point) != FALSE;
}

bool ClickAt(POINT p, int button) {
  return XdoAndWait(L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" click " +
                    std::to_wstring(button));
}

HWND OneVisibleChild(HWND parent, const std::wstring& prefix, DWORD ms) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        const std::vector<HWND> all = VisibleChildren(parent, prefix);
        // Set anew at each look, so that a child that has gone, or got a second beside it, is not
        // returned after the time is over.
        found = all.size() == 1 ? all.front() : nullptr;
        return found != nullptr;
      },
      ms);
  return found;
}

}  // namespace qym::test
