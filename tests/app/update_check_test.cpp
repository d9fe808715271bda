// The update check: the service's answer, the page table, the schedule,
// and whole checks against the test web server over the loopback (the
// secure layer passes the bytes as they are, natively): what each page
// leads to, the download kept only with the answer's digest, the proxy and
// its fallback, and what the request carries.
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/program_settings.h"
#include "base/file_system.h"
#include "base/text_convert.h"
#include "services/base64.h"
#include "support/temp_folder.h"
#include "support/web_server_process.h"

namespace qym {
namespace {

using testing_support::TWebServerProcess;

// Checks the update check at two levels. The first tests call the parsing, page, schedule, address
// and proxy functions directly, mostly with tables of rows. The later ones use the UpdateCheck
// fixture, which runs RunUpdateCheck against a local web server process: PassThrough hands the
// plain connection back, and RecordingHost turns the callbacks into strings, so comparing one
// vector checks both which callbacks came and their order. Serve must come before Run, and because
// the recorded calls pile up in the host, a test that compares several runs replaces the host
// between them.
TEST(UpdateAnswer, DaysPageAndTheSetupProgramsDigest) {
  // Two rows carry this digest whole, one of them with an upper-case prefix and a space after the
  // colon. A third drops the first of its 64 digits: the remaining 63 must give no Setup, while
  // days and page are still read.
  const std::string digest = Sha256Hex(Sha256("setup"));
  struct Row {
    std::string body;
    // False for a body that is empty or only white space; the parse then gives no value and the
    // other columns are not compared.
    bool answer;
    // Days falls back to 0 when no usable number stands before the underscore: none at all, "x7",
    // or 999999999999, which does not fit a 32-bit int.
    int days;
    const char* page;
    bool setup;
  } rows[] = {
      {"14_noupdate.php", true, 14, "noupdate.php", false},
      {"noupdate.php", true, 0, "noupdate.php", false},
      {"99_getfile_minor.php\r\n", true, 99, "getfile_minor.php", false},
      {"x7_info.php", true, 0, "info.php", false},
      {"999999999999_info.php", true, 0, "info.php", false},
      {" 3_getfile.php \r\nsha256:" + digest + "\r\n", true, 3, "getfile.php", true},
      {"3_getfile.php\nSHA256: " + digest, true, 3, "getfile.php", true},
      {"3_getfile.php\nsha256:" + digest.substr(1), true, 3, "getfile.php", false},
      {"", false, 0, "", false},
      {" \r\n\t", false, 0, "", false},
  };
  for (const Row& r : rows) {
    const std::optional<TUpdateAnswer> a = ParseUpdateAnswer(r.body);
    ASSERT_EQ(a.has_value(), r.answer) << r.body;
    if (!a) continue;
    EXPECT_EQ(a->Days, r.days) << r.body;
    EXPECT_EQ(a->Page, r.page) << r.body;
    EXPECT_EQ(a->Setup.has_value(), r.setup) << r.body;
    if (r.setup) {
      EXPECT_EQ(Sha256Hex(*a->Setup), digest);
    }
  }
}

TEST(UpdatePages, EachPageLeadsToItsActionByPriorityAndKind) {
  using A = TUpdateAction;
  struct Row {
    const char* page;
    // Pairs of rows show the thresholds: getfile_minor.php is offered at 2, but at 1 ends in the
    // no-update message, or in nothing when quiet. getfile_experimental.php is offered at 3, while
    // at 2 it opens its page, or does nothing when quiet.
    int priority;
    // With quiet off, info.php opens its page only when unannounced is off too. A quiet check can
    // still open a page or make an offer, as message.php and getfile.php at priority 1 show.
    bool quiet, unannounced;
    A action;
    // True in the offers of getfile.php and getfile_major.php; the minor and experimental offers
    // leave it false.
    bool remember;
    // Filled only where the action is an offer; the experimental page names a different program
    // from the other three.
    const char* setup;
  } rows[] = {
      {"noupdate.php", 1, true, true, A::Nothing, false, ""},
      {"noupdate.php", 1, false, true, A::NoUpdateMessage, false, ""},
      {"error.php", 1, true, true, A::Nothing, false, ""},
      {"error.php", 1, false, false, A::OpenPage, false, ""},
      {"info.php", 1, false, true, A::Nothing, false, ""},
      {"info.php", 1, false, false, A::OpenPage, false, ""},
      {"message.php", 0, true, true, A::OpenPage, false, ""},
      {"getfile.php", 1, true, true, A::Offer, true, "Quillorymatic.exe"},
      {"getfile.php", 0, false, true, A::Offer, true, "Quillorymatic.exe"},
      {"getfile.php", 0, true, true, A::Nothing, false, ""},
      {"getfile_major.php", 2, true, false, A::Offer, true, "Quillorymatic.exe"},
      {"getfile_major.php", 0, true, true, A::Nothing, false, ""},
      {"getfile_minor.php", 1, false, true, A::NoUpdateMessage, false, ""},
      {"getfile_minor.php", 1, true, true, A::Nothing, false, ""},
      {"getfile_minor.php", 2, true, true, A::Offer, false, "Quillorymatic.exe"},
      {"getfile_experimental.php", 3, true, true, A::Offer, false, "Quillorymatic_preview.exe"},
      {"getfile_experimental.php", 2, false, true, A::OpenPage, false, ""},
      {"getfile_experimental.php", 2, true, true, A::Nothing, false, ""},
      {"news.php", 1, false, true, A::OpenPage, false, ""},
      {"news.php", 1, true, true, A::Nothing, false, ""},
  };
  for (const Row& r : rows) {
    const TPageAction a = ActOnPage(r.page, r.priority, r.quiet, r.unannounced);
    const std::string what = std::string(r.page) + " priority " + std::to_string(r.priority) + (r.quiet ? " quiet" : "") +
                             (r.unannounced ? " unannounced" : "");
    EXPECT_EQ(a.Action, r.action) << what;
    EXPECT_EQ(a.RememberRefusal, r.remember) << what;
    EXPECT_EQ(a.Setup, r.setup) << what;
  }
}

TEST(UpdateSchedule, TheNextCheckMovesByTheAnswerTheStartAndTheRefusal) {
  const double now = 45000.75;  // a day at 18:00
  TUpdateSchedule s;
  // Without Retry only the whole day counts: 45000.9 lies 0.15 of a day ahead of now, yet both
  // fall on day 45000, so the check is due. 45001.1 belongs to the next day and is not.
  s.NextUpdate = 45000.9;  // later today
  EXPECT_TRUE(IsUpdateDue(s, now)) << "due all the day of the date";
  s.NextUpdate = 45001.1;
  EXPECT_FALSE(IsUpdateDue(s, now));
  // With Retry set the fraction counts as well: 45000.9 is still ahead of 45000.75, while 45000.7
  // has passed.
  s.Retry = true;
  s.NextUpdate = 45000.9;
  EXPECT_FALSE(IsUpdateDue(s, now)) << "a retry waits for the time itself";
  s.NextUpdate = 45000.7;
  EXPECT_TRUE(IsUpdateDue(s, now));

  // The flag lifts priority 0 to 2 but leaves 3 alone, so it never lowers a higher request here.
  EXPECT_EQ(RequestPriority(0, true), 2);
  EXPECT_EQ(RequestPriority(0, false), 0);
  EXPECT_EQ(RequestPriority(3, true), 3);

  struct Row {
    bool gotAnswer;
    int days;
    // Dates are in days, so the retry after a missing answer, 15.0 / (24 * 60), is 15 minutes.
    // With an answer, 14 and 98 days are taken as given, while 0, 99 and 150 leave the start's now
    // + 7.
    double next;
    int checkUpdates;
    bool retry;
  } rows[] = {
      {true, 14, now + 14, 1, false},
      {true, 0, now + 7, 1, false},
      {true, 98, now + 98, 1, false},
      {true, 99, now + 7, 0, false},  // switched off; the date the start set stays
      {true, 150, now + 7, 1, false},
      {false, 14, now + 15.0 / (24 * 60), 1, true},
  };
  for (const Row& r : rows) {
    TUpdateSchedule t;
    // Begins as the opposite of the expected value, so the later comparison passes only if the
    // calls really set it.
    t.Retry = !r.retry;
    // The start must come first: it puts the date 7 days ahead, and the end then replaces that
    // date or leaves it. In the other order the 14-day row would finish at now + 7.
    OnCheckStarted(t, now);
    OnCheckEnded(t, now, r.gotAnswer, r.days);
    EXPECT_DOUBLE_EQ(t.NextUpdate, r.next) << r.gotAnswer << " " << r.days;
    EXPECT_EQ(t.CheckUpdates, r.checkUpdates) << r.days;
    EXPECT_EQ(t.Retry, r.retry) << r.days;
  }
  TUpdateSchedule refused;
  OnAnnouncementRefused(refused, now, true);
  EXPECT_DOUBLE_EQ(refused.NextUpdate, now + 7);
  // Works on the same schedule as the call before, so it also shows that a later refusal replaces
  // the earlier date: 7 days with true, 90 with false.
  OnAnnouncementRefused(refused, now, false);
  EXPECT_DOUBLE_EQ(refused.NextUpdate, now + 90);
}

TEST(UpdateAddresses, TheRequestCarriesVersionARandomIdAndThePriority) {
  // Surrounding blanks go and a closing slash is added; the page address below likewise accepts a
  // root without the slash.
  EXPECT_EQ(UpdateServiceRoot(" https://updates.example "), "https://updates.example/");
  EXPECT_EQ(UpdateRequestUrl("https://u.example/", "6.0.155", "0A1B2C3D4E5F", 2),
            "https://u.example/update.php?version=6.0.155&random=0A1B2C3D4E5F&priority=2");
  EXPECT_EQ(UpdatePageUrl("https://u.example", "09", "info.php", "6.0.155", 42),
            "https://u.example/docs6/09/info.php?version=6.0.155&random=42");
  EXPECT_EQ(ServicePageUrl("https://u.example/", "409", "forum.htm"), "https://u.example/docs6/409/forum.htm");
  const std::string a = RandomRequestId(), b = RandomRequestId();
  EXPECT_EQ(a.size(), 12u);
  // npos means that no character lies outside the upper-case hexadecimal digits.
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(a, b);
  const int n = RandomPageNumber();
  EXPECT_GE(n, 0);
  EXPECT_LE(n, 9999999);
}

TEST(WebProxy, TheProxyOfTheSettingsOnlyWhileItIsSwitchedOn) {
  struct Row {
    bool doProxy;
    const char16_t* server;
    int port;
    const char16_t* user;
    const char16_t* password;
    // An empty proxy is expected when the switch is off or the server name is empty; then port,
    // user and password are dropped too, not just the host. Port 0 becomes 80.
    THttpProxy expected;
  } rows[] = {
      {false, u"proxy.example", 3128, u"quill", u"s3cret", {}},
      {true, u"proxy.example", 3128, u"quill", u"s3cret", {"proxy.example", 3128, "quill", "s3cret"}},
      {true, u" proxy.example ", 0, u"", u"s3cret", {"proxy.example", 80, "", "s3cret"}},
      {true, u"", 3128, u"quill", u"s3cret", {}},
      // -1: the system's proxy.
      {true, u"stored.example", -1, u"quill", u"", {"system.example", 8080, "quill", ""}},
  };
  for (const Row& r : rows) {
    TProgramSettings settings;
    settings.SetBool(u"General", u"DoProxy", r.doProxy);
    settings.SetText(u"General", u"ProxyServer", r.server);
    settings.SetInt(u"General", u"ProxyPort", r.port);
    settings.SetText(u"General", u"ProxyUsername", r.user);
    settings.SetText(u"General", u"ProxyPassword", r.password);
    // The function stands in for the system's proxy lookup. With port -1 its host and port replace
    // the stored ones, but the user still comes from the settings; rows with another port must
    // show no trace of system.example.
    const THttpProxy p = WebProxyOf(settings, [] { return std::pair<std::u16string, int>{u"system.example", 8080}; });
    EXPECT_EQ(p.Host, r.expected.Host) << WideStringToUTF8(r.server) << " " << r.port;
    EXPECT_EQ(p.Port, r.expected.Port) << WideStringToUTF8(r.server) << " " << r.port;
    EXPECT_EQ(p.User, r.expected.User) << WideStringToUTF8(r.server) << " " << r.port;
    EXPECT_EQ(p.Password, r.expected.Password) << WideStringToUTF8(r.server) << " " << r.port;
  }
}

// ------------------------------------------------------------ whole checks

class RecordingHost : public IUpdateHost {
 public:
  // 7 makes the offer end in Declined; the tests that accept the offer set 6.
  int answer = 7;        // to the offer
  bool yes = false;      // to a Yes/No box
  // Each entry is the callback's name with its arguments after colons: "result:1:14" is
  // Result(true, 14).
  std::vector<std::string> calls;
  // Kept apart from the calls, so log lines do not disturb the exact comparisons.
  std::vector<std::string> logged;
  std::u16string installerPath;
  TSha256Digest installerDigest{};

