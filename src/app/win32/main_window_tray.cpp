// The main window's tray icon and tray menu, the start-up steps after the
// phrase files, the shutdown, the session and device notices, and the
// network events of the main phrase file.
#include <windows.h>
#include <tlhelp32.h>
#include <wtsapi32.h>

#include <functional>

#include "services/win32/process_info.h"

#include "app/clipboard_html.h"
#include "app/clipboard_reader.h"
#include "app/menu_entries.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "app/settings_form_rules.h"
#include "app/win32/main_window.h"
#include "app/win32/autolearn_tool.h"
#include "macros/macro_compose.h"
#include "macros/macro_table.h"

#include "services/small_dialogs.h"
#include "controls/popup/popup_style.h"
#include "app/win32/program_folders.h"
#include "editor/document_phrases.h"
#include "editor/file_phrases.h"
#include "editor/win32/document_embedding.h"
#include "editor/win32/new_phrase_dialog.h"
#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/wide_strings.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_picture.h"
#include "services/app_name.h"
#include "services/process_folders.h"
#include "services/logger.h"
#include "services/message_dialogs.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "store/network_port.h"
#include "services/win32/process_info.h"
#include "services/win32/system_info.h"
#include "store/file_threads.h"
#include "store/phrases.h"
#include "store/store_environment.h"
#include "store/store_errors.h"

namespace qym {
namespace {

std::u16string TrayText(int number) { return Translator().GetString(number); }

std::u16string SystemText(const std::string& text) { return StringToWideStringEx(text, DefaultSystemCodePage()); }

// Milliseconds since this process was made.
int64_t MsSinceProcessStart() {
  FILETIME created{}, exited{}, kernel{}, user{}, now{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(now) - ticks(created)) / 10000;
}

// Milliseconds of processor time this process has taken (user and kernel).
int64_t ProcessCpuMs() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  const auto ticks = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) / 10000;
}

}  // namespace

// ---- start-up

void TMainWindowStart::LogStartStep(TStartStep step) {
  startLines_.push_back(StartStepText(step, MsSinceProcessStart(), ProcessCpuMs()));
  if (!startLogKnown_) return;
  if (startLogWanted_)
    for (const std::u16string& line : startLines_) Logger().Log(line, true, lcGeneral);
  startLines_.clear();
}

void TqymMWnd4::StartStep(TStartStep step) {
  const std::u16string line = StartStepText(step, MsSinceProcessStart(), ProcessCpuMs());
  if (!startLogReady_) {
    startLines_.push_back(line);
    if (step != TStartStep::kWindow) return;
    // Once the main window exists the log knows whether it is wanted.
    startLogReady_ = true;
    for (const std::u16string& held : startLines_) log_.WriteLog(held, lcGeneral, true);
    startLines_.clear();
    return;
  }
  log_.WriteLog(line, lcGeneral, true);
}

void TqymMWnd4::ApplyCommandLineSwitches() {
  // "-nohints": no hints anywhere, neither on the forms nor in the menus.
  if (options_.noHints) {
    Application().ShowHint = false;
    popup::PopupStyle().ShowItemHints = false;
  }
  // What the editor and the import wizard take from the command line is
  // kept for them.
  if (options_.allTemplates) log_.WriteLog("-alltemplates: kept for the import of AutoText templates", lcGeneral);
  if (options_.expert)
    log_.WriteLog("-hidden: the expert commands of the editor are kept for the editor", lcGeneral);
}

std::u16string TqymMWnd4::GetAppTitle() const {
  std::u16string title = AppName();
  if (portable_) title += u" USB";
  title += u" v" + versionText_;
  // The user declined the update offered to this version.
  if (update_ && update_->DeclinedThisVersion()) title += u" " + TrayText(txtDeclinedVersion);
  return title;
}

void TqymMWnd4::UpdateCaption() { SetCaption(ToW(GetAppTitle())); }

bool TqymMWnd4::RegisterClipboardFormats() {
  for (const wchar_t* name : {L"Rich Text Format", L"HTML Format", L"Quillorymatic Clipboard Ping"}) {
    if (RegisterClipboardFormatW(name)) continue;
    log_.WriteError(u"", WideStringToUTF8(TrayText(906)), 28);
    FailStart(ToW(TrayText(906)).c_str());
    return false;
  }
  return true;
}

void TqymMWnd4::RegisterSessionNotice() {
  sessionNotice_ = RegisterSessionNotification(Handle(), NOTIFY_FOR_THIS_SESSION);
  if (!sessionNotice_) log_.WriteLog(u"Failed to Register Session Notification\r\nErrorCode: #13", lcExceptions);
}

