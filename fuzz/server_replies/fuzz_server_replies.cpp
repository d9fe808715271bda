// What a phrase server sends, as any bytes: the client's connection cycle
// reads them as replies to its commands (greeting, "VERSION", "REGISTER",
// "PASSMODE", "PASS", the polls with their file streams, the queued
// commands) and ends its cycle, whatever they are, without waiting for
// bytes that never come: every status it raises is one of the protocol's,
// and no file larger than the document cap is ever handed over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/phrase_container.h"
#include "store/server_session.h"

namespace {

using namespace qym;

// The server's side: the input, then a closed connection.
class Replies : public INetwork, public IStreamConnection {
 public:
  Replies(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override {
    struct Borrowed : IStreamConnection {
      explicit Borrowed(Replies& r) : r(r) {}
      bool WaitConnected(unsigned w) override { return r.WaitConnected(w); }
      size_t Send(std::string_view b, unsigned w) override { return r.Send(b, w); }
      std::optional<size_t> Receive(char* b, size_t n, unsigned w) override { return r.Receive(b, n, w); }
      Replies& r;
    };
    return std::make_unique<Borrowed>(*this);
  }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("none"); }
  std::vector<std::string> Resolve(const std::string& host) override { return {host}; }
  bool WaitConnected(unsigned) override { return true; }
  size_t Send(std::string_view bytes, unsigned) override { return bytes.size(); }
  std::optional<size_t> Receive(char* buffer, size_t room, unsigned) override {
    const size_t n = std::min(room, bytes_.size() - at_);
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

class Host : public IServerSessionHost {
 public:
  bool stopped = false;
  int commandWaits = 0;
  bool Terminated() const override { return stopped; }
  bool Pause(unsigned) override {
    stopped = true;
    return false;
  }
  void Status(int code, uintptr_t wParam, uintptr_t lParam) override {
    if (code < ssConnected || code > ssUploadRefused || code == 1233 || code == 1234 || code == 1245) __builtin_trap();
    // A refused upload names the server's reply code; the rest are flags.
    if ((code != ssUploadRefused && wParam > 1) || lParam > 1) __builtin_trap();
  }
  bool DeliverFile(std::string content) override {
    if (content.size() > kMaxHeldBytes) __builtin_trap();
    return content.size() % 2 == 1;
  }
  std::string FetchUpload() override { return "stored form"; }
  std::string FetchPassword(bool) override { return "secret"; }
  void StorePassword(const std::string&) override {}
  std::string WaitForCommands(unsigned) override {
    if (commandWaits++ == 0) return "TRYFILEMOD;UPDATEFILE;STATS 1 2,00;ENDFILEMOD;";
    stopped = true;
    return {};
  }
  void Log(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Replies server(data, size);
  Host host;
  TServerTimings timings;
  timings.ReadTimeout = 1;
  timings.ConnectTimeout = 1;
  TServerClient client(server, ParseServerAddress("server"), timings, {"7.1.2", "DESK", "SALES", "alice"}, host);
  client.Run();
  return 0;
}