  void ConnectError(bool quiet) override { Add(std::string("connecterror:") + (quiet ? "1" : "0")); }
  void Result(bool got, int days) override { Add("result:" + std::to_string(got) + ":" + std::to_string(days)); }
  int AskDownload(int text) override {
    Add("ask:" + std::to_string(text));
    return answer;
  }
  void Declined() override { Add("declined"); }
  // Starts nothing; path and digest are kept for the test to compare with the file on disk.
  void RunInstaller(const std::u16string& path, const TSha256Digest& digest) override {
    Add("installer");
    installerPath = path;
    installerDigest = digest;
  }
  void ShowMessage(int text, int caption) override { Add("message:" + std::to_string(text) + ":" + std::to_string(caption)); }
  bool AskYesNo(int text, int caption) override {
    Add("yesno:" + std::to_string(text) + ":" + std::to_string(caption));
    return yes;
  }
  // The random number differs from run to run, so the address is cut before it. An address without
  // "&random=" is kept whole, since find then gives npos.
  void OpenPage(const std::string& url) override { Add("open:" + url.substr(0, url.find("&random="))); }
  void Log(const std::u16string& line) override { logged.push_back(WideStringToUTF8(line)); }

 private:
  void Add(const std::string& call) { calls.push_back(call); }
};

class PassThrough : public ISecureChannels {
 public:
  // Passes ownership of the same connection straight back and ignores the other arguments, which
  // lets an https address work against a server that speaks plain HTTP.
  std::unique_ptr<IStreamConnection> Secure(std::unique_ptr<IStreamConnection> plain, const std::string&, unsigned,
                                            const std::function<bool()>&) override {
    return plain;
  }
};

std::string Base64Of(const std::string& bytes) {
  std::string text = EncodeBase64(bytes);
  // The text goes inside a JSON string, where a raw line break is not allowed.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs without its
    // server.
    ASSERT_TRUE(server.Started()) << server.Describe();
    // The scheme has to be https, because a setup program is refused from an address that is not
    // secure.
    request.Root = "https://localhost:" + std::to_string(server.Port()) + "/";
    request.Version = "6.0.155";
    request.LanguageHex = "09";
    request.Priority = 1;
    request.Quiet = false;
    request.Unannounced = true;
    request.SetupPath = folder.File(u"QuillorymaticSetup.exe");
    request.Options.ConnectTimeout = 2000;
    request.Options.ReadTimeout = 3000;
  }
  // The service answers `answer`; the setup program is `setup`.
  void Serve(const std::string& answer, const std::string& setup = "MZ the new setup program") {
    // Both setup names give the same bytes, so a test need not care which one an answer leads to.
    // Base64 carries line breaks in the answer without JSON escaping.
    ASSERT_EQ(server.Command(R"(set {"routes": {"/update.php": {"body64": ")" + Base64Of(answer) +
                             R"("}, "/Quillorymatic.exe": {"body64": ")" + Base64Of(setup) +
                             R"("}, "/Quillorymatic_preview.exe": {"body64": ")" + Base64Of(setup) + R"("}}})"),
              "ok");
  }
  std::vector<std::string> Run() {
    RunUpdateCheck(request, SystemNetwork(), std::make_shared<PassThrough>(), host, nullptr);
    // Returns everything recorded since the host was last replaced, not just this run's calls.
    return host.calls;
  }
  // Builds the string OpenPage records, already without the random part; "09" matches LanguageHex
  // from SetUp.
  std::string Page(const char* page) const { return "open:" + request.Root + "docs6/09/" + page + "?version=6.0.155"; }

  TWebServerProcess server{"{}"};
  testing_support::TempFolder folder;
  TUpdateRequest request;
  RecordingHost host;
};

