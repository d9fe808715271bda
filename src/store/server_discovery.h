// Server discovery by UDP: while some file waits for a phrase server (the
// main file's discovery event is set), the main file's discovery thread
// broadcasts "where_are_you:" and its listen port to the servers' port
// every "UdpTimeout" ms; a server answers with a datagram that holds
// "i_am_on:" and its address, which the thread hands to the main file's
// `ServerFound` on the user-interface thread. An answer is taken only from
// the address it names (any machine could answer and draw a waiting file,
// and its password, to itself). The broadcast address is a setting
// ("BroadcastAddress", the whole network by default), so that tests keep
// the question on the loopback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/file_link_port.h"
#include "store/network_port.h"

namespace qym {

class TFileThread;
class TQymMainFile;

// "where_are_you:" and the port answers are expected on.
std::string DiscoveryQuestion(int listenPort);
// The address an answer gives: the text after the datagram's first ":",
// trimmed, when the datagram holds "i_am_on:"; none otherwise.
std::optional<std::string> DiscoveryAnswer(std::string_view datagram);
// Whether an answer naming `address` (a host, optionally ":" and a port)
// may be trusted coming from `sender`: the host is that address, or a name
// of it.
bool AnswerFromItsServer(const std::string& address, const std::string& sender, INetwork& network);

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