// The machine's details for the debug log are gathered on a thread of
// their own while the start goes on (each is a question to the system,
// the process list a long one under Wine), and written at their step.
void TqymMWnd4::StartMachineDetails() {
  const char16_t drive = programRoot_.empty() ? u'C' : programRoot_[0];
  machineDetails_ = std::async(std::launch::async, [drive] {
    TMachineDetails details;
    details.lines.push_back(u"Terminal client: " + SystemText(GetTerminalClientName()));
    details.lines.push_back(IsProcessElevated() ? u"Elevated: yes" : u"Elevated: no");
    try {
      details.lines.push_back(u"Domain: " + SystemText(GetWorkgroupName()));
      details.lines.push_back(u"CompName: " + SystemText(GetLocalComputerName()));
      wchar_t client[256] = {};
      GetEnvironmentVariableW(L"CLIENTNAME", client, 256);
      details.lines.push_back(u"TS ClientName: " + FromW(client));
      details.lines.push_back(u"HDD SN: " + GetDriveSerialText(drive));
      details.lines.push_back(u"Screen: " + IntText(GetSystemMetrics(SM_CXSCREEN)) + u"x" +
                              IntText(GetSystemMetrics(SM_CYSCREEN)) + u", desktop " +
                              IntText(GetSystemMetrics(SM_CXVIRTUALSCREEN)) + u"x" +
                              IntText(GetSystemMetrics(SM_CYVIRTUALSCREEN)));
      HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
      if (snapshot != INVALID_HANDLE_VALUE) {
        std::u16string processes;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
          processes += (processes.empty() ? u"" : u", ") + FromW(entry.szExeFile);
        CloseHandle(snapshot);
        details.lines.push_back(u"Processes: " + processes);
      }
    } catch (const std::exception& e) {
      details.error = e.what();
      if (details.error.empty()) details.error = "unknown";
    }
    return details;
  });
}

void TqymMWnd4::LogMachineDetails() {
  if (machineDetails_.valid()) {
    const TMachineDetails details = machineDetails_.get();
    for (const std::u16string& line : details.lines) log_.WriteLog(line, lcGeneral);
    if (!details.error.empty()) log_.WriteError(u"Error getting user info: ", details.error, 14);
  }
  typing_->PostHookMessage(HM_Ping, 0);
}

// ---- tray icon

void TqymMWnd4::ShowTrayIcon(bool meanwhile) {
  if (!tray_) tray_ = std::make_unique<TTrayIcon>(Handle(), WM_TrayIcon);
  if (!taskbarCreated_) taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // The start picture until the state is known.
  TTrayState state = counters_.TrayState();
  state.busy = !typing_ || typing_->Busy().Busy() || !startLogReady_;
  if (meanwhile) {
    tray_->BeginShow(TrayIconIndex(state), TrayHint(state, GetAppTitle(), TrayText));
    return;
  }
  TrayIconShown(tray_->Show(TrayIconIndex(state), TrayHint(state, GetAppTitle(), TrayText)));
}

void TqymMWnd4::TrayIconShown(bool shown) {
  if (shown) {
    if (trayTimer_) KillTimer(Handle(), kTrayTimerId);
    trayTimer_ = false;
    if (startLogReady_)
      log_.WriteLog("Tray icon shown", lcUI, true);
    else
      startLines_.push_back(u"Tray icon shown");
    return;
  }
  tray_->Hide();
  if (!trayTimer_) trayTimer_ = SetTimer(Handle(), kTrayTimerId, 1000, nullptr) != 0;
}

void TqymMWnd4::TrayTimerTimer() {
  if (tray_) tray_->Hide();
  ShowTrayIcon();
}

void TqymMWnd4::UpdateTrayIcon() {
  if (!tray_ || trayHeld_) return;
  TTrayState state = counters_.TrayState();
  state.busy = typing_ && typing_->Busy().Busy();
  state.switchedOff = SwitchedOff();
  state.statsOn = savingsSettings_.DoStats;
  state.secondsSaved = savings_.SecondsTotal;
  state.moneySaved = savings_.MoneyTotal;
  tray_->Update(TrayIconIndex(state), TrayHint(state, GetAppTitle(), TrayText));
}

void TqymMWnd4::ShowTrayBalloon(const std::u16string& text) {
  if (!tray_ || !tray_->Shown() || Visible()) return;
  const std::u16string balloon = TrayBalloonText(counters_.RegistrationFailed(), text, TrayText);
  if (!balloon.empty()) tray_->ShowBalloon(GetAppTitle(), balloon);
}

bool TqymMWnd4::SwitchedOff() const { return typing_ && typing_->Monitor().SwitchedOff(); }

void TqymMWnd4::SetDisabled(bool off) {
  if (!typing_) return;
  typing_->Monitor().SetSwitchedOff(off);
  // Switched off, no phrase menu stays open at the caret.
  if (off) typing_->Monitor().ClosePopups();
  log_.WriteLog(off ? "Switched off" : "Switched on", lcGeneral, true);
  UpdateTrayIcon();
}

// ---- tray menu

popup::TExMenuItem* TqymMWnd4::TrayEntry(int text) const {
  if (!phraseMenus_) return nullptr;
  popup::TExMenuItem& root = phraseMenus_->TrayMenu().Items();
  for (int i = root.GetCount() - 1; i >= 0; --i)
    if (popup::TExMenuItem* entry = root.Child(i); entry && entry->Tag() == text && !entry->Data()) return entry;
  return nullptr;
}

