#include "support/web_server_process.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/phrase_server_process.h"

#ifndef QYM_WEB_SERVER_SCRIPT
#define QYM_WEB_SERVER_SCRIPT "tests/support/web_server.py"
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

// "@name" in the configuration stands for the file's Unix path.
std::string WithFilePaths(std::string config, const std::string& unixFolder) {
  for (size_t at = config.find("\"@"); at != std::string::npos; at = config.find("\"@", at + 1))
    config.replace(at + 1, 1, unixFolder + "/");
  return config;
}

}  // namespace

TWebServerProcess::TWebServerProcess(const std::string& config,
                                     const std::vector<std::pair<std::string, std::string>>& files) {
  folder_ = MakePhraseServerFolder(unixFolder_);
  if (folder_.empty()) {
    problem_ = "no folder for the server's files";
    return;
  }
  secure_ = config.find("\"tls\": true") != std::string::npos;
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
  std::ofstream(folder_ / "config.json", std::ios::binary) << WithFilePaths(config, unixFolder_);
  const std::string arguments = Quoted(QYM_WEB_SERVER_SCRIPT) + " --config @" + Quoted(unixFolder_ + "/config.json") +
                                " --port-file " + Quoted(unixFolder_ + "/ports") + " --transcript " +
                                Quoted(unixFolder_ + "/transcript") + " --lifetime 600";
  if (!StartPhraseServer(unixFolder_, arguments)) {
    problem_ = "python3 could not be started";
    return;
  }
  // It writes its ports once it listens (after making its certificate and
  // starting the proxy): a bounded wait.
  for (int i = 0; i < 1200; ++i) {
    std::istringstream ports(ReadAll(folder_ / "ports"));
    if (ports >> port_ >> controlPort_ >> proxyPort_ >> pid_) return;
    port_ = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  problem_ = "the server did not tell its ports within 30 s";
}

TWebServerProcess::~TWebServerProcess() {
  Stop();
  RemovePhraseServerFolder(folder_);
}

std::string TWebServerProcess::Describe() const {
  return problem_ + (problem_.empty() ? "" : ": ") + ReadAll(folder_ / "errors") + ReadAll(folder_ / "proxy.err");
}

std::string TWebServerProcess::Url(const std::string& path) const {
  return (secure_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

bool TWebServerProcess::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(folder_ / name, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

std::string TWebServerProcess::Command(const std::string& line) const { return AskControlPort(controlPort_, line); }

long TWebServerProcess::Requests() const {
  const std::string state = Command("state");
  const size_t at = state.find("\"requests\": ");
  return at == std::string::npos ? -1 : std::strtol(state.c_str() + at + 12, nullptr, 10);
}

long TWebServerProcess::Hits(const std::string& path) const {
  const std::string state = Command("state");
  const size_t at = state.find("\"" + path + "\": ");
  return at == std::string::npos ? (state.empty() ? -1 : 0) : std::strtol(state.c_str() + at + path.size() + 4, nullptr, 10);
}

std::string TWebServerProcess::Transcript() const { return ReadAll(folder_ / "transcript"); }

std::string TWebServerProcess::ProxyLog() const { return ReadAll(folder_ / "proxy.log"); }

std::string TWebServerProcess::Certificate() const { return ReadAll(folder_ / "cert.der"); }

bool TWebServerProcess::Stop() {
  if (pid_ == 0) return true;
  Command("quit");
  EndPhraseServer(pid_);
  pid_ = 0;
  controlPort_ = 0;
  return true;
}

}  // namespace qym::testing_support
