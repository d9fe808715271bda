// The phrase-server client as the files see it: the connection of a server
// file runs the protocol's cycles (server_session.h) on a thread of its own,
// and every call the cycle makes on the file (a status code, the file that
// arrived, the upload, the password, the queued commands, a log line) is
// carried out on the user-interface thread while the thread waits. The
// thread owns its socket, its command event and its settings: once the file
// let go of it, it reaches nothing of the file and ends within one wait
// slice.
#pragma once

#include <functional>
#include <memory>

#include "store/file_link_port.h"
#include "store/network_port.h"
#include "store/server_session.h"

namespace qym {

class TCustomQymFile;
class TFileThread;

class TServerConnection : public IServerConnection {
 public:
  TServerConnection(TCustomQymFile& file, std::shared_ptr<INetwork> network, TServerAddress address,
                    const TServerTimings& timings, TClientIdentity identity);
  ~TServerConnection() override;

  const std::u16string& ServerName() const override { return name_; }
  void CommandsQueued() override;
  void Stop() override;

 private:
  class TWork;
  std::u16string name_;
  std::shared_ptr<TWork> work_;
  std::unique_ptr<TFileThread> thread_;
};

// The "Network" settings of the item model as the connection takes them.
TServerTimings CurrentServerTimings();

// The connector the program installs (`TStoreCallbacks::ServerConnector`):
// a connection of the file to its `Server` through `network`, registering
// with the program's version, the client name and the main file's user.
std::function<std::unique_ptr<IServerConnection>(TCustomQymFile&)> MakeServerConnector(std::shared_ptr<INetwork> network);

}  // namespace qym
