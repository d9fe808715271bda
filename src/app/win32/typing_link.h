// The main window's side of typing on Win32: it feeds the hook library's
// messages, the WinEvent notifications and its own typing messages to the
// typing monitor, and does for the monitor what needs the system (posting,
// sending a held-back key on, the caret, the clipboard, sounds, the hook
// thread's messages). The busy state's screen side lives here too.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/app_log.h"
#include "app/busy_state.h"
#include "app/feedback_sounds.h"
#include "app/hook_messages_port.h"
#include "app/phrase_menus.h"
#include "app/typing_monitor.h"
#include "app/win32/win32_sounds.h"
#include "app/win32/win32_window_facts.h"
#include "app/win32/win_event_hook.h"
#include "macros/keyboard_output.h"
#include "macros/target_window.h"
#include "macros/win32/win32_input.h"
#include "macros/win32/win32_windows.h"

namespace qym {

class TWaitForm;

class TTypingLink final : public ITypingMessages,
                          public ITargetInput,
                          public IMatchMenu,
                          public IToolbarView,
                          public IProgramActivity,
                          public IClipboardText,
                          public ITypedByHandReminder,
                          public IHookThread,
                          public IBusyView,
                          public IPhraseMenuHost {
 public:
  TTypingLink(HWND mainWindow, TMainLog& log);
  ~TTypingLink() override;

  TTypingMonitor& Monitor() { return monitor_; }
  TFeedbackSounds& Sounds() { return sounds_; }
  TBusyState& Busy() { return busy_; }
  macros::TTargetWindow& TargetWindow() { return targetWindow_; }

  // `HookThreadId`: 0 while no hook runs. A hook thread set here is told
  // the settings it works with ("BlockEnter").
  void SetHookThreadId(DWORD id, void(WINAPI* setOutputTarget)(HWND, DWORD) = nullptr,
                       void(WINAPI* setQuestion)(BOOL) = nullptr, BOOL(WINAPI* altGrRead)() = nullptr);
  DWORD HookThreadId() const { return hookThreadId_; }
  // "DoACC".
  void SetDoAcc(bool on);
  bool DoAcc() const { return doAcc_; }

  // Installs the WinEvent hook (start-up); removed with the link or by
  // `RemoveWinEventHook` (shutdown).
  bool InstallWinEventHook();
  void RemoveWinEventHook() { winEventHook_.reset(); }
  // The window with the keyboard focus becomes the first target.
  void TakeFirstTarget();
  // The application became idle.
  void OnIdle() { monitor_.PruneBuffers(); }

  // The phrase menus the keys steer and the mouse closes; the link is
  // their host.
  void SetPhraseMenus(TPhraseMenus* menus);

  // The typing messages of the main window; false for any other message.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // ITypingMessages
  void PostPastePhrase() override;
  void PostTypedByHandReminder() override;
  void PostPasteIntoBuffer(WindowHandle handle, WindowHandle handle2) override;
  void ProcessMessages() override { input_.ProcessMessages(); }
  void ProcessMessagesButInput() override;
  void WaitForMessages(uint32_t ms) override {
    MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER | QS_PAINT, 0);
  }

  // ITargetInput (its `ActivateTarget` serves the phrase menus too)
  void SendKeyOn(uint8_t key, bool extended) override;
  uint8_t ModifierState() override { return targetWindow_.GetAsyncModifierState(); }
  macros::TRect CaretRectOf(WindowHandle target, int caretPositionMode) override;
  void ClearLastCaretRect() override { targetWindow_.ClearLastCaretRect(); }
  void ActivateTarget() override;

  // IMatchMenu
  bool PhraseMenuOpen() override;
  bool PhraseMenuKey(uint8_t key, uint8_t modifiers, bool& consumed) override;
  void ShowMatchPopup(const macros::TRect& caret, std::u16string_view appName,
                      const std::vector<TQymData*>& items) override;
  void ClearPhraseMenu() override;
  void CloseMenus() override;

  // IToolbarView
  void CloseToolbarSubmenus() override;
  void ToolbarBufferChanged(const AutoWordRec& buffer) override {
    if (bufferChanged_) bufferChanged_(buffer);
  }
  // The auto-learn tool bar's "Current text:" follows the buffers.
  void SetBufferChanged(std::function<void(const AutoWordRec&)> changed) { bufferChanged_ = std::move(changed); }

