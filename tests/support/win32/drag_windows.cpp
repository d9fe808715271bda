/*
 * Gives drag tests their two ends: a window that counts the mouse and scroll messages it receives,
 * and a running WordPad whose edit control is found by class name. The window procedure gets back
 * to its object through the window's user data, set once the window exists. WordPad is another
 * process, so its text is asked for by message with a time limit, and points in it are reckoned
 * from its screen rectangle.
 */
#include "support/win32/drag_windows.h"

#include <cwctype>

namespace qym::test {

TDragWindow::TDragWindow(const wchar_t* title, RECT place, std::function<void()> onMouseDown)
    : onMouseDown_(std::move(onMouseDown)) {
  // A window class name can be registered once per process; the static lets later windows reuse
  // it.
  static const ATOM registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &TDragWindow::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = L"QymDragTestWindow";
    return RegisterClassW(&wc);
  }();
  (void)registered;
  window_ = CreateWindowExW(WS_EX_TOPMOST, L"QymDragTestWindow", title, WS_POPUP | WS_BORDER | WS_VISIBLE,
                            place.left, place.top, place.right - place.left, place.bottom - place.top, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  // Messages sent during CreateWindowExW arrive before this, find no object and go to
  // DefWindowProcW.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  UpdateWindow(window_);
}

TDragWindow::~TDragWindow() {
  if (window_) DestroyWindow(window_);
}

POINT TDragWindow::Centre() const {
  RECT r{};
  GetWindowRect(window_, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

LRESULT CALLBACK TDragWindow::Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TDragWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && msg == WM_LBUTTONDOWN) {
    ++self->mouseDowns_;
    if (self->onMouseDown_) self->onMouseDown_();
    return 0;
  }
  if (self && msg == WM_VSCROLL) {
    ++self->verticalScrolls_;
    // The bar moves by one for a line up or down; a page or thumb code is counted but leaves it
    // where it is.
    const int pos = GetScrollPos(window, SB_VERT);
    if (LOWORD(wParam) == SB_LINEUP) SetScrollPos(window, SB_VERT, pos - 1, TRUE);
    if (LOWORD(wParam) == SB_LINEDOWN) SetScrollPos(window, SB_VERT, pos + 1, TRUE);
    return 0;
  }
  if (self && msg == WM_HSCROLL) {
    ++self->horizontalScrolls_;
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

namespace {

std::wstring WordPadPath() {
  wchar_t dir[MAX_PATH] = {};
  GetEnvironmentVariableW(L"ProgramFiles", dir, MAX_PATH);
  return std::wstring(dir) + L"\\Windows NT\\Accessories\\wordpad.exe";
}

BOOL CALLBACK FindEditor(HWND child, LPARAM found) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  std::wstring lower(name);
  for (wchar_t& c : lower) c = wchar_t(std::towlower(c));
  // Compares the start of the lower-case name, so "RichEdit20W" and "RICHEDIT50W" both match.
  if (lower.rfind(L"richedit", 0) == 0) {
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

TWordPad::TWordPad(RECT place) : process_(WordPadPath(), L"") {
  if (!process_.Started()) return;
  // The two handles are set together, so after the wait they are either both found or both null.
  PumpUntil(
      [&] {
        for (HWND w : VisibleWindowsOf(nullptr, process_.Id())) {
          HWND editor = nullptr;
          EnumChildWindows(w, &FindEditor, reinterpret_cast<LPARAM>(&editor));
          if (editor) {
            frame_ = w;
            editor_ = editor;
            return true;
          }
        }
        return false;
      },
      30000);
  if (frame_)
    SetWindowPos(frame_, HWND_TOP, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_SHOWWINDOW);
}

std::u16string TWordPad::Text() const {
  // Zeroed, so a call that times out gives an empty text; a longer text is cut at 4095 characters.
  wchar_t buffer[4096] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(editor_, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &copied);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

POINT TWordPad::EditorPoint(int dx, int dy) const {
  RECT r{};
  GetWindowRect(editor_, &r);
  return {r.left + dx, r.top + dy};
}

namespace {

BOOL CALLBACK AddProperty(HWND, LPWSTR name, HANDLE, ULONG_PTR names) {
  auto& text = *reinterpret_cast<std::wstring*>(names);
  if (!text.empty()) text += L", ";
  // A property may be named by an atom; the pointer is then a number and must not be read as text.
  // Atom 49152 shows as "#49152".
  if (IS_INTRESOURCE(name))
    text += L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  else
    text += name;
  return TRUE;
}

}  // namespace

std::wstring PropertyNames(HWND window) {
  std::wstring names;
  EnumPropsExW(window, &AddProperty, reinterpret_cast<LPARAM>(&names));
  return names;
}

}  // namespace qym::test
