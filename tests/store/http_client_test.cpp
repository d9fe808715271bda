// The web client against the test web server and tinyproxy over the
// loopback: answers, redirects counted, error statuses, the body cap, a
// silent server bounded by the read time-out, cookies along redirects, a
// proxy with and without basic authentication (the authorization field
// seen where it arrives), a tunnel through the proxy for "https://"
// addresses, the stop of a request, and the memory a chunked body near the
// cap takes.
#include "store/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "store/network_port.h"
#include "support/resident_memory.h"
#include "support/web_server_process.h"

namespace qym {
namespace {

using testing_support::TWebServerProcess;

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

THttpOptions Quick() {
  THttpOptions o;
  o.ConnectTimeout = 2000;
  o.ReadTimeout = 2000;
  o.TotalTimeout = 20000;
  o.MaxBody = 1000;
  return o;
}

struct Outcome {
  std::string body;
  std::string error;
};

Outcome GetVia(const std::string& url, THttpOptions options, std::shared_ptr<ISecureChannels> secure = nullptr) {
  THttpClient client(SystemNetwork(), std::move(secure), std::move(options));
  try {
    return {client.Get(url).Body, {}};
  } catch (const ENetworkError& e) {
    return {{}, e.what()};
  }
}

// "TLS" that passes the bytes as they are: the client's tunnel and address
// rules run natively against a plain server.
class PassThrough : public ISecureChannels {
 public:
  std::vector<std::string> hosts;
  std::unique_ptr<IStreamConnection> Secure(std::unique_ptr<IStreamConnection> plain, const std::string& host, unsigned,
                                            const std::function<bool()>&) override {
    hosts.push_back(host);
    return plain;
  }
};

const char kRoutes[] = R"({"routes": {
  "/a.qyb": {"body": "plain"},
  "/chunked.qyb": {"body": "in seven byte pieces", "chunked": true},
  "/one": {"redirect": "/two", "headers": {"Set-Cookie": "session=s1; Path=/"}},
  "/two": {"redirect": "two-b", "status": 301},
  "/two-b": {"body": "after two"},
  "/r1": {"redirect": "/r2"}, "/r2": {"redirect": "/r3"}, "/r3": {"redirect": "/r4"}, "/r4": {"body": "too far"},
  "/nowhere": {"status": 302},
  "/gone": {"status": 500, "body": "broken"},
  "/big": {"body": "%BIG%"},
  "/announced": {"body": "x", "headers": {"Content-Length": "5000000000"}},
  "/silent": {"silent": true},
  "/slow": {"body": "0123456789", "drip": 400}
}})";

std::string Routes() {
  std::string routes = kRoutes;
  routes.replace(routes.find("%BIG%"), 5, std::string(1001, 'b'));
  return routes;
}

TEST(HttpClient, AnswersRedirectsAndRefusalsOfALiveServer) {
  TWebServerProcess server(Routes());
  ASSERT_TRUE(server.Started()) << server.Describe();
  struct Row {
    const char* path;
    const char* body;
    const char* error;  // the start of the message, or nullptr
  } rows[] = {
      {"/a.qyb", "plain", nullptr},
      {"/chunked.qyb", "in seven byte pieces", nullptr},
      {"/one", "after two", nullptr},
      {"/r1", nullptr, "the web server redirected more than 2 times"},
      {"/nowhere", nullptr, "the web server redirected without naming where to"},
      {"/missing", nullptr, "the web server answered 404 Not Found"},
      {"/gone", nullptr, "the web server answered 500"},
      {"/big", nullptr, "the answer is larger than the program takes"},
      {"/announced", nullptr, "the answer is larger than the program takes (5000000000 bytes"},
  };
  for (const Row& r : rows) {
    const Outcome o = GetVia(server.Url(r.path), Quick());
    if (r.error) {
      EXPECT_EQ(o.error.rfind(r.error, 0), 0u) << r.path << ": " << o.error;
    } else {
      EXPECT_EQ(o.error, "") << r.path;
      EXPECT_EQ(o.body, r.body) << r.path;
    }
  }
  // Three hops were refused before the third was followed.
  EXPECT_EQ(server.Hits("/r3"), 1);
  EXPECT_EQ(server.Hits("/r4"), 0);
  // The cookie set on the way came back with the next request.
  const std::string t = server.Transcript();
  const size_t two = t.find("R GET /two ");
  ASSERT_NE(two, std::string::npos) << t;
  EXPECT_NE(t.find("H Cookie: session=s1", two), std::string::npos) << t;
  EXPECT_EQ(t.find("H Cookie:"), t.find("H Cookie: session=s1", two)) << "no cookie before it was set\n" << t;
}

