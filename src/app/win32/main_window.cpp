#include "app/win32/main_window.h"

#include <shellapi.h>

#include <thread>

#include "app/win32/hook_link.h"
#include "services/program_messages.h"
#include "app/win32/program_folders.h"
#include "controls/unicode/picture_readers.h"
#include "services/app_name.h"
#include "services/helpers.h"
#include "services/logger.h"
#include "services/translator.h"
#include "services/message_dialogs.h"
#include "services/win32/hotkey_edits.h"
#include "services/win32/message_forms.h"
#include "services/win32/small_dialog_forms.h"
#include "services/win32/system_info.h"
#include "store/file_threads.h"
#include "store/zip_container.h"

namespace qym {
namespace {

// Wakes the main window to run the calls worker threads hand over.
const UINT WM_SynchronizeCalls = RegisterWindowMessageW(L"Quillorymatic.SynchronizeCalls");

WideString SystemText(const std::string& text) { return StringToWideStringEx(text, DefaultSystemCodePage()); }

WideString LanguageText(int number) { return Translator().GetString(number); }

}  // namespace

std::vector<WideString> ProgramArguments() {
  std::vector<WideString> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(FromW(argv[i]));
  LocalFree(argv);
  return args;
}

TqymMWnd4::TqymMWnd4()
    : TUniForm(L"TqymMWnd4", ToW(AppName())),
      passwords_([](const WideString& caption, const WideString& prompt) { return InputPassword(caption, prompt); },
                 LanguageText) {
  FormCreate();
}

TqymMWnd4::~TqymMWnd4() {
  output_.reset();
  // The main file saves its modified files and stops its threads.
  try {
    if (typing_) typing_->Monitor().SetAutotextSource(nullptr);
    mainFile_.reset();
  } catch (const std::exception& e) {
    Logger().Log(UTF8ToWideString(e.what()) + u"\r\nErrorCode: #15", false, lcExceptions);
  }
  if (typing_) {
    typing_->RemoveWinEventHook();
    if (typing_->HookThreadId()) PostThreadMessageW(typing_->HookThreadId(), WM_QUIT, 0, 0);
  }
  Logger().Log("Program closed", true, lcGeneral);
}

void TqymMWnd4::FormCreate() {
  SettleProgramFolders();
  const TProgramFolders& folders = ProgramFolders();
  // The hook library must be exactly the version this program was built with.
  if (!ReadHookLibraryVersion(folders.programDir).IsRequired()) {
    FailStart(HookLinkErrorText(THookLinkError::kWrongVersion));
    return;
  }
  LoadLanguageLibrary();
  // Key names the program has no words of its own for come from the
  // keyboard driver.
  InstallSystemKeyNames();
  options_ = ParseCommandLine(ProgramArguments(), FromW(folders.documentsDir));
  if (options_.debug && !folders.desktopDir.empty()) {
    Logger().SetLogFile(FromW(folders.desktopDir + L"\\debug.txt"));
    Logger().SetEnabled(true);
  }
  log_.SetDebug(options_.debug && !folders.desktopDir.empty());
  Logger().Log(u"Quillorymatic " + Widen(QYM_VERSION_TEXT) + u" started: " + AppName(), true, lcGeneral);
  Logger().Log(u"Program file: " + FromW(folders.programFile), false, lcGeneral);
  if (options_.openGiven) SetPhraseFileName(options_.openFile);
  typing_ = std::make_unique<TTypingLink>(Handle(), log_);
  TTypingSettings& typing = typing_->Monitor().Settings();
  typing.AlToolbar = options_.autoLearnToolbar;
  typing.CaretPositionMode = options_.caretPositionMode;
  typing_->Sounds().Settings().Expert = options_.expert;
  ApplyLanguage(autoLanguage_);
  CreateMainFile();
  autotexts_ = std::make_unique<TMainFileAutotexts>(*mainFile_);
  typing_->Monitor().SetAutotextSource(autotexts_.get());
  output_ = std::make_unique<TOutputLink>(Handle(), *typing_, log_);
  output_->SetMainFile(mainFile_.get());
  output_->Driver().SetAutotextSource(autotexts_.get());
  if (options_.hookWanted) {
    const THookLinkResult hook = StartHookLibrary(folders.programDir, Handle());
    if (hook.error != THookLinkError::kNone) {
      FailStart(HookLinkErrorText(hook.error));
      return;
    }
    typing_->SetHookThreadId(hook.hookThreadId);
    Logger().Log(u"Keyboard hook set, thread " + Widen(std::to_string(hook.hookThreadId)), false, lcKeys);
  }
  // Other programs are followed with and without the hook library.
  typing_->InstallWinEventHook();
  typing_->TakeFirstTarget();
}

// ---- main phrase file ----

void TqymMWnd4::SetPhraseFileName(const WideString& name) {
  const TProgramFolders& folders = ProgramFolders();
  phraseFileName_ = qym::SetPhraseFileName(name, FromW(folders.documentsDir), FromW(folders.programDir));
}

// What the phrase files need of the program.
void TqymMWnd4::SetUpPhraseStore() {
  TStoreSettings& store = StoreSettings();
  // Phrase files in their normal form: the zip archive.
  store.Container = &ZipPhraseContainer();
  store.ProgramVersion = GetFileVersionText(FromW(ProgramFolders().programFile));
  if (DocumentsDir().empty()) DocumentsDir() = FromW(ProgramFolders().documentsDir);
  store.ShowErrorBox = [](const std::u16string& caption, const std::u16string& text) {
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), reinterpret_cast<const wchar_t*>(caption.c_str()),
                MB_OK | MB_ICONERROR);
  };
  store.GetString = [](int n) { return Translator().GetString(n); };
  store.ExpandLongPath = [](const std::u16string& path) { return ExpandLongPath(path); };
  // Picture phrases are read through the picture class.
  store.PictureReaders = &PictureReaders();
  store.WindowsUserName = SystemText(GetCurrentUserName());
  store.ComputerName = SystemText(GetLocalComputerName());
  store.DriveSerialText = [](char16_t letter) { return GetDriveSerialText(letter); };
  const HWND window = Handle();
  store.PostToMainWindow = [window](unsigned message, uintptr_t wParam) {
    PostMessageW(window, message, wParam, 0);
  };
  store.ProcessMessages = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Synchronizer().CheckSynchronize();
  };
  Synchronizer().SetMainThread(std::this_thread::get_id());
  Synchronizer().SetWakeMainThread([window] { PostMessageW(window, WM_SynchronizeCalls, 0, 0); });
}

