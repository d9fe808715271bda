#include "support/phrase_server_process.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "store/network_port.h"

#ifndef QYM_PHRASE_SERVER_SCRIPT
#define QYM_PHRASE_SERVER_SCRIPT "tests/support/phrase_server.py"
#endif

namespace qym::testing_support {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

TPhraseServerProcess::TPhraseServerProcess(const std::string& config, const std::string& file) {
  folder_ = MakePhraseServerFolder(unixFolder_);
  if (folder_.empty()) {
    problem_ = "no folder for the server's files";
    return;
  }
  std::ofstream(folder_ / "config.json", std::ios::binary) << config;
  std::string arguments = Quoted(QYM_PHRASE_SERVER_SCRIPT) + " --config @" + Quoted(unixFolder_ + "/config.json") +
                          " --port-file " + Quoted(unixFolder_ + "/ports") + " --transcript " +
                          Quoted(unixFolder_ + "/transcript") + " --store " + Quoted(unixFolder_ + "/store") +
                          " --lifetime 600";
  if (!file.empty()) {
    std::ofstream(folder_ / "initial.qyb", std::ios::binary).write(file.data(), std::streamsize(file.size()));
    arguments += " --file " + Quoted(unixFolder_ + "/initial.qyb");
  }
  if (!StartPhraseServer(unixFolder_, arguments)) {
    problem_ = "python3 could not be started";
    return;
  }
  // It writes its ports once it listens; a bounded wait.
  for (int i = 0; i < 400; ++i) {
    std::istringstream ports(ReadAll(folder_ / "ports"));
    if (ports >> port_ >> udpPort_ >> controlPort_ >> pid_) return;
    port_ = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  problem_ = "the server did not tell its ports within 10 s";
}

TPhraseServerProcess::~TPhraseServerProcess() {
  Stop();
  RemovePhraseServerFolder(folder_);
}

std::string TPhraseServerProcess::Describe() const {
  return problem_ + (problem_.empty() ? "" : ": ") + ReadAll(folder_ / "errors");
}

std::string TPhraseServerProcess::Command(const std::string& line) const { return AskControlPort(controlPort_, line); }

std::string AskControlPort(int port, const std::string& line) {
  if (port <= 0) return {};
  try {
    std::unique_ptr<IStreamConnection> control = SystemNetwork()->Connect("127.0.0.1", port);
    if (!control->WaitConnected(5000)) return {};
    std::string text = line + "\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!text.empty() && std::chrono::steady_clock::now() < deadline)
      text.erase(0, control->Send(text, 100));
    std::string answer;
    char buffer[4096];
    while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      const std::optional<size_t> n = control->Receive(buffer, sizeof buffer, 100);
      if (n && *n == 0) break;
      if (n) answer.append(buffer, *n);
    }
    if (const size_t end = answer.find('\n'); end != std::string::npos) answer.resize(end);
    return answer;
  } catch (const std::exception&) {
    return {};
  }
}

long TPhraseServerProcess::State(const std::string& key) const {
  const std::string state = Command("state");
  const size_t at = state.find("\"" + key + "\": ");
  if (at == std::string::npos) return -1;
  return std::strtol(state.c_str() + at + key.size() + 4, nullptr, 10);
}

std::string TPhraseServerProcess::Transcript() const { return ReadAll(folder_ / "transcript"); }

std::string TPhraseServerProcess::Store() const { return ReadAll(folder_ / "store"); }

bool TPhraseServerProcess::Stop() {
  if (pid_ == 0) return true;
  Command("quit");
  EndPhraseServer(pid_);
  pid_ = 0;
  controlPort_ = 0;
  return true;
}

}  // namespace qym::testing_support
