// Server files and their connection: what each status code changes on the
// file and tells the main window, the password questions, and the whole
// client against the test phrase server over the loopback (a file loaded
// from the server, an edit sent back and received by a second program, a
// user with read rights only, a server that goes away and comes back, and
// hostile servers that never hang the program nor damage the cached copy).
#include "store/server_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/streams.h"
#include "services/process_folders.h"
#include "store/file_link_port.h"
#include "store/server_status.h"
#include "live_server.h"

namespace qym::testing {
namespace {

using testing_support::TPhraseServerProcess;

// A server file of the main file whose connection does nothing: the test
// plays the status codes itself.
class ServerFileStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    w.UseArchives();
    w.UseFolders();
    w.main->SetEvents(&events);
    StoreCallbacks().ServerConnector = [](TCustomQymFile& f) {
      return std::make_unique<NamedConnection>(ServerNameOf(f.Server()));
    };
    w.main->SetNetworkEnabled(true);
    file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Shared", u""));
    ASSERT_TRUE(file->SetSource(u"", u"srv", lkServer, u""));
    events.lines.clear();
  }
  // The remembered password is the process's: no test leaves one behind.
  void TearDown() override { ServerPassword().clear(); }
  bool Has(const std::string& line) const { return events.Has(line); }

  AnsweringEvents events;  // outlives the main file, which reports to it as it goes
  PhraseFileWorld w;
  TCustomQymFile* file = nullptr;
};

TEST_F(ServerFileStatus, EveryCodeChangesTheFileAndTellsTheMainWindow) {
  struct Case {
    int code;
    uintptr_t wParam, lParam;
    std::function<bool(const TCustomQymFile&)> state;
    std::string event;  // "" when none is expected
  } cases[] = {
      {ssConnected, 0, 0, [](auto& f) { return f.Connected() && f.LastConnected() == u"srv"; }, "connected:Shared"},
      {ssCanWrite, 1, 0, [](auto& f) { return f.ServerCanWrite(); }, ""},
      {ssFileState, 0, 0, [](auto& f) { return !f.IsReadOnly(); }, "filestate:Shared"},
      {ssFileState, 0, 1, [](auto& f) { return f.LockedByOther() && f.IsReadOnly(); }, "lock:Shared:1"},
      {ssFileState, 1, 0, [](auto& f) { return f.ReadOnly() && !f.LockedByOther(); }, "lock:Shared:0"},
      {ssCanConfig, 0, 0, [](auto& f) { return !f.CanConfig() && !f.CanConfigEffective(); }, ""},
      {ssRegistered, 1, 1, [](auto& f) { return f.NoCache() && !f.RegisterFailed(); }, "registered:Shared:1"},
      {ssRegistered, 0, 0, [](auto& f) { return f.RegisterFailed(); }, "registered:Shared:0"},
      {ssNotRegistered, 0, 0, [](auto& f) { return f.RegisterFailed(); }, "servermessage:Shared:1239"},
      {ssLicenceExpired, 0, 0, [](auto& f) { return f.RegisterFailed(); }, "servermessage:Shared:1240"},
      {ssVersionAccepted, 1, 0, [](auto&) { return true; }, "servermessage:Shared:1241"},
      {ssWriteGranted, 0, 0, [](auto& f) { return f.WriteAnswer() == waGranted; }, ""},
      {ssWriteRefused, 0, 0, [](auto& f) { return f.WriteAnswer() == waRefused; }, ""},
      {ssUploaded, 0, 0, [](auto&) { return true; }, "saveend:Shared"},
      {ssPasswordRefused, 0, 0, [](auto& f) { return f.PasswordRejected() && ServerPassword().empty(); }, ""},
      {ssPasswordMissing, 0, 0, [](auto&) { return true; }, "passwordmissing:Shared:0"},
      {ssDoStats, 1, 0, [](auto&) { return true; }, "dostats:Shared:1"},
      {ssCommunicationError, 0, 0, [](auto&) { return true; }, "neterror:Shared:1226"},
      {ssFileStateError, 0, 0, [](auto&) { return true; }, "neterror:Shared:1228"},
      {ssUnexpectedReply, 0, 0, [](auto&) { return true; }, "neterror:Shared:1236"},
      {ssServerTooOld, 0, 0, [](auto&) { return true; }, "neterror:Shared:1237"},
      {ssWaitFailed, 0, 0, [](auto&) { return true; }, "neterror:Shared:1238"},
      {ssRegisterRefused, 0, 0, [](auto&) { return true; }, "neterror:Shared:1248"},
      {ssDisconnected, 0, 0, [](auto& f) { return !f.Connected() && f.IsReadOnly(); }, "disconnected:Shared"},
  };
  ServerPassword() = u"remembered";
  for (const Case& c : cases) {
    events.lines.clear();
    file->HandleStatus(c.code, c.wParam, c.lParam);
    EXPECT_TRUE(c.state(*file)) << c.code << " " << c.wParam << " " << c.lParam;
    if (!c.event.empty()) EXPECT_TRUE(Has(c.event)) << c.code << ": " << ::testing::PrintToString(events.lines);
  }
  // Without a connection, a file that takes part in discovery waits for a
  // server again.
  const auto& waiting = w.main->ServerSearchList();
  EXPECT_NE(std::find(waiting.begin(), waiting.end(), file), waiting.end());
}

