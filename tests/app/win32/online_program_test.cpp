// Online phrase files in the real program under Wine, typed at with real X
// keys into notepad: the test web server on the loopback serves the file
// that the main phrase file includes by its web address. Its phrase
// expands, also through tinyproxy with basic authentication and from an
// "https://" address; with the
// server stopped, or redirecting three times, the cached copy serves and
// the editor shows that it is the offline copy; a server that accepts and
// never answers holds up neither the typing nor the program's end.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"
#include "services/base64.h"
#include "services/scramble.h"
#include "support/hostile_phrase_files.h"
#include "support/web_server_process.h"

namespace qym::test {
namespace {

using testing_support::TWebServerProcess;

constexpr DWORD kWait = 30000;

bool CanRunServers() {
  return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh") && HasUnixTool(L"python3");
}

std::string OneLineBase64(const std::string& bytes) {
  std::string text = EncodeBase64(bytes);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The online file in the program's stored form, as a route that serves it.
std::string ServedRoute(const std::vector<HarnessPhrase>& phrases) {
  return R"({"body64": ")" + OneLineBase64(testing::ArchiveOfPieces({{PhraseFileXml(phrases), 1}})) + R"("})";
}

// The main phrase file: a phrase of its own, then the file at `url`.
std::string MainIncluding(const std::string& url) {
  return PhraseFileXml({{u"qlo", u"typed meanwhile"}},
                       "<file><url>" + Base64Utf8(std::u16string(url.begin(), url.end())) +
                           "</url>\r\n<network>2</network>\r\n</file>\r\n");
}

// The program's data folder, where the cached copies lie.
std::wstring UserDataFolder() {
  wchar_t dir[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir);
  return std::wstring(dir) + L"\\Quillorymatic\\";
}

// Cached copies of "team...qyb" addresses go before and after a test.
void DeleteTeamCaches() {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((UserDataFolder() + L"team-*.qyb").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do DeleteFileW((UserDataFolder() + found.cFileName).c_str());
  while (FindNextFileW(search, &found));
  FindClose(search);
}

// Types the autotext and a blank into notepad until notepad shows the
// phrase and the blank (a first key may reach the program before it knows
// notepad as its target: typed again then).
bool ExpandsInNotepad(Notepad& notepad, const std::wstring& autotext, const std::wstring& phrase, int attempts = 4) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!notepad.Activate() || !XdoAndWait(L"type --delay 40 '" + autotext + L" '")) return false;
    if (PumpUntil([&] { return notepad.Text().find(phrase + L" ") != std::wstring::npos; }, 5000)) return true;
  }
  return false;
}

// The program on a main file that includes the file at `url`: the online
// file's phrase expands in notepad.
::testing::AssertionResult ExpandsInProgram(const std::string& url, const std::wstring& autotext,
                                            const std::wstring& phrase) {
  ProgramOnDocument program(MainIncluding(url), L"qym online main.xml");
  if (!program.Ready()) return ::testing::AssertionFailure() << program.Describe() << "\n" << program.Log();
  Notepad notepad;
  if (!notepad.Ready()) return ::testing::AssertionFailure() << "notepad did not start: " << notepad.Describe();
  if (!ExpandsInNotepad(notepad, autotext, phrase))
    return ::testing::AssertionFailure() << notepad.Describe() << "\n" << program.Log();
  return ::testing::AssertionSuccess();
}

class OnlineProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanRunServers()) GTEST_SKIP() << "drives the program with real X events and runs python3 beside Wine";
    DeleteTeamCaches();
  }
  void TearDown() override { DeleteTeamCaches(); }
};

TEST_F(OnlineProgram, TheOnlineFilesPhraseExpandsInNotepadDirectlyAndThroughTheProxy) {
  TWebServerProcess server(R"({"proxy": {"user": "quill", "password": "s3cret"}, "routes": {"/team.qyb": )" +
                           ServedRoute({{u"qon", u"from the web"}}) + "}}");
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::string url = server.Url("/team.qyb");
  EXPECT_TRUE(ExpandsInProgram(url, L"qon", L"from the web"));
  EXPECT_EQ(server.ProxyLog().find("GET " + url), std::string::npos) << "no proxy while none is switched on";
  // Through tinyproxy, which wants the user's name and password.
  const auto scrambled = [](const char* text) {
    std::string value = ScrambleToBase64(text, kScrambleKey);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    return value;
  };
  UserSettingsFile settings("[General]\r\nDoProxy=1\r\nProxyServer=127.0.0.1\r\nProxyPort=" +
                            std::to_string(server.ProxyPort()) + "\r\nProxyUsername=" + scrambled("quill") +
                            "\r\nProxyPassword=" + scrambled("s3cret") + "\r\n");
  ASSERT_TRUE(settings.Written());
  server.Command(R"(set {"routes": {"/team.qyb": )" + ServedRoute({{u"qpx", u"through the proxy"}}) + "}}");
  EXPECT_TRUE(ExpandsInProgram(url, L"qpx", L"through the proxy"));
  EXPECT_NE(server.ProxyLog().find("GET " + url), std::string::npos) << server.ProxyLog();
}

