/*
 * Turns a clipboard change into an entry of the clipboard history. Messages enter through
 * HandleMessage and reach the monitor by way of the chain or the timers; the monitor's callback is
 * ProcessClipboard, which checks, reads and hands the content to the automatic folders. The window
 * is in the notice chain only on behalf of the clipboard list: creating that list joins, removing
 * it leaves.
 */
#include "app/win32/clipboard_link.h"

#include "base/text_convert.h"
#include "services/logger.h"
#include "services/translator.h"
#include "store/extended_file.h"

namespace qym {
namespace {

// `WaitForClipboard`: up to 4 s while another window holds the clipboard
// open, answering messages meanwhile.
bool WaitForClipboard() {
  const ULONGLONG start = GetTickCount64();
  while (GetOpenClipboardWindow()) {
    if (GetTickCount64() - start > 4000) return false;
    MSG msg;
    // Dispatching runs other handlers in the middle of the caller, so what the caller checked
    // before the wait may no longer hold after it.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(1);
  }
  // The clipboard was free at this moment but is not reserved; opening it can still fail, so the
  // caller checks the read as well.
  return true;
}

}  // namespace

TClipboardLink::TClipboardLink(HWND window, TMainLog& log, const TEditorSettings& settings,
                               std::function<bool()> mayProcess, std::u16string userName,
                               std::function<void()> correctionSound)
    : window_(window),
      log_(log),
      mayProcess_(std::move(mayProcess)),
      clipboard_(window),
      chain_(window),
      timers_(window),
      folders_(settings, [](int n) { return Translator().GetString(n); }, std::move(userName),
               std::move(correctionSound)) {
  options_.RtfFormat = RegisterClipboardFormatW(L"Rich Text Format");
  options_.HtmlFormat = RegisterClipboardFormatW(L"HTML Format");
  options_.CodePage = GetACP();
  for (const wchar_t* mark : {L"ExcludeClipboardContentFromMonitorProcessing", L"Clipboard Viewer Ignore"})
    options_.PrivateFormats.push_back(RegisterClipboardFormatW(mark));
  options_.HistoryFormat = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
  // Built in the body because it takes the chain and the timers by reference; they get their
  // pointer back to it right after.
  monitor_ = std::make_unique<TClipboardMonitor>(
      chain_, timers_, log_, [this] { ProcessClipboard(); }, [](int n) { return Translator().GetString(n); });
  chain_.SetMonitor(monitor_.get());
  timers_.SetMonitor(monitor_.get());
}

TClipboardLink::~TClipboardLink() {
  // The monitor leaves the chain while all parts are still connected. The pointers are cleared
  // next because monitor_, declared last, is destroyed before chain_ and timers_, which must not
  // reach it any more.
  monitor_->LeaveClipboardChain();
  chain_.SetMonitor(nullptr);
  timers_.SetMonitor(nullptr);
}

void TClipboardLink::ProcessClipboard() {
  // An empty `mayProcess_` counts as permission.
  if (!folders_.EnabledList(elClipboard) || (mayProcess_ && !mayProcess_())) return;
  // What the program put there itself is a phrase it output (or the user's
  // clipboard it gave back), not a copy of the user's; reading it would
  // also count as the target's paste of the program's own formats.
  if (GetClipboardOwner() == window_) {
    log_.WriteLog(u"Clipboard content not taken: the program's own", lcClipboard, true);
    return;
  }
  // A copy, so that the plain-text setting is read afresh for each content and options_ stays as
  // it was set up.
  TClipboardReadOptions options = options_;
  options.WantRich = !folders_.Settings().PlainOnly;
  options.WantPicture = false;
  TClipboardContent content;
  std::string error;
  try {
    // A wait that timed out skips the read; both cases end in the same log line.
    if (!WaitForClipboard() || !ReadClipboard(clipboard_, options, content, error)) {
      log_.WriteLog(u"The clipboard could not be opened", lcClipboard, true);
      return;
    }
    if (content.Private) {
      log_.WriteLog(u"Clipboard content not taken: marked not to be recorded", lcClipboard, true);
      return;
    }
    // An error text beside a successful read is only logged: whatever could be read still goes on
    // to the history.
    if (!error.empty()) log_.WriteError(u"GetDataFromClipboard: ", error, 19);
    // Another window's messages may have run meanwhile.
    if (mayProcess_ && !mayProcess_()) return;
    if (folders_.AddClipboardContent(std::move(content)))
      log_.WriteLog(u"Clipboard content added to the clipboard history", lcClipboard, true);
    else
      log_.WriteLog(u"Clipboard content not taken: nothing new", lcClipboard, true);
  } catch (const std::exception& e) {
    // Exceptions end here as a log entry and do not travel back into the monitor that made the
    // call.
    log_.WriteError(u"ProcessClipboard: ", e.what(), 19);
  }
}

bool TClipboardLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A WM_TIMER with a foreign id is refused here and then by the chain too, so the window gets
  // false and handles it itself.
  if (timers_.HandleMessage(msg, wParam)) {
    result = 0;
    return true;
  }
  return chain_.HandleMessage(msg, wParam, lParam, result);
}

void TClipboardLink::ListCreated(int kind, TCustomQymFolder& list) {
  // The list is set up before joining, so it is ready when the first notice comes.
  TAutomaticFolders::SetUpNewList(kind, list);
  if (kind == elClipboard) monitor_->JoinClipboardChain();
}

void TClipboardLink::ListRemoved(int kind) {
  if (kind == elClipboard) monitor_->LeaveClipboardChain();
}

}  // namespace qym
