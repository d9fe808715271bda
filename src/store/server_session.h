// The client side of the phrase-server protocol, without threads: one
// connection cycle after the other (connect, greeting, "VERSION",
// "REGISTER", "PASSMODE", "PASS", then the poll loop with the queued
// commands), every answer turned into a status code for the file. What the
// cycle needs of its file goes through `IServerSessionHost`, which the
// connection's thread carries out on the user-interface thread (and tests
// and the fuzz target carry out directly).
//
// The wire: lines of 8-bit text ended by CR LF, each command answered by a
// line that begins with a three-digit code; a file travels as a 32-bit
// big-endian byte count and its bytes. Every wait is bounded: a reply line
// must arrive whole within "ReadTimeout", a file keep arriving, a connection
// stand within "ConnectTimeout"; a line longer than `kMaxReplyLine` and a
// byte count below 0 or above the document cap end the connection. The
// waits run in slices of `kWaitSlice`, so a thread told to end stops within
// one slice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "services/small_dialogs.h"
#include "store/network_port.h"
#include "store/server_status.h"

namespace qym {

// The longest reply line taken from a server.
inline constexpr size_t kMaxReplyLine = 8192;
// How long one wait lasts before the thread looks whether it was told to end.
inline constexpr unsigned kWaitSlice = 50;
// Servers below this version ("1.1.17") are refused.
inline constexpr int kMinServerVersion = 1001017;

// The "Network" settings a connection runs on, in milliseconds.
struct TServerTimings {
  unsigned ConnectTimeout = 1000;
  unsigned ReadTimeout = 30000;
  unsigned WaitTimeout = 1500;
  unsigned RetryRegister = 3000;
  unsigned RetryConnect = 2000;
  unsigned RetryPass = 500;
  unsigned RetryPassCancel = 5000;
};

// Who registers (8-bit texts, as "REGISTER" sends them).
struct TClientIdentity {
  std::string ProgramVersion;
  std::string ClientName;
  std::string Workgroup;
  std::string UserName;
};

// A server named as `Server` holds it: the host before the first ":", the
// port after it (`kDefaultServerPort`, 1026, when it is missing, not a
// number, or not above 0).
struct TServerAddress {
  std::string Host;
  int Port = kDefaultServerPort;
  // The host in small letters, ":" and the port: the same for "host",
  // "HOST" and "host:1026".
  std::string Name() const;
};
TServerAddress ParseServerAddress(std::string_view server);
// The name of the server a file's `Server` names, as its connection
// reports it (`TServerAddress::Name`).
std::u16string ServerNameOf(std::u16string_view server);

// The server went away or broke the protocol: the connection ends (a
// refused byte count, a reply line too long, a reply that never came, the
// connection closed).
class EServerConnectionLost : public ENetworkError {
 public:
  using ENetworkError::ENetworkError;
};

// What the cycle asks of its file and thread.
class IServerSessionHost {
 public:
  virtual ~IServerSessionHost() = default;
  // The thread was told to end.
  virtual bool Terminated() const = 0;
  // Waits `ms` milliseconds unless told to end meanwhile; false then.
  virtual bool Pause(unsigned ms) = 0;
  // Reports a status code to the file.
  virtual void Status(int code, uintptr_t wParam = 0, uintptr_t lParam = 0) = 0;
  // The content of a "GETFILE" answer; true asks for "GETFILE RELOAD" at
  // the next poll (the file was busy).
  virtual bool DeliverFile(std::string content) = 0;
  // The file's stored form for "UPDATEFILE".
  virtual std::string FetchUpload() = 0;
  // The password to send; with `forget` the remembered one is forgotten
  // once taken. Empty: the user gave none.
  virtual std::string FetchPassword(bool forget) = 0;
  // The server accepted the password and may keep it.
  virtual void StorePassword(const std::string& password) = 0;
  // Waits up to `ms` for commands queued by the file: the commands, each
  // followed by ";", or empty when none came. Raises when it cannot wait.
  virtual std::string WaitForCommands(unsigned ms) = 0;
  virtual void Log(const std::string& text) = 0;
};

// Lines and streams over a connection, every wait bounded.
class TServerChannel {
 public:
  TServerChannel(IStreamConnection& connection, IServerSessionHost& host, const TServerTimings& timings)
      : connection_(connection), host_(host), timings_(timings) {}

  void SendLine(std::string_view line);
  // A reply line without its line end; raises EServerConnectionLost.
  std::string ReadLine();
  // The code of a reply line: its first three digits, -1 when it has none.
  static int ReplyCode(std::string_view line);
  int ReadReply() { return ReplyCode(ReadLine()); }
  // A stream: the big-endian byte count, then the bytes.
  std::string ReadStream();
  void SendStream(std::string_view bytes);

 private:
  void SendAll(std::string_view bytes);
  // Adds what arrives to the buffer, waiting until `deadline` (a steady
  // clock in milliseconds); raises when nothing came or the peer closed.
  void Fill(uint64_t deadline);

  IStreamConnection& connection_;
  IServerSessionHost& host_;
  const TServerTimings& timings_;
  std::string buffer_;
};

// The connection cycles of one server file.
class TServerClient {
 public:
  TServerClient(INetwork& network, TServerAddress address, const TServerTimings& timings, TClientIdentity identity,
                IServerSessionHost& host)
      : network_(network), address_(std::move(address)), timings_(timings), identity_(std::move(identity)), host_(host) {}
  TServerClient(const TServerClient&) = delete;
  TServerClient& operator=(const TServerClient&) = delete;

  // Cycle after cycle until the thread is told to end.
  void Run();
  // One cycle: connect, register, send the password, poll until the
  // connection ends; then the end of the cycle (status 1225 and, unless told
  // to end, a pause of "RetryConnect").
  void RunCycle();

 private:
  // Steps a to e of a cycle; returns when the connection ends.
  void Converse(IStreamConnection& connection);
  // False when the cycle ends (after the status and the pause).
  bool Identify(TServerChannel& channel);
  bool Register(TServerChannel& channel);
  bool SendPassword(TServerChannel& channel);
  void Poll(TServerChannel& channel);
  // One poll: the five questions; false when the connection ends.
  bool AskServer(TServerChannel& channel, bool& reloadNext);
  void RunCommand(TServerChannel& channel, const std::string& command);
  std::unique_ptr<IStreamConnection> ConnectToServer();
  bool FailCycle(int status, unsigned pause);
  // A reply line's code; the first reply after an upload's stream tells
  // that the server took the stream whole (status 1242).
  int Reply(TServerChannel& channel);

  INetwork& network_;
  TServerAddress address_;
  TServerTimings timings_;
  TClientIdentity identity_;
  IServerSessionHost& host_;
  // An upload's stream went out and no reply came since.
  bool uploadSent_ = false;
};

}  // namespace qym
