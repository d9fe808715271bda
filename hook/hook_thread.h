// The hook thread: low-level keyboard and mouse hooks on a thread of the
// library's own, reporting what the user types to the main window.
//
// The hook procedures run on this thread whenever it waits for messages.
// They only keep the key state, decide whether a key is held back from the
// target (Enter and Tab, the keys of an open phrase menu) and post the raw
// event to this thread's own queue; translating and reporting happen when
// the message loop takes the event, after the procedure has returned.
// Posting through the queue keeps the events in order with the settings
// that the main window posts to the same queue.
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

  static LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK MouseProc(int code, WPARAM wParam, LPARAM lParam);

  // In the hook procedures.
  bool OnKeyboard(WPARAM message, const KBDLLHOOKSTRUCT& key) noexcept;
  void OnMouse(WPARAM message, const MSLLHOOKSTRUCT& mouse) noexcept;
  bool TrackKey(std::uint8_t vk, bool up) noexcept;
  std::uint8_t Modifiers() const noexcept;
  bool CapturedByPopup(std::uint8_t vk, std::uint8_t mods) const noexcept;

  // In the message loop.
  void OnThreadMessage(const MSG& msg) noexcept;
  void OnKeyEvent(WPARAM packed, LPARAM extraInfo) noexcept;
  void ReportTyped(std::uint8_t vk, std::uint32_t scan, std::uint8_t mods, bool extended) noexcept;
  void CheckHooks() noexcept;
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
  std::uint8_t keys_[256] = {};       // 0x80 down, 0x01 toggled on
  bool heldBack_[256] = {};           // a held-back press whose release is held back too
  std::uint32_t keyboardCount_ = 0;
  std::uint32_t mouseCount_ = 0;
  DWORD lastHookTick_ = 0;

  KeyTranslator translator_;
  DeadKeyComposer composer_;
};

}  // namespace qym::hook