TEST(HttpClient, ASilentOrSlowServerEndsTheRequestWithinItsTimeOuts) {
  TWebServerProcess server(Routes());
  ASSERT_TRUE(server.Started()) << server.Describe();
  THttpOptions silent = Quick();
  silent.ReadTimeout = 500;
  auto start = std::chrono::steady_clock::now();
  Outcome o = GetVia(server.Url("/silent"), silent);
  EXPECT_EQ(o.error.rfind("the web server did not answer within 500 ms", 0), 0u) << o.error;
  EXPECT_LT(MsSince(start), 5000);
  // A server that keeps sending, slowly, is bounded by the total time.
  THttpOptions slow = Quick();
  slow.TotalTimeout = 1000;
  start = std::chrono::steady_clock::now();
  o = GetVia(server.Url("/slow"), slow);
  EXPECT_EQ(o.error.rfind("the web server did not finish its answer within 1 s", 0), 0u) << o.error;
  EXPECT_LT(MsSince(start), 5000);
  // A stop ends the wait within a slice.
  std::atomic<bool> stop{false};
  THttpOptions stoppable = Quick();
  stoppable.ReadTimeout = 60000;
  stoppable.Stopped = [&] { return stop.load(); };
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  start = std::chrono::steady_clock::now();
  o = GetVia(server.Url("/silent"), stoppable);
  stopper.join();
  EXPECT_EQ(o.error, "the request was stopped");
  EXPECT_LT(MsSince(start), 5000);
}

TEST(HttpClient, NoServerIsAQuickFailure) {
  int port = 0;
  {
    TWebServerProcess server("{}");
    ASSERT_TRUE(server.Started()) << server.Describe();
    port = server.Port();
  }
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = GetVia("http://127.0.0.1:" + std::to_string(port) + "/a.qyb", Quick());
  EXPECT_NE(o.error, "");
  EXPECT_LT(MsSince(start), 5000);
}

