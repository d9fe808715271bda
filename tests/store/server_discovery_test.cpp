// Server discovery: the datagrams (the question, the answers and what is
// read from them), the rules by which an answer counts (a question out, a
// sender the question reaches and the answer names, the question's token),
// the address the socket is bound to, and the main file's discovery
// against the test phrase server on the loopback's broadcast address: a
// waiting main file moves to the server that answers once the user agrees,
// not to one that names another address than its own, and an old server's
// answer moves no file to a host it does not use.
#include "store/server_discovery.h"

#include <gtest/gtest.h>

#include <random>

#include "live_server.h"

namespace qym::testing {
namespace {

using testing_support::TPhraseServerProcess;

TEST(DiscoveryDatagrams, TheQuestionNamesThePortAnswersAreExpectedOn) {
  EXPECT_EQ(DiscoveryQuestion(1036), "where_are_you:1036");
  EXPECT_EQ(DiscoveryQuestion(1036, "0f3a"), "where_are_you:1036;0f3a");
}

TEST(DiscoveryDatagrams, EachTokenIsNewAndSixteenHexadecimalDigits) {
  const std::string a = NewDiscoveryToken(), b = NewDiscoveryToken();
  EXPECT_NE(a, b);
  for (const std::string& token : {a, b}) {
    EXPECT_EQ(token.size(), 16u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  }
}

TEST(DiscoveryDatagrams, AnAnswerGivesTheTextAfterItsFirstColon) {
  const struct {
    const char* datagram;
    std::optional<std::string> address;
  } rows[] = {
      {"i_am_on:10.0.0.7", "10.0.0.7"},
      {"i_am_on: 10.0.0.7 ", "10.0.0.7"},
      {"i_am_on:10.0.0.7:1030", "10.0.0.7:1030"},
      // Another colon before "i_am_on:": everything after the first one.
      {"server:i_am_on:10.0.0.7", "i_am_on:10.0.0.7"},
      {"where_are_you:1036", std::nullopt},
      {"i am on 10.0.0.7", std::nullopt},
      {"", std::nullopt},
      // The token after ";" is not part of the address.
      {"i_am_on:10.0.0.7:1030;0f3a", "10.0.0.7:1030"},
      {"i_am_on: 10.0.0.7 ; 0f3a ", "10.0.0.7"},
  };
  for (const auto& row : rows) EXPECT_EQ(DiscoveryAnswer(row.datagram), row.address) << row.datagram;
}

TEST(DiscoveryDatagrams, AnAnswerEchoesTheTokenAfterItsAddress) {
  const struct {
    const char* datagram;
    const char* token;
  } rows[] = {
      {"i_am_on:10.0.0.7:1030;0f3a", "0f3a"},
      {"i_am_on:10.0.0.7 ; 0f3a \r\n", "0f3a"},
      {"i_am_on:10.0.0.7:1030", ""},
      {"i_am_on:10.0.0.7;", ""},
      {"where_are_you:1036;0f3a", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(DiscoveryAnswerToken(row.datagram), row.token) << row.datagram;
}

// A network whose names resolve as the table says.
class NamedHosts : public INetwork {
 public:
  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override { throw ENetworkError("none"); }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("none"); }
  std::vector<std::string> Resolve(const std::string& host) override {
    if (host == "phrases.example") return {"10.0.0.7", "10.0.0.8"};
    if (host == "unknown.example") throw ENetworkError("unknown host");
    return {host};
  }
};

TEST(DiscoveryDatagrams, AnAnswerIsTrustedOnlyFromTheAddressItNames) {
  NamedHosts hosts;
  const struct {
    const char* address;
    const char* sender;
    bool trusted;
  } rows[] = {
      {"10.0.0.7", "10.0.0.7", true},
      {"10.0.0.7:1030", "10.0.0.7", true},
      {"phrases.example:1030", "10.0.0.8", true},
      {"10.0.0.7", "10.0.0.66", false},
      {"10.0.0.99:1026", "10.0.0.7", false},
      {"phrases.example", "10.0.0.9", false},
      {"unknown.example", "10.0.0.7", false},
      {"", "10.0.0.7", false},
      {"i_am_on:10.0.0.7", "10.0.0.7", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(AnswerFromItsServer(row.address, row.sender, hosts), row.trusted) << row.address << " from " << row.sender;
}

// A machine on the network 10.231.0.0/24 as 10.231.0.1, and its loopback.
const std::vector<TInterfaceAddress> kInterfaces = {{0x0AE70001u, 0xFFFFFF00u}, {0x7F000001u, 0xFF000000u}};

TEST(DiscoveryRules, AQuestionReachesTheNetworksItIsSentTo) {
  const std::vector<TInterfaceAddress> twoNetworks = {
      {0x0AE70001u, 0xFFFFFF00u}, {0xC0A80105u, 0xFFFF0000u}, {0x7F000001u, 0xFF000000u}};
  const struct {
    const char* question;
    const char* sender;
    bool reaches;
  } rows[] = {
      {"255.255.255.255", "10.231.0.2", true},
      {"255.255.255.255", "10.231.1.2", false},
      {"255.255.255.255", "10.99.0.1", false},
      {"255.255.255.255", "192.168.7.7", true},
      {"255.255.255.255", "127.0.0.1", true},
      {"10.231.0.255", "10.231.0.2", true},
      {"10.231.0.255", "192.168.7.7", false},
      {"192.168.255.255", "192.168.7.7", true},
      // The loopback's broadcast stays on the loopback.
      {"127.255.255.255", "127.0.0.5", true},
      {"127.255.255.255", "10.231.0.2", false},
      // A question to one machine reaches that machine.
      {"10.50.0.9", "10.50.0.9", true},
      {"10.50.0.9", "10.50.0.8", false},
      {"255.255.255.255", "::1", false},
      {"255.255.255.255", "10.231.0", false},
      {"not an address", "10.231.0.2", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(QuestionReaches(row.question, row.sender, twoNetworks), row.reaches)
        << row.question << " to " << row.sender;
  // Networks unknown: the loopback's question still stays on the loopback.
  EXPECT_TRUE(QuestionReaches("255.255.255.255", "10.99.0.1", {}));
  EXPECT_FALSE(QuestionReaches("127.255.255.255", "10.99.0.1", {}));
}

TEST(DiscoveryRules, TheSocketIsBoundToTheAddressTheQuestionLeavesBy) {
  const std::vector<TInterfaceAddress> twoNetworks = {
      {0x0AE70001u, 0xFFFFFF00u}, {0xC0A80105u, 0xFFFF0000u}, {0x7F000001u, 0xFF000000u}};
  const struct {
    const char* question;
    const std::vector<TInterfaceAddress>* interfaces;
    const char* bound;
  } rows[] = {
      {"127.255.255.255", &kInterfaces, "127.0.0.1"},
      {"255.255.255.255", &kInterfaces, "10.231.0.1"},
      {"10.231.0.255", &twoNetworks, "10.231.0.1"},
      {"192.168.255.255", &twoNetworks, "192.168.1.5"},
      {"10.231.0.9", &twoNetworks, "10.231.0.1"},
      // A broadcast that leaves by several networks listens on all of them.
      {"255.255.255.255", &twoNetworks, "0.0.0.0"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(DiscoveryBindAddress(row.question, *row.interfaces), row.bound) << row.question;
}

// Whether an answer counts: two questions go out (token "a1" at 0 ms and
// "b2" at 2000 ms; each stays out 3000 ms) unless the row says none did.
TEST(DiscoveryRules, AnAnswerCountsOnlyForAQuestionOutFromTheServerItNames) {
  NamedHosts hosts;
  const struct {
    const char* what;
    bool asked;
    const char* datagram;
    const char* sender;
    uint64_t at;
    std::optional<std::string> address;
    TAnswerForm form;
  } rows[] = {
      {"unsolicited", false, "i_am_on:10.231.0.2:5000;a1", "10.231.0.2", 100, std::nullopt, {}},
      {"unsolicited, old form", false, "i_am_on:10.231.0.2:5000", "10.231.0.2", 100, std::nullopt, {}},
      {"no question out any more", true, "i_am_on:10.231.0.2:5000", "10.231.0.2", 5001, std::nullopt, {}},
      {"wrong sender", true, "i_am_on:10.231.0.2:5000;b2", "10.231.0.66", 2100, std::nullopt, {}},
      {"a sender the question cannot reach", true, "i_am_on:10.99.0.1:5000;b2", "10.99.0.1", 2100, std::nullopt, {}},
      {"old form", true, "i_am_on:10.231.0.2:5000", "10.231.0.2", 2100, "10.231.0.2:5000", TAnswerForm::Untokened},
      {"tokened", true, "i_am_on:10.231.0.2:5000;b2", "10.231.0.2", 2100, "10.231.0.2:5000", TAnswerForm::Tokened},
      {"the question before, still out", true, "i_am_on:10.231.0.2;a1", "10.231.0.2", 2900, "10.231.0.2",
       TAnswerForm::Tokened},
      {"stale token", true, "i_am_on:10.231.0.2:5000;a1", "10.231.0.2", 3500, std::nullopt, {}},
      {"made-up token", true, "i_am_on:10.231.0.2:5000;c3", "10.231.0.2", 2100, std::nullopt, {}},
      {"not an answer", true, "where_are_you:1036;b2", "10.231.0.2", 2100, std::nullopt, {}},
  };
  for (const auto& row : rows) {
    TDiscoveryQuestions questions("255.255.255.255", kInterfaces, 100);
    ASSERT_EQ(questions.AnswerWindow(), TDiscoveryQuestions::kMinAnswerWindow);
    if (row.asked) {
      questions.Asked("a1", 0);
      questions.Asked("b2", 2000);
    }
    const TDiscoveryQuestions::TVerdict verdict = questions.Judge(row.datagram, row.sender, row.at, hosts);
    EXPECT_EQ(verdict.address, row.address) << row.what << ": " << verdict.reason;
    if (row.address) EXPECT_EQ(verdict.form, row.form) << row.what;
    if (!row.address) EXPECT_FALSE(verdict.reason.empty()) << row.what;
  }
}

TEST(DiscoveryRules, NoAnswerCountsOnceNoFileWaits) {
  NamedHosts hosts;
  TDiscoveryQuestions questions("255.255.255.255", kInterfaces, 1500);
  EXPECT_EQ(questions.AnswerWindow(), 3000u);
  questions.Asked("a1", 0);
  ASSERT_TRUE(questions.Judge("i_am_on:10.231.0.2;a1", "10.231.0.2", 10, hosts).address);
  questions.Withdraw();
  EXPECT_FALSE(questions.Judge("i_am_on:10.231.0.2;a1", "10.231.0.2", 20, hosts).address);
  // A slower question stays out longer.
  TDiscoveryQuestions slow("255.255.255.255", kInterfaces, 2500);
  slow.Asked("a1", 0);
  EXPECT_TRUE(slow.Judge("i_am_on:10.231.0.2;a1", "10.231.0.2", 4900, hosts).address);
}

// ------------------------------------------------ on the loopback

class LiveDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    w.UseArchives();
    w.UseFolders();
    GoLive();
  }
  // Discovery of the main file, asking the server's UDP port and listening
  // on a port of its own.
  void Discover(const TPhraseServerProcess& server) {
    std::random_device random;
    w.main->SetUDPPorts(int(20000 + random() % 30000), server.UdpPort());
    w.main->SetLocationChanged(false);  // the user never chose the main file's place
    w.main->SetNetworkEnabled(true);
  }
  // The questions a server got.
  static size_t CountQuestions(const TPhraseServerProcess& server) {
    const std::string t = server.Transcript();
    size_t n = 0;
    for (size_t at = t.find(" U where_are_you"); at != std::string::npos; at = t.find(" U where_are_you", at + 1)) ++n;
    return n;
  }
  PhraseFileWorld w;
};

TEST_F(LiveDiscovery, AWaitingMainFileMovesToTheServerThatAnswers) {
  TPhraseServerProcess server("{}", StoredFile({{u"From the server", u"sfs"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  w.events.confirmFoundServers = true;
  Discover(server);
  ASSERT_TRUE(Pump([&] { return w.main->IsNetworkFile() && w.main->LoadedFromServer(); }))
      << ::testing::PrintToString(w.events.lines) << server.Transcript();
  EXPECT_EQ(w.main->Server(), Widen(server.Address()));
  EXPECT_TRUE(w.events.Has("serverfound:" + server.Address()));
  // The user was asked once, about the server and the address it answered from.
  EXPECT_EQ(w.events.CountOf("confirmserver:"), 1u);
  EXPECT_EQ(w.events.CountOf("confirmserver:" + WideStringToUTF8(w.main->Description()) + ":>" + server.Address() +
                             " from 127.0.0.1"),
            1u)
      << ::testing::PrintToString(w.events.lines);
  EXPECT_NE(w.main->FindByAutotext(u"sfs"), nullptr);
  // The questions went to the loopback's broadcast address, with a token
  // and without, from the loopback's own address.
  const std::string question = "U where_are_you:" + std::to_string(w.main->ListenUDPPort());
  EXPECT_NE(server.Transcript().find(question + ";"), std::string::npos) << server.Transcript();
  EXPECT_NE(server.Transcript().find(question + " from 127.0.0.1:"), std::string::npos) << server.Transcript();
  EXPECT_TRUE(w.events.Has("log:Discovery listens on 127.0.0.1:" + std::to_string(w.main->ListenUDPPort())));
  // Found and connected, nothing waits: the questions stop.
  EXPECT_FALSE(w.main->DiscoveryEvent().IsSet());
}

TEST_F(LiveDiscovery, AnAnswerNamingAnotherAddressThanItsOwnIsIgnored) {
  TPhraseServerProcess liar(R"({"udp_answer": "i_am_on:127.0.0.5:{port}"})");
  ASSERT_TRUE(liar.Started()) << liar.Describe();
  Discover(liar);
  // Three questions answered.
  ASSERT_TRUE(Pump([&] { return CountQuestions(liar) >= 3; })) << liar.Transcript();
  Pump([] { return false; }, 200);
  EXPECT_FALSE(w.main->IsNetworkFile());
  EXPECT_TRUE(w.main->Server().empty());
  EXPECT_EQ(w.events.CountOf("serverfound:"), 0u);
  EXPECT_GE(w.events.CountOf("log:Discovery answer ignored: \"127.0.0.5:"), 1u);
}

TEST_F(LiveDiscovery, AServerAnsweringFromItsOwnOtherAddressIsTaken) {
  TPhraseServerProcess server(R"({"udp_answer": "i_am_on:127.0.0.2:{port}", "udp_reply_from": "127.0.0.2"})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  w.events.confirmFoundServers = true;
  Discover(server);
  ASSERT_TRUE(Pump([&] { return w.events.CountOf("serverfound:127.0.0.2:") > 0; })) << server.Transcript();
  EXPECT_TRUE(w.main->IsNetworkFile());
}

TEST_F(LiveDiscovery, AWaitingFileTurnsDownAServerTheUserDoesNotWant) {
  TPhraseServerProcess server("{}", StoredFile({{u"From the server", u"sfs"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  Discover(server);
  ASSERT_TRUE(Pump([&] { return w.events.CountOf("confirmserver:") > 0; })) << server.Transcript();
  // Further answers come and are not asked about again.
  const size_t questions = CountQuestions(server);
  ASSERT_TRUE(Pump([&] { return CountQuestions(server) >= questions + 3; })) << server.Transcript();
  EXPECT_EQ(w.events.CountOf("confirmserver:"), 1u);
  EXPECT_FALSE(w.main->IsNetworkFile());
  EXPECT_EQ(server.State("sessions"), 0);
}

// An old server answers only the question without a token: a file that
// uses no server of that host is not drawn to it.
TEST_F(LiveDiscovery, AnOldServersAnswerMovesNoFileToAHostItDoesNotUse) {
  TPhraseServerProcess old(R"({"udp_old": true})", StoredFile({{u"From the server", u"sfs"}}));
  ASSERT_TRUE(old.Started()) << old.Describe();
  w.events.confirmFoundServers = true;
  Discover(old);
  ASSERT_TRUE(Pump([&] {
    return w.events.CountOf("log:Discovery answer without its question's token ignored: " + old.Address()) >= 3;
  })) << ::testing::PrintToString(w.events.lines) << old.Transcript();
  EXPECT_FALSE(w.main->IsNetworkFile());
  EXPECT_EQ(w.events.CountOf("confirmserver:"), 0u);
  EXPECT_EQ(w.events.CountOf("serverfound:"), 0u);
  EXPECT_EQ(old.State("sessions"), 0);
}

TEST_F(LiveDiscovery, NewPortsRestartTheQuestions) {
  TPhraseServerProcess first(R"({"udp_answer": "i_am_on:127.0.0.5:1"})");
  TPhraseServerProcess second(R"({"udp_answer": "i_am_on:127.0.0.5:2"})");
  ASSERT_TRUE(first.Started() && second.Started());
  Discover(first);
  ASSERT_TRUE(Pump([&] { return first.Transcript().find(" U where_are_you") != std::string::npos; }));
  w.main->SetUDPPorts(w.main->ListenUDPPort() + 1, second.UdpPort());
  ASSERT_TRUE(Pump([&] {
    return second.Transcript().find(" U where_are_you:" + std::to_string(w.main->ListenUDPPort())) !=
           std::string::npos;
  }));
}

}  // namespace
}  // namespace qym::testing