TEST_F(UpdateCheck, EachPageOfAManualCheckLeadsToItsAction) {
  const std::string setup = "MZ the new setup program";
  const std::string digest = "sha256:" + Sha256Hex(Sha256(setup));
  struct Row {
    std::string answer;
    int reply;  // to the offer
    // Order matters: the accepted offer reports its result before the installer runs. Refusing
    // getfile.php gives 1 day although the answer said 5, and a page name with path parts opens
    // nothing while its 2 days still count.
    std::vector<std::string> calls;
  } rows[] = {
      {"14_noupdate.php", 7, {"message:925:837", "result:1:14"}},
      {"error.php", 7, {Page("error.php"), "result:1:0"}},
      {"info.php", 7, {"result:1:0"}},  // a manual check is unannounced
      {"3_message.php", 7, {Page("message.php"), "result:1:3"}},
      {"5_getfile.php\n" + digest, 7, {"ask:931", "declined", "result:1:1"}},
      {"5_getfile_minor.php\n" + digest, 7, {"message:925:837", "result:1:5"}},
      {"5_getfile_experimental.php\n" + digest, 7, {Page("getfile_experimental.php"), "result:1:5"}},
      {"5_getfile_major.php\n" + digest, 6, {"ask:931", "result:1:5", "installer"}},
      {"2_other.php", 7, {Page("other.php"), "result:1:2"}},
      {"2_../../evil", 7, {"result:1:2"}},
  };
  for (const Row& r : rows) {
    Serve(r.answer, setup);
    host = RecordingHost();
    host.answer = r.reply;
    // Removes what an earlier row kept, so the existence check below speaks for this row alone.
    WideDeleteFile(request.SetupPath);
    EXPECT_EQ(Run(), r.calls) << r.answer;
    EXPECT_EQ(WideFileExists(request.SetupPath), r.reply == 6) << r.answer;
    if (r.reply != 6) continue;
    // The setup program kept is the one the answer named.
    std::string kept(size_t(WideFileSize(request.SetupPath)), '\0');
    const FileHandle f = WideFileOpen(request.SetupPath, 0);
    FileRead(f, kept.data(), int64_t(kept.size()));
    FileClose(f);
    EXPECT_EQ(kept, setup);
    EXPECT_EQ(host.installerPath, request.SetupPath);
    // The host gets the digest along with the path, and it must match the bytes that were served.
    EXPECT_EQ(host.installerDigest, Sha256(setup));
  }
}

