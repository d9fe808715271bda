// Phrase files shared through a phrase server, in the real program under
// Wine with real X keys: the test phrase server runs on the loopback, the
// program's settings file puts its main file on that server (or lets
// discovery find it, in a network of the test's own), and what the
// program does is read back from the target typed into, the server's
// transcript and the file it holds. A phrase of the server's file expands;
// a phrase written in the editor goes back to the server; a user with read
// rights only is told the file is read only and changes nothing; a server
// that drops the connection and comes back is connected again; an upload
// the server refuses or loses keeps the edits, tells the user and reaches
// the server after the reconnect; a hostile
// server never hangs the typing or the program's end and never damages the
// cached copy; the password box answers a server that wants a password,
// and one that asks during the start holds neither the start nor the
// typing.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ini_document.h"
#include "base/text_convert.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "services/program_messages.h"
#include "support/hostile_phrase_files.h"
#include "support/phrase_server_process.h"
#include "tray_clicks.h"

namespace qym::test {
namespace {

using testing_support::TPhraseServerProcess;
using testing_support::TServerPlace;

constexpr DWORD kWait = 30000;

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh") && HasUnixTool(L"python3"); }

// The server's file in the program's stored form.
std::string ServerFile(const std::vector<HarnessPhrase>& phrases) {
  return testing::ArchiveOfPieces({{PhraseFileXml(phrases), 1}});
}

// The program's data folder (settings, the cached copies of server files).
std::wstring UserDataFolder() {
  wchar_t dir[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir);
  return std::wstring(dir) + L"\\Quillorymatic\\";
}

// Settings that put the main file on `server`; `network` adds keys of the
// "Network" section. Polls and retries are quick, so that a test waits
// less; discovery stays on the loopback.
std::string ServerSettings(const std::string& server, const std::string& network = {}) {
  return "[General]\r\nLocalOnly=0\r\n[Phrase File]\r\nPhraseFileType=1\r\nServerLocation=" + server +
         "\r\nLocationChanged=1\r\nDoUDPPoll=0\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\nWaitTimeout=300\r\n"
         "RetryConnect=300\r\nRetryRegister=300\r\n" +
         network;
}

// The text of a part of another process's status bar: the text is written
// into memory of that process and read from there.
std::wstring StatusPanelText(HWND bar, int part) {
  DWORD pid = 0;
  GetWindowThreadProcessId(bar, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return L"<the program cannot be read>";
  constexpr SIZE_T kChars = 1024;
  void* remote = VirtualAllocEx(process, nullptr, kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
  std::wstring text;
  DWORD_PTR length = 0, done = 0;
  if (remote && SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, WPARAM(part), 0, SMTO_NORMAL, 5000, &length) &&
      LOWORD(length) < kChars &&
      SendMessageTimeoutW(bar, SB_GETTEXTW, WPARAM(part), LPARAM(remote), SMTO_NORMAL, 5000, &done)) {
    std::vector<wchar_t> buffer(LOWORD(length) + 1);
    SIZE_T read = 0;
    if (ReadProcessMemory(process, remote, buffer.data(), buffer.size() * sizeof(wchar_t), &read))
      text.assign(buffer.data(), LOWORD(length));
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return text;
}

// quillorymatic.exe started as a user starts it, on the settings file
// given, with its log ("-debug"); ready once its keyboard hook is set and
// its start is over (a server that asks for the password meanwhile holds
// only its own connection).
class SharingProgram {
 public:
  explicit SharingProgram(const std::string& settings, const std::wstring& args = {})
      : settings_(settings), args_(args) {
    Start();
  }
  ~SharingProgram() { Close(); }

  void Start() {
    DeleteFileW(LogFile().c_str());
    process_ = std::make_unique<Process>(BinDir() + L"quillorymatic.exe", L"-debug " + args_);
    main_ = process_->Started() ? WaitForWindow(L"TqymMWnd4.UnicodeClass", process_->Id(), kWait) : nullptr;
    // Its start is over once the hook is set and its message loop answers.
    DWORD_PTR answer = 0;
    if (main_ && (!WaitForLog("Keyboard hook set") || !WaitForLog("Start-up: ready") ||
                  (!PasswordBox() && !SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer))))
      main_ = nullptr;
  }
  // Its password box, when it shows one.
  HWND PasswordBox() const {
    HWND box = FindWindowW(L"TPasswordForm.UnicodeClass", nullptr);
    DWORD pid = 0;
    if (box) GetWindowThreadProcessId(box, &pid);
    return box && IsWindowVisible(box) && pid == Id() ? box : nullptr;
  }
  bool Ready() const { return main_ != nullptr; }
  HWND Main() const { return main_; }
  DWORD Id() const { return process_->Id(); }
  static std::wstring LogFile() { return DesktopDir() + L"\\debug.txt"; }
  std::string Log() const { return ReadFileBytes(LogFile()); }
  bool WaitForLog(const std::string& text, DWORD ms = kWait) const {
    return PumpUntil([&] { return Log().find(text) != std::string::npos; }, ms);
  }
  size_t CountInLog(const std::string& text) const {
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // Ends the program as the user does; the milliseconds it took, -1 when
  // it had not ended after 20 s.
  double Close() {
    if (!process_) return 0;
    const double start = NowMs();
    if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
    main_ = nullptr;
    const bool ended = process_->WaitForExit(20000);
    const double took = NowMs() - start;
    process_.reset();
    return ended ? took : -1;
  }

  // The editor from the tray menu (its editor entry stands above "New
  // phrase from selected text" and "Exit"); answers the phrase tree.
  HWND OpenEditor() {
    if (!XdoAndWait(L"mousemove 300 200") || !PostMessageW(main_, WM_TrayIcon, 1, WM_RBUTTONUP)) return nullptr;
    if (!WaitForOtherWindow(Id(), main_) || !XdoAndWait(L"key Down Up Up Up Return")) return nullptr;
    if (!PumpUntil([&] { return IsWindowVisible(main_) && GetForegroundWindow() == main_; }, kWait)) return nullptr;
    return OneVisibleChild(main_, L"TDataStringTree");
  }
  // OK leaves the editor, which saves the files.
  bool LeaveEditor() { return PressOk() && PumpUntil([&] { return !IsWindowVisible(main_); }, kWait); }
  // The editor's OK clicked; the save it starts may still ask the user.
  bool PressOk() {
    for (HWND button : VisibleChildren(main_, L"TUniButton"))
      if (TextOf(button) == L"&OK") return ClickAt(CentreOf(button));
    return false;
  }

 private:
  UserSettingsFile settings_;
  std::wstring args_;
  std::unique_ptr<Process> process_;
  HWND main_ = nullptr;
};

// A new phrase in the main file (the tree's first row) written with real
// keys: its description, its autotext and its text. False when the editor
// gave no phrase frame for it.
bool WritePhrase(HWND main, HWND tree, const std::wstring& description, const std::wstring& autotext,
                 const std::wstring& text) {
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  HWND memo = nullptr;
  for (int attempt = 0; attempt < 3 && !memo; ++attempt) {
    if (!ClickAt({treeRect.left + 60, treeRect.top + 2 + 9})) return false;
    PumpUntil([&] { return GetForegroundWindow() == main; }, kWait);
    if (!XdoAndWait(L"key ctrl+n")) return false;
    memo = OneVisibleChild(main, L"TUniMemo", 4000);
  }
  if (!memo) return false;
  std::vector<HWND> edits = FrameEdits(main, tree);
  if (edits.size() < 2) return false;
  if (!XdoAndWait(L"type --delay 40 '" + description + L"'") ||
      !PumpUntil([&] { return TextOf(edits[0]) == description; }, kWait))
    return false;
  if (!ClickAt(CentreOf(edits[1])) || !XdoAndWait(L"type --delay 40 '" + autotext + L"'") ||
      !PumpUntil([&] { return TextOf(edits[1]) == autotext; }, kWait))
    return false;
  const auto clear = [&] { XdoAndWait(L"key ctrl+End shift+ctrl+Home BackSpace"); };
  return ClickAt(CentreOf(memo)) && TypeWithRetries(text, clear, [&] { return TextOf(memo) == text; }, PumpUntil, 60);
}

TEST(SharingProgram, AServerFilesPhraseExpandsAndAPhraseWrittenInTheEditorGoesToTheServer) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server("{}", ServerFile({{u"qsa", u"Shared text"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(TypeUntilItExpands(L"qsa", u"Shared text")) << program.Log() << server.Transcript();

  HWND tree = program.OpenEditor();
  ASSERT_NE(tree, nullptr) << "the editor";
  ASSERT_TRUE(WritePhrase(program.Main(), tree, L"Added", L"qad", L"Added in the editor"));
  ASSERT_TRUE(program.LeaveEditor());
  ASSERT_TRUE(PumpUntil([&] { return server.State("uploads") == 1; }, kWait)) << server.Transcript();
  const std::string document = testing::DocumentOfArchive(server.Store());
  EXPECT_NE(document.find(Base64Utf8(u"Added in the editor")), std::string::npos) << document;
  EXPECT_NE(document.find(Base64Utf8(u"Shared text")), std::string::npos) << document;
  EXPECT_TRUE(TypeUntilItExpands(L"qad", u"Added in the editor")) << program.Log();
  const std::string t = server.Transcript();
  for (const char* said : {"C TRYFILEMOD", "S 200 granted", "C UPDATEFILE", "C <stream", "C ENDFILEMOD"})
    EXPECT_NE(t.find(said), std::string::npos) << said << "\n" << t;
  ASSERT_GE(program.Close(), 0);
  // Started again, the program takes the file from the server.
  program.Start();
  ASSERT_TRUE(program.Ready()) << program.Log();
  EXPECT_TRUE(TypeUntilItExpands(L"qad", u"Added in the editor")) << program.Log() << server.Transcript();
}

TEST(SharingProgram, AUserWithReadRightsOnlyIsToldTheFileIsReadOnlyAndChangesNothing) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server(R"({"users": {"*": {"write": false, "config": false}}})",
                              ServerFile({{u"qsa", u"Shared text"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(TypeUntilItExpands(L"qsa", u"Shared text")) << program.Log() << server.Transcript();
  ASSERT_TRUE(PumpUntil([&] { return server.Transcript().find("S 212 read only") != std::string::npos; }, kWait));

  HWND tree = program.OpenEditor();
  ASSERT_NE(tree, nullptr) << "the editor";
  // The editor's status bar says so for the main file, selected at the
  // start.
  HWND status = OneVisibleChild(program.Main(), L"TUniStatusBar");
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return StatusPanelText(status, 0) == L"Read only"; }, kWait))
      << Utf8Of(StatusPanelText(status, 0));
  // A new phrase is refused: no phrase frame comes.
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  ASSERT_TRUE(ClickAt({treeRect.left + 60, treeRect.top + 2 + 9}));
  ASSERT_TRUE(XdoAndWait(L"key ctrl+n"));
  EXPECT_EQ(OneVisibleChild(program.Main(), L"TUniMemo", 2000), nullptr);
  ASSERT_TRUE(program.LeaveEditor());
  ASSERT_GE(program.Close(), 0);
  EXPECT_EQ(server.State("uploads"), 0);
  EXPECT_EQ(server.Transcript().find("C UPDATEFILE"), std::string::npos);
}

TEST(SharingProgram, AServerThatDropsTheConnectionAndComesBackIsConnectedAgain) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server("{}", ServerFile({{u"qsa", u"Shared text"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(program.WaitForLog("Network -> Loading file finished")) << program.Log();
  ASSERT_TRUE(TypeUntilItExpands(L"qsa", u"Shared text")) << program.Log();
  ASSERT_EQ(server.Command("pause"), "ok");
  ASSERT_TRUE(program.WaitForLog("Network -> Disconnected")) << program.Log();
  // Meanwhile the copy kept when the connection ended serves.
  EXPECT_TRUE(TypeUntilItExpands(L"qsa", u"Shared text")) << program.Log();
  ASSERT_EQ(server.Command("resume"), "ok");
  ASSERT_TRUE(PumpUntil([&] { return program.CountInLog("Network -> Connected") >= 2; }, kWait)) << program.Log();
  EXPECT_TRUE(PumpUntil([&] { return server.State("clients") == 1; }, kWait));
  EXPECT_TRUE(TypeUntilItExpands(L"qsa", u"Shared text")) << program.Log();
}

// A hostile server behind an included file: typing goes on (a phrase of
// the main file expands at once), the cached copy of the server's file stays
// as it was, and the program ends within 5 s.
class HostileServer : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileServer, NeverHangsTheTypingNorTheEndNorDamagesTheCachedCopy) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  const char* mode = GetParam();
  {
    TPhraseServerProcess server(std::string(R"({"hostile": ")") + mode + "\"}", ServerFile({{u"qsa", u"Shared"}}));
    ASSERT_TRUE(server.Started()) << server.Describe();
    const std::string cached = ServerFile({{u"qca", u"From the cache"}});
    const std::wstring cache = UserDataFolder() + L"networkcache-127.0.0.1-" + std::to_wstring(server.Port()) + L".qyb";
    CreateDirectoryW(UserDataFolder().c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(cache, cached));
    const std::wstring mainFile = TempFileName(L"hostile-main.xml");
    const std::string address = server.Address();
    ASSERT_TRUE(WriteFileBytes(mainFile, PhraseFileXml({{u"qlo", u"Typed meanwhile"}},
                                                       "<file><server>" + Base64Utf8(std::u16string(address.begin(), address.end())) +
                                                           "</server>\r\n<network>1</network>\r\n</file>\r\n")));
    {
      // The default read time-out (30 s): nothing the program does waits
      // for it.
      SharingProgram program("[General]\r\nLocalOnly=0\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\n",
                             L"\"-open=" + mainFile + L"\"");
      ASSERT_TRUE(program.Ready()) << program.Log();
      ASSERT_TRUE(PumpUntil([&] { return server.State("sessions") >= 1; }, kWait));
      if (std::string(mode) == "garbage_file") {
        // A file that arrives whole but cannot be read is damaged, and the
        // program says so in its box, which comes to the front; the user
        // closes it and types on.
        const HWND box = WaitForBox(L"Error", program.Id(), kWait);
        ASSERT_NE(box, nullptr) << program.Log();
        EXPECT_NE(TextOf(GetDlgItem(box, 0xFFFF)).find(L"damaged"), std::wstring::npos)
            << Utf8Of(TextOf(GetDlgItem(box, 0xFFFF)));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box); }, kWait));
      }
      // (A first key typed while the target comes to the front may reach
      // the program before it knows the target: typed again then.)
      const double start = NowMs();
      EXPECT_TRUE(TypeUntilItExpands(L"qlo", u"Typed meanwhile", 3)) << program.Log();
      EXPECT_LT(NowMs() - start, 15000);
      const double took = program.Close();
      EXPECT_GE(took, 0);
      EXPECT_LT(took, 5000);
    }
    EXPECT_EQ(ReadFileBytes(cache), cached);
    DeleteFileW(cache.c_str());
    DeleteFileW(mainFile.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, HostileServer,
                         ::testing::Values("huge_length", "endless_line", "silence", "garbage", "short_file",
                                           "garbage_file"),
                         [](const auto& info) { return std::string(info.param); });

// Types the password into the program's password box and presses Return,
// until the server took it (the box comes again after a password the
// server refused, when a key went astray: typed at most three times).
bool AnswerPasswordBox(const SharingProgram& program, const TPhraseServerProcess& server, const std::wstring& password) {
  const auto accepted = [&] { return server.Transcript().find("S 200 password accepted") != std::string::npos; };
  for (int attempt = 0; attempt < 3 && !accepted(); ++attempt) {
    HWND box = nullptr, edit = nullptr;
    if (!PumpUntil(
            [&] {
              box = program.PasswordBox();
              for (HWND child : box ? VisibleChildren(box, L"TUniEdit") : std::vector<HWND>{}) edit = child;
              return edit != nullptr;
            },
            kWait))
      return false;
    if (!GiveXFocus(box) || !ClickAt(CentreOf(edit)) || !XdoAndWait(L"type --delay 60 " + password) ||
        !XdoAndWait(L"key Return"))
      return false;
    PumpUntil([&] { return accepted() || server.Transcript().find("S 403") != std::string::npos; }, kWait);
  }
  return accepted();
}

TEST(SharingProgram, TheServersPasswordIsAskedForInThePasswordBox) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server(R"({"passmode": 241, "users": {"*": {"write": true, "password": "Sesam7"}}})",
                              ServerFile({{u"qsa", u"Behind the password"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(AnswerPasswordBox(program, server, L"Sesam7")) << server.Transcript() << program.Log();
  EXPECT_TRUE(TypeUntilItExpands(L"qsa", u"Behind the password")) << program.Log();
}

// Notepad put where the password box, in the middle of the screen, leaves
// it free, and clicked into as the user turns to it: keys typed now reach
// it, with the program's box still up.
bool TurnToNotepad(const Notepad& notepad) {
  SetWindowPos(notepad.Window(), nullptr, 0, 0, 420, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  return PumpUntil([&] { return ClickAt({60, 160}) && WaitForKeysTo(notepad.Window(), 3000); }, kWait);
}

// A server that asks for the password while the program starts holds
// neither the start nor the typing: the start ends, and a phrase of the
// local main file expands in notepad while the password box of the server
// file it includes waits unanswered; the password typed into the box then
// connects that file.
TEST(SharingProgram, APasswordAskedForAtTheStartHoldsNeitherTheStartNorTheOtherFiles) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server(R"({"passmode": 241, "users": {"*": {"write": true, "password": "Sesam7"}}})",
                              ServerFile({{u"qsa", u"Behind the password"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::wstring mainFile = TempFileName(L"password-main.xml");
  const std::string address = server.Address();
  ASSERT_TRUE(WriteFileBytes(mainFile, PhraseFileXml({{u"qlo", u"Typed meanwhile"}},
                                                     "<file><server>" +
                                                         Base64Utf8(std::u16string(address.begin(), address.end())) +
                                                         "</server>\r\n<network>1</network>\r\n</file>\r\n")));
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  {
    SharingProgram program("[General]\r\nLocalOnly=0\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\n",
                           L"\"-open=" + mainFile + L"\"");
    // The start is over although the server asked for the password.
    ASSERT_TRUE(program.Ready()) << "the start did not end; password box "
                                 << (program.PasswordBox() ? "shown" : "not shown") << "\n"
                                 << server.Transcript() << program.Log();
    ASSERT_TRUE(PumpUntil([&] { return program.PasswordBox() != nullptr; }, kWait))
        << server.Transcript() << program.Log();
    // Typing goes on meanwhile, in another program than the box.
    const auto typed = [&] { return notepad.Text().ends_with(L"Typed meanwhile "); };
    ASSERT_TRUE(TurnToNotepad(notepad)) << KeyboardReport();
    EXPECT_TRUE(TypeWithRetries(L"qlo ", [&] { notepad.SetText(u""); }, typed)) << notepad.Describe() << program.Log();
    ASSERT_NE(program.PasswordBox(), nullptr) << "the password box went without an answer\n" << program.Log();
    EXPECT_EQ(server.Transcript().find("S 200 password accepted"), std::string::npos);
    // Answered, the box connects the server's file.
    ASSERT_TRUE(AnswerPasswordBox(program, server, L"Sesam7")) << server.Transcript() << program.Log();
    const auto expanded = [&] { return notepad.Text().ends_with(L"Behind the password "); };
    ASSERT_TRUE(TurnToNotepad(notepad)) << KeyboardReport();
    EXPECT_TRUE(TypeWithRetries(L"qsa ", [&] { notepad.SetText(u""); }, expanded)) << notepad.Describe()
                                                                                      << program.Log();
  }
  DeleteFileW(mainFile.c_str());
}

// Discovery on the settings' own ports and broadcast address: a main file
// whose place the user never chose asks on the loopback's broadcast
// address (of the test's own network, below) and moves to the server that
// answers, not to one that names another address than its own.
std::string DiscoverySettings(const TPhraseServerProcess& server, int listenPort) {
  return "[General]\r\nLocalOnly=0\r\nListenUDPPort=" + std::to_string(listenPort) +
         "\r\nServerUDPPort=" + std::to_string(server.UdpPort()) +
         "\r\n[Phrase File]\r\nLocationChanged=0\r\nDoUDPPoll=1\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\n"
         "UdpTimeout=300\r\nWaitTimeout=300\r\nRetryConnect=300\r\n";
}

// A UDP port that no program of the machine holds now, as the system hands
// it out: the tests of other runs on the machine (other Wine prefixes count
// their process ids and ticks alike) take theirs the same way. 0 when the
// system gives none.
int SomeListenPort() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  int port = 0;
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s != INVALID_SOCKET) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    int length = sizeof at;
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) == 0)
      port = ntohs(at.sin_port);
    closesocket(s);
  }
  WSACleanup();
  return port;
}

// The program's question whether a file moves to a server discovery found
// (a question form with the found server's caption); null when none came
// within `ms`.
HWND FoundServerQuestion(const SharingProgram& program, DWORD ms = kWait) {
  HWND box = nullptr;
  PumpUntil(
      [&] {
        box = WaitForWindow(L"ExMsgForm.UnicodeClass", program.Id(), 50);
        return box && IsWindowVisible(box) && TextOf(box) == L"Phrase server found";
      },
      ms);
  return box && TextOf(box) == L"Phrase server found" ? box : nullptr;
}

// The text of a message box.
std::wstring MessageOf(HWND box) { return TextOf(GetDlgItem(box, 0xFFFF)); }

// The text of a question form.
std::wstring QuestionOf(HWND form) {
  std::wstring text;
  for (HWND label : VisibleChildren(form, L"TUniLabel")) text += TextOf(label);
  return text;
}

// Presses a button of a window with the mouse, as the user does (the
// click on a window that did not have the keyboard may only activate it:
// then the space bar presses the button it focused), and waits until the
// window has gone.
bool PressedAndGone(HWND window, HWND button) {
  return button && qym::test::PressButton(window, button) &&
         PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, kWait);
}

// Presses a button of a message box, as the user does.
bool PressButton(HWND box, int id) { return PressedAndGone(box, GetDlgItem(box, id)); }

// Presses a button of a question form, by its caption, as the user does.
bool PressButton(HWND form, const std::wstring& caption) {
  HWND button = nullptr;
  for (HWND child : VisibleChildren(form, L"TUniButton"))
    if (TextOf(child) == caption) button = child;
  return PressedAndGone(form, button);
}

// A message box of the program whose text holds `text`; null when none
// came within `ms`.
HWND BoxSaying(const SharingProgram& program, const std::wstring& text, DWORD ms = kWait) {
  HWND box = nullptr;
  PumpUntil(
      [&] {
        for (HWND w : VisibleWindowsOf(L"#32770", program.Id()))
          if (MessageOf(w).find(text) != std::wstring::npos) box = w;
        return box != nullptr;
      },
      ms);
  return box;
}

// A save the server does not confirm is no save: the server refuses one
// upload and drops the connection during the next; each time the user is
// told which file, which server and why, the edits stay in the program,
// and once the connection is back the server holds them.
TEST(SharingProgram, EditsTheServerRefusedOrLostStayAreToldAndReachTheServerAfterTheReconnect) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  TPhraseServerProcess server("{}", ServerFile({{u"qsa", u"Shared text"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(program.WaitForLog("Network -> Loading file finished")) << program.Log();
  const int ok = IDOK;
  // The editor from the tray menu; once more when a busy machine let the
  // menu's keys go astray, or the editor came without the focus.
  const auto openEditor = [&]() -> HWND {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (HWND tree = program.OpenEditor()) return tree;
      if (IsWindowVisible(program.Main()) && GiveXFocus(program.Main()) &&
          PumpUntil([&] { return GetForegroundWindow() == program.Main(); }, kWait))
        return OneVisibleChild(program.Main(), L"TDataStringTree");
      XdoAndWait(L"key Escape");
    }
    return nullptr;
  };

  // The first upload is refused.
  ASSERT_EQ(server.Command(R"(set {"next_upload": "refuse"})"), "ok");
  HWND tree = openEditor();
  ASSERT_NE(tree, nullptr) << "the editor\n" << program.Log();
  ASSERT_TRUE(WritePhrase(program.Main(), tree, L"Refused once", L"qrf", L"Kept after a refusal"));
  ASSERT_TRUE(program.PressOk());
  HWND box = BoxSaying(program, L"was not saved on the phrase server");
  ASSERT_NE(box, nullptr) << program.Log() << server.Transcript();
  std::string said = Utf8Of(MessageOf(box));
  EXPECT_NE(said.find(server.Address()), std::string::npos) << said;
  EXPECT_NE(said.find("refused"), std::string::npos) << said;
  EXPECT_NE(server.Transcript().find("S 403 upload refused"), std::string::npos) << server.Transcript();
  EXPECT_EQ(server.State("uploads"), 0);
  ASSERT_TRUE(PressButton(box, ok));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(program.Main()); }, kWait)) << "the editor stayed open";
  EXPECT_TRUE(TypeUntilItExpands(L"qrf", u"Kept after a refusal")) << program.Log();
  // The output has ended before the editor is typed into again.
  ASSERT_TRUE(program.WaitForLog("Paste finished in")) << program.Log();

  // The next upload loses its connection before the server answers (the
  // edits kept may have gone with a save meanwhile).
  ASSERT_EQ(server.Command(R"(set {"next_upload": "drop"})"), "ok");
  const long uploadsBefore = server.State("uploads");
  tree = openEditor();
  ASSERT_NE(tree, nullptr) << "the editor\n" << program.Log();
  ASSERT_TRUE(WritePhrase(program.Main(), tree, L"Dropped once", L"qdr", L"Kept after a lost connection"));
  ASSERT_TRUE(program.PressOk());
  box = BoxSaying(program, L"was not saved on the phrase server");
  ASSERT_NE(box, nullptr) << program.Log() << server.Transcript();
  said = Utf8Of(MessageOf(box));
  EXPECT_NE(said.find(server.Address()), std::string::npos) << said;
  EXPECT_NE(said.find("connection ended"), std::string::npos) << said;
  ASSERT_TRUE(PressButton(box, ok));
  EXPECT_NE(server.Transcript().find("S <connection dropped before the answer>"), std::string::npos)
      << server.Transcript();

  // The connection comes back: the server's copy is still the one the
  // edits were made on, so they go to it.
  ASSERT_TRUE(PumpUntil([&] { return server.State("uploads") > uploadsBefore; }, kWait))
      << program.Log() << server.Transcript();
  const std::string document = testing::DocumentOfArchive(server.Store());
  for (const char16_t* text : {u"Shared text", u"Kept after a refusal", u"Kept after a lost connection"})
    EXPECT_NE(document.find(Base64Utf8(text)), std::string::npos) << WideStringToUTF8(text) << "\n"
                                                                   << document;
  EXPECT_TRUE(TypeUntilItExpands(L"qdr", u"Kept after a lost connection")) << program.Log();
  EXPECT_TRUE(VisibleWindowsOf(L"#32770", program.Id()).empty()) << "no other question";
}

// ------------------------------------------------ in a network of its own
//
// Every test that sends or hears discovery runs in a network of the test's
// own (scripts/in-own-network.sh, one for each test): its questions and
// the answers to them reach no other program of the machine, and no other
// test's server answers them. The program is at 10.231.7.1, the other
// machines of the network at 10.231.7.2 (a phrase server) and 10.231.7.66
// (a machine that answers what it should not), in a namespace of their own
// at the other end of a virtual cable; the network's loopback is its own
// too.
struct OwnNetwork {
  std::string own, peer, other, peerNamespace;
  std::string problem;
};

OwnNetwork TheOwnNetwork() {
  OwnNetwork network;
  wchar_t value[512] = {};
  if (GetEnvironmentVariableW(L"QYM_OWN_NETWORK", value, 512) > 0) {
    std::istringstream words(Utf8Of(value));
    words >> network.own >> network.peer >> network.other >> network.peerNamespace;
  }
  if (network.peerNamespace.empty()) {
    wchar_t problem[512] = {};
    GetEnvironmentVariableW(L"QYM_OWN_NETWORK_PROBLEM", problem, 512);
    network.problem = problem[0] ? "no network of its own: " + Utf8Of(problem)
                                 : "runs only in a network of its own (scripts/in-own-network.sh)";
  }
  return network;
}

// A test phrase server on `host`, a machine of the other end of the cable,
// answering discovery on the program's default server port.
std::unique_ptr<TPhraseServerProcess> PeerServer(const OwnNetwork& network, const std::string& host,
                                                 const std::string& extra, const std::string& file) {
  const std::string config = "{\"host\": \"" + host + "\", \"udp_bind\": \"0.0.0.0\", \"udp_port\": 1037, " +
                             "\"udp_from\": \"10.231.7.\"" + extra + "}";
  return std::make_unique<TPhraseServerProcess>(config, file,
                                                TServerPlace{host, "ip netns exec " + network.peerNamespace + " python3"});
}

// From the machine at `from`: `count` datagrams "i_am_on:<address>", one
// every 100 ms, to the program's default listen port (its own address and
// the network's broadcast address). True once all went.
bool SendAnswersNobodyAskedFor(const OwnNetwork& network, const std::string& from, const std::string& address,
                               int count) {
  const std::string script =
      "import socket, time\n"
      "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
      "s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)\n"
      "s.bind(('" + from + "', 0))\n"
      "for i in range(" + std::to_string(count) + "):\n"
      "    for text in ('i_am_on:" + address + "', 'i_am_on:" + address + ";0123456789abcdef'):\n"
      "        for to in ('" + network.own + "', '10.231.7.255'):\n"
      "            s.sendto(text.encode(), (to, 1036))\n"
      "    time.sleep(0.1)\n";
  const std::optional<UnixRun> run =
      RunUnixScript("ip netns exec " + network.peerNamespace + " python3 -c " + testing_support::ShellQuoted(script),
                    kWait);
  return run && run->exitCode == 0;
}

// The main file's server as the settings file the program wrote names it.
std::string ServerLocationOf(const std::string& settings) {
  return WideStringToUTF8(
      TIniDocument::FromBytes(settings, CP_ACP).Find(u"Phrase File", u"ServerLocation").value_or(u"<none>"));
}

TEST(OwnNetworkDiscovery, AWaitingMainFileMovesToTheServerThatAnswersTheBroadcastOnceTheUserAgrees) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  if (const std::string problem = TheOwnNetwork().problem; !problem.empty()) GTEST_SKIP() << problem;
  TPhraseServerProcess server("{}", ServerFile({{u"qdi", u"Found by discovery"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  const int listenPort = SomeListenPort();
  ASSERT_NE(listenPort, 0) << "the system gave no free UDP port";
  SharingProgram program(DiscoverySettings(server, listenPort));
  ASSERT_TRUE(program.Ready()) << program.Log();
  HWND box = FoundServerQuestion(program);
  ASSERT_NE(box, nullptr) << program.Log() << server.Transcript();
  EXPECT_NE(Utf8Of(QuestionOf(box)).find(server.Address()), std::string::npos) << Utf8Of(QuestionOf(box));
  EXPECT_EQ(server.State("sessions"), 0);
  ASSERT_TRUE(PressButton(box, L"&Yes"));
  ASSERT_TRUE(program.WaitForLog("OnServerFound: " + server.Address())) << program.Log() << server.Transcript();
  EXPECT_TRUE(TypeUntilItExpands(L"qdi", u"Found by discovery")) << program.Log() << server.Transcript();
  EXPECT_NE(server.Transcript().find(" U where_are_you:"), std::string::npos);
}

// The question comes whenever the discovery hears the server, likely while
// the user types into another program: what the user goes on typing, a
// sentence with every letter ("y" of Yes and "n" of No among them), stays
// with that program, and nothing answers the question but the user turning
// to it.
TEST(OwnNetworkDiscovery, KeysTypedOnThroughTheFoundServerQuestionNeitherAnswerItNorGetLost) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  if (const std::string problem = TheOwnNetwork().problem; !problem.empty()) GTEST_SKIP() << problem;
  // The server answers no discovery until the user types.
  TPhraseServerProcess server(R"({"udp_from": "none"})", ServerFile({{u"qdt", u"Found while typing"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  const int listenPort = SomeListenPort();
  ASSERT_NE(listenPort, 0) << "the system gave no free UDP port";
  SharingProgram program(DiscoverySettings(server, listenPort));
  ASSERT_TRUE(program.Ready()) << program.Log();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(WaitForXFocus(notepad.Window(), kWait)) << KeyboardReport();
  // One run of keys with no pause, 13 s long: the question comes within a
  // second or two of the server's answering.
  std::wstring typed;
  for (int i = 0; i < 4; ++i) typed += L"the quick brown fox jumps over the lazy dog, yes or no. ";
  ASSERT_TRUE(XType(typed, 60));
  ASSERT_TRUE(PumpUntil([&] { return notepad.Contents().size() >= 10; }, kWait)) << KeyboardReport();
  ASSERT_EQ(server.Command(R"(set {"udp_from": "127."})"), "ok");
  HWND box = FoundServerQuestion(program);
  ASSERT_NE(box, nullptr) << program.Log() << server.Transcript();
  const size_t typedWhenShown = notepad.Contents().size();
  ASSERT_TRUE(WaitForUnixTools(120000));
  EXPECT_LT(typedWhenShown, typed.size()) << "the question came only after the typing";
  EXPECT_TRUE(notepad.WaitWhileChanging(std::u16string(typed.begin(), typed.end()), 2000))
      << Utf8Of(std::wstring(notepad.Text())) << "\n" << program.Log();
  EXPECT_TRUE(IsWindowVisible(box)) << "a typed key answered the question\n" << program.Log();
  EXPECT_EQ(server.State("sessions"), 0) << server.Transcript();
  // The user turns to it and refuses: the file stays where it was.
  ASSERT_TRUE(PressButton(box, L"&No"));
  EXPECT_EQ(server.State("sessions"), 0) << server.Transcript();
}

TEST(OwnNetworkDiscovery, AnAnswerNamingAnotherAddressThanItsOwnMovesNothing) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  if (const std::string problem = TheOwnNetwork().problem; !problem.empty()) GTEST_SKIP() << problem;
  TPhraseServerProcess liar(R"({"udp_answer": "i_am_on:127.0.0.5:{port}"})", ServerFile({{u"qli", u"Lured"}}));
  ASSERT_TRUE(liar.Started()) << liar.Describe();
  const int listenPort = SomeListenPort();
  ASSERT_NE(listenPort, 0) << "the system gave no free UDP port";
  SharingProgram program(DiscoverySettings(liar, listenPort));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(PumpUntil([&] { return program.CountInLog("Discovery answer ignored") >= 3; }, kWait))
      << program.Log() << liar.Transcript();
  EXPECT_EQ(program.Log().find("OnServerFound"), std::string::npos);
  EXPECT_EQ(liar.State("sessions"), 0);
}

// The program on its own network settings (discovery on the whole network,
// its own UDP ports).
TEST(OwnNetworkDiscovery, AnswersNobodyAskedForAndForgedAnswersMoveNothing) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  const OwnNetwork network = TheOwnNetwork();
  if (!network.problem.empty()) GTEST_SKIP() << network.problem;
  const auto chosen = PeerServer(network, network.peer, "", ServerFile({{u"qcn", u"The chosen server's"}}));
  ASSERT_TRUE(chosen->Started()) << chosen->Describe();
  // The other machine runs a phrase server too, and answers the question
  // as old servers do, without its token.
  const auto other = PeerServer(network, network.other, ", \"udp_old\": true", ServerFile({{u"qat", u"Taken over"}}));
  ASSERT_TRUE(other->Started()) << other->Describe();
  const std::string forged = other->Address();
  SharingProgram program("[General]\r\nLocalOnly=0\r\n[Phrase File]\r\nPhraseFileType=1\r\nServerLocation=" +
                         chosen->Address() +
                         "\r\nLocationChanged=1\r\n[Network]\r\nWaitTimeout=300\r\nRetryConnect=300\r\n"
                         "RetryRegister=300\r\n");
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(TypeUntilItExpands(L"qcn", u"The chosen server's")) << program.Log() << chosen->Transcript();

  // Connected, nothing waits for a server: answers find nobody listening
  // (the ones sent while the program still waited for its connection at
  // the start were ignored as below).
  const size_t linesBefore = program.CountInLog("Discovery answer");
  ASSERT_TRUE(SendAnswersNobodyAskedFor(network, network.other, forged, 10));
  EXPECT_EQ(program.CountInLog("Discovery answer"), linesBefore) << program.Log();

  // The chosen server goes away: the file waits, the program asks, the
  // other machine answers in the old form and sends answers of its own.
  ASSERT_EQ(chosen->Command("pause"), "ok");
  ASSERT_TRUE(program.WaitForLog("Network -> Disconnected")) << program.Log();
  ASSERT_TRUE(SendAnswersNobodyAskedFor(network, network.other, forged, 30));
  ASSERT_TRUE(PumpUntil(
      [&] { return program.CountInLog("Discovery answer without its question's token ignored: " + forged) >= 2; },
      kWait))
      << program.Log() << other->Transcript();
  EXPECT_GE(program.CountInLog("Discovery answer ignored: \"" + forged + "\" its token is of no question out"), 1u)
      << program.Log();
  // The question went out by the program's own address, with its token.
  EXPECT_NE(other->Transcript().find(";"), std::string::npos) << other->Transcript();
  EXPECT_NE(other->Transcript().find(" from " + network.own + ":1036"), std::string::npos) << other->Transcript();

  // The chosen server comes back and serves the file again.
  ASSERT_EQ(chosen->Command("resume"), "ok");
  ASSERT_TRUE(PumpUntil([&] { return program.CountInLog("Network -> Connected") >= 2; }, kWait)) << program.Log();
  EXPECT_TRUE(TypeUntilItExpands(L"qcn", u"The chosen server's")) << program.Log();
  ASSERT_GE(program.Close(), 0);
  EXPECT_EQ(other->State("sessions"), 0) << other->Transcript();
  EXPECT_EQ(program.Log().find("OnServerFound"), std::string::npos);
  EXPECT_EQ(ServerLocationOf(ReadFileBytes(UserSettingsFile::DefaultPath())), chosen->Address());
}

TEST(OwnNetworkDiscovery, AFoundServerIsUsedOnlyOnceTheUserAgreesAndThePasswordBoxNamesIt) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  const OwnNetwork network = TheOwnNetwork();
  if (!network.problem.empty()) GTEST_SKIP() << network.problem;
  const auto server = PeerServer(network, network.peer,
                                 ", \"passmode\": 241, \"users\": {\"*\": {\"write\": true, \"password\": \"Sesam7\"}}",
                                 ServerFile({{u"qfd", u"Found and agreed to"}}));
  ASSERT_TRUE(server->Started()) << server->Describe();
  // A main file whose place the user never chose waits for a server.
  SharingProgram program(
      "[General]\r\nLocalOnly=0\r\n[Phrase File]\r\nLocationChanged=0\r\nDoUDPPoll=1\r\n[Network]\r\n"
      "WaitTimeout=300\r\nRetryConnect=300\r\n");
  ASSERT_TRUE(program.Ready()) << program.Log();
  HWND box = FoundServerQuestion(program);
  ASSERT_NE(box, nullptr) << program.Log() << server->Transcript();
  const std::string question = Utf8Of(QuestionOf(box));
  EXPECT_NE(question.find(server->Address()), std::string::npos) << question;
  // Nothing went to the server before the user agreed.
  EXPECT_EQ(server->State("sessions"), 0);
  ASSERT_TRUE(PressButton(box, L"&Yes"));

  HWND passwordBox = nullptr, edit = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        passwordBox = FindWindowW(L"TPasswordForm.UnicodeClass", nullptr);
        for (HWND child : passwordBox && IsWindowVisible(passwordBox) ? VisibleChildren(passwordBox, L"TUniEdit")
                                                                      : std::vector<HWND>{})
          edit = child;
        return edit != nullptr;
      },
      kWait))
      << program.Log() << server->Transcript();
  std::string prompt;
  for (HWND label : VisibleChildren(passwordBox, L"TUniLabel")) prompt += Utf8Of(TextOf(label));
  EXPECT_NE(prompt.find("Server: " + server->Address()), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Phrase file: "), std::string::npos) << prompt;
  ASSERT_TRUE(GiveXFocus(passwordBox));
  ASSERT_TRUE(ClickAt(CentreOf(edit)));
  ASSERT_TRUE(XdoAndWait(L"type --delay 60 Sesam7"));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return server->Transcript().find("S 200 password accepted") != std::string::npos; },
                        kWait))
      << server->Transcript();
  EXPECT_TRUE(TypeUntilItExpands(L"qfd", u"Found and agreed to")) << program.Log() << server->Transcript();
}

}  // namespace
}  // namespace qym::test

namespace qym::test {
namespace {

// A new folder of its own under /tmp (mktemp): a name made of the Windows
// process id and the tick count is not, since every Wine prefix counts its
// process ids alike. Empty when none could be made.
std::string NewUnixTempFolder(const std::wstring& prefix) {
  const std::optional<UnixRun> made = RunUnixCommand(L"mktemp -d /tmp/" + prefix + L".XXXXXX", 20000);
  if (!made || made->exitCode != 0) return {};
  std::string folder = made->output;
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
  return folder.find('\'') == std::string::npos ? folder : std::string();
}

// The program in a Wine prefix of its own on the same X display (a second
// user's machine): made, started and ended through the shell, its files in
// a folder under /tmp that this test reads as Z:\tmp\... . Its target
// records what it receives in a file; real X keys reach it once the X
// focus is on it.
class OtherMachine {
 public:
  explicit OtherMachine(const std::string& settings)
      : unix_(NewUnixTempFolder(L"qym-other-machine")), folder_(WindowsPath(unix_)) {
    if (unix_.empty()) return;
    WriteFileBytes(folder_ + L"\\config6.ini", settings);
    const std::string bin = Utf8Of(UnixPathOf(BinDir()));
    const std::string prefix = unix_ + "/prefix";
    const std::string script =
        "export WINEPREFIX='" + prefix +
        "' WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='\n"
        "mkdir -p \"$WINEPREFIX\"\n"
        "wineserver -p </dev/null >/dev/null 2>&1\n"
        "wineboot -i </dev/null >/dev/null 2>&1\n"
        "wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /d N /f >/dev/null 2>&1\n"
        "for d in \"$WINEPREFIX\"/drive_c/users/*/*; do if [ -L \"$d\" ]; then rm -f \"$d\"; mkdir -p \"$d\"; fi; done\n"
        "user=\"$WINEPREFIX/drive_c/users/$(id -un)\"\n"
        "data=\"$user/AppData/Roaming\"\n"
        "mkdir -p \"$data/Quillorymatic\" && cp '" + unix_ + "/config6.ini' \"$data/Quillorymatic/\"\n"
        "echo \"$user/Desktop\" > '" + unix_ + "/desktop'\n"
        "cd '" + bin + "'\n"
        "wine ./quillorymatic.exe -debug </dev/null >/dev/null 2>&1 &\n"
        "wine ./paste_target.exe 'record=" + Utf8Of(folder_) + "\\received.txt' 'title=Other machine target' "
        "</dev/null >/dev/null 2>&1 &\n"
        // Told to end by a file, or after ten minutes whatever happens.
        "for i in $(seq 1 1200); do [ -e '" + unix_ + "/stop' ] && break; sleep 0.5; done\n"
        "wineserver -k >/dev/null 2>&1\n"
        "wineserver -w >/dev/null 2>&1\n"
        "rm -rf \"$WINEPREFIX\"\n"
        ": > '" + unix_ + "/ended'\n";
    WriteFileBytes(folder_ + L"\\machine.sh", script);
    started_ = RunUnixScript("nohup sh '" + unix_ + "/machine.sh' >/dev/null 2>&1 </dev/null &", 20000).has_value();
  }
  ~OtherMachine() {
    if (unix_.empty()) return;
    WriteFileBytes(folder_ + L"\\stop", "");
    PumpUntil([&] { return GetFileAttributesW((folder_ + L"\\ended").c_str()) != INVALID_FILE_ATTRIBUTES; }, 120000);
    RunUnixScript("rm -rf '" + unix_ + "'", 20000);
  }

