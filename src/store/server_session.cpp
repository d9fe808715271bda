/*
 * Runs the client's conversation with a phrase server as a chain of blocking steps. RunCycle owns
 * the connection; Converse wraps it in a channel, goes through greeting, version, registration and
 * password in that order, and then stays in Poll, which alternates a round of questions with the
 * commands the file has queued. A step that returns false, or an exception, unwinds to RunCycle,
 * which reports the disconnect and waits before the next attempt. The channel keeps bytes that
 * arrived early in one buffer shared by line and stream reads, so the reads must follow the order
 * of the wire.
 */
#include "store/server_session.h"

#include <cstdlib>

#include "base/steady_clock.h"
#include "base/text_convert.h"
#include "services/file_facts.h"
#include "services/number_text.h"
#include "services/scramble.h"
#include "store/phrase_container.h"

namespace qym {
namespace {

// The thread was told to end while it waited: the cycle ends quietly.
class EStopped : public Error {
 public:
  EStopped() : Error("stopped") {}
};

// The next wait in milliseconds, or 0 once the deadline has passed, which callers take as a
// timeout. With 30 ms left it gives 30, with 400 left it gives 50. Testing `now` first also keeps
// the unsigned subtraction from wrapping.
unsigned Slice(uint64_t deadline) {
  const uint64_t now = SteadyMs();
  if (now >= deadline) return 0;
  return unsigned(std::min<uint64_t>(deadline - now, kWaitSlice));
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

TServerAddress ParseServerAddress(std::string_view server) {
  TServerAddress address;
  const std::string text = Trimmed(server);
  const size_t colon = text.find(':');
  // Without a colon `colon` is npos, and substr then takes the whole text as the host.
  address.Host = text.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    char* end = nullptr;
    const long port = std::strtol(digits.c_str(), &end, 10);
    // The port counts only when the digits run to the end of the text: "host:80" gives 80, while
    // "host:", "host:80x" and "host:70000" keep the default port.
    if (!digits.empty() && end && *end == 0 && port > 0 && port <= 65535) address.Port = int(port);
  }
  return address;
}

std::u16string ServerNameOf(std::u16string_view server) {
  return Widen(ParseServerAddress(WideStringToUTF8(server)).Name());
}

std::string TServerAddress::Name() const {
  std::string host = Host;
  // Only the ASCII letters are folded, so the bytes of other UTF-8 characters stay as they are and
  // the name does not depend on the locale.
  for (char& c : host)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return host + ":" + std::to_string(Port);
}

// ------------------------------------------------------------- channel

void TServerChannel::SendAll(std::string_view bytes) {
  uint64_t deadline = SteadyMs() + timings_.ReadTimeout;
  while (!bytes.empty()) {
    if (host_.Terminated()) throw EStopped();
    const unsigned wait = Slice(deadline);
    if (wait == 0) throw EServerConnectionLost("the server takes nothing");
    // Send may take only part of the bytes, or none within this slice; the loop then goes on with
    // the rest until the deadline.
    const size_t sent = connection_.Send(bytes, wait);
    if (sent > 0) {
      bytes.remove_prefix(sent);
      // A slow link is no silent one: each step forward restarts the wait.
      deadline = SteadyMs() + timings_.ReadTimeout;
    }
  }
}

void TServerChannel::SendLine(std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  SendAll(bytes);
}

// Returns after the first piece that arrives, whatever its size, so callers loop until they have
// enough. An empty optional means that this slice passed without data, while a count of 0 means
// that the peer closed.
void TServerChannel::Fill(uint64_t deadline) {
  char chunk[16384];
  for (;;) {
    if (host_.Terminated()) throw EStopped();
    const unsigned wait = Slice(deadline);
    if (wait == 0) throw EServerConnectionLost("no answer from the server");
    if (const std::optional<size_t> n = connection_.Receive(chunk, sizeof chunk, wait)) {
      if (*n == 0) throw EServerConnectionLost("the server closed the connection");
      buffer_.append(chunk, *n);
      return;
    }
  }
}

std::string TServerChannel::ReadLine() {
  // One deadline covers the whole line, so a server that sends it byte by byte gains no extra
  // time.
  const uint64_t deadline = SteadyMs() + timings_.ReadTimeout;
  size_t searched = 0;
  for (;;) {
    const size_t end = buffer_.find('\n', searched);
    if (end != std::string::npos) {
      // One Fill can bring up to 16384 bytes, so a line that is too long may arrive complete with
      // its line end; the check below sees only lines still unfinished.
      if (end > kMaxReplyLine) throw EServerConnectionLost("a reply line longer than the protocol allows");
      std::string line = buffer_.substr(0, end);
      // Only the line and its end are removed. What follows may already be the next reply or the
      // start of a stream, and stays for the next read.
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buffer_.size() > kMaxReplyLine) throw EServerConnectionLost("a reply line longer than the protocol allows");
    // The bytes up to here hold no line end, so the next search starts at the new ones.
    searched = buffer_.size();
    Fill(deadline);
  }
}

// A fourth character must be a space: "200 OK" and "200" give 200, while "2000", "20" and "OK"
// give -1.
int TServerChannel::ReplyCode(std::string_view line) {
  if (line.size() < 3) return -1;
  int code = 0;
  for (size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return -1;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > 3 && line[3] != ' ') return -1;
  return code;
}

std::string TServerChannel::ReadStream() {
  uint64_t deadline = SteadyMs() + timings_.ReadTimeout;
  while (buffer_.size() < 4) Fill(deadline);
  const auto byte = [&](size_t i) { return uint32_t(static_cast<unsigned char>(buffer_[i])); };
  // The first byte is the highest: 0, 0, 1, 44 gives 1 * 256 + 44 = 300. A first byte of 128 or
  // more makes the count negative, which is refused below.
  const int32_t count = int32_t(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
  if (count < 0 || uint64_t(count) > kMaxHeldBytes)
    throw EServerConnectionLost("the server announced a file of " + std::to_string(count) +
                                " bytes; at most " + std::to_string(kMaxHeldBytes >> 20) + " MB are taken");
  buffer_.erase(0, 4);
  // The bytes are taken as they come: a count that promises more than
  // arrives costs no memory of its own.
  std::string content;
  // The start of the file may have come together with the count. The swap takes those bytes over
  // and leaves the buffer empty for Fill.
  content.swap(buffer_);
  while (content.size() < size_t(count)) {
    // The wait starts anew for each piece, so a large file may take longer than ReadTimeout as
    // long as it keeps arriving.
    deadline = SteadyMs() + timings_.ReadTimeout;
    Fill(deadline);
    content += buffer_;
    buffer_.clear();
  }
  if (content.size() > size_t(count)) {
    // Bytes beyond the count belong to the next reply and go back to the buffer, or the following
    // ReadLine would miss them.
    buffer_ = content.substr(size_t(count));
    content.resize(size_t(count));
  }
  return content;
}

void TServerChannel::SendStream(std::string_view bytes) {
  const uint32_t n = uint32_t(bytes.size());
  const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  SendAll(std::string_view(head, 4));
  SendAll(bytes);
}

// -------------------------------------------------------------- client

void TServerClient::Run() {
  while (!host_.Terminated()) RunCycle();
}

// Returns false so that a step can end with `return FailCycle(...)`. The connection is still open
// during this pause, and RunCycle adds its own afterwards: with the default timings a 237 to
// "VERSION" waits 3000 + 2000 ms before the next attempt.
bool TServerClient::FailCycle(int status, unsigned pause) {
  host_.Status(status);
  host_.Pause(pause);
  return false;
}

std::unique_ptr<IStreamConnection> TServerClient::ConnectToServer() {
  std::unique_ptr<IStreamConnection> connection = network_.Connect(address_.Host, address_.Port);
  const uint64_t deadline = SteadyMs() + timings_.ConnectTimeout;
  for (;;) {
    if (host_.Terminated()) throw EStopped();
    const unsigned wait = Slice(deadline);
    if (wait == 0) throw ENetworkError("no connection within " + std::to_string(timings_.ConnectTimeout) + " ms");
    if (connection->WaitConnected(wait)) return connection;
  }
}

void TServerClient::RunCycle() {
  try {
    std::unique_ptr<IStreamConnection> connection = ConnectToServer();
    Converse(*connection);
  } catch (const EStopped&) {
  } catch (const ENetworkError& e) {
    // Reached by a failed connect and by network errors up to the password step; Poll catches
    // those of the polling itself and reports them with another status.
    host_.Status(ssUnexpectedReply);
    host_.Log(std::string("TCP Client Communication Error (Main Loop): ") + e.what());
  } catch (const std::exception& e) {
    host_.Log(std::string("TCP Client Thread General Error (Main Loop): ") + e.what());
  }
  // The connection is gone with its object.
  host_.Status(ssDisconnected);
  if (!host_.Terminated()) host_.Pause(timings_.RetryConnect);
}

void TServerClient::Converse(IStreamConnection& connection) {
  TServerChannel channel(connection, host_, timings_);
  // An upload left unconfirmed by the previous connection must not be reported as done at the
  // first polled reply of this one.
  uploadSent_ = false;
  if (channel.ReadReply() != 204) {
    host_.Status(ssUnexpectedReply);
    return;
  }
  host_.Status(ssConnected);
  // The steps report their own failures, so nothing is added here; the first false skips the rest.
  if (!Identify(channel) || !Register(channel) || !SendPassword(channel)) return;
  Poll(channel);
}

bool TServerClient::Identify(TServerChannel& channel) {
  channel.SendLine("VERSION " + identity_.ProgramVersion + " " + identity_.ClientName);
  const int code = channel.ReadReply();
  if (code == 200 || code == 238) {
    // An accepted "VERSION" is followed by a second line with the server's version. It has to be
    // read here, or it would be taken for the reply to "REGISTER".
    const std::string version = Trimmed(channel.ReadLine());
    if (VersionToNumber(3, UTF8ToWideString(version)) < kMinServerVersion)
      return FailCycle(ssServerTooOld, timings_.RetryRegister);
    host_.Status(ssVersionAccepted, code == 238 ? 1 : 0);
    return true;
  }
  if (code == 237) return FailCycle(ssNotRegistered, timings_.RetryRegister);
  if (code == 239) return FailCycle(ssLicenceExpired, timings_.RetryRegister);
  return FailCycle(ssUnexpectedReply, timings_.RetryConnect);
}

bool TServerClient::Register(TServerChannel& channel) {
  channel.SendLine("REGISTER " + EscapeSpaces(identity_.ProgramVersion) + " " + EscapeSpaces(identity_.ClientName) +
                   " " + EscapeSpaces(identity_.Workgroup) + " " + EscapeSpaces(identity_.UserName));
  switch (channel.ReadReply()) {
    case 232: host_.Status(ssRegistered, 1, 0); return true;
    case 244: host_.Status(ssRegistered, 1, 1); return true;
    // 233 shares its status with 232 and 244 but passes WParam 0, not accepted, and ends the
    // cycle.
    case 233: host_.Status(ssRegistered, 0, 0); host_.Pause(timings_.RetryRegister); return false;
    case 236: return FailCycle(ssServerTooOld, timings_.RetryRegister);
    case 243: return FailCycle(ssRegisterRefused, timings_.RetryRegister);
    default: return FailCycle(ssUnexpectedReply, timings_.RetryConnect);
  }
}

bool TServerClient::SendPassword(TServerChannel& channel) {
  channel.SendLine("PASSMODE");
  const int mode = channel.ReadReply();
  // 242 goes straight on without a password. With 241 the password may be remembered, and is
  // stored only once the server has accepted it; with another code the host is told to forget it.
  if (mode == 242) return true;
  const std::string password = host_.FetchPassword(mode != 241);
  if (password.empty()) {
    // An empty password can also mean that the thread was told to end, and then no missing
    // password is reported.
    if (host_.Terminated()) return false;
    return FailCycle(ssPasswordMissing, timings_.RetryPassCancel);
  }
  channel.SendLine("PASS " + ScrambleToBase64(password, kScrambleKey));
  if (channel.ReadReply() != 200) return FailCycle(ssPasswordRefused, timings_.RetryPass);
  if (mode == 241) host_.StorePassword(password);
  return true;
}

void TServerClient::Poll(TServerChannel& channel) {
  try {
    // The first "GETFILE" of a connection asks for a reload; later ones do so only when
    // DeliverFile asked for it. A 234 leaves the flag as it was.
    bool reloadNext = true;
    while (!host_.Terminated()) {
      if (!AskServer(channel, reloadNext)) return;
      std::string commands;
      try {
        commands = host_.WaitForCommands(timings_.WaitTimeout);
      } catch (const EStopped&) {
        throw;
      } catch (const std::exception& e) {
        host_.Log(std::string("No additional commands to send -> WAIT FAILED: ") + e.what());
        host_.Status(ssWaitFailed);
        return;
      }
      // Splits at ";" and skips empty pieces: "UPDATEFILE;TRYFILEMOD;" runs two commands, and a
      // last one without ";" runs too.
      for (size_t start = 0; start < commands.size() && !host_.Terminated();) {
        size_t end = commands.find(';', start);
        if (end == std::string::npos) end = commands.size();
        if (end > start) RunCommand(channel, commands.substr(start, end - start));
        start = end + 1;
      }
    }
  } catch (const EStopped&) {
    // Passed on to RunCycle, which ends quietly, before the handlers below can log it as an error.
    throw;
  } catch (const ENetworkError& e) {
    host_.Status(ssCommunicationError);
    host_.Log(std::string("TCP Client Communication Error (Communication Loop): ") + e.what());
  } catch (const std::exception& e) {
    host_.Log(std::string("TCP Client Thread General Error (Communication Loop): ") + e.what());
  }
}

bool TServerClient::AskServer(TServerChannel& channel, bool& reloadNext) {
  auto unexpected = [&](const char* command, int code) {
    host_.Log(std::string("Unexpected answer to ") + command + ": " + std::to_string(code));
    return false;
  };
  channel.SendLine("CANWRITE");
  switch (const int code = Reply(channel)) {
    case 220: host_.Status(ssCanWrite, 1); break;
    case 221: host_.Status(ssCanWrite, 0); break;
    default: return unexpected("CANWRITE", code);
  }
  channel.SendLine("CANCONFIG");
  switch (const int code = Reply(channel)) {
    case 230: host_.Status(ssCanConfig, 1); break;
    case 231: host_.Status(ssCanConfig, 0); break;
    default: return unexpected("CANCONFIG", code);
  }
  channel.SendLine("GETDOSTATS");
  switch (Reply(channel)) {
    case 200: host_.Status(ssDoStats, 1); break;
    case 234: host_.Status(ssDoStats, 0); break;
    // Another code is passed over here, while in the other four questions it ends the connection.
    default: break;
  }
  channel.SendLine(reloadNext ? "GETFILE RELOAD" : "GETFILE");
  switch (const int code = Reply(channel)) {
    case 200: {
      // The whole file is there before the file is told: a server that
      // stops half-way never leaves the file loading.
      std::string content = channel.ReadStream();
      host_.Status(ssDownloadStart);
      try {
        reloadNext = host_.DeliverFile(std::move(content));
      } catch (...) {
        // The end is reported on failure too, so that a reported start does not stay without its
        // end.
        host_.Status(ssDownloadEnd);
        throw;
      }
      host_.Status(ssDownloadEnd);
      break;
    }
    case 234: break;
    default: return unexpected("GETFILE", code);
  }
  channel.SendLine("FILESTAT");
  switch (const int code = Reply(channel)) {
    case 210: host_.Status(ssFileState, 0, 0); break;
    case 212: host_.Status(ssFileState, 1, 0); break;
    case 214: host_.Status(ssFileState, 0, 1); break;
    case 211: host_.Status(ssFileStateError); break;
    default: return unexpected("FILESTAT", code);
  }
  return true;
}

void TServerClient::RunCommand(TServerChannel& channel, const std::string& command) {
  int code = 0;
  if (command == "UPDATEFILE") {
    // The stored form is made before the server is asked to take it.
    const std::string content = host_.FetchUpload();
    channel.SendLine(command);
    code = Reply(channel);
    if (code == 200) {
      // Confirmed by the server's next reply: a connection lost before
      // it leaves the edits unsaved.
      channel.SendStream(content);
      uploadSent_ = true;
      return;
    }
    // A reply without a code is -1, which the unsigned WParam cannot carry, so it is reported as
    // 0.
    host_.Status(ssUploadRefused, uintptr_t(code < 0 ? 0 : code));
  } else if (command == "TRYFILEMOD") {
    channel.SendLine(command);
    host_.Status(Reply(channel) == 200 ? ssWriteGranted : ssWriteRefused);
    return;
  } else {
    channel.SendLine(command);
    code = Reply(channel);
    if (code == 200) return;
  }
  host_.Log("TCP Server Answer on Command=\"" + command + "\" Response=" + std::to_string(code));
}

int TServerClient::Reply(TServerChannel& channel) {
  const int code = channel.ReadReply();
  // Whatever the code, a reply shows that the server got past the stream. It belongs to the next
  // queued command or, when there is none, to the "CANWRITE" of the next poll. If ReadReply
  // raises, the upload is not reported as done.
  if (uploadSent_) {
    uploadSent_ = false;
    host_.Status(ssUploaded);
  }
  return code;
}

}  // namespace qym