TEST_F(UpdateCheck, ASetupProgramThatIsNotTheAnswersIsNeitherKeptNorRunAndTheUserIsTold) {
  struct Row {
    const char* name;
    std::string answer;
    // With a wrong digest the program is fetched once and then discarded; without any digest it is
    // not even requested.
    long downloads;
  } rows[] = {
      {"another digest", "1_getfile.php\nsha256:" + Sha256Hex(Sha256("another program")), 1},
      {"no digest", "1_getfile.php", 0},
  };
  for (const Row& r : rows) {
    // Taking the difference keeps requests made for an earlier row out of this row's count.
    const long before = server.Hits("/Quillorymatic.exe");
    Serve(r.answer);
    host = RecordingHost();
    host.answer = 6;
    // Result reports false here although the service did answer, because the accepted setup
    // program could not be kept.
    EXPECT_EQ(Run(), (std::vector<std::string>{"ask:931", "message:933:837", "result:0:1"})) << r.name;
    EXPECT_FALSE(WideFileExists(request.SetupPath)) << r.name;
    EXPECT_EQ(server.Hits("/Quillorymatic.exe") - before, r.downloads) << r.name;
  }
  // A service whose setup address is not secure gives nothing either.
  request.Root = server.Url("/");
  // The digest is right this time, so only the address can cause the refusal; it also has its own
  // message, 934 instead of 933.
  Serve("1_getfile.php\nsha256:" + Sha256Hex(Sha256("MZ the new setup program")));
  host = RecordingHost();
  host.answer = 6;
  EXPECT_EQ(Run(), (std::vector<std::string>{"ask:931", "message:934:837", "result:0:1"}));
  EXPECT_FALSE(WideFileExists(request.SetupPath));
}