  // IProgramActivity
  bool IsFileBusy() override { return fileBusy_ && fileBusy_(); }
  // Whether a phrase file is loading or saving (the main window's
  // counters); none: never.
  void SetFileBusyQuery(std::function<bool()> query) { fileBusy_ = std::move(query); }
  bool IsMainWindowVisible() override { return IsWindowVisible(mainWindow_) != FALSE; }
  bool MacroRunning() override { return macroRunning_ && macroRunning_(); }
  // Whether a macro of a running phrase switches windows (the output's
  // `TargetChangeLock`); none: never.
  void SetMacroRunningQuery(std::function<bool()> query) { macroRunning_ = std::move(query); }
  void CancelOutput() override {
    if (cancelOutput_) cancelOutput_();
  }
  // What Escape does to a running phrase output (the output's
  // `SetCancelOutput`); none: nothing runs.
  void SetCancelOutputAction(std::function<void()> action) { cancelOutput_ = std::move(action); }

  // IClipboardText
  std::u16string ReadClipboardText() override;

  // ITypedByHandReminder
  TCheckBoxAnswer AskTypedByHand(const TCheckBoxRequest& request) override;
  void ShowItemInEditor(TQymData& item) override;

  // IPhraseMenuHost
  bool ConfirmPhraseDelete(const std::u16string& caption, const std::u16string& text) override;
  void PostMenuQuestion() override;
  void WaitForTargetToReadKeys() override;
  void BringOwnToFront() override { SetForegroundWindow(mainWindow_); }
  void PlayPopupSound() override { sounds_.PlayPopupSound(); }

  // IHookThread
  void PostHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam = 0) override;
  bool HookRunning() override { return hookThreadId_ != 0; }
  bool SendPassMark(uint16_t number) override;

  // IBusyView
  bool EditorVisible() override { return IsMainWindowVisible(); }
  bool FileBusy() override { return IsFileBusy(); }
  // The wait window while the visible editor loads or saves a phrase
  // file; one another piece of work shows already stays as it is.
  bool HasWaitWindow() override { return waitShown_; }
  void ShowWaitWindow(const std::u16string& text) override;
  void FreeWaitWindow() override;
  void RefreshWaitWindow(const std::u16string& text) override;
  // The program's wait window and `GetWaitText`.
  void SetWaitWindow(TWaitForm* wait, std::function<std::u16string()> waitText) {
    wait_ = wait;
    waitText_ = std::move(waitText);
  }
  void ShowBusyLook(bool busy) override;
  void UpdateTrayIcon() override {
    if (trayView_.update) trayView_.update();
  }
  void ShowBalloon(const std::u16string& text) override {
    if (trayView_.balloon) trayView_.balloon(text);
  }
  // The tray icon the busy state refreshes and shows its balloons on.
  struct TTrayView {
    std::function<void()> update;
    std::function<void(const std::u16string&)> balloon;
  };
  void SetTrayView(TTrayView view) { trayView_ = std::move(view); }
  std::u16string WaitText() override { return waitText_ ? waitText_() : std::u16string(); }

 private:
  std::function<void(const AutoWordRec&)> bufferChanged_;
  void WMHookInjectedInput(WPARAM wParam, LPARAM lParam);
  // `WM_HookKeysHeld`: the hook's account of keys waiting long, and the
  // program's side of it, into the log.
  void WMHookKeysHeld(WPARAM wParam, LPARAM lParam);
  // The input that ends the suspension of the current output.
  void SendResumeMark();
  // A mark as input for the hook alone: a Unicode key release whose
  // character is `number`, with the extra information `extra`.
  static bool SendMark(uint16_t number, ULONG_PTR extra);
  void WMHookFatal();

  HWND mainWindow_;
  TMainLog& log_;
  DWORD hookThreadId_ = 0;
  void(WINAPI* setOutputTarget_)(HWND, DWORD) = nullptr;
  void(WINAPI* setQuestion_)(BOOL) = nullptr;
  // The hook thread holds keys for output `outputNo_`.
  bool suspended_ = false;
  uint16_t outputNo_ = 0;
  bool doAcc_ = false;
  TWin32WindowFacts windows_;
  TWin32SoundPlayer player_;
  TFeedbackSounds sounds_;
  macros::TWin32InputSystem input_;
  macros::TWin32Clock clock_;
  macros::TWin32WindowSystem windowSystem_;
  macros::TKeyboardOutput keyboard_;
  macros::TTargetWindow targetWindow_;
  TBusyState busy_;
  TTypingMonitor monitor_;
  std::unique_ptr<TWinEventHook> winEventHook_;
  std::function<bool()> macroRunning_;
  std::function<void()> cancelOutput_;
  std::function<bool()> fileBusy_;
  TPhraseMenus* phraseMenus_ = nullptr;
  TTrayView trayView_;
  TWaitForm* wait_ = nullptr;
  std::function<std::u16string()> waitText_;
  bool waitShown_ = false;
};

}  // namespace qym
