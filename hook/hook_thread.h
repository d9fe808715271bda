// The hook thread: low-level keyboard and mouse hooks on a thread of the
// library's own, reporting what the user types to the main window.
//
// The hook procedures run on this thread whenever it waits for messages,
// and return at once: they keep the key state, decide whether a key is held
// back from the target (Enter and Tab, the keys of an open phrase menu),
// note the key press and post a message to this thread's own queue. The
// message loop then composes dead keys, applies the settings and posts the
// reports to the main window. Going through the queue keeps the key presses
// in order with the settings the main window posts to the same queue.
//
// The one piece of translation done in the keyboard procedure is asking
// the layout of the foreground window's thread what the key types (one
// ToUnicodeEx call that leaves the layout's dead-key state alone): there
// the target program has not yet seen the key. Asked later, the layout
// may already hold that very key as the target's pending dead key, and a
// dead key would come out doubled.
//
// While the program outputs a phrase (`HM_Suspend` 1) the user's keys are
// held: they stay away from every window, unreported, in the order typed,
// and follow the output when the program resumes the hook (`HM_Suspend`
// 0). Their presses and releases are then sent again as input of the user,
// so that the hook reports them like any other key. A key the hook let
// pass before the suspension is always reported before it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dead_key_composer.h"
#include "key_translator.h"

namespace qym::hook {

class HookThread {
 public:
  explicit HookThread(HWND window) noexcept;
  ~HookThread();
  HookThread(const HookThread&) = delete;
  HookThread& operator=(const HookThread&) = delete;

  // Installs the hooks for the calling thread, which must run `Run`; false
  // when Windows refuses them.
  bool Install() noexcept;
  // Serves the hooks and the main window's thread messages until WM_QUIT,
  // then removes the hooks.
  void Run() noexcept;

  HWND Window() const { return window_; }

 private:
  enum class PopupMode : std::uint8_t { kClosed, kAll, kUpDown, kLeftRight, kNone };

  // A key press noted by the keyboard procedure for the message loop.
  struct KeyPress {
    std::uint8_t vk = 0;
    std::uint8_t mods = 0;  // modifier bits (hook_thread.cpp)
    std::uint8_t bits = 0;  // what the procedure decided (hook_thread.cpp)
    std::uint32_t scan = 0;
    ULONG_PTR extraInfo = 0;
    HKL layout = nullptr;
    KeyChars chars;  // the layout's translation, when asked
  };
  static constexpr unsigned kMaxPending = 1024;
  // Key events held while suspended.
  static constexpr unsigned kMaxHeld = 512;

  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);

  // In the hook procedures.
  bool OnKeyboard(WPARAM message, const KBDLLHOOKSTRUCT& key) noexcept;
  void OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse) noexcept;
  bool TrackKey(std::uint8_t vk, bool up) noexcept;
  std::uint8_t Modifiers() const noexcept;
  bool CapturedByPopup(std::uint8_t vk, std::uint8_t mods) const noexcept;
  void TranslateTyped(KeyPress& press) noexcept;
  bool HoldWhileSuspended(const KBDLLHOOKSTRUCT& key, bool up) noexcept;

  // In the message loop.
  void OnThreadMessage(const MSG& msg) noexcept;
  void OnKeyPress(const KeyPress& press) noexcept;
  void ReportTyped(const KeyPress& press) noexcept;
  void CheckHooks() noexcept;
  void ReportNotedPresses() noexcept;
  void Suspend(bool on) noexcept;
  void ReplayHeld() noexcept;
  void ReleaseLostModifiers() noexcept;
  void Uninstall() noexcept;
  void Post(UINT message, WPARAM wParam, LPARAM lParam) noexcept;

  const HWND window_;
  const DWORD threadId_;
  HHOOK keyboardHook_ = nullptr;
  HHOOK mouseHook_ = nullptr;
  UINT_PTR timer_ = 0;

  // Settings sent by the main window.
  bool suspended_ = false;
  bool disabled_ = false;
  bool blockEnter_ = false;
  bool ignoreCaps_ = false;
  unsigned execKey_ = 0;
  PopupMode popupMode_ = PopupMode::kClosed;
  bool popupArrowUsed_ = false;

  // Kept by the hook procedures.
  std::uint8_t keys_[256] = {};  // 0x80 down, 0x01 toggled on
  bool heldBack_[256] = {};      // a held-back press whose release is held back too
  bool lostModifier_[256] = {};  // held here, but up for Windows at the last check
  std::uint32_t keyboardCount_ = 0;
  std::uint32_t mouseCount_ = 0;
  DWORD lastHookTick_ = 0;
  // Key presses between the procedure and the loop, oldest at `taken_`;
  // both run on this thread, one at a time.
  KeyPress pending_[kMaxPending];
  unsigned noted_ = 0;
  unsigned taken_ = 0;
  // The user's key events held while suspended, in order, ready to be sent
  // again; `suspendHeld_` marks keys whose release must follow their held
  // press, each with a slot kept free for it.
  INPUT held_[kMaxHeld] = {};
  unsigned heldCount_ = 0;
  unsigned releasesDue_ = 0;
  bool suspendHeld_[256] = {};
  DWORD firstHeldTick_ = 0;

  KeyTranslator translator_;
  DeadKeyComposer composer_;
};

}  // namespace qym::hook
