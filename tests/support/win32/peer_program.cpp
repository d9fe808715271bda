/*
 * Starts the peer program with a mode, a rectangle turned into position and size, and an optional
 * quoted text, then pumps messages for up to 20 seconds until its window says it is ready.
 */
#include "support/win32/peer_program.h"

#include <richedit.h>

namespace qym::test {

TPeer::TPeer(const std::wstring& mode, RECT place, const std::wstring& text)
    : process_(BinDir() + L"dragdrop_peer.exe",
               mode + L" " + std::to_wstring(place.left) + L" " + std::to_wstring(place.top) + L" " +
                   std::to_wstring(place.right - place.left) + L" " + std::to_wstring(place.bottom - place.top) +
                   (text.empty() ? L"" : L" \"" + text + L"\"")) {
  PumpUntil(
      [&] {
        for (HWND w : VisibleWindowsOf(L"QymDragDropPeer", process_.Id()))
          if (TextOf(w).find(L"ready") != std::wstring::npos) window_ = w;
        return window_ != nullptr;
      },
      20000);
  // Looked up after the title says "ready"; both handles stay null when that does not happen in
  // time.
  if (window_) editor_ = FindWindowExW(window_, nullptr, RICHEDIT_CLASSW, nullptr);
}

POINT TPeer::Centre() const {
  RECT r{};
  GetWindowRect(window_, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace qym::test
