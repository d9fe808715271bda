// Online phrase files with the program's web client against the test web
// server over the loopback: a file at a web address loads read-only and
// keeps a cache; the cache rules (what falls back to the cache and says
// so, what leaves the file empty, what replaces the cache); redirects
// counted; the proxy; and a silent server that never holds up the program
// nor the file's end.
#include "store/online_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "live_server.h"
#include "services/base64.h"
#include "support/web_server_process.h"

namespace qym::testing {
namespace {

using testing_support::TWebServerProcess;

std::string Base64Of(const std::string& bytes) {
  std::string text = EncodeBase64(bytes);
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

// A route that serves these bytes.
std::string Serving(const std::string& bytes) { return R"({"body64": ")" + Base64Of(bytes) + R"("})"; }

class OnlineFile : public ::testing::Test {
 protected:
  void SetUp() override {
    w.UseArchives();
    w.UseFolders();
    GoLive();
    StoreCallbacks().OnlineDownloader = MakeOnlineDownloader(SystemNetwork(), nullptr, [this] { return proxy; });
    file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Team", u""));
  }
  // Points the file at `url` and waits until its download has ended.
  bool LoadFrom(const std::string& url) {
    const size_t before = w.events.lines.size();
    if (file->LocationKind() == lkWeb && file->Url() == UTF8ToWideString(url))
      file->Reload();
    else if (!file->SetSource(u"", u"", lkWeb, UTF8ToWideString(url)))
      return false;
    return Pump([&] {
      for (size_t i = before; i < w.events.lines.size(); ++i) {
        const std::string& line = w.events.lines[i];
        if (line.rfind("log:Online file ", 0) == 0 || line.rfind("log:Loading online file: ", 0) == 0) return true;
      }
      return false;
    });
  }
  std::string Events() const {
    std::string text;
    for (const std::string& line : w.events.lines) text += line + "\n";
    return text;
  }
  std::vector<std::string> Phrases() const {
    std::vector<std::string> names;
    for (TCustomQymData* c = file->FirstChild(); c; c = c->Next()) names.push_back(WideStringToUTF8(c->Description()));
    return names;
  }

  PhraseFileWorld w;
  THttpProxy proxy;
  TCustomQymFile* file = nullptr;
};

TEST_F(OnlineFile, ADownloadedFileIsReadOnlyAndItsCacheServesWhenTheServerFails) {
  const std::string served = Serving(StoredFile({{u"Downloaded", u"qdl"}}));
  TWebServerProcess server(R"({"routes": {"/team.qyb": )" + served + R"(, "/served.qyb": )" + served + R"(,
      "/h1.qyb": {"redirect": "/h2.qyb"}, "/h2.qyb": {"redirect": "/served.qyb"}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  const std::string url = server.Url("/team.qyb");
  ASSERT_TRUE(LoadFrom(url)) << Events();
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Downloaded"});
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_FALSE(file->FromCache());
  const std::u16string cache = file->GetCacheFileName();
  ASSERT_TRUE(w.Exists(cache));
  EXPECT_EQ(StoredDescriptions(w.ReadBytes(cache)), std::vector<std::string>{"Downloaded"});
  const std::u16string ownDescription = file->Description();

  // The address answers otherwise: each failure falls back to the cache and
  // says so in the description, although the cached copy carries a
  // description of its own.
  struct Row {
    const char* route;
    const char* logged;
  } rows[] = {
      {R"({"redirect": "/h1.qyb"})", "the web server redirected more than 2 times"},
      {R"({"status": 500, "body": "broken"})", "the web server answered 500"},
      {R"({"body": "x", "headers": {"Content-Length": "300000000"}})",
       "the answer is larger than the program takes (300000000 bytes"},
  };
  for (const Row& r : rows) {
    server.Command(std::string(R"(set {"routes": {"/team.qyb": )") + r.route +
                   R"(, "/h1.qyb": {"redirect": "/h2.qyb"}, "/h2.qyb": {"redirect": "/served.qyb"}, "/served.qyb": )" +
                   served + "}}");
    ASSERT_TRUE(LoadFrom(url)) << r.route;
    EXPECT_NE(Events().find("log:Online file " + url + ": " + r.logged), std::string::npos) << r.route << "\n" << Events();
    EXPECT_EQ(Phrases(), std::vector<std::string>{"Downloaded"}) << r.route;
    EXPECT_TRUE(file->FromCache()) << r.route;
    EXPECT_TRUE(file->IsReadOnly()) << r.route;
    EXPECT_EQ(file->Description(), u"Text 899") << r.route;
    EXPECT_FALSE(file->Modified()) << r.route;
  }
  // The chain of three hops was refused before its third: never asked for.
  EXPECT_EQ(server.Hits("/h2.qyb"), 1);
  EXPECT_EQ(server.Hits("/served.qyb"), 0);
  // Two redirects are followed.
  ASSERT_EQ(server.Command(R"(set {"routes": {"/team.qyb": {"redirect": "/h2.qyb"}, )"
                           R"("/h2.qyb": {"redirect": "/served.qyb"}, "/served.qyb": )" + served + "}}"),
            "ok");
  ASSERT_TRUE(LoadFrom(url));
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Downloaded"});
  EXPECT_FALSE(file->FromCache());
  EXPECT_EQ(file->Description(), ownDescription) << "the download names the file again";

  // The server gone: the cache as well.
  server.Stop();
  ASSERT_TRUE(LoadFrom(url));
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Downloaded"});
  EXPECT_TRUE(file->FromCache());
  EXPECT_EQ(file->Description(), u"Text 899");
}

TEST_F(OnlineFile, ASecondLoadDownloadsAgainAndReplacesTheCacheWhileDamagedContentLeavesItAlone) {
  TWebServerProcess server(R"({"routes": {"/team.qyb": )" + Serving(StoredFile({{u"First", u"qfi"}})) + "}}");
  ASSERT_TRUE(server.Started()) << server.Describe();
  ASSERT_TRUE(LoadFrom(server.Url("/team.qyb")));
  EXPECT_EQ(Phrases(), std::vector<std::string>{"First"});
  server.Command(R"(set {"routes": {"/team.qyb": )" + Serving(StoredFile({{u"Second", u"qse"}})) + "}}");
  ASSERT_TRUE(LoadFrom(server.Url("/team.qyb")));
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Second"});
  const std::u16string cache = file->GetCacheFileName();
  EXPECT_EQ(StoredDescriptions(w.ReadBytes(cache)), std::vector<std::string>{"Second"});
  EXPECT_EQ(server.Hits("/team.qyb"), 2);
  // Plain XML is not taken from the web, nor anything else that is no
  // phrase file: the file stays empty and read-only, the cache as it was.
  const std::string cached = w.ReadBytes(cache);
  for (const std::string& bad : {std::string("<?xml version=\"1.0\"?><phrases></phrases>"), std::string("PK damaged")}) {
    server.Command(R"(set {"routes": {"/team.qyb": )" + Serving(bad) + "}}");
    ASSERT_TRUE(LoadFrom(server.Url("/team.qyb")));
    EXPECT_EQ(file->ChildCount(), 0);
    EXPECT_TRUE(file->IsReadOnly());
    EXPECT_EQ(w.ReadBytes(cache), cached);
  }
}

TEST_F(OnlineFile, TheProxyGivenIsUsedWithItsCredentials) {
  TWebServerProcess server(R"({"proxy": {"user": "quill", "password": "s3cret"}, "routes": {"/team.qyb": )" +
                           Serving(StoredFile({{u"Through the proxy", u"qtp"}})) + "}}");
  ASSERT_TRUE(server.Started()) << server.Describe();
  proxy = {"127.0.0.1", server.ProxyPort(), "quill", "s3cret"};
  ASSERT_TRUE(LoadFrom(server.Url("/team.qyb"))) << Events();
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Through the proxy"}) << Events();
  EXPECT_NE(server.ProxyLog().find("GET " + server.Url("/team.qyb")), std::string::npos) << server.ProxyLog();
  // Refused by the proxy: the cache.
  proxy.Password = "wrong";
  ASSERT_TRUE(LoadFrom(server.Url("/team.qyb")));
  EXPECT_TRUE(file->FromCache());
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Through the proxy"});
}

TEST_F(OnlineFile, ASilentServerHoldsUpNeitherTheLoadNorTheFilesEnd) {
  TWebServerProcess server(R"({"routes": {"/team.qyb": )" + Serving(StoredFile({{u"Cached earlier", u"qce"}})) +
                           R"(, "/silent.qyb": {"silent": true}}})");
  ASSERT_TRUE(server.Started()) << server.Describe();
  // A cache from an earlier download of the same address.
  ASSERT_TRUE(LoadFrom(server.Url("/team.qyb")));
  const std::u16string cache = file->GetCacheFileName();
  const std::string cached = w.ReadBytes(cache);
  w.main->DeleteChild(file);
  server.Command(R"(set {"routes": {"/team.qyb": {"silent": true}}})");
  file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Team", u""));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(file->SetSource(u"", u"", lkWeb, UTF8ToWideString(server.Url("/team.qyb"))));
  // The load returns at once, and the cached copy serves meanwhile.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(file->Downloading());
  EXPECT_EQ(Phrases(), std::vector<std::string>{"Cached earlier"});
  ASSERT_TRUE(Pump([&] { return server.Hits("/team.qyb") == 2; }));
  // The file goes while the server keeps silent: within the bound.
  start = std::chrono::steady_clock::now();
  w.main->DeleteChild(file);
  file = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // The cache stays as the last download left it.
  EXPECT_EQ(w.ReadBytes(cache), cached);
}

TEST_F(OnlineFile, ASecureAddressWithoutTheSystemsTlsSaysWhyAndLeavesTheCache) {
  // The native build has no TLS of the system.
  const std::string url = "https://localhost:9/team.qyb";
  ASSERT_TRUE(LoadFrom(url)) << Events();
  EXPECT_NE(Events().find("log:Online file " + url + ": \"https://\" addresses cannot be used: this system offers the "
                          "program no TLS"),
            std::string::npos)
      << Events();
  EXPECT_EQ(file->Description(), u"Text 899");
}

TEST(OnlineDelivery, ContentArrivingWhileTheFileSavesIsHandedAgainLater) {
  PhraseFileWorld w;
  w.UseArchives();
  w.UseFolders();
  auto* file = static_cast<TCustomQymFile*>(w.main->InsertNew(nullptr, ikFile, u"Web", u""));
  ASSERT_TRUE(file->SetSource(u"", u"", lkWeb, u"http://example.com/team.qyb"));
  TOnlineDelivery delivered = odRead;
  std::unique_ptr<IStoredDocument> document = OpenStoredDocument(StoredFile({{u"Late", u"qla"}}), false);
  struct SaveStartProbe : RecordingEvents {
    std::function<void()> onSave;
    void OnSaveStart(TCustomQymFile&) override {
      if (onSave) onSave();
    }
  } probe;
  probe.onSave = [&] { delivered = file->LoadFromOnlineDocument(std::move(document), ""); };
  w.main->SetEvents(&probe);
  TMemoryStream sink;
  file->SaveToArchiveStream(sink);
  w.main->SetEvents(&w.events);
  EXPECT_EQ(delivered, odBusy);
  ASSERT_NE(document, nullptr) << "kept for the next attempt";
  EXPECT_EQ(file->LoadFromOnlineDocument(std::move(document), ""), odRead);
  ASSERT_EQ(file->ChildCount(), 1);
  EXPECT_EQ(file->FirstChild()->Description(), u"Late");
}

}  // namespace
}  // namespace qym::testing
