// A small program with one multi-line edit control that receives the
// keyboard output of the macro tests. The edit takes the focus whenever the
// window is activated.
#include <windows.h>

namespace {

// Set while the main window is being created and read by the focus handlers, which pass the focus
// on to it.
HWND edit = nullptr;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // ES_MULTILINE lets the edit hold line breaks, which the typed sample needs.
      edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 10,
                             10, 360, 240, hwnd, reinterpret_cast<HMENU>(1), nullptr, nullptr);
      return 0;
    case WM_ACTIVATE:
      // The handler returns without DefWindowProc, which would put the focus on the main window
      // itself.
      if (LOWORD(wp) != WA_INACTIVE) SetFocus(edit);
      return 0;
    case WM_SETFOCUS:
      SetFocus(edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  // The tests find the window by this class name, so both places must change together.
  wc.lpszClassName = L"QymMacroEditTarget";
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Macro edit target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                                100, 400, 300, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  MSG msg;
  // GetMessageW gives 0 on quit and -1 on an error, and the comparison ends the loop on both.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Turns key messages into the WM_CHAR messages the edit inserts; without it typed keys would
    // leave no text.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