// Creates the main phrase file and loads it from its location: the
// "-open=" file, else the default one.
void TqymMWnd4::CreateMainFile() {
  SetUpPhraseStore();
  const TUserIdentity identity{SystemText(GetCurrentUserName()), SystemText(GetWorkgroupName()),
                               SystemText(GetCurrentUserGroups())};
  hotkeyWindow_ = std::make_unique<TWindowHotkeys>(Handle());
  mainFile_ = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, hotkeyWindow_.get(), identity);
  mainFile_->SetEvents(this);
  const uint64_t start = GetTickCount64();
  if (phraseFileName_.empty()) SetPhraseFileName(WideString());
  LoadMainPhraseFile(*mainFile_, phraseFileName_, options_.openGiven, start, [] { return GetTickCount64(); });
  // The automatic lists as the settings have them (their defaults until the
  // settings file is read).
  ApplyListSettings(*mainFile_, TListSettings{});
}

void TqymMWnd4::OnItemRemoved(TCustomQymData& item) {
  if (typing_) typing_->Monitor().ForgetItem(&item);
  if (output_) output_->Driver().ForgetItem(&item);
}

void TqymMWnd4::OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) {
  TMainFileEventLog::OnPasswordRequest(file, retry, password);
  passwords_.Request(file, retry, password);
}

void TqymMWnd4::OnPasswordMissing(TCustomQymFile& file, int value) {
  TMainFileEventLog::OnPasswordMissing(file, value);
  passwords_.Missing(file);
}

