// The update check: now and then the program asks the maker's update
// service whether a newer version exists. The service answers with the days
// until the next check and the name of a page that says what to do
// (nothing, a message, a page to open, a download to offer) and, for a
// download, the SHA-256 of the setup program. The check runs on its own
// thread (`TUpdateCheck`) and reaches the main window only through
// `IUpdateHost` (window messages in the program); the setup program is
// fetched over HTTPS into the temporary folder and kept only when its
// digest is the answer's, and the installer runs only after it was checked
// again. No address of the machine is sent: the "random=" parameter is
// random.
//
// The rules without the thread (the answer, the page table, the schedule,
// the addresses) are plain functions, tested natively.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "services/sha256.h"
#include "store/http_client.h"

namespace qym {

class TProgramSettings;

// Language texts of the update check.
enum TUpdateText : int {
  txtUpdateAttention = 823,     // "Attention"
  txtUpdateCaption = 837,       // "Information"
  txtUpdateUnreachable = 839,   // "The update server could not be reached."
  txtUpdateQuestion = 840,      // "Question"
  txtNoUpdate = 925,            // "You have the latest version of %appname%."
  txtOpenDownloadPage = 926,    // the portable program's offer
  txtOfferDownload = 931,       // "A new version ... Download and install it now?"
  txtUpdateNotVerified = 933,   // the setup program is not the one the answer named
  txtUpdateNotDownloaded = 934, // the setup program could not be fetched
  txtDeclinedVersion = 1024,    // "(outdated version)" in the title
};

// ------------------------------------------------------------------ answer

struct TUpdateAnswer {
  // Days until the next check (0 when the answer names none).
  int Days = 0;
  std::string Page;
  // The digest of the setup program the answer offers ("sha256:" line).
  std::optional<TSha256Digest> Setup;
};

// The service's answer: its first line is "days_page" (the days before the
// first "_", 0 when not a number) or the page alone; a further line
// "sha256:" and 64 hexadecimal digits names the setup program's digest.
// None for an empty answer (blanks only), which counts as no answer.
std::optional<TUpdateAnswer> ParseUpdateAnswer(std::string_view body);

// ---------------------------------------------------------------- page table

enum class TUpdateAction {
  Nothing,
  NoUpdateMessage,  // message box text 925, caption 837
  OpenPage,         // the page address with the system shell
  Offer,            // offer the setup program (text 931)
};

struct TPageAction {
  TUpdateAction Action = TUpdateAction::Nothing;
  // For an offer: whether a refusal is remembered, and the setup program.
  bool RememberRefusal = false;
  std::string Setup;
};

// What a page name asks for, by the check's priority (0..3) and kind.
TPageAction ActOnPage(std::string_view page, int priority, bool quiet, bool unannounced);

// ---------------------------------------------------------------- schedule

// "CheckUpdates", "NextUpdate" and the retry flag of this run.
struct TUpdateSchedule {
  int CheckUpdates = 1;
  double NextUpdate = 0;
  // A check of this run found no answer: the next is due only once
  // "NextUpdate" itself has passed.
  bool Retry = false;
};

// Due on the calendar day of "NextUpdate" at any time, and later; while
// the retry flag is set, only from "NextUpdate" itself.
bool IsUpdateDue(const TUpdateSchedule& schedule, double now);
// The priority asked with: "CheckUpdates", but 2 for an unannounced check
// while it is 0.
int RequestPriority(int checkUpdates, bool unannounced);
// A check starts: the next is a week away (a check that never answers is
// retried then).
void OnCheckStarted(TUpdateSchedule& schedule, double now);
// The announcement was refused: 7 days while it stays enabled, 90 when the
// user has just switched it off.
void OnAnnouncementRefused(TUpdateSchedule& schedule, double now, bool stillEnabled);
// The check ended: with an answer, days 1..98 set the next check, 99
// switches automatic checks off, 0 sets a week; without one, 15 minutes and
// the retry flag.
void OnCheckEnded(TUpdateSchedule& schedule, double now, bool gotAnswer, int days);

// ----------------------------------------------------------- the proxy

// The proxy of the program's web requests (online phrase files and the
// update check): none while "DoProxy" is off, whatever is stored; else
// "ProxyServer" at "ProxyPort" (-1: the host and port of the system's
// Internet settings, which `systemProxy` looks up; 0 or less: port 80),
// with basic authentication when "ProxyUsername" and "ProxyPassword" are
// both given. Texts go out in the system's code page.
THttpProxy WebProxyOf(const TProgramSettings& settings,
                      const std::function<std::pair<std::u16string, int>()>& systemProxy);

// --------------------------------------------------------------- addresses

// The update service's root ("https://www.quillorymatic.com/" by default)
// with a "/" at its end.
std::string UpdateServiceRoot(std::string_view setting);
// "update.php?version=...&random=...&priority=..."; `random` 12 hexadecimal
// digits.
std::string UpdateRequestUrl(std::string_view root, std::string_view version, std::string_view random, int priority);
// A page of the maker's site: "docs6/<language>/<page>" below the root
// (the forum's "forum.htm", the phrases to download "phrases.php").
std::string ServicePageUrl(std::string_view root, std::string_view languageHex, std::string_view page);
// The same with "?version=...&random=<0..9999999>".
std::string UpdatePageUrl(std::string_view root, std::string_view languageHex, std::string_view page,
                          std::string_view version, int random);
// Twelve random hexadecimal digits, and a number 0..9999999.
std::string RandomRequestId();
int RandomPageNumber();

// ------------------------------------------------------------------ the check

// What the check asks of the program; called on the check's thread.
class IUpdateHost {
 public:
  virtual ~IUpdateHost() = default;
  // No connection to the service (`WM_UpdateConnectError`).
  virtual void ConnectError(bool quiet) = 0;
  // Always at the end (`WM_UpdateResult`).
  virtual void Result(bool gotAnswer, int days) = 0;
  // The offer of a download, asked in the update dialog
  // (`WM_UpdateAskDownload`): 6 means download.
  virtual int AskDownload(int text) = 0;
  // A refused offer that is remembered (`WM_UpdateDeclined`).
  virtual void Declined() = 0;
  // The setup program lies at `path` with this digest: the installer may
  // run once it was checked again (`WM_RunInstaller`).
  virtual void RunInstaller(const std::u16string& path, const TSha256Digest& digest) = 0;
  // A message box of the check (text and caption numbers), and one with
  // Yes and No (true for Yes).
  virtual void ShowMessage(int text, int caption) = 0;
  virtual bool AskYesNo(int text, int caption) = 0;
  virtual void OpenPage(const std::string& url) = 0;
  virtual void Log(const std::u16string& line) = 0;
};

// What a check starts with: everything copied at its start.
struct TUpdateRequest {
  std::string Root;        // the service's root address
  std::string Version;     // the program's version text
  std::string LanguageHex; // the interface language id, two hexadecimal digits
  int Priority = 1;
  bool Quiet = false;
  bool Unannounced = true;
  bool Portable = false;
  std::u16string SetupPath;  // where the setup program goes
  THttpOptions Options;      // proxy, time-outs (the check sets the rest)
};

// Runs one check to its end on the calling thread. `stopped` ends it early
// (the program is closing); the result is still reported.
void RunUpdateCheck(const TUpdateRequest& request, std::shared_ptr<INetwork> network,
                    std::shared_ptr<ISecureChannels> secure, IUpdateHost& host, const std::function<bool()>& stopped);

// A check on a thread of its own, never waited for: the program tells it to
// stop when it ends, and it ends after its last report.
class TUpdateCheck {
 public:
  TUpdateCheck(TUpdateRequest request, std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure,
               std::shared_ptr<IUpdateHost> host);
  ~TUpdateCheck();
  void Stop() { state_->stopped = true; }
  bool Running() const { return !state_->done; }

 private:
  struct TState {
    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
  };
  std::shared_ptr<TState> state_;
};

}  // namespace qym
