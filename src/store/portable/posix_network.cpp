// The sockets of the network port on the system's own sockets (the native
// build and its tests): non-blocking sockets waited on with poll().
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/network_port.h"

namespace qym {
namespace {

// Takes the error as an argument because it does not always come from errno: WaitConnected passes
// the one it read from SO_ERROR. It never returns, so functions with a result, such as Send, may
// end with it.
[[noreturn]] void Fail(const std::string& what, int error) {
  throw ENetworkError(what + ": " + std::strerror(error));
}

// Sole owner of a descriptor. Copying is ruled out because two owners would close the same number
// twice, and the second close could hit a descriptor opened meanwhile.
class TSocket {
 public:
  explicit TSocket(int fd) : fd_(fd) {}
  ~TSocket() {
    if (fd_ >= 0) close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Waits up to `waitMs` for `events`; true when they came.
bool WaitFor(int fd, short events, unsigned waitMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // A positive count also stands for POLLERR and POLLHUP, so true means only that the next call
    // on the socket will not block; the error itself shows in that call. After an interrupting
    // signal the wait starts over with the full `waitMs`.
    const int n = poll(&p, 1, int(waitMs));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) Fail("poll", errno);
  }
}

void MakeNonBlocking(int fd) {
  // The present flags are read first so that setting O_NONBLOCK keeps the others.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl", errno);
}

std::string NumericAddress(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST] = {};
  // NI_NUMERICHOST gives the address in numbers without a name lookup. ReceiveFrom and Resolve
  // both form their texts here, so equal addresses compare equal as strings.
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return host;
}

// One address of a host.
struct TAddress {
  int family = AF_INET;
  sockaddr_storage address{};
  socklen_t length = 0;
};

// The addresses of a host, IPv4 first.
std::vector<TAddress> Lookup(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type getaddrinfo would list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return {};
  // Each family keeps the resolver's order: v6a, v4a, v4b comes out as v4a, v4b, v6a. Connect
  // tries only the first.
  std::vector<TAddress> v4, v6;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TAddress one;
    one.family = a->ai_family;
    std::memcpy(&one.address, a->ai_addr, a->ai_addrlen);
    one.length = socklen_t(a->ai_addrlen);
    (a->ai_family == AF_INET ? v4 : v6).push_back(one);
  }
  freeaddrinfo(found);
  v4.insert(v4.end(), v6.begin(), v6.end());
  return v4;
}

class TPosixConnection : public IStreamConnection {
 public:
  explicit TPosixConnection(int fd) : socket_(fd) {}

  // Finishes what Connect began. False means the attempt is still under way, and the caller may
  // ask again.
  bool WaitConnected(unsigned waitMs) override {
    if (connected_) return true;
    if (!WaitFor(socket_.Fd(), POLLOUT, waitMs)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // A socket turns writable when the attempt failed too, so the outcome has to be read from
    // SO_ERROR before the connection counts as made.
    if (getsockopt(socket_.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) < 0) Fail("connect", errno);
    if (error != 0) Fail("connect", error);
    connected_ = true;
    return true;
  }

  // May take fewer bytes than given; the caller sends the rest from the count returned. Zero means
  // nothing went out this time, not that the connection ended.
  size_t Send(std::string_view bytes, unsigned waitMs) override {
    if (bytes.empty()) return 0;
    if (!WaitFor(socket_.Fd(), POLLOUT, waitMs)) return 0;
    // MSG_NOSIGNAL turns the SIGPIPE of a closed connection, which would by default end the
    // process, into an error that Fail raises.
    const ssize_t n = send(socket_.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0) return size_t(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    Fail("send", errno);
  }

  // No value means nothing came in time; zero, for a `room` above zero, means the other side has
  // closed its end. Callers must keep the two apart.
  std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) override {
    if (!WaitFor(socket_.Fd(), POLLIN, waitMs)) return std::nullopt;
    const ssize_t n = recv(socket_.Fd(), buffer, room, 0);
    if (n >= 0) return size_t(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
    Fail("recv", errno);
  }

 private:
  TSocket socket_;
  bool connected_ = false;
};

class TPosixDatagram : public IDatagramSocket {
 public:
  explicit TPosixDatagram(int fd) : socket_(fd) {}

  // Takes IPv4 addresses in numbers only; a host name is refused, not looked up.
  void SendTo(const std::string& address, int port, std::string_view bytes) override {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) throw ENetworkError("not an address: " + address);
    if (sendto(socket_.Fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
      Fail("sendto", errno);
  }

  bool ReceiveFrom(std::string& bytes, std::string& sender, unsigned waitMs) override {
    if (!WaitFor(socket_.Fd(), POLLIN, waitMs)) return false;
    // A datagram longer than this buffer is cut to its first 2048 bytes, and the rest is lost.
    char buffer[2048];
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(socket_.Fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
      Fail("recvfrom", errno);
    }
    // The results are written only on success. An empty datagram is a success too: true with empty
    // `bytes`.
    bytes.assign(buffer, size_t(n));
    sender = NumericAddress(reinterpret_cast<sockaddr*>(&from), length);
    return true;
  }

 private:
  TSocket socket_;
};

class TPosixNetwork : public INetwork {
 public:
  // Only starts the connection; WaitConnected tells when it stands.
  std::unique_ptr<IStreamConnection> Connect(const std::string& host, int port) override {
    const std::vector<TAddress> addresses = Lookup(host, port);
    if (addresses.empty()) throw ENetworkError("unknown host: " + host);
    const TAddress& a = addresses.front();
    const int fd = socket(a.family, SOCK_STREAM, 0);
    if (fd < 0) Fail("socket", errno);
    // The object owns the descriptor before the next steps can raise, so a failure there closes
    // it.
    auto connection = std::make_unique<TPosixConnection>(fd);
    // Has to come before connect(), which would otherwise block until the host answers.
    // EINPROGRESS is then the usual outcome, not an error.
    MakeNonBlocking(fd);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) < 0 && errno != EINPROGRESS)
      Fail("connect", errno);
    return connection;
  }

  std::unique_ptr<IDatagramSocket> OpenDatagram(int port) override { return OpenDatagramOn(port, "0.0.0.0"); }

  std::unique_ptr<IDatagramSocket> OpenDatagramOn(int port, const std::string& address) override {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) throw ENetworkError("not an address: " + address);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) Fail("socket", errno);
    auto datagram = std::make_unique<TPosixDatagram>(fd);
    const int on = 1;
    // Without SO_BROADCAST the system refuses to send to a broadcast address.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0) Fail("setsockopt", errno);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) < 0) Fail("bind", errno);
    MakeNonBlocking(fd);
    return datagram;
  }

  std::vector<TInterfaceAddress> InterfaceAddresses() override {
    std::vector<TInterfaceAddress> found;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, which QuestionReaches takes as a system that does not tell
    // its networks.
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask || !(a->ifa_flags & IFF_UP)) continue;
      TInterfaceAddress face;
      face.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
      face.mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
      found.push_back(face);
    }
    freeifaddrs(list);
    return found;
  }

  std::vector<std::string> Resolve(const std::string& host) override {
    std::vector<std::string> names;
    for (const TAddress& a : Lookup(host, 0))
      names.push_back(NumericAddress(reinterpret_cast<const sockaddr*>(&a.address), a.length));
    return names;
  }
};

}  // namespace

std::shared_ptr<INetwork> SystemNetwork() {
  static const std::shared_ptr<INetwork> network = std::make_shared<TPosixNetwork>();
  return network;
}

}  // namespace qym
