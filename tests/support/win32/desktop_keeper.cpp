// Holds the desktop of a test display's Wine prefix while a test run lasts.
// Wine ends the desktop process of a prefix a moment after the last program
// on the desktop ends, and starts it again with the next one: half a second
// and more of every Windows test, one process each. This program is on the
// desktop through a message-only window, which no test finds among the
// top-level windows, and waits until the run ends its prefix. It writes a
// line to its standard output once it is on the desktop and the desktop
// process runs (started by it), and ends when that process ends: the next
// test then starts a keeper again rather than a desktop process of its own.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window) return 1;
  DWORD desktopId = 0;
  GetWindowThreadProcessId(GetDesktopWindow(), &desktopId);
  HANDLE desktop = desktopId ? OpenProcess(SYNCHRONIZE, FALSE, desktopId) : nullptr;
  if (!desktop) return 1;
  const char ready[] = "on the desktop\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ready, sizeof ready - 1, &written, nullptr);
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &desktop, FALSE, INFINITE, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return 0;
      DispatchMessageW(&message);
    }
  }
  CloseHandle(desktop);
  return 0;
}
