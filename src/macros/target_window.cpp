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
  struct Unblock {
    IInputSystem& in;
    ~Unblock() { in.BlockUserInput(false); }
  } unblock{keyboard_.Input()};
  keyboard_.Input().BlockUserInput(true);
  keyboard_.SendVirtualKeys({vkLShift, vkShift, vkControl, vkLControl, vkLWin, vkRWin}, false, false);
  keyboard_.SendVirtualKeys({vkRShift, vkRControl}, false, true);
  if (releaseAlt || (state & mbAlt)) {
    keyboard_.SendVirtualKeys({vkMenu, vkLMenu}, false, false);
    keyboard_.SendVirtualKeys({vkRMenu}, false, true);
  }
  return wnd;
}

void TTargetWindow::PlaySimKeysInWindow(WindowHandle wnd, const SimRec& rec,
                                        const std::function<bool()>& cancelled) {
  const auto layout = windows_.WindowKeyboardLayout(wnd);
  keyboard_.PlaySimKeys(
      rec, *layout, [this] { return (GetAsyncModifierState() & mbCapsLock) != 0; }, cancelled);
}

}  // namespace qym::macros
