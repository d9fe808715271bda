// Server discovery: the datagrams (the question, the answers and what is
// read from them), the rule that an answer is trusted only from the address
// it names, and the main file's discovery against the test phrase server on
// the loopback's broadcast address: a waiting main file moves to the server
// that answers, and not to one that names another address than its own.
#include "store/server_discovery.h"

#include <gtest/gtest.h>

#include <random>

#include "live_server.h"

namespace qym::testing {
namespace {

using testing_support::TPhraseServerProcess;

TEST(DiscoveryDatagrams, TheQuestionNamesThePortAnswersAreExpectedOn) {
  EXPECT_EQ(DiscoveryQuestion(1036), "where_are_you:1036");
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
  };
  for (const auto& row : rows) EXPECT_EQ(DiscoveryAnswer(row.datagram), row.address) << row.datagram;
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
  PhraseFileWorld w;
};

TEST_F(LiveDiscovery, AWaitingMainFileMovesToTheServerThatAnswers) {
  TPhraseServerProcess server("{}", StoredFile({{u"From the server", u"sfs"}}));
  ASSERT_TRUE(server.Started()) << server.Describe();
  Discover(server);
  ASSERT_TRUE(Pump([&] { return w.main->IsNetworkFile() && w.main->LoadedFromServer(); }))
      << ::testing::PrintToString(w.events.lines) << server.Transcript();
  EXPECT_EQ(w.main->Server(), Widen(server.Address()));
  EXPECT_TRUE(w.events.Has("serverfound:" + server.Address()));
  EXPECT_NE(w.main->FindByAutotext(u"sfs"), nullptr);
  // The question went to the loopback's broadcast address.
  EXPECT_NE(server.Transcript().find("U where_are_you:" + std::to_string(w.main->ListenUDPPort()) + " from 127."),
            std::string::npos);
  // Found and connected, nothing waits: the questions stop.
  EXPECT_FALSE(w.main->DiscoveryEvent().IsSet());
}

TEST_F(LiveDiscovery, AnAnswerNamingAnotherAddressThanItsOwnIsIgnored) {
  TPhraseServerProcess liar(R"({"udp_answer": "i_am_on:127.0.0.5:{port}"})");
  ASSERT_TRUE(liar.Started()) << liar.Describe();
  Discover(liar);
  // Three questions answered.
  ASSERT_TRUE(Pump([&] {
    const std::string t = liar.Transcript();
    size_t n = 0;
    for (size_t at = t.find(" U where_are_you"); at != std::string::npos; at = t.find(" U where_are_you", at + 1)) ++n;
    return n >= 3;
  })) << liar.Transcript();
  Pump([] { return false; }, 200);
  EXPECT_FALSE(w.main->IsNetworkFile());
  EXPECT_TRUE(w.main->Server().empty());
  EXPECT_EQ(w.events.CountOf("serverfound:"), 0u);
  EXPECT_GE(w.events.CountOf("log:Discovery answer ignored: \"127.0.0.5:"), 1u);
}

TEST_F(LiveDiscovery, AServerAnsweringFromItsOwnOtherAddressIsTaken) {
  TPhraseServerProcess server(R"({"udp_answer": "i_am_on:127.0.0.2:{port}", "udp_reply_from": "127.0.0.2"})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  Discover(server);
  ASSERT_TRUE(Pump([&] { return w.events.CountOf("serverfound:127.0.0.2:") > 0; })) << server.Transcript();
  EXPECT_TRUE(w.main->IsNetworkFile());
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