// `SetNewPhraseShortcut`'s share of the tray menu: the entry's hotkey
// column shows "(" + the hotkey + ")" while the menus show hotkeys.
void TqymMWnd4::ShowNewPhraseHotkey() {
  popup::TExMenuItem* selection = TrayEntry(713);
  if (!selection || !hotkeys_) return;
  const TExShortcut hotkey = hotkeys_->ProgramHotkey(TProgramHotkey::NewPhrase);
  const bool shown = hotkey && mainFile_ && mainFile_->ShowShortcutInMenu();
  selection->SetColumnText(2, shown ? u"(" + ExShortcutToText(hotkey) + u")" : std::u16string());
}

void TqymMWnd4::TranslateTrayEntries() {
  if (popup::TExMenuItem* editor = TrayEntry(711)) {
    editor->SetColumnText(0, TrayText(editorCaption_));
    editor->SetHint(TrayText(717));
  }
  if (popup::TExMenuItem* selection = TrayEntry(713)) selection->SetColumnText(0, TrayText(713));
  if (popup::TExMenuItem* exit = TrayEntry(714)) exit->SetColumnText(0, TrayText(714));
  // The hotkey in the words of the language.
  ShowNewPhraseHotkey();
}

void TqymMWnd4::OnRightsChanged(bool anyWritable, bool configurable) {
  TMainFileEventLog::OnRightsChanged(anyWritable, configurable);
  popup::TExMenuItem* editor = TrayEntry(711);
  if (!editor) return;
  const bool enabled = anyWritable || configurable;
  if (editor->MenuEnabled() != enabled) phraseMenus_->TrayMenu().ClosePopup(popup::hrReplaced);
  editor->SetMenuEnabled(enabled);
  editorCaption_ = enabled && anyWritable ? 711 : 715;
  editor->SetColumnText(0, TrayText(editorCaption_));
}

void TqymMWnd4::OnFileStateChanged(TCustomQymFile& file) {
  TMainFileEventLog::OnFileStateChanged(file);
  if (&file != mainFile_.get()) return;
  if (popup::TExMenuItem* selection = TrayEntry(713)) selection->SetMenuEnabled(!file.IsReadOnly());
}

void TqymMWnd4::OnNewPhraseFromClipboard(IMenuEntry& entry, TCustomQymFolder& folder) {
  TMainFileEventLog::OnNewPhraseFromClipboard(entry, folder);
  if (selection_) selection_->Request(&folder);
}

void TqymMWnd4::OnToolbarDragStart(TToolbarDragStart& drag) {
  TMainFileEventLog::OnToolbarDragStart(drag);
  if (phraseMenus_) phraseMenus_->ToolbarDragStart(drag);
}

bool TqymMWnd4::DragPhrase(TCustomQymData& item) {
  TClipboardPiece piece;
  if (!output_ || !output_->Driver().DragContent(item, piece)) return false;
  if (piece.Kind == ckPicture) {
    // A picture phrase goes as its bitmap.
    const auto& phrase = static_cast<const TQymPhrase&>(item);
    HBITMAP bitmap = PictureToBitmap(phrase.ImageBytes(), ToW(phrase.ImageFormat()));
    if (!bitmap) return false;
    dragdrop::TDropBMPSource source;
    source.DragTypes = dragdrop::TDragTypes{dragdrop::dtCopy};
    source.SetBitmap(bitmap);
    DeleteObject(bitmap);
    LogEvent(u"Picture dragged out: " + item.Description());
    source.Execute();
    return true;
  }
  dragdrop::TDropTextSource source;
  source.DragTypes = dragdrop::TDragTypes{dragdrop::dtCopy};
  source.SetUnicodeText(piece.Text);
  source.SetText(WideStringToStringEx(piece.Text, CP_ACP));
  // RTF is 8-bit text already, one byte per unit.
  if (!piece.Rtf.empty()) source.SetRichText(std::string(piece.Rtf.begin(), piece.Rtf.end()));
  if (!piece.Html.empty()) source.SetHTML(MakeClipboardHtml(WideStringToUTF8(piece.Html)));
  LogEvent(u"Phrase dragged out: " + item.Description());
  source.Execute();
  return true;
}

void TqymMWnd4::OnToolbarDrop(TToolbarDrop& drop) {
  TMainFileEventLog::OnToolbarDrop(drop);
  drop.Accepted = false;
  if (!drop.Entry || !drop.Folder) return;
  // Onto a phrase or folder: beside it, in its folder; onto the tool bar's
  // own entries: at the front of the tool bar's folder.
  TCustomQymData* after = TItemMenuEntry::ItemOf(drop.Entry);
  TCustomQymFolder* folder = after ? after->Parent() : drop.Folder;
  if (!folder || folder->Kind() == ikExtendedFile || !folder->Writable()) return;
  if (!drop.Files.empty()) {
    for (const std::u16string& file : drop.Files) Editor().AddDroppedFile(file, folder, after);
  } else if (!drop.Text.empty()) {
    // RTF is kept one byte per unit, as phrases keep it; the HTML as the
    // fragment it carries.
    Editor().AddDroppedText(drop.Text, folder, after, std::u16string(drop.Rtf.begin(), drop.Rtf.end()),
                            drop.Html.empty() ? std::u16string() : ReadHtmlFragment(drop.Html));
  } else {
    return;
  }
  drop.Accepted = true;
}

