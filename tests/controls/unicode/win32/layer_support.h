// Helpers of the window layer's tests under Wine.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "controls/unicode/uni_forms.h"
#include "support/win32/win32_support.h"

namespace qym::test {

// Pumps this thread's messages as the program's loop does (the forms'
// keyboard, hints) until `done` or `ms` passed; returns `done()`.
inline bool PumpForms(const std::function<bool()>& done, DWORD ms = 5000) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return done();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(end - now, 10)), QS_ALLINPUT);
    Application().ProcessMessages();
  }
  return true;
}

inline std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

inline std::string Utf8(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  return out;
}

// Types real X key events (xdotool key names: "Tab", "shift+Tab",
// "alt+n", "Return").
inline bool XKeys(const std::wstring& keys) { return StartUnixTool(L"xdotool", L"key --delay 30 " + keys); }

// Brings the form to the front with the keyboard; false when the window
// system would not.
inline bool Foreground(TUniForm& form) {
  return PumpForms(
      [&] {
        if (GetForegroundWindow() != form.Handle()) SetForegroundWindow(form.Handle());
        return GetForegroundWindow() == form.Handle();
      },
      5000);
}

}  // namespace qym::test
