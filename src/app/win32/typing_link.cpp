/*
 * Joins the typing monitor to Windows. Reports of the keyboard and mouse hook arrive as messages
 * of the main window, and HandleMessage passes them to monitor_, which calls back into this object
 * for menus, questions, the clipboard and the wait window. The other direction runs through
 * PostHookMessage, which posts to the hook thread or calls the functions handed over by
 * SetHookThreadId; until that has been called, such messages are dropped. Outputs are numbered,
 * and a mark sent through the input itself shows where one ends. The phrase menus and the wait
 * window may be absent and are tested before use.
 */
#include "app/win32/typing_link.h"

#include <exception>

#include "app/phrase_menus.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/wait_form.h"
#include "services/program_messages.h"
#include "store/trigger_items.h"

namespace qym {

TTypingLink::TTypingLink(HWND mainWindow, TMainLog& log)
    : mainWindow_(mainWindow),
      log_(log),
      windows_(mainWindow),
      sounds_(player_),
      keyboard_(input_, clock_),
      targetWindow_(windowSystem_, keyboard_),
      busy_(*this, *this, log),
      monitor_(TTypingPorts{windows_, *this, *this, *this, *this, *this, *this, *this, *this, clock_, sounds_, log}) {
  // Before a window of the program takes the keyboard, the keys sent to
  // the target have passed the program's own hook.
  targetWindow_.SetHookPassage(&monitor_);
}

TTypingLink::~TTypingLink() = default;

// Kept here as well as passed on, because the event hook asks this object for the flag.
void TTypingLink::SetDoAcc(bool on) {
  doAcc_ = on;
  targetWindow_.SetDoAcc(on);
}

bool TTypingLink::InstallWinEventHook() {
  // The flag is asked for through a function and not copied, so a later SetDoAcc takes effect
  // without installing the hook again.
  winEventHook_ = std::make_unique<TWinEventHook>(
      mainWindow_, log_, [this] { return doAcc_; },
      [this](const macros::TRect& rect) { targetWindow_.SetCaretRect(rect); });
  return winEventHook_->Installed();
}

// Gives the monitor a target from the window in front now, without waiting for an activation
// report. With no window in front, or one of this program, the target stays as it is.
void TTypingLink::TakeFirstTarget() {
  HWND foreground = GetForegroundWindow();
  if (!foreground || windows_.IsOwnProcessWindow(AsHandle(foreground))) return;
  const WindowHandle focus = windows_.FocusWindowOf(AsHandle(foreground));
  // The root window is sought from the window with the focus; the foreground window stands in when
  // no focus window is found.
  monitor_.Tracker().SetTarget(windows_.RootWindow(focus ? focus : AsHandle(foreground)));
}

// True means that the message was one of the link's own and is done with, with result 0; false
// leaves it to the caller.
bool TTypingLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (msg) {
    // Characters and keys take the same way into the monitor; the first argument tells them apart.
    case WM_HookChar:
      monitor_.HookReport(true, wParam, lParam);
      return true;
    case WM_HookKey:
      monitor_.HookReport(false, wParam, lParam);
      return true;
    case WM_HookKeysSent:
      monitor_.WMHookKeysSent(wParam);
      return true;
    case WM_HookCapsLock:
      // The tray balloon for Caps Lock comes with the tray icon.
      return true;
    case WM_HookMouseClick:
      // The signed casts keep a negative value negative.
      monitor_.WMHookMouseClick(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return true;
    case WM_HookFatal:
      WMHookFatal();
      return true;
    case WM_HookInjectedInput:
      WMHookInjectedInput(wParam, lParam);
      return true;
    case WM_HookMarkPassed:
      monitor_.WMHookMarkPassed(static_cast<uint16_t>(wParam));
      return true;
    case WM_HookKeysHeld:
      WMHookKeysHeld(wParam, lParam);
      return true;
    case WM_HookPing:
      if (log_.Debug())
        log_.WriteLog(u"Hook ping OK: Keyboard [" + IntText(int64_t(wParam)) + u"] Mouse [" +
                          IntText(int64_t(lParam)) + u"]",
                      lcGeneral, true);
      return true;
    case WM_TargetActivated:
      monitor_.WMTargetActivated(static_cast<WindowHandle>(wParam), static_cast<uint32_t>(lParam));
      return true;
    case WM_PasteIntoBuffer:
      monitor_.WMPasteIntoBuffer(static_cast<WindowHandle>(wParam), static_cast<WindowHandle>(lParam));
      return true;
    case WM_MenuQuestion:
      if (phraseMenus_) phraseMenus_->AskMenuQuestion();
      return true;
    case WM_TypedByHandReminder:
      monitor_.WMTypedByHandReminder();
      return true;
    default:
      return false;
  }
}

void TTypingLink::WMHookInjectedInput(WPARAM wParam, LPARAM lParam) {
  // The low word holds the scan code and the next one the low 16 bits of the extra information:
  // 0x0001001E gives scan code 0x1E and extra 1. That is why the comparison below uses only the
  // low half of the program's own value.
  const auto scan = static_cast<unsigned>(lParam & 0xFFFF);
  const auto extra = static_cast<unsigned>((static_cast<DWORD_PTR>(lParam) >> 16) & 0xFFFF);
  // A key of the program's own is on its way to the target now.
  if (extra == (kOwnInputExtraInfo & 0xFFFF)) monitor_.OwnPressPassed();
  // The monitor has been told by now, as it must be with or without a debug log; the rest only
  // writes the log line.
  if (!log_.Debug()) return;
  // The character of the key stays out of the log, like everything typed.
  const auto vk = static_cast<unsigned>(wParam & 0xFFFF);
  const std::u16string extended = (wParam & kHookInjectedExtendedBit) ? u"True" : u"False";
  log_.WriteLog(u"Injected input: vKey: " + IntText(vk) + u" | ScanCode: " + IntText(scan) +
                    u" | Char: - | Extended: " + extended + u" | ExtraInfo: " + IntText(extra),
                lcKeys, true);
}

void TTypingLink::WMHookKeysHeld(WPARAM wParam, LPARAM lParam) {
  if (!log_.Debug()) return;
  // Both parameters are packed fields. wParam holds the keys waiting in bits 0-15, those not
  // cleared in 16-31, what they wait for in 32-34, three flags in 35-37 and the last sign of the
  // program in 40-55. lParam holds the age of the oldest key in bits 0-23, the time since that
  // last sign in 24-47 and the last cleared number in 48-62.
  const auto state = static_cast<uint64_t>(wParam);
  const auto times = static_cast<uint64_t>(lParam);
  // The index has three bits, so the table has eight entries; a number without a meaning here
  // shows "?" instead of reading past the end.
  static const char16_t* const kWaitsFor[] = {u"nothing", u"its report", u"the program's clearance",
                                              u"the end of an output", u"its sending", u"?", u"?", u"?"};
  const unsigned heardBy = unsigned(state >> 40) & 0xFFFF;
  // Besides the named values and 0, the field holds the number of a message, which is logged as it
  // is.
  std::u16string heard = heardBy == kHookHeardOwnKey   ? u"a key of its own"
                         : heardBy == kHookHeardWindow ? u"its window in front"
                         : heardBy == kHookHeardMark   ? u"an output's resume mark"
                         : heardBy == 0                ? u"nothing yet"
                                                       : u"message " + IntText(heardBy);
  auto yes = [&](unsigned bit) { return (state >> bit) & 1 ? u"yes" : u"no"; };
  log_.WriteLog(u"Keys held in the hook: " + IntText(int64_t(state & 0xFFFF)) + u" waiting, the oldest for " +
                    IntText(int64_t(times & 0xFFFFFF)) + u" ms, for " + kWaitsFor[(state >> 32) & 7] + u"; " +
                    IntText(int64_t((state >> 16) & 0xFFFF)) + u" not cleared, last cleared " +
                    IntText(int64_t((times >> 48) & 0x7FFF)) + u"; output running: " + yes(35) + u"; passing: " +
                    yes(36) + u"; own window in front: " + yes(37) + u"; program last heard of " +
                    IntText(int64_t((times >> 24) & 0xFFFFFF)) + u" ms ago by " + heard +
                    u". Program: reports waiting " + IntText(int64_t(monitor_.WaitingReports())) +
                    u", last handled " + IntText(int64_t(monitor_.LastHandledReport())) + u", handling " +
                    (monitor_.HandlingReports() ? u"yes" : u"no") + u", phrase pending " +
                    (monitor_.PendingPhrase() ? u"yes" : u"no") + u", output active " +
                    (monitor_.OutputActive() ? u"yes" : u"no"),
                lcKeys, true);
}

void TTypingLink::WMHookFatal() {
  wchar_t title[256] = {};
  GetWindowTextW(mainWindow_, title, 256);
  MessageBoxW(mainWindow_, L"Unable to set keyboard hook.", title, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  // Runs only after the user has closed the box, and ends the thread's message loop.
  PostQuitMessage(0);
}

// Lets posted messages, sent messages and painting through, while mouse and keyboard messages stay
// in the queue for later.
void TTypingLink::ProcessMessagesButInput() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE | PM_QS_PAINT)) {
    if (msg.message == WM_QUIT) {
      // The message has been taken out of the queue here, so it is posted again for the outer
      // loop, which has to end on it.
      PostQuitMessage(int(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Posted, so the caller returns first and the phrase is dealt with from the message loop.
void TTypingLink::PostPastePhrase() { PostMessageW(mainWindow_, WM_PastePhrase, 0, 0); }

void TTypingLink::PostTypedByHandReminder() { PostMessageW(mainWindow_, WM_TypedByHandReminder, 0, 0); }

// Press and release go out in one SendInput call, so that no other input can fall between them.
// The extra information marks both as the program's own.
void TTypingLink::SendKeyOn(uint8_t key, bool extended) {
  INPUT inputs[2] = {};
  for (int i = 0; i < 2; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = key;
    inputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    inputs[i].ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (i == 1 ? KEYEVENTF_KEYUP : 0);
    inputs[i].ki.dwExtraInfo = static_cast<ULONG_PTR>(kOwnInputExtraInfo);
  }
  SendInput(2, inputs, sizeof(INPUT));
}

macros::TRect TTypingLink::CaretRectOf(WindowHandle target, int caretPositionMode) {
  return targetWindow_.GetCursorCoordinates(target, caretPositionMode);
}

bool TTypingLink::PhraseMenuKey(uint8_t key, uint8_t modifiers, bool& consumed) {
  // The open phrase menu at the caret takes the keys it uses.
  consumed = false;
  return phraseMenus_ && phraseMenus_->PhraseMenuKey(key, modifiers, consumed);
}

bool TTypingLink::PhraseMenuOpen() { return phraseMenus_ && phraseMenus_->PhraseMenuOpen(); }

void TTypingLink::CloseMenus() {
  if (phraseMenus_) phraseMenus_->CloseMenus();
}

void TTypingLink::ClearPhraseMenu() {
  if (phraseMenus_) phraseMenus_->ClearPhraseMenu();
}

void TTypingLink::CloseToolbarSubmenus() {
  if (phraseMenus_) phraseMenus_->CloseToolbarSubmenus();
}

void TTypingLink::PostPasteIntoBuffer(WindowHandle handle, WindowHandle handle2) {
  PostMessageW(mainWindow_, WM_PasteIntoBuffer, static_cast<WPARAM>(handle), static_cast<LPARAM>(handle2));
}

void TTypingLink::ShowMatchPopup(const macros::TRect& caret, std::u16string_view appName,
                                 const std::vector<TQymData*>& items) {
  if (log_.Debug()) log_.WriteLog(u"Phrase menu of " + IntText(int64_t(items.size())) + u" matches", lcPopups, true);
  if (phraseMenus_) phraseMenus_->ShowMatchPopup(caret, appName, items);
}

// The former menus lose their host before the pointer is replaced, so they do not keep calling
// this link. Null only detaches.
void TTypingLink::SetPhraseMenus(TPhraseMenus* menus) {
  if (phraseMenus_) phraseMenus_->SetHost(nullptr);
  phraseMenus_ = menus;
  if (phraseMenus_) phraseMenus_->SetHost(this);
}

bool TTypingLink::ConfirmPhraseDelete(const std::u16string& caption, const std::u16string& text) {
  // "No" is the default button, so an Enter typed without looking deletes nothing. The casts work
  // because wchar_t has 16 bits on Windows.
  const int answer = MessageBoxW(mainWindow_, reinterpret_cast<const wchar_t*>(text.c_str()),
                                 reinterpret_cast<const wchar_t*>(caption.c_str()),
                                 MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_SETFOREGROUND);
  return answer == IDYES;
}

void TTypingLink::PostMenuQuestion() { PostMessageW(mainWindow_, WM_MenuQuestion, 0, 0); }

void TTypingLink::WaitForTargetToReadKeys() {
  // The waiting function goes through the link's input and clock, so the wait follows the same
  // rules as other waits made with WaitMs.
  const auto how = targetWindow_.WaitForKeysRead(monitor_.GetTargetWindow(),
                                                 [this](int ms) { macros::WaitMs(input_, clock_, ms); });
  if (log_.Debug())
    log_.WriteLog(u"Keys taken by the target before the menu's question: " + how.Text(), lcKeys, true);
}

void TTypingLink::ActivateTarget() {
  const WindowHandle target = monitor_.GetTargetWindow();
  if (target) SetForegroundWindow(AsHwnd(target));
}

std::u16string TTypingLink::ReadClipboardText() {
  // Up to 20 attempts with 5 ms after each failure, so a clipboard that stays taken costs about
  // 100 ms and gives an empty text.
  std::u16string text;
  // Another program may hold the clipboard open for a moment.
  for (int attempt = 0; attempt < 20 && !OpenClipboard(mainWindow_); ++attempt) Sleep(5);
  // The loop does not say whether it ended by success or by giving up; the window that has the
  // clipboard open does.
  if (GetOpenClipboardWindow() != mainWindow_) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(data))) {
      // The search for the closing zero stops at the end of the memory block, as the data comes
      // from another program and may lack one.
      const SIZE_T units = GlobalSize(data) / sizeof(wchar_t);
      SIZE_T n = 0;
      while (n < units && p[n]) ++n;
      text.assign(p, p + n);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TCheckBoxAnswer TTypingLink::AskTypedByHand(const TCheckBoxRequest& request) {
  MessageBeep(MB_OK);
  // The user's keys reach the dialog.
  TWin32CheckBoxDialogs dialogs;
  return dialogs.ShowCheckBoxDialog(request);
}

void TTypingLink::ShowItemInEditor(TQymData& item) {
  // The phrase editor opens at the item once it exists.
  if (log_.Debug()) log_.WriteLog(u"Reminder accepted for: " + item.Description(), lcKeys, true);
}

void TTypingLink::SetHookThreadId(DWORD id, void(WINAPI* setOutputTarget)(HWND, DWORD),
                                  void(WINAPI* setQuestion)(BOOL), BOOL(WINAPI* altGrRead)()) {
  input_.SetAltGrProbe(altGrRead);
  // Has to be set before the message below is posted, since PostHookMessage drops everything while
  // the number is 0.
  hookThreadId_ = id;
  setOutputTarget_ = setOutputTarget;
  setQuestion_ = setQuestion;
  // The hook holds Enter and Tab back exactly when the monitor sends them on.
  PostHookMessage(HM_SetBlockEnter, monitor_.Settings().BlockEnter ? 1 : 0);
}

void TTypingLink::PostHookMessage(unsigned msg, uintptr_t wParam, intptr_t lParam) {
  if (!hookThreadId_) return;
  if (msg == HM_Suspend) {
    // Outputs are numbered; the end of one is marked in the input, behind
    // its last key, so that keys the user typed before it never overtake
    // it, however late the hook thread reads this message.
    if (wParam && !suspended_) {
      suspended_ = true;
      // When the number wraps round it skips 0, which the output target call below uses for "no
      // output running".
      if (++outputNo_ == 0) ++outputNo_;
    } else if (!wParam && suspended_) {
      // Only the change from running to ended sends a mark; a second end in a row sends none.
      suspended_ = false;
      SendResumeMark();
    }
    // Start and end both carry the number of the output, so the end can be matched with the mark
    // of the same number.
    lParam = outputNo_;
  }
  // This and the question below are direct calls, so they are in force on return and do not wait
  // in the hook thread's queue behind earlier messages.
  if (msg == HM_OutputTarget) {
    // For the output running now, in force for the next key sent.
    if (setOutputTarget_) setOutputTarget_(reinterpret_cast<HWND>(wParam), suspended_ ? outputNo_ : 0);
    return;
  }
  if (msg == HM_Question) {
    if (setQuestion_) setQuestion_(wParam != 0);
    return;
  }
  PostThreadMessageW(hookThreadId_, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

void TTypingLink::SendResumeMark() { SendMark(outputNo_, static_cast<ULONG_PTR>(kOwnResumeExtraInfo)); }

// False without a hook thread, as nothing would then report the mark as passed, and also when the
// input did not take it.
bool TTypingLink::SendPassMark(uint16_t number) {
  return hookThreadId_ && SendMark(number, static_cast<ULONG_PTR>(kOwnPassMarkExtraInfo));
}

// The mark is the release of a Unicode key that was never pressed, with the number in the scan
// code. It travels in the input behind the keys sent before it, and the extra information tells a
// resume mark from a pass mark.
bool TTypingLink::SendMark(uint16_t number, ULONG_PTR extra) {
  INPUT mark{};
  mark.type = INPUT_KEYBOARD;
  mark.ki.wScan = number;
  mark.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
  mark.ki.dwExtraInfo = extra;
  return SendInput(1, &mark, sizeof mark) == 1;
}

void TTypingLink::ShowWaitWindow(const std::u16string& text) {
  // A wait window that is already visible is left alone, and waitShown_ is not set for it, so
  // FreeWaitWindow hides only what was shown from here.
  if (!wait_ || wait_->Visible()) return;
  wait_->Translate();
  wait_->HideCancel();
  wait_->HideProgress();
  wait_->SetMessage(text);
  wait_->ShowWaiting();
  waitShown_ = true;
}

// Hides the window without destroying it, so it can be shown again; a call with nothing shown does
// no harm.
void TTypingLink::FreeWaitWindow() {
  if (waitShown_ && wait_) wait_->HideWaiting();
  waitShown_ = false;
}

void TTypingLink::RefreshWaitWindow(const std::u16string& text) {
  // Changes the text only of a wait shown from here, not of one that other code has opened.
  if (waitShown_ && wait_) wait_->SetMessage(text);
}

void TTypingLink::ShowBusyLook(bool busy) {
  SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
  // The disabled main window takes no mouse or keyboard input, so each call with true needs one
  // with false after it, or the window stays locked.
  EnableWindow(mainWindow_, busy ? FALSE : TRUE);
}

}  // namespace qym
