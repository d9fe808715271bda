// qym_menu_watch.dll: the message hook that MenuWatch sets on a thread of
// another process. The system loads it into that process, where it copies
// the highlighted menu entry and the menu loop's state into the memory the
// test shares with it (menu_watch.h).
#include <windows.h>

#include "menu_watch.h"

namespace {

qym::test::MenuWatchState* Shared() {
  static qym::test::MenuWatchState* state = [] {
    const HANDLE mapping =
        OpenFileMappingW(FILE_MAP_WRITE, FALSE, qym::test::MenuWatchName(GetCurrentProcessId()).c_str());
    if (!mapping) return static_cast<qym::test::MenuWatchState*>(nullptr);
    // Kept for the life of the process: the test may watch again.
    return static_cast<qym::test::MenuWatchState*>(
        MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(qym::test::MenuWatchState)));
  }();
  return state;
}

void Write(qym::test::MenuWatchState& state, const wchar_t* text, LONG inMenuLoop) {
  InterlockedIncrement(&state.changes);
  if (text) lstrcpynW(state.highlighted, text, ARRAYSIZE(state.highlighted));
  if (inMenuLoop >= 0) state.inMenuLoop = inMenuLoop;
  InterlockedIncrement(&state.changes);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK QymMenuWatchProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    qym::test::MenuWatchState* state = nullptr;
    switch (sent->message) {
      case WM_MENUSELECT:
        if ((state = Shared())) {
          const UINT flags = HIWORD(sent->wParam);
          const HMENU menu = reinterpret_cast<HMENU>(sent->lParam);
          wchar_t text[128] = {};
          // A closing menu says 0xFFFF and no menu; a submenu's entry is
          // named by its position, any other by its command.
          if (!(flags == 0xFFFF && !menu))
            GetMenuStringW(menu, LOWORD(sent->wParam), text, ARRAYSIZE(text),
                           (flags & MF_POPUP) ? MF_BYPOSITION : MF_BYCOMMAND);
          Write(*state, text, -1);
        }
        break;
      case WM_ENTERMENULOOP:
        if ((state = Shared())) Write(*state, nullptr, 1);
        break;
      case WM_EXITMENULOOP:
        if ((state = Shared())) Write(*state, L"", 0);
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
