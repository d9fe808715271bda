// Server discovery by UDP: while some file waits for a phrase server (the
// main file's discovery event is set), the main file's discovery thread
// sends its questions to the servers' port every "UdpTimeout" ms and hands
// the answers it takes to the main file's `ServerFound` on the
// user-interface thread.
//
// Each round of questions is two datagrams to the broadcast address (a
// setting, "BroadcastAddress", the whole network by default, so that tests
// keep the question on the loopback): "where_are_you:" and the port the
// answers are expected on, as every server knows it, and the same followed
// by ";" and a token, a random number new with each round. Servers that
// read the port as a number answer the first and drop the second; a server
// that knows the token answers it with "i_am_on:", its address, ";" and the
// token again. An answer counts only
// - while a question is out: from its sending until `AnswerWindow` later,
//   and only while a file waits (an answer nobody asked for changes
//   nothing);
// - from an address the question could reach: the loopback for a question
//   on the loopback, a machine of a network of this one's interfaces for a
//   broadcast (or the very address the question went to; any address
//   when the system does not tell its networks);
// - from the address it names (or a name of it): any machine could answer
//   for another and draw a waiting file, and its password, to itself;
// - with a token: only one of a question still out (a stale or made-up one
//   is dropped). An answer without a token is an old server's: it is handed
//   on marked so, and the main file takes it only for the host the waiting
//   file already uses (a server the user chose keeps working, on the port
//   it now gives); anything else needs the token, and moving a file to
//   another host needs the user's consent besides.
//
// The socket is bound to the address the question needs: 127.0.0.1 for a
// question on the loopback, the interface's own address for a broadcast on
// one network of this machine, or the one interface a broadcast to the
// whole network can leave by; only a machine with several networks and a
// broadcast to all of them binds to every address. Without networking
// ("LocalOnly") the thread does not run and no socket is made.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_link_port.h"
#include "store/network_port.h"

namespace qym {

class TFileThread;
class TQymMainFile;

// "where_are_you:" and the port answers are expected on; with a token, ";"
// and the token after it.
std::string DiscoveryQuestion(int listenPort);
std::string DiscoveryQuestion(int listenPort, std::string_view token);
// The address an answer gives: the text after the datagram's first ":" up
// to a ";" (the token), trimmed, when the datagram holds "i_am_on:"; none
// otherwise.
std::optional<std::string> DiscoveryAnswer(std::string_view datagram);
// The token an answer echoes: the trimmed text after the ";" that follows
// "i_am_on:"; empty for an answer of the old form.
std::string DiscoveryAnswerToken(std::string_view datagram);
// Whether an answer naming `address` (a host, optionally ":" and a port)
// may be trusted coming from `sender`: the host is that address, or a name
// of it.
bool AnswerFromItsServer(const std::string& address, const std::string& sender, INetwork& network);
// Whether a question sent to `questionAddress` could reach `sender`, on a
// machine with the interfaces given.
bool QuestionReaches(const std::string& questionAddress, const std::string& sender,
                     const std::vector<TInterfaceAddress>& interfaces);
// The address the discovery socket is bound to for questions to
// `questionAddress` on a machine with the interfaces given ("0.0.0.0"
// only when the question leaves by several networks).
std::string DiscoveryBindAddress(const std::string& questionAddress, const std::vector<TInterfaceAddress>& interfaces);

// The questions out and the judgement of the answers; times in
// milliseconds of a steady clock.
class TDiscoveryQuestions {
 public:
  // How long a question stays out.
  static constexpr uint64_t kMinAnswerWindow = 3000;
  TDiscoveryQuestions(std::string questionAddress, std::vector<TInterfaceAddress> interfaces, uint64_t interval);

  // A question goes out at `now` with `token`.
  void Asked(const std::string& token, uint64_t now);
  // No file waits any more: no question is out.
  void Withdraw();
  uint64_t AnswerWindow() const { return window_; }

  struct TVerdict {
    // The address to hand on, or none when the answer does not count.
    std::optional<std::string> address;
    TAnswerForm form = TAnswerForm::Untokened;
    // Why it does not count (for the log).
    std::string reason;
  };
  // The judgement of `datagram` from `sender` at `now`.
  TVerdict Judge(std::string_view datagram, const std::string& sender, uint64_t now, INetwork& network);

 private:
  void Forget(uint64_t now);

  std::string questionAddress_;
  std::vector<TInterfaceAddress> interfaces_;
  uint64_t window_;
  struct TQuestion {
    std::string token;
    uint64_t sent;
  };
  std::deque<TQuestion> out_;
};

// A new token: 16 hexadecimal digits of the system's random source.
std::string NewDiscoveryToken();

class TDiscoveryThread : public IDiscoveryThread {
 public:
  // Starts the thread for `main`, which it tells what it finds.
  TDiscoveryThread(TQymMainFile& main, std::shared_ptr<INetwork> network, int listenPort, int serverPort,
                   std::string broadcastAddress, unsigned questionInterval);
  ~TDiscoveryThread() override;
  void Stop() override;

 private:
  class TWork;
  std::shared_ptr<TWork> work_;
  std::unique_ptr<TFileThread> thread_;
};

// The starter the program installs (`TStoreCallbacks::DiscoveryStarter`):
// discovery through `network` with the settings' broadcast address and
// question interval.
std::function<std::unique_ptr<IDiscoveryThread>(TQymMainFile&, int, int)> MakeDiscoveryStarter(
    std::shared_ptr<INetwork> network);

}  // namespace qym
