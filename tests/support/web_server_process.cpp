/*
 * Runs a test web server in a scratch folder and gives a test its URLs, counters and logs. The
 * constructor writes the given files and the configuration there, starts the script and keeps the
 * ports and process id it reports. Counters are then asked through the control port, while
 * transcript, proxy log and certificate are read from the folder. Those files stay until the
 * destructor removes the folder, so they can be read after Stop.
 */
#include "support/web_server_process.h"

#include <fstream>

#include "support/phrase_server_process.h"

#ifndef QYM_WEB_SERVER_SCRIPT
#define QYM_WEB_SERVER_SCRIPT "tests/support/web_server.py"
#endif

namespace qym::testing_support {
namespace {

// "@name" in the configuration stands for the file's Unix path.
std::string WithFilePaths(std::string config, const std::string& unixFolder) {
  // Only an "@" right after a quote counts: with the folder /tmp/x, "@a.html" becomes
  // "/tmp/x/a.html", while "a@b" stays.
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
  // A plain text search, so the configuration must spell this with exactly one space after the
  // colon for Url to answer https.
  secure_ = config.find("\"tls\": true") != std::string::npos;
  for (const auto& [name, bytes] : files) WriteFile(name, bytes);
  // The temporary stream closes at the end of this statement, so the configuration is on disk
  // before the server starts.
  std::ofstream(folder_ / "config.json", std::ios::binary) << WithFilePaths(config, unixFolder_);
  const std::string arguments = ShellQuoted(QYM_WEB_SERVER_SCRIPT) + " --config @" + ShellQuoted(unixFolder_ + "/config.json") +
                                " --port-file " + ShellQuoted(unixFolder_ + "/ports") + " --transcript " +
                                ShellQuoted(unixFolder_ + "/transcript") + " --lifetime 600";
  // Its ports come once it listens, after making its certificate and
  // starting the proxy.
  const std::vector<long> ports = StartTestServer(folder_, unixFolder_, arguments, 30000, problem_);
  // The ports stay 0 here, which Started() reports as false.
  if (ports.empty()) return;
  port_ = int(ports[0]);
  controlPort_ = int(ports[1]);
  proxyPort_ = int(ports[2]);
  pid_ = ports[3];
}

TWebServerProcess::~TWebServerProcess() {
  Stop();
  RemovePhraseServerFolder(folder_);
}

std::string TWebServerProcess::Describe() const {
  return problem_ + (problem_.empty() ? "" : ": ") + ReadServerFile(folder_ / "errors") + ReadServerFile(folder_ / "proxy.err");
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
  // 12 is the length of the searched key with its quotes, colon and space; -1 means no count was
  // found.
  return at == std::string::npos ? -1 : std::strtol(state.c_str() + at + 12, nullptr, 10);
}

long TWebServerProcess::Hits(const std::string& path) const {
  const std::string state = Command("state");
  const size_t at = state.find("\"" + path + "\": ");
  // An answer without the path means 0 hits, no answer at all -1. The 4 covers two quotes, colon
  // and space.
  return at == std::string::npos ? (state.empty() ? -1 : 0) : std::strtol(state.c_str() + at + path.size() + 4, nullptr, 10);
}

std::string TWebServerProcess::Transcript() const { return ReadServerFile(folder_ / "transcript"); }

std::string TWebServerProcess::ProxyLog() const { return ReadServerFile(folder_ / "proxy.log"); }

std::string TWebServerProcess::Certificate() const { return ReadServerFile(folder_ / "cert.der"); }

bool TWebServerProcess::Stop() {
  StopTestServer(controlPort_, pid_);
  return true;
}

}  // namespace qym::testing_support