TEST_F(UpdateCheck, AQuietCheckSaysNothingAndAPortableProgramOnlyOpensTheDownloadPage) {
  Serve("14_noupdate.php");
  request.Quiet = true;
  EXPECT_EQ(Run(), std::vector<std::string>{"result:1:14"});
  // Portable, manual: asked with message 926, the page opened on Yes.
  request.Quiet = false;
  request.Portable = true;
  // A valid digest and a served program make a download possible, so the zero hits at the end come
  // from Portable and not from a lacking file.
  Serve("3_getfile.php\nsha256:" + Sha256Hex(Sha256("MZ the new setup program")));
  host = RecordingHost();
  host.yes = true;
  EXPECT_EQ(Run(), (std::vector<std::string>{"yesno:926:837", Page("getfile.php"), "result:1:3"}));
  // Announced: the page at once; nothing is downloaded in either case.
  request.Unannounced = false;
  host = RecordingHost();
  EXPECT_EQ(Run(), (std::vector<std::string>{Page("getfile.php"), "result:1:3"}));
  EXPECT_EQ(server.Hits("/Quillorymatic.exe"), 0);
}

TEST_F(UpdateCheck, AProxyThatFailsIsFollowedByADirectAttemptWhoseFailureAloneIsReported) {
  Serve("14_noupdate.php");
  // A proxy at a port where nothing listens.
  int closedPort = 0;
  {
    // Starting a server and letting it go at the end of the block yields a port number that was
    // just in use and has no listener any more.
    TWebServerProcess gone("{}");
    ASSERT_TRUE(gone.Started());
    closedPort = gone.Port();
  }
  request.Options.Proxy = {"127.0.0.1", closedPort, "quill", "s3cret"};
  request.Quiet = true;
  // No connecterror entry appears: the failed proxy stays unreported once the direct attempt
  // succeeds.
  EXPECT_EQ(Run(), std::vector<std::string>{"result:1:14"});
  EXPECT_EQ(server.Hits("/update.php"), 1);
  // The service gone too: one error, the quiet flag with it, no answer.
  server.Stop();
  host = RecordingHost();
  // The dead proxy is still set, so both attempts fail, yet just one error is recorded, and it
  // comes before the result.
  EXPECT_EQ(Run(), (std::vector<std::string>{"connecterror:1", "result:0:0"}));
}