#ifdef __linux__
// A server of the test on the loopback that answers one request with a
// chunked body of `total` bytes in chunks of 64 KB (ended properly when
// `end`), or without end until the client goes or 4 GB were sent.
class ChunkedServer {
 public:
  ChunkedServer(uint64_t total, bool end) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 1) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, total, end] { Serve(total, end); });
  }
  ~ChunkedServer() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int Port() const { return port_; }

 private:
  void Serve(uint64_t total, bool end) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 20000) != 1) return;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) return;
    char request[4096];
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(connection, request, sizeof request, 0);
      if (n <= 0) break;
      head.append(request, size_t(n));
    }
    std::string chunk = "10000\r\n" + std::string(0x10000, 'q') + "\r\n";
    auto sendAll = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t n = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
      }
      return true;
    };
    const auto start = std::chrono::steady_clock::now();
    bool going = sendAll("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (uint64_t sent = 0; going && sent < (end ? total : uint64_t(4) << 30); sent += 0x10000)
      going = sendAll(chunk) && std::chrono::steady_clock::now() - start < std::chrono::seconds(60);
    if (going && end) sendAll("0\r\n\r\n");
    close(connection);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// However the body comes, what the client holds while it reads stays near
// the cap: an endless chunked body is refused at the cap, never holding a
// copy of itself while it grows; a whole one that fills it is answered.
TEST(HttpClient, AnEndlessChunkedBodyIsRefusedHoldingLittleMoreThanTheCap) {
  constexpr uint64_t kCap = uint64_t(96) << 20;
  const struct {
    const char* name;
    bool end;
    const char* error;
  } cases[] = {{"endless", false, "the answer is larger than the program takes"}, {"whole", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChunkedServer server(kCap, c.end);
    ASSERT_GT(server.Port(), 0);
    THttpOptions options = Quick();
    options.MaxBody = kCap;
    options.TotalTimeout = 60000;
    Outcome o;
    const long peak = testing_support::PeakAbove(
        [&] { o = GetVia("http://127.0.0.1:" + std::to_string(server.Port()) + "/body", options); });
    if (peak < 0) GTEST_SKIP() << "the system does not tell the peak memory";
    EXPECT_EQ(o.error.rfind(c.error, 0), 0u) << o.error;
    if (c.end) {
      // The whole body is answered; joined from its pieces, it is held
      // twice for a moment (as much as the C library's heap keeps).
      EXPECT_EQ(o.body.size(), kCap);
      EXPECT_EQ(o.body.find_first_not_of('q'), std::string::npos);
      EXPECT_LT(peak, 2 * long(kCap >> 20) + 16) << "MB held above what the process held before";
    } else {
      EXPECT_LT(peak, long(kCap >> 20) + 16) << "MB held above what the process held before";
    }
  }
}
#endif

// A connection that never stands: only the connect time-out ends it.
class NeverConnects : public INetwork, public IStreamConnection {
 public:
  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override {
    struct Borrowed : IStreamConnection {
      bool WaitConnected(unsigned w) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(w));
        return false;
      }
      size_t Send(std::string_view, unsigned) override { return 0; }
      std::optional<size_t> Receive(char*, size_t, unsigned) override { return std::nullopt; }
    };
    return std::make_unique<Borrowed>();
  }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("none"); }
  std::vector<std::string> Resolve(const std::string& h) override { return {h}; }
  bool WaitConnected(unsigned) override { return false; }
  size_t Send(std::string_view, unsigned) override { return 0; }
  std::optional<size_t> Receive(char*, size_t, unsigned) override { return std::nullopt; }
};

TEST(HttpClient, AConnectionThatNeverStandsEndsAtTheConnectTimeOut) {
  THttpOptions o = Quick();
  o.ConnectTimeout = 300;
  THttpClient client(std::make_shared<NeverConnects>(), nullptr, o);
  const auto start = std::chrono::steady_clock::now();
  try {
    client.Get("http://example.com/a.qyb");
    ADD_FAILURE() << "answered";
  } catch (const EHttpError& e) {
    EXPECT_EQ(std::string(e.what()), "no connection to example.com:80 within 300 ms");
  }
  EXPECT_LT(MsSince(start), 3000);
}

