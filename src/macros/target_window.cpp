#include "macros/target_window.h"

#include <cstdio>

#include "services/logger.h"

namespace qym::macros {

namespace {

void LogRect(const char* format, const TRect& r) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, r.Left, r.Top, r.Right, r.Bottom);
  Logger().Log(buf, true, lcCaret);
}

TRect Center(const TRect& r) { return CollapseRectToCenter(r); }

// `WaitForKeysRead` waits this long between looks (its bounds:
// target_window.h).
constexpr int kLookPauseMs = 5;
// A virtual key no layout assigns: it types nothing and opens no menu.
constexpr uint16_t kUnassignedKey = 0xE8;

}  // namespace

bool IsValidCaretRect(const TRect& rect, const TRect& desktop) {
  if (rect == TRect{}) return false;
  return rect.Left >= desktop.Left && rect.Left <= desktop.Right && rect.Right >= desktop.Left &&
         rect.Right <= desktop.Right && rect.Top >= desktop.Top && rect.Top <= desktop.Bottom &&
         rect.Bottom >= desktop.Top && rect.Bottom <= desktop.Bottom;
}

TRect CollapseRectToCenter(const TRect& rect) {
  const int32_t x = rect.Left + (rect.Right - rect.Left) / 2;
  const int32_t y = rect.Top + (rect.Bottom - rect.Top) / 2;
  return {x, y, x, y};
}

TRect NearTrayPoint(const std::optional<TRect>& tray, const std::optional<TRect>& monitor,
                    const TRect& primaryWorkArea) {
  TRect r = tray.value_or(TRect{});
  int32_t left = r.Left, top = r.Top;
  if (!monitor) {
    left = primaryWorkArea.Left;
    top = primaryWorkArea.Top;
  } else {
    const TRect& m = *monitor;
    if (r.Left == m.Left && r.Bottom == m.Bottom) {
      left = r.Right - 12;
    } else if (r.Right == m.Right && r.Top == m.Top) {
      left = r.Right - 12;
      top = r.Bottom;
    } else if (r.Left == m.Left && r.Top == m.Top) {
      left = r.Right;
      top = r.Top + 12;
    } else if (r.Left > m.Left && r.Top == m.Top) {
      top = r.Top + 12;
    }
  }
  return {left, top, left, top};
}

uint8_t TTargetWindow::ReadModifiers(bool async) {
  IInputSystem& in = keyboard_.Input();
  const auto down = [&](uint16_t vk) { return async ? in.IsAsyncKeyDown(vk) : in.IsKeyDown(vk); };
  const auto anyDown = [&](uint16_t a, uint16_t b, uint16_t c) { return down(a) || down(b) || down(c); };
  uint8_t bits = 0;
  if (anyDown(vkLShift, vkRShift, vkShift)) bits |= mbShift;
  if (anyDown(vkLMenu, vkRMenu, vkMenu)) bits |= mbAlt;
  if (anyDown(vkLControl, vkRControl, vkControl)) bits |= mbCtrl;
  if (in.IsKeyToggled(vkCapital) && !down(vkCapital)) bits |= mbCapsLock;
  lastModifierState_ = bits;
  return bits;
}

uint8_t TTargetWindow::GetModifierState() { return ReadModifiers(false); }
uint8_t TTargetWindow::GetAsyncModifierState() { return ReadModifiers(true); }

std::optional<TRect> TTargetWindow::GetAccessibilityCaretRect(WindowHandle wnd) {
  if (auto r = windows_.AccessibilityCaretRect(wnd)) return r;
  return caretRect_;
}

TRect TTargetWindow::GetWindowMiddleRect(WindowHandle wnd) {
  if (auto r = windows_.RootOwnerRect(wnd)) return Center(*r);
  return GetPrimaryMiddleRect();
}

TRect TTargetWindow::GetPrimaryMiddleRect() { return Center(windows_.PrimaryWorkArea()); }

TRect TTargetWindow::GetMonitorMiddleRect(WindowHandle wnd) {
  return Center(windows_.MonitorWorkAreaOf(wnd).value_or(windows_.PrimaryWorkArea()));
}

TRect TTargetWindow::GetNearTrayRect() {
  const auto tray = windows_.TrayNotifyRect();
  const auto monitor = tray ? windows_.MonitorRectOf(*tray) : std::nullopt;
  return NearTrayPoint(tray, monitor, windows_.PrimaryWorkArea());
}

