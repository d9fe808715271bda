// What a web server sends, as any bytes. The first byte picks how the
// answer arrives (in pieces of 1 to 16 bytes) and how large a body is
// taken; the rest is the answer. The reader of answers reads it alike
// whole and in pieces (the same status, body and refusal), never takes a
// body beyond its cap and never reports an answer complete that it did not
// read to its end. The web client, given the same bytes as every answer of
// a server, ends with a body within the cap or a refusal, following at most
// two redirects; and the address rules turn the text of the answer, as a
// redirect's address, into a request target without blanks or line
// breaks, or into none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/http_client.h"
#include "store/http_message.h"

namespace {

using namespace qym;

struct Outcome {
  bool refused = false;
  bool complete = false;
  int status = 0;
  std::string body;
};

Outcome Read(std::string_view bytes, size_t piece, uint64_t cap) {
  Outcome o;
  THttpResponseReader reader(cap);
  try {
    size_t at = 0;
    while (at < bytes.size() && !reader.Complete()) {
      const size_t n = std::min(piece, bytes.size() - at);
      const size_t used = reader.Feed(bytes.substr(at, n));
      if (used < n && !reader.Complete()) __builtin_trap();
      at += used;
    }
    o.complete = reader.Complete();
    if (!o.complete) reader.Close();
    o.status = reader.Status();
    o.body = reader.Body();
  } catch (const EHttpError&) {
    o.refused = true;
  }
  if (o.body.size() > cap) __builtin_trap();
  return o;
}

// A server that answers every connection with the same bytes, then closes.
class Server : public INetwork {
 public:
  explicit Server(std::string_view bytes) : bytes_(bytes) {}
  int connections = 0;
  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override {
    ++connections;
    struct Answer : IStreamConnection {
      explicit Answer(std::string_view b) : bytes(b) {}
      bool WaitConnected(unsigned) override { return true; }
      size_t Send(std::string_view b, unsigned) override { return b.size(); }
      std::optional<size_t> Receive(char* buffer, size_t room, unsigned) override {
        const size_t n = std::min(room, bytes.size() - at);
        std::copy_n(bytes.data() + at, n, buffer);
        at += n;
        return n;
      }
      std::string_view bytes;
      size_t at = 0;
    };
    return std::make_unique<Answer>(bytes_);
  }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("none"); }
  std::vector<std::string> Resolve(const std::string& host) override { return {host}; }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0] & 15) + 1;
  const uint64_t cap = (data[0] & 16) ? 64 : 4096;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Outcome whole = Read(bytes, bytes.size() + 1, cap);
  const Outcome pieces = Read(bytes, piece, cap);
  if (whole.refused != pieces.refused) __builtin_trap();
  if (!whole.refused && (whole.status != pieces.status || whole.body != pieces.body)) __builtin_trap();

  auto server = std::make_shared<Server>(bytes);
  THttpOptions options;
  options.MaxBody = cap;
  options.ConnectTimeout = 10;
  options.ReadTimeout = 10;
  try {
    const THttpResult result = THttpClient(server, nullptr, options).Get("http://example.com/a.qyb");
    if (result.Body.size() > cap || result.Status < 200 || result.Status > 299) __builtin_trap();
  } catch (const ENetworkError&) {
  }
  if (server->connections > 3) __builtin_trap();

  const THttpUrl base = *ParseHttpUrl("http://example.com/dir/a.qyb");
  const std::string location(bytes.substr(0, std::min<size_t>(bytes.size(), 300)));
  for (const std::optional<THttpUrl>& url : {ParseHttpUrl(location), ResolveLocation(base, location)})
    if (url && (url->Target.empty() || url->Target.front() != '/' ||
                url->Target.find_first_of(" \r\n\t") != std::string::npos || url->Host.empty()))
      __builtin_trap();
  return 0;
}