TEST_F(ServerFileStatus, AFileGrantedWritingAgainAsksForItsOpenModification) {
  file->HandleStatus(ssConnected, 0, 0);
  file->HandleStatus(ssFileState, 0, 0);
  file->HandleStatus(ssCanWrite, 0, 0);
  ASSERT_TRUE(file->IsReadOnly());
  file->RequestWrite();  // read-only: answered at once
  file->TakeCommands();
  events.lines.clear();
  file->HandleStatus(ssCanWrite, 1, 0);
  EXPECT_FALSE(file->IsReadOnly());
  EXPECT_EQ(file->TakeCommands(), u"TRYFILEMOD;");
  EXPECT_TRUE(Has("filestate:Shared"));
}

TEST_F(ServerFileStatus, AHandOverTheFileWasTooBusyForKeepsItsEditsMarked) {
  file->HandleStatus(ssConnected, 0, 0);
  file->SetModified(true);
  file->HandleStatus(ssDownloadStart, 0, 0);
  EXPECT_TRUE(file->Loading());
  // The file's content never came (the file was busy); the end of the
  // hand-over ends the loading state and the edits stay to be saved.
  file->HandleStatus(ssDownloadEnd, 0, 0);
  EXPECT_FALSE(file->Loading());
  EXPECT_TRUE(file->Modified());
  EXPECT_EQ(events.Only({"downloadstart", "downloadend", "loadstart", "loaded"}),
            (std::vector<std::string>{"loadstart:Shared", "downloadstart:Shared", "downloadend:Shared",
                                      "loaded:Shared"}));
}

TEST_F(ServerFileStatus, CodesOfAnOldConnectionAreDropped) {
  file->PostStatus(ssConnected, 0, 0, u"other:1026");
  EXPECT_TRUE(Has("log:Message from old connection ignored: other:1026"));
  Pump([] { return false; }, 50);
  EXPECT_FALSE(file->Connected());
}

TEST_F(ServerFileStatus, TheSameServerWithAndWithoutItsPortKeepsItsConnection) {
  int connects = 0;
  StoreCallbacks().ServerConnector = [&](TCustomQymFile& f) {
    ++connects;
    return std::make_unique<NamedConnection>(ServerNameOf(f.Server()));
  };
  file->Connect();
  ASSERT_EQ(connects, 1);
  file->HandleStatus(ssConnected, 0, 0);
  file->SetLoadedFromServer(true);
  file->Connect();
  EXPECT_EQ(connects, 1);
  // "srv" and "SRV:1026" are one server: loading again asks the running
  // connection for the file instead of making a new one.
  ASSERT_TRUE(file->SetSource(u"", u"SRV:1026", lkServer, u""));
  EXPECT_EQ(connects, 1);
  EXPECT_NE(file->QueuedCommands().find(u"GETFILE RELOAD;"), std::u16string::npos);
}

