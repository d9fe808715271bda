// The busy state every long operation of the main window enters and
// leaves: a nesting counter, the hook library told with every change
// whether the program is still busy, the
// hourglass and a disabled main window, and a wait window while the visible
// editor loads or saves.
#pragma once

#include <string>

#include "app/app_log.h"
#include "app/hook_messages_port.h"

namespace qym {

// What the busy state changes on the screen.
class IBusyView {
 public:
  virtual ~IBusyView() = default;
  virtual bool EditorVisible() = 0;
  virtual bool FileBusy() = 0;
  virtual bool HasWaitWindow() = 0;
  // Shows the wait window without its Cancel button and progress bar.
  virtual void ShowWaitWindow(const std::u16string& text) = 0;
  virtual void FreeWaitWindow() = 0;
  virtual void RefreshWaitWindow(const std::u16string& text) = 0;
  // The hourglass and a disabled main window, or the default cursor and an
  // enabled window.
  virtual void ShowBusyLook(bool busy) = 0;
  // Closes the tray menu and the phrase menu at the caret (reason 2).
  virtual void CloseMenus() = 0;
  virtual void UpdateTrayIcon() = 0;
  virtual void ProcessMessages() = 0;
  virtual void ShowBalloon(const std::u16string& text) = 0;
  // `GetWaitText`: the text for loading, saving or anything else.
  virtual std::u16string WaitText() = 0;
};

class TBusyState {
 public:
  TBusyState(IHookThread& hook, IBusyView& view, TMainLog& log) : hook_(hook), view_(view), log_(log) {}

  // Enters the busy state (`enable` false) or leaves it (true), one level
  // of nesting per call.
  void EnableProgram(bool enable, bool showBalloon = false, bool processMessages = false,
                     const std::u16string& balloonText = {});
  int Counter() const { return counter_; }
  bool Busy() const { return busy_; }

 private:
  IHookThread& hook_;
  IBusyView& view_;
  TMainLog& log_;
  int counter_ = 0;
  bool busy_ = false;
};

}  // namespace qym