void TqymMWnd4::AskForNewerVersion(TCustomQymFile& file) {
  (void)file;
  if (ShowMessageBox(Handle(), TrayText(872), TrayText(823), MB_YESNO | MB_ICONINFORMATION) != IDYES) return;
  const bool german = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
  ShellExecuteW(nullptr, L"open",
                german ? L"https://www.quillorymatic.de/download" : L"https://www.quillorymatic.com/download",
                nullptr, nullptr, SW_SHOWNORMAL);
}

void TqymMWnd4::BuildTrayPopup() {
  popup::TExMenuItem& root = phraseMenus_->TrayMenu().Items();
  for (const TTrayEntry& own : kTrayEntries) {
    auto entry = std::make_unique<TItemMenuEntry>(TMenuEntryRole::Plain);
    entry->SetColumnText(0, own.text ? std::u16string(TrayText(own.text)) : std::u16string(u"-"));
    if (own.hint) entry->SetHint(TrayText(own.hint));
    entry->SetTag(own.text);
    switch (own.text) {
      case 711:
        entry->OnClick = [this](popup::TExMenuItem&) { EditPhrases1Click(); };
        // Another mouse button opens the editor at the last used phrase,
        // while a phrase file may be written.
        entry->OnMouse = [this](popup::TExMenuItem&, popup::TMouseButton button, TShiftState, int, int, bool& handled) {
          if (button == popup::TMouseButton::Left || !mainFile_ || !mainFile_->HasWritableFile()) return;
          handled = true;
          phraseMenus_->TrayMenu().ClosePopup(popup::hrExecuted);
          OpenEditorAtLastItem();
        };
        break;
      case 713:
        entry->OnClick = [this](popup::TExMenuItem&) { InsertPhrasefromClipboard1Click(); };
        break;
      case 714:
        entry->OnClick = [this](popup::TExMenuItem&) { PostMessageW(Handle(), WM_CLOSE, 0, 0); };
        break;
      default:
        break;
    }
    root.Add(std::move(entry));
  }
  phraseMenus_->TrayMenu().OnPopup = [this](popup::TExPopupMenu&) { TrayPopupPopup(); };
}

void TqymMWnd4::TrayPopupPopup() {
  typing_->Monitor().TrayMenuStarts();
}

void TqymMWnd4::InsertPhrasefromClipboard1Click() {
  if (selection_ && mainFile_) selection_->Request(mainFile_.get());
}

void TqymMWnd4::TrayIconMouseUp(bool leftButton) {
  if (!typing_) return;
  TTrayClickContext click;
  click.leftButton = leftButton;
  click.outputActive = typing_->Monitor().OutputActive();
  if (click.outputActive) return;
  SetForegroundWindow(Handle());
  Application().ProcessMessages();
  const uint8_t keys = typing_->TargetWindow().GetAsyncModifierState();
  click.shift = TShiftState((keys & macros::mbShift ? ssShift : 0) | (keys & macros::mbCtrl ? ssCtrl : 0) |
                            (keys & macros::mbAlt ? ssAlt : 0));
  // Another window of the program in front: a dialog or the editor, not a
  // menu or a floating tool bar.
  HWND active = GetForegroundWindow();
  DWORD process = 0;
  GetWindowThreadProcessId(active, &process);
  wchar_t cls[64] = {};
  if (active) GetClassNameW(active, cls, 64);
  click.otherFormActive = active && active != Handle() && process == GetCurrentProcessId() &&
                          IsWindowVisible(active) && lstrcmpW(cls, L"TExForm.UnicodeClass") != 0;
  click.fileBusy = IsFileBusy();
  click.busy = typing_->Busy().Busy();
  click.mainVisible = Visible();
  log_.WriteLog(u"Tray click: " + IntText(leftButton ? 1 : 2) + u", shift " + IntText(click.shift), lcUI, true);
  switch (TrayClickAction(click)) {
    case TTrayClick::Ignore:
      return;
    case TTrayClick::SwitchOnOff:
      SetDisabled(!SwitchedOff());
      return;
    case TTrayClick::AutoLearnSettings:
      ShowSettings(kStartAutoLearn);
      return;
    case TTrayClick::GeneralSettings:
      ShowSettings(kStartGeneral);
      return;
    case TTrayClick::OpenEditorAtLastItem:
      OpenEditorAtLastItem();
      return;
    case TTrayClick::BringFormToFront:
      if (active) SetForegroundWindow(active);
      return;
    case TTrayClick::PopupMenu: {
      POINT cursor{};
      GetCursorPos(&cursor);
      phraseMenus_->TrayMenu().Popup(cursor.x, cursor.y, 0, 0);
      return;
    }
  }
}

