// The window that receives output: modifier keys, the active window of
// another program, its focused control, the caret on the screen with its
// fallbacks, and bringing the target to the front with held modifier keys
// released.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "macros/keyboard_output.h"

namespace qym::macros {

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// The bounds of a wait for the target to take what the program sent it
// (the keys read before a window of the program takes the keyboard, the
// clipboard read after Ctrl+V): it has taken it once its caret stood still
// `kTargetStillMs` while its thread answered within `kAnswerAtOnceMs`; the
// wait ends after `kTargetSilentMs` without a sign of life from it, or
// `kTargetWaitLimitMs` in all; its caret is looked at every
// `kTargetLookMs`. A target a loaded system keeps from running has not read
// anything yet and is waited for.
inline constexpr uint64_t kTargetStillMs = 1000;
inline constexpr uint64_t kTargetSilentMs = 10000;
inline constexpr uint64_t kTargetWaitLimitMs = 60000;
inline constexpr uint64_t kTargetLookMs = 20;
inline constexpr uint32_t kAnswerAtOnceMs = 50;

// The program's own keyboard hook, which every key the program sends
// passes before it reaches a window. A loaded system may keep the hook's
// thread from running for seconds: until then the keys are in no window,
// and the target, with nothing to read, looks as if it had read them.
class IHookPassage {
 public:
  virtual ~IHookPassage() = default;
  // Sends a mark into the input behind the keys sent so far; false when
  // no hook runs (the keys go to the windows at once) or the mark could
  // not be sent.
  virtual bool SendPassMark() = 0;
  // The hook has let the last mark sent pass, and the keys before it.
  virtual bool PassMarkPassed() = 0;
  // Grows with each key of the program's own the hook lets pass: the hook
  // works its way towards the mark.
  virtual uint64_t OwnKeysPassed() = 0;
};

// Modifier bits.
enum TModifierBit : uint8_t {
  mbShift = 0x02,
  mbAlt = 0x04,
  mbCtrl = 0x08,
  mbCapsLock = 0x20,
};

// The window side of the system.
class IWindowSystem : public ICharTarget {
 public:
  virtual bool IsWindow(WindowHandle wnd) = 0;
  virtual bool SetForegroundWindow(WindowHandle wnd) = 0;
  // The window in the foreground now; 0 when none is.
  virtual WindowHandle ForegroundWindow() = 0;
  // `FindActiveForeignWindow`: the first top-level window in Z order of
  // another thread than `wnd`'s whose caption is active, that is not the
  // taskbar, and is visible and enabled; 0 when there is none.
  virtual WindowHandle FindActiveForeignWindow(WindowHandle wnd) = 0;
  // `GetFocusedControl`: the focus window of the GUI thread owning `wnd`.
  virtual WindowHandle GetFocusedControl(WindowHandle wnd) = 0;
  // The caret of the GUI thread owning `wnd` in screen coordinates; nothing
  // when that thread has no caret.
  virtual std::optional<TRect> ThreadCaretRect(WindowHandle wnd) = 0;
  // The GUI thread owning `wnd` took a message and answered it within
  // `withinMs`: it runs its message loop now. False for a thread that is
  // busy, that a loaded system keeps from running, or that hangs.
  virtual bool AnswersWithin(WindowHandle wnd, uint32_t withinMs) = 0;
  // Asks the thread owning `wnd` to paint it again. A thread paints only
  // when no key waits for it any more, so `Repainted` tells when it has
  // read every key sent to it before. False when the window takes no such
  // request (hidden, minimized, empty, refused): nothing will tell then.
  virtual bool AskRepaint(WindowHandle wnd) = 0;
  // `wnd` was painted since `AskRepaint` (or is gone).
  virtual bool Repainted(WindowHandle wnd) = 0;
  // The caret as accessibility reports it; nothing when it cannot be asked.
  virtual std::optional<TRect> AccessibilityCaretRect(WindowHandle wnd) = 0;
  // The rectangle of all monitors.
  virtual TRect DesktopRect() = 0;
  // The window rectangle of `wnd`'s root owner; nothing when that is the
  // desktop window or unknown.
  virtual std::optional<TRect> RootOwnerRect(WindowHandle wnd) = 0;
  virtual TRect PrimaryWorkArea() = 0;
  // The work area of the monitor holding `wnd`.
  virtual std::optional<TRect> MonitorWorkAreaOf(WindowHandle wnd) = 0;
  // The notification area's window rectangle.
  virtual std::optional<TRect> TrayNotifyRect() = 0;
  // The monitor (its whole rectangle) holding `rect`.
  virtual std::optional<TRect> MonitorRectOf(const TRect& rect) = 0;
  // `GetWindowKeyboardLayout`: the layout of the thread owning `wnd`.
  virtual std::unique_ptr<IKeyboardLayout> WindowKeyboardLayout(WindowHandle wnd) = 0;
};

// `IsValidCaretRect`: inside the desktop (bounds included) and not the empty
// rectangle at the origin. A caret at x = 0 or y = 0 is valid.
bool IsValidCaretRect(const TRect& rect, const TRect& desktop);
// The rectangle shrunk to the point at its centre.
TRect CollapseRectToCenter(const TRect& rect);
// The point next to the notification area `tray` on its monitor `monitor`.
TRect NearTrayPoint(const std::optional<TRect>& tray, const std::optional<TRect>& monitor,
                    const TRect& primaryWorkArea);

// Where a menu goes when no caret is found ("CaretPositionMode").
enum TCaretPositionMode : int {
  cpNearTray = 0,
  cpWindowMiddle = 1,
  cpPrimaryMiddle = 2,
  cpMonitorMiddle = 3,
};

class TTargetWindow {
 public:
  TTargetWindow(IWindowSystem& windows, TKeyboardOutput& keyboard) : windows_(windows), keyboard_(keyboard) {}

