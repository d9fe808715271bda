/*
 * Runs a Python server script for a test on a folder of its own, and speaks to it over a fresh
 * control connection per question. The constructor writes the configuration and the optional
 * phrase file before the start, because the arguments name them. StartTestServer then polls the
 * ports file, and its four numbers fill port_, udpPort_, controlPort_ and pid_. After a failed
 * start these stay 0, so Started is false and stopping does nothing. The destructor stops the
 * server before it removes the folder the server works in.
 */
#include "support/phrase_server_process.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "store/network_port.h"

#ifndef QYM_PHRASE_SERVER_SCRIPT
// A relative default, so it depends on the directory the server is started from.
#define QYM_PHRASE_SERVER_SCRIPT "tests/support/phrase_server.py"
#endif

namespace qym::testing_support {

std::string ReadServerFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::vector<long> StartTestServer(const std::filesystem::path& folder, const std::string& unixFolder,
                                  const std::string& arguments, int ms, std::string& problem,
                                  const std::string& interpreter) {
  if (!StartPhraseServer(unixFolder, arguments, interpreter)) {
    problem = interpreter + " could not be started";
    return {};
  }
  const std::vector<long> ports = WaitForPorts(folder / "ports", 4, ms);
  if (ports.empty()) problem = "the server did not tell its ports within " + std::to_string(ms / 1000) + " s";
  return ports;
}

void StopTestServer(int& controlPort, long& pid, const std::string& host) {
  // A pid of 0 means not started or already stopped, so the destructor may call this again after
  // an explicit Stop.
  if (pid == 0) return;
  // The request to quit must come first: natively EndPhraseServer gives the process time to leave
  // by itself and kills it only after that.
  AskControlPort(controlPort, "quit", host);
  EndPhraseServer(pid);
  pid = 0;
  controlPort = 0;
}

std::vector<long> WaitForPorts(const std::filesystem::path& file, size_t count, int ms) {
  // The file is read anew each time, as it may still be missing or incomplete. The bound is
  // inclusive, so even 0 ms gives one try; 30000 ms gives up to 1201.
  for (int waited = 0; waited <= ms; waited += 25) {
    std::istringstream text(ReadServerFile(file));
    std::vector<long> numbers;
    long n = 0;
    while (numbers.size() < count && text >> n) numbers.push_back(n);
    if (numbers.size() == count) return numbers;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return {};
}

TPhraseServerProcess::TPhraseServerProcess(const std::string& config, const std::string& file,
                                           const TServerPlace& place)
    : place_(place) {
  folder_ = MakePhraseServerFolder(unixFolder_);
  if (folder_.empty()) {
    problem_ = "no folder for the server's files";
    return;
  }
  std::ofstream(folder_ / "config.json", std::ios::binary) << config;
  // The @ stands outside the quotes, but the shell joins it with the quoted path into one word.
  std::string arguments = ShellQuoted(QYM_PHRASE_SERVER_SCRIPT) + " --config @" + ShellQuoted(unixFolder_ + "/config.json") +
                          " --port-file " + ShellQuoted(unixFolder_ + "/ports") + " --transcript " +
                          ShellQuoted(unixFolder_ + "/transcript") + " --store " + ShellQuoted(unixFolder_ + "/store") +
                          " --lifetime 600";
  if (!file.empty()) {
    std::ofstream(folder_ / "initial.qyb", std::ios::binary).write(file.data(), std::streamsize(file.size()));
    arguments += " --file " + ShellQuoted(unixFolder_ + "/initial.qyb");
  }
  const std::vector<long> ports =
      StartTestServer(folder_, unixFolder_, arguments, 30000, problem_, place_.interpreter);
  if (ports.empty()) return;
  port_ = int(ports[0]);
  udpPort_ = int(ports[1]);
  controlPort_ = int(ports[2]);
  pid_ = ports[3];
}

TPhraseServerProcess::~TPhraseServerProcess() {
  Stop();
  RemovePhraseServerFolder(folder_);
}

std::string TPhraseServerProcess::Describe() const {
  return problem_ + (problem_.empty() ? "" : ": ") + ReadServerFile(folder_ / "errors");
}

std::string TPhraseServerProcess::Command(const std::string& line) const {
  return AskControlPort(controlPort_, line, place_.host);
}

std::string AskControlPort(int port, const std::string& line, const std::string& host) {
  // A server that did not start has port 0, which gives an empty answer without a connection.
  if (port <= 0) return {};
  try {
    std::unique_ptr<IStreamConnection> control = SystemNetwork()->Connect(host, port);
    if (!control->WaitConnected(5000)) return {};
    std::string text = line + "\n";
    // One deadline covers both sending and reading; the wait of up to 5 s for the connection comes
    // before it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!text.empty() && std::chrono::steady_clock::now() < deadline)
      text.erase(0, control->Send(text, 100));
    std::string answer;
    char buffer[4096];
    while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      const std::optional<size_t> n = control->Receive(buffer, sizeof buffer, 100);
      // Zero bytes end the reading, while no value only means another round until the deadline.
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
  // The 4 skips the two quotes, the colon and the space: for "uploads": 3 the number starts 7 + 4
  // = 11 characters after the match. strtol stops at the first character that is no digit.
  return std::strtol(state.c_str() + at + key.size() + 4, nullptr, 10);
}

std::string TPhraseServerProcess::Transcript() const { return ReadServerFile(folder_ / "transcript"); }

std::string TPhraseServerProcess::Store() const { return ReadServerFile(folder_ / "store"); }

bool TPhraseServerProcess::Stop() {
  StopTestServer(controlPort_, pid_, place_.host);
  return true;
}

}  // namespace qym::testing_support
