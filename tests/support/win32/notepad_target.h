// The system's notepad as the program a user types into, the menu windows
// of the program read from outside, phrase-file elements for folders and
// named phrases, and X keyboard events that have reached the display
// before the test goes on.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/win32/win32_support.h"

namespace qym::test {

// Notepad of the Wine prefix, in front with its edit focused.
class Notepad {
 public:
  Notepad();
  ~Notepad();
  Notepad(const Notepad&) = delete;
  Notepad& operator=(const Notepad&) = delete;

  bool Ready() const { return ready_; }
  HWND Window() const { return window_; }
  bool Activate();
  // Notepad is in front and its edit has the keyboard focus.
  bool HasKeyboard() const;
  // The caret on the screen.
  RECT Caret() const;
  std::wstring Text() const;
  bool WaitForText(const std::wstring& text, DWORD ms = 15000) const;
  // The whole text, however long.
  std::u16string Contents() const;
  // Until the whole text is `text`.
  bool WaitForText(std::u16string_view text, DWORD ms = 15000) const;
  // The caret's place in front of the character `index` on the screen, as
  // the edit places it (the caret itself is gone once the focus left).
  RECT CaretBefore(size_t index) const;
  // Until notepad is the foreground window.
  bool WaitForFront(DWORD ms = 15000) const;
  void SetText(const std::u16string& text);
  // Waits until notepad shows `text`, as long as its text keeps changing:
  // on a loaded machine keys take their time, and only a notepad whose
  // text stood still for `stillMs` has stopped receiving them. True when
  // it shows `text` in the end.
  bool WaitWhileChanging(const std::u16string& text, DWORD stillMs) const;
  // The same as long as keys typed are still on their way to it
  // (`WaitWhileTextOrKeysMove`).
  bool WaitWhileTextOrKeysMove(const std::u16string& text, DWORD stillMs) const;
  // Takes the edit's scroll bars away; its text still scrolls with the
  // caret. Wine repaints a scroll bar that shows at every character typed,
  // and that was more than half of what each key cost notepad. True once
  // both are gone.
  bool HideScrollBars();
  // Its text and who has the keyboard; first, why it is not ready.
  std::string Describe() const;

 private:
  Process process_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  bool ready_ = false;
  // Why it is not ready.
  std::string problem_;
};

// The visible menu windows of a process, top-level only.
std::vector<HWND> MenuWindows(DWORD process);
// Waits until the process shows exactly one menu window; none after `ms`.
HWND OneMenuWindow(DWORD process, DWORD ms);
RECT RectOf(HWND window);
// Empty when the menu window stands just below notepad's caret (or just
// above it: the menu keeps clear of the mouse pointer) without covering
// it; otherwise what is wrong.
std::string MenuBesideCaret(HWND menu, const Notepad& notepad);

// Elements of a phrase file: a folder with its further elements (`inner`:
// children, autotext, hotkey...) and a phrase with its description, text
// and further elements.
std::string FolderXml(const std::u16string& name, const std::string& inner);
std::string NamedPhraseXml(const std::u16string& name, const std::u16string& text, const std::string& more = {});
// "<autotext>...</autotext>" of a text.
std::string AutotextXml(const std::u16string& autotext);
// "<shortcut>...</shortcut>", a hotkey as phrase files keep it: Ctrl 0x400,
// Alt 0x800, the key.
std::string ShortcutXml(char key, int modifiers = 0x0C00);

// The screen point of the first icon of Wine's tray window, which holds
// the icons when the display has none; false while none shows.
bool FirstIconPoint(POINT& point);

// Runs xdotool with the arguments and waits until it has ended, so that its
// events have reached the X display; false when it failed or hung.
bool XdoAndWait(const std::wstring& args);
// The file dialog of the process (a window other than `except`) in front:
// the path typed into its file name box (which has the keyboard; a path
// beyond ASCII is pasted), then Enter; true once the dialog has gone, else
// false with what it saw in the test's output.
bool ChooseFile(DWORD process, HWND except, const std::wstring& path, DWORD ms = 20000);
// A click of a mouse button (1 left, 3 right) at a point of the screen.
bool ClickAt(POINT p, int button = 1);
// The one visible child window of `parent` whose class starts with
// `prefix`, once there is exactly one (none after `ms`).
HWND OneVisibleChild(HWND parent, const std::wstring& prefix, DWORD ms = 20000);

}  // namespace qym::test
