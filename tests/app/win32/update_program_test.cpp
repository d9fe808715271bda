// The update check in the real program under Wine against the test web
// server on the loopback (HTTPS with a certificate the test trusts): the
// scheduled check is announced, confirmed with a real click, and each page
// of the service's answer leads to its action (the message that the program
// is up to date, a page opened with the system shell, the offer of a
// download); a confirmed download whose digest is the answer's starts the
// installer beside the program while the program closes; one whose digest
// is not is neither kept nor run, and the user is told; a refused offer
// marks the title. The editor's menus check at once and open the maker's
// pages; the options dialog's "Check now" waits for its check and tells a
// server that cannot be reached. What the program starts is recorded by a
// stand-in handler of web pages and the stand-in installer.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"
#include "services/base64.h"
#include "services/sha256.h"
#include "support/web_server_process.h"
#include "support/win32/menu_watch.h"
#include "support/win32/start_record.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

using testing_support::TWebServerProcess;

constexpr DWORD kWait = 30000;

bool CanRunServers() {
  return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh") && HasUnixTool(L"python3") &&
         HasUnixTool(L"openssl");
}

std::string OneLineBase64(const std::string& bytes) {
  std::string text = EncodeBase64(bytes);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The texts of a window's static children (a message box's message).
std::wstring StaticTexts(HWND window) {
  std::wstring texts;
  for (HWND child = FindWindowExW(window, nullptr, L"Static", nullptr); child;
       child = FindWindowExW(window, child, L"Static", nullptr))
    texts += TextOf(child) + L"|";
  return texts;
}

// A visible message box of the process that says `text`; none after `ms`.
HWND WaitForMessageBox(DWORD process, const std::wstring& text, DWORD ms = kWait) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND box : VisibleWindowsOf(L"#32770", process))
      if (StaticTexts(box).find(text) != std::wstring::npos) found = box;
    return found != nullptr;
  }, ms);
  return found;
}

// Clicks the button of a window of the process whose caption, without its
// "&", is `caption`, once the window shows.
bool ClickButtonOf(const wchar_t* windowClass, DWORD process, const std::wstring& caption) {
  HWND button = nullptr;
  PumpUntil([&] {
    for (HWND window : VisibleWindowsOf(windowClass, process))
      for (HWND child : VisibleChildren(window, L"TUniButton")) {
        std::wstring text = TextOf(child);
        std::erase(text, L'&');
        if (text == caption) button = child;
      }
    return button != nullptr;
  }, kWait);
  return button && GiveXFocus(GetAncestor(button, GA_ROOT)) && ClickAt(CentreOf(button));
}

class UpdateProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanRunServers()) GTEST_SKIP() << "drives the program with real X events and runs python3 and openssl beside Wine";
    ASSERT_TRUE(server.Started()) << server.Describe();
    trusted = std::make_unique<TrustedRootCertificate>(server.Certificate());
    ASSERT_TRUE(trusted->Added());
    ASSERT_TRUE(record.Ready());
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    setup = std::wstring(temp) + L"QuillorymaticSetup.exe";
    DeleteFileW(setup.c_str());
  }
  void TearDown() override { DeleteFileW(setup.c_str()); }

  // The service answers `answer`, the setup program is `setupBytes`.
  void Serve(const std::string& answer) {
    ASSERT_EQ(server.Command(R"(set {"routes": {"/update.php": {"body64": ")" + OneLineBase64(answer) +
                             R"("}, "/Quillorymatic.exe": {"body64": ")" + OneLineBase64(setupBytes) + R"("}}})"),
              "ok");
  }
  // The program started with a check due (the announcement confirmed),
  // or with the next check far ahead.
  std::unique_ptr<ProgramOnDocument> StartChecking(bool due = true) {
    settings.reset();
    settings = std::make_unique<UserSettingsFile>(
        "[General]\r\nCheckUpdates=1\r\nNextUpdate=" + std::string(due ? "1" : "99999") +
        "\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\nUpdateServer=" + server.Url("/") + "\r\n");
    auto program = std::make_unique<ProgramOnDocument>(PhraseFileXml({{u"qup", u"up to date"}}), L"qym update main.xml");
    if (!program->Ready() || !due) return program;
    EXPECT_TRUE(ClickButtonOf(L"CheckboxDlg.UnicodeClass", program->ProcessId(), L"OK")) << "the announcement";
    return program;
  }
  // A page of the service below "docs6/" and the interface language's id
  // was opened with the version and a random number.
  bool PageOpened(const std::string& page) const {
    return PumpUntil([&] {
      const std::string lines = record.Lines();
      const std::string start = "open " + server.Url("/docs6/");
      for (size_t at = lines.find(start); at != std::string::npos; at = lines.find(start, at + 1)) {
        const std::string line = lines.substr(at, lines.find('\n', at) - at);
        const size_t language = start.size();
        const size_t slash = line.find('/', language);
        const std::string tail = "/" + page + "?version=6.0.155&random=";
        if (slash != std::string::npos && slash > language &&
            line.find_first_not_of("0123456789ABCDEF", language) == slash && line.compare(slash, tail.size(), tail) == 0)
          return true;
      }
      return false;
    }, kWait);
  }

  TWebServerProcess server{R"({"tls": true, "routes": {}})"};
  std::unique_ptr<TrustedRootCertificate> trusted;
  // Web pages open in start_recorder.exe.
  TStartRecord record{{L"https"}};
  std::unique_ptr<UserSettingsFile> settings;
  std::wstring setup;
  std::string setupBytes = "MZ the setup program of the next version";
};