// ---- shutdown

void TqymMWnd4::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  const uint64_t start = GetTickCount64();
  closing_ = true;
  std::vector<TShutdownStep> steps = {
      {u"busy state", [this] {
         if (typing_) EnableProgram(false);
       }},
      // A running update check reports nothing more.
      {u"update check", [this] {
         if (update_) update_->Stop();
       }},
      {u"auto-learn monitor", [this] { SetAutoMonitor(false); }},
      {u"session notices", [this] {
         if (sessionNotice_) UnregisterSessionNotification(Handle());
         sessionNotice_ = false;
       }},
      // While every part still holds what the user set.
      {u"settings", [this] { SaveSettingsAtEnd(); }},
      {u"phrase output", [this] {
         // The user's clipboard an output still owes comes back first.
         if (output_) output_->Driver().ProgramEnds();
         if (learn_) {
           learn_->SetOutput(nullptr);
           learn_->SetPhraseMenus(nullptr);
         }
         hotkeys_.reset();
         output_.reset();
         if (typing_) typing_->Monitor().SetAutotextSource(nullptr);
         if (phraseMenus_) phraseMenus_->CloseMenus();
       }},
      // The main file saves its modified files and stops its threads.
      // What a detail frame of the editor holds goes into its item first.
      {u"editor", [this] {
         if (editor_) editor_->ProgramEnding();
       }},
      // The clipboard history takes nothing more.
      {u"clipboard monitor", [this] {
         if (learn_) learn_->SetAutomaticFolders(nullptr);
         if (clipboard_) clipboard_->Monitor().LeaveClipboardChain();
       }},
      {u"main phrase file", [this] {
         std::unique_ptr<TQymMainFile> file = std::move(mainFile_);
         file.reset();
         clipboard_.reset();
       }},
      {u"menus", [this] {
         if (typing_) typing_->SetPhraseMenus(nullptr);
         if (phraseMenus_) phraseMenus_->SetMainFile(nullptr);
       }},
      {u"hooks", [this] {
         if (!typing_) return;
         typing_->RemoveWinEventHook();
         if (typing_->HookThreadId()) PostThreadMessageW(typing_->HookThreadId(), WM_QUIT, 0, 0);
       }},
      // The auto-learn engine writes its word store when it changed.
      {u"auto-learn", [this] {
         if (typing_) typing_->Monitor().SetLearner(nullptr);
         learn_.reset();
       }},
      {u"tray icon", [this] { tray_.reset(); }},
      // The pictures of HTML phrases lay in the temporary folder while the
      // program ran; the saved files now hold them.
      {u"temporary folder", [] {
         if (!ProgramTempDir().empty() && WideDirectoryExists(ProgramTempDir())) DeleteFolderTree(ProgramTempDir());
       }},
  };
  RunShutdownSteps(steps, log_);
  log_.WriteLog(u"Close time: " + IntText(int64_t(GetTickCount64() - start)) + u"ms", lcGeneral, true);
  Logger().Log("Program closed", true, lcGeneral);
  // With "-debug", a run that caught errors says so at its end (not while
  // the session ends: nothing would wait for an answer).
  if (log_.Debug() && log_.ErrorLineCount() > 0 && !sessionEnded_)
    MessageBoxW(nullptr, L"Unexpected errors occured! Check debug.txt for details.", L"Information",
                MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
}

void TqymMWnd4::SaveSettingsAtEnd() {
  if (settingsSavedAtEnd_) return;
  settingsSavedAtEnd_ = true;
  SaveSettings();
}

void TqymMWnd4::WMQueryEndSession() {
  // What changed is on disk before anything else is asked.
  const bool modified = mainFile_ && mainFile_->Modified();
  if (modified) {
    try {
      mainFile_->Flush(false);
    } catch (const std::exception& e) {
      log_.WriteError(u"Flush at the end of the session: ", e.what(), 15);
    }
  }
  log_.WriteLog("Windows is shutting down", lcGeneral, true);
  if (modified) log_.WriteLog("Main file modified", lcGeneral, true);
  // The session may end without another word to the program: the settings
  // are on the disk now too (and once more at WM_ENDSESSION).
  SaveSettings();
}

void TqymMWnd4::WMEndSession() {
  if (shutDown_ || sessionEnded_) return;
  sessionEnded_ = true;
  closing_ = true;
  const uint64_t start = GetTickCount64();
  log_.WriteLog("The session ends", lcGeneral, true);
  std::vector<TShutdownStep> steps = {
      // A running output stops at its next step and closes its question
      // windows; what it does until then still finds every part in place.
      {u"phrase output", [this] {
         if (output_) output_->Driver().CancelPhraseExecution();
       }},
      {u"busy state", [this] {
         if (typing_) EnableProgram(false);
       }},
      {u"update check", [this] {
         if (update_) update_->Stop();
       }},
      {u"settings", [this] { SaveSettingsAtEnd(); }},
      // What a detail frame of the editor holds goes into its item first.
      {u"editor", [this] {
         if (editor_) editor_->ProgramEnding();
       }},
      {u"phrase files", [this] { SavePhraseFiles(); }},
      {u"auto-learn", [this] {
         if (learn_) learn_->Controller().SaveStore();
       }},
  };
  RunShutdownSteps(steps, log_);
  log_.WriteLog(u"Saved at the end of the session in " + IntText(int64_t(GetTickCount64() - start)) + u"ms",
                lcGeneral, true);
  // The message loop ends once the waits below this message are over;
  // `Shutdown` frees the parts then.
  PostQuitMessage(0);
}

