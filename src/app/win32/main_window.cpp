#include "app/win32/main_window.h"

#include <shellapi.h>

#include <thread>

#include "app/settings_apply.h"
#include "app/win32/autolearn_tool.h"
#include "app/win32/help_link.h"
#include "app/win32/hook_link.h"
#include "app/win32/settings_link.h"
#include "app/menu_entries.h"
#include "base/file_system.h"
#include "base/win32/timer_period.h"
#include "services/program_messages.h"
#include "app/win32/program_folders.h"
#include "app/win32/settings_form.h"
#include "app/win32/stats_form.h"
#include "controls/popup/popup_style.h"
#include "controls/dragdrop/win32/ole_media.h"
#include "controls/unicode/uni_translate.h"
#include "controls/unicode/wait_form.h"
#include "editor/phrase_file_exchange.h"
#include "editor/win32/new_phrase_dialog.h"
#include "services/app_name.h"
#include "services/help_topics.h"
#include "services/process_folders.h"
#include "services/word_lists.h"
#include "services/logger.h"
#include "services/translator.h"
#include "services/message_dialogs.h"
#include "controls/unicode/message_forms.h"
#include "app/win32/small_dialog_forms.h"
#include "services/win32/process_info.h"
#include "services/win32/registry_lookups.h"
#include "services/win32/system_info.h"
#include "services/win32/system_key_names.h"
#include "store/file_threads.h"
#include "store/network_port.h"
#include "store/permissions.h"
#include "store/server_client.h"
#include "store/online_download.h"
#include "store/secure_channel_port.h"
#include "store/server_discovery.h"
#include "store/zip_container.h"

