// The test phrase server (phrase_server.py) as a process of a test: started
// with a JSON configuration on the loopback, asked through its control port,
// its transcript and the file it holds read back, ended when the object
// goes (or by itself after its lifetime). Natively it is a child process;
// under Wine a Unix process started through the shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qym::testing_support {

// Where a test server runs: the address it listens on (the loopback, or an
// address of a network namespace of the test's own, which its
// configuration's "host" must name too) and the command that starts
// python3 ("ip netns exec <namespace> python3" for another namespace).
struct TServerPlace {
  std::string host = "127.0.0.1";
  std::string interpreter = "python3";
};

class TPhraseServerProcess {
 public:
  // `config`: the server's JSON configuration ("{}" for its defaults);
  // `file`: the phrase file it holds at start.
  explicit TPhraseServerProcess(const std::string& config = "{}", const std::string& file = {},
                                const TServerPlace& place = {});
  ~TPhraseServerProcess();
  TPhraseServerProcess(const TPhraseServerProcess&) = delete;
  TPhraseServerProcess& operator=(const TPhraseServerProcess&) = delete;

  bool Started() const { return port_ > 0; }
  // What went wrong when it did not start, and its own error output.
  std::string Describe() const;
  int Port() const { return port_; }
  int UdpPort() const { return udpPort_; }
  // Its host (127.0.0.1 unless placed elsewhere), ":" and the port, as a
  // phrase file's `Server` names it.
  std::string Address() const { return place_.host + ":" + std::to_string(port_); }
  // A control command ("state", "drop", "pause", "resume", "set {...}") and
  // the server's answer line; empty when it does not answer.
  std::string Command(const std::string& line) const;
  // A number of the "state" answer ("version", "uploads", "sessions",
  // "clients", "bytes"); -1 when it cannot be told.
  long State(const std::string& key) const;
  // What both sides said: lines "<session> C|S|U <text>".
  std::string Transcript() const;
  // The file the server holds after the last upload (empty before one).
  std::string Store() const;
  // Ends the server; true when it ended.
  bool Stop();

 private:
  TServerPlace place_;
  std::filesystem::path folder_;
  std::string unixFolder_;
  int port_ = 0;
  int udpPort_ = 0;
  int controlPort_ = 0;
  long pid_ = 0;
  std::string problem_;
};

// The whole of a file of a test server's folder; empty when it cannot be
// read.
std::string ReadServerFile(const std::filesystem::path& path);
// A text quoted for the Unix shell.
std::string ShellQuoted(const std::string& text);
// The first `count` numbers of a server's ports file once it holds them
// (written when the server listens); empty after `ms`.
std::vector<long> WaitForPorts(const std::filesystem::path& file, size_t count, int ms);

// Starts a test server (python3, or `interpreter`, with `arguments`) whose
// files lie in `folder` (`unixFolder` to the server) and waits up to `ms`
// for the four numbers of its ports file; empty, with `problem` said, when
// it did not start.
std::vector<long> StartTestServer(const std::filesystem::path& folder, const std::string& unixFolder,
                                  const std::string& arguments, int ms, std::string& problem,
                                  const std::string& interpreter = "python3");
// Asks the server to quit on its control port (at `host`) and ends its
// process.
void StopTestServer(int& controlPort, long& pid, const std::string& host = "127.0.0.1");

// A line to a test server's control port (at `host`) and the server's
// answer line; empty when it does not answer (bounded: 10 s).
std::string AskControlPort(int port, const std::string& line, const std::string& host = "127.0.0.1");

// The platform's part: a folder for the server's files (and its Unix
// path), starting python3 on the script with arguments, ending the
// process, and removing the folder.
std::filesystem::path MakePhraseServerFolder(std::string& unixPath);
bool StartPhraseServer(const std::string& unixFolder, const std::string& arguments,
                       const std::string& interpreter = "python3");
void EndPhraseServer(long pid);
void RemovePhraseServerFolder(const std::filesystem::path& folder);

}  // namespace qym::testing_support