  bool Started() const { return started_; }
  // Its debug log.
  std::string Log() const {
    std::string desktop = ReadFileBytes(folder_ + L"\\desktop");
    while (!desktop.empty() && (desktop.back() == '\n' || desktop.back() == '\r')) desktop.pop_back();
    return desktop.empty() ? std::string() : ReadFileBytes(WindowsPath(desktop) + L"\\debug.txt");
  }
  bool WaitForLog(const std::string& text, DWORD ms) const {
    return PumpUntil([&] { return Log().find(text) != std::string::npos; }, ms);
  }
  std::string Received() const { return ReadFileBytes(folder_ + L"\\received.txt"); }
  // Types the autotext and a blank into its target until the target shows
  // the phrase (at most `attempts` times, 5 s each).
  bool TypeUntilItExpands(const std::wstring& autotext, const std::string& phrase, int attempts = 5) const {
    for (int attempt = 0; attempt < attempts; ++attempt) {
      // The X focus, then a click into its edit: the other Wine takes a
      // window to the front on a click (a window without a window manager
      // is not activated by the focus alone).
      if (!RunXdotool(L"search --sync --onlyvisible --name '^Other machine target$' windowfocus --sync "
                      L"mousemove --window %1 120 90 click 1",
                      20000))
        return false;
      if (!XdoAndWait(L"type --delay 40 '" + autotext + L" '")) return false;
      if (PumpUntil([&] { return Received().find(phrase + " ") != std::string::npos; }, 5000)) return true;
    }
    return false;
  }

