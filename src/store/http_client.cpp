/*
 * Fetches one web address in rounds: check the stop and the scheme, open a connection, send a GET,
 * feed the received bytes to a THttpResponseReader, keep its cookies, then follow a redirect or
 * return the body. Each round has a connection of its own, while a single TDeadline spans them.
 * Waits are cut into slices so that the stop callback and the time limits are looked at in
 * between. The cookie map outlives a call of Get and is used without a lock, so a client serves
 * one thread at a time.
 */
#include "store/http_client.h"

#include <algorithm>
#include <chrono>

#include "store/server_session.h"

namespace qym {
namespace {

using Clock = std::chrono::steady_clock;

std::string Seconds(unsigned ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Other 3xx statuses, such as 300 and 304, are not followed; Get reports them as error answers.
bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// The time left of the whole request.
class THttpClient::TDeadline {
 public:
  explicit TDeadline(unsigned ms) : end_(Clock::now() + std::chrono::milliseconds(ms)), ms_(ms) {}
  // A wait of at most `slice` that ends no later than the deadline; raises
  // once it has passed.
  unsigned Slice(unsigned slice) const {
    // The cast drops fractions, so less than a millisecond left counts as passed. With 40 ms left
    // and a slice of 100 the wait is 40; with 5000 left it is 100.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    if (left <= 0) throw EHttpError("the web server did not finish its answer within " + Seconds(ms_));
    return unsigned(std::min<long long>(left, slice));
  }

 private:
  Clock::time_point end_;
  unsigned ms_;
};

THttpClient::THttpClient(std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure,
                         THttpOptions options)
    : network_(std::move(network)), secure_(std::move(secure)), options_(std::move(options)) {}

void THttpClient::CheckStopped() const {
  if (options_.Stopped && options_.Stopped()) throw EHttpError("the request was stopped");
}

void THttpClient::SendAll(IStreamConnection& connection, std::string_view bytes, TDeadline& total) {
  // The limit counts from the last progress, not from the start: a slow peer that keeps taking
  // bytes is bounded by the total alone.
  auto silentSince = Clock::now();
  while (!bytes.empty()) {
    CheckStopped();
    const size_t sent = connection.Send(bytes, total.Slice(kWaitSlice));
    if (sent > 0) {
      bytes.remove_prefix(sent);
      silentSince = Clock::now();
    } else if (Clock::now() - silentSince >= std::chrono::milliseconds(options_.ReadTimeout)) {
      throw EHttpError("the request could not be sent within " + Seconds(options_.ReadTimeout));
    }
  }
}

void THttpClient::ReadAnswer(IStreamConnection& connection, THttpResponseReader& reader, TDeadline& total) {
  char buffer[16384];
  auto silentSince = Clock::now();
  while (!reader.Complete()) {
    CheckStopped();
    // Three outcomes: no value means the slice passed in silence, 0 means the peer closed, more is
    // data.
    const std::optional<size_t> n = connection.Receive(buffer, sizeof buffer, total.Slice(kWaitSlice));
    if (!n) {
      if (Clock::now() - silentSince >= std::chrono::milliseconds(options_.ReadTimeout))
        throw EHttpError(reader.HeaderComplete() ? "the web server stopped sending for " + Seconds(options_.ReadTimeout)
                                                 : "the web server did not answer within " + Seconds(options_.ReadTimeout));
      continue;
    }
    if (*n == 0) {
      // Close decides whether this end is a regular one: it raises unless the answer was to run
      // until the connection ends.
      reader.Close();
      return;
    }
    silentSince = Clock::now();
    reader.Feed(std::string_view(buffer, *n));
  }
}

std::unique_ptr<IStreamConnection> THttpClient::Open(const THttpUrl& url, TDeadline& total) {
  const bool viaProxy = !options_.Proxy.Host.empty();
  const std::string host = viaProxy ? options_.Proxy.Host : url.Host;
  const int port = viaProxy ? (options_.Proxy.Port > 0 ? options_.Proxy.Port : 80) : url.Port;
  if (url.Secure && !secure_)
    throw EHttpError("\"https://\" addresses cannot be used: this system offers the program no TLS (" + url.Text() + ")");
  std::unique_ptr<IStreamConnection> connection = network_->Connect(host, port);
  const auto start = Clock::now();
  while (!connection->WaitConnected(total.Slice(kWaitSlice))) {
    CheckStopped();
    if (Clock::now() - start >= std::chrono::milliseconds(options_.ConnectTimeout))
      throw EHttpError("no connection to " + host + ":" + std::to_string(port) + " within " +
                       Seconds(options_.ConnectTimeout));
  }
  // The tunnel must stand before TLS begins, because the proxy reads CONNECT in plain text and the
  // handshake is then with the web server behind it.
  if (url.Secure && viaProxy) {
    THttpFields fields{{"User-Agent", options_.UserAgent}};
    if (!options_.Proxy.User.empty() && !options_.Proxy.Password.empty())
      fields.emplace_back("Proxy-Authorization", BasicCredentials(options_.Proxy.User, options_.Proxy.Password));
    SendAll(*connection, BuildConnectRequest(url, fields), total);
    // The cap concerns the body of a refusal; a 2xx answer to CONNECT ends at its header.
    THttpResponseReader answer(kMaxHttpHeader, true);
    ReadAnswer(*connection, answer, total);
    if (answer.Status() < 200 || answer.Status() >= 300)
      throw EHttpError("the proxy " + host + ":" + std::to_string(port) + " refused the way to " + url.Authority() + ": " +
                       std::to_string(answer.Status()) + " " + answer.Reason());
  }
  // The name handed over is the web server's even through a proxy, and the handshake gets the
  // shorter of the read time-out and the time left.
  if (url.Secure)
    connection = secure_->Secure(std::move(connection), url.Host, total.Slice(options_.ReadTimeout),
                                 [this] { return options_.Stopped && options_.Stopped(); });
  return connection;
}

void THttpClient::KeepCookies(const THttpUrl& url, const THttpResponseReader& reader) {
  // Text before the first ';' is stored, attributes are not: "id=7; Path=/" gives id the value 7.
  // A pair without a name is passed over.
  for (const std::string& cookie : reader.Fields("Set-Cookie")) {
    const std::string pair = cookie.substr(0, cookie.find(';'));
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    auto trim = [](std::string text) {
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      return text;
    };
    const std::string name = trim(pair.substr(0, equals));
    const std::string value = trim(pair.substr(equals + 1));
    // AppendFields skips a field with a line break whole, so one such cookie would cost the host
    // all its cookies in the request.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
      continue;
    std::map<std::string, std::string>& jar = cookies_[url.Host];
    // A full jar takes no new names but still updates those it holds.
    if (jar.size() < 50 || jar.count(name)) jar[name] = value;
  }
}

std::vector<std::string> THttpClient::CookiesOf(const std::string& host) const {
  std::vector<std::string> list;
  if (const auto jar = cookies_.find(host); jar != cookies_.end())
    for (const auto& [name, value] : jar->second) list.push_back(name + "=" + value);
  return list;
}

THttpResult THttpClient::Get(std::string_view address) {
  std::optional<THttpUrl> url = ParseHttpUrl(address);
  if (!url) throw EHttpError("not a web address the program can ask: " + std::string(address.substr(0, 200)));
  TDeadline total(options_.TotalTimeout);
  for (int redirects = 0;; ++redirects) {
    CheckStopped();
    if (options_.SecureOnly && !url->Secure) throw EHttpError("the address is not a secure one (https): " + url->Text());
    // Only plain requests name the full address and carry the proxy credentials here; for https,
    // Open gives them to the proxy with CONNECT, outside the tunnel.
    const bool plainViaProxy = !options_.Proxy.Host.empty() && !url->Secure;
    THttpFields fields{{"User-Agent", options_.UserAgent}, {"Accept", "*/*"}, {"Accept-Encoding", "identity"}};
    if (plainViaProxy && !options_.Proxy.User.empty() && !options_.Proxy.Password.empty())
      fields.emplace_back("Proxy-Authorization", BasicCredentials(options_.Proxy.User, options_.Proxy.Password));
    std::string cookies;
    // Rebuilt in each round from the current host, so cookies of one host are not sent to another.
    for (const std::string& cookie : CookiesOf(url->Host)) cookies += (cookies.empty() ? "" : "; ") + cookie;
    if (!cookies.empty()) fields.emplace_back("Cookie", cookies);

    std::unique_ptr<IStreamConnection> connection = Open(*url, total);
    SendAll(*connection, BuildGetRequest(*url, plainViaProxy, fields), total);
    THttpResponseReader answer(options_.MaxBody);
    ReadAnswer(*connection, answer, total);
    connection.reset();
    // Comes before the redirect test, so cookies set by a redirecting answer go out with the next
    // request to that host.
    KeepCookies(*url, answer);

    const int status = answer.Status();
    if (IsRedirect(status)) {
      const std::optional<std::string> location = answer.Field("Location");
      if (!location) throw EHttpError("the web server redirected without naming where to: " + url->Text());
      // With MaxRedirects 2, redirects is 0 and 1 for the two that are followed; a third arrives
      // at 2 and raises.
      if (redirects >= options_.MaxRedirects)
        throw EHttpError("the web server redirected more than " + std::to_string(options_.MaxRedirects) + " times: " +
                         url->Text());
      std::optional<THttpUrl> next = ResolveLocation(*url, *location);
      if (!next) throw EHttpError("the web server redirected to no web address: " + location->substr(0, 200));
      url = std::move(next);
      continue;
    }
    if (status == 407) throw EHttpError("the proxy refused the request: 407 " + answer.Reason());
    if (status < 200 || status >= 300)
      throw EHttpError("the web server answered " + std::to_string(status) + " " + answer.Reason() + ": " + url->Text());
    THttpResult result;
    result.Url = *url;
    result.Status = status;
    result.Body = answer.TakeBody();
    return result;
  }
}

}  // namespace qym