// A phrase file that could not be read: the error is logged; a server
// file's error is told in a box, a local file's in the error dialog, which
// offers its backup, read-only use or ignoring the error. The file stays
// read-only until the user ignores the error or restores the backup.
void TqymMWnd4::WMFileLoadError(WPARAM wParam) {
  const TLoadErrorReport report = DescribeLoadError(LoadErrorText(), LoadErrorFile(), wParam);
  Logger().Log(report.text, true, lcData);
  if (!report.backup.empty()) Logger().Log(u"The backup can be restored: " + report.backup, true, lcData);
  TCustomQymFile* file = LoadErrorFile();
  if (wParam == 1) {
    ShowMessageBox(Handle(), LoadErrorText() + u"\r\r" + LanguageText(910), LanguageText(825), MB_OK | MB_ICONERROR);
    return;
  }
  TXMLErrDlg dialog;
  Translator().TranslateComponent(&dialog);
  dialog.SetCaption(ToW(Translator().GetStringDef(825, FromW(dialog.Caption()))));
  dialog.SetMessage(LoadErrorDialogMessage(LoadErrorText(), file ? file->GetLocationText() : WideString(), LanguageText(911)));
  dialog.SetRestoreEnabled(!report.backup.empty());
  const int choice = dialog.ShowModal();
  if (choice == mrIgnore) {
    if (ShowMessageBox(Handle(), LanguageText(912), LanguageText(840), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDOK) {
      if (file) file->RefreshReadOnly();
    } else {
      PostMessageW(Handle(), WM_FileLoadError, wParam, 0);
    }
  } else if (choice == mrYes && file && !report.backup.empty()) {
    ShowMessageBox(Handle(), LanguageText(913), LanguageText(837), MB_OK | MB_ICONINFORMATION);
    if (CopyFileW(ToW(report.backup).c_str(), ToW(file->FileName()).c_str(), FALSE))
      file->Reload();
    else
      Logger().Log(u"The backup could not be restored: " + report.backup, true, lcData);
  } else {
    ShowMessageBox(Handle(), LanguageText(917), LanguageText(837), MB_OK | MB_ICONINFORMATION);
  }
}

void TqymMWnd4::FailStart(const wchar_t* text) {
  startFailed_ = true;
  MessageBoxW(Handle(), text, ToW(AppName()).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void TqymMWnd4::EnableProgram(bool enable, bool showBalloon, bool processMessages, const std::u16string& balloonText) {
  typing_->Busy().EnableProgram(enable, showBalloon, processMessages, balloonText);
}

void TqymMWnd4::PasteItem(TQymData* item) {
  if (output_) output_->Driver().PasteItem(item);
}

void TqymMWnd4::ExecuteText(const WideString& text) {
  if (output_) output_->Driver().ExecuteText(text);
}

void TqymMWnd4::OnIdle() {
  if (typing_) typing_->OnIdle();
}

// ---- interface language ----

// The language library lies beside the program; without it the program
// runs with its built-in English texts.
void TqymMWnd4::LoadLanguageLibrary() {
  Translator().SetDllFileName(FromW(ProgramFolders().programDir + L"raveduz.dll"));
}

void TqymMWnd4::ApplyLanguage(bool autoLanguage) {
  autoLanguage_ = autoLanguage;
  ApplyDialogLanguage();
  Translator().TranslateComponent(this);
  ListConjunction() = u" " + Translator().GetString(82) + u" ";
}

void TqymMWnd4::HandleRequest(const THandOverRequest& request) {
  received_.push_back(request);
  // The text of "-execphrase=" is what the user wants typed: it stays out
  // of the log.
  const bool execPhrase = request.kind == THandOverKind::ExecPhrase;
  Logger().Log(u"Request " + Widen(std::to_string(static_cast<unsigned>(request.kind))) + u" (" +
                   HandOverOption(request.kind) + u"): " +
                   (execPhrase ? IntText(int64_t(request.text.size())) + u" characters" : request.text),
               false, lcGeneral);
  if (execPhrase) ExecuteText(request.text);
}

void TqymMWnd4::WMCopyData(const COPYDATASTRUCT& data) {
  try {
    if (data.dwData < 1 || data.dwData > 6 || !data.lpData) return;
    std::string_view bytes(static_cast<const char*>(data.lpData), data.cbData);
    HandleRequest({static_cast<THandOverKind>(data.dwData), DecodeHandOverText(bytes, GetACP())});
  } catch (const std::exception& e) {
    Logger().Log(u"OnOpenFile(WM_COPYDATA): " + UTF8ToWideString(e.what()) + u"\r\nErrorCode: #25",
                 false, lcExceptions);
  }
}

void TqymMWnd4::WMShowInstance() {
  if (Visible()) BringToFront();
}

LRESULT TqymMWnd4::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (output_ && output_->HandleMessage(msg, wParam, lParam, result)) return result;
  if (typing_ && typing_->HandleMessage(msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_COPYDATA:
      WMCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 0;
    case WM_CLOSE:
      PostQuitMessage(0);
      return 0;
    default:
      if (msg == WM_ShowInstance) {
        WMShowInstance();
        return 0;
      }
      if (msg == WM_SynchronizeCalls) {
        Synchronizer().CheckSynchronize();
        return 0;
      }
      if (msg == WM_FileLoadError) {
        WMFileLoadError(wParam);
        return 0;
      }
      if (msg == WM_FileLoadWarning) {
        Logger().Log(u"An interrupted save of a phrase file was found", true, lcData);
        return 0;
      }
  }
  return TUniForm::WndProc(msg, wParam, lParam);
}

}  // namespace qym
