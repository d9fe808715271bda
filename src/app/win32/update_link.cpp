/*
 * Runs the program's update check for the main window, from the start-up timer to the launch of
 * the installer. A tick of the timer leads to the decision whether a check is due; the check
 * itself works on its own thread and reports through a host that turns each report into a message
 * to the window. The handlers of those messages run on the window's thread, where they update the
 * stored schedule, show dialogs and start the installer. The digest of the setup program has to
 * arrive before the request to run it, because the installer starts only for a file that matches.
 */
#include "app/win32/update_link.h"

#include <objbase.h>
#include <shellapi.h>

#include <map>

#include "app/program_settings.h"
#include "app/win32/program_folders.h"
#include "app/win32/small_dialog_forms.h"
#include "base/file_system.h"
#include "controls/unicode/message_forms.h"
#include "services/message_dialogs.h"
#include "services/number_text.h"
#include "services/process_folders.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "store/network_port.h"
#include "store/secure_channel_port.h"
#include "store/store_environment.h"

namespace qym {
namespace {

// Setting, killing and recognising the timer all go by this id, so it must differ from the ids of
// the window's other timers.
constexpr UINT_PTR kUpdateTimerId = 0x7156;
// The optional dialog that announces a scheduled check.
constexpr int kAnnouncementDialog = 12;
// The check's log lines and its setup program's digest reach the main
// window through these, sent from the check's thread.
const UINT WM_UpdateLogLine = RegisterWindowMessageW(L"Quillorymatic.UpdateLogLine");
const UINT WM_UpdateSetupDigest = RegisterWindowMessageW(L"Quillorymatic.UpdateSetupDigest");

// Copies code unit by code unit, which keeps surrogate pairs intact because wchar_t has 16 bits on
// Windows.
std::wstring W(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The result keeps its final backslash, so a file name can be appended directly: "C:\Apps\Q\x.exe"
// gives "C:\Apps\Q\". A path without a backslash gives an empty text.
std::u16string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(n);
  const size_t slash = path.find_last_of(L'\\');
  return std::u16string(path.begin(), slash == std::wstring::npos ? path.begin() : path.begin() + long(slash) + 1);
}

// The main window's side of the check, on the check's thread: sent and
// posted messages, and the check's own message boxes and pages, owned by
// the window that was active when the check started. The texts are taken
// on the user-interface thread when the check starts.
class TWindowUpdateHost : public IUpdateHost {
 public:
  TWindowUpdateHost(HWND window, HWND owner, std::map<int, std::u16string> texts)
      : window_(window), owner_(owner), texts_(std::move(texts)) {}