namespace qym {
namespace {

// Wakes the main window to run the calls worker threads hand over.
const UINT WM_SynchronizeCalls = RegisterWindowMessageW(L"Quillorymatic.SynchronizeCalls");
// The main phrase file has loaded: the command line's requests are carried
// out once start-up is over and the message loop runs.
const UINT WM_CarryOutRequests = RegisterWindowMessageW(L"Quillorymatic.CarryOutRequests");
// The number of the error line of an exception that reached the message loop.
constexpr int kApplicationErrorNumber = 40;

// The busy state for a scope.
class TBusyScope {
 public:
  explicit TBusyScope(TqymMWnd4& window) : window_(window) { window_.EnableProgram(false); }
  ~TBusyScope() { window_.EnableProgram(true); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TqymMWnd4& window_;
};
// Runs the requests of second starts that came while a phrase file loaded.
const UINT WM_DeferredRequests = RegisterWindowMessageW(L"Quillorymatic.DeferredRequests");
// Ends the start: the editor's tree gets the nodes of the main phrase file
// read meanwhile, the tray icon shows the program's state.
const UINT WM_FinishStart = RegisterWindowMessageW(L"Quillorymatic.FinishStart");
// Wakes the message loop for the editor's next step of making while idle.
const UINT WM_PrepareEditor = RegisterWindowMessageW(L"Quillorymatic.PrepareEditor");
// From the start's end until the editor's making begins: the program
// answers its first messages (a second start's, the tray's) first.
constexpr UINT kPrepareEditorDelayMs = 100;

// The optional dialog that tells a program on a removable drive what that
// means (everything kept beside it).
constexpr int kRemovableDriveDialog = 14;

std::u16string SystemText(const std::string& text) { return StringToWideStringEx(text, DefaultSystemCodePage()); }

std::u16string LanguageText(int number) { return Translator().GetString(number); }

// An entry of a floating tool bar's menu.
bool IsToolbarEntry(IMenuEntry& entry) {
  auto* item = dynamic_cast<popup::TExMenuItem*>(&entry);
  return item && item->Menu() && item->Menu()->ToolbarMode();
}

// What the command line switches on in the editor ("-hidden" brings the
// export, text addition and web address commands too).
TEditorOptions EditorOptionsOf(const TCommandLineOptions& options) {
  TEditorOptions editor;
  editor.Hidden = options.expert;
  editor.NewStyle = options.newStyle;
  editor.CsvExport = options.csvExport || options.expert;
  editor.TextAdd = options.textAddition || options.expert;
  editor.Url = options.openUrl || options.expert;
  editor.EditHtml = options.editHtml;
  editor.FormMacros = options.formMacros;
  editor.AllTemplates = options.allTemplates;
  editor.DragDrop = options.dragDrop;
  return editor;
}

}  // namespace

std::vector<std::u16string> ProgramArguments() {
  std::vector<std::u16string> args;
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(FromW(argv[i]));
  LocalFree(argv);
  return args;
}

TqymMWnd4::TqymMWnd4()
    : TUniForm(L"TqymMWnd4", ToW(AppName())),
      passwords_([](const std::u16string& caption, const std::u16string& prompt) { return InputPassword(caption, prompt); },
                 LanguageText, [](const std::string& host) { return SystemNetwork()->Resolve(host); }) {
  FormCreate();
}

TqymMWnd4::~TqymMWnd4() {
  Shutdown();
  // A start that failed before it took the preloaded main file.
  preload_.reset();
  if (preloadDone_) CloseHandle(preloadDone_);
  preloadDone_ = nullptr;
}

void TqymMWnd4::FormCreate() {
  // What the phrase files post, and the calls other threads hand over,
  // reach this window from now on; a call handed over before it existed
  // is run once the message loop runs.
  const HWND window = Handle();
  mainWindow_.store(window, std::memory_order_release);
  Synchronizer().SetWakeMainThread([window] { PostMessageW(window, WM_SynchronizeCalls, 0, 0); });
  PostMessageW(window, WM_SynchronizeCalls, 0, 0);
  const TProgramFolders& folders = ProgramFolders();
  portable_ = folders.removableDrive;
  programRoot_ = FromW(folders.programFile.substr(0, 3));
  typing_ = std::make_unique<TTypingLink>(Handle(), log_);
  typing_->SetTrayView({[this] { UpdateTrayIcon(); }, [this](const std::u16string& text) { ShowTrayBalloon(text); }});
  // The hook library must be exactly the version this program was built with.
  if (!hookVersion_.IsRequired()) {
    FailStart(HookLinkErrorText(THookLinkError::kWrongVersion));
    return;
  }
  versionText_ = Widen(QYM_VERSION_TEXT);
  // Hotkey texts name the keys as the keyboard driver does.
  InstallSystemKeyNames();
  // Loading until the phrase files have loaded.
  counters_.SetFileLoading(true);
  UpdateTrayIcon();
  log_.SetDebug(options_.debug && !folders.desktopDir.empty());
  // The machine's details for the log are gathered meanwhile the start.
  if (options_.debug) StartMachineDetails();
  ApplyCommandLineSwitches();
  // The steps made before this window, and this window's own.
  StartStep(TStartStep::kWindow);
  typing_->SetFileBusyQuery([this] { return IsFileBusy(); });
  TakeSettings();
  // The main phrase file loads meanwhile the rest of the start (it began
  // before this window was made; the tray icon waits for the system's tray
  // under Wine).
  StartAutoLearn();
  StartStep(TStartStep::kAutoLearn);
  // The taskbar answers while the start goes on.
  ShowTrayIcon(true);
  trayHeld_ = true;
  StartStep(TStartStep::kTrayIcon);
  // Busy until the start is over.
  EnableProgram(false);
  StartStep(TStartStep::kBusy);
  update_ = std::make_unique<TUpdateLink>(
      Handle(), settings_, log_,
      TUpdateLink::TCalls{[this] { return counters_.Connections() > 0; }, [this] { UpdateCaption(); },
                          [this] { return WebProxy(); }, [this] { PostMessageW(Handle(), WM_CLOSE, 0, 0); },
                          [this] {
                            return settingsForm_ && settingsForm_->HandleAllocated() ? settingsForm_->Handle()
                                                                                     : HWND(nullptr);
                          }});
  TTypingSettings& typing = typing_->Monitor().Settings();
  typing.AlToolbar = options_.autoLearnToolbar;
  // "-midpos", "-midprimary" and "-midmon" win over the settings.
  if (options_.caretPositionMode != 0) typing.CaretPositionMode = options_.caretPositionMode;
  typing_->Sounds().Settings().Expert = options_.expert;
  // The keyboard hook before the phrase files load: whatever the user types
  // meanwhile passes at once, unheard while the program is busy, and
  // autotexts expand from the moment the start is over.
  if (options_.hookWanted) {
    const THookLinkResult hook = StartHookLibrary(folders.programDir, Handle(), hookVersion_);
    if (hook.error != THookLinkError::kNone) {
      FailStart(HookLinkErrorText(hook.error));
      return;
    }
    typing_->SetHookThreadId(hook.hookThreadId, hook.setOutputTarget, hook.setQuestion, hook.altGrRead);
    // The busy state began before the hook was there to hear of it.
    typing_->PostHookMessage(HM_Disable, typing_->Busy().Busy() ? 1 : 0);
    Logger().Log(u"Keyboard hook set, thread " + Widen(std::to_string(hook.hookThreadId)), false, lcKeys);
  }
  StartStep(TStartStep::kHook);
  // The word store, aged when a whole day lies between the stored
  // comparison date and now.
  learn_->Controller().LoadStore(AutoLearnSettingsOf(settings_).CompareDate, Now());
  // The clipboard history's monitor, before the main file makes its lists.
  // The copy of a selection for a new phrase is the program's, not the
  // user's: the history does not take it.
  // It follows the editor's settings ("PlainOnly", "TrimSpaces",
  // "MaxDescLength") as they change.
  clipboard_ = std::make_unique<TClipboardLink>(
      Handle(), log_, editorSettings_,
      [this] { return !typing_->Monitor().OutputActive() && !IsFileBusy() && !(selection_ && selection_->Copying()); },
      SystemText(GetCurrentUserName()), [this] { typing_->Sounds().PlayCorrectSound(); });
  clipboard_->SetSaveMeta(settings_.Bool(u"Expert", u"SaveMeta"));
  learn_->SetAutomaticFolders(&clipboard_->Folders());
  CreateMenus();
  BuildTrayPopup();
  StartStep(TStartStep::kTrayMenu);
  Logger().Log(AppName() + u" v" + versionText_ + u" log file", false, lcGeneral);
  Logger().Log(std::u16string(102, u'-'), false, lcGeneral);
  Logger().Log(u"Program file: " + FromW(folders.programFile), false, lcGeneral);
  // The system the log was written on.
  if (options_.debug) Logger().Log(u"Windows Version: " + SystemText(GetWindowsVersionText()), false, lcGeneral);
  StartStep(TStartStep::kLogHeader);
  ApplyLanguage(autoLanguage_);
  StartStep(TStartStep::kApplyLanguage);
  ole_ = std::make_unique<dragdrop::TDragDropOle>();
  timerPeriod_ = std::make_unique<TTimerPeriod>(1);
  CreateMainFile();
  // A load that failed never reports its end: nothing loads any more.
  if (counters_.LoadCount() == 0) counters_.SetFileLoading(false);
  UpdateTrayIcon();
  StartStep(TStartStep::kMainFile);
  autotexts_ = std::make_unique<TMainFileAutotexts>(*mainFile_);
  typing_->Monitor().SetAutotextSource(autotexts_.get());
  output_ = std::make_unique<TOutputLink>(Handle(), *typing_, log_);
  output_->SetMailSettings([this] {
    return mapi::TMailSettings{int(settings_.Int(u"Expert", u"MailMode")), settings_.Bool(u"Expert", u"UTFMail")};
  });
  output_->SetMainFile(mainFile_.get());
  output_->SetPhraseMenus(phraseMenus_.get(), popupSystem_.get());
  output_->Driver().SetMainFolder(mainFile_.get());
  output_->Driver().SetPhraseTrust(&trust_);
  output_->SetLearner(&learn_->Controller());
  ApplyOutputSettings(settings_, output_->Driver().Settings());
  output_->RunTimeDialogs().SetInputOnTop(settings_.Bool(u"Dialogs", u"InputOnTop"));
  // Where the user saved the input window's place ("Save window position").
  macros::TMacroState& macroState = output_->Driver().MacroState();
  macroState.InputFormLeft = int32_t(settings_.Int(u"Dialogs", u"InputDlgLeft"));
  macroState.InputFormTop = int32_t(settings_.Int(u"Dialogs", u"InputDlgTop"));
  learn_->SetOutput(output_.get());
  learn_->SetMainFile(mainFile_.get());
  learn_->SetPhraseMenus(phraseMenus_.get());
  output_->Driver().SetAutotextSource(autotexts_.get());
  // What was output goes into the last-used list and the statistics.
  output_->SetAutomaticFolders(&clipboard_->Folders());
  output_->SetSavingsView([this] { UpdateSavings(); });
  TOutputStats& stats = output_->Driver().Stats();
  stats.PhrasesToday = uint32_t(loadedCounters_.PhrasesToday);
  stats.PhrasesTotal = uint32_t(loadedCounters_.PhrasesTotal);
  stats.CharsToday = uint32_t(loadedCounters_.CharsToday);
  stats.CharsTotal = uint32_t(loadedCounters_.CharsTotal);
  UpdateSavings();
  hotkeys_ = std::make_unique<TPhraseHotkeys>(typing_->Monitor(), output_->Driver(), log_);
  hotkeys_->SetSource(autotexts_.get());
  // The output's own Ctrl+V reaches the target past a hotkey on it.
  output_->Driver().SetOwnHotkeys(&hotkeyWindow_->Registrations());
  // The program hotkeys as the settings file has them.
  hotkeyWindow_->Connect(*hotkeys_, *typing_,
                         {[this] { OpenEditorAtLastItem(); }, [this] { ShowSettings(kStartGeneral); },
                          [this](bool off) { SetDisabled(off); },
                          [this](TExShortcut hotkey) { PassHotkeyToOwnWindow(hotkey); }});
  CreateSelectionLink();
  hotkeys_->SetProgramHotkeys(ProgramHotkeysOf(settings_));
  hotkeyWindow_->LogRegistrations();
  ShowNewPhraseHotkey();
  if (!RegisterClipboardFormats()) return;
  StartStep(TStartStep::kClipboardFormats);
  // Other programs are followed with and without the hook library.
  typing_->InstallWinEventHook();
  StartStep(TStartStep::kWinEventHook);
  typing_->TakeFirstTarget();
  StartStep(TStartStep::kFirstTarget);
  // The key that executes the selected entry of the phrase menu, and
  // whether Caps Lock is ignored ("IgnoreCaps").
  typing_->PostHookMessage(HM_SetExecKey, phraseMenus_->ExecKey());
  typing_->PostHookMessage(HM_SetIgnoreCaps, ignoreCaps_ ? 1 : 0);
  StartStep(TStartStep::kHookSettings);
  RegisterSessionNotice();
  StartStep(TStartStep::kSessionNotice);
  if (options_.debug) {
    LogMachineDetails();
    StartStep(TStartStep::kDebugInfo);
  }
  // From a removable drive: told once the start has shown everything else
  // (optional: its box can switch it off).
  if (portable_) ShowOptionalDialog(kRemovableDriveDialog);
  // A declined update of an older version is forgotten; the update check
  // comes 2 s after the start.
  update_->ForgetOlderDeclinedVersion();
  UpdateCaption();
  update_->StartTimer();
  TrayIconShown(tray_->EndShow());
  EnableProgram(true);
  StartStep(TStartStep::kReady);
  // "-automon": the automatic monitor from the start.
  if (options_.autoMonitor) SetAutoMonitor(true);
  started_ = true;
  finishPending_ = true;
  PostMessageW(Handle(), WM_FinishStart, 0, 0);
  if (!deferredRequests_.empty()) PostMessageW(Handle(), WM_DeferredRequests, 0, 0);
  if (mainLoaded_) PostMessageW(Handle(), WM_CarryOutRequests, 0, 0);
}

// ---- the update check ----

void TqymMWnd4::StartUpdateCheck(bool quiet, bool unannounced) {
  if (update_) update_->StartUpdateCheck(quiet, unannounced);
}

THttpProxy TqymMWnd4::WebProxy() const { return WebProxyOf(settings_, SystemProxy); }

// ---- auto-learn ----

void TqymMWnd4::StartAutoLearn() {
  learn_ = std::make_unique<TLearnLink>(Handle(), *typing_, log_);
  TLearnController& learn = learn_->Controller();
  learn.CreateEngine(options_.wordStoreFile);
  learn.Engine().SetProgramVersion(GetModuleVersionText(nullptr));
  learn.SetDebug(options_.debug);
  typing_->Monitor().SetLearner(&learn);
  // The settings are read by now (before the main file's load starts).
  if (settingsTaken_) learn.ApplySettings(AutoLearnSettingsOf(settings_));
}

// ---- settings file ----

void TqymMWnd4::TakeSettings() {
  const TSettingsReport& report = settingsReport_;
  if (options_.debug && !report.text.empty()) {
    Logger().Log(u"Loading settings: " + report.path, true, lcGeneral);
    Logger().Log(std::u16string(102, u'-'), false, lcGeneral);
    Logger().Log(report.text, true, lcGeneral);
  }
  for (const std::u16string& error : report.errors)
    Logger().Log(error + u"\r\nErrorCode: #22", true, lcExceptions);
  // What each part of the program takes from the file (the phrase store
  // and the translator took theirs before the main file's load began).
  ApplyEditorSettings(settings_, editorSettings_);
  wizardDone_ = !editorSettings_.DoImportWizard;
  TTypingMonitor& monitor = typing_->Monitor();
  ApplyTypingSettings(settings_, monitor.Settings(), monitor.MatcherSettings());
  ApplySoundSettings(settings_, typing_->Sounds().Settings());
  // The auto-learn engine, made after the settings, takes its own.
  if (learn_) learn_->Controller().ApplySettings(AutoLearnSettingsOf(settings_));
  TDialogFlagSettings flags(settings_);
  ReadDialogFlags(flags);
  // Caps Lock left out of the typed text, told to the hook at start.
  ignoreCaps_ = settings_.Bool(u"General", u"IgnoreCaps");
  // The caret through Active Accessibility ("DoACC").
  typing_->SetDoAcc(settings_.Bool(u"Expert", u"DoACC"));
  // The menus' hints and caption length, for the menus made from now on;
  // "-nohints" keeps every hint away.
  ApplySettings(settings_, popup::PopupStyle());
  if (options_.noHints) popup::PopupStyle().ShowItemHints = false;
  // The statistics; today's counters only from a file saved today.
  loadedCounters_ = CountersFromFile(settings_.Float(u"Statistics", u"StatsDate"), Now(),
                                     settings_.Int(u"Statistics", u"TodayPhrases"),
                                     settings_.Int(u"Statistics", u"TodayChars"),
                                     settings_.Int(u"Statistics", u"TotalPhrases"),
                                     settings_.Int(u"Statistics", u"TotalChars"));
  savingsSettings_.UserSpeed = int32_t(settings_.Int(u"Statistics", u"UserSpeed"));
  savingsSettings_.UserLoan = int32_t(settings_.Int(u"Statistics", u"UserLoan"));
  savingsSettings_.PayOff = settings_.Float(u"Other", u"PayOff");
  savingsSettings_.DoStats = settings_.Bool(u"General", u"DoStats");
  // "ProxyPort" -1: the system's proxy, looked up now and kept beside the
  // stored -1, which goes on meaning "the system's".
  proxy_ = {settings_.Text(u"General", u"ProxyServer"), int(settings_.Int(u"General", u"ProxyPort"))};
  if (proxy_.second == -1) proxy_ = SystemProxy();
  settingsTaken_ = true;
  // Told once every part holds its values: a close while the box shows
  // writes them back as they were read.
  if (!report.errors.empty())
    MessageBoxW(Handle(), ToW(SettingsErrorText(report, false)).c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void TqymMWnd4::SaveSettings() {
  if (!settingsFile_ || StoreEnvironment().ProgramDriveRemoved) return;
  // Closed while the settings were being read, they go back as read.
  CollectSettings();
  WriteSettingsFile();
}

void TqymMWnd4::WriteSettingsFile() {
  const TSettingsReport report = settingsFile_->Save(settings_);
  for (const std::u16string& error : report.errors)
    Logger().Log(error + u"\r\nErrorCode: #33", true, lcExceptions);
  if (!report.errors.empty())
    MessageBoxW(Handle(), ToW(SettingsErrorText(report, true)).c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Until the parts hold what the file gave them, the settings stay as read.
void TqymMWnd4::CollectSettings() {
  if (!settingsTaken_) return;
  // What the parts of the program hold now.
  CollectStoreValues(settings_);
  TTypingMonitor& monitor = typing_->Monitor();
  CollectTypingSettings(monitor.Settings(), monitor.MatcherSettings(), settings_);
  CollectSoundSettings(typing_->Sounds().Settings(), settings_);
  if (output_) {
    CollectOutputSettings(output_->Driver().Settings(), settings_);
    settings_.SetBool(u"Dialogs", u"InputOnTop", output_->RunTimeDialogs().InputOnTop());
    const macros::TMacroState& macroState = output_->Driver().MacroState();
    settings_.SetInt(u"Dialogs", u"InputDlgLeft", macroState.InputFormLeft);
    settings_.SetInt(u"Dialogs", u"InputDlgTop", macroState.InputFormTop);
  }
  if (learn_) CollectAutoLearnSettings(learn_->Controller().CurrentSettings(), Now(), settings_);
  StoreAutoLearnToolBounds();
  if (editor_) editor_->StoreWindowState();
  CollectEditorSettings(editorSettings_, settings_);
  TDialogFlagSettings flags(settings_);
  WriteDialogFlags(flags);
  settings_.SetInt(u"Dialogs", u"Language", StoredLanguage({autoLanguage_, Translator().LanguageIndex()}));
  if (mainFile_) CollectMainFileSettings(*mainFile_, settings_);
  settings_.SetBool(u"Edit", u"ShowDetails", !settings_.Bool(u"General", u"SimpleMode"));
  settings_.SetFloat(u"Statistics", u"StatsDate", Now());
  const TSavingsCounters counters = Counters();
  settings_.SetInt(u"Statistics", u"TodayPhrases", counters.PhrasesToday);
  settings_.SetInt(u"Statistics", u"TodayChars", counters.CharsToday);
  settings_.SetInt(u"Statistics", u"TotalPhrases", counters.PhrasesTotal);
  settings_.SetInt(u"Statistics", u"TotalChars", counters.CharsTotal);
  settings_.SetInt(u"Statistics", u"UserSpeed", savingsSettings_.UserSpeed);
  settings_.SetInt(u"Statistics", u"UserLoan", savingsSettings_.UserLoan);
  settings_.SetFloat(u"Other", u"PayOff", savingsSettings_.PayOff);
  settings_.SetInt(u"Other", u"PaidOff", PaidOff(savings_.MoneyTotal, savingsSettings_.PayOff) ? 1 : 0);
  settings_.SetText(u"Other", u"Version", Widen(QYM_VERSION_TEXT));
  // The values the program changes while it runs.
  if (hotkeys_) qym::CollectSettings(hotkeys_->ProgramHotkeys(), settings_);
  if (phraseMenus_) settings_.SetInt(u"General", u"ExecKey", phraseMenus_->ExecKey());
  settings_.SetBool(u"General", u"IgnoreCaps", ignoreCaps_);
  settings_.SetBool(u"Expert", u"DoACC", typing_->DoAcc());
  if (mainFile_) {
    settings_.SetBool(u"General", u"DoShowAutotext", mainFile_->ShowAutotextInMenu());
    settings_.SetBool(u"General", u"DoShowHotkeys", mainFile_->ShowShortcutInMenu());
  }
}

// ---- main phrase file ----

void TMainWindowStart::SetPhraseFileName(const std::u16string& name) {
  const TProgramFolders& folders = ProgramFolders();
  phraseFileName_ = qym::SetPhraseFileName(name, FromW(folders.documentsDir), FromW(folders.programDir));
}

void TMainWindowStart::SetUpPhraseStore() {
  TStoreEnvironment& store = StoreEnvironment();
  TStoreCallbacks& calls = StoreCallbacks();
  // Phrase files in their normal form: the zip archive.
  store.Container = &ZipPhraseContainer();
  store.ProgramVersion = GetModuleVersionText(nullptr);
  calls.ShowErrorBox = [](const std::u16string& caption, const std::u16string& text) {
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), reinterpret_cast<const wchar_t*>(caption.c_str()),
                MB_OK | MB_ICONERROR);
  };
  store.GetString = [](int n) { return Translator().GetString(n); };
  store.ExpandLongPath = [](const std::u16string& path) { return ExpandLongPath(path); };
  store.WindowsUserName = SystemText(GetCurrentUserName());
  store.ComputerName = SystemText(GetLocalComputerName());
  // A phrase server knows a remote session by its client's name.
  // Asked only in a remote session: the question loads a library of its own
  // (1-2 ms under Wine) before the main file's load can begin.
  if (GetSystemMetrics(SM_REMOTESESSION))
    if (const std::string client = GetTerminalClientName(); !client.empty()) store.ClientName = SystemText(client) + u"_TS";
  // Server files connect, and discovery asks for servers, through Winsock.
  calls.ServerConnector = MakeServerConnector(SystemNetwork());
  calls.DiscoveryStarter = MakeDiscoveryStarter(SystemNetwork());
  // Online phrase files download through the program's web client, with
  // the system's TLS and the proxy of the settings.
  calls.OnlineDownloader = MakeOnlineDownloader(SystemNetwork(), SystemSecureChannels(),
                                                [this] { return WebProxyOf(settings_, SystemProxy); });
  store.DriveSerialText = [](char16_t letter) { return GetDriveSerialText(letter); };
  // Only the window thread posts (a load on a thread of its own keeps what
  // it would post for that thread), once the main window exists.
  calls.PostToMainWindow = [this](unsigned message, uintptr_t wParam) {
    if (const HWND window = mainWindow_.load(std::memory_order_acquire)) PostMessageW(window, message, wParam, 0);
  };
  // A long load answers what other programs send (a second start, a
  // question whether the program is alive); what is posted waits for the
  // message loop.
  // Only the window's own thread answers: a load on a thread of its own
  // reads on.
  storeThread_ = GetCurrentThreadId();
  store.AnswerMessages = [this] {
    if (GetCurrentThreadId() != storeThread_) return;
    answeringDuringLoad_ = true;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    answeringDuringLoad_ = false;
  };
  store.ProcessMessages = [this] {
    if (GetCurrentThreadId() != storeThread_) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Synchronizer().CheckSynchronize();
  };
  Synchronizer().SetMainThread(std::this_thread::get_id());
}

// The tray menu and the phrase menu at the caret in the popup style (the
// info line in expert mode).
void TqymMWnd4::CreateMenus() {
  popup::TPopupStyle& style = popup::PopupStyle();
  style.ShowInfo = options_.expert;
  style.InfoMessage = StoreText(709);
  popupSystem_ = std::make_unique<popup::TWin32PopupSystem>();
  phraseMenus_ = std::make_unique<TPhraseMenus>(*popupSystem_, typing_->Monitor(), *typing_, options_.dragDrop);
  phraseMenus_->SetExecKey(uint8_t(settings_.Int(u"General", u"ExecKey")));
  phraseMenus_->SetFloatingToolbars(options_.floatingToolbars || options_.expert);
  phraseMenus_->SetDragSource(this);
  typing_->SetPhraseMenus(phraseMenus_.get());
}

namespace {

// The user the main file checks permissions for.
TUserIdentity CurrentUserIdentity() {
  return TUserIdentity{SystemText(GetCurrentUserName()), SystemText(GetWorkgroupName()),
                       SystemText(GetCurrentUserGroups())};
}

// What the settings give a main file before its load: the tray menu's
// entries made as its folders are about to show, what the entries show,
// and the network (a main file on a phrase server connects as it loads).
void PrepareMainFile(const TProgramSettings& settings, TQymMainFile& file) {
  file.SetMenusOnDemand(true);
  file.SetShowAutotextInMenu(settings.Bool(u"General", u"DoShowAutotext"));
  file.SetShowShortcutInMenu(settings.Bool(u"General", u"DoShowHotkeys"));
  ApplyMainFileNetwork(settings, file);
}

}  // namespace

// ---- before the main window

TMainWindowStart::TMainWindowStart() {
  // The program's start settled them before it made the main window.
  if (ProgramFolders().programFile.empty()) SettleProgramFolders();
  const TProgramFolders& folders = ProgramFolders();
  LogStartStep(TStartStep::kFolders);
  hookVersion_ = ReadHookLibraryVersion(folders.programDir);
  // The main window shows the error and ends the start.
  if (!hookVersion_.IsRequired()) return;
  // The clock's first reading takes the system's time zone, which waits
  // for the loader under Wine: read here, before the user's lookup loads
  // the network library and the window loads the common controls, each
  // holding the loader a while, the main file made meanwhile (dated by the
  // clock) waits for neither.
  NowDateTime();
  auto identity = std::make_shared<std::promise<TUserIdentity>>();
  identity_ = identity->get_future().share();
  identityLookup_ = TJobThread([identity] {
    try {
      identity->set_value(CurrentUserIdentity());
    } catch (...) {
      identity->set_exception(std::current_exception());
    }
  });
  LogStartStep(TStartStep::kHookVersion);
  LoadLanguageLibrary();
  LogStartStep(TStartStep::kLanguage);
  options_ = ParseCommandLine(ProgramArguments(), FromW(folders.documentsDir));
  if (options_.debug && !folders.desktopDir.empty()) {
    Logger().SetLogFile(FromW(folders.desktopDir + L"\\debug.txt"));
    Logger().SetEnabled(true);
  }
  startLogWanted_ = options_.debug && !folders.desktopDir.empty();
  // A file only to be imported is imported, not opened.
  ResolveOpenRequest(options_, IsOnlyImportFile);
  if (options_.openGiven) SetPhraseFileName(options_.openFile);
  // "-root": the logged-on user passes every permission check.
  if (options_.root) TQymPermissions::SetSuperUser(SystemText(GetCurrentUserName()));
  startLogKnown_ = true;
  LogStartStep(TStartStep::kCommandLine);
  ReadSettings();
  // The store's environment is settled before a thread reads it.
  SetUpPhraseStore();
  StartMainFilePreload();
  LogStartStep(TStartStep::kPreload);
}

TMainWindowStart::~TMainWindowStart() {
  preload_.reset();
  if (preloadDone_) CloseHandle(preloadDone_);
}

void TMainWindowStart::ReadSettings() {
  settingsFile_ = std::make_unique<TSettingsFile>(ProgramSettingsEnvironment());
  settingsReport_ = settingsFile_->Load(settings_);
  // What the phrase store takes from the file, before the main file loads.
  ApplyStoreValues(settings_);
  // The interface language, before the texts the load reads are resolved.
  const TLanguageChoice language = ChooseLanguage(settings_.Int(u"Dialogs", u"Language"), AutomaticLanguageIndex(),
                                                  Translator().LanguageIndex(), Translator().GetLanguageCount());
  if (language.index != Translator().LanguageIndex()) Translator().SetLanguageIndex(language.index);
  autoLanguage_ = language.automatic;
  // The main phrase file's stored place, unless the command line named one.
  if (!options_.openGiven) {
    std::u16string stored = settings_.Text(u"Phrase File", u"PhrasesLocation");
    const std::wstring& program = ProgramFolders().programFile;
    if (CommonDataDir().empty() && stored.size() > 1 && stored[1] == u':' && !program.empty())
      stored[0] = char16_t(program[0]);  // the program's removable drive, under the letter it has now
    SetPhraseFileName(WideFileExists(stored) ? stored : std::u16string());
  }
}

// Creates the main phrase file and loads it from its location: the
// "-open=" file, else the default one.
void TqymMWnd4::CreateMainFile() {
  trust_.Open(UserDataDir().empty() ? std::u16string() : UserDataDir() + kTrustFileName);
  hotkeyWindow_ = std::make_unique<TMainWindowHotkeys>(Handle(), log_);
  if (!AdoptPreloadedMainFile()) {
    // A main file loaded here keeps the editor's tree in step as it loads.
    mainFile_ = std::make_unique<TQymMainFile>(&Editor().TreeView(), &phraseMenus_->TrayRoot(),
                                               &phraseMenus_->Factory(), &hotkeyWindow_->Registrations(),
                                               identity_.valid() ? identity_.get() : CurrentUserIdentity());
    phraseMenus_->SetMainFile(mainFile_.get());
    mainFile_->SetEvents(this);
    if (clipboard_) clipboard_->Folders().SetMainFile(mainFile_.get());
    const uint64_t start = GetTickCount64();
    if (phraseFileName_.empty()) SetPhraseFileName(std::u16string());
    PrepareMainFile(settings_, *mainFile_);
    LoadMainPhraseFile(*mainFile_, MainFileLocationOf(settings_, phraseFileName_, options_.openGiven), start,
                       [] { return GetTickCount64(); });
    // The automatic lists as the settings have them.
    ApplyListSettings(*mainFile_, ListSettingsOf(settings_));
    editor_->SetMainFile(mainFile_.get());
  }
}

void TMainWindowStart::StartMainFilePreload() {
  if (phraseFileName_.empty()) SetPhraseFileName(std::u16string());
  const TMainFileLocation location = MainFileLocationOf(settings_, phraseFileName_, options_.openGiven);
  if (location.kind != lkLocal || location.fileName.empty()) return;
  preloadDone_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!preloadDone_) return;
  TMainFilePreload::TRequest request;
  request.fileName = location.fileName;
  request.identity = [identity = identity_] { return identity.get(); };
  // The name is the system's at once; the domain and the groups (the
  // network library's answers) come while the file loads.
  request.userName = [] { return SystemText(GetCurrentUserName()); };
  // The thread reads its own copy of the settings.
  request.prepare = [settings = settings_](TQymMainFile& file) { PrepareMainFile(settings, file); };
  // The automatic lists as the settings have them, after the load.
  request.afterLoad = [lists = ListSettingsOf(settings_)](TQymMainFile& file) { ApplyListSettings(file, lists); };
  const HANDLE done = preloadDone_;
  request.finished = [done] { SetEvent(done); };
  request.live = &preloadLog_;
  preload_ = std::make_unique<TMainFilePreload>(std::move(request));
}

bool TqymMWnd4::AdoptPreloadedMainFile() {
  if (!preload_) return false;
  // What other programs send (a second start, a question whether the
  // program is alive) is answered while the load ends; what is posted
  // waits for the message loop.
  while (WaitForSingleObject(preloadDone_, 0) != WAIT_OBJECT_0) {
    MsgWaitForMultipleObjects(1, &preloadDone_, FALSE, INFINITE, QS_SENDMESSAGE);
    StoreAnswerMessages();
  }
  std::unique_ptr<TQymMainFile> file = preload_->Take();
  CloseHandle(preloadDone_);
  preloadDone_ = nullptr;
  if (!file) {
    preload_.reset();
    return false;
  }
  const uint64_t start = GetTickCount64();
  mainFile_ = std::move(file);
  phraseMenus_->SetMainFile(mainFile_.get());
  // The editor's tree (hidden until the user opens the editor) gets its
  // nodes, one for each of the file's items, once the start is over.
  mainFile_->AttachViews(nullptr, &phraseMenus_->TrayRoot(), &phraseMenus_->Factory(),
                         &hotkeyWindow_->Registrations());
  mainFile_->SetEvents(this);
  if (clipboard_) clipboard_->Folders().SetMainFile(mainFile_.get());
  // What the load posted to this window or showed in a box comes now, on
  // this thread, in the order of a load made here.
  preload_->WindowCalls().Deliver();
  // The files the main file includes are read now, on this thread, before
  // the main file's load is told: their phrases are there when it is.
  const int32_t countBefore = mainFile_->ItemCount();
  {
    TMainFileUpdate update(*mainFile_);
    for (TCustomQymFile* included : mainFile_->TakeDeferredFiles()) {
      try {
        included->Load();
      } catch (const std::exception& e) {
        Logger().Log(UTF8ToWideString(e.what()) + u"\r\nErrorCode: #12", false, lcExceptions);
      }
    }
  }
  // The load's events, logged as they happened. The tray icon shows where
  // they end, not each state they pass through again: each change is a
  // round trip to the system's tray.
  {
    struct TQuiet {
      TqymMWnd4& window;
      const bool trayHeld = window.trayHeld_;
      ~TQuiet() {
        window.SetEventLogging(true);
        window.trayHeld_ = trayHeld;
      }
    } quiet{*this};
    SetEventLogging(false);
    trayHeld_ = true;
    preload_->Events().Replay(*this);
  }
  UpdateTrayIcon();
  if (!preload_->Failure().empty())
    Logger().Log(UTF8ToWideString(preload_->Failure()) + u"\r\nErrorCode: #12", false, lcExceptions);
  mainFile_->SetLocationChanged(MainFileLocationOf(settings_, phraseFileName_, options_.openGiven).locationChanged);
  const int64_t ms = preload_->LoadMs() + int64_t(GetTickCount64() - start);
  // The count of the main file's load with the files it includes (the
  // automatic lists came after).
  const int32_t count = preload_->LoadedCount() + (mainFile_->ItemCount() - countBefore);
  Logger().Log(Widen(std::to_string(count)) + u" phrases loaded in " + Widen(std::to_string(ms)) + u"ms (" +
                   Widen(std::to_string(preload_->LoadMs())) + u" ms on a thread of its own)",
               true, lcData);
  const TMainFilePreload::TStages& stages = preload_->Stages();
  const auto at = [](int64_t ms) { return Widen(std::to_string(ms)); };
  Logger().Log(u"The thread of the load: running at " + at(stages.running) + u" ms, the user known at " +
                   at(stages.user) + u", the main file made at " + at(stages.made) + u", loaded at " +
                   at(stages.loaded) + u", done at " + at(stages.done) + u" (from the moment it was begun)",
               false, lcData);
  preload_.reset();
  return true;
}

void TqymMWnd4::OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) {
  TMainFileEventLog::OnPopupItemClick(entry, item);
  TQymData* data = item.AsData();
  if (!data || !typing_ || !output_) return;
  // Output once the menu's click is done; Ctrl+click only copies.
  if (output_->Driver().PhrasePopupClick(typing_->Monitor().MatchOf(data), IsToolbarEntry(entry)))
    typing_->PostPastePhrase();
}

void TqymMWnd4::OnLoadStart(TCustomQymFile& file) {
  TMainFileEventLog::OnLoadStart(file);
  counters_.LoadStarted();
  UpdateTrayIcon();
}

void TqymMWnd4::OnLoaded(TCustomQymFile& file) {
  TMainFileEventLog::OnLoaded(file);
  UpdateCaption();
  counters_.Loaded();
  // The phrases loaded anew: none of them is the one last added.
  if (clipboard_) clipboard_->Folders().SetLastAddedItem(nullptr);
  if (file.Expired() && !file.LoadFailed()) AskForNewerVersion(file);
  if (&file == mainFile_.get()) {
    if (!trust_.Adopted()) AdoptPhraseFiles();
    mainLoaded_ = true;
    counters_.SetFileLoading(false);
    PostMessageW(Handle(), WM_CarryOutRequests, 0, 0);
    if (!wizardDone_) SetTimer(Handle(), kImportTimerId, 1500, nullptr);
  }
  // What was typed meanwhile counts in the editor's status bar.
  ShowSavingsInStatusBar();
  UpdateTrayIcon();
}

void TqymMWnd4::OnSaveStart(TCustomQymFile& file) {
  TMainFileEventLog::OnSaveStart(file);
  counters_.SaveStarted();
  UpdateTrayIcon();
}

void TqymMWnd4::OnSaveEnd(TCustomQymFile& file) {
  TMainFileEventLog::OnSaveEnd(file);
  counters_.SaveEnded();
  UpdateTrayIcon();
}

void TqymMWnd4::OnClearStart(TCustomQymFile& file) {
  TMainFileEventLog::OnClearStart(file);
  EnableProgram(false);
}

void TqymMWnd4::OnClearEnd(TCustomQymFile& file) {
  TMainFileEventLog::OnClearEnd(file);
  EnableProgram(true);
}

void TqymMWnd4::CarryOutRequests() {
  for (const THandOverRequest& request : TakePendingRequests(options_)) {
    if (request.kind == THandOverKind::ExecPhrase) {
      ExecuteText(request.text);
      continue;
    }
    if (request.kind == THandOverKind::AddRun || request.kind == THandOverKind::AddFolder) {
      AddLaunchPhrase(request);
      continue;
    }
    if (request.kind == THandOverKind::Import) {
      ImportHandedOverFile(request.text);
      continue;
    }
    if (request.kind == THandOverKind::EmbedFile) AddEmbeddedFilePhrase(request.text);
  }
}

void TqymMWnd4::ImportHandedOverFile(const std::u16string& fileName) {
  if (!mainFile_) return;
  const std::optional<TImportOptions> options = Editor().Exchange().ImportIntoMainFile(fileName);
  if (!options || options->Silent) return;
  // The user sees what came in: in the open editor, or when asked.
  if (Visible()) {
    BringToFront();
  } else if (ShowQuietQuestion(Translator().GetString(837), Translator().GetString(847), kYesNo, dbYes, dbNo) ==
             mrYes) {
    EditPhrases1Click();
  }
}

void TqymMWnd4::OpenOrImportFile(const std::u16string& fileName) {
  if (!mainFile_) return;
  if (IsOnlyImportFile(fileName)) {
    ImportHandedOverFile(fileName);
    return;
  }
  TBusyScope busy(*this);
  SetPhraseFileName(fileName);
  // The main file saves what it holds before it takes the new file.
  mainFile_->SetSource(phraseFileName_, u"", lkLocal, u"");
}

void TqymMWnd4::OnItemRemoved(TCustomQymData& item) {
  if (clipboard_) clipboard_->Folders().ForgetItem(&item);
  if (selection_) selection_->ForgetItem(&item);
  if (typing_) typing_->Monitor().ForgetItem(&item);
  if (output_) output_->Driver().ForgetItem(&item);
  if (editor_) editor_->ItemRemoved(item);
}

void TqymMWnd4::OnItemChanged(TCustomQymData& item) {
  TMainFileEventLog::OnItemChanged(item);
  if (editor_) editor_->ItemChanged(item);
}

// `ShowItemInEditor`: an entry of a phrase menu asks for its item in the
// editor.
void TqymMWnd4::OnShowItem(IMenuEntry& entry, TCustomQymData& item) {
  TMainFileEventLog::OnShowItem(entry, item);
  if (!mainFile_ || !mainFile_->HasWritableFile()) return;
  // The item's node comes with the editor's tree.
  Editor();
  if (!item.TreeNode()) return;
  if (phraseMenus_) phraseMenus_->CloseMenus();
  EditPhrases1Click();
  editor_->SelectItem(&item);
  editor_->ShowSelectedItem();
}

// ---- the editor ----

bool TqymMWnd4::CanAskServerAddress() const { return true; }

std::optional<std::u16string> TqymMWnd4::AskServerAddress(const std::u16string& current, bool autoChecked) {
  return qym::AskServerAddress(current, autoChecked);
}

void TqymMWnd4::EditPhrases1Click() {
  try {
    // A phrase being output ends, its open question window with it.
    if (output_) output_->Driver().CancelPhraseExecution();
    Editor().Open();
  } catch (const std::exception& e) {
    ApplicationException(e.what());
  }
}

// The options, the statistics, the manual, the pages of the maker's site
// (the forum, the phrases to download), the update check, the About box
// and, with "-hidden", the log.
bool TqymMWnd4::CanRunHostCommand(TEditorHostCommand command) const {
  return command == TEditorHostCommand::About || command == TEditorHostCommand::Log ||
         command == TEditorHostCommand::Statistics || command == TEditorHostCommand::CheckUpdates ||
         command == TEditorHostCommand::Settings || command == TEditorHostCommand::Forum ||
         command == TEditorHostCommand::DownloadPhrases || command == TEditorHostCommand::Manual;
}

void TqymMWnd4::RunHostCommand(TEditorHostCommand command) {
  if (command == TEditorHostCommand::Log) {
    Logger().ShowViewer();
    return;
  }
  if (command == TEditorHostCommand::Statistics) {
    StatsActExecute();
    return;
  }
  if (command == TEditorHostCommand::CheckUpdates) {
    StartUpdateCheck(false, true);
    return;
  }
  if (command == TEditorHostCommand::Settings) {
    SettingsActExecute();
    return;
  }
  if (command == TEditorHostCommand::Manual) {
    HelpActExecute();
    return;
  }
  if (command == TEditorHostCommand::Forum || command == TEditorHostCommand::DownloadPhrases) {
    if (update_) update_->OpenServicePage(command == TEditorHostCommand::Forum ? "forum.htm" : "phrases.php");
    return;
  }
  if (command == TEditorHostCommand::About) AboutForm().ShowAbout(GetAppTitle());
}

void TqymMWnd4::SwitchList(int kind, bool on) {
  SetListSetting(settings_, kind, on);
  if (mainFile_) mainFile_->SetListEnabled(kind, on);
}

void TqymMWnd4::EditorClosed() {
  if (mainFile_) mainFile_->SetUDPPorts(mainFile_->ListenUDPPort(), mainFile_->ServerUDPPort());
}

// The window's close box hides the editor like OK ("MinOnClose"); true
// when taken, every other command goes its usual way.
bool TqymMWnd4::WMSysCommand(WPARAM command) {
  if ((command & 0xFFF0) != SC_CLOSE || !editor_ || !editorSettings_.MinOnClose) return false;
  editor_->OkBtnClick();
  return true;
}

void TqymMWnd4::OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) {
  TMainFileEventLog::OnPasswordRequest(file, retry, password);
  passwords_.Request(file, retry, password);
}

// A phrase server says at every poll whether it wants the savings
// statistics: they are switched on or off as the options would.
void TqymMWnd4::OnDoStatsChanged(TCustomQymFile& file, bool enabled) {
  // Every poll repeats the answer: only a change is worth a line.
  if (savingsSettings_.DoStats == enabled) return;
  TMainFileEventLog::OnDoStatsChanged(file, enabled);
  StoreValues().DoStats = enabled;
  savingsSettings_.DoStats = enabled;
  if (output_) output_->Driver().Settings().DoStats = enabled;
  if (enabled)
    UpdateSavings();
  else
    ResetStatistics();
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
  WriteErrorReport();
  if (wParam == 1) {
    ShowMessageBox(Handle(), LoadErrorText() + u"\r\r" + LanguageText(910), LanguageText(825), MB_OK | MB_ICONERROR);
    return;
  }
  TXMLErrDlg dialog;
  TranslateComponent(Translator(), &dialog);
  dialog.SetCaption(ToW(Translator().GetStringDef(825, FromW(dialog.Caption()))));
  dialog.SetMessage(LoadErrorDialogMessage(LoadErrorText(), file ? file->GetLocationText() : std::u16string(), LanguageText(911)));
  dialog.SetRestoreEnabled(!report.backup.empty());
  const int choice = dialog.ShowModal();
  // The program was told to end while the dialog showed: nothing more is asked.
  if (closing_) return;
  if (choice == mrIgnore) {
    if (ShowMessageBox(Handle(), LanguageText(912), LanguageText(840), MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDOK) {
      if (file) file->RefreshReadOnly();
    } else {
      PostMessageW(Handle(), WM_FileLoadError, wParam, 0);
    }
  } else if (choice == mrYes && file && !report.backup.empty()) {
    ShowMessageBox(Handle(), LanguageText(913), LanguageText(837), MB_OK | MB_ICONINFORMATION);
    // The damaged file is kept beside it, never deleted.
    const std::u16string aside = RestoreFromBackup(file->FileName());
    if (!aside.empty()) {
      Logger().Log(u"Restored from the backup; the damaged file is kept as " + aside, true, lcData);
      file->Reload();
    } else {
      Logger().Log(u"The backup could not be restored: " + report.backup, true, lcData);
    }
  } else {
    ShowMessageBox(Handle(), LanguageText(917), LanguageText(837), MB_OK | MB_ICONINFORMATION);
  }
}

// "error.txt" on the desktop: what failed, where, on which system.
void TqymMWnd4::WriteErrorReport() {
  const std::u16string desktop = FromW(ProgramFolders().desktopDir);
  if (desktop.empty()) return;
  const std::u16string location = mainFile_ ? mainFile_->GetLocationText() : std::u16string();
  try {
    TUniFileStream out(desktop + u"\\error.txt", fmCreate);
    const std::string text = ErrorReportText(GetAppTitle(), LoadErrorText(),
                                             SystemText(GetWindowsVersionText()), location);
    out.WriteBuffer(text.data(), text.size());
  } catch (const std::exception& e) {
    log_.WriteError(u"error.txt: ", e.what(), 12);
  }
}

void TqymMWnd4::FailStart(const wchar_t* text) {
  startFailed_ = true;
  MessageBoxW(Handle(), text, ToW(AppName()).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  EnableProgram(true);
}

void TqymMWnd4::ApplicationException(const std::string& message) {
  // During shutdown only "-allerrors" wants them.
  if (closing_ && !options_.allErrors) return;
  log_.WriteError(u"", message, kApplicationErrorNumber);
  if (options_.debug && options_.expert)
    MessageBoxW(Handle(), ToW(UTF8ToWideString(message)).c_str(), ToW(AppName()).c_str(), MB_OK | MB_ICONERROR);
}

TImportWizard& TqymMWnd4::ImportWizard() {
  return OnFirstUse(wizard_, [this](TImportWizard& wizard) {
    wizard.SetImports(&Editor().Exchange());
    wizard.SetWaitForm(waitForm_);
  });
}

void TqymMWnd4::CheckImportWizard() {
  if (!mainFile_ || !editorSettings_.DoImportWizard) return;
  if (!wizardDone_ && IsFileBusy()) {
    SetTimer(Handle(), kImportTimerId, 1500, nullptr);
    return;
  }
  wizardDone_ = true;
  // Not shown, it is not made: "Do not show again" stays unchecked.
  if (!mainFile_->HasWritableFile()) return;
  TImportWizard& wizard = ImportWizard();
  wizard.Run(learn_ && learn_->Controller().CurrentSettings().Active, false);
  editorSettings_.DoImportWizard = !wizard.NotAgain();
}

void TqymMWnd4::EnableProgram(bool enable, bool showBalloon, bool processMessages, const std::u16string& balloonText) {
  if (typing_) typing_->Busy().EnableProgram(enable, showBalloon, processMessages, balloonText);
}

void TqymMWnd4::PasteItem(TQymData* item) {
  if (output_ && typing_) output_->Driver().PasteMatch(typing_->Monitor().MatchOf(item));
}

void TqymMWnd4::ExecuteText(const std::u16string& text) {
  if (output_) output_->ExecuteText(text);
}

void TqymMWnd4::OnIdle() {
  if (typing_) typing_->OnIdle();
  if (editor_) editor_->OnIdle();
  PrepareEditorStep();
}

void TqymMWnd4::PrepareEditorStep() {
  if (!prepareEditor_) return;
  if (closing_ || !started_ || !mainFile_) {
    prepareEditor_ = false;
    return;
  }
  // Not while a file loads or saves, nor while an output runs: looked at
  // again a little later.
  if (IsFileBusy() || (typing_ && typing_->Monitor().HoldsReports())) {
    prepareEditor_ = false;
    SetTimer(Handle(), kPrepareEditorTimerId, kPrepareEditorDelayMs, nullptr);
    return;
  }
  const uint64_t start = GetTickCount64();
  bool more = true;
  if (!editor_)
    Editor();
  else
    more = editor_->PrepareStep();
  prepareMs_ += GetTickCount64() - start;
  ++prepareSteps_;
  if (more) {
    PostMessageW(Handle(), WM_PrepareEditor, 0, 0);
    return;
  }
  prepareEditor_ = false;
  Logger().Log(editor_->IsOpen() ? u"Editor: opened before it was made while idle"
                                 : u"Editor: made while idle (" + Widen(std::to_string(prepareSteps_)) +
                                       u" steps, " + Widen(std::to_string(prepareMs_)) + u" ms)",
               false, lcGeneral);
}

// ---- interface language ----

// The language library lies beside the program; without it the program
// runs with its built-in English texts.
void TMainWindowStart::LoadLanguageLibrary() {
  Translator().SetDllFileName(FromW(ProgramFolders().programDir + L"raveduz.dll"));
}

void TqymMWnd4::ApplyLanguage(bool autoLanguage) {
  autoLanguage_ = autoLanguage;
  // The key names (texts 1550..1569) and the dialogs' button captions.
  ApplyDialogLanguage();
  TranslateComponent(Translator(), this);
  TranslateTrayEntries();
  ListConjunction() = u" " + Translator().GetString(82) + u" ";
  if (statsForm_) statsForm_->Translate();
  if (newPhraseDialog_) newPhraseDialog_->Translate();
  if (waitForm_) waitForm_->Translate();
  if (settingsForm_) settingsForm_->ApplyLanguage();
  ShowSavingsInStatusBar();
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
  switch (request.kind) {
    case THandOverKind::ExecPhrase:
      ExecuteText(request.text);
      break;
    case THandOverKind::Open:
      OpenOrImportFile(request.text);
      break;
    case THandOverKind::AddRun:
    case THandOverKind::AddFolder:
      AddLaunchPhrase(request);
      break;
    case THandOverKind::Import:
      ImportHandedOverFile(request.text);
      break;
    case THandOverKind::EmbedFile:
      AddEmbeddedFilePhrase(request.text);
      break;
  }
}

void TqymMWnd4::WMCopyData(const COPYDATASTRUCT& data) {
  try {
    if (data.dwData < 1 || data.dwData > 6 || !data.lpData) return;
    std::string_view bytes(static_cast<const char*>(data.lpData), data.cbData);
    THandOverRequest request{static_cast<THandOverKind>(data.dwData), DecodeHandOverText(bytes, GetACP())};
    if (answeringDuringLoad_ || !started_ || OutputHoldsRequests()) {
      // Carried out once the phrase file has loaded and the start-up is
      // over (the tray icon's calls answer messages while the program
      // starts), and once the output of a phrase the user typed is over:
      // an import, its questions and its messages never run inside it.
      deferredRequests_.push_back(std::move(request));
      PostMessageW(Handle(), WM_DeferredRequests, 0, 0);
      return;
    }
    HandleRequest(request);
  } catch (const std::exception& e) {
    Logger().Log(u"OnOpenFile(WM_COPYDATA): " + UTF8ToWideString(e.what()) + u"\r\nErrorCode: #25",
                 false, lcExceptions);
  }
}

bool TqymMWnd4::OutputHoldsRequests() const { return typing_ && typing_->Monitor().HoldsReports(); }

void TqymMWnd4::WMShowInstance() {
  if (Visible()) BringToFront();
}

TPhraseEditor& TqymMWnd4::Editor() {
  if (editor_) return *editor_;
  TEditorOptions editorOptions = EditorOptionsOf(options_);
  editorOptions.WordProcessor8 = IsWordVersionAtLeast(8);
  editorOptions.RemovableDrive = portable_;
  editorOptions.ProgramDir = FromW(ProgramFolders().programDir);
  editor_ = std::make_unique<TPhraseEditor>(*this, static_cast<IEditorHost&>(*this), editorSettings_, editorOptions);
  editor_->Exchange().SetWizard([this](bool make) { return make ? &ImportWizard() : wizard_; });
  editor_->Exchange().SetLearnAllowed([this] { return learn_ && learn_->Controller().CurrentSettings().Active; });
  editor_->Exchange().SetMailLearning([this] { LearnFromOutlook(); });
  if (waitForm_) editor_->Exchange().SetWaitForm(waitForm_);
  // Made during the start, the editor is translated with the other forms
  // at its end, and its tree is the one the main file loads into.
  if (!started_) return *editor_;
  // Made later: its texts in the interface language, its status bar as the
  // window shows it, and a node in its tree for each of the main file's
  // items.
  TranslateComponent(Translator(), this);
  ShowSavingsInStatusBar();
  if (mainFile_) {
    editor_->SetMainFile(mainFile_.get());
    mainFile_->AttachTree(&editor_->TreeView());
  }
  return *editor_;
}

void TqymMWnd4::FinishStart() {
  finishPending_ = false;
  // A main file that has its tree already keeps it.
  if (mainFile_ && editor_) mainFile_->AttachTree(&editor_->TreeView());
  trayHeld_ = false;
  UpdateTrayIcon();
  if (!closing_) SetTimer(Handle(), kPrepareEditorTimerId, kPrepareEditorDelayMs, nullptr);
}

LRESULT TqymMWnd4::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Whatever a message may do once the start is over (show the editor,
  // add a phrase, end the program) finds the start finished; only a
  // message that does nothing comes before it. The editor cannot be open
  // before: what the start's own messages tell it waits for that.
  if (finishPending_ && msg != WM_NULL) FinishStart();
  if (msg == WM_FinishStart || msg == WM_PrepareEditor) return 0;
  // The editor shows or hides: the auto-learn windows make way.
  if (msg == WM_SHOWWINDOW && lParam == 0 && started_) {
    ShowAutoLearnWindows(wParam != FALSE);
    if (wParam) typing_->Monitor().EditorShown();
  }
  if (msg == WM_HookCapsLock) {
    WMHookCapsLock();
    return 0;
  }
  if (output_ && output_->HandleMessage(msg, wParam, lParam, result)) return result;
  if (clipboard_ && clipboard_->HandleMessage(msg, wParam, lParam, result)) return result;
  if (selection_ && selection_->HandleMessage(msg)) return 0;
  if (typing_ && typing_->HandleMessage(msg, wParam, lParam, result)) return result;
  if (hotkeyWindow_ && hotkeyWindow_->HandleMessage(msg)) return 0;
  if (update_ && update_->HandleMessage(msg, wParam, lParam, result)) return result;
  if (editor_ && editor_->HandleMessage(msg, wParam, lParam, result)) return result;
  switch (msg) {
    case WM_SYSCOMMAND:
      if (WMSysCommand(wParam)) return 0;
      break;
    case WM_COPYDATA:
      WMCopyData(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      return 0;
    case WM_HOTKEY:
      // The id is the hotkey value itself. While the editor is the active
      // window, a hotkey goes into its focused hotkey field.
      if (editor_ && Visible() && GetForegroundWindow() == Handle()) {
        editor_->PassHotkeyToEditor(static_cast<TExShortcut>(wParam));
        return 0;
      }
      if (hotkeys_) hotkeys_->WMHotKey(static_cast<TExShortcut>(wParam));
      return 0;
    case WM_CLOSE:
      if (!closing_) SaveSettingsAtEnd();
      closing_ = true;
      // A running output stops: the program ends once its waits are over.
      if (output_) output_->Driver().CancelPhraseExecution();
      PostQuitMessage(0);
      return 0;
    case WM_QUERYENDSESSION:
      WMQueryEndSession();
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) WMEndSession();
      return 0;
    case WM_DEVICECHANGE:
      TUniForm::WndProc(msg, wParam, lParam);
      WMDeviceChange(wParam, lParam);
      return TRUE;
    case WM_WTSSESSION_CHANGE:
      WMSessionChange(wParam);
      return 0;
    case WM_TIMER:
      if (wParam == kTrayTimerId) {
        TrayTimerTimer();
        return 0;
      }
      if (wParam == kImportTimerId) {
        KillTimer(Handle(), kImportTimerId);
        CheckImportWizard();
        return 0;
      }
      if (wParam == kPrepareEditorTimerId) {
        KillTimer(Handle(), kPrepareEditorTimerId);
        prepareEditor_ = true;
        return 0;
      }
      if (wParam == kRequestsTimerId) {
        KillTimer(Handle(), kRequestsTimerId);
        PostMessageW(Handle(), WM_DeferredRequests, 0, 0);
        return 0;
      }
      break;
    default:
      if (msg == WM_TrayIcon) {
        const UINT mouse = LOWORD(lParam);
        if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) TrayIconMouseUp(mouse == WM_LBUTTONUP);
        return 0;
      }
      if (msg == taskbarCreated_ && taskbarCreated_) {
        // Explorer started again: the icon comes back.
        TUniForm::WndProc(msg, wParam, lParam);
        if (tray_) tray_->Hide();
        ShowTrayIcon();
        return 0;
      }
      if (msg == WM_ShowInstance) {
        WMShowInstance();
        return 0;
      }
      if (msg == WM_SynchronizeCalls) {
        Synchronizer().CheckSynchronize();
        return 0;
      }
      if (msg == WM_CarryOutRequests) {
        // Posted during the start-up: the end of the start-up posts it again.
        if (!started_) return 0;
        CarryOutRequests();
        return 0;
      }
      if (msg == WM_DeferredRequests) {
        // Posted during the start-up: the end of the start-up posts it again.
        if (!started_) return 0;
        if (OutputHoldsRequests()) {
          SetTimer(Handle(), kRequestsTimerId, 100, nullptr);
          return 0;
        }
        std::vector<THandOverRequest> requests;
        requests.swap(deferredRequests_);
        for (const THandOverRequest& request : requests) HandleRequest(request);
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

// ---- automatic lists and statistics ----

void TqymMWnd4::OnListCreated(int kind, TCustomQymFile& list) {
  TMainFileEventLog::OnListCreated(kind, list);
  if (clipboard_) clipboard_->ListCreated(kind, list);
}

void TqymMWnd4::OnListRemoved(int kind) {
  TMainFileEventLog::OnListRemoved(kind);
  if (clipboard_) clipboard_->ListRemoved(kind);
  // A list deleted in the editor stays off (its switch was on).
  if (mainFile_ && mainFile_->ListEnabled(kind)) mainFile_->SetListEnabled(kind, false);
}

TSavingsCounters TqymMWnd4::Counters() const {
  if (!output_) return loadedCounters_;
  const TOutputStats& stats = output_->Driver().Stats();
  auto clamp = [](uint32_t v) { return int32_t(v > uint32_t(INT32_MAX) ? INT32_MAX : v); };
  return {clamp(stats.PhrasesToday), clamp(stats.PhrasesTotal), clamp(stats.CharsToday), clamp(stats.CharsTotal)};
}

void TqymMWnd4::UpdateSavings() {
  if (output_) savingsSettings_.DoStats = output_->Driver().Settings().DoStats;
  savings_ = ComputeSavings(Counters(), savingsSettings_);
  if (mainFile_) mainFile_->SetStatistics(savings_.SecondsTotal, savings_.MoneyTotal);
  UpdateTrayIcon();
  ShowSavingsInStatusBar();
}

void TqymMWnd4::ResetStatistics() {
  loadedCounters_ = {};
  if (output_) output_->Driver().Stats() = {};
  UpdateSavings();
}

void TqymMWnd4::ShowSavingsInStatusBar() {
  if (!editor_) return;
  const TStatusSavings status = SavingsStatusText(Counters(), savings_, LocaleMoney, LanguageText);
  editor_->ShowSavings(status.Text, status.OpensStatistics);
}

TStatsForm& TqymMWnd4::StatsForm() {
  return OnFirstUse(statsForm_, [](TStatsForm& form) { form.Translate(); });
}

void TqymMWnd4::HelpRequest(const std::wstring& keyword) {
  // Over the window in front of the program (a dialog's message box
  // stays over its dialog).
  HWND owner = GetActiveWindow();
  if (!owner) owner = Handle();
  OpenManual(owner, FromW(ProgramFolders().programDir), Translator().GetLanguageIdHex(), FromW(keyword));
}

void TqymMWnd4::HelpActExecute() { HelpRequest(ToW(kHelpEditor)); }

void TqymMWnd4::StatsActExecute() {
  TStatsForm& form = StatsForm();
  form.SetSource(this);
  form.Execute();
}

TAbout& TqymMWnd4::AboutForm() {
  return OnFirstUse(about_, [](TAbout&) {});
}

}  // namespace qym
