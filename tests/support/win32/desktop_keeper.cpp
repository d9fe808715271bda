// Holds the desktop of a test display's Wine prefix while a test run lasts.
// Wine ends the desktop process of a prefix a moment after the last program
// on the desktop ends, and starts it again with the next one: half a second
// and more of every Windows test, one process each. This program is on the
// desktop through a message-only window, which no test finds among the
// top-level windows, and waits until the run ends its prefix.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
