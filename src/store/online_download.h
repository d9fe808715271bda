// The download of an online phrase file: each load of a file at a web
// address starts one on a thread of its own (the user-interface thread never
// waits for the web). The thread asks the web client (http_client.h) for the
// address, with the proxy the settings name, at most two redirects and the
// document cap, opens the stored form (decrypted and inflated off the
// user-interface thread) and hands it to the file, which reads it and
// rewrites its cache; a failure is handed over instead, and the file falls
// back to its cache. A file busy loading, saving or clearing gets the
// content again a moment later. Once the file lets go of the download
// (another load, the file closing, the program ending) the thread reaches
// nothing of the file and ends within one wait slice.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/file_link_port.h"
#include "store/http_client.h"

namespace qym {

class TCustomQymFile;
class TFileThread;

class TOnlineDownload : public IOnlineDownload {
 public:
  TOnlineDownload(TCustomQymFile& file, std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure,
                  std::string url, THttpOptions options);
  ~TOnlineDownload() override;
  void Stop() override;

 private:
  class TWork;
  std::shared_ptr<TWork> work_;
  std::unique_ptr<TFileThread> thread_;
};

// The options of a download: the proxy given, the "Network" time-outs of
// the settings, two redirects, the document cap.
THttpOptions OnlineDownloadOptions(const THttpProxy& proxy);

// The downloader the program installs (`TStoreCallbacks::OnlineDownloader`):
// a download of the file's `Url` through `network` and `secure`, with the
// proxy `proxy` names at that moment (no host: none).
std::function<std::unique_ptr<IOnlineDownload>(TCustomQymFile&)> MakeOnlineDownloader(
    std::shared_ptr<INetwork> network, std::shared_ptr<ISecureChannels> secure, std::function<THttpProxy()> proxy);

}  // namespace qym