TRect TTargetWindow::GetCursorCoordinates(WindowHandle wnd, int mode) {
  Logger().Log("GetCursorCoordinates begin", true, lcCaret);
  const TRect desktop = windows_.DesktopRect();
  TRect rect;
  bool found = false;
  if (auto r = windows_.ThreadCaretRect(wnd)) rect = *r;
  if (IsValidCaretRect(rect, desktop)) {
    LogRect("GetCursorPos: %d, %d, %d, %d", rect);
    lastFoundCaretRect_ = rect;
    found = true;
  } else {
    LogRect("Wrong cursor position: %d, %d, %d, %d", rect);
    if (doAcc_) {
      rect = GetAccessibilityCaretRect(wnd).value_or(rect);
      if (IsValidCaretRect(rect, desktop)) {
        lastFoundCaretRect_ = rect;
        LogRect("GetAccessibilityCursorPos: %d, %d, %d, %d", rect);
        found = true;
      }
    }
  }
  if (!found) {
    LogRect("Cursor position not found! %d, %d, %d, %d", rect);
    if (lastFoundCaretRect_ && IsValidCaretRect(*lastFoundCaretRect_, desktop)) {
      rect = *lastFoundCaretRect_;
      LogRect("Last caret position: %d, %d, %d, %d", rect);
    } else if (mode == cpWindowMiddle) {
      rect = GetWindowMiddleRect(wnd);
      LogRect("GetWindowMiddleRect: %d, %d, %d, %d", rect);
    } else if (mode == cpPrimaryMiddle) {
      rect = GetPrimaryMiddleRect();
      LogRect("GetPrimaryMiddleRect: %d, %d, %d, %d", rect);
    } else if (mode == cpMonitorMiddle) {
      rect = GetMonitorMiddleRect(wnd);
      LogRect("GetMonitorMiddleRect: %d, %d, %d, %d", rect);
    } else {
      rect = GetNearTrayRect();
      LogRect("GetNearTrayRect: %d, %d, %d, %d", rect);
    }
    lastFoundCaretRect_.reset();
  }
  Logger().Log("GetCursorCoordinates end", true, lcCaret);
  return rect;
}

WindowHandle TTargetWindow::ActivateTargetWindow(WindowHandle wnd, int delayMs, bool releaseAlt,
                                                const std::function<bool(WindowHandle front)>& mayTakeBack) {
  if (wnd == 0 || !windows_.IsWindow(wnd)) wnd = windows_.FindActiveForeignWindow(wnd);
  windows_.SetForegroundWindow(wnd);
  if (delayMs != 0) WaitMs(keyboard_.Input(), keyboard_.Clock(), delayMs);
  // A window that took the foreground during the wait (the focus of a
  // closing menu falling back to the desktop) gives it back before any key
  // goes out, so the keys reach the target.
  if (const WindowHandle front = windows_.ForegroundWindow();
      wnd != 0 && front != wnd && (!mayTakeBack || mayTakeBack(front)))
    windows_.SetForegroundWindow(wnd);
  const uint8_t state = GetModifierState();
  // The user's input is not blocked meanwhile: the system would drop a key
  // pressed then. A modifier of the user's these releases let go of is
  // pressed again by the hook before the user's next key typed with it,
  // and during an output the user's keys wait in the hook until it ends.
  // Only the keys down are let go of: a release of a key that is up changes
  // nothing for the target, and each key sent passes the hook on its way
  // (some milliseconds each on a busy machine).
  ReleaseDown(true, nullptr);
  if (releaseAlt || (state & mbAlt)) {
    keyboard_.SendVirtualKeys({vkMenu, vkLMenu}, false, false);
    keyboard_.SendVirtualKeys({vkRMenu}, false, true);
  }
  return wnd;
}

void TTargetWindow::ReleaseDown(bool threadToo, const std::function<bool(uint16_t vk)>& skip) {
  IInputSystem& in = keyboard_.Input();
  const auto down = [&](std::vector<uint16_t> keys) {
    std::erase_if(keys, [&](uint16_t vk) {
      return (skip && skip(vk)) || !(in.IsAsyncKeyDown(vk) || (threadToo && in.IsKeyDown(vk)));
    });
    return keys;
  };
  if (const auto keys = down({vkLShift, vkShift, vkControl, vkLControl, vkLWin, vkRWin}); !keys.empty())
    keyboard_.SendVirtualKeys(keys, false, false);
  if (const auto keys = down({vkRShift, vkRControl}); !keys.empty()) keyboard_.SendVirtualKeys(keys, false, true);
}

bool TTargetWindow::ReleaseModifiersTheSystemHolds() {
  IInputSystem& in = keyboard_.Input();
  // One look at each generic key first: most of the time none is down.
  const auto ownOrUp = [&](uint16_t vk) { return keyboard_.HoldsKey(vk) || !in.IsAsyncKeyDown(vk); };
  const bool alt = !ownOrUp(vkMenu);
  if (ownOrUp(vkShift) && ownOrUp(vkControl) && !alt && ownOrUp(vkLWin) && ownOrUp(vkRWin)) return false;
  ReleaseDown(false, [this](uint16_t vk) { return keyboard_.HoldsKey(vk); });
  if (alt) {
    keyboard_.SendVirtualKeys({kUnassignedKey}, true, false);
    keyboard_.SendVirtualKeys({kUnassignedKey}, false, false);
    keyboard_.SendVirtualKeys({vkMenu, vkLMenu}, false, false);
    keyboard_.SendVirtualKeys({vkRMenu}, false, true);
  }
  return true;
}

void TTargetWindow::PlaySimKeysInWindow(WindowHandle wnd, const SimRec& rec,
                                        const std::function<bool()>& cancelled) {
  const auto layout = windows_.WindowKeyboardLayout(wnd);
  keyboard_.PlaySimKeys(
      rec, *layout, [this] { return (GetAsyncModifierState() & mbCapsLock) != 0; }, cancelled);
}

