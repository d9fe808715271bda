// The thread messages the main window posts to the hook library's thread.
#pragma once

#include <cstdint>

#include "services/program_messages.h"

namespace qym {

class IHookThread {
 public:
  virtual ~IHookThread() = default;
  // Posts a thread message to the hook thread; nothing when no hook runs
  // ("-nohook").
  virtual void PostHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam = 0) = 0;
  // A hook thread runs and answers `HM_Ping` with `WM_HookPing`.
  virtual bool HookRunning() { return false; }
  // Sends a pass mark with the number given into the input behind the
  // keys sent so far; the hook answers `WM_HookMarkPassed` with it once it
  // let it pass. False when it could not be sent.
  virtual bool SendPassMark(uint16_t /*number*/) { return false; }
};

// The hook holds the user's keys back while the program types into the
// target or shows a dialog: `HM_Suspend` 1 when the work begins and 0 once
// when it ends, however it ends (an exception, an early return).
class THookSuspension {
 public:
  explicit THookSuspension(IHookThread& hook) : hook_(&hook) { hook_->PostHookMessage(HM_Suspend, 1); }
  ~THookSuspension() { End(); }
  THookSuspension(const THookSuspension&) = delete;
  THookSuspension& operator=(const THookSuspension&) = delete;
  // Ends the suspension before the scope does; later calls do nothing.
  void End() {
    if (!hook_) return;
    IHookThread* hook = hook_;
    hook_ = nullptr;
    hook->PostHookMessage(HM_Suspend, 0);
  }
  bool Active() const { return hook_ != nullptr; }

 private:
  IHookThread* hook_;
};

}  // namespace qym