void TqymMWnd4::SavePhraseFiles() {
  if (!mainFile_) return;
  // Each file is saved on its own; those that could not be are told after.
  try {
    mainFile_->Flush(true);
  } catch (const EPhraseFilesNotSaved& e) {
    for (const TFileNotSaved& file : e.Files())
      log_.WriteError(u"Save at the end of the session: " + file.FileName + u": ", file.Message, 15);
  }
}

void TqymMWnd4::WMDeviceChange(WPARAM event, LPARAM data) {
  if ((event != 0x8001 && event != 0x8004) || !data) return;
  struct VolumeNotice {
    DWORD size;
    DWORD deviceType;
    DWORD reserved;
    DWORD unitMask;
    WORD flags;
  };
  const auto* notice = reinterpret_cast<const VolumeNotice*>(data);
  if (notice->deviceType != 2 || programRoot_.empty()) return;
  if (!UnitMaskNamesDrive(notice->unitMask, programRoot_)) return;
  if (event == 0x8001 && mainFile_ && mainFile_->Modified()) {
    // Asked whether the drive may go: what changed is saved while it can be.
    try {
      mainFile_->Flush(false);
    } catch (const std::exception& e) {
      log_.WriteError(u"Flush before the drive goes: ", e.what(), 15);
    }
  }
  log_.WriteLog(u"The program's drive " + programRoot_ + u" is removed", lcGeneral, true);
  StoreEnvironment().ProgramDriveRemoved = true;
  PostMessageW(Handle(), WM_CLOSE, 0, 0);
}

void TqymMWnd4::WMHookCapsLock() {
  if (ignoreCaps_) ShowTrayBalloon(TrayText(952));
}

void TqymMWnd4::WMSessionChange(WPARAM code) {
  if (code == 7) {
    log_.WriteLog("Session locked", lcGeneral, true);
  } else if (code == 8) {
    // The target of before may have gone while the session was locked, and
    // the clipboard's notices may have stopped.
    if (typing_) {
      typing_->TakeFirstTarget();
      // A moment for the unlocked desktop before its window is activated.
      Sleep(5);
      typing_->TargetWindow().ActivateTargetWindow(typing_->Monitor().GetTargetWindow(), 0, false);
    }
    if (clipboard_ && clipboard_->Monitor().Joined()) clipboard_->Monitor().RejoinClipboardViewer();
    log_.WriteLog("Session UNlocked", lcGeneral, true);
  } else {
    log_.WriteLog(u"Session change: " + IntText(int64_t(code)), lcGeneral, true);
  }
}

// ---- requests that add phrases

void TqymMWnd4::AddLaunchPhrase(const THandOverRequest& request) {
  if (!mainFile_ || request.text.empty()) return;
  const std::u16string& path = request.text;
  std::u16string text;
  if (request.kind == THandOverKind::AddFolder) {
    if (!WideDirectoryExists(path)) return;
    text = macros::MacroOfValue(macros::mrOpenFolder, path);
  } else {
    if (!WideFileExists(path)) return;
    std::u16string ext = WideExtractFileExt(path);
    for (char16_t& c : ext)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    text = macros::MacroOfValue(ext == u".exe" ? macros::mrRun : macros::mrOpen, path);
  }
  // Described by the file or folder's name.
  std::u16string name = path;
  while (!name.empty() && (name.back() == u'\\' || name.back() == u'/')) name.pop_back();
  name = WideExtractFileName(name);
  if (name.empty()) name = path;
  TCustomQymData* item = mainFile_->InsertNew(mainFile_->LastChild(), ikPhrase, name,
                                              SystemText(GetCurrentUserName()));
  if (!item || !item->IsPhrase()) {
    log_.WriteLog(u"The phrase could not be added: " + path, lcData, true);
    return;
  }
  auto* phrase = static_cast<TQymPhrase*>(item);
  phrase->SetContent(text, {}, {}, nullptr, nullptr, {}, {});
  log_.WriteLog(u"Phrase added: " + name, lcData, true);
  // Made at the user's request: it is the user's own.
  PhraseWrittenByUser(*phrase);
}

namespace {

// The new-phrase dialog and the file system as `AddFilePhrase` asks them.
class TEmbeddedFileHost : public IFilePhraseHost {
 public:
  explicit TEmbeddedFileHost(std::function<TNewPhraseDesc&()> dialog) : dialog_(std::move(dialog)) {}
  bool FileExists(const std::u16string& path) override { return WideFileExists(path); }
  TNewPhraseAnswer AskNewPhrase(const TNewPhraseRequest& request) override { return dialog_().Execute(request); }

