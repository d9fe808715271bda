// The network side of the phrase files as the files see it. The
// phrase-server client makes one connection per server file
// (server_client.h), discovery one thread for the main file
// (server_discovery.h), the web client one download per load of an online
// file (online_download.h); all run their own threads (`TFileThread`) and
// reach the files only through calls handed to the user-interface thread.
// Until a client is installed (`TStoreCallbacks::ServerConnector`,
// `DiscoveryStarter`, `OnlineDownloader`; the program installs them at
// start), server files stay unconnected, no discovery runs and online files
// work from their caches.
#pragma once

#include <string>

namespace qym {

// The connection of one server file with its phrase server.
class IServerConnection {
 public:
  virtual ~IServerConnection() = default;
  // The server this connection talks to: the host in small letters, ":"
  // and the port (`TServerAddress::Name`), so that "host" and "host:1026"
  // name the same server.
  virtual const std::u16string& ServerName() const = 0;
  // Commands were queued for the connection (the file's command event).
  virtual void CommandsQueued() = 0;
  // Ends the connection: the pointer back to the file is cut, the thread is
  // told to end and is waited for within the bound. Runs on the
  // user-interface thread; the connection is freed afterwards.
  virtual void Stop() = 0;
};

// The download of an online file on its own thread: it hands the content,
// or the failure, to the file and ends.
class IOnlineDownload {
 public:
  virtual ~IOnlineDownload() = default;
  // Ends the download as `IServerConnection::Stop` ends a connection.
  virtual void Stop() = 0;
};

// How an answer the discovery took came: echoing the token of a question
// still out, or in the old form without one (server_discovery.h).
enum class TAnswerForm { Tokened, Untokened };

// The discovery thread of the main file: it waits while the discovery
// event is clear and broadcasts for servers while it is set.
class IDiscoveryThread {
 public:
  virtual ~IDiscoveryThread() = default;
  // Ends the thread as `IServerConnection::Stop` does.
  virtual void Stop() = 0;
};

}  // namespace qym
