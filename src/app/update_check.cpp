/*
 * Asks an update service whether a newer setup program exists and acts on the page name it answers
 * with. A check runs from request address to parsed answer, to the action chosen for that page,
 * and on to a message, an opened page or a download whose SHA-256 digest must match the one in the
 * answer. What the user sees or is asked goes through the host, which gets the outcome before an
 * installer starts. The schedule functions keep times in days and turn an outcome into the time of
 * the next check. TUpdateCheck runs the check on a detached thread that shares a stop flag and a
 * done flag with it.
 */
#include "app/update_check.h"

#include <cctype>
#include <cmath>
#include <random>
#include <thread>

#include "app/program_settings.h"
#include "base/code_pages.h"
#include "base/file_system.h"
#include "base/wide_strings.h"
#include "base/text_convert.h"

namespace qym {
namespace {

// Times here count days, so a minute is 1/1440 and the 15 minutes of a retry are about 0.0104.
constexpr double kMinute = 1.0 / (24 * 60);

// Without the blanks and line ends around it.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Text of blanks only ends here, so the search from the end below always finds a character.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The digest line's name, "sha256:" in any case.
bool IsDigestLine(std::string_view line) {
  // A line shorter than seven characters just gives a shorter name. The cast to unsigned char
  // keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  std::string name(line.substr(0, 7));
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Needs at least one character after the colon, so a bare "sha256:" is no digest line.
  return line.size() > 7 && name == "sha256:";
}

// A query value written so that it stays one value.
std::string QueryValue(std::string_view text) {
  // Characters such as "&", "=" and "#" would end the value or begin another one, so only letters,
  // digits and ". - _" pass unescaped.
  return PercentEncoded(text, [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; });
}

// One engine per thread: the check's worker thread and the other callers never share its state, so
// no lock is needed.
std::mt19937_64& Random() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

}  // namespace

// ------------------------------------------------------------------ answer

std::optional<TUpdateAnswer> ParseUpdateAnswer(std::string_view body) {
  body = Trim(body);
  // A blank body counts as no answer, and the check then ends as a failed one, to be retried soon.
  if (body.empty()) return std::nullopt;
  const size_t lineEnd = body.find('\n');
  const std::string_view first = Trim(body.substr(0, lineEnd));
  TUpdateAnswer answer;
  if (const size_t bar = first.find('_'); bar != std::string_view::npos) {
    const std::string_view days = Trim(first.substr(0, bar));
    int value = 0;
    // At most nine digits: the value stays within an int.
    bool number = !days.empty() && days.size() <= 9;
    for (size_t k = 0; number && k < days.size(); ++k) {
      if (days[k] < '0' || days[k] > '9') number = false;
      else value = value * 10 + (days[k] - '0');
    }
    // Anything but plain digits gives 0, which OnCheckEnded takes as the usual week: "14" gives
    // 14, "-1" and "2x" give 0.
    answer.Days = number ? value : 0;
    answer.Page = std::string(Trim(first.substr(bar + 1)));
  } else {
    answer.Page = std::string(first);
  }
  // `at` stands on the line end before the line to read, so each line begins at `at + 1`. A
  // one-line answer has no line end and skips the loop. When several digest lines come, the last
  // one counts.
  for (size_t at = lineEnd; at != std::string_view::npos && at < body.size();) {
    const size_t next = body.find('\n', at + 1);
    const std::string_view line = Trim(body.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1));
    if (IsDigestLine(line)) answer.Setup = ParseSha256Hex(Trim(line.substr(7)));
    at = next;
  }
  return answer;
}

// ---------------------------------------------------------------- page table

TPageAction ActOnPage(std::string_view page, int priority, bool quiet, bool unannounced) {
  // The page name picks the case, then `priority` and `quiet` decide how far a check may disturb
  // the user. For "getfile_minor.php", priority 2 makes an offer even when quiet; priority 1 shows
  // the no-update message, or nothing when quiet. Names match exactly, case included.
  const TPageAction nothing;
  const TPageAction open{TUpdateAction::OpenPage, false, {}};
  const TPageAction message{TUpdateAction::NoUpdateMessage, false, {}};
  auto offer = [](bool remember, const char* setup) { return TPageAction{TUpdateAction::Offer, remember, setup}; };
  if (page == "noupdate.php") return quiet ? nothing : message;
  if (page == "error.php") return quiet ? nothing : open;
  if (page == "info.php") return unannounced ? nothing : open;
  if (page == "message.php") return open;
  if (page == "getfile.php" || page == "getfile_major.php") {
    // Fails only for a quiet check of priority 0 or less, which then falls through to the last
    // return and does nothing.
    if (priority > 0 || !quiet) return offer(true, "Quillorymatic.exe");
  } else if (page == "getfile_minor.php") {
    if (priority >= 2) return offer(false, "Quillorymatic.exe");
    return quiet ? nothing : message;
  } else if (page == "getfile_experimental.php") {
    if (priority == 3) return offer(false, "Quillorymatic_preview.exe");
    return quiet ? nothing : open;
  }
  // Any other name, and an offer a quiet check of priority 0 does not make.
  return quiet ? nothing : open;
}

