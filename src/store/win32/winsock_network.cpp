// The sockets of the network port on Winsock: non-blocking sockets waited
// on with select(), so that no call waits longer than it was given. The
// socket library is loaded at the first network use.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "base/win32/system_library.h"
#include "store/network_port.h"

namespace qym {
namespace {

std::string ErrorText(int error) {
  switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAECONNRESET: return "connection reset by the peer";
    case WSAECONNABORTED: return "connection aborted";
    case WSAETIMEDOUT: return "timed out";
    case WSAEHOSTUNREACH: return "host unreachable";
    case WSAENETUNREACH: return "network unreachable";
    case WSAEADDRINUSE: return "address in use";
    default: return "Winsock error " + std::to_string(error);
  }
}

// Being noreturn, it may end a function that has to return a value. The error code is passed in
// because a further socket call could overwrite the last error.
[[noreturn]] void Fail(const std::string& what, int error) { throw ENetworkError(what + ": " + ErrorText(error)); }

// The socket library's functions, from the library loaded at the first
// network use (a start without a network file never maps it) and kept for
// the process.
struct TWinsock {
  decltype(&::WSAStartup) WSAStartup;
  decltype(&::WSAGetLastError) WSAGetLastError;
  decltype(&::select) select;
  decltype(&::ioctlsocket) ioctlsocket;
  decltype(&::getnameinfo) getnameinfo;
  decltype(&::getaddrinfo) getaddrinfo;
  decltype(&::freeaddrinfo) freeaddrinfo;
  decltype(&::getsockopt) getsockopt;
  decltype(&::send) send;
  decltype(&::recv) recv;
  decltype(&::inet_pton) inet_pton;
  decltype(&::sendto) sendto;
  decltype(&::recvfrom) recvfrom;
  decltype(&::socket) socket;
  decltype(&::connect) connect;
  decltype(&::setsockopt) setsockopt;
  decltype(&::bind) bind;
  decltype(&::closesocket) closesocket;
  decltype(&::WSAIoctl) WSAIoctl;
};

// The table; throws ESystemLibraryMissing when the library or one of its
// functions is missing.
const TWinsock& Ws() {
  static TSystemLibrary library(L"ws2_32.dll");
  // The entries must stand in the order of the fields above. connect and bind have the same type,
  // so swapping those two would still compile.
  static const TWinsock calls{
      library.Function<decltype(TWinsock::WSAStartup)>("WSAStartup"),
      library.Function<decltype(TWinsock::WSAGetLastError)>("WSAGetLastError"),
      library.Function<decltype(TWinsock::select)>("select"),
      library.Function<decltype(TWinsock::ioctlsocket)>("ioctlsocket"),
      library.Function<decltype(TWinsock::getnameinfo)>("getnameinfo"),
      library.Function<decltype(TWinsock::getaddrinfo)>("getaddrinfo"),
      library.Function<decltype(TWinsock::freeaddrinfo)>("freeaddrinfo"),
      library.Function<decltype(TWinsock::getsockopt)>("getsockopt"),
      library.Function<decltype(TWinsock::send)>("send"),
      library.Function<decltype(TWinsock::recv)>("recv"),
      library.Function<decltype(TWinsock::inet_pton)>("inet_pton"),
      library.Function<decltype(TWinsock::sendto)>("sendto"),
      library.Function<decltype(TWinsock::recvfrom)>("recvfrom"),
      library.Function<decltype(TWinsock::socket)>("socket"),
      library.Function<decltype(TWinsock::connect)>("connect"),
      library.Function<decltype(TWinsock::setsockopt)>("setsockopt"),
      library.Function<decltype(TWinsock::bind)>("bind"),
      library.Function<decltype(TWinsock::closesocket)>("closesocket"),
      library.Function<decltype(TWinsock::WSAIoctl)>("WSAIoctl"),
  };
  return calls;
}

// Winsock is started once for the process and stays up while it runs:
// threads that outlive their files may still use it. Every socket comes
// after it, so the table is loaded by then.
void StartWinsock() {
  // The start is tried once and its outcome kept as text: empty for success, otherwise the message
  // that this and every later call throws. The missing library is turned into text too, so callers
  // meet a single exception type, ENetworkError.
  static const std::string problem = []() -> std::string {
    try {
      WSADATA data;
      // WSAStartup returns its error directly; WSAGetLastError cannot be relied on before the
      // start has succeeded.
      const int error = Ws().WSAStartup(MAKEWORD(2, 2), &data);
      return error == 0 ? std::string() : ErrorText(error);
    } catch (const ESystemLibraryMissing& e) {
      return e.what();
    }
  }();
  if (!problem.empty()) throw ENetworkError("Winsock could not be started: " + problem);
}

// A port or an address in the network's byte order (most significant
// byte first).
u_short NetworkOrder(u_short value) { return u_short((value >> 8) | (value << 8)); }
u_long NetworkOrder(u_long value) {
  return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

// Whether select() left `s` in `set`.
bool InSet(SOCKET s, const fd_set& set) {
  // Walks the array itself because FD_ISSET would call a function of the socket library that is
  // not in the table.
  for (u_int i = 0; i < set.fd_count; ++i)
    if (set.fd_array[i] == s) return true;
  return false;
}

// Sole owner of a socket handle; it cannot be copied, as two owners would close the same handle
// twice.
class TSocket {
 public:
  explicit TSocket(SOCKET s) : socket_(s) {}
  ~TSocket() {
    if (socket_ != INVALID_SOCKET) Ws().closesocket(socket_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  SOCKET Get() const { return socket_; }

 private:
  SOCKET socket_;
};

enum class TWaitFor { Read, Write };

// Waits up to `waitMs` until the socket may be read or written; true when it
// may. A failed connection shows as an exception of the socket.
bool Wait(SOCKET s, TWaitFor what, unsigned waitMs, bool* failed = nullptr) {
  fd_set ready, failures;
  FD_ZERO(&ready);
  FD_ZERO(&failures);
  FD_SET(s, &ready);
  FD_SET(s, &failures);
  // Whole seconds and the rest in microseconds: 1500 ms become 1 s and 500000 µs.
  timeval limit{long(waitMs / 1000), long(waitMs % 1000) * 1000};
  // Winsock ignores the first argument. select() leaves only the sockets that are ready in the
  // sets, which is what InSet then reads.
  const int n = Ws().select(0, what == TWaitFor::Read ? &ready : nullptr, what == TWaitFor::Write ? &ready : nullptr,
                       &failures, &limit);
  if (n == SOCKET_ERROR) Fail("select", Ws().WSAGetLastError());
  if (failed) *failed = InSet(s, failures);
  return n > 0;
}

// Even after select() reported a socket ready, a call on it could find nothing to do. In this mode
// it then returns WSAEWOULDBLOCK instead of blocking past the caller's time.
void MakeNonBlocking(SOCKET s) {
  u_long on = 1;
  if (Ws().ioctlsocket(s, FIONBIO, &on) == SOCKET_ERROR) Fail("ioctlsocket", Ws().WSAGetLastError());
}

std::string NumericAddress(const sockaddr* address, int length) {
  char host[NI_MAXHOST] = {};
  // NI_NUMERICHOST gives the address in digits without asking a name server. A failure yields an
  // empty string, not an exception.
  if (Ws().getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

// An address of either family, kept by value so that it outlives the list getaddrinfo returned.
struct TAddress {
  int family = AF_INET;
  sockaddr_storage address{};
  int length = 0;
};

// The addresses of a host, IPv4 first.
std::vector<TAddress> Lookup(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (Ws().getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return {};
  std::vector<TAddress> v4, v6;
  for (addrinfo* a = found; a; a = a->ai_next) {
    // Guards the copy below, whose target has the size of a sockaddr_storage.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TAddress one;
    one.family = a->ai_family;
    memcpy(&one.address, a->ai_addr, a->ai_addrlen);
    one.length = int(a->ai_addrlen);
    (a->ai_family == AF_INET ? v4 : v6).push_back(one);
  }
  Ws().freeaddrinfo(found);
  // With two IPv6 addresses and one IPv4 address found, the result is the IPv4 one followed by the
  // two others in the order they were listed.
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

// A TCP connection whose connect may still be under way when it is created. WaitConnected follows
// it to its end; Send and Receive each wait for the socket once and then make a single call, so
// they may handle fewer bytes than asked.
class TWinsockConnection : public IStreamConnection {
 public:
  explicit TWinsockConnection(SOCKET s) : socket_(s) {}

  bool WaitConnected(unsigned waitMs) override {
    // Once established, the state is remembered and later calls skip select().
    if (connected_) return true;
    bool failed = false;
    if (!Wait(socket_.Get(), TWaitFor::Write, waitMs, &failed)) return false;
    if (failed) {
      // select() tells only that the connect failed; the reason is fetched from the socket. Should
      // it report 0, the failure is still raised, as a refused connection.
      int error = 0;
      int length = sizeof error;
      Ws().getsockopt(socket_.Get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
      Fail("connect", error ? error : WSAECONNREFUSED);
    }
    connected_ = true;
    return true;
  }

  size_t Send(std::string_view bytes, unsigned waitMs) override {
    if (bytes.empty()) return 0;
    if (!Wait(socket_.Get(), TWaitFor::Write, waitMs)) return 0;
    // Winsock takes an int length, so one call passes at most 1 MiB: of 3 MiB at most the first
    // 1048576 bytes go out, and the returned count tells the caller where to go on.
    const int chunk = bytes.size() > (1u << 20) ? (1 << 20) : int(bytes.size());
    const int n = Ws().send(socket_.Get(), bytes.data(), chunk, 0);
    if (n != SOCKET_ERROR) return size_t(n);
    const int error = Ws().WSAGetLastError();
    // Not failures, just nothing sent this time; 0 asks the caller to try again.
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return 0;
    Fail("send", error);
  }

  // nullopt means nothing arrived in time, while 0 means the peer has closed its side.
  // TSchannelConnection relies on the difference: it marks itself closed on 0 and keeps waiting on
  // nullopt.
  std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) override {
    if (!Wait(socket_.Get(), TWaitFor::Read, waitMs)) return std::nullopt;
    const int n = Ws().recv(socket_.Get(), buffer, room > (1u << 20) ? (1 << 20) : int(room), 0);
    if (n != SOCKET_ERROR) return size_t(n);
    const int error = Ws().WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINTR) return std::nullopt;
    Fail("recv", error);
  }

 private:
  TSocket socket_;
  bool connected_ = false;
};

class TWinsockDatagram : public IDatagramSocket {
 public:
  explicit TWinsockDatagram(SOCKET s) : socket_(s) {}

  void SendTo(const std::string& address, int port, std::string_view bytes) override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = NetworkOrder(u_short(port));
    // inet_pton accepts digits only and returns 1 on success, so a host name is rejected here and
    // has to go through Resolve first.
    if (Ws().inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) throw ENetworkError("not an address: " + address);
    if (Ws().sendto(socket_.Get(), bytes.data(), int(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        SOCKET_ERROR)
      Fail("sendto", Ws().WSAGetLastError());
  }

  // Takes one datagram. On false, bytes and sender keep their old contents.
  bool ReceiveFrom(std::string& bytes, std::string& sender, unsigned waitMs) override {
    if (!Wait(socket_.Get(), TWaitFor::Read, waitMs)) return false;
    char buffer[2048];
    sockaddr_storage from{};
    int length = sizeof from;
    const int n = Ws().recvfrom(socket_.Get(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n == SOCKET_ERROR) {
      const int error = Ws().WSAGetLastError();
      // A datagram larger than the buffer is not an answer; a port that
      // refused an earlier datagram reports itself here on Windows.
      if (error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEMSGSIZE || error == WSAECONNRESET) return false;
      Fail("recvfrom", error);
    }
    bytes.assign(buffer, size_t(n));
    sender = NumericAddress(reinterpret_cast<sockaddr*>(&from), length);
    return true;
  }

 private:
  TSocket socket_;
};

class TWinsockNetwork : public INetwork {
 public:
  std::unique_ptr<IStreamConnection> Connect(const std::string& host, int port) override {
    StartWinsock();
    const std::vector<TAddress> addresses = Lookup(host, port);
    if (addresses.empty()) throw ENetworkError("unknown host: " + host);
    const TAddress& a = addresses.front();
    const SOCKET s = Ws().socket(a.family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) Fail("socket", Ws().WSAGetLastError());
    // The connection owns the socket from here on, so the exceptions below close it.
    auto connection = std::make_unique<TWinsockConnection>(s);
    MakeNonBlocking(s);
    // On a non-blocking socket connect() returns at once, normally with WSAEWOULDBLOCK, while the
    // attempt goes on. The caller finds out how it ended from WaitConnected.
    if (Ws().connect(s, reinterpret_cast<const sockaddr*>(&a.address), a.length) == SOCKET_ERROR) {
      const int error = Ws().WSAGetLastError();
      if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) Fail("connect", error);
    }
    return connection;
  }

  std::unique_ptr<IDatagramSocket> OpenDatagram(int port) override { return OpenDatagramOn(port, "0.0.0.0"); }

  std::unique_ptr<IDatagramSocket> OpenDatagramOn(int port, const std::string& address) override {
    StartWinsock();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = NetworkOrder(u_short(port));
    // The address is checked before the socket exists, so a bad one leaves nothing to close.
    if (Ws().inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) throw ENetworkError("not an address: " + address);
    const SOCKET s = Ws().socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) Fail("socket", Ws().WSAGetLastError());
    auto datagram = std::make_unique<TWinsockDatagram>(s);
    const BOOL on = TRUE;
    // Without this option the system refuses to send to a broadcast address.
    if (Ws().setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) == SOCKET_ERROR)
      Fail("setsockopt", Ws().WSAGetLastError());
    if (Ws().bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == SOCKET_ERROR) Fail("bind", Ws().WSAGetLastError());
    MakeNonBlocking(s);
    return datagram;
  }

  // Reports the IPv4 interfaces that are up. Unlike the other calls it answers a failure of
  // Winsock, the socket or the query with an empty list instead of an exception.
  std::vector<TInterfaceAddress> InterfaceAddresses() override {
    std::vector<TInterfaceAddress> found;
    try {
      StartWinsock();
    } catch (const ENetworkError&) {
      return found;
    }
    // The query needs some socket to be asked through; this one is never bound or used for
    // traffic, and owner closes it.
    const SOCKET s = Ws().socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return found;
    TSocket owner(s);
    INTERFACE_INFO list[64];
    DWORD bytes = 0;
    if (Ws().WSAIoctl(s, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list, &bytes, nullptr, nullptr) ==
        SOCKET_ERROR)
      return found;
    // bytes is what the system wrote, so the division gives the number of filled entries out of
    // the 64.
    for (DWORD i = 0; i < bytes / sizeof(INTERFACE_INFO); ++i) {
      if (!(list[i].iiFlags & IFF_UP) || list[i].iiAddress.Address.sa_family != AF_INET) continue;
      TInterfaceAddress face;
      face.address = NetworkOrder(u_long(list[i].iiAddress.AddressIn.sin_addr.s_addr));
      face.mask = NetworkOrder(u_long(list[i].iiNetmask.AddressIn.sin_addr.s_addr));
      found.push_back(face);
    }
    return found;
  }

  std::vector<std::string> Resolve(const std::string& host) override {
    StartWinsock();
    std::vector<std::string> names;
    // Port 0 is a filler, as only the address part is turned into text. An unknown host gives an
    // empty list here, where Connect throws.
    for (const TAddress& a : Lookup(host, 0))
      names.push_back(NumericAddress(reinterpret_cast<const sockaddr*>(&a.address), a.length));
    return names;
  }
};

}  // namespace

std::shared_ptr<INetwork> SystemNetwork() {
  // Creating the object does not load the socket library; that waits for the first call that runs
  // StartWinsock.
  static const std::shared_ptr<INetwork> network = std::make_shared<TWinsockNetwork>();
  return network;
}

}  // namespace qym