 private:
  std::function<TNewPhraseDesc&()> dialog_;
};

}  // namespace

void TqymMWnd4::AddEmbeddedFilePhrase(const std::u16string& path) {
  if (!mainFile_ || path.empty()) return;
  // One request at a time: the dialog that asks already is the user's.
  if (IsOptionalDialogEnabled(0) && newPhraseDialog_ && newPhraseDialog_->Visible()) {
    newPhraseDialog_->BringToFront();
    log_.WriteLog(u"The phrase for the file waits for the open dialog: " + path, lcData, true);
    return;
  }
  TEmbeddedFileHost host([this]() -> TNewPhraseDesc& { return NewPhraseDialog(); });
  const TFilePhraseResult result =
      AddFilePhrase(path, *mainFile_, nullptr, SystemText(GetCurrentUserName()), editorSettings_, host);
  TQymPhrase* added = result.Phrase;
  switch (result.Outcome) {
    case TFilePhraseOutcome::Added:
      break;
    case TFilePhraseOutcome::NoFile:
      log_.WriteLog(u"No phrase for a file that is not there: " + path, lcData, true);
      return;
    case TFilePhraseOutcome::WordDocument: {
      // Embedded as its own program makes it, without the dialog; the
      // program is busy while that program starts and reads the file.
      TOleDocumentEmbedder embedder;
      TDocumentPhraseResult document;
      {
        struct TBusy {
          TqymMWnd4& window;
          explicit TBusy(TqymMWnd4& w) : window(w) { window.EnableProgram(false); }
          ~TBusy() { window.EnableProgram(true); }
        } busy(*this);
        document = AddWordDocumentPhrase(path, *mainFile_, nullptr, SystemText(GetCurrentUserName()), embedder);
      }
      if (!document.Phrase) {
        log_.WriteLog(u"The document was not embedded: " + path, lcData, true);
        TellDocumentRefused(Handle(), document, path);
        return;
      }
      added = document.Phrase;
      break;
    }
    case TFilePhraseOutcome::Cancelled:
      return;
    case TFilePhraseOutcome::Refused:
      log_.WriteLog(u"The phrase could not be added: " + path, lcData, true);
      return;
  }
  log_.WriteLog(u"Phrase added: " + added->Description(), lcData, true);
  // Made at the user's request: it is the user's own.
  PhraseWrittenByUser(*added);
  // The editor shows it when it opens next.
  TPhraseEditor& editor = Editor();
  if (added->TreeNode()) {
    editor.SelectItem(added);
    editor.ShowSelectedItem();
  }
}

void TqymMWnd4::PhraseWrittenByUser(TQymPhrase& phrase) {
  trust_.MarkOwn(phrase);
  if (!trust_.Save()) log_.WriteLog(u"The trusted phrases could not be written: " + trust_.FileName(), lcData, true);
}

void TqymMWnd4::AdoptPhraseFiles() {
  std::vector<const TCustomQymFolder*> files;
  // A file given on the command line may come from anywhere.
  if (!options_.openGiven && mainFile_) {
    files.push_back(mainFile_.get());
    for (TCustomQymData* c = mainFile_->FirstChild(); c; c = c->Next()) {
      const TCustomQymFile* file = c->AsFile();
      if (!file || c->Kind() != ikFile || file->LocationKind() != lkLocal) continue;
      // Files on a share are not the user's alone.
      const std::wstring path = ToW(file->FileName());
      const bool share = path.starts_with(L"\\\\") ||
                         (path.size() >= 3 && path[1] == L':' && GetDriveTypeW(path.substr(0, 3).c_str()) == DRIVE_REMOTE);
      if (!share) files.push_back(file);
    }
  }
  trust_.Adopt(files);
  log_.WriteLog(u"Trusted phrases: " + Widen(std::to_string(trust_.MarkCount())) + u" taken from " +
                    Widen(std::to_string(files.size())) + u" files of the user's",
                lcData, true);
  if (!trust_.Save()) log_.WriteLog(u"The trusted phrases could not be written: " + trust_.FileName(), lcData, true);
}

// ---- network events

void TqymMWnd4::ShowNoticeBox(const TNoticeBox& box) {
  if (box.kind == TNoticeBox::kNone) return;
  UINT icon = MB_ICONINFORMATION;
  if (box.kind == TNoticeBox::kError) icon = MB_ICONERROR;
  if (box.kind == TNoticeBox::kWarning) icon = MB_ICONWARNING;
  UpdateTrayIcon();
  ShowMessageBox(Handle(), TrayText(box.text), TrayText(box.caption), MB_OK | icon | MB_SETFOREGROUND);
}

void TqymMWnd4::OnConnected(TCustomQymFile& file) {
  TMainFileEventLog::OnConnected(file);
  log_.WriteLog("Network -> Connected", lcData);
  counters_.Connected();
  UpdateTrayIcon();
}

