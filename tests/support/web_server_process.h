// The test web server (web_server.py) as a process of a test: started with
// a JSON configuration on the loopback (plain HTTP, or HTTPS with a
// certificate it makes for "localhost"), optionally with tinyproxy beside
// it, asked through its control port, its transcript and the proxy's log
// read back, ended when the object goes (or by itself after its lifetime).
// Natively it is a child process; under Wine a Unix process started through
// the shell.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qym::testing_support {

class TWebServerProcess {
 public:
  // `config`: the server's JSON configuration (web_server.py says what it
  // holds); `files`: name and bytes of files written into its folder before
  // it starts, which routes name as "@name" in a "file" entry.
  explicit TWebServerProcess(const std::string& config = "{}",
                             const std::vector<std::pair<std::string, std::string>>& files = {});
  ~TWebServerProcess();
  TWebServerProcess(const TWebServerProcess&) = delete;
  TWebServerProcess& operator=(const TWebServerProcess&) = delete;

  bool Started() const { return port_ > 0; }
  // What went wrong when it did not start, and its own error output.
  std::string Describe() const;
  int Port() const { return port_; }
  int ProxyPort() const { return proxyPort_; }
  // "http://127.0.0.1:<port>" + path, or "https://localhost:<port>" + path
  // when it speaks HTTPS.
  std::string Url(const std::string& path) const;
  // The Unix path of a file in its folder (for a route's "file").
  std::string FilePath(const std::string& name) const { return unixFolder_ + "/" + name; }
  // Writes a file into its folder (a route may name it at any time).
  bool WriteFile(const std::string& name, const std::string& bytes) const;
  // A control command and the server's answer line.
  std::string Command(const std::string& line) const;
  // Requests it answered in all, and for one path.
  long Requests() const;
  long Hits(const std::string& path) const;
  // Every request: "R <request line>" and "H <field>" lines.
  std::string Transcript() const;
  std::string ProxyLog() const;
  // Its certificate in DER form (HTTPS only).
  std::string Certificate() const;
  bool Stop();

 private:
  std::filesystem::path folder_;
  std::string unixFolder_;
  bool secure_ = false;
  int port_ = 0;
  int controlPort_ = 0;
  int proxyPort_ = 0;
  long pid_ = 0;
  std::string problem_;
};

}  // namespace qym::testing_support
