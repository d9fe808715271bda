// A phrase server played from a script, for the protocol's tests and its
// fuzz target: each line the client sends is checked against the next line
// the script expects and answered with the script's bytes; the whole
// conversation is kept as a transcript ("C: ..." what the client said, "S:
// ..." what the server answered). And the cycle's host as a recorder: the
// status codes, the pauses, the log, with answers set by the test.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/network_port.h"
#include "store/server_session.h"

namespace qym::testing {

struct ScriptStep {
  // The line the client sends ("" for the connection itself: the reply is
  // the greeting).
  std::string expect;
  // The bytes the server answers with (lines with their CR LF, streams).
  std::string reply;
};

// A reply line with its line end.
inline std::string Line(const std::string& text) { return text + "\r\n"; }
// A stream as the server sends it: the big-endian byte count (the bytes'
// own unless another is given) and the bytes.
inline std::string Stream(const std::string& bytes, std::optional<int64_t> count = std::nullopt) {
  const uint32_t n = uint32_t(count ? *count : int64_t(bytes.size()));
  return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + bytes;
}

class ScriptedServer : public INetwork {
 public:
  explicit ScriptedServer(std::vector<ScriptStep> steps) : steps_(steps.begin(), steps.end()) {}

  // What was said, line by line.
  std::vector<std::string> transcript;
  // The client's lines only.
  std::vector<std::string> ClientLines() const {
    std::vector<std::string> lines;
    for (const std::string& t : transcript)
      if (t.rfind("C: ", 0) == 0) lines.push_back(t.substr(3));
    return lines;
  }
  // Connections refused (a server that is not there).
  bool refuse = false;
  int connections = 0;

  std::unique_ptr<IStreamConnection> Connect(const std::string&, int) override {
    if (refuse) throw ENetworkError("connect: connection refused");
    ++connections;
    auto c = std::make_unique<Connection>(*this);
    if (!steps_.empty() && steps_.front().expect.empty()) {
      c->Reply(steps_.front().reply);
      steps_.pop_front();
    }
    return c;
  }
  std::unique_ptr<IDatagramSocket> OpenDatagram(int) override { throw ENetworkError("no datagrams here"); }
  std::vector<std::string> Resolve(const std::string& host) override { return {host}; }

 private:
  class Connection : public IStreamConnection {
   public:
    explicit Connection(ScriptedServer& server) : server_(server) {}
    bool WaitConnected(unsigned) override { return true; }
    size_t Send(std::string_view bytes, unsigned) override {
      if (closed_) throw ENetworkError("send: connection reset by the peer");
      sent_.append(bytes);
      Parse();
      return bytes.size();
    }
    std::optional<size_t> Receive(char* buffer, size_t room, unsigned waitMs) override {
      if (incoming_.empty()) {
        if (closed_) return size_t(0);
        // Silence: a short real wait, so the caller's clock moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 2u)));
        return std::nullopt;
      }
      const size_t n = std::min(room, incoming_.size());
      incoming_.copy(buffer, n);
      incoming_.erase(0, n);
      return n;
    }
    void Reply(const std::string& bytes) {
      if (bytes == "<close>") {
        closed_ = true;
        server_.transcript.push_back("S: <close>");
        return;
      }
      incoming_ += bytes;
      std::string shown = bytes;
      if (shown.size() > 60) shown = shown.substr(0, 60) + "...";
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
      if (!bytes.empty()) server_.transcript.push_back("S: " + shown);
    }

   private:
    void Parse() {
      for (;;) {
        if (streamBytes_ >= 0) {
          if (sent_.size() < size_t(streamBytes_)) return;
          server_.transcript.push_back("C: <stream " + std::to_string(streamBytes_) + " bytes>");
          server_.uploaded = sent_.substr(0, size_t(streamBytes_));
          sent_.erase(0, size_t(streamBytes_));
          streamBytes_ = -1;
          continue;
        }
        if (expectStream_) {
          if (sent_.size() < 4) return;
          const auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(sent_[i])); };
          streamBytes_ = int64_t(b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3));
          sent_.erase(0, 4);
          expectStream_ = false;
          continue;
        }
        const size_t end = sent_.find("\r\n");
        if (end == std::string::npos) return;
        const std::string line = sent_.substr(0, end);
        sent_.erase(0, end + 2);
        server_.transcript.push_back("C: " + line);
        if (server_.steps_.empty() || server_.steps_.front().expect != line) {
          server_.transcript.push_back("S: <unexpected, closed>");
          closed_ = true;
          return;
        }
        const std::string reply = server_.steps_.front().reply;
        server_.steps_.pop_front();
        if (line == "UPDATEFILE" && reply.rfind("200", 0) == 0) expectStream_ = true;
        Reply(reply);
      }
    }
    ScriptedServer& server_;
    std::string sent_;
    std::string incoming_;
    bool closed_ = false;
    bool expectStream_ = false;
    int64_t streamBytes_ = -1;
  };

  std::deque<ScriptStep> steps_;

 public:
  // The stream the client uploaded last.
  std::string uploaded;
  bool ScriptDone() const { return steps_.empty(); }
};

// The cycle's host as a recorder.
class RecordingHost : public IServerSessionHost {
 public:
  struct Reported {
    int code;
    uintptr_t wParam, lParam;
    bool operator==(const Reported&) const = default;
  };
  std::vector<Reported> statuses;
  std::vector<unsigned> pauses;
  std::vector<std::string> log;
  std::vector<std::string> delivered;
  std::vector<bool> passwordForgets;
  std::vector<std::string> stored;
  // Answers.
  std::string password;
  std::string upload;
  bool askAgain = false;
  std::deque<std::string> commands;
  // The thread is told to end in the pause after this many ends of a cycle
  // (status 1225).
  int cycles = 1;
  std::atomic<bool> stopped{false};

  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Reported& s : statuses) codes.push_back(s.code);
    return codes;
  }
  bool Terminated() const override { return stopped; }
  bool Pause(unsigned ms) override {
    pauses.push_back(ms);
    // The pause after the last cycle is where the thread is told to end.
    if (cycles <= 0) stopped = true;
    return !stopped;
  }
  void Status(int code, uintptr_t wParam, uintptr_t lParam) override {
    statuses.push_back({code, wParam, lParam});
    if (code == ssDisconnected) --cycles;
  }
  bool DeliverFile(std::string content) override {
    delivered.push_back(std::move(content));
    return askAgain;
  }
  std::string FetchUpload() override { return upload; }
  std::string FetchPassword(bool forget) override {
    passwordForgets.push_back(forget);
    return password;
  }
  void StorePassword(const std::string& p) override { stored.push_back(p); }
  std::string WaitForCommands(unsigned) override {
    if (commands.empty()) {
      // Nothing more to say: the thread is told to end.
      stopped = true;
      return {};
    }
    std::string next = commands.front();
    commands.pop_front();
    return next;
  }
  void Log(const std::string& text) override { log.push_back(text); }
};

}  // namespace qym::testing
