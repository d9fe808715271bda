// An answer to the discovery's question, as any bytes, from 10.0.0.7: the
// address read from it has no blanks at its ends, and it is trusted only
// when it names the machine it came from (by its address or by a name of
// that address).
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/server_discovery.h"
#include "store/server_session.h"

namespace {

using namespace qym;

// Names resolve without a network: "phrases.local" is the sender, any
// other name is unknown.
class Names : public INetwork {
 public:
  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override { throw ENetworkError("none"); }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("none"); }
  std::vector<std::string> Resolve(const std::string& host) override {
    if (host == "phrases.local") return {"10.0.0.7"};
    if (!host.empty() && (host[0] < '0' || host[0] > '9')) throw ENetworkError("unknown host");
    return {host};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string datagram(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> address = DiscoveryAnswer(datagram);
  if (!address) {
    if (datagram.find("i_am_on:") != std::string::npos) __builtin_trap();
    return 0;
  }
  if (!address->empty() && (address->front() == ' ' || address->back() == ' ')) __builtin_trap();
  Names names;
  if (AnswerFromItsServer(*address, "10.0.0.7", names)) {
    const std::string host = ParseServerAddress(*address).Host;
    if (host != "10.0.0.7" && host != "phrases.local") __builtin_trap();
  }
  return 0;
}
