// TLS for the web client: a connection that stands is made secure for a
// host, whose certificate must be valid and name that host. The program
// uses the system's TLS (Schannel, store/win32/schannel_channel.cpp); the
// native build has none (store/portable/no_secure_channel.cpp), and
// "https://" addresses are refused there with a message saying so.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/network_port.h"

namespace qym {

class ISecureChannels {
 public:
  virtual ~ISecureChannels() = default;
  // Runs the handshake with `host` over `plain` within `waitMs` (checking
  // `stopped` between waits of at most `kWaitSlice`) and answers the
  // secure connection, which owns `plain`. Raises ENetworkError when the
  // handshake fails, the certificate is not valid for the host, or the time
  // ran out.
  virtual std::unique_ptr<IStreamConnection> Secure(std::unique_ptr<IStreamConnection> plain, const std::string& host,
                                                    unsigned waitMs, const std::function<bool()>& stopped) = 0;
};

// The system's TLS, or none where the system offers none.
std::shared_ptr<ISecureChannels> SystemSecureChannels();

}  // namespace qym
