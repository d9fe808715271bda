/*
 * Receives window events of other programs, posts focus and foreground changes to the main window
 * and reports the caret's rectangle through a callback. The system's callback carries no pointer
 * of the program's, so the constructor puts what it needs into one static target before it
 * installs the hook, and the destructor removes the hook before clearing that target.
 */
#include "app/win32/win_event_hook.h"

#include <oleacc.h>

#include "base/win32/system_calls.h"

#include <exception>

#include "services/program_messages.h"

namespace qym {
namespace {

// What the callback reaches; set while a hook is installed.
struct TWinEventTarget {
  HWND mainWindow = nullptr;
  TMainLog* log = nullptr;
  std::function<bool()> doAcc;
  std::function<void(const macros::TRect&)> setCaretRect;
};

TWinEventTarget& Target() {
  static TWinEventTarget target;
  return target;
}

void ReadAccessibleCaret(HWND hwnd, LONG idObject, LONG idChild) {
  // No accessibility library: no caret of it.
  const TAccessibilityCalls* accessibility = nullptr;
  try {
    accessibility = &AccessibilityCalls();
  } catch (const ESystemLibraryMissing&) {
    return;
  }
  IAccessible* acc = nullptr;
  VARIANT child;
  OleAutomationCalls().VariantInit(&child);
  // The object and `child` belong together: `child` says which element of `acc` is meant and goes
  // along with each later question.
  if (FAILED(accessibility->AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(idObject), static_cast<DWORD>(idChild),
                                                      &acc, &child)) ||
      !acc)
    return;
  VARIANT role;
  OleAutomationCalls().VariantInit(&role);
  // Focus events also arrive for ordinary controls; those have another role and leave the kept
  // caret as it is.
  if (SUCCEEDED(acc->get_accRole(child, &role)) && role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_CARET) {
    // The location comes as left, top, width and height and is passed on as corners: 100, 50, 2,
    // 16 becomes 100, 50, 102, 66.
    long x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(acc->accLocation(&x, &y, &w, &h, child)) && Target().setCaretRect)
      Target().setCaretRect(macros::TRect{x, y, x + w, y + h});
  }
  OleAutomationCalls().VariantClear(&role);
  OleAutomationCalls().VariantClear(&child);
  acc->Release();
}

void CALLBACK WinEventProc(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD) {
  TWinEventTarget& target = Target();
  // No exception may pass from here into the system code that made the call.
  try {
    if (event == EVENT_OBJECT_FOCUS || event == EVENT_SYSTEM_FOREGROUND)
      PostMessageW(target.mainWindow, WM_TargetActivated, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(event));
    // Location changes come for every mouse move; only the caret's count.
    if (target.doAcc && target.doAcc() &&
        (event == EVENT_OBJECT_FOCUS || (event == EVENT_OBJECT_LOCATIONCHANGE && idObject == OBJID_CARET)))
      ReadAccessibleCaret(hwnd, idObject, idChild);
  } catch (const std::exception& e) {
    if (target.log) target.log->WriteLog(u"HookProcCaret: " + UTF8ToWideString(e.what()), lcExceptions, true);
  } catch (...) {
  }
}

}  // namespace

TWinEventHook::TWinEventHook(HWND mainWindow, TMainLog& log, std::function<bool()> doAcc,
                             std::function<void(const macros::TRect&)> setCaretRect) {
  TWinEventTarget& target = Target();
  target.mainWindow = mainWindow;
  target.log = &log;
  target.doAcc = std::move(doAcc);
  target.setCaretRect = std::move(setCaretRect);
  // The range takes in every event between its two ends, so WinEventProc has to filter. Delivery
  // needs a message loop on the installing thread.
  hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_OBJECT_LOCATIONCHANGE, nullptr, WinEventProc, 0, 0,
                          WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
}

TWinEventHook::~TWinEventHook() {
  if (hook_) UnhookWinEvent(hook_);
  Target() = TWinEventTarget{};
}

}  // namespace qym
