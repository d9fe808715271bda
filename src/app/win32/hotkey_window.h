// The main window's hotkeys on Win32: registered for the window, values
// taken by other programs reported in one box once the message that
// registered them is done, and what the program hotkeys do.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/phrase_hotkeys.h"
#include "services/hotkeys.h"

namespace qym {

class TTypingLink;

class TWindowHotkeys : public IHotkeyWindow {
 public:
  explicit TWindowHotkeys(HWND window) : window_(window) {}
  bool RegisterHotKey(int id, unsigned modifiers, unsigned key) override;
  bool UnregisterHotKey(int id) override;
  // The calls made so far and the time they took.
  int Calls() const { return calls_; }
  double Milliseconds() const;

 private:
  HWND window_;
  int calls_ = 0;
  LONGLONG ticks_ = 0;
};

class TMainWindowHotkeys final : public IProgramHotkeyActions {
 public:
  TMainWindowHotkeys(HWND window, TMainLog& log);

  // Where phrase and program hotkeys are registered.
  THotkeyRegistrations& Registrations() { return registrations_; }
  // What the main window does for the program hotkeys.
  struct TWindowActions {
    std::function<void()> openEditorAtLastItem;
    std::function<void()> openSettings;
    std::function<void(bool off)> setDisabled;
    std::function<void(TExShortcut)> passHotkey;
  };
  // The program hotkeys' side: their actions reach the target through the
  // typing link, and the main window through `actions`.
  void Connect(TPhraseHotkeys& hotkeys, TTypingLink& typing, TWindowActions actions);
  // "Hotkeys registered: <n> (<calls> system calls in <ms> ms)" in the log.
  void LogRegistrations();
  // The report of refused hotkeys; false for any other message.
  bool HandleMessage(UINT msg);
  // The main window's commands behind the program hotkeys.
  struct TCommands {
    std::function<void(THookSuspension*)> newPhraseFromSelection;
    std::function<bool()> newPhraseBusy;
  };
  void SetCommands(TCommands commands) { commands_ = std::move(commands); }

  // IProgramHotkeyActions
  void ActivateTarget(int delayMs) override;
  void NewPhraseFromSelection(THookSuspension* suspension) override;
  bool NewPhraseBusy() override { return commands_.newPhraseBusy && commands_.newPhraseBusy(); }
  void OpenEditorAtLastItem() override;
  void OpenSettings() override;
  void SetDisabled(bool disabled) override;
  void PassHotkeyToEditor(TExShortcut shortcut) override;

 private:
  void ShowRefused();

  HWND window_;
  TMainLog& log_;
  TWindowHotkeys system_;
  THotkeyRegistrations registrations_;
  TTypingLink* typing_ = nullptr;
  TWindowActions actions_;
  std::vector<std::u16string> refused_;
  TCommands commands_;
};

}  // namespace qym