TEST_F(UpdateProgram, EachPageOfTheAnswerLeadsToItsAction) {
  struct Row {
    const char* answer;
    const char* opened;  // the page opened, or nullptr: the up-to-date message
  } rows[] = {
      {"14_noupdate.php", nullptr},
      {"3_error.php", "error.php"},
      {"3_info.php", "info.php"},
      {"message.php", "message.php"},
      {"5_news.php", "news.php"},
  };
  for (const Row& r : rows) {
    Serve(r.answer);
    const long asked = server.Hits("/update.php");
    std::unique_ptr<ProgramOnDocument> program = StartChecking();
    ASSERT_TRUE(program->Ready()) << r.answer << ": " << program->Describe();
    ASSERT_TRUE(PumpUntil([&] { return server.Hits("/update.php") == asked + 1; }, kWait)) << r.answer << program->Log();
    if (r.opened) {
      EXPECT_TRUE(PageOpened(r.opened)) << r.answer << "\n" << record.Lines() << program->Log();
    } else {
      HWND box = WaitForMessageBox(program->ProcessId(), L"You have the latest version of Quillorymatic.");
      EXPECT_NE(box, nullptr) << r.answer << "\n" << program->Log();
      if (box) PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    const std::string request = server.Transcript();
    EXPECT_NE(request.find("R GET /update.php?version=6.0.155&random="), std::string::npos) << request;
    EXPECT_NE(request.find("&priority=1 HTTP/1.1"), std::string::npos) << request;
    ASSERT_TRUE(program->Close());
  }
  EXPECT_EQ(server.Hits("/Quillorymatic.exe"), 0);
}

// The editor's menus: "Online Updates" checks at once and tells the
// answer, or that the server cannot be reached; "Forum" and "Download
// phrases" open the maker's pages in the interface language.
TEST_F(UpdateProgram, TheEditorsMenusCheckAtOnceAndOpenTheForumAndThePhrasesToDownload) {
  Serve("14_noupdate.php");
  std::unique_ptr<ProgramOnDocument> program = StartChecking(false);
  ASSERT_TRUE(program->Ready()) << program->Describe();
  ASSERT_NE(program->OpenEditor(), nullptr) << program->Describe();
  HWND main = program->MainWindow();
  // The menus are walked with the keys, each key pressed once the last one
  // has moved the highlight where it should (the watch reads it in the
  // program): F10 and the menu's letter open it once the editor is in
  // front with the keyboard (SettleInFront), the keys move to the entry
  // and Return chooses it.
  MenuWatch watch(main);
  ASSERT_EQ(watch.Problem(), "");
  struct Step {
    const wchar_t* key;
    std::wstring highlighted;  // where the key leaves the highlight
  };
  auto choose = [&](const wchar_t* letter, const std::vector<Step>& steps) -> ::testing::AssertionResult {
    const auto saw = [&](const std::string& what) {
      return ::testing::AssertionFailure() << what << "; the menu watch saw " << watch.Describe() << "; "
                                           << KeyboardReport();
    };
    if (!SettleInFront(main)) return saw("the editor did not come to the front with X's keyboard focus");
    if (!XdoAndWait(std::wstring(L"key F10 ") + letter)) return saw("xdotool failed");
    if (!PumpUntil([&] { return watch.InMenuLoop() && !VisibleWindowsOf(L"#32768", program->ProcessId()).empty(); },
                   kWait))
      return saw("F10 " + Utf8Of(letter) + " opened no menu");
    for (const Step& step : steps) {
      if (!XdoAndWait(std::wstring(L"key ") + step.key)) return saw("xdotool failed");
      if (!PumpUntil([&] { return watch.Highlighted() == step.highlighted; }, kWait))
        return saw(Utf8Of(step.key) + " did not highlight \"" + Utf8Of(step.highlighted) + "\"");
    }
    if (!XdoAndWait(L"key Return")) return saw("xdotool failed");
    if (!PumpUntil([&] { return !watch.InMenuLoop(); }, kWait)) return saw("Return did not close the menu");
    return ::testing::AssertionSuccess();
  };
  // The Help menu holds "Manual", "Forum", a line, "Online Updates" and
  // "About"; Up from the top goes round to the last entry, whether or not
  // the first was taken as the menu opened. "Online Updates" checks at
  // once; a manual check tells that all is up to date.
  ASSERT_TRUE(choose(L"h", {{L"Up", L"About"}, {L"Up", L"Online Updates"}}));
  HWND box = WaitForMessageBox(program->ProcessId(), L"You have the latest version of Quillorymatic.");
  ASSERT_NE(box, nullptr) << program->Log();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(server.Hits("/update.php"), 1);
  EXPECT_NE(server.Transcript().find("&priority=1 HTTP/1.1"), std::string::npos);
  // "Forum": the forum's page of the maker's site.
  ASSERT_TRUE(PumpUntil([&] { return IsWindow(box) == FALSE; }, kWait));
  ASSERT_TRUE(choose(L"h", {{L"Up", L"About"}, {L"Up", L"Online Updates"}, {L"Up", L"Forum"}}));
  EXPECT_TRUE(PumpUntil([&] {
    const std::string lines = record.Lines();
    const size_t at = lines.find("open " + server.Url("/docs6/"));
    return at != std::string::npos && lines.find("/forum.htm\n", at) != std::string::npos;
  }, kWait)) << record.Lines();
  // "Download phrases" of the File menu, after New, Open, Save as and
  // Connect to server (Add File shows only with several files, Open URL
  // is hidden): the page of phrases to download.
  ASSERT_TRUE(choose(L"f", {{L"Home", L"New"},
                            {L"Down", L"Open..."},
                            {L"Down", L"Save as..."},
                            {L"Down", L"Connect to server..."},
                            {L"Down", L"Download phrases"}}));
  EXPECT_TRUE(PumpUntil([&] {
    const std::string lines = record.Lines();
    const size_t at = lines.find("open " + server.Url("/docs6/"));
    return at != std::string::npos && lines.find("/phrases.php\n", at) != std::string::npos;
  }, kWait)) << record.Lines();
  // With the server gone, the check the user asked for says so.
  ASSERT_TRUE(server.Stop());
  ASSERT_TRUE(choose(L"h", {{L"Up", L"About"}, {L"Up", L"Online Updates"}}));
  box = WaitForMessageBox(program->ProcessId(), L"The update server could not be reached.");
  ASSERT_NE(box, nullptr) << program->Log();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// The options dialog, opened from the editor's Tools menu: on its page of
// online updates "Check now" checks at once and waits, "Checking...", until
// the check has ended; with the server gone, the dialog tells that it could
// not be reached.
TEST_F(UpdateProgram, TheOptionsCheckNowWaitsForTheCheckAndTellsAServerThatCannotBeReached) {
  Serve("14_noupdate.php");
  std::unique_ptr<ProgramOnDocument> program = StartChecking(false);
  ASSERT_TRUE(program->Ready()) << program->Describe();
  ASSERT_NE(program->OpenEditor(), nullptr) << program->Describe();
  ASSERT_TRUE(GiveXFocus(program->MainWindow()));
  ASSERT_TRUE(XdoAndWait(L"key F10 t s"));
  constexpr wchar_t kOptions[] = L"TSettingsForm.UnicodeClass";
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    const std::vector<HWND> shown = VisibleWindowsOf(kOptions, program->ProcessId());
    dialog = shown.empty() ? nullptr : shown[0];
    return dialog != nullptr;
  }, kWait)) << program->Log();
  // "Online updates": the fourth node below "Features", from the tree.
  ASSERT_TRUE(GiveXFocus(dialog));
  ASSERT_TRUE(XdoAndWait(L"key Down Down Down Down"));
  HWND check = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HWND button : VisibleChildren(dialog, L"TUniButton"))
      if (TextOf(button) == L"Check &now") check = button;
    return check != nullptr;
  }, kWait));
  auto waits = [&] { return !IsWindowEnabled(check) && TextOf(check) == L"Checking..."; };
  auto ready = [&] { return IsWindowEnabled(check) && TextOf(check) == L"Check &now"; };
  const struct {
    const char* what;
    const wchar_t* message;
  } rows[] = {{"up to date", L"You have the latest version of Quillorymatic."},
              {"server stopped", L"The update server could not be reached."}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.message == rows[1].message) ASSERT_TRUE(server.Stop());
    ASSERT_TRUE(ClickButtonOf(kOptions, program->ProcessId(), L"Check now"));
    HWND box = WaitForMessageBox(program->ProcessId(), r.message);
    ASSERT_NE(box, nullptr) << program->Log();
    // The check ends after its message.
    EXPECT_TRUE(waits()) << Utf8(TextOf(check));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil(ready, kWait)) << Utf8(TextOf(check));
    // The message belonged to the dialog, which stays in front of the
    // editor it was opened over.
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }, kWait))
        << Utf8(ClassOf(GetForegroundWindow()));
  }
  EXPECT_NE(program->Log().find("Update: Error connecting to the server"), std::string::npos) << program->Log();
}

