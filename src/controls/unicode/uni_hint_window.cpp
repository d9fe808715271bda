/*
 * Shows hint text in a topmost popup that neither takes the focus nor catches the mouse.
 * ActivateHint works out font, size and position itself, while ShowHintIn uses what it is given.
 * Both set font_ for Paint, which falls back to the message font at dpi_ when it is null. The
 * window is reused: ReleaseHint only hides it.
 */
#include "controls/unicode/uni_hint_window.h"

namespace qym {

// Sets the styles outright without calling the base class, so no child-control styles get in.
void TUniHintWindow::CreateParams(TCreateParams& params) {
  params.SystemClass.clear();
  params.ClassStyle = CS_SAVEBITS | CS_DROPSHADOW;
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
}

SIZE TUniHintWindow::HintSize(const std::wstring& text, HFONT font, int maxWidth) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, maxWidth, 0};
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The 6 pixels cover the border and the 2-pixel inset Paint leaves at the left and top: a text
  // of 100 x 15 needs 106 x 21.
  return {r.right - r.left + 6, r.bottom - r.top + 6};
}

SIZE TUniHintWindow::CalcHintSize(const std::wstring& text, int dpi) {
  return HintSize(text, MessageFont(dpi), ScaleToDpi(300, dpi));
}

void TUniHintWindow::ShowHintIn(const RECT& bounds, const std::wstring& text, HFONT font) {
  // The font is kept, not copied, so it must outlive the hint's display.
  font_ = font;
  HWND window = Handle();
  SetText(text);
  SetWindowPos(window, HWND_TOPMOST, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(window, nullptr, TRUE);
}

void TUniHintWindow::ActivateHint(int x, int y, const std::wstring& text, int dpi) {
  dpi_ = dpi;
  // Drops a font left by an earlier ShowHintIn.
  font_ = nullptr;
  HWND window = Handle();
  SetText(text);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(MessageFont(dpi)), FALSE);
  const SIZE size = CalcHintSize(text, dpi);
  // Kept on the monitor the point is on.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint({x, y}, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  // With the area ending at 1920 and a hint 106 wide, x = 1900 moves to 1814. The left and top
  // limits are applied last, so a hint too big for the monitor still shows its beginning.
  if (x + size.cx > area.right) x = area.right - size.cx;
  if (y + size.cy > area.bottom) y = area.bottom - size.cy;
  SetWindowPos(window, HWND_TOPMOST, std::max(x, int(area.left)), std::max(y, int(area.top)), size.cx, size.cy,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Shown again at the same place and size, the window would not otherwise repaint its new text.
  InvalidateRect(window, nullptr, TRUE);
}

void TUniHintWindow::ReleaseHint() {
  if (HandleAllocated()) ShowWindow(WindowHandle(), SW_HIDE);
}

void TUniHintWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(WindowHandle(), &ps);
  RECT r;
  GetClientRect(WindowHandle(), &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  r.left += 2;
  r.top += 2;
  HGDIOBJ old = SelectObject(dc, font_ ? font_ : MessageFont(dpi_));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  const std::wstring text = Text();
  DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
  EndPaint(WindowHandle(), &ps);
}

LRESULT TUniHintWindow::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST:
      // Lets the mouse through to the window of this thread underneath.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    default:
      return TUniWinControl::WndProc(msg, wParam, lParam);
  }
}

}  // namespace qym