TEST_F(ServerFileStatus, ARememberedPasswordIsGivenAndTheUserAskedOnlyWithoutOne) {
  ServerPassword() = u"remembered";
  std::u16string password;
  file->GetServerPassword(false, password);
  EXPECT_EQ(password, u"remembered");
  EXPECT_EQ(events.asked, 0);
  file->GetServerPassword(true, password);  // taken and forgotten
  EXPECT_TRUE(ServerPassword().empty());
  events.answer = u"typed";
  file->GetServerPassword(false, password);
  EXPECT_EQ(password, u"typed");
  EXPECT_EQ(ServerPassword(), u"typed");
  EXPECT_EQ(events.asked, 1);
  EXPECT_FALSE(file->PasswordPending());
}

// While the program cannot ask (it is starting), a password question waits
// and nothing is taken for an answer; the remembered password needs no
// question and goes at once.
TEST_F(ServerFileStatus, APasswordQuestionWaitsUntilTheUserCanBeAsked) {
  events.canAsk = false;
  events.answer = u"typed";
  std::u16string password = u"untouched";
  EXPECT_FALSE(file->GetServerPassword(false, password));
  EXPECT_EQ(events.asked, 0);
  EXPECT_EQ(password, u"untouched");
  EXPECT_TRUE(file->PasswordPending());
  events.canAsk = true;
  EXPECT_TRUE(file->GetServerPassword(false, password));
  EXPECT_EQ(password, u"typed");
  EXPECT_EQ(events.asked, 1);
  EXPECT_FALSE(file->PasswordPending());
  events.canAsk = false;
  EXPECT_TRUE(file->GetServerPassword(true, password));
  EXPECT_EQ(password, u"typed");
  EXPECT_EQ(events.asked, 1);
}

TEST_F(ServerFileStatus, AServerFoundByDiscoveryGetsNoPasswordBeforeTheUserConfirmsIt) {
  ServerPassword() = u"remembered";
  file->HandleStatus(ssConnected, 0, 0);  // connected: it waits for no server
  auto* waiting = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Waiting", u""));
  waiting->SetLocationKind(lkServer);
  ASSERT_EQ(w.main->ServerSearchList().back(), waiting);
  events.confirmFoundServers = true;
  w.main->ServerFound(u"10.0.0.9", TAnswerForm::Tokened, u"10.0.0.9");
  ASSERT_EQ(waiting->Server(), u"10.0.0.9");
  EXPECT_TRUE(waiting->ServerUnconfirmed());
  std::u16string password;
  events.answer = u"";
  waiting->GetServerPassword(true, password);
  // The user was asked and gave nothing: nothing goes to that server, and
  // the remembered password stays for the servers the user chose.
  EXPECT_EQ(events.asked, 1);
  EXPECT_TRUE(password.empty());
  EXPECT_EQ(ServerPassword(), u"remembered");
  events.answer = u"for this one";
  waiting->GetServerPassword(true, password);
  EXPECT_EQ(password, u"for this one");
  EXPECT_FALSE(waiting->ServerUnconfirmed());
}

// ------------------------------------------------ against the test server

class LiveServerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    w.UseArchives();
    w.UseFolders();
    w.main->SetEvents(&events);
    GoLive();
    w.main->SetNetworkEnabled(true);
  }
  void TearDown() override { ServerPassword().clear(); }

  // A server file of `world` on `server`, connected and loaded.
  TCustomQymFile* Connect(PhraseFileWorld& world, const TPhraseServerProcess& server, const char16_t* name = u"Shared") {
    auto* f = static_cast<TCustomQymFile*>(world.main->InsertNew(nullptr, ikFile, name, u""));
    if (!f || !f->SetSource(u"", Widen(server.Address()), lkServer, u"")) return nullptr;
    return f;
  }

  AnsweringEvents events;
  PhraseFileWorld w;
};

