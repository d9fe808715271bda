// The main form: hidden behind the tray icon, it receives the hook
// library's messages and the requests of a second start, and takes the
// events of the main phrase file (logged for now).
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/handover.h"
#include "app/main_file_autotexts.h"
#include "app/main_file_events.h"
#include "app/main_file_preload.h"
#include "app/main_file_start.h"
#include "app/phrase_hotkeys.h"
#include "app/program_lifecycle.h"
#include "app/savings.h"
#include "app/settings_file.h"
#include "app/settings_form_port.h"
#include "app/win32/clipboard_link.h"
#include "app/win32/hook_link.h"
#include "app/win32/hotkey_window.h"
#include "app/win32/learn_link.h"
#include "app/win32/output_link.h"
#include "app/win32/selection_link.h"
#include "app/win32/tray_icon.h"
#include "app/win32/typing_link.h"
#include "app/win32/update_link.h"
#include "base/job_thread.h"
// After the Win32 headers, which rename some of the system's names.
#include "app/phrase_menus.h"
#include "controls/popup/win32/popup_windows.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_translate.h"
#include "editor/editor_settings.h"
#include "editor/win32/phrase_editor.h"
#include "mapi/win32/sent_mail_win32.h"
#include "services/logger.h"
#include "services/translator.h"
#include "store/main_file.h"
#include "store/phrase_trust.h"

namespace qym {

class TTimerPeriod;
namespace dragdrop {
class TDragDropOle;
}

class TSettingsForm;
class TStatsForm;
class TAbout;
class TNewPhraseDesc;
class TWaitForm;
class TLearnDlg;
class TAutoLearnTool;
class TAutoMon;
class TRemWordsDlg;

// What the start does before the main window is made, so that the main
// phrase file's load begins as early as it can (the window and its members
// take a while under Wine): the hook library's version read, the language
// library loaded, the command line parsed, the settings file read, the
// interface language chosen and the phrase store's environment settled;
// then the main file loads on its thread. The main window, made next,
// checks the version, hands the settings to its parts and takes the loaded
// file, in the order of a start without it; a wrong hook library stops
// this part at once, and the window ends the start as before.
class TMainWindowStart {
 protected:
  TMainWindowStart();
  // Waits for a load that was not taken (a start that failed).
  ~TMainWindowStart();
  TMainWindowStart(const TMainWindowStart&) = delete;
  TMainWindowStart& operator=(const TMainWindowStart&) = delete;

  // The main phrase file name by the program's rule.
  void SetPhraseFileName(const std::u16string& name);
  // The start step's line, held until the command line says whether the
  // log is wanted.
  void LogStartStep(TStartStep step);

  // The user the main file checks permissions for, looked up on a thread
  // of its own from the start on (the system takes a while to answer).
  std::shared_future<TUserIdentity> identity_;
  TJobThread identityLookup_;
  THookLibraryVersion hookVersion_;
  TCommandLineOptions options_;
  TProgramSettings settings_;
  std::unique_ptr<TSettingsFile> settingsFile_;
  // What reading the settings file reported: logged, and its errors shown,
  // once the main window hands the values to the program's parts.
  TSettingsReport settingsReport_;
  bool autoLanguage_ = false;
  std::u16string phraseFileName_;
  // The main window once it exists: the phrase store posts to it.
  std::atomic<HWND> mainWindow_{nullptr};
  // Logs the preload's events as they happen, on its thread (it outlives
  // the preload).
  TMainFileEventLog preloadLog_;
  std::unique_ptr<TMainFilePreload> preload_;
  // Set by the preload's thread when it is done.
  HANDLE preloadDone_ = nullptr;
  // The thread the store's callbacks answer messages on.
  DWORD storeThread_ = 0;
  bool answeringDuringLoad_ = false;
  // Start-up lines held until the command line is read (and the main
  // window's own until it exists).
  std::vector<std::u16string> startLines_;
  // The command line is read: the log is wanted, or not.
  bool startLogKnown_ = false;
  bool startLogWanted_ = false;

