#include "app/win32/output_link.h"

#include <cwchar>

#include "app/automatic_folders.h"
#include "app/learn_controller.h"
#include "app/phrase_menus.h"
#include "app/win32/ole_document.h"
#include "app/win32/small_dialog_forms.h"
#include "base/file_system.h"
#include "base/streams.h"
#include "base/file_paths.h"
#include "services/app_name.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "controls/unicode/message_forms.h"
#include "services/win32/system_info.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {

TOutputLink::TOutputLink(HWND mainWindow, TTypingLink& typing, TMainLog& log)
    : mainWindow_(mainWindow), typing_(typing), log_(log), clipboard_(mainWindow) {
  driver_ = std::make_unique<TPasteDriver>(TPasteDriverPorts{typing.Monitor(), typing.TargetWindow(), clipboard_,
                                                             typing, typing.Sounds(), log, *this, *this, *this,
                                                             *this, *this, *this});
  // Focus changes do not move the target while an output runs: it types
  // into its own target, and follows a window an action of the phrase
  // brings to the front itself.
  typing.SetMacroRunningQuery([this] { return driver_->TargetChangeLock() > 0 || driver_->OutputRunning(); });
  // Escape stops a running output.
  typing.SetCancelOutputAction([this] { driver_->SetCancelOutput(true); });
  SetUpMacros();
  shell_.OnStarted = [this](HANDLE process) { WatchStartedProgram(process); };
}

void TOutputLink::WatchStartedProgram(HANDLE process) {
  started_.push_back({process, macros::ToHwnd(driver_->GetTargetWindow()), GetTickCount64(), 0});
  SetTimer(mainWindow_, kStartedTimerId, kStartedCheckMs, nullptr);
}

void TOutputLink::CheckStartedPrograms() {
  // Bringing the target back lets messages run, this timer's among them.
  if (checkingStarted_) return;
  checkingStarted_ = true;
  const uint64_t now = GetTickCount64();
  HWND giveBack = nullptr;
  for (auto it = started_.begin(); it != started_.end();) {
    TStartedProgram& p = *it;
    bool done = !p.target || !IsWindow(p.target);
    if (!done && !p.ended && WaitForSingleObject(p.process, 0) != WAIT_TIMEOUT) p.ended = now;
    if (done) {
    } else if (!p.ended) {
      done = now - p.started >= kStartedWatchMs;
    } else if (!driver_->OutputRunning()) {
      const HWND front = GetForegroundWindow();
      DWORD frontProcess = 0;
      if (front) GetWindowThreadProcessId(front, &frontProcess);
      if (!front || front == GetDesktopWindow() || front == GetShellWindow() || !frontProcess) {
        // Again when a window of the program that goes later (its console)
        // takes the keyboard with it after the target had it back.
        if (p.givenBack < kGiveBackTimes && now - p.givenBackAt >= kGiveBackPauseMs) {
          giveBack = p.target;
          ++p.givenBack;
          p.givenBackAt = now;
        }
      }
      // Watched while the program's windows may still go; a window the
      // user went to keeps the keyboard.
      done = now - p.ended >= kEndedWatchMs;
    }
    if (done) {
      CloseHandle(p.process);
      it = started_.erase(it);
    } else {
      ++it;
    }
  }
  if (started_.empty()) KillTimer(mainWindow_, kStartedTimerId);
  checkingStarted_ = false;
  if (!giveBack) return;
  log_.WriteLog(u"A program a phrase started has ended and no window has the keyboard: the target gets it back",
                lcKeys, true);
  typing_.TargetWindow().ActivateTargetWindow(macros::FromHwnd(giveBack), 0, false);
}