TEST_F(UpdateProgram, AConfirmedDownloadWithTheAnswersDigestStartsTheInstallerWhileTheProgramCloses) {
  Serve("5_getfile.php\r\nsha256:" + Sha256Hex(Sha256(setupBytes)) + "\r\n");
  std::unique_ptr<ProgramOnDocument> program = StartChecking();
  ASSERT_TRUE(program->Ready()) << program->Describe();
  ASSERT_TRUE(ClickButtonOf(L"TUpdateDlg.UnicodeClass", program->ProcessId(), L"Yes")) << program->Log();
  HWND main = program->MainWindow();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(main); }, kWait)) << "the program closes\n" << program->Log();
  ASSERT_TRUE(record.WaitFor("qyminst ")) << record.Lines();
  // One parameter: the setup program's path; the setup program it found is
  // the one the service named.
  EXPECT_NE(record.Lines().find("qyminst 1 " + Utf8Of(setup) + " sha256=" + Sha256Hex(Sha256(setupBytes))),
            std::string::npos)
      << record.Lines();
  EXPECT_EQ(server.Hits("/Quillorymatic.exe"), 1);
}

TEST_F(UpdateProgram, ASetupProgramWithAnotherDigestIsNotStartedAndTheUserIsTold) {
  Serve("5_getfile.php\r\nsha256:" + Sha256Hex(Sha256("the program the service named")) + "\r\n");
  std::unique_ptr<ProgramOnDocument> program = StartChecking();
  ASSERT_TRUE(program->Ready()) << program->Describe();
  ASSERT_TRUE(ClickButtonOf(L"TUpdateDlg.UnicodeClass", program->ProcessId(), L"Yes")) << program->Log();
  HWND box = WaitForMessageBox(program->ProcessId(), L"The downloaded update could not be verified.");
  ASSERT_NE(box, nullptr) << program->Log();
  EXPECT_EQ(server.Hits("/Quillorymatic.exe"), 1);
  EXPECT_EQ(GetFileAttributesW(setup.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing kept";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  // The program runs on; nothing was started.
  EXPECT_TRUE(IsWindow(program->MainWindow()));
  ASSERT_TRUE(program->Close());
  EXPECT_EQ(record.Lines().find("qyminst"), std::string::npos) << record.Lines();
}

TEST_F(UpdateProgram, ARefusedOfferMarksTheTitleOfThisVersion) {
  Serve("5_getfile_major.php\r\nsha256:" + Sha256Hex(Sha256(setupBytes)) + "\r\n");
  std::unique_ptr<ProgramOnDocument> program = StartChecking();
  ASSERT_TRUE(program->Ready()) << program->Describe();
  ASSERT_TRUE(ClickButtonOf(L"TUpdateDlg.UnicodeClass", program->ProcessId(), L"No, later")) << program->Log();
  EXPECT_TRUE(PumpUntil([&] { return TextOf(program->MainWindow()).find(L"(outdated version)") != std::wstring::npos; },
                        kWait))
      << Utf8Of(TextOf(program->MainWindow()));
  ASSERT_TRUE(program->Close());
  EXPECT_EQ(server.Hits("/Quillorymatic.exe"), 0);
  EXPECT_EQ(record.Lines().find("qyminst"), std::string::npos);
}

}  // namespace
}  // namespace qym::test