void TqymMWnd4::OnDisconnected(TCustomQymFile& file) {
  TMainFileEventLog::OnDisconnected(file);
  log_.WriteLog("Network -> Disconnected", lcData);
  counters_.Disconnected();
  UpdateTrayIcon();
}

void TqymMWnd4::OnRegistered(TCustomQymFile& file, bool accepted) {
  TMainFileEventLog::OnRegistered(file, accepted);
  log_.WriteLog(accepted ? "Network -> Registration successfull" : "Network -> Failed to register", lcData);
  counters_.Registered(accepted);
  UpdateTrayIcon();
}

void TqymMWnd4::OnNetworkError(TCustomQymFile& file, int code) {
  TMainFileEventLog::OnNetworkError(file, code);
  log_.WriteLog(u"Network Error: " + IntText(code), lcData);
  const TNoticeBox box = counters_.NetworkError(code);
  UpdateTrayIcon();
  ShowNoticeBox(box);
}

void TqymMWnd4::OnUploadFailed(TCustomQymFile&, const std::u16string& text) {
  // The file has logged it.
  ShowMessageBox(Handle(), text, AppName(), MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

namespace {

// Language text `number` with the file's description, its server and
// `path` put in.
std::u16string ServerFileText(int number, TCustomQymFile& file, const std::u16string& path = {}) {
  std::u16string text = WideStringReplace(TrayText(number), u"%file%", file.Description(), rfReplaceAll);
  text = WideStringReplace(text, u"%server%", file.Server(), rfReplaceAll);
  return WideStringReplace(text, u"%path%", path, rfReplaceAll);
}

}  // namespace

bool TqymMWnd4::OnServerCopyChanged(TCustomQymFile& file) {
  return ShowMessageBox(Handle(), ServerFileText(2607, file), AppName(),
                        MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) != IDNO;
}

void TqymMWnd4::OnEditsKeptAsCopy(TCustomQymFile& file, const std::u16string& path) {
  const std::u16string text = ServerFileText(2608, file, path);
  log_.WriteLog(text, lcData);
  ShowMessageBox(Handle(), text, AppName(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void TqymMWnd4::OnServerMessage(TCustomQymFile& file, int code) {
  TMainFileEventLog::OnServerMessage(file, code);
  const bool loading = counters_.FileLoading();
  const TNoticeBox box = counters_.ServerMessage(code);
  UpdateTrayIcon();
  ShowNoticeBox(box);
  // The box answered a load that waited for the server.
  if (box.kind != TNoticeBox::kNone && loading && !counters_.FileLoading()) EnableProgram(true);
}

void TqymMWnd4::OnDownloadStart(TCustomQymFile& file) {
  TMainFileEventLog::OnDownloadStart(file);
  log_.WriteLog("Network -> Loading file intiated", lcData);
  counters_.SetFileLoading(true);
  EnableProgram(false);
}

void TqymMWnd4::OnDownloadEnd(TCustomQymFile& file) {
  TMainFileEventLog::OnDownloadEnd(file);
  log_.WriteLog("Network -> Loading file finished", lcData);
  counters_.SetFileLoading(false);
  EnableProgram(true);
}

void TqymMWnd4::OnNetworkModeChanged(TCustomQymFile& file, bool isServerFile) {
  TMainFileEventLog::OnNetworkModeChanged(file, isServerFile);
  const int count = counters_.NetworkModeChanged(isServerFile);
  log_.WriteLog(u"Network changed [" + IntText(count) + u"]", lcGeneral);
  UpdateTrayIcon();
  UpdateCaption();
}

void TqymMWnd4::OnLockChanged(TCustomQymFile& file, bool locked) {
  TMainFileEventLog::OnLockChanged(file, locked);
  counters_.LockChanged(locked);
  UpdateTrayIcon();
}

// A server that answered the discovery on another host than the one a
// waiting file uses: the file moves there only when the user says so. The
// question comes whenever the discovery hears the answer, likely while the
// user types elsewhere: it shows above the other windows without taking
// the keyboard, so that what the user goes on typing stays where it was
// typed; the user clicks it or switches to it to answer. No is the
// default and Escape's, and Yes needs a click, Tab or Alt+Y.
bool TqymMWnd4::OnConfirmFoundServer(TCustomQymFile& file, const std::u16string& found, const std::u16string& sender) {
  TMainFileEventLog::OnConfirmFoundServer(file, found, sender);
  const std::u16string question = FoundServerQuestion(file, found, sender, TrayText,
                                                      [](const std::string& host) { return SystemNetwork()->Resolve(host); });
  return ShowQuietQuestion(TrayText(2600), question, kYesNo, dbNo, dbNo) == mrYes;
}

void TqymMWnd4::OnServerFound(const std::u16string& address) {
  TMainFileEventLog::OnServerFound(address);
  // The server choice proposes the first one found.
  if (FoundServers().IndexOf(address) < 0) FoundServers().Add(address);
}

}  // namespace qym
