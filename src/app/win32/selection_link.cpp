/*
 * Connects the command that makes a new phrase from the selection with the target window, the
 * keyboard, the clipboard and the program's dialogs. A caller either starts the command directly
 * or leaves a request, which comes back as a posted message and runs from `HandleMessage`. What
 * belongs to the main window is reached through the callbacks in `program_`, each tested before it
 * is called. `SaveClipboard` and `RestoreClipboard` work as a pair on `backup_`, around the copy
 * that `PressCopyKeys` sets off in the target.
 */
#include "app/win32/selection_link.h"

#include <exception>

#include "app/win32/ole_document.h"
#include "app/win32/typing_link.h"
#include "base/text_convert.h"
#include "controls/unicode/message_forms.h"
#include "editor/win32/new_phrase_dialog.h"
#include "macros/win32/win32_windows.h"
#include "services/translator.h"
#include "services/win32/process_info.h"
#include "services/win32/system_info.h"

namespace qym {
namespace {

// A menu's request for a new phrase from the selection, run once the menu
// has closed.
const UINT WM_NewPhraseFromSelection = RegisterWindowMessageW(L"Quillorymatic.NewPhraseFromSelection");

// Set-1 scan codes of the copy keys.
constexpr uint16_t kScanLeftCtrl = 29;
constexpr uint16_t kScanC = 46;
// How long another window may hold the clipboard open.
constexpr ULONGLONG kClipboardHeld = 4000;

// A modal window of this thread: one of the program's forms shown modally,
// or a system dialog.
HWND FindModalWindow() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        if (!IsWindowVisible(w)) return TRUE;
        const TUniForm* form = TUniForm::FromHandle(w);
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        // "#32770" is the window class of system dialogs. A longer class name is cut to 15
        // characters by the buffer and still cannot match.
        if ((form && form->Modal()) || lstrcmpW(cls, L"#32770") == 0) {
          *reinterpret_cast<HWND*>(p) = w;
          // FALSE ends the enumeration, so the first match is the one returned.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

}  // namespace

TSelectionLink::TSelectionLink(HWND mainWindow, TTypingLink& typing, TEditorSettings& settings, TMainLog& log,
                               TProgram program)
    : mainWindow_(mainWindow),
      typing_(typing),
      log_(log),
      program_(std::move(program)),
      clipboard_(mainWindow),
      command_(*this, settings, log) {}

TSelectionLink::~TSelectionLink() = default;

void TSelectionLink::NewPhraseFromSelection(TCustomQymData* container, THookSuspension* suspension) {
  command_.NewPhraseFromSelection(container, suspension);
}

// Only the latest container is kept. After two requests in a row the first message runs the second
// container, and the second message finds null and does nothing.
void TSelectionLink::Request(TCustomQymData* container) {
  if (command_.Copying()) return;
  requested_ = container;
  PostMessageW(mainWindow_, WM_NewPhraseFromSelection, 0, 0);
}

// True means the message was this link's own, even when there was nothing to run.
bool TSelectionLink::HandleMessage(UINT msg) {
  if (msg != WM_NewPhraseFromSelection) return false;
  TCustomQymData* container = requested_;
  // Cleared before the command runs, so one request is run at most once and a request made
  // meanwhile is not wiped out afterwards.
  requested_ = nullptr;
  if (!container || command_.Copying()) return true;
  // An exception is logged here and does not leave the message handler. The hook suspension lasts
  // just as long as the command's call.
  try {
    THookSuspension suspension(typing_);
    command_.NewPhraseFromSelection(container, &suspension);
  } catch (const std::exception& e) {
    log_.WriteError(u"NewPhraseFromSelection: ", e.what(), 20);
  }
  return true;
}

// Drops a pending request for a container that is going away, so the message still in the queue
// finds null and not a dangling pointer. The pointer is only compared, never followed.
void TSelectionLink::ForgetItem(const void* item) {
  if (requested_ == item) requested_ = nullptr;
}

// ---------------------------------------------------------------- the program

bool TSelectionLink::ProgramBusy() {
  const TTypingMonitor& monitor = typing_.Monitor();
  return monitor.OutputActive() || monitor.SwitchedOff() || (program_.fileBusy && program_.fileBusy());
}

WindowHandle TSelectionLink::ActivateTarget() {
  TTypingMonitor& monitor = typing_.Monitor();
  const WindowHandle target = typing_.TargetWindow().ActivateTargetWindow(monitor.GetTargetWindow(), 0, false);
  // Comes last, since the target window is asked of the monitor before its popup state is reset.
  monitor.ResetPopupState();
  return target;
}

// True tells that a modal window was found; whether the system let it come to the front is not
// checked.
bool TSelectionLink::BringModalWindowToFront() {
  const HWND modal = FindModalWindow();
  if (!modal) return false;
  SetForegroundWindow(modal);
  return true;
}

std::u16string TSelectionLink::ProgramFileOf(WindowHandle window) { return GetWindowExePath(macros::ToHwnd(window)); }

void TSelectionLink::Wait(int milliseconds) {
  macros::TKeyboardOutput& keyboard = typing_.TargetWindow().Keyboard();
  macros::WaitMs(keyboard.Input(), keyboard.Clock(), milliseconds);
}

// ---------------------------------------------------------------- the clipboard

uint32_t TSelectionLink::ClipboardSequence() { return GetClipboardSequenceNumber(); }

namespace {

// The clipboard opened for a scope, once no other window holds it (sent
// messages answered meanwhile); `Opened` false when it stayed held.
class TOpenClipboard {
 public:
  explicit TOpenClipboard(IClipboard& clipboard) : clipboard_(clipboard) {
    const ULONGLONG start = GetTickCount64();
    // Tries at least once, then about every 5 ms until 4000 ms have passed.
    while (!(opened_ = clipboard_.Open()) && GetTickCount64() - start <= kClipboardHeld) {
      MSG msg;
      // Peeking has Windows deliver messages sent from other threads, so a clipboard holder
      // waiting on this thread can go on and let go. Posted messages and input stay in the queue.
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      Sleep(5);
    }
  }
  ~TOpenClipboard() {
    // Closes only what this object opened; a clipboard that stayed held belongs to another window.
    if (opened_) clipboard_.Close();
  }
  // A copy would close the clipboard a second time.
  TOpenClipboard(const TOpenClipboard&) = delete;
  TOpenClipboard& operator=(const TOpenClipboard&) = delete;
  bool Opened() const { return opened_; }

