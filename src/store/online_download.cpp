/*
 * Fetches a web phrase file on a thread of its own and hands the result to the file. The work
 * object downloads the body, opens it as an archive and waits for the whole document, so what
 * remains for the file's side is the reading. The document or the cause of a failure goes through
 * SynchronizeWithFile, again after a pause while the file answers busy. Stopping shows in two
 * ways: Terminated is polled between steps and by the web client's options, and an event cuts the
 * pause short.
 */
#include "store/online_download.h"

#include "base/text_convert.h"
#include "store/file_threads.h"
#include "store/phrase_container.h"
#include "store/phrase_file.h"
#include "store/server_session.h"
#include "store/store_environment.h"
#include "store/zip_container.h"

namespace qym {
namespace {

// How often, and how far apart, content is handed to a busy file again.
constexpr int kDeliveryAttempts = 100;
constexpr unsigned kDeliveryPause = 100;

// A plain cast would turn -1 into a time-out of 4294967295; a negative setting gives 0 instead.
unsigned NotBelowZero(int ms) { return ms < 0 ? 0u : unsigned(ms); }

}  // namespace

class TOnlineDownload::TWork : public TFileWork {
 public:
  TWork(std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure, std::string url,
        THttpOptions options)
      : network_(std::move(network)), secure_(std::move(secure)), url_(std::move(url)), options_(std::move(options)) {}

 protected:
  void Execute() override {
    THttpOptions options = options_;
    // The bare `this` is enough, because these options and the client live no longer than Execute.
    options.Stopped = [this] { return Terminated(); };
    std::string body;
    try {
      THttpClient client(network_, secure_, options);
      body = client.Get(url_).Body;
    } catch (const std::exception& e) {
      // An error that follows a stop is no failure of the address, so the file is not told.
      if (Terminated()) return;
      const std::u16string text = u"Online file " + UTF8ToWideString(url_) + u": " + UTF8ToWideString(e.what());
      SynchronizeWithFile([&](TCustomQymFile& file) { file.OnlineLoadFailed(text); });
      return;
    }
    // Opened here, so that the user-interface thread only reads the
    // document; a form that cannot be opened is told to the file all the
    // same.
    std::unique_ptr<IStoredDocument> document;
    std::string failure;
    try {
      if (!body.empty()) {
        // Plain XML is not allowed here: an HTML error page sent in place of the file does not
        // begin with "PK" and ends as a failure.
        document = OpenStoredDocument(std::move(body), false);
        document->Feed().WaitComplete();
      }
    } catch (const std::exception& e) {
      // Leaves no half-read document beside the cause.
      document.reset();
      failure = e.what();
    }
    for (int attempt = 0; attempt < kDeliveryAttempts && !Terminated(); ++attempt) {
      TOnlineDelivery delivered = odFailed;
      // False means the call did not reach the file, so there is nobody left to deliver to.
      if (!SynchronizeWithFile([&](TCustomQymFile& file) {
            delivered = file.LoadFromOnlineDocument(std::move(document), failure);
          }))
        return;
      // Any answer but busy is final, a failed load included.
      if (delivered != odBusy) return;
      stop_.WaitFor(kDeliveryPause);
    }
  }
  // The event is of the manual-reset kind: it stays set, so later waits return at once too.
  void WakeUp() override { stop_.Set(); }

 private:
  std::shared_ptr<INetwork> network_;
  std::shared_ptr<ISecureChannels> secure_;
  std::string url_;
  THttpOptions options_;
  TManualResetEvent stop_;
};

TOnlineDownload::TOnlineDownload(TCustomQymFile& file, std::shared_ptr<INetwork> network,
                                 std::shared_ptr<ISecureChannels> secure, std::string url, THttpOptions options)
    : work_(std::make_shared<TWork>(std::move(network), std::move(secure), std::move(url), std::move(options))) {
  thread_ = std::make_unique<TFileThread>(file, work_);
}

// Defined here because the header only declares TFileThread, and destroying the unique_ptr needs
// the complete class.
TOnlineDownload::~TOnlineDownload() = default;

void TOnlineDownload::Stop() {
  thread_->Stop(StoreValues().WaitThreadsTerminate ? StoreEnvironment().ThreadJoinBound : kWaitSlice * 4);
}

THttpOptions OnlineDownloadOptions(const THttpProxy& proxy) {
  const TStoreSettingValues& v = StoreValues();
  THttpOptions options;
  options.Proxy = proxy;
  options.MaxRedirects = 2;
  options.ConnectTimeout = NotBelowZero(v.ConnectTimeout);
  options.ReadTimeout = NotBelowZero(v.ReadTimeout);
  options.MaxBody = kMaxHeldBytes;
  const std::u16string version = PhraseProgramVersion();
  options.UserAgent = "Quillorymatic/" + WideStringToUTF8(version);
  return options;
}

std::function<std::unique_ptr<IOnlineDownload>(TCustomQymFile&)> MakeOnlineDownloader(
    std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure, std::function<THttpProxy()> proxy) {
  // The proxy is asked for at each download, so a changed setting counts from the next one on.
  return [network, secure, proxy](TCustomQymFile& file) -> std::unique_ptr<IOnlineDownload> {
    const THttpProxy chosen = proxy ? proxy() : THttpProxy{};
    return std::make_unique<TOnlineDownload>(file, network, secure, WideStringToUTF8(file.Url()),
                                             OnlineDownloadOptions(chosen));
  };
}

}  // namespace qym