void TOutputLink::SetUpMacros() {
  formats_ = macros::ReadSystemFormatSettings();
  macros::TTargetWindow& target = typing_.TargetWindow();
  layouts_ = std::make_unique<macros::TWin32KeyboardLayouts>(target, mainWindow_);
  // The input window opens beside the caret of the window in front.
  dialogs_ = std::make_unique<macros::TWin32RunTimeDialogs>(formats_, [this] {
    return typing_.CaretRectOf(macros::FromHwnd(GetForegroundWindow()),
                               typing_.Monitor().Settings().CaretPositionMode);
  });
  // They ask as questions of the running output.
  questions_ = std::make_unique<TOutputQuestions>(*dialogs_, *driver_);
  macroClipboard_ = std::make_unique<TMacroClipboard>(*driver_, clipboard_);
  macros_ = std::make_unique<macros::TStandardMacros>(macros::TMacroPorts{
      clock_, formats_, *macroClipboard_, environment_, shell_, windows_, *layouts_, *questions_, *driver_,
      &directory_, [](int id) { return Translator().GetString(id); }, GetACP()});
  macros_->RegisterAll(driver_->Handlers());
  mail_ = std::make_unique<mapi::TMailMacro>(mapi::TMailPorts{
      std::make_shared<mapi::TWin32SimpleMapi>(mainWindow_), std::make_shared<mapi::TWin32MailAccounts>(),
      mailClient_, shell_, *driver_,
      [this] { return mailSettings_ ? mailSettings_() : mapi::TMailSettings{}; },
      [](int id) { return Translator().GetString(id); }});
  mail_->Register(driver_->Handlers());
}

macros::IFormDialog* TOutputLink::FormDialog() {
  // Made for the first form; it then lives as long as the program.
  if (!formular_) formular_ = std::make_unique<macros::TFormular>([](int id) { return Translator().GetString(id); });
  return formular_.get();
}

void TOutputLink::SetPhraseMenus(TPhraseMenus* menus, popup::IPopupSystem* system) {
  phraseMenus_ = menus;
  if (!system) return;
  choice_ = std::make_unique<TWin32PhraseChoice>(
      *system,
      [this](WindowHandle window) {
        return typing_.CaretRectOf(window, typing_.Monitor().Settings().CaretPositionMode);
      },
      [this](int ms) { driver_->WaitMs(ms); });
  choice_->SetPhraseMenus(menus);
  insertMacros_ = std::make_unique<macros::TInsertMacros>(macros::TInsertPorts{*choice_, nullptr});
  insertMacros_->RegisterAll(driver_->Handlers());
}

bool TOutputLink::SameProgram(WindowHandle wnd, WindowHandle target) {
  if (wnd == target) return true;
  DWORD wndProcess = 0, targetProcess = 0;
  if (!GetWindowThreadProcessId(macros::ToHwnd(wnd), &wndProcess) ||
      !GetWindowThreadProcessId(macros::ToHwnd(target), &targetProcess))
    return false;
  return wndProcess == targetProcess;
}

bool TOutputLink::IsDesktop(WindowHandle wnd) {
  const HWND window = macros::ToHwnd(wnd);
  if (window == GetDesktopWindow()) return true;
  if (window && window == desktopAsked_) return desktopAnswer_;
  wchar_t name[16] = {};
  // A window gone meanwhile is asked about again next time.
  if (!GetClassNameW(window, name, 16)) return false;
  // The shell's desktop windows.
  desktopAsked_ = window;
  desktopAnswer_ = wcscmp(name, L"Progman") == 0 || wcscmp(name, L"WorkerW") == 0 || wcscmp(name, L"#32769") == 0;
  return desktopAnswer_;
}

void TOutputLink::ResendStrayKeys() {
  if (strayKeys_.Kept() && log_.Debug())
    log_.WriteLog(u"Keys of the output sent again: " + IntText(int64_t(strayKeys_.Kept())), lcKeys, true);
  strayKeys_.Resend();
}

bool TOutputLink::ConfirmLargeOutput(const TLargeOutputQuestion& question) {
  return AskLargeOutput(LargeOutputTexts(question, ConsentText));
}

bool TOutputLink::ConfirmStart(const TStartQuestion& question) {
  return AskStartQuestion(StartQuestionTexts(question, ConsentText));
}

void TOutputLink::CloseRunTimeDialogs() {
  dialogs_->CancelOpen();
  if (formular_ && formular_->Modal()) formular_->SetModalResult(mrCancel);
}

TOutputLink::~TOutputLink() {
  KillTimer(mainWindow_, kStartedTimerId);
  for (const TStartedProgram& p : started_) CloseHandle(p.process);
  typing_.SetMacroRunningQuery(nullptr);
  typing_.SetCancelOutputAction(nullptr);
  // A phrase still waiting on the clipboard stays there for other programs.
  clipboard_.RenderAll();
}

