// The test mail server (mail_server.py, on Debian's aiosmtpd) as a process
// of a test: started on the loopback at a port the system chooses, the
// mails it took read back as they came, ended when the object goes (or by
// itself after its lifetime). Natively a child process; under Wine a Unix
// process started through the shell. Debian's packages are for the
// system's Python, which it runs by its path.
#pragma once

#include <filesystem>
#include <string>

namespace qym::testing_support {

class TMailServerProcess {
 public:
  TMailServerProcess();
  ~TMailServerProcess();
  TMailServerProcess(const TMailServerProcess&) = delete;
  TMailServerProcess& operator=(const TMailServerProcess&) = delete;

  bool Started() const { return port_ > 0; }
  // What went wrong when it did not start, and its own error output.
  std::string Describe() const;
  int Port() const { return port_; }
  // Mails taken so far (-1: the server did not answer).
  long Mails() const;
  // Mail n (from 1) as it came, and its envelope ("MAIL FROM ..." and one
  // "RCPT TO ..." line per recipient); empty while there is none.
  std::string Mail(int n) const;
  std::string Envelope(int n) const;
  // The path of mail n as the Unix side reads it.
  std::string UnixMailPath(int n) const { return unixFolder_ + "/mail-" + std::to_string(n) + ".eml"; }
  void Stop();

 private:
  std::filesystem::path folder_;
  std::string unixFolder_;
  int port_ = 0;
  int controlPort_ = 0;
  long pid_ = 0;
  std::string problem_;
};

}  // namespace qym::testing_support
