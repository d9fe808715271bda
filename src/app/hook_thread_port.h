// The thread messages the main window posts to the hook library's thread.
#pragma once

#include <cstdint>

namespace qym {

class IHookThread {
 public:
  virtual ~IHookThread() = default;
  // Posts a thread message to the hook thread; nothing when no hook runs
  // ("-nohook").
  virtual void PostHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam = 0) = 0;
  // A hook thread runs and answers `HM_Ping` with `WM_HookPing`.
  virtual bool HookRunning() { return false; }
};

}  // namespace qym