// ---------------------------------------------------------------- schedule

bool IsUpdateDue(const TUpdateSchedule& schedule, double now) {
  // A retry waits for the exact moment, as it is only minutes away; a regular check is due from
  // the start of its day. With NextUpdate at 100.75 and now at 100.10, the regular check is due
  // and the retry is not.
  if (schedule.Retry) return now >= schedule.NextUpdate;
  return std::floor(now) >= std::floor(schedule.NextUpdate);
}

// With the setting at 0, a quiet check would get no offer from ActOnPage. An unannounced check
// therefore asks with 2, enough for both the "getfile.php" and "getfile_minor.php" offers.
int RequestPriority(int checkUpdates, bool unannounced) { return unannounced && checkUpdates == 0 ? 2 : checkUpdates; }

// Moves the next check a week on before the outcome is known, so a check that never reports back
// is not due again at once. OnCheckEnded then puts the real time in place.
void OnCheckStarted(TUpdateSchedule& schedule, double now) { schedule.NextUpdate = now + 7; }

// A refusal puts the next check off by a week while checks stay enabled, otherwise by 90 days.
void OnAnnouncementRefused(TUpdateSchedule& schedule, double now, bool stillEnabled) {
  schedule.NextUpdate = now + (stillEnabled ? 7 : 90);
}

void OnCheckEnded(TUpdateSchedule& schedule, double now, bool gotAnswer, int days) {
  if (!gotAnswer) {
    schedule.NextUpdate = now + 15 * kMinute;
    // Makes IsUpdateDue compare the exact time; by whole days the check would be due again at once
    // instead of in 15 minutes.
    schedule.Retry = true;
    return;
  }
  schedule.Retry = false;
  // 1 to 98 are days to wait, 99 switches checking off and 0 means a week. A number above 99
  // leaves NextUpdate as it was.
  if (days >= 1 && days <= 98)
    schedule.NextUpdate = now + days;
  else if (days == 99)
    schedule.CheckUpdates = 0;
  else if (days == 0)
    schedule.NextUpdate = now + 7;
}

// ----------------------------------------------------------- the proxy

THttpProxy WebProxyOf(const TProgramSettings& settings,
                      const std::function<std::pair<std::u16string, int>()>& systemProxy) {
  if (!settings.Bool(u"General", u"DoProxy")) return {};
  auto eight = [](const std::u16string& text) { return WideToCodePage(text, DefaultSystemCodePage()); };
  std::pair<std::u16string, int> place{settings.Text(u"General", u"ProxyServer"),
                                       int(settings.Int(u"General", u"ProxyPort"))};
  // Port -1 hands the choice to the system: server and port are both replaced, and the stored
  // server name is ignored. Without a `systemProxy` function the name stays empty, which means no
  // proxy.
  if (place.second == -1) place = systemProxy ? systemProxy() : std::pair<std::u16string, int>{};
  THttpProxy proxy;
  proxy.Host = eight(std::u16string(WideTrim(place.first)));
  // An empty host is how the check recognises a direct connection, so port and login are not
  // filled in.
  if (proxy.Host.empty()) return {};
  // A port outside 1 to 65535 becomes 80, so 0 and 70000 both give 80.
  proxy.Port = place.second > 0 && place.second <= 65535 ? place.second : 80;
  proxy.User = eight(settings.Text(u"General", u"ProxyUsername"));
  proxy.Password = eight(settings.Text(u"General", u"ProxyPassword"));
  return proxy;
}

// --------------------------------------------------------------- addresses

std::string UpdateServiceRoot(std::string_view setting) {
  // Adds the closing slash only when it is missing, so a root that has been through here once
  // passes unchanged and callers need not care which form they hold.
  std::string root(Trim(setting));
  if (root.empty() || root.back() != '/') root += '/';
  return root;
}

std::string UpdateRequestUrl(std::string_view root, std::string_view version, std::string_view random, int priority) {
  return UpdateServiceRoot(root) + "update.php?version=" + QueryValue(version) + "&random=" + QueryValue(random) +
         "&priority=" + std::to_string(priority);
}

// `page` goes in unescaped, so a name taken from an answer has to be checked before the address is
// opened.
std::string ServicePageUrl(std::string_view root, std::string_view languageHex, std::string_view page) {
  return UpdateServiceRoot(root) + "docs6/" + std::string(languageHex) + "/" + std::string(page);
}