  IWindowSystem& Windows() { return windows_; }
  TKeyboardOutput& Keyboard() { return keyboard_; }
  // The hook the keys pass on their way to the target; none: no hook
  // stands between (`WaitForKeysRead`).
  void SetHookPassage(IHookPassage* passage) { passage_ = passage; }

  // `GetModifierState` and `GetAsyncModifierState`; both also store the
  // bits in `LastModifierState`.
  uint8_t GetModifierState();
  uint8_t GetAsyncModifierState();
  uint8_t LastModifierState() const { return lastModifierState_; }

  // "DoACC": ask accessibility for the caret.
  void SetDoAcc(bool on) { doAcc_ = on; }
  // `CaretRect`, kept from accessibility by the main window's event hook.
  void SetCaretRect(const TRect& rect) { caretRect_ = rect; }
  void ClearLastCaretRect() { caretRect_.reset(); }
  const std::optional<TRect>& CaretRect() const { return caretRect_; }
  const std::optional<TRect>& LastFoundCaretRect() const { return lastFoundCaretRect_; }

  // `GetAccessibilityCaretRect`: the accessibility caret, or `CaretRect`.
  std::optional<TRect> GetAccessibilityCaretRect(WindowHandle wnd);
  TRect GetWindowMiddleRect(WindowHandle wnd);
  TRect GetPrimaryMiddleRect();
  TRect GetMonitorMiddleRect(WindowHandle wnd);
  TRect GetNearTrayRect();
  // `GetCursorCoordinates`: the caret of `wnd` or a fallback point; every
  // step is logged (category 9).
  TRect GetCursorCoordinates(WindowHandle wnd, int mode);

  // `ActivateTargetWindow`: brings the target to the front and releases the
  // modifier keys the user may still hold; returns the window used. A
  // window that took the foreground during the wait gives it back, unless
  // `mayTakeBack` says no for it (the user went there).
  WindowHandle ActivateTargetWindow(WindowHandle wnd, int delayMs, bool releaseAlt,
                                    const std::function<bool(WindowHandle front)>& mayTakeBack = nullptr);

  // Lets go of the modifier keys (Shift, Ctrl, Alt, the Windows keys) the
  // system has down that the program's own keys do not hold: a key the
  // user still holds may be read into the system's state, unseen by any
  // hook, as a window takes the keyboard (Wine reads X's pressed keys so),
  // and would go with the program's next key (Alt with a blank is
  // Alt+Space, the window menu). Before Alt is let go of, a key no layout
  // assigns is pressed and released, so that a target which saw the Alt
  // go down never takes it for a tap of Alt alone (the menu bar). Gives
  // whether any was down.
  bool ReleaseModifiersTheSystemHolds();

  // `PlaySimKeys` into a window: in its keyboard layout, Caps Lock read from
  // the keyboard before each character, stopping at `cancelled` (the output
  // cancel flag).
  void PlaySimKeysInWindow(WindowHandle wnd, const SimRec& rec, const std::function<bool()>& cancelled);

  // Waits until `target` has read the keys sent to it so far, before a
  // window of the program takes the keyboard from it (a key it has not read
  // then is lost on some systems). With a hook between (`SetHookPassage`),
  // the keys first have to pass it: until its mark has come through, the
  // hook must show a sign of life (a key of the program passing) every ten
  // seconds. Then, asked to paint, the target has read them once it
  // painted with its caret where it stood; a target that cannot be asked,
  // or does not paint, has read them once its caret stood still a second
  // while it answered at once; ten seconds without a sign of life, or a
  // minute in all, end the wait. `wait` waits between looks (handling the
  // program's messages meanwhile); the wait also ends once `stop` (when
  // given) says so after one. Gives how the wait ended.
  struct TKeysReadWait {
    enum class TEnd : uint8_t { Painted, CaretStill, NoSign, Gone, Stopped };
    TEnd end;
    uint64_t ms;
    // Whether the keys passed the hook, and after how long (0 with no
    // hook between).
    bool hookPassed = true;
    uint64_t hookMs = 0;
    // How it ended, for the log ("it painted, 12 ms"; "no sign that it
    // did, 10000 ms; the keys had not passed the hook").
    std::u16string Text() const;
  };
  TKeysReadWait WaitForKeysRead(WindowHandle target, const std::function<void(int ms)>& wait,
                                const std::function<bool()>& stop = nullptr);

 private:
  uint8_t ReadModifiers(bool async);
  // Releases those of the keys that are down for the system, or (with
  // `threadToo`) for the program's thread; Alt is left to the caller.
  void ReleaseDown(bool threadToo, const std::function<bool(uint16_t vk)>& skip);

  // The first part of `WaitForKeysRead`: the keys pass the hook. Gives
  // the wait's end when it ends there.
  std::optional<TKeysReadWait> WaitForHookPassage(uint64_t start, const std::function<void(int ms)>& wait,
                                                  const std::function<bool()>& stop, uint64_t& hookMs);

  IWindowSystem& windows_;
  TKeyboardOutput& keyboard_;
  IHookPassage* passage_ = nullptr;
  uint8_t lastModifierState_ = 0;
  bool doAcc_ = false;
  std::optional<TRect> caretRect_;
  std::optional<TRect> lastFoundCaretRect_;
};

}  // namespace qym::macros
