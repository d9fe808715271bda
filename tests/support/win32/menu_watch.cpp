/*
 * Watches the menus of a window's thread through a hook library and shared memory. The constructor
 * makes the memory, loads the library and sets the hook, in that order; the first failure leaves
 * its text in problem_ and the later handles null. The queries read the state through Snapshot,
 * which gives an empty state when there is no memory, so they can be called on a failed watch too.
 */
#include "support/win32/menu_watch.h"

#include "support/win32/win32_support.h"

namespace qym::test {

MenuWatch::MenuWatch(HWND window) {
  DWORD processId = 0;
  const DWORD threadId = GetWindowThreadProcessId(window, &processId);
  if (!threadId) {
    problem_ = "the window to watch is gone";
    return;
  }
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MenuWatchState),
                                MenuWatchName(processId).c_str());
  if (mapping_)
    state_ = static_cast<MenuWatchState*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(MenuWatchState)));
  if (!state_) {
    problem_ = "no shared memory for the menu watch (system error " + std::to_string(GetLastError()) + ")";
    return;
  }
  const std::wstring path = BinDir() + L"qym_menu_watch.dll";
  library_ = LoadLibraryW(path.c_str());
  const auto proc = library_ ? reinterpret_cast<HOOKPROC>(GetProcAddress(library_, "QymMenuWatchProc")) : nullptr;
  if (!proc) {
    problem_ = "the hook library " + Utf8Of(path) + " could not be loaded (system error " +
               std::to_string(GetLastError()) + ")";
    return;
  }
  hook_ = SetWindowsHookExW(WH_CALLWNDPROC, proc, library_, threadId);
  if (!hook_) problem_ = "the menu hook could not be set (system error " + std::to_string(GetLastError()) + ")";
}

MenuWatch::~MenuWatch() {
  // The hook goes first, because its procedure lives in the library freed next.
  if (hook_) UnhookWindowsHookEx(hook_);
  if (library_) FreeLibrary(library_);
  if (state_) UnmapViewOfFile(state_);
  if (mapping_) CloseHandle(mapping_);
}

namespace {

// A copy of the shared state that the hook did not change while it was
// taken.
MenuWatchState Snapshot(const MenuWatchState* state) {
  MenuWatchState copy{};
  if (!state) return copy;
  for (;;) {
    const LONG before = state->changes;
    // An odd count marks a change in progress. A copy is kept when the count was the same even
    // number before and after it: 6 and then 8 means the hook wrote meanwhile, and the copy is
    // taken again.
    if (before % 2 == 0) {
      copy.inMenuLoop = state->inMenuLoop;
      for (size_t i = 0; i < ARRAYSIZE(copy.highlighted); ++i) copy.highlighted[i] = state->highlighted[i];
      MemoryBarrier();
      if (state->changes == before) {
        copy.changes = before;
        return copy;
      }
    }
    YieldProcessor();
  }
}

}  // namespace

std::wstring MenuWatch::Highlighted() const {
  const MenuWatchState now = Snapshot(state_);
  std::wstring text(now.highlighted, wcsnlen(now.highlighted, ARRAYSIZE(now.highlighted)));
  // "&Open\tCtrl+O" becomes "Open": the shortcut goes here and the mark below. Without a tab, find
  // gives npos and the whole text stays.
  text = text.substr(0, text.find(L'\t'));
  std::erase(text, L'&');
  return text;
}

bool MenuWatch::InMenuLoop() const { return Snapshot(state_).inMenuLoop != 0; }

std::string MenuWatch::Describe() const {
  if (!problem_.empty()) return problem_;
  const MenuWatchState now = Snapshot(state_);
  // Takes a snapshot of its own, so the entry may be newer than the loop state read above.
  const std::wstring entry = Highlighted();
  // The count rises twice for each change, so 6 is shown as 3 changes.
  return std::string(now.inMenuLoop ? "in the menu loop" : "outside any menu loop") + ", " +
         (entry.empty() ? std::string("no entry highlighted") : "\"" + Utf8Of(entry) + "\" highlighted") + " (" +
         std::to_string(now.changes / 2) + " changes seen)";
}

}  // namespace qym::test
