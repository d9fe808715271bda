// The out-of-context WinEvent hook that follows other programs: foreground
// and focus changes become `WM_TargetActivated` for the main window, and,
// with "DoACC", the caret seen through Active Accessibility is kept. The
// callback runs on the user-interface thread between messages.
#pragma once

#include <windows.h>

#include <functional>

#include "app/app_log.h"
#include "macros/target_window.h"

namespace qym {

class TWinEventHook {
 public:
  // Installs the hook for the events from the foreground change to the
  // location change, skipping the program's own process. One hook at a
  // time.
  TWinEventHook(HWND mainWindow, TMainLog& log, std::function<bool()> doAcc,
                std::function<void(const macros::TRect&)> setCaretRect);
  // Removes the hook.
  ~TWinEventHook();
  TWinEventHook(const TWinEventHook&) = delete;
  TWinEventHook& operator=(const TWinEventHook&) = delete;

  bool Installed() const { return hook_ != nullptr; }

 private:
  HWINEVENTHOOK hook_ = nullptr;
};

}  // namespace qym
