// The web client with the system's TLS under Wine: the test web server
// speaks HTTPS with a certificate for "localhost" on the loopback; trusted,
// it answers, directly and through tinyproxy's tunnel with basic
// authentication; not trusted, or asked by another name, it is refused
// with a message that says why.
#include <gtest/gtest.h>

#include <windows.h>

#include "store/http_client.h"
#include "store/secure_channel_port.h"
#include "support/web_server_process.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

using testing_support::TWebServerProcess;

bool CanRunServers() { return UnderWine() && HasUnixTool(L"sh") && HasUnixTool(L"python3") && HasUnixTool(L"openssl"); }

struct Outcome {
  std::string body;
  std::string error;
};

Outcome Get(const std::string& url, const THttpProxy& proxy = {}, unsigned readTimeout = 10000) {
  THttpOptions options;
  options.ConnectTimeout = 5000;
  options.ReadTimeout = readTimeout;
  options.Proxy = proxy;
  THttpClient client(SystemNetwork(), SystemSecureChannels(), options);
  try {
    return {client.Get(url).Body, {}};
  } catch (const std::exception& e) {
    return {{}, e.what()};
  }
}

TEST(WebClientWin32, HttpsWithTheSystemsTlsDirectlyAndThroughTheProxysTunnel) {
  if (!CanRunServers()) GTEST_SKIP() << "runs python3, openssl and tinyproxy beside Wine";
  TWebServerProcess server(R"({"tls": true, "proxy": {"user": "quill", "password": "s3cret"},
    "routes": {"/a.qyb": {"body": "over tls", "chunked": true}, "/down": {"redirect": "/a.qyb"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::string url = server.Url("/a.qyb");
  ASSERT_EQ(url.rfind("https://localhost:", 0), 0u);
  // (The system reads its trusted roots once per process: trusted before
  // the first request.)
  TrustedRootCertificate trusted(server.Certificate());
  ASSERT_TRUE(trusted.Added());
  Outcome out = Get(url);
  EXPECT_EQ(out.body, "over tls") << out.error;
  out = Get(server.Url("/down"));
  EXPECT_EQ(out.body, "over tls") << out.error;
  // The certificate names "localhost", not the address.
  out = Get("https://127.0.0.1:" + std::to_string(server.Port()) + "/a.qyb");
  EXPECT_EQ(out.error, "the certificate of 127.0.0.1 is not valid: it is made out to another name");
  // Through tinyproxy: a CONNECT tunnel, TLS inside it.
  out = Get(url, {"127.0.0.1", server.ProxyPort(), "quill", "s3cret"});
  EXPECT_EQ(out.body, "over tls") << out.error << "\n" << server.ProxyLog();
  EXPECT_NE(server.ProxyLog().find("CONNECT localhost:" + std::to_string(server.Port())), std::string::npos)
      << server.ProxyLog();
  // A server whose certificate nobody trusts.
  TWebServerProcess stranger(R"({"tls": true, "routes": {"/a.qyb": {"body": "from a stranger"}}})");
  ASSERT_TRUE(stranger.Started()) << stranger.Describe();
  out = Get(stranger.Url("/a.qyb"));
  EXPECT_EQ(out.error, "the certificate of localhost is not valid: it is not issued by a trusted authority");
  EXPECT_EQ(out.body, "");
}

TEST(WebClientWin32, APlainServerAskedWithHttpsIsRefused) {
  if (!CanRunServers()) GTEST_SKIP() << "runs python3 beside Wine";
  TWebServerProcess server(R"({"routes": {"/a.qyb": {"body": "plain"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  // It waits for a request it can read: the handshake's time-out ends it.
  const Outcome out = Get("https://localhost:" + std::to_string(server.Port()) + "/a.qyb", {}, 1500);
  EXPECT_EQ(out.body, "");
  EXPECT_NE(out.error, "");
}

}  // namespace
}  // namespace qym::test
