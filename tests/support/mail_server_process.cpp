/*
 * Runs a mail server script as a separate process for a test, with a folder of its own for its
 * files. Mails and envelopes are read back from that folder, while the mail count is asked for
 * over the control port. A failed start does not throw: it leaves its reason for Describe.
 */
#include "support/mail_server_process.h"

#include "support/phrase_server_process.h"

#ifndef QYM_MAIL_SERVER_SCRIPT
#define QYM_MAIL_SERVER_SCRIPT "tests/support/mail_server.py"
#endif

namespace qym::testing_support {

TMailServerProcess::TMailServerProcess() {
  folder_ = MakePhraseServerFolder(unixFolder_);
  if (folder_.empty()) {
    problem_ = "no folder for the server's files";
    return;
  }
  const std::string arguments = ShellQuoted(QYM_MAIL_SERVER_SCRIPT) + " --folder " + ShellQuoted(unixFolder_) +
                                " --port-file " + ShellQuoted(unixFolder_ + "/ports") + " --lifetime 600";
  const std::vector<long> ports = StartTestServer(folder_, unixFolder_, arguments, 30000, problem_, "/usr/bin/python3");
  if (ports.empty()) return;
  port_ = int(ports[0]);
  controlPort_ = int(ports[1]);
  pid_ = ports[3];
}

TMailServerProcess::~TMailServerProcess() {
  // The server is stopped first, because it works in the folder removed next.
  Stop();
  RemovePhraseServerFolder(folder_);
}

// Puts the start problem, if there is one, before the server's own error output.
std::string TMailServerProcess::Describe() const {
  return problem_ + (problem_.empty() ? "" : ": ") + ReadServerFile(folder_ / "errors");
}

long TMailServerProcess::Mails() const {
  const std::string state = AskControlPort(controlPort_, "state");
  const size_t at = state.find("\"mails\": ");
  // The 9 skips the searched text itself, so "mails": 3 gives 3; -1 means the answer held no
  // count.
  return at == std::string::npos ? -1 : std::strtol(state.c_str() + at + 9, nullptr, 10);
}

std::string TMailServerProcess::Mail(int n) const {
  return ReadServerFile(folder_ / ("mail-" + std::to_string(n) + ".eml"));
}

std::string TMailServerProcess::Envelope(int n) const {
  return ReadServerFile(folder_ / ("mail-" + std::to_string(n) + ".envelope"));
}

void TMailServerProcess::Stop() { StopTestServer(controlPort_, pid_); }

}  // namespace qym::testing_support