bool TOutputLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (clipboard_.HandleMessage(msg, wParam)) return true;
  if (msg == WM_TIMER && wParam == kStartedTimerId) {
    CheckStartedPrograms();
    return true;
  }
  switch (msg) {
    case WM_PastePhrase:
      try {
        PastePending();
      } catch (const std::exception& e) {
        // The driver logs its own failures; nothing reaches the window.
        log_.WriteError(u"Error occured while pasting a phrase: ", e.what(), enPastePhrase);
      }
      return true;
    default:
      return false;
  }
}

void TOutputLink::PastePending() { driver_->WMPastePending(typing_.Monitor().PendingMatch()); }

void TOutputLink::ExecuteText(const std::u16string& text) {
  TTypingMonitor& monitor = typing_.Monitor();
  // A typed match waiting for its output came first.
  if (monitor.PendingPhrase()) PastePending();
  // The text goes where the user works now.
  monitor.ReadForegroundTarget();
  driver_->ExecuteText(text, monitor.MatchOf(nullptr));
}

void TOutputLink::ShowFolderPopup(TCustomQymFolder& folder, const macros::TRect& caret, int mode,
                                  std::u16string_view appName, bool withNewItem) {
  if (phraseMenus_) phraseMenus_->ShowFolderPopup(folder, caret, mode, appName, withNewItem);
}

void TOutputLink::IncPasteCount(int n) {
  if (mainFile_) mainFile_->IncPasteCount(n);
}

// Each file saves itself only when modified: a variable stepped in an
// included file is saved too.
void TOutputLink::FlushMainFile() {
  if (mainFile_) mainFile_->Flush(false);
}

bool TOutputLink::PictureAsMetafile(const TQymPhrase& phrase, TClipboardFormatData& metafile) {
  metafile.Format = cfEnhMetafile;
  metafile.Kind = TClipboardKind::EnhMetafile;
  return PictureToMetafileBytes(phrase.ImageBytes(), phrase.ImageFormat(), metafile.Bytes);
}

bool TOutputLink::PictureFileAsMetafile(const std::u16string& fileName, TClipboardFormatData& metafile) {
  metafile.Format = cfEnhMetafile;
  metafile.Kind = TClipboardKind::EnhMetafile;
  std::string bytes;
  try {
    TUniMemoryStream file;
    file.LoadFromFile(fileName);
    bytes.assign(file.View());
  } catch (const std::exception&) {
    return false;
  }
  return PictureToMetafileBytes(bytes, WideExtractFileExt(fileName), metafile.Bytes);
}

bool TOutputLink::CopyDocumentToClipboard(const std::string& documentBytes) {
  return CopyDocumentContentToClipboard(documentBytes);
}

std::u16string TOutputLink::GetString(int id) { return Translator().GetString(id); }

bool TOutputLink::IsOptionalDialogEnabled(int id) { return ::qym::IsOptionalDialogEnabled(id); }

// The optional dialog with the macro's message: the user may switch it
// off with its "do not show again" box.
int TOutputLink::ShowOptionalDialogText(int id, const std::u16string& message) {
  return ::qym::ShowOptionalDialogText(TUniForm::FromHandle(mainWindow_), id, message);
}

std::u16string TOutputLink::CurrentUserName() {
  return StringToWideStringEx(GetCurrentUserName(), GetACP());
}

bool TOutputLink::IsLearnAllowed(std::u16string_view appName) {
  return learner_ && learner_->IsActive() && learner_->IsAppAllowed(appName);
}

void TOutputLink::RemoveLastWord() {
  if (learner_) learner_->RemoveRemovedWord();
}

void TOutputLink::FinishLearnSentence(AutoWordRec& buffer, bool commit) {
  if (learner_) learner_->FinishLearnSentence(buffer, commit);
}

void TOutputLink::LearnOutputText(std::u16string_view text, int weight) {
  if (learner_) learner_->LearnOutputText(text, weight);
}

void TOutputLink::ShowSuggestionsAfterOutput() {
  if (learner_) learner_->ShowSuggestionsAfterOutput();
}

void TOutputLink::AddLastUsedPhrase(TQymData& item) {
  if (folders_) folders_->AddLastUsedPhrase(&item);
}

void TOutputLink::UpdateSavings() {
  if (updateSavings_) updateSavings_();
}

}  // namespace qym