 private:
  IClipboard& clipboard_;
  bool opened_ = false;
};

}  // namespace

// Any failure leaves the backup invalid, and `RestoreClipboard` then leaves the clipboard as it is
// instead of putting back old or partial contents.
void TSelectionLink::SaveClipboard() {
  try {
    TOpenClipboard open(clipboard_);
    if (!open.Opened()) {
      backup_.Invalidate();
      return;
    }
    backup_.Save(clipboard_);
  } catch (const std::exception& e) {
    backup_.Invalidate();
    log_.WriteError(u"SaveClipboard: ", e.what(), 32);
  }
}

void TSelectionLink::RestoreClipboard() {
  if (!backup_.Valid()) return;
  try {
    TOpenClipboard open(clipboard_);
    if (open.Opened()) backup_.Restore(clipboard_);
  } catch (const std::exception& e) {
    log_.WriteError(u"RestoreClipboard: ", e.what(), 31);
  }
  // Reached after a failure too: a backup is used for one attempt, and a second call returns at
  // once.
  backup_.Invalidate();
}

void TSelectionLink::PressCopyKeys(WindowHandle target) {
  macros::TTargetWindow& window = typing_.TargetWindow();
  // The keys go out under the layout of the target's window, which can differ from this thread's.
  const auto layout = window.Windows().WindowKeyboardLayout(target);
  macros::TKeyboardOutput& keyboard = window.Keyboard();
  keyboard.SendScanCodeKey(kScanLeftCtrl, true, *layout);
  keyboard.SendScanCodeKey(kScanC, true, *layout);
  // Ctrl is still down when C goes down, which is what makes it a copy; both keys are released
  // afterwards so that neither stays pressed in the target.
  keyboard.SendScanCodeKey(kScanLeftCtrl, false, *layout);
  keyboard.SendScanCodeKey(kScanC, false, *layout);
}

void TSelectionLink::ReadSelection(TSelection& selection) {
  // A word-processor document first, through an invisible container (in
  // expert mode only).
  if (program_.expert) selection.Document = ClipboardWordDocument();
  TClipboardReadOptions options;
  options.WantPicture = true;
  options.WantRich = true;
  options.SaveMeta = program_.saveMeta && program_.saveMeta();
  // Registering a name that is already known returns the existing number, so these match the
  // formats other programs put on the clipboard.
  options.RtfFormat = RegisterClipboardFormatW(L"Rich Text Format");
  options.HtmlFormat = RegisterClipboardFormatW(L"HTML Format");
  options.CodePage = GetACP();
  std::string error;
  // Waits up to 4000 ms for another window to let go of the clipboard. The read below is tried
  // even if it has not, and its failure is logged.
  const ULONGLONG start = GetTickCount64();
  while (GetOpenClipboardWindow() && GetTickCount64() - start < kClipboardHeld) Wait(5);
  // A false result and a non-empty `error` are logged separately, and neither is thrown; the
  // caller sees only what reached `selection`.
  if (!ReadClipboard(clipboard_, options, selection.Content, error))
    log_.WriteLog(u"New phrase from the selection: the clipboard could not be opened", lcClipboard, true);
  if (!error.empty()) log_.WriteError(u"GetDataFromClipboard: ", error, 19);
}

// ---------------------------------------------------------------- the user

void TSelectionLink::TellNothingSelected() {
  ShowMessageBox(nullptr, Translator().GetStringDef(892, u"No text is selected in the program."),
                 Translator().GetStringDef(837, u"Information"), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

bool TSelectionLink::BringNewPhraseDialogToFront() {
  // False asks for the dialog only if it exists already, so looking for it does not create one.
  TNewPhraseDesc* dialog = program_.newPhraseDialog ? program_.newPhraseDialog(false) : nullptr;
  if (!dialog || !dialog->Visible()) return false;
  dialog->BringToFront();
  return true;
}

TNewPhraseAnswer TSelectionLink::AskNewPhrase(const TNewPhraseRequest& request) {
  // True has the dialog made on first use. Without a dialog the default answer is returned.
  TNewPhraseDesc* dialog = program_.newPhraseDialog ? program_.newPhraseDialog(true) : nullptr;
  if (!dialog) return {};
  return dialog->Execute(request);
}

void TSelectionLink::ShowNewPhrase(TQymPhrase& phrase) {
  if (program_.showNewPhrase) program_.showNewPhrase(phrase);
}

void TSelectionLink::OpenEditorAt(TQymPhrase& phrase) {
  if (program_.openEditorAt) program_.openEditorAt(phrase);
}

void TSelectionLink::BringToFront(WindowHandle window) {
  if (window) SetForegroundWindow(macros::ToHwnd(window));
}

std::u16string TSelectionLink::UserName() {
  // The user name comes as bytes and is widened with the system's default code page.
  return StringToWideStringEx(GetCurrentUserName(), DefaultSystemCodePage());
}

std::u16string TSelectionLink::Text(int number) { return Translator().GetString(number); }

}  // namespace qym
