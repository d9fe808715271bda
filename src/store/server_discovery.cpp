#include "store/server_discovery.h"

#include <algorithm>

#include "base/steady_clock.h"
#include "base/text_convert.h"
#include "store/file_threads.h"
#include "store/main_file.h"
#include "store/server_session.h"
#include "store/store_environment.h"

namespace qym {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string DiscoveryQuestion(int listenPort) { return "where_are_you:" + std::to_string(listenPort); }

std::optional<std::string> DiscoveryAnswer(std::string_view datagram) {
  if (datagram.find("i_am_on:") == std::string_view::npos) return std::nullopt;
  return std::string(Trim(datagram.substr(datagram.find(':') + 1)));
}

bool AnswerFromItsServer(const std::string& address, const std::string& sender, INetwork& network) {
  const std::string host = ParseServerAddress(address).Host;
  if (host.empty() || sender.empty()) return false;
  if (host == sender) return true;
  try {
    const std::vector<std::string> known = network.Resolve(host);
    return std::find(known.begin(), known.end(), sender) != known.end();
  } catch (const std::exception&) {
    return false;
  }
}

class TDiscoveryThread::TWork : public TFileWork {
 public:
  TWork(std::shared_ptr<INetwork> network, std::shared_ptr<TManualResetEvent> event, int listenPort, int serverPort,
        std::string broadcast, unsigned interval)
      : network_(std::move(network)),
        event_(std::move(event)),
        listenPort_(listenPort),
        serverPort_(serverPort),
        broadcast_(std::move(broadcast)),
        interval_(interval) {}

 protected:
  void Execute() override {
    LogState("UDPThread Start");
    std::unique_ptr<IDatagramSocket> socket;
    uint64_t nextQuestion = 0;
    while (!Terminated()) {
      try {
        if (event_->IsSet() && SteadyMs() >= nextQuestion) {
          nextQuestion = SteadyMs() + std::max(interval_, kWaitSlice);
          if (!socket) socket = network_->OpenDatagram(listenPort_);
          socket->SendTo(broadcast_, serverPort_, DiscoveryQuestion(listenPort_));
        }
        // Answers are taken whenever they come, also once no file waits.
        std::string datagram, sender;
        if (socket && socket->ReceiveFrom(datagram, sender, kWaitSlice))
          Take(datagram, sender);
        else if (!socket)
          Idle();
      } catch (const std::exception&) {
        // A port taken by another program, a network that is not there:
        // the next question tries again.
        socket.reset();
        Idle();
      }
    }
  }
  void WakeUp() override { stop_.Set(); }

 private:
  void Take(const std::string& datagram, const std::string& sender) {
    const std::optional<std::string> address = DiscoveryAnswer(datagram);
    if (!address) return;
    if (!AnswerFromItsServer(*address, sender, *network_)) {
      LogState("Discovery answer ignored: \"" + *address + "\" came from " + sender);
      return;
    }
    const std::u16string found = UTF8ToWideString(*address);
    SynchronizeWithFile([&](TCustomQymFile& main) { static_cast<TQymMainFile&>(main).ServerFound(found); });
  }
  // Waits a slice: for the event while no file waits, else plainly.
  void Idle() { (event_->IsSet() ? stop_ : *event_).WaitFor(kWaitSlice); }
  void LogState(const std::string& text) {
    SynchronizeWithFile([&](TCustomQymFile& main) { main.Log(UTF8ToWideString(text), 0); });
  }

  std::shared_ptr<INetwork> network_;
  std::shared_ptr<TManualResetEvent> event_;
  int listenPort_;
  int serverPort_;
  std::string broadcast_;
  unsigned interval_;
  TManualResetEvent stop_;
};

TDiscoveryThread::TDiscoveryThread(TQymMainFile& main, std::shared_ptr<INetwork> network, int listenPort,
                                   int serverPort, std::string broadcastAddress, unsigned questionInterval)
    : work_(std::make_shared<TWork>(std::move(network), main.SharedDiscoveryEvent(), listenPort, serverPort,
                                    std::move(broadcastAddress), questionInterval)) {
  thread_ = std::make_unique<TFileThread>(main, work_);
}

TDiscoveryThread::~TDiscoveryThread() = default;

void TDiscoveryThread::Stop() {
  thread_->Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : kWaitSlice * 4);
}

std::function<std::unique_ptr<IDiscoveryThread>(TQymMainFile&, int, int)> MakeDiscoveryStarter(
    std::shared_ptr<INetwork> network) {
  return [network](TQymMainFile& main, int listenPort, int serverPort) -> std::unique_ptr<IDiscoveryThread> {
    const TStoreSettingValues& values = StoreValues();
    return std::make_unique<TDiscoveryThread>(main, network, listenPort, serverPort,
                                              WideStringToUTF8(values.BroadcastAddress),
                                              unsigned(std::max(values.UdpTimeout, 0)));
  };
}

}  // namespace qym
