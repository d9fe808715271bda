// Helpers of the window layer's tests under Wine, shared by every test of
// a form or control: pumping the forms' messages, finding controls and the
// focus, reading drawn pixels, real X clicks and keys.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_forms.h"
#include "services/translator.h"
#include "support/win32/win32_support.h"

namespace qym::test {

// The language library beside the test or gallery program, applied as the
// main window applies it (with the dialogs' buttons and key names).
inline void UseProgramLanguage() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  folder.erase(folder.find_last_of(L'\\') + 1);
  Translator().SetDllFileName(FromW(folder + L"raveduz.dll"));
  ApplyDialogLanguage();
}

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

// PumpForms as a way of waiting for the helpers of win32_support.h.
inline bool PumpFormsUntil(const std::function<bool()>& done, DWORD ms) { return PumpForms(done, ms); }

inline std::string Utf8(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  return out;
}

// Every control below `root`, parents before their children.
inline std::vector<TUniWinControl*> Descendants(TUniWinControl& root) {
  std::vector<TUniWinControl*> all;
  for (const auto& child : root.Controls()) {
    all.push_back(child.get());
    for (TUniWinControl* below : Descendants(*child)) all.push_back(below);
  }
  return all;
}

// The control that has the keyboard focus (a combo box for its edit).
inline TUniWinControl* FocusedControl() {
  for (HWND w = GetFocus(); w; w = GetParent(w))
    if (TUniWinControl* control = TUniWinControl::FromHandle(w)) return control;
  return nullptr;
}

// Draws with `draw` into a bitmap of the screen's kind, `width` x `height`,
// and reads the colour at (x, y).
inline COLORREF DrawnPixel(int width, int height, const std::function<void(HDC)>& draw, int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  draw(dc);
  const COLORREF colour = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return colour;
}

// Two colours that differ by at most `tolerance` in each part.
inline bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

// A real X click of the left mouse button at a point of the window's
// client area.
inline bool XClick(HWND window, int x, int y) {
  POINT p{x, y};
  ClientToScreen(window, &p);
  return StartUnixTool(L"xdotool",
                       L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" click 1");
}

// Types real X key events (xdotool key names: "Tab", "shift+Tab",
// "alt+n", "Return").
inline bool XKeys(const std::wstring& keys) { return StartUnixTool(L"xdotool", L"key --delay 30 " + keys); }

// Brings the form to the front with the keyboard, X's keyboard focus
// included (real X keys go where X has its focus); false when the window
// system would not within `ms`. On a loaded machine each question to X
// (a Unix program started through Wine) may take a second or more, so
// that X's focus, given once the window is mapped, may come late. Both
// must hold at once: Wine hands the front to its desktop when it reads,
// late, that X's focus left one of its windows (a window hidden just
// before, or the form itself before it was shown again), which may come
// after the form was in front; the form is then brought back.
inline bool Foreground(TUniForm& form, DWORD ms = 20000) {
  const ULONGLONG end = GetTickCount64() + ms;
  ULONGLONG inFrontAt = 0, offeredAt = 0;
  return PumpForms(
      [&] {
        const HWND window = form.Handle();
        const ULONGLONG now = GetTickCount64();
        if (GetForegroundWindow() != window) {
          inFrontAt = 0;
          SetForegroundWindow(window);
          return false;
        }
        if (!inFrontAt) inFrontAt = now;
        const uintptr_t x = XWindowOf(window);
        if (x && XFocusWindow() == x) return GetForegroundWindow() == window;
        // Wine asks X for the focus only for a window already mapped; a
        // window manager would give it to the window in front, and without
        // one this does, after a while.
        if (now - inFrontAt >= 500 && now - offeredAt >= 1000 && now < end) {
          OfferXFocus(window);
          offeredAt = now;
        }
        return false;
      },
      ms);
}

}  // namespace qym::test