 private:
  static std::wstring WindowsPath(const std::string& unixPath) {
    std::wstring path = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    for (wchar_t& c : path)
      if (c == L'/') c = L'\\';
    return path;
  }
  std::string unix_;
  std::wstring folder_;
  bool started_ = false;
};

// Two machines share a phrase file: a phrase written in the editor of the
// program here expands on the other machine after its next poll.
TEST(LongSharing, APhraseAddedInOneProgramsEditorExpandsInAnotherProgramAfterAPoll) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events and runs python3 under Wine";
  if (!HasUnixTool(L"wineboot") || !HasUnixTool(L"wineserver")) GTEST_SKIP() << "makes a second Wine prefix";
  TPhraseServerProcess server("{}", ServerFile({{u"qsa", u"Shared text"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  OtherMachine other(ServerSettings(server.Address()));
  ASSERT_TRUE(other.Started()) << "no folder of its own under /tmp, or its script did not start";
  // Its prefix is made first: minutes on a busy machine.
  ASSERT_TRUE(other.WaitForLog("Network -> Loading file finished", 400000)) << other.Log() << server.Transcript();
  ASSERT_TRUE(other.WaitForLog("Start-up: ready", 60000)) << other.Log();
  ASSERT_TRUE(other.TypeUntilItExpands(L"qsa", "Shared text")) << other.Received() << "\n" << other.Log();

  SharingProgram program(ServerSettings(server.Address()));
  ASSERT_TRUE(program.Ready()) << program.Log();
  ASSERT_TRUE(program.WaitForLog("Network -> Loading file finished")) << program.Log();
  HWND tree = program.OpenEditor();
  ASSERT_NE(tree, nullptr) << "the editor";
  ASSERT_TRUE(WritePhrase(program.Main(), tree, L"From here", L"qnb", L"Written on the first machine"));
  ASSERT_TRUE(program.LeaveEditor());
  ASSERT_TRUE(PumpUntil([&] { return server.State("uploads") == 1; }, kWait)) << server.Transcript();

  EXPECT_TRUE(other.TypeUntilItExpands(L"qnb", "Written on the first machine", 8))
      << other.Received() << "\n" << other.Log() << "\n" << server.Transcript();
}

}  // namespace
}  // namespace qym::test