  void ConnectError(bool quiet) override { Send(WM_UpdateConnectError, quiet ? 1 : 0, 0); }
  void Result(bool gotAnswer, int days) override { Send(WM_UpdateResult, gotAnswer ? 1 : 0, LPARAM(days)); }
  // Holds the check's thread until the user has answered; the value is what ShowUpdateDialog
  // returned on the window's thread, or 0 if the message could not be delivered.
  int AskDownload(int text) override { return int(Send(WM_UpdateAskDownload, WPARAM(text), 0)); }
  void Declined() override { Send(WM_UpdateDeclined, 0, 0); }
  // The digest is sent, so the window has handled it before the run request enters its queue. The
  // request is posted, so this thread does not wait for the installer to start. The path is
  // ignored because WMRunInstaller takes it from SetupPath.
  void RunInstaller(const std::u16string&, const TSha256Digest& digest) override {
    Send(WM_UpdateSetupDigest, 0, reinterpret_cast<LPARAM>(&digest));
    PostMessageW(window_, WM_RunInstaller, 0, 0);
  }
  void ShowMessage(int text, int caption) override {
    MessageBoxW(Owner(), W(Text(text)).c_str(), W(Text(caption)).c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
  }
  bool AskYesNo(int text, int caption) override {
    return MessageBoxW(Owner(), W(Text(text)).c_str(), W(Text(caption)).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND) == IDYES;
  }
  void OpenPage(const std::string& url) override {
    // The shell's handlers may need COM on this thread.
    static thread_local const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    (void)com;
    const std::wstring address(url.begin(), url.end());
    ShellExecuteW(Owner(), L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
  void Log(const std::u16string& line) override { Send(WM_UpdateLogLine, 0, reinterpret_cast<LPARAM>(&line)); }

 private:
  // A failed or timed-out send returns 0, which the caller cannot tell from a handler's own 0. The
  // longer limit is 24 * 3600 * 1000 = 86,400,000 ms, one day; the other is one minute.
  LRESULT Send(UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    // The offer waits for the user; nothing else waits long. A window
    // that is gone answers at once.
    if (!SendMessageTimeoutW(window_, msg, wParam, lParam, SMTO_NORMAL,
                             msg == WM_UpdateAskDownload ? 24 * 3600 * 1000 : 60000, &result))
      return 0;
    return LRESULT(result);
  }
  // A number that StartUpdateCheck did not put into the map gives an empty text, so a new message
  // of the check needs its number in that list too.
  std::u16string Text(int n) const {
    const auto found = texts_.find(n);
    return found == texts_.end() ? std::u16string() : found->second;
  }
  // A form that has gone meanwhile leaves the main window as the owner.
  HWND Owner() const { return IsWindow(owner_) && IsWindowVisible(owner_) ? owner_ : window_; }

  HWND window_;
  HWND owner_;
  std::map<int, std::u16string> texts_;
};

}  // namespace

int RunningVersionNumber() { return VersionToNumber(3, Widen(QYM_VERSION_TEXT)); }

TUpdateLink::TUpdateLink(HWND mainWindow, TProgramSettings& settings, TMainLog& log, TCalls calls)
    : window_(mainWindow), settings_(settings), log_(log), calls_(std::move(calls)) {}

TUpdateLink::~TUpdateLink() { Stop(); }

// Also works before a timer or a check exists: KillTimer then merely fails, and the null pointer
// is skipped. The check object itself stays until the next check replaces it or the link goes.
void TUpdateLink::Stop() {
  KillTimer(window_, kUpdateTimerId);
  if (check_) check_->Stop();
}

// "oldVersion" holds the number of the version that was running when the user declined an update.
// Once a newer version runs, the stored number is smaller and is reset to 0; an equal number
// stays, and DeclinedThisVersion goes on reporting it.
void TUpdateLink::ForgetOlderDeclinedVersion() {
  if (settings_.Int(u"Hidden", u"oldVersion") < RunningVersionNumber()) settings_.SetInt(u"Hidden", u"oldVersion", 0);
}

bool TUpdateLink::DeclinedThisVersion() const {
  return settings_.Int(u"Hidden", u"oldVersion") == RunningVersionNumber();
}

// Without a callback the tick reaches the window as WM_TIMER and so HandleMessage. The first tick
// comes after two seconds.
void TUpdateLink::StartTimer() { SetTimer(window_, kUpdateTimerId, 2000, nullptr); }

// Gives a working copy: a change to it lasts only once Keep has written it back. Retry comes from
// the link's own field, not from the settings, so it does not outlive the program run.
TUpdateSchedule TUpdateLink::Schedule() const {
  TUpdateSchedule schedule;
  schedule.CheckUpdates = int(settings_.Int(u"General", u"CheckUpdates"));
  schedule.NextUpdate = settings_.Float(u"General", u"NextUpdate");
  schedule.Retry = retry_;
  return schedule;
}

void TUpdateLink::Keep(const TUpdateSchedule& schedule) {
  settings_.SetInt(u"General", u"CheckUpdates", schedule.CheckUpdates);
  settings_.SetFloat(u"General", u"NextUpdate", schedule.NextUpdate);
  retry_ = schedule.Retry;
}

// The clean-up, the download and the installer start all take the path from here and so agree on
// one file. Trailing separators are removed first: "C:\Temp\" and "C:\Temp" both give
// "C:\Temp\QuillorymaticSetup.exe".
std::u16string TUpdateLink::SetupPath() const {
  std::u16string temp = TempDir();
  while (!temp.empty() && (temp.back() == u'\\' || temp.back() == u'/')) temp.pop_back();
  return temp + u"\\QuillorymaticSetup.exe";
}

void TUpdateLink::UpdateTimerTimer() {
  // A Windows timer repeats until it is killed. It goes first because the announcement dialog may
  // run a message loop, in which further ticks would start this again.
  KillTimer(window_, kUpdateTimerId);
  // With a server connection open the check is dropped, not delayed: the timer is already gone and
  // no tick follows until StartTimer is called again.
  if (calls_.ServerConnectionOpen && calls_.ServerConnectionOpen()) return;
  ScheduleUpdateCheck();
}

void TUpdateLink::ScheduleUpdateCheck() {
  // A setup program left from an earlier run goes.
  const std::u16string setup = SetupPath();
  if (WideFileExists(setup) && !WideDeleteFile(setup))
    log_.WriteError(u"", "the setup program left from an earlier run could not be deleted", 4);
  TUpdateSchedule schedule = Schedule();
  // The clean-up above comes before this test, so it happens even when checks are switched off (0)
  // or none is due.
  if (schedule.CheckUpdates == 0 || !IsUpdateDue(schedule, NowDateTime())) return;
  // With the announcement switched off the check runs quietly, and a connection error is only
  // logged. A check the user agreed to in the dialog is not quiet and shows that error.
  if (!IsOptionalDialogEnabled(kAnnouncementDialog)) {
    StartUpdateCheck(true, true);
    return;
  }
  if (ShowOptionalDialog(kAnnouncementDialog) == 1) {
    StartUpdateCheck(false, false);
    return;
  }
  // The dialog was enabled before it was shown; the setting is read again because it may have
  // changed while the dialog was open.
  OnAnnouncementRefused(schedule, NowDateTime(), IsOptionalDialogEnabled(kAnnouncementDialog));
  Keep(schedule);
}

// Returns false, with the schedule untouched, while a server connection is open. True means only
// that the check was started; its outcome arrives later through WMUpdateConnectError and
// WMUpdateResult.
bool TUpdateLink::StartUpdateCheck(bool quiet, bool unannounced) {
  if (calls_.ServerConnectionOpen && calls_.ServerConnectionOpen()) return false;
  TUpdateSchedule schedule = Schedule();
  OnCheckStarted(schedule, NowDateTime());
  // Stored before the check exists, so WMUpdateResult later loads a schedule that already takes
  // this start into account.
  Keep(schedule);
  TUpdateRequest request;
  request.Root = UpdateServiceRoot(WideStringToUTF8(settings_.Text(u"Network", u"UpdateServer")));
  request.Version = QYM_VERSION_TEXT;
  request.LanguageHex = WideStringToUTF8(Translator().GetLanguageIdHex());
  request.Priority = RequestPriority(schedule.CheckUpdates, unannounced);
  request.Quiet = quiet;
  request.Unannounced = unannounced;
  request.Portable = ProgramFolders().removableDrive;
  request.SetupPath = SetupPath();
  if (calls_.Proxy) request.Options.Proxy = calls_.Proxy();
  const TStoreSettingValues& network = StoreValues();
  // The lower bound also keeps a negative setting from becoming a huge unsigned number: -5 and 0
  // both give 1000, while 30000 stays.
  request.Options.ConnectTimeout = unsigned(std::max(network.ConnectTimeout, 1000));
  request.Options.ReadTimeout = unsigned(std::max(network.ReadTimeout, 1000));
  request.Options.UserAgent = "Quillorymatic/" + request.Version;
  std::map<int, std::u16string> texts;
  for (int n : {int(txtUpdateCaption), int(txtUpdateQuestion), int(txtNoUpdate), int(txtOpenDownloadPage),
                int(txtUpdateNotVerified), int(txtUpdateNotDownloaded)})
    texts[n] = Translator().GetString(n);
  log_.WriteLog(u"Connecting to Update Server", lcGeneral, true);
  // The new check is constructed before the assignment below destroys the old one, so the old one
  // has to be stopped here or both would be at work for a moment.
  if (check_) check_->Stop();
  // The owner of the check's message boxes: the program's active form (the
  // options dialog for its "Check now"), else the main window.
  HWND owner = GetActiveWindow();
  // GetActiveWindow sees only windows of the calling thread and returns null when none of them is
  // active.
  if (!owner || !IsWindowVisible(owner)) owner = window_;
  check_ = std::make_unique<TUpdateCheck>(std::move(request), SystemNetwork(), SystemSecureChannels(),
                                          std::make_shared<TWindowUpdateHost>(window_, owner, std::move(texts)));
  return true;
}

void TUpdateLink::OpenServicePage(std::string_view page) {
  const std::string url = ServicePageUrl(WideStringToUTF8(settings_.Text(u"Network", u"UpdateServer")),
                                         WideStringToUTF8(Translator().GetLanguageIdHex()), page);
  ShellExecuteW(window_, L"open", std::wstring(url.begin(), url.end()).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// A check that is not quiet could not reach the service: the options
// dialog tells it when its "Check now" started the check; the main window
// tells it for any other check the user asked for.
void TUpdateLink::WMUpdateConnectError(bool quiet) {
  log_.WriteLog(u"Update: Error connecting to the server", lcGeneral, true);
  if (quiet) return;
  const HWND options = calls_.OptionsDialog ? calls_.OptionsDialog() : nullptr;
  // A nonzero answer means the dialog has dealt with the error; with 0 the main window shows its
  // own message.
  if (options && SendMessageW(options, WM_UpdateConnectError, 0, 0) != 0) return;
  ShowMessageBox(window_, Translator().GetString(txtUpdateUnreachable), Translator().GetString(txtUpdateAttention),
                 MB_OK | MB_ICONWARNING);
}

void TUpdateLink::WMUpdateResult(bool gotAnswer, int days) {
  // Loaded afresh, since the settings may have changed while the check was running.
  TUpdateSchedule schedule = Schedule();
  OnCheckEnded(schedule, NowDateTime(), gotAnswer, days);
  Keep(schedule);
  if (gotAnswer) log_.WriteLog(u"Update: Successfull", lcGeneral, true);
  // The dialog is told after Keep, so it finds the new schedule if it reads the settings. The
  // message carries no values.
  if (const HWND options = calls_.OptionsDialog ? calls_.OptionsDialog() : nullptr)
    SendMessageW(options, WM_UpdateResult, 0, 0);
}

void TUpdateLink::WMRunInstaller() {
  const std::u16string setup = SetupPath();
  if (!WideFileExists(setup)) return;
  // The file is held against changes while it is checked and the installer
  // starts, and checked again: only the setup program the service named
  // runs.
  const HANDLE file = CreateFileW(W(setup).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // Stays false when the file cannot be opened or no digest has arrived, so both cases end like a
  // wrong digest.
  bool verified = false;
  if (file != INVALID_HANDLE_VALUE && setupDigest_) {
    TSha256 hash;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) hash.Update(buffer, read);
    verified = hash.Final() == *setupDigest_;
  }
  // A digest serves one attempt; another run request needs a new one.
  setupDigest_.reset();
  if (!verified) {
    // The handle does not share deletion, so the file could not be deleted below while it is open.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    log_.WriteLog(u"Update: the setup program is not the one the service named; the installer is not started",
                  lcGeneral, true);
    WideDeleteFile(setup);
    ShowMessageBox(window_, Translator().GetString(txtUpdateNotVerified), Translator().GetString(txtUpdateCaption),
                   MB_OK | MB_ICONWARNING);
    return;
  }
  const std::u16string installer = ProgramFolder() + u"qyminst.exe";
  // The quotes keep a path with spaces, such as "C:\My Temp\QuillorymaticSetup.exe", together as
  // one argument.
  const std::wstring parameter = L"\"" + W(setup) + L"\"";
  const auto started = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, nullptr, W(installer).c_str(), parameter.c_str(), nullptr, SW_SHOWNORMAL));
  CloseHandle(file);
  // ShellExecute reports success with a value above 32; 2, for example, means the file was not
  // found. The setup program then stays on disk until ScheduleUpdateCheck next removes it.
  if (started <= 32) {
    log_.WriteLog(u"Update: the installer could not be started: " + installer, lcGeneral, true);
    ShowMessageBox(window_, Translator().GetString(txtUpdateNotDownloaded), Translator().GetString(txtUpdateCaption),
                   MB_OK | MB_ICONWARNING);
    return;
  }
  log_.WriteLog(u"Update: installer started", lcGeneral, true);
  if (calls_.CloseProgram) calls_.CloseProgram();
}

// Returns true for a message it has handled. The registered message numbers are known only at run
// time and cannot be case labels, hence the chain of tests. Only the download question sets a
// result other than 0.
bool TUpdateLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  if (msg == WM_TIMER && wParam == kUpdateTimerId) {
    UpdateTimerTimer();
    return true;
  }
  if (msg == WM_UpdateConnectError) {
    WMUpdateConnectError(wParam != 0);
    return true;
  }
  if (msg == WM_UpdateResult) {
    WMUpdateResult(wParam != 0, int(lParam));
    return true;
  }
  if (msg == WM_UpdateAskDownload) {
    result = ShowUpdateDialog(int(wParam));
    return true;
  }
  if (msg == WM_UpdateDeclined) {
    settings_.SetInt(u"Hidden", u"oldVersion", RunningVersionNumber());
    if (calls_.TitleChanged) calls_.TitleChanged();
    return true;
  }
  if (msg == WM_RunInstaller) {
    WMRunInstaller();
    return true;
  }
  if (msg == WM_UpdateSetupDigest && lParam) {
    // Copied at once, because the pointer leads to an object of the sending thread and is meant
    // only for the duration of the send.
    setupDigest_ = *reinterpret_cast<const TSha256Digest*>(lParam);
    return true;
  }
  if (msg == WM_UpdateLogLine && lParam) {
    log_.WriteLog(*reinterpret_cast<const std::u16string*>(lParam), lcGeneral, true);
    return true;
  }
  return false;
}

}  // namespace qym