TEST_F(OnlineProgram, AnOnlineFileAtASecureAddressExpands) {
  if (!HasUnixTool(L"openssl")) GTEST_SKIP() << "makes the web server's certificate with openssl";
  TWebServerProcess server(R"({"tls": true, "routes": {"/team.qyb": )" + ServedRoute({{u"qtl", u"over tls"}}) + "}}");
  ASSERT_TRUE(server.Started()) << server.Describe();
  TrustedRootCertificate trusted(server.Certificate());
  ASSERT_TRUE(trusted.Added());
  ASSERT_EQ(server.Url("/team.qyb").rfind("https://", 0), 0u);
  EXPECT_TRUE(ExpandsInProgram(server.Url("/team.qyb"), L"qtl", L"over tls"));
  EXPECT_EQ(server.Hits("/team.qyb"), 1);
}

TEST_F(OnlineProgram, WithTheServerStoppedOrRedirectingThreeTimesTheCachedCopyServesAndSaysSo) {
  TWebServerProcess server(R"({"routes": {"/team.qyb": )" + ServedRoute({{u"qca", u"kept in the cache"}}) +
                           R"(, "/h1.qyb": {"redirect": "/h2.qyb"}, "/h2.qyb": {"redirect": "/h3.qyb"}, "/h3.qyb": {"redirect": "/team.qyb"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::string url = server.Url("/team.qyb");
  // A first start downloads the file and keeps its copy.
  ASSERT_TRUE(ExpandsInProgram(url, L"qca", L"kept in the cache"));
  struct Row {
    const char* name;
    const char* command;
    const char* logged;
  } rows[] = {
      {"three redirects", R"(set {"routes": {"/team.qyb": {"redirect": "/h1.qyb"}, "/h1.qyb": {"redirect": "/h2.qyb"}, "/h2.qyb": {"redirect": "/h3.qyb"}}})",
       "the web server redirected more than 2 times"},
      {"server stopped", "pause", "connection refused"},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(server.Command(r.command), "ok") << r.name;
    ProgramOnDocument program(MainIncluding(url), L"qym online main.xml");
    ASSERT_TRUE(program.Ready()) << program.Describe();
    ASSERT_TRUE(PumpUntil([&] { return program.Log().find("Online file " + url + ": ") != std::string::npos; }, kWait))
        << r.name << "\n" << program.Log();
    EXPECT_NE(program.Log().find(r.logged), std::string::npos) << r.name << "\n" << program.Log();
    Notepad notepad;
    ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
    EXPECT_TRUE(ExpandsInNotepad(notepad, L"qca", L"kept in the cache")) << r.name << "\n" << program.Log();
    // The editor names the file as the offline copy: one of the tree's
    // first rows (beside the main file's phrase and automatic lists) shows
    // that description in its frame.
    HWND tree = program.OpenEditor();
    ASSERT_NE(tree, nullptr) << r.name << ": " << program.Describe();
    RECT treeRect{};
    GetWindowRect(tree, &treeRect);
    const auto offlineShown = [&] {
      for (HWND edit : FrameEdits(program.MainWindow(), tree))
        if (TextOf(edit) == L"Online phrase file (offline copy)") return true;
      return false;
    };
    bool shown = false;
    for (int row = 1; row <= 8 && !shown; ++row) {
      ASSERT_TRUE(ClickAt({treeRect.left + 60, treeRect.top + 2 + 9 + row * 18}));
      shown = PumpUntil(offlineShown, 2000);
    }
    EXPECT_TRUE(shown) << r.name;
  }
  EXPECT_EQ(server.Hits("/h3.qyb"), 0) << "the third redirect is never followed";
}

TEST_F(OnlineProgram, ASilentServerLeavesTypingResponsiveAndTheProgramEndsWithinFiveSeconds) {
  TWebServerProcess server(R"({"routes": {"/team.qyb": {"silent": true}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  ProgramOnDocument program(MainIncluding(server.Url("/team.qyb")), L"qym online main.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  // The download waits for an answer that never comes (the read time-out
  // is 30 s).
  ASSERT_TRUE(PumpUntil([&] { return server.Hits("/team.qyb") == 1; }, kWait)) << program.Log();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(ExpandsInNotepad(notepad, L"qlo", L"typed meanwhile")) << program.Log();
  // Once the program knows notepad, an autotext expands while the download
  // still waits: a program held up by it would expand only after the read
  // time-out. How soon is the machine's as much as the program's (about
  // 0.1 s on an idle machine, over a second on a loaded one): the bound
  // only has to stay well below the 30 s that a held-up program takes.
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qlo '"));
  const double typed = NowMs();
  const auto expansions = [&] {
    const std::wstring text = notepad.Text();
    int n = 0;
    for (size_t at = text.find(L"typed meanwhile "); at != std::wstring::npos; at = text.find(L"typed meanwhile ", at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return expansions() == 2; }, kWait)) << notepad.Describe();
  const double expanded = NowMs() - typed;
  EXPECT_EQ(program.Log().find("Online file "), std::string::npos)
      << "the download ended before the autotext expanded (" << expanded << " ms after it was typed)";
  EXPECT_LT(expanded, 10000);
  std::printf("the autotext expanded %.0f ms after it was typed, the download still waiting\n", expanded);
  const double start = NowMs();
  ASSERT_TRUE(program.Close());
  EXPECT_LT(NowMs() - start, 5000);
}

}  // namespace
}  // namespace qym::test