TEST_F(LiveServerFile, AFileLoadsFromTheServerAndAnEditGoesBackToIt) {
  TPhraseServerProcess server("{}", StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  TCustomQymFile* file = Connect(w, server);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(Pump([&] { return file->LoadedFromServer() && !file->IsReadOnly(); }))
      << ::testing::PrintToString(events.lines) << server.Transcript();
  EXPECT_NE(w.main->FindByAutotext(u"sgr"), nullptr);
  EXPECT_TRUE(events.Has("connected:Shared"));
  EXPECT_TRUE(events.Has("registered:Shared:1"));
  ASSERT_TRUE(file->RequestWrite());
  ASSERT_NE(w.Phrase(file, u"Added here", u"sah"), nullptr);
  file->Flush();
  file->EndModification();
  ASSERT_TRUE(Pump([&] {
    return server.State("uploads") == 1 && server.Transcript().find("C ENDFILEMOD") != std::string::npos;
  })) << server.Transcript();
  EXPECT_EQ(StoredDescriptions(server.Store()), (std::vector<std::string>{"Greeting", "Added here"}));
  const std::string t = server.Transcript();
  for (const char* said : {"C GETFILE RELOAD", "S <stream", "C TRYFILEMOD", "S 200 granted", "C UPDATEFILE",
                           "C <stream", "C ENDFILEMOD"})
    EXPECT_NE(t.find(said), std::string::npos) << said << "\n" << t;
}

TEST_F(LiveServerFile, AnEditOfOneProgramReachesAnotherAfterAPoll) {
  TPhraseServerProcess server("{}", StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  // The other program: a main file of its own in this process.
  AnsweringEvents otherEvents;
  PhraseFileWorld other;
  w.main->SetEvents(&events);
  other.main->SetEvents(&otherEvents);
  other.UseArchives();
  GoLive();
  other.main->SetNetworkEnabled(true);
  TCustomQymFile* mine = Connect(w, server);
  TCustomQymFile* theirs = Connect(other, server);
  ASSERT_TRUE(mine && theirs);
  ASSERT_TRUE(Pump([&] { return mine->LoadedFromServer() && theirs->LoadedFromServer() && !mine->IsReadOnly(); }))
      << server.Transcript();
  ASSERT_TRUE(mine->RequestWrite());
  // While this program changes the file, the other one finds it locked.
  ASSERT_TRUE(Pump([&] { return theirs->LockedByOther(); })) << server.Transcript();
  EXPECT_TRUE(theirs->IsReadOnly());
  w.Phrase(mine, u"Shared phrase", u"ssh");
  mine->Flush();
  mine->EndModification();
  ASSERT_TRUE(Pump([&] { return other.main->FindByAutotext(u"ssh") != nullptr; })) << server.Transcript();
  EXPECT_TRUE(Pump([&] { return !theirs->LockedByOther(); }));
}

TEST_F(LiveServerFile, AUserWithReadRightsOnlyCannotChangeTheFile) {
  TPhraseServerProcess server(R"({"users": {"*": {"write": false, "config": false}}})",
                              StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  TCustomQymFile* file = Connect(w, server);
  ASSERT_TRUE(file);
  ASSERT_TRUE(Pump([&] { return file->LoadedFromServer(); })) << server.Transcript();
  ASSERT_TRUE(Pump([&] { return server.Transcript().find("S 212 read only") != std::string::npos; }));
  Pump([] { return false; }, 100);
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_FALSE(file->ServerCanWrite());
  EXPECT_FALSE(file->CanConfigEffective());
  EXPECT_EQ(w.Phrase(file, u"Refused"), nullptr);
  file->SetModified(true);
  file->Flush();
  Pump([] { return false; }, 300);
  EXPECT_EQ(server.State("uploads"), 0);
  EXPECT_EQ(server.Transcript().find("C UPDATEFILE"), std::string::npos);
}

TEST_F(LiveServerFile, AServerThatGoesAwayAndComesBackIsConnectedAgain) {
  TPhraseServerProcess server("{}", StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  TCustomQymFile* file = Connect(w, server);
  ASSERT_TRUE(file);
  ASSERT_TRUE(Pump([&] { return file->LoadedFromServer(); })) << server.Transcript();
  ASSERT_EQ(server.Command("pause"), "ok");
  // Gone: the file works read-only from the copy written when the
  // connection ended.
  ASSERT_TRUE(Pump([&] { return !file->Connected(); }));
  EXPECT_TRUE(file->FromCache());
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_NE(w.main->FindByAutotext(u"sgr"), nullptr);
  ASSERT_EQ(server.Command("resume"), "ok");
  ASSERT_TRUE(Pump([&] { return file->Connected() && file->LoadedFromServer(); })) << server.Transcript();
  // (The file took its description from the server's content.)
  EXPECT_EQ(events.CountOf("connected:"), 2u) << ::testing::PrintToString(events.lines);
  EXPECT_GE(server.State("sessions"), 2);
}

// A hostile server: the program's thread stays its own, the cached copy
// stays as it was, and the file closes at once.
TEST_F(LiveServerFile, AHostileServerNeverHangsTheProgramNorDamagesTheCache) {
  for (const char* mode :
       {"huge_length", "negative_length", "short_file", "endless_line", "silence", "garbage", "drop"}) {
    SCOPED_TRACE(mode);
    TPhraseServerProcess server(std::string(R"({"hostile": ")") + mode + "\"}");
    ASSERT_TRUE(server.Started()) << server.Describe();
    const std::string cache = StoredFile({{u"Cached", u"sca"}});
    const std::u16string cacheName = UserDataDir() + u"networkcache-127.0.0.1-" + Widen(std::to_string(server.Port())) + u".qyb";
    w.WriteBytes(cacheName, cache);
    StoreValues().ReadTimeout = 500;
    auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Hostile", u""));
    ASSERT_TRUE(file);
    // The user-interface thread never waits long for the network.
    auto longest = std::chrono::steady_clock::duration::zero();
    const auto timed = [&](const std::function<void()>& step) {
      const auto start = std::chrono::steady_clock::now();
      step();
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
    };
    timed([&] { file->SetSource(u"", Widen(server.Address()), lkServer, u""); });
    ASSERT_TRUE(Pump([&] { return server.State("sessions") >= 2; })) << server.Transcript();
    for (int i = 0; i < 20; ++i) timed([&] { Pump([] { return false; }, 20); });
    EXPECT_LT(longest, std::chrono::milliseconds(2500));  // SetSource's own wait for the connection
    EXPECT_FALSE(file->LoadedFromServer());
    EXPECT_EQ(w.ReadBytes(cacheName), cache);
    const auto start = std::chrono::steady_clock::now();
    file->Delete();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(w.ReadBytes(cacheName), cache);
  }
}

TEST_F(LiveServerFile, AFileOfGarbageAfterAGoodOneNeverTakesThePlaceOfTheCachedCopy) {
  TPhraseServerProcess server("{}", StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  TCustomQymFile* file = Connect(w, server);
  ASSERT_TRUE(file);
  ASSERT_TRUE(Pump([&] { return file->LoadedFromServer(); })) << server.Transcript();
  const std::string cached = StoredFile({{u"Kept", u"ske"}});
  w.WriteBytes(file->GetCacheFileName(), cached);
  ASSERT_EQ(server.Command(R"(set {"hostile": "garbage_file"})"), "ok");
  ASSERT_EQ(server.Command("touch"), "ok");
  ASSERT_TRUE(Pump([&] { return w.PostedCount(WM_FileLoadError) > 0; })) << server.Transcript();
  ASSERT_EQ(server.Command("pause"), "ok");
  ASSERT_TRUE(Pump([&] { return !file->Connected(); }));
  EXPECT_EQ(w.ReadBytes(file->GetCacheFileName()), cached);
}

TEST_F(LiveServerFile, WithoutWaitingForThreadsAFileGoesAtOnceAndItsThreadReachesNothing) {
  StoreValues().WaitThreadsTerminate = false;
  TPhraseServerProcess server(R"({"hostile": "short_file"})", StoredFile({{u"Greeting", u"sgr"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  TCustomQymFile* file = Connect(w, server);
  ASSERT_TRUE(file);
  ASSERT_TRUE(Pump([&] { return server.Transcript().find("<stream header") != std::string::npos; }));
  const auto start = std::chrono::steady_clock::now();
  file->Delete();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  const size_t linesBefore = events.lines.size();
  // Whatever the thread still does reaches no file.
  Pump([] { return false; }, 300);
  for (size_t i = linesBefore; i < events.lines.size(); ++i)
    EXPECT_EQ(events.lines[i].find(":Shared"), std::string::npos) << events.lines[i];
}

}  // namespace
}  // namespace qym::testing
