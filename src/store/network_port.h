// The sockets of the phrase-server client and of server discovery: a TCP
// connection and a UDP socket. Every operation waits at most the time it is
// given and never longer; the callers wait in short slices, so that a thread
// told to end stops within one slice whatever the peer does. The program
// uses Winsock (store/win32/winsock_network.cpp); the native build and its
// tests use the system's sockets (store/portable/posix_network.cpp); tests
// put scripted peers in their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qym {

// A failure of the network: a refused or reset connection, an unknown host,
// a socket the system would not make. The message says which.
class ENetworkError : public Error {
 public:
  using Error::Error;
};

// A connection to a TCP server.
class IStreamConnection {
 public:
  virtual ~IStreamConnection() = default;
  // True once the connection stands; false when it is still being made
  // after `waitMs`. Raises ENetworkError when it failed.
  virtual bool WaitConnected(unsigned waitMs) = 0;
  // Sends what the system takes of `bytes` within `waitMs` (0 when it took
  // nothing). Raises ENetworkError.
  virtual size_t Send(std::string_view bytes, unsigned waitMs) = 0;
  // Receives up to `room` bytes as soon as some arrive: their count, 0 when
  // the peer closed the connection, nothing when none came within `waitMs`.
  // Raises ENetworkError.
  virtual std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) = 0;
};

// A UDP socket bound to a port (of one address of the machine, or of every
// one), that may send to a broadcast address.
class IDatagramSocket {
 public:
  virtual ~IDatagramSocket() = default;
  // Sends one datagram. Raises ENetworkError.
  virtual void SendTo(const std::string& address, int port, std::string_view bytes) = 0;
  // One datagram and the numeric address it came from, when one arrived
  // within `waitMs`. Raises ENetworkError.
  virtual bool ReceiveFrom(std::string& bytes, std::string& sender, unsigned waitMs) = 0;
};

// An IPv4 address of one of the machine's interfaces and its network mask,
// numeric, in the usual order of their bytes (10.0.0.7 is 0x0A000007).
struct TInterfaceAddress {
  uint32_t address = 0;
  uint32_t mask = 0;
};

class INetwork {
 public:
  virtual ~INetwork() = default;
  // Starts a connection to `host` (a name or a numeric address) at `port`;
  // `WaitConnected` tells when it stands. Raises ENetworkError when the
  // host has no address or no socket can be made.
  virtual std::unique_ptr<IStreamConnection> Connect(const std::string& host, int port) = 0;
  // A UDP socket bound to `port` of every address. Raises ENetworkError.
  virtual std::unique_ptr<IDatagramSocket> OpenDatagram(int port) = 0;
  // A UDP socket bound to `port` of the numeric IPv4 `address` ("0.0.0.0":
  // every address). Raises ENetworkError.
  virtual std::unique_ptr<IDatagramSocket> OpenDatagramOn(int port, const std::string& address) {
    (void)address;
    return OpenDatagram(port);
  }
  // The IPv4 addresses of the machine's interfaces that are up, the
  // loopback's among them; empty when the system does not tell.
  virtual std::vector<TInterfaceAddress> InterfaceAddresses() { return {}; }
  // The numeric addresses of a host (a numeric address is its own); empty
  // when it has none.
  virtual std::vector<std::string> Resolve(const std::string& host) = 0;
};

// The system's sockets (Winsock in the program); shared by every thread
// that uses them, so a thread that outlives its file still has them.
std::shared_ptr<INetwork> SystemNetwork();

}  // namespace qym
