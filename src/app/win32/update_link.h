// The update check in the main window: `UpdateTimer` (2 s after start-up,
// once), the schedule in the settings ("CheckUpdates", "NextUpdate"), the
// announcement (optional dialog 12), the check on its thread with the
// program's proxy, and the main window's messages from it: a connection
// error, the result, the offer shown in the update dialog, a declined
// version ("oldVersion", shown in the title), and the installer, which runs
// only when the setup program on disk still has the digest the service
// named.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_log.h"
#include "app/update_check.h"

namespace qym {

class TProgramSettings;

class TUpdateLink {
 public:
  struct TCalls {
    // A phrase-server connection is open: no check then.
    std::function<bool()> ServerConnectionOpen;
    // The declined version changed: the title follows.
    std::function<void()> TitleChanged;
    // The proxy of web requests as the settings name it now.
    std::function<THttpProxy()> Proxy;
    // Ends the program (the installer runs while it closes).
    std::function<void()> CloseProgram;
    // The options dialog's window, told of the end of a check for its
    // "Check now" (none before it is made).
    std::function<HWND()> OptionsDialog;
  };

  TUpdateLink(HWND mainWindow, TProgramSettings& settings, TMainLog& log, TCalls calls);
  ~TUpdateLink();

  // Start-up: a declined version older than the running one is forgotten;
  // the update timer starts.
  void ForgetOlderDeclinedVersion();
  void StartTimer();
  // The running version was declined: the title says so.
  bool DeclinedThisVersion() const;
  // `StartUpdateCheck`: builds the request and starts the check; nothing
  // (false) while a phrase-server connection is open.
  bool StartUpdateCheck(bool quiet, bool unannounced);
  // `Supportforum1Click` ("forum.htm") and `Downloadphrases1Click`
  // ("phrases.php"): a page of the maker's site in the interface language,
  // with the system shell.
  void OpenServicePage(std::string_view page);
  // The program ends: a running check is told to stop.
  void Stop();
  // Its timer and messages; true when taken.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  void UpdateTimerTimer();
  void ScheduleUpdateCheck();
  void WMUpdateConnectError(bool quiet);
  void WMUpdateResult(bool gotAnswer, int days);
  void WMRunInstaller();
  TUpdateSchedule Schedule() const;
  void Keep(const TUpdateSchedule& schedule);
  std::u16string SetupPath() const;

  HWND window_;
  TProgramSettings& settings_;
  TMainLog& log_;
  TCalls calls_;
  std::unique_ptr<TUpdateCheck> check_;
  // Not stored: false at the start of every run.
  bool retry_ = false;
  // The digest the last check's setup program must have.
  std::optional<TSha256Digest> setupDigest_;
};

// The running program's version as a number with three-digit groups.
int RunningVersionNumber();

}  // namespace qym
