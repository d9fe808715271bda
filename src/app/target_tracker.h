// The target: the top-level window of another program into which typed
// text goes and phrases are output. It follows the foreground and focus
// events and, because such events do not reach the program everywhere, is
// also read from the foreground window and its focus when a character
// arrives.
#pragma once

#include <cstdint>

#include "app/app_log.h"
#include "app/typing_port.h"

namespace qym {

// The events that make a window the target.
inline constexpr uint32_t kEventSystemForeground = 0x0003;
inline constexpr uint32_t kEventObjectFocus = 0x8005;
inline constexpr uint32_t kEventObjectLocationChange = 0x800B;

class TTargetTracker {
 public:
  TTargetTracker(IWindowFacts& windows, TMainLog& log) : windows_(windows), log_(log) {}

  WindowHandle Target() const { return target_; }
  bool Doubtful() const { return doubtful_; }
  // The first target at start-up.
  void SetTarget(WindowHandle wnd) { target_ = wnd; }

  // `WMTargetActivated` without its macro check: true when the target
  // changed (the caller then forgets the caret rectangle).
  bool TargetActivated(WindowHandle wnd, uint32_t event);
  // The foreground window's focus (or the foreground window) makes its
  // root the target; nothing while the foreground is the program's own or
  // the taskbar. True when the target changed.
  bool ReadForeground();
  // `GetTargetWindow`: a doubtful target is first re-read from the window
  // with the active caption.
  WindowHandle GetTargetWindow();

 private:
  IWindowFacts& windows_;
  TMainLog& log_;
  WindowHandle target_ = 0;
  bool doubtful_ = false;
  // What `ReadForeground` last saw: the window in front, its focus, and the
  // root they gave (0: the program's own window or the taskbar).
  WindowHandle seenForeground_ = 0, seenFocus_ = 0, seenRoot_ = 0;
};

}  // namespace qym
