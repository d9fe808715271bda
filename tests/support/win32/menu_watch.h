// What a menu of another process shows while the keyboard walks it: which
// entry is highlighted, and whether the menu is open at all.
//
// A menu of another process keeps its entries to itself (its HMENU answers
// only there, and Wine sends no accessibility event as an entry is
// highlighted), so a test that walks it key by key could only guess, after
// a fixed time, where a key left the highlight. MenuWatch puts a message
// hook of its own library (qym_menu_watch.dll) on the thread that owns the
// menu: the library, loaded by the system into the watched process, copies
// each WM_MENUSELECT's entry text, and each entry into or exit from the
// menu loop, into memory the test reads. A test then presses a key once
// the highlight is where the last key should have left it, and says what
// it saw when it is not.
#pragma once

#include <windows.h>

#include <string>

namespace qym::test {

// The memory the hook library and the test share, named after the watched
// process: "QymMenuWatch.<process id>".
struct MenuWatchState {
  // Counts the changes; odd while the library writes one.
  volatile LONG changes;
  // 1 inside the menu loop (WM_ENTERMENULOOP), 0 after WM_EXITMENULOOP.
  volatile LONG inMenuLoop;
  // The highlighted entry's text as the menu holds it ("&Forum"), empty
  // when none is (the menu closed).
  wchar_t highlighted[128];
};

inline std::wstring MenuWatchName(DWORD processId) {
  return L"QymMenuWatch." + std::to_wstring(processId);
}

class MenuWatch {
 public:
  // Watches the menus of the thread that owns `window` (a window of
  // another process).
  explicit MenuWatch(HWND window);
  ~MenuWatch();
  MenuWatch(const MenuWatch&) = delete;
  MenuWatch& operator=(const MenuWatch&) = delete;

  // Empty once the hook is set; else why it is not.
  const std::string& Problem() const { return problem_; }
  // The highlighted entry's text without its "&" and shortcut ("Forum");
  // empty when none is.
  std::wstring Highlighted() const;
  bool InMenuLoop() const;
  // What the watch saw last, for a failure message: the entry and whether
  // the menu loop ran.
  std::string Describe() const;

 private:
  HANDLE mapping_ = nullptr;
  MenuWatchState* state_ = nullptr;
  HMODULE library_ = nullptr;
  HHOOK hook_ = nullptr;
  std::string problem_;
};

}  // namespace qym::test
