// The program's web client: GET of a web address over the network port
// (network_port.h), directly or through a proxy (plain requests in the
// proxy's form, "https://" through a CONNECT tunnel), with basic
// authentication at the proxy, a bounded number of redirects, cookies kept
// along the redirects, TLS from the system (secure_channel_port.h), and
// every wait bounded: a connection must stand within the connect time-out,
// the server must keep sending within the read time-out, the whole answer
// must arrive within the total time-out, and a caller's stop ends it within
// one wait slice. It runs on a worker thread (a phrase file's download, the
// update check); nothing of it touches a window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/http_message.h"
#include "store/network_port.h"
#include "store/secure_channel_port.h"

namespace qym {

struct THttpProxy {
  std::string Host;  // none: no proxy
  int Port = 80;
  // Basic authentication at the proxy when both are given.
  std::string User;
  std::string Password;
};

struct THttpOptions {
  THttpProxy Proxy;
  // Redirects followed; one more is refused.
  int MaxRedirects = 2;
  unsigned ConnectTimeout = 10000;
  // The longest silence while a request is sent or an answer arrives.
  unsigned ReadTimeout = 30000;
  // The longest a whole answer may take, redirects included.
  unsigned TotalTimeout = 600000;
  uint64_t MaxBody = uint64_t(256) << 20;
  // Every address, a redirect's too, must be "https://".
  bool SecureOnly = false;
  std::string UserAgent = "Quillorymatic";
  // Asked between waits: true ends the request (EHttpError).
  std::function<bool()> Stopped;
};

struct THttpResult {
  THttpUrl Url;  // where the answer came from, after the redirects
  int Status = 0;
  std::string Body;
};

class THttpClient {
 public:
  // `secure` may be none: "https://" addresses are then refused.
  THttpClient(std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure, THttpOptions options);

  // GET of the address; the body of the first answer that is not a
  // redirect, when its status is 2xx. Raises EHttpError (an address that is
  // not one of the web, an error status, more redirects than allowed, a
  // time-out, a body beyond the cap, a stop) or ENetworkError (no
  // connection).
  THttpResult Get(std::string_view address);

  // The cookies kept for a host ("name=value" each).
  std::vector<std::string> CookiesOf(const std::string& host) const;

 private:
  class TDeadline;
  std::unique_ptr<IStreamConnection> Open(const THttpUrl& url, TDeadline& total);
  void SendAll(IStreamConnection& connection, std::string_view bytes, TDeadline& total);
  // Reads one answer into `reader` until it is complete or the connection ends.
  void ReadAnswer(IStreamConnection& connection, THttpResponseReader& reader, TDeadline& total);
  void KeepCookies(const THttpUrl& url, const THttpResponseReader& reader);
  void CheckStopped() const;

  std::shared_ptr<INetwork> network_;
  std::shared_ptr<ISecureChannels> secure_;
  THttpOptions options_;
  std::map<std::string, std::map<std::string, std::string>> cookies_;
};

}  // namespace qym
