// What the drag-and-drop tests under Wine share: a window of the test's
// own that starts a drag when the mouse goes down on it, WordPad started
// beside it, and real X drags from one point to another.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "support/win32/peer_program.h"
#include "support/win32/win32_support.h"

namespace qym::test {

// A top-level window at a place of the screen; `onMouseDown` runs when
// the left button goes down on it (a drag source starts its drag there).
class TDragWindow {
 public:
  TDragWindow(const wchar_t* title, RECT place, std::function<void()> onMouseDown = {});
  ~TDragWindow();
  TDragWindow(const TDragWindow&) = delete;
  TDragWindow& operator=(const TDragWindow&) = delete;
  HWND Handle() const { return window_; }
  POINT Centre() const;
  int MouseDowns() const { return mouseDowns_; }
  // Scroll messages the window received (it moves its vertical bar by a
  // line for each).
  int VerticalScrolls() const { return verticalScrolls_; }
  int HorizontalScrolls() const { return horizontalScrolls_; }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  std::function<void()> onMouseDown_;
  int mouseDowns_ = 0;
  int verticalScrolls_ = 0;
  int horizontalScrolls_ = 0;
};

// Wine's WordPad, started with its window at `place`.
class TWordPad {
 public:
  explicit TWordPad(RECT place);
  bool Started() const { return editor_ != nullptr; }
  HWND Frame() const { return frame_; }
  HWND Editor() const { return editor_; }
  std::u16string Text() const;
  POINT EditorPoint(int dx, int dy) const;

 private:
  Process process_;
  HWND frame_ = nullptr;
  HWND editor_ = nullptr;
};

// The names of the window properties of a window (another process's too),
// which tell whether Wine registered an OLE drop target on it.
std::wstring PropertyNames(HWND window);

}  // namespace qym::test