 private:
  void LoadLanguageLibrary();
  // Reads the settings file, applies what the phrase store and the
  // translator take from it, and names the main phrase file.
  void ReadSettings();
  // What the phrase files need of the program, but for the main window.
  void SetUpPhraseStore();
  // The main phrase file's load on a thread of its own (a local file
  // only); the window thread takes it in `CreateMainFile`.
  void StartMainFilePreload();
};

class TqymMWnd4 : private TMainWindowStart,
                  public TUniForm,
                  public TMainFileEventLog,
                  private IEditorHost,
                  private ISavingsSource,
                  private IOptionsHost,
                  private IPhraseDragSource {
 public:
  TqymMWnd4();
  ~TqymMWnd4() override;

  const TCommandLineOptions& Options() const { return options_; }

  // Brings the main form into the current interface language (the other
  // forms and frames join as they are built) and words the list
  // conjunction.
  void ApplyLanguage(bool autoLanguage);
  bool AutoLanguage() const { return autoLanguage_; }
  // True when start-up could not finish (the program then ends).
  bool StartFailed() const { return startFailed_; }

  // Requests handed over by second starts, in arrival order.
  const std::vector<THandOverRequest>& ReceivedRequests() const { return received_; }

  // The typing monitor with its Win32 side: hook messages, target and
  // caret tracking, typed-text buffers, the matcher.
  TTypingLink& Typing() { return *typing_; }
  // The phrase output: the paste driver with its Win32 side.
  TOutputLink& Output() { return *output_; }
  // Auto-learn: the engine with its word store and the main window's side
  // of it.
  TLearnController& Learn() { return learn_->Controller(); }
  TMainLog& MainLog() { return log_; }
  // The tray menu and the phrase menu at the caret.
  TPhraseMenus& PhraseMenus() { return *phraseMenus_; }
  // `PasteItem`: outputs a phrase or variable into the target, or shows a
  // folder's menu at the caret.
  void PasteItem(TQymData* item);
  // `ExecuteText`: outputs a text as a temporary phrase.
  void ExecuteText(const std::u16string& text);
  // `EnableProgram`: enters (false) or leaves (true) the busy state.
  void EnableProgram(bool enable, bool showBalloon = false, bool processMessages = false,
                     const std::u16string& balloonText = {});
  // The application became idle.
  void OnIdle();
  // An exception that escaped a message handler: logged with its error
  // number (40), unless the program is closing without "-allerrors".
  void ApplicationException(const std::string& message);
  // A phrase file is loading or saving.
  bool IsFileBusy() const { return counters_.FileLoading() || counters_.SaveCount() > 0; }
  TQymMainFile* MainFile() const { return mainFile_.get(); }
  // The phrase editor this window becomes when shown, made when first
  // wanted: a start that loads its main phrase file on a thread of its own
  // does not make it, nor the editor's tree of every item.
  TPhraseEditor& Editor();
  // The wait window made at start.
  void SetWaitForm(TWaitForm* wait);
  // The auto-learn tool bar, made at start with "-altoolbar": it follows
  // the engine and shows at its stored place.
  void SetAutoLearnTool(TAutoLearnTool* tool);
  // Its bounds into the settings ("AutoLearnToolbar"), and the monitor's
  // ("AutoMon").
  void StoreAutoLearnToolBounds();
  // `SetAutoMonitor`: on makes the monitor window (hidden while the editor
  // shows), off frees it.
  void SetAutoMonitor(bool on);
  // Showing the editor hides the auto-learn windows (a monitor window that
  // was closed switches the monitor off); hiding it shows them again.
  void ShowAutoLearnWindows(bool editorShown);
  // The main phrase file name by the program's rule.
  using TMainWindowStart::SetPhraseFileName;
  const std::u16string& PhraseFileName() const { return phraseFileName_; }

  // ---- tray icon, tray menu, start-up and shutdown (main_window_tray.cpp)
  // `UpdateTrayIcon`: the picture and hint of the program's state.
  void UpdateTrayIcon();
  // `ShowTrayBalloon`: only while the main window is hidden.
  void ShowTrayBalloon(const std::u16string& text);
  // `SetDisabled`: switches the program off (true) or on.
  void SetDisabled(bool off);
  bool SwitchedOff() const;
  // `GetAppTitle`: the name, " USB" from a removable drive, the version.
  std::u16string GetAppTitle() const;
  TTrayIcon* TrayIcon() const { return tray_.get(); }

  // ---- the update check
  // `StartUpdateCheck`: the menu's "Check for updates" and the options
  // dialog's "Check now" ask with (false, true).
  void StartUpdateCheck(bool quiet, bool unannounced);
  // The proxy of web requests (online phrase files, the update check) as
  // the settings name it now.
  THttpProxy WebProxy() const;

  // ---- clipboard monitor, automatic folders and statistics
  // The clipboard history's monitor and the automatic folders.
  TClipboardLink& Clipboard() { return *clipboard_; }
  // `UpdateSavings`, `ResetStatistics`, `StatsActExecute`.
  void UpdateSavings() override;
  void ResetStatistics() override;
  void StatsActExecute();
  // The application's help (`HelpActExecute`, a Help button, F1): the
  // manual of the interface language at a topic keyword
  // (app/win32/help_link.h); the editor's own topic is "edit".
  void HelpRequest(const std::wstring& keyword);
  void HelpActExecute();
  TSavingsCounters Counters() const override;
  TSavings Savings() const override { return savings_; }
  TSavingsSettings& SavingsSettings() override { return savingsSettings_; }

  // ---- the options dialog (main_window_options.cpp)
  // `SettingsActExecute`: the options dialog over the editor; after OK
  // its changes are in force and the settings file is written.
  void SettingsActExecute();
  // `ShowGeneralSettings` (0), `ShowAutoLearnSettings` (8) and
  // `ShowOutputSettings` (10): the editor, then the dialog on its start
  // page; a dialog already shown comes to the front.
  void ShowSettings(int startPage);
  // `OpenEditorAtLastItem`: while a phrase file may be written, the
  // editor opens at the phrase used or made last.
  void OpenEditorAtLastItem();
  // A hotkey pressed while a window of the program is in front: the
  // editor's or a dialog's focused hotkey field takes it.
  void PassHotkeyToOwnWindow(TExShortcut hotkey);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FormCreate();
  // Creates the auto-learn engine on its word store (the settings and the
  // store follow once the settings file is read).
  void StartAutoLearn();
  void FailStart(const wchar_t* text);
  static constexpr UINT_PTR kTrayTimerId = 0x7154;
  // `ImportTimer` (1500 ms) and `CheckImportWizard`: the wizard waits
  // while the phrase files are busy.
  static constexpr UINT_PTR kImportTimerId = 0x7155;
  // A request another start hands over while a phrase is output (its waits
  // answer messages) waits for the output's end: the timer looks again.
  static constexpr UINT_PTR kRequestsTimerId = 0x7158;
  // The editor is made while the program waits, a step at each idle moment
  // of the window thread, beginning a little after the start: its first
  // opening then only shows it. A step waits while a phrase file loads or
  // saves and while an output runs; an opening before the last step makes
  // the rest itself, as it always did.
  static constexpr UINT_PTR kPrepareEditorTimerId = 0x7159;
  void PrepareEditorStep();
  bool prepareEditor_ = false;
  int prepareSteps_ = 0;
  uint64_t prepareMs_ = 0;
  bool OutputHoldsRequests() const;
  void CheckImportWizard();
  // A start-up step, logged with "-debug" (held until the command line
  // says whether to log).
  void StartStep(TStartStep step);
  // Shows the tray icon; on failure `TrayTimer` retries every second.
  // `meanwhile`: the taskbar's answer is taken later, by `TrayIconShown`
  // with the answer of `TTrayIcon::EndShow`.
  void ShowTrayIcon(bool meanwhile = false);
  void TrayIconShown(bool shown);
  void TrayTimerTimer();
  // `BuildTrayPopup`: the tray menu's own entries after the main file's.
  void BuildTrayPopup();
  // A click on the tray icon, with the left or the right button: by the
  // modifier keys and the program's state it switches the program on or
  // off, brings a window of the program forward or opens the tray menu.
  void TrayIconMouseUp(bool leftButton);
  void TrayPopupPopup();
  // `EditPhrases1Click`, `InsertPhrasefromClipboard1Click`.
  void EditPhrases1Click();
  void InsertPhrasefromClipboard1Click();
  // The new phrase from the selection with the program's side of it
  // (selection_commands.cpp): made at start, its phrase shown in the
  // editor.
  void CreateSelectionLink();
  // `GetWaitText`: loading (953), saving (954), else "Please wait..." (874).
  std::u16string GetWaitText() const;
  // The start-up steps after the phrase files: clipboard formats, session
  // notices, the machine's details.
  bool RegisterClipboardFormats();
  void RegisterSessionNotice();
  // The debug log's lines on the machine: gathered on a thread of their
  // own from the start, written at their step (with the hook's ping).
  void StartMachineDetails();
  void LogMachineDetails();
  // `FormDestroy`: every step on its own guard.
  void Shutdown();
  // WM_QUERYENDSESSION: the phrase files are flushed first.
  void WMQueryEndSession();
  // WM_ENDSESSION: the session ends now, and the system may end the process
  // as soon as the message is answered. What the user has is saved here;
  // the parts of the program are freed by `Shutdown` once the message loop
  // has ended, since the message may come inside a wait of one of them (an
  // output waiting for its target, a question window, a dialog), which goes
  // on when the message has been answered.
  void WMEndSession();
  // Every modified phrase file and automatic list saved, each on its own:
  // one that cannot be written keeps none of the others from being saved.
  void SavePhraseFiles();
  // Saves the settings once at the end of the run.
  void SaveSettingsAtEnd();
  void WMDeviceChange(WPARAM event, LPARAM data);
  void WMSessionChange(WPARAM code);
  // `WMHookCapsLock`: Caps Lock went on; with "IgnoreCaps" the balloon
  // says that autotexts are recognised without regard to case.
  void WMHookCapsLock();
  // Shows a box of a network event.
  void ShowNoticeBox(const TNoticeBox& box);
  // Adds a phrase for a program, file or folder to the main phrase file
  // ("-addrun=", "-addfolder=").
  void AddLaunchPhrase(const THandOverRequest& request);
  // `AddFilePhrase` into the main phrase file ("-embfile="): a phrase that
  // inserts the file, named in the new-phrase dialog while that is on; a
  // word-processor document embedded (`AddWordDocumentPhrase`), or a box
  // that says why not.
  void AddEmbeddedFilePhrase(const std::u16string& path);
  void OnConnected(TCustomQymFile& file) override;
  void OnDisconnected(TCustomQymFile& file) override;
  void OnRegistered(TCustomQymFile& file, bool accepted) override;
  void OnNetworkError(TCustomQymFile& file, int code) override;
  // A save to a phrase server that was not confirmed; the choice when the
  // server's copy changed before the edits could be sent again.
  void OnUploadFailed(TCustomQymFile& file, const std::u16string& text) override;
  bool OnServerCopyChanged(TCustomQymFile& file) override;
  void OnEditsKeptAsCopy(TCustomQymFile& file, const std::u16string& path) override;
  void OnServerMessage(TCustomQymFile& file, int code) override;
  void OnDownloadStart(TCustomQymFile& file) override;
  void OnDownloadEnd(TCustomQymFile& file) override;
  void OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) override;
  void OnLockChanged(TCustomQymFile& file, bool locked) override;
  void OnServerFound(const std::u16string& address) override;
  bool OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) override;
  void OnRightsChanged(bool anyWritable, bool configurable) override;
  void OnFileStateChanged(TCustomQymFile& file) override;
  void OnNewPhraseFromClipboard(IMenuEntry& entry, TCustomQymFolder& folder) override;
  // The tray menu's own entry with the text number (711, 713, 714).
  popup::TExMenuItem* TrayEntry(int text) const;
  // The tray entries in the interface language.
  void TranslateTrayEntries();
  // A phrase file that expired or came from a newer program: offers the
  // download page.
  void AskForNewerVersion(TCustomQymFile& file);
  void WMCopyData(const COPYDATASTRUCT& data);
  void WMShowInstance();
  void HandleRequest(const THandOverRequest& request);
  // `OpenOrImportFile`: a file only to be imported is imported, any other
  // becomes the main phrase file.
  void OpenOrImportFile(const std::u16string& fileName);
  // "-import=": the file into the main phrase file with the options it
  // carries; unless they say silent, the editor is shown (or offered).
  void ImportHandedOverFile(const std::u16string& fileName);
  // Carries out the requests of the command line once the main phrase file
  // has loaded.
  void CarryOutRequests();
  // `TakeSettings`: hands the values of the settings file, read before the
  // window was made, to the parts of the program; `SaveSettings`: takes
  // them back and writes it.
  void TakeSettings();
  void SaveSettings() override;
  // Writes `settings_` and tells the user what could not be written.
  void WriteSettingsFile();
  // What the parts of the program hold now, into the settings.
  void CollectSettings();
  // IOptionsHost
  TProgramSettings CurrentSettings() override;
  TOptionsFacts Facts() override;
  void ApplyOptions(const TProgramSettings& edited, const std::vector<size_t>& changed) override;
  std::vector<std::u16string> LanguageNames() override;
  void SetLanguage(int entry) override;
  void SetUpdateLevel(int level) override;
  bool CheckUpdatesNow() override;
  THotkeyChangeResult SetProgramHotkey(TProgramHotkey which, TExShortcut value) override;
  void ClearDictionary() override;
  bool UdpPortFree(int port) override;
  // `RunLearning` (main_window_learn.cpp): the learn dialog collects the
  // sentences of a source; when it closes with OK they are learned with
  // the wait window's progress and the word store is written.
  void RunLearning(int source) override;
  // `LearnFromOutlook`, the import wizard's learning from sent mail: a
  // fresh learn dialog collects it without showing, and what it lists is
  // learned.
  void LearnFromOutlook();
  // The listed sentences of `dialog` learned with the wait window's
  // progress over `owner`, the word store written.
  void LearnSentences(TLearnDlg& dialog, HWND owner);
  void EditWordList() override;
  void SwitchAutoMonitorOn() override { SetAutoMonitor(true); }
  // What a changed setting does besides its value (the setters of the
  // main form): in the order OK applies them.
  void SettingChanged(size_t row);
  // The new-phrase entry of the tray menu shows its hotkey while the
  // menus show hotkeys.
  void ShowNewPhraseHotkey();
  void CreateMainFile();
  // Waits for that load (answering what other programs send meanwhile)
  // and makes its main file the program's; false when there is none.
  bool AdoptPreloadedMainFile();
  void WMFileLoadError(WPARAM wParam);
  void WriteErrorReport();
  // The switches of the command line that act at start.
  void ApplyCommandLineSwitches();
  void CreateMenus();
  // `UpdateCaption`: the main window's caption is the title.
  void UpdateCaption();
  // An item goes: the typing monitor, the output and the editor forget it.
  void OnItemRemoved(TCustomQymData& item) override;
  void OnItemChanged(TCustomQymData& item) override;
  void OnShowItem(IMenuEntry& entry, TCustomQymData& item) override;
  // IEditorHost
  void EditorBusy(bool busy) override { EnableProgram(!busy); }
  void EditorClosed() override;
  bool CanRunHostCommand(TEditorHostCommand command) const override;
  void RunHostCommand(TEditorHostCommand command) override;
  void SwitchList(int kind, bool on) override;
  void PhraseWrittenByUser(TQymPhrase& phrase) override;
  bool CanAskServerAddress() const override;
  std::optional<std::u16string> AskServerAddress(const std::u16string& current, bool autoChecked) override;
  bool WMSysCommand(WPARAM command);
  // A phrase file asks for its password: the password box, once the start
  // is over (a server that asks meanwhile waits; the start goes on).
  bool CanAskPassword() override { return started_; }
  void OnPasswordRequest(TCustomQymFile& file, bool retry, std::u16string& password) override;
  void OnPasswordMissing(TCustomQymFile& file, int value) override;
  void OnDoStatsChanged(TCustomQymFile& file, bool enabled) override;
  // The load and save counters; a cleared file keeps the program busy.
  void OnLoadStart(TCustomQymFile& file) override;
  void OnLoaded(TCustomQymFile& file) override;
  void OnSaveStart(TCustomQymFile& file) override;
  void OnSaveEnd(TCustomQymFile& file) override;
  void OnClearStart(TCustomQymFile& file) override;
  void OnClearEnd(TCustomQymFile& file) override;
  // `PhrasePopupClick`: a phrase chosen in a phrase menu, the tray menu or
  // a floating tool bar is output into the program typed in.
  void OnPopupItemClick(IMenuEntry& entry, TCustomQymData& item) override;
  // Drags in the floating tool bars: a folder torn off, a phrase dragged
  // out (the rule of the phrase menus); text and files dropped onto an
  // entry make phrases beside it (`PopupFolderDrop`).
  void OnToolbarDragStart(TToolbarDragStart& drag) override;
  void OnToolbarDrop(TToolbarDrop& drop) override;
  // A phrase dragged out of a menu or tool bar as text, RTF and HTML.
  bool DragPhrase(TCustomQymData& item) override;
  // An automatic list was made or removed: its options, and the clipboard
  // monitor for the clipboard history.
  void OnListCreated(int kind, TCustomQymFile& list) override;
  void OnListRemoved(int kind) override;
  // `ShowSavingsInStatusBar`.
  void ShowSavingsInStatusBar();

  // The parts of the program hold what the settings file gave them: until
  // then a save writes the values as read, never the parts' defaults.
  bool settingsTaken_ = false;
  // Written once at the end of the run, by whichever of the close, the end
  // of the session or the shutdown comes first.
  bool settingsSavedAtEnd_ = false;
  // The proxy of web requests: the stored one, or the system's.
  std::pair<std::u16string, int> proxy_;
  TEditorSettings editorSettings_;
  // What the start sets up for the whole process on this thread, for as
  // long as the program runs: OLE (the phrase menus drag phrases out with
  // it) and the system timer's 1 ms steps, which the output's short waits
  // keep to. Declared before the windows that use them, which therefore go
  // first.
  std::unique_ptr<dragdrop::TDragDropOle> ole_;
  std::unique_ptr<TTimerPeriod> timerPeriod_;
  std::unique_ptr<TPhraseEditor> editor_;
  std::unique_ptr<TMainWindowHotkeys> hotkeyWindow_;
  std::unique_ptr<TQymMainFile> mainFile_;
  // The user's ledger of trusted phrases (store/phrase_trust.h).
  TPhraseTrust trust_;
  // The first time the program keeps a ledger: the main phrase file the
  // user's settings name, and the local files it includes, are the user's.
  void AdoptPhraseFiles();
  // What the start leaves to its first message: the preloaded main file's
  // nodes in the editor's tree, the tray icon's picture.
  void FinishStart();
  bool finishPending_ = false;
  std::unique_ptr<TMainFileAutotexts> autotexts_;
  std::vector<THandOverRequest> received_;
  // Requests that came while a load answered messages, to run after it.
  std::vector<THandOverRequest> deferredRequests_;
  // Set while the preloaded main file's events are told again, and from
  // the tray icon's first showing until the start is finished: the tray
  // icon is brought up to date once, at the end (each change is a round
  // trip to the system's tray, some 5 ms under Wine).
  bool trayHeld_ = false;
  struct TMachineDetails {
    std::vector<std::u16string> lines;
    // What stopped the gathering; empty when nothing did.
    std::string error;
  };
  std::future<TMachineDetails> machineDetails_;
  // The start-up is over: requests of second starts are carried out at once.
  bool started_ = false;
  bool mainLoaded_ = false;
  bool startFailed_ = false;
  bool closing_ = false;
  TMainLog log_{Logger()};
  std::unique_ptr<TTypingLink> typing_;
  std::unique_ptr<TLearnLink> learn_;
  // The monitor window while the automatic monitor is on; it goes before
  // the controller it shows.
  std::unique_ptr<TAutoMon> autoMon_;
  std::unique_ptr<TOutputLink> output_;
  std::unique_ptr<TClipboardLink> clipboard_;
  std::unique_ptr<TUpdateLink> update_;
  // The new phrase from the selection.
  std::unique_ptr<TSelectionLink> selection_;
  TNewPhraseDesc* newPhraseDialog_ = nullptr;
  TWaitForm* waitForm_ = nullptr;
  TLearnDlg* learnDialog_ = nullptr;
  // The mail client whose sent items are learned from.
  mapi::TWin32SentMail sentMail_;
  TRemWordsDlg* wordsDialog_ = nullptr;
  TAutoLearnTool* alTool_ = nullptr;
  // The statistics: the counters as read until the output counts them.
  TSavingsCounters loadedCounters_;
  TSavingsSettings savingsSettings_;
  TSavings savings_;
  // The options dialog, the statistics, the about box, the learn dialogs,
  // the import wizard and the new-phrase dialog are made on first use (`...Form()`), in the interface language
  // then in force; a null pointer is a form never shown.
  TStatsForm* statsForm_ = nullptr;
  TSettingsForm* settingsForm_ = nullptr;
  TAbout* about_ = nullptr;
  // After the first start the import wizard runs once the main phrase file
  // has loaded ("DoImportWizard").
  TImportWizard& ImportWizard();
  TNewPhraseDesc& NewPhraseDialog();
  TSettingsForm& SettingsForm();
  TStatsForm& StatsForm();
  TAbout& AboutForm();
  TLearnDlg& LearnDialog();
  TRemWordsDlg& WordsDialog();
  // The form `made` points to, made the first time: `prepare` sets it up,
  // then it takes the interface language in force.
  template <class Form, class Prepare, class... Args>
  static Form& OnFirstUse(Form*& made, Prepare prepare, Args&&... args) {
    if (!made) {
      made = &Application().CreateForm<Form>(std::forward<Args>(args)...);
      prepare(*made);
      TranslateComponent(Translator(), made);
    }
    return *made;
  }
  TPasswordRequests passwords_;
  std::unique_ptr<TPhraseHotkeys> hotkeys_;
  // Made before the main phrase file, which fills the tray menu; they go
  // after it.
  std::unique_ptr<popup::TWin32PopupSystem> popupSystem_;
  std::unique_ptr<TPhraseMenus> phraseMenus_;
  // The tray icon and what it shows.
  std::unique_ptr<TTrayIcon> tray_;
  TMainFileCounters counters_;
  UINT taskbarCreated_ = 0;
  bool trayTimer_ = false;
  TImportWizard* wizard_ = nullptr;
  // The wizard has had its first-start run (or is not wanted).
  bool wizardDone_ = true;
  bool startLogReady_ = false;
  bool sessionNotice_ = false;
  bool shutDown_ = false;
  // The end of the session saved what the user has.
  bool sessionEnded_ = false;
  // The editor entry's text: 711, or 715 while nothing may be written.
  int editorCaption_ = 711;
  // "IgnoreCaps" (off until the settings file says otherwise).
  bool ignoreCaps_ = false;
  bool portable_ = false;
  std::u16string programRoot_;
  std::u16string versionText_;
};

// The program's arguments without the program name.
std::vector<std::u16string> ProgramArguments();

}  // namespace qym