TEST_F(UpdateCheck, TheRequestNamesVersionPriorityAndARandomIdNotAnAddressOfTheMachine) {
  Serve("noupdate.php");
  request.Priority = 3;
  request.Quiet = true;
  Run();
  Run();
  const std::string t = server.Transcript();
  std::vector<std::string> ids;
  // Continuing from at + 1 finds the next request line, so each check adds one id.
  for (size_t at = t.find("R GET /update.php?"); at != std::string::npos; at = t.find("R GET /update.php?", at + 1)) {
    const std::string line = t.substr(at, t.find('\n', at) - at);
    EXPECT_NE(line.find("?version=6.0.155&random="), std::string::npos) << line;
    EXPECT_NE(line.find("&priority=3 HTTP/1.1"), std::string::npos) << line;
    // 7 is the length of "random="; the id ends at the "&" that begins the priority.
    const size_t random = line.find("random=") + 7;
    ids.push_back(line.substr(random, line.find('&', random) - random));
  }
  // Fatal on purpose, since ids[0] and ids[1] are read next.
  ASSERT_EQ(ids.size(), 2u) << t;
  EXPECT_EQ(ids[0].size(), 12u);
  EXPECT_NE(ids[0], ids[1]) << "a fresh id for every check";
}

}  // namespace
}  // namespace qym