std::string UpdatePageUrl(std::string_view root, std::string_view languageHex, std::string_view page,
                          std::string_view version, int random) {
  return ServicePageUrl(root, languageHex, page) + "?version=" + QueryValue(version) +
         "&random=" + std::to_string(random);
}

std::string RandomRequestId() {
  static const char kDigits[] = "0123456789ABCDEF";
  uint64_t bits = Random()();
  std::string id;
  // Takes the lowest four bits first, 48 of the 64 in all: bits ending in hexadecimal 2A give an
  // identifier that begins "A2".
  for (int i = 0; i < 12; ++i, bits >>= 4) id += kDigits[bits & 15];
  return id;
}

int RandomPageNumber() { return int(Random()() % 10000000); }

// ------------------------------------------------------------------ the check

namespace {

// A page name a web address may carry: no path of its own, no query.
bool PlainPageName(std::string_view page) {
  if (page.empty() || page.size() > 100) return false;
  for (char c : page)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

// One check from request to result. It keeps references to the request and the host, so both must
// outlive Run; RunUpdateCheck ensures this by using it only within its own call.
class TCheck {
 public:
  TCheck(const TUpdateRequest& request, std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure,
         IUpdateHost& host, const std::function<bool()>& stopped)
      : request_(request), network_(std::move(network)), secure_(std::move(secure)), host_(host), stopped_(stopped) {}

  void Run() {
    std::optional<std::string> body = AskService();
    bool gotAnswer = false;
    int days = 0;
    bool runInstaller = false;
    TSha256Digest digest{};
    std::optional<TUpdateAnswer> answer = body ? ParseUpdateAnswer(*body) : std::nullopt;
    // A check stopped by now acts on nothing, yet still reports to the host below, as one without
    // an answer.
    if (answer && !Stopped()) {
      gotAnswer = true;
      days = answer->Days;
      const std::string pageUrl = UpdatePageUrl(request_.Root, request_.LanguageHex, answer->Page, request_.Version,
                                                RandomPageNumber());
      const TPageAction action = ActOnPage(answer->Page, request_.Priority, request_.Quiet, request_.Unannounced);
      switch (action.Action) {
        case TUpdateAction::Nothing: break;
        case TUpdateAction::NoUpdateMessage: host_.ShowMessage(txtNoUpdate, txtUpdateCaption); break;
        case TUpdateAction::OpenPage:
          // Unknown page names end up here too, so the name may be any text the service sent. The
          // Offer case needs no such test: it is reached only for names ActOnPage knows.
          if (PlainPageName(answer->Page)) host_.OpenPage(pageUrl);
          else host_.Log(u"Update: a page name that is no page was not opened");
          break;
        case TUpdateAction::Offer:
          // A download that was wanted but failed turns the check into one without an answer, so
          // OnCheckEnded would retry in 15 minutes. A refusal keeps the answer.
          if (Offer(action, pageUrl, days)) {
            if (Download(action.Setup, answer->Setup, digest))
              runInstaller = true;
            else
              gotAnswer = false;
          }
          break;
      }
    }
    // Reported before the installer starts, and on every path through Run that does not throw.
    host_.Result(gotAnswer, days);
    if (runInstaller) host_.RunInstaller(request_.SetupPath, digest);
  }

 private:
  bool Stopped() const { return stopped_ && stopped_(); }

  THttpOptions Options(bool viaProxy) const {
    THttpOptions options = request_.Options;
    // Clears the proxy in the copy only; the request keeps it for the download.
    if (!viaProxy) options.Proxy = THttpProxy{};
    options.Stopped = stopped_;
    return options;
  }

  // The answer of the service: through the proxy when one is set, then
  // directly; none when neither answered.
  std::optional<std::string> AskService() {
    const std::string url = UpdateRequestUrl(request_.Root, request_.Version, RandomRequestId(), request_.Priority);
    if (!request_.Options.Proxy.Host.empty()) {
      try {
        THttpClient client(network_, secure_, Options(true));
        return client.Get(url).Body;
      } catch (const std::exception& e) {
        // A proxy failure is only logged, as the direct attempt follows. The host hears of a
        // connection error only when that fails too.
        host_.Log(u"Update: the proxy did not answer: " + UTF8ToWideString(e.what()));
      }
    }
    if (Stopped()) return std::nullopt;
    try {
      THttpClient client(network_, secure_, Options(false));
      return client.Get(url).Body;
    } catch (const std::exception& e) {
      host_.Log(u"Update: " + UTF8ToWideString(e.what()));
      host_.ConnectError(request_.Quiet);
      return std::nullopt;
    }
  }

  // True when the user wants the download now.
  bool Offer(const TPageAction& action, const std::string& pageUrl, int& days) {
    if (request_.Portable) {
      // A program on a removable drive is never installed over.
      if (!request_.Unannounced)
        host_.OpenPage(pageUrl);
      else if (host_.AskYesNo(txtOpenDownloadPage, txtUpdateCaption))
        host_.OpenPage(pageUrl);
      return false;
    }
    host_.Log(u"Update: " + Widen(std::to_string(int(txtOfferDownload))));
    if (host_.AskDownload(txtOfferDownload) == 6) return true;
    if (action.RememberRefusal) host_.Declined();
    // Replaces the answer's own waiting time, so a refused offer returns after one day even if the
    // answer said 30.
    days = 1;
    return false;
  }

  // Fetches the setup program over HTTPS and keeps it only when its digest
  // is the one the answer named; says so otherwise.
  bool Download(const std::string& setup, const std::optional<TSha256Digest>& expected, TSha256Digest& digest) {
    // Tested before any transfer, since without a digest the bytes could not be checked.
    if (!expected) {
      host_.Log(u"Update: the answer names no digest of the setup program; nothing is downloaded");
      host_.ShowMessage(txtUpdateNotVerified, txtUpdateCaption);
      return false;
    }
    std::string bytes;
    try {
      // Uses the proxy whenever one is set. Unlike AskService, there is no second, direct attempt.
      THttpOptions options = Options(!request_.Options.Proxy.Host.empty());
      options.SecureOnly = true;
      THttpClient client(network_, secure_, options);
      bytes = client.Get(UpdateServiceRoot(request_.Root) + setup).Body;
    } catch (const std::exception& e) {
      host_.Log(u"Update: the setup program could not be downloaded: " + UTF8ToWideString(e.what()));
      if (!Stopped()) host_.ShowMessage(txtUpdateNotDownloaded, txtUpdateCaption);
      return false;
    }
    digest = Sha256(bytes);
    // Compared while the bytes are still in memory, so a program that does not match never reaches
    // the disk. `digest` is already set here, so callers may use it only when the result is true.
    if (digest != *expected) {
      host_.Log(u"Update: the setup program's digest " + Widen(Sha256Hex(digest)) + u" is not the answer's " +
                Widen(Sha256Hex(*expected)) + u"; it is not kept");
      host_.ShowMessage(txtUpdateNotVerified, txtUpdateCaption);
      return false;
    }
    try {
      WriteWholeFile(request_.SetupPath, bytes);
    } catch (const std::exception& e) {
      host_.Log(u"Update: the setup program could not be written: " + UTF8ToWideString(e.what()));
      host_.ShowMessage(txtUpdateNotDownloaded, txtUpdateCaption);
      return false;
    }
    return true;
  }

  static void WriteWholeFile(const std::u16string& path, const std::string& bytes) {
    const FileHandle file = WideFileCreate(path);
    if (file == kInvalidFileHandle) throw Error("the file cannot be made: " + WideStringToUTF8(path));
    const int64_t written = FileWrite(file, bytes.data(), int64_t(bytes.size()));
    // The flush counts as part of the write: data the system could not put on disk makes the file
    // as unusable as a short write.
    const bool flushed = FileFlush(file);
    FileClose(file);
    if (written != int64_t(bytes.size()) || !flushed) {
      // A partial file must not stay under the setup path; it is closed first, then deleted.
      WideDeleteFile(path);
      throw Error("the file could not be written whole: " + WideStringToUTF8(path));
    }
  }

  const TUpdateRequest& request_;
  std::shared_ptr<INetwork> network_;
  std::shared_ptr<ISecureChannels> secure_;
  IUpdateHost& host_;
  std::function<bool()> stopped_;
};

}  // namespace

void RunUpdateCheck(const TUpdateRequest& request, std::shared_ptr<INetwork> network,
                    std::shared_ptr<ISecureChannels> secure, IUpdateHost& host, const std::function<bool()>& stopped) {
  TCheck(request, std::move(network), std::move(secure), host, stopped).Run();
}

TUpdateCheck::TUpdateCheck(TUpdateRequest request, std::shared_ptr<INetwork> network,
                           std::shared_ptr<ISecureChannels> secure, std::shared_ptr<IUpdateHost> host)
    : state_(std::make_shared<TState>()) {
  // The thread owns its request and holds shares of the network, the host and the state, so it can
  // outlast the TUpdateCheck that began it. Host calls therefore arrive on this thread, not on the
  // creator's.
  std::thread([request = std::move(request), network = std::move(network), secure = std::move(secure),
               host = std::move(host), state = state_] {
    try {
      RunUpdateCheck(request, network, secure, *host, [state] { return state->stopped.load(); });
    } catch (...) {
      // A check that fails in an unforeseen way reports nothing more.
    }
    // Set on both ways out, normal or by exception; a detached thread cannot be joined, so this
    // flag is what tells that it has finished.
    state->done = true;
  }).detach();
}

TUpdateCheck::~TUpdateCheck() { Stop(); }

}  // namespace qym
