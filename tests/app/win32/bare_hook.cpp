// A program with nothing but a low-level keyboard hook that lets every key
// pass: what any keyboard hook costs a key under the system, the floor of
// the key_delay benchmark. It ends when its window is closed.
#include <windows.h>

namespace {

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"QymBareHook";
  if (!RegisterClassExW(&wc)) return 1;
  // A hidden window that tells the hook is set once it exists.
  HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &KeyboardProc, instance, 0);
  if (!hook) return 2;
  if (!CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr)) return 3;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  UnhookWindowsHookEx(hook);
  return 0;
}