std::u16string TTargetWindow::TKeysReadWait::Text() const {
  const char16_t* how = u"it is gone";
  switch (end) {
    case TEnd::Painted: how = u"it painted"; break;
    case TEnd::CaretStill: how = u"its caret stood still"; break;
    case TEnd::NoSign: how = u"no sign that it did"; break;
    case TEnd::Gone: how = u"it is gone"; break;
    case TEnd::Stopped: how = u"stopped"; break;
  }
  std::u16string text = std::u16string(how) + u", " + Widen(std::to_string(ms)) + u" ms";
  if (!hookPassed)
    text += u"; the keys had not passed the hook";
  else if (hookMs > 0)
    text += u"; the hook let the keys pass after " + Widen(std::to_string(hookMs)) + u" ms";
  return text;
}

std::optional<TTargetWindow::TKeysReadWait> TTargetWindow::WaitForHookPassage(
    uint64_t start, const std::function<void(int ms)>& wait, const std::function<bool()>& stop, uint64_t& hookMs) {
  using TEnd = TKeysReadWait::TEnd;
  if (!passage_ || !passage_->SendPassMark()) return std::nullopt;
  IClock& clock = keyboard_.Clock();
  // Whatever became of the target: a key still in the hook when a window
  // of the program takes the keyboard goes to that window.
  uint64_t active = start;
  uint64_t passed = passage_->OwnKeysPassed();
  while (!passage_->PassMarkPassed()) {
    const uint64_t now = clock.TickCount();
    if (now - active >= kTargetSilentMs || now - start >= kTargetWaitLimitMs)
      return TKeysReadWait{TEnd::NoSign, now - start, false, now - start};
    wait(kLookPauseMs);
    if (stop && stop()) {
      const uint64_t ms = clock.TickCount() - start;
      return TKeysReadWait{TEnd::Stopped, ms, false, ms};
    }
    if (const uint64_t count = passage_->OwnKeysPassed(); count != passed) {
      passed = count;
      active = clock.TickCount();
    }
  }
  hookMs = clock.TickCount() - start;
  return std::nullopt;
}

TTargetWindow::TKeysReadWait TTargetWindow::WaitForKeysRead(WindowHandle target,
                                                            const std::function<void(int ms)>& wait,
                                                            const std::function<bool()>& stop) {
  using TEnd = TKeysReadWait::TEnd;
  IClock& clock = keyboard_.Clock();
  const uint64_t start = clock.TickCount();
  uint64_t hookMs = 0;
  if (const auto ended = WaitForHookPassage(start, wait, stop, hookMs)) return *ended;
  // The control the keys go to: a window whose children cover it may have
  // nothing of its own to paint.
  const WindowHandle focus = windows_.GetFocusedControl(target);
  const WindowHandle painted = focus ? focus : target;
  // Neither the caret standing still nor the thread answering at once tells
  // that the target has read every key: a thread answers a message before
  // the keys that wait for it, and a loaded system lets it read a release,
  // a Shift, and then nothing for a while. A window paints only once no key
  // waits for its thread: asked to paint, the target has read every key
  // sent before once it has painted. A round in which its caret moved may
  // have painted on the way (some controls paint with each character), and
  // is asked again. Keys that had to pass the hook passing it were a sign
  // of life.
  uint64_t looked = clock.TickCount(), active = looked;
  // How long the caret stood still, counted only while the target's thread
  // answers at once.
  uint64_t still = 0;
  std::optional<TRect> caret = windows_.ThreadCaretRect(target);
  bool asked = windows_.IsWindow(painted) && windows_.AskRepaint(painted);
  std::optional<TRect> askedAt = caret;
  TEnd how = TEnd::Gone;
  while (windows_.IsWindow(target)) {
    if (asked && windows_.Repainted(painted)) {
      caret = windows_.ThreadCaretRect(target);
      if (caret == askedAt) {
        how = TEnd::Painted;
        break;
      }
      askedAt = caret;
      asked = windows_.AskRepaint(painted);
      active = clock.TickCount();
      still = 0;
    }
    const uint64_t now = clock.TickCount();
    if (still >= kTargetStillMs || now - active >= kTargetSilentMs || now - start >= kTargetWaitLimitMs) {
      how = still >= kTargetStillMs ? TEnd::CaretStill : TEnd::NoSign;
      break;
    }
    wait(kLookPauseMs);
    if (stop && stop()) {
      how = TEnd::Stopped;
      break;
    }
    if (clock.TickCount() - looked < kTargetLookMs) continue;
    const uint64_t since = clock.TickCount() - looked;
    looked += since;
    const std::optional<TRect> at = windows_.ThreadCaretRect(target);
    if (at != caret) {
      caret = at;
      active = looked;
      still = 0;
    } else if (windows_.AnswersWithin(target, kAnswerAtOnceMs)) {
      still += since;
    }
  }
  return {how, clock.TickCount() - start, true, hookMs};
}

}  // namespace qym::macros
