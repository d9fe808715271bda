// Real X mouse and key events on the program's tray icon and dialogs under
// Wine: xdotool run to its end, the icon found in Wine's own tray window
// (the X display has no tray of its own), and a dialog's button pressed.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/win32/notepad_target.h"
#include "support/win32/win32_support.h"

namespace qym::test {

inline constexpr DWORD kTrayWait = 15000;

// Runs xdotool and waits until it has sent everything. Keys reach the
// window in front once X's keyboard focus is on it: without a window
// manager a click or a closed window may leave X's focus elsewhere (on
// Wine's tray window, say), and keys typed then reach no window of the
// program in front, and keys held for a click on the tray icon may never
// be down for the system. Keys wait for it a while, then go anyway,
// saying so. A test that needs its keys in one window waits for that
// window itself and fails when it does not come (the options tests' tray
// menu, WaitForKeyboard, GiveXFocus): X's focus is on the window in front
// then, and the keys go at once.
inline bool XDo(const std::wstring& args) {
  if (args.rfind(L"key ", 0) == 0 || args.rfind(L"type ", 0) == 0 || args.rfind(L"keydown ", 0) == 0) {
    const HWND front = GetForegroundWindow();
    if (front && XWindowOf(front) && !WaitForXFocus(front, 3000))
      std::fprintf(stderr, "xdotool %ls: X's focus not on the window in front; %s\n", args.c_str(),
                   KeyboardReport().c_str());
  }
  const auto run = RunUnixCommand(L"xdotool " + args, kTrayWait);
  return run && run->exitCode == 0;
}

inline std::wstring At(const POINT& p) { return std::to_wstring(p.x) + L" " + std::to_wstring(p.y); }

// A child of a window of the program whose class begins with `prefix` and
// whose text is `text`; none when there is none.
inline HWND ChildWithText(HWND parent, const std::wstring& prefix, const std::wstring& text) {
  struct Search {
    std::wstring prefix, text;
    HWND found = nullptr;
  } search{prefix, text};
  EnumChildWindows(
      parent,
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        if (ClassOf(w).rfind(s->prefix, 0) != 0 || TextOf(w) != s->text) return TRUE;
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// How a click with keys held ended (ClickWithKeysHeld), and the keyboard's
// state when it failed (KeyboardReport, taken while the keys were held).
struct THeldClick {
  enum TEnd { Done, XdotoolFailed, KeysNotDown, NotTaken } end = Done;
  std::string seen;
};

// A click of `button` where the mouse pointer is, with the modifier keys
// `keys` ("alt", "ctrl+alt", "shift"; none when empty) held as a user holds
// them: down for every program before the click (the keys may go to
// another process than the click, and each process reads its own X
// events), and up once `taken` says the program has taken the click,
// waited for up to `wait` ms. The program reads the keys when it takes the
// click; they are released whatever happens (held on, they would reach
// every test after this one).
inline THeldClick ClickWithKeysHeld(const std::wstring& keys, const std::function<bool()>& taken, DWORD wait,
                                    int button = 1) {
  struct Held {
    const std::wstring& keys;
    bool down = false;
    ~Held() {
      if (down) XDo(L"keyup " + keys);
    }
  } held{keys};
  const auto failed = [](THeldClick::TEnd end) { return THeldClick{end, KeyboardReport()}; };
  if (!keys.empty()) {
    // The keys are down for every program once the system has them.
    held.down = true;
    if (!XDo(L"keydown " + keys)) return failed(THeldClick::XdotoolFailed);
    auto down = [](int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; };
    const bool alt = keys.find(L"alt") != std::wstring::npos, ctrl = keys.find(L"ctrl") != std::wstring::npos,
               shift = keys.find(L"shift") != std::wstring::npos;
    if (!PumpUntil([&] { return (!alt || down(VK_MENU)) && (!ctrl || down(VK_CONTROL)) && (!shift || down(VK_SHIFT)); },
                   wait))
      return failed(THeldClick::KeysNotDown);
  }
  if (!XDo(L"click " + std::to_wstring(button))) return failed(THeldClick::XdotoolFailed);
  if (!PumpUntil(taken, wait)) return failed(THeldClick::NotTaken);
  held.down = false;
  return keys.empty() || XDo(L"keyup " + keys) ? THeldClick{} : failed(THeldClick::XdotoolFailed);
}

// A click on the tray icon with the modifier keys held ("alt", "ctrl+alt",
// "shift"), or none; true once the program's log (`log`) has one more
// "Tray click: " line. Says what it saw when it fails.
inline bool ClickTrayIcon(const std::wstring& keys, const std::function<std::string()>& log, int button = 1) {
  auto clicks = [&] {
    const std::string text = log();
    size_t count = 0;
    for (size_t at = text.find("Tray click: "); at != std::string::npos; at = text.find("Tray click: ", at + 1)) ++count;
    return count;
  };
  const auto failed = [&](const char* what, const std::string& seen = KeyboardReport()) {
    std::fprintf(stderr, "click %d on the tray icon%s%ls: %s; %s\n", button, keys.empty() ? "" : " with ", keys.c_str(),
                 what, seen.c_str());
    return false;
  };
  POINT icon{};
  if (!PumpUntil([&] { return FirstIconPoint(icon); }, kTrayWait)) return failed("no icon in Wine's tray window");
  const size_t before = clicks();
  if (!XDo(L"mousemove " + At(icon))) return failed("xdotool failed");
  const THeldClick click = ClickWithKeysHeld(keys, [&] { return clicks() > before; }, kTrayWait, button);
  switch (click.end) {
    case THeldClick::Done: return true;
    case THeldClick::XdotoolFailed: return failed("xdotool failed", click.seen);
    case THeldClick::KeysNotDown: return failed("the system does not have the keys down", click.seen);
    case THeldClick::NotTaken: return failed("the program took no click", click.seen);
  }
  return false;
}

// The modifier keys of a click on the tray icon (ClickTrayIcon's `keys`)
// pressed and released once more in `window`, which has the keyboard. Wine
// keeps for each thread the keys that are down as the key messages it read
// left them, and brings that up to date with the system's only when the
// thread asks while no key message waits for it. So after such a click a
// thread may still have the keys down: the window that had the keyboard
// when they went down, which lost it to the click, never reads their
// release; and the program's thread, which read the keyboard while they
// were held for the click, need not read it either. Keys such a thread
// reads next in one go (on a busy machine) are taken with them: with Ctrl
// and Alt letters type nothing and Down only scrolls a tree. Windows brings
// a thread up to date when it takes the keyboard; here the thread's own
// presses and releases do. Alt goes with Ctrl: pressed and released alone
// it would put the window into its menu mode.
inline bool ClickKeysReleasedIn(HWND window, const std::wstring& keys) {
  if (keys.empty()) return true;
  const bool altAlone = keys.find(L"alt") != std::wstring::npos && keys.find(L"ctrl") == std::wstring::npos;
  return PumpUntil([&] { return GetForegroundWindow() == window; }, kTrayWait) &&
         XDo(L"key " + (altAlone ? L"ctrl+" + keys : keys));
}

// Presses a button of another program's dialog with real X events: a
// click activates the dialog and focuses the button (under Wine without a
// window manager the click alone does not press the program's own
// buttons), the space bar presses it. A dialog Wine shows but has yet to
// map in X (a busy machine) is not under the mouse yet: the click would go
// to the window behind it. So it is first given X's focus, which X grants
// only to a mapped window, as a window manager gives it to a new window.
// Says what it saw when it fails.
// The button `id` (IDOK, IDYES...) of a message box of the process, once a
// box shows it laid out with its caption; `box` is that box (null when none
// came within `ms`). Wine builds a box with a button of every kind and
// destroys those it does not use: the first button of a box that does not
// show yet may be one of those, gone by the time it is pressed.
inline HWND ShownBoxButton(DWORD process, int id, HWND& box, DWORD ms = kTrayWait) {
  HWND button = nullptr;
  box = nullptr;
  PumpUntil(
      [&] {
        for (HWND shown : VisibleWindowsOf(L"#32770", process)) {
          button = GetDlgItem(shown, id);
          RECT r{};
          if (button && IsWindowVisible(button) && GetWindowRect(button, &r) && r.right > r.left &&
              !TextOf(button).empty()) {
            box = shown;
            return true;
          }
        }
        return false;
      },
      ms);
  return box ? button : nullptr;
}

inline bool PressButton(HWND dialog, HWND button) {
  const auto failed = [&](const char* what) {
    std::fprintf(stderr, "pressing button \"%ls\" of dialog \"%ls\": %s; %s\n", TextOf(button).c_str(),
                 TextOf(dialog).c_str(), what, KeyboardReport().c_str());
    return false;
  };
  const auto gone = [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); };
  if (!GiveXFocus(dialog, kTrayWait) && !gone()) return failed("X never mapped the dialog");
  // A dialog shown before its buttons were laid out and named (a loaded
  // machine) would be clicked beside them.
  RECT r{};
  if (!PumpUntil(
          [&] {
            return gone() || (GetWindowRect(button, &r) && r.right > r.left && r.bottom > r.top &&
                              IsWindowVisible(button) && !TextOf(button).empty());
          },
          kTrayWait))
    return failed("the button was never shown with its caption");
  if (gone()) return true;
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  if (!XDo(L"mousemove " + At(at) + L" click 1")) return failed("xdotool failed");
  if (!PumpUntil([&] { return gone() || GetForegroundWindow() == dialog; }, kTrayWait)) {
    // Where the click went: the window under the point, and where the
    // dialog and its button stood.
    const auto shown = [](const RECT& at) {
      char text[96];
      std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", at.left, at.top, at.right, at.bottom);
      return std::string(text);
    };
    const auto rect = [&](HWND w) {
      RECT now{};
      GetWindowRect(w, &now);
      return shown(now);
    };
    const HWND under = GetAncestor(WindowFromPoint(at), GA_ROOT);
    const std::string where = "clicked at " + Utf8Of(At(at)) + " (the button at " + shown(r) + "), now the dialog at " +
                              rect(dialog) + " and the button at " + rect(button) + "; under the point: " +
                              Utf8Of(ClassOf(under)) + " \"" + Utf8Of(TextOf(under)) + "\" at " + rect(under);
    return failed(("the dialog did not come to the front; " + where).c_str());
  }
  // A system dialog's button takes the click itself.
  if (PumpUntil(gone, 300)) return true;
  return XDo(L"key space") || failed("xdotool failed");
}

}  // namespace qym::test