TEST(HttpClient, AProxyIsAskedWithTheWholeAddressAndGetsCredentialsOnlyWhenBothAreGiven) {
  TWebServerProcess server(Routes());
  ASSERT_TRUE(server.Started()) << server.Describe();
  // The web server plays the proxy: it records what a proxy receives.
  struct Row {
    const char* user;
    const char* password;
    bool credentials;
  } rows[] = {{"quill", "s3cret", true}, {"", "s3cret", false}, {"quill", "", false}};
  for (const Row& r : rows) {
    server.Command(R"(set {"routes": {"http://elsewhere.example/a.qyb": {"body": "via proxy"}}})");
    THttpOptions o = Quick();
    o.Proxy = {"127.0.0.1", server.Port(), r.user, r.password};
    const size_t before = server.Transcript().size();
    const Outcome out = GetVia("http://elsewhere.example/a.qyb", o);
    EXPECT_EQ(out.body, "via proxy") << out.error;
    const std::string said = server.Transcript().substr(before);
    EXPECT_NE(said.find("R GET http://elsewhere.example/a.qyb HTTP/1.1"), std::string::npos) << said;
    EXPECT_EQ(said.find("H Proxy-Authorization: Basic cXVpbGw6czNjcmV0") != std::string::npos, r.credentials) << said;
    EXPECT_EQ(said.find("Proxy-Authorization") != std::string::npos, r.credentials) << said;
  }
}

TEST(HttpClient, TinyproxyWithBasicAuthenticationPassesPlainAndTunnelledRequests) {
  TWebServerProcess server(R"({"proxy": {"user": "quill", "password": "s3cret"}, "routes": {"/a.qyb": {"body": "plain"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  ASSERT_GT(server.ProxyPort(), 0) << server.Describe();
  THttpOptions o = Quick();
  o.Proxy = {"127.0.0.1", server.ProxyPort(), "quill", "s3cret"};
  Outcome out = GetVia(server.Url("/a.qyb"), o);
  EXPECT_EQ(out.body, "plain") << out.error << server.ProxyLog();
  EXPECT_NE(server.ProxyLog().find("GET http://127.0.0.1:" + std::to_string(server.Port()) + "/a.qyb"), std::string::npos)
      << server.ProxyLog();
  // "https://" goes through a CONNECT tunnel (the secure layer here passes
  // the bytes as they are, so the plain server answers at the far end).
  auto secure = std::make_shared<PassThrough>();
  out = GetVia("https://localhost:" + std::to_string(server.Port()) + "/a.qyb", o, secure);
  EXPECT_EQ(out.body, "plain") << out.error << server.ProxyLog();
  EXPECT_EQ(secure->hosts, std::vector<std::string>{"localhost"});
  EXPECT_NE(server.ProxyLog().find("CONNECT localhost:" + std::to_string(server.Port())), std::string::npos)
      << server.ProxyLog();
  // Wrong credentials: the proxy refuses (tinyproxy says 401 or 407),
  // plain and tunnelled alike.
  const auto refused = [](const std::string& error) {
    return error.find(" 401 ") != std::string::npos || error.find(" 407 ") != std::string::npos;
  };
  o.Proxy.Password = "wrong";
  out = GetVia(server.Url("/a.qyb"), o);
  EXPECT_TRUE(refused(out.error)) << out.error << "|" << out.body;
  out = GetVia("https://localhost:" + std::to_string(server.Port()) + "/a.qyb", o, secure);
  EXPECT_NE(out.error.find("refused the way to localhost"), std::string::npos) << out.error;
  EXPECT_TRUE(refused(out.error)) << out.error;
}

TEST(HttpClient, SecureAddressesNeedTheSystemsTlsAndASecureRequestStaysSecure) {
  TWebServerProcess server(R"({"routes": {"/down": {"redirect": "http://127.0.0.1/x"}, "/a": {"body": "a"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::string secureUrl = "https://localhost:" + std::to_string(server.Port());
  // Without TLS of the system: refused, saying why.
  Outcome out = GetVia(secureUrl + "/a", Quick());
  EXPECT_EQ(out.error.rfind("\"https://\" addresses cannot be used: this system offers the program no TLS", 0), 0u)
      << out.error;
  // Only secure addresses: a plain one, and a redirect to one, are refused.
  THttpOptions o = Quick();
  o.SecureOnly = true;
  auto secure = std::make_shared<PassThrough>();
  out = GetVia(server.Url("/a"), o, secure);
  EXPECT_EQ(out.error.rfind("the address is not a secure one (https)", 0), 0u) << out.error;
  out = GetVia(secureUrl + "/down", o, secure);
  EXPECT_EQ(out.error, "the address is not a secure one (https): http://127.0.0.1/x");
  out = GetVia(secureUrl + "/a", o, secure);
  EXPECT_EQ(out.body, "a") << out.error;
}

}  // namespace
}  // namespace qym
