// qymkey.dll: reports what the user types in other programs to the main
// window through posted messages.
#include <windows.h>

extern "C" DWORD WINAPI SetHook(HWND window) {
  // The hooks themselves come with the typing monitor; until then the
  // library refuses, and the program runs with "-nohook".
  (void)window;
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
