#include "app/busy_state.h"

#include <exception>

#include "services/program_messages.h"

namespace qym {

void TBusyState::EnableProgram(bool enable, bool showBalloon, bool processMessages,
                               const std::u16string& balloonText) {
  counter_ += enable ? -1 : 1;
  // The hook hears of every change, and lets keys pass unheard until the
  // outermost operation is over: the end of an operation nested in another
  // (a file cleared while it loads) must not have keys wait for a program
  // still busy with the outer one.
  hook_.PostHookMessage(HM_Disable, counter_ > 0 ? 1 : 0);
  try {
    if (!enable) {
      if (view_.EditorVisible() && !view_.HasWaitWindow() && view_.FileBusy())
        view_.ShowWaitWindow(view_.WaitText());
    } else if (view_.HasWaitWindow()) {
      view_.FreeWaitWindow();
    }
  } catch (const std::exception& e) {
    log_.WriteError(u"", e.what(), enEnableProgram);
    try {
      view_.FreeWaitWindow();
    } catch (...) {
    }
  }
  busy_ = counter_ > 0;
  if (log_.Debug())
    log_.WriteLog((enable ? u"Quillorymatic enabled [" : u"Quillorymatic disabled [") + IntText(counter_) + u"]",
                  lcGeneral, true);
  view_.ShowBusyLook(!enable);
  if (!enable) view_.CloseMenus();
  view_.UpdateTrayIcon();
  if (view_.HasWaitWindow()) view_.RefreshWaitWindow(view_.WaitText());
  if (processMessages) view_.ProcessMessages();
  if (showBalloon) view_.ShowBalloon(balloonText);
}

}  // namespace qym
