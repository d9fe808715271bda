// A program for the hook tests to type into: a window with a multi-line
// edit control that takes the keyboard focus, and a hidden second edit
// control where every key and character the first one receives is logged
// ("k0D " a key press, "u0D " its release, "c0041 " a character, "d00B4 " a
// dead character), so that a test can read what reached the target.
#include <windows.h>

#include <string>

namespace {

constexpr int kEditId = 1;
constexpr int kLogId = 2;

HWND edit = nullptr;
HWND logBox = nullptr;
WNDPROC editProc = nullptr;
std::wstring logText;

void Log(const wchar_t* format, unsigned value) {
  wchar_t entry[16];
  wsprintfW(entry, format, value);
  logText += entry;
  SetWindowTextW(logBox, logText.c_str());
}

LRESULT CALLBACK EditProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      Log(L"k%02X ", static_cast<unsigned>(wParam));
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      Log(L"u%02X ", static_cast<unsigned>(wParam));
      break;
    case WM_CHAR:
    case WM_SYSCHAR:
      Log(L"c%04X ", static_cast<unsigned>(wParam));
      break;
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
      Log(L"d%04X ", static_cast<unsigned>(wParam));
      break;
    default:
      break;
  }
  return CallWindowProcW(editProc, window, msg, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                             WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, 0, 0, 380,
                             260, window, reinterpret_cast<HMENU>(kEditId), cs->hInstance, nullptr);
      logBox = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_MULTILINE, 0, 0, 10, 10, window,
                               reinterpret_cast<HMENU>(kLogId), cs->hInstance, nullptr);
      if (!edit || !logBox) return -1;
      SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
      SendMessageW(logBox, EM_SETLIMITTEXT, 0, 0);
      editProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(edit);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, msg, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = L"QymEditTarget";
  if (!RegisterClassExW(&wc)) return 1;
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Edit target", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                                nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  SetFocus(edit);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
