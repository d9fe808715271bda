// The test phrase server as a child process of a native test.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/phrase_server_process.h"

extern char** environ;

namespace qym::testing_support {

std::filesystem::path MakePhraseServerFolder(std::string& unixPath) {
  std::random_device random;
  const auto root = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    const std::filesystem::path path = root / ("qym-phrase-server-" + std::to_string(random()));
    // False means that the name is already taken, so a folder left by another run is not reused
    // and another random name is tried.
    if (std::filesystem::create_directory(path)) {
      unixPath = path.string();
      return path;
    }
  }
  return {};
}

bool StartPhraseServer(const std::string& unixFolder, const std::string& arguments, const std::string& interpreter) {
  // With exec the interpreter takes the shell's place and stays a direct child, which
  // EndPhraseServer can wait for. The error output goes to the file that Describe reads.
  const std::string command = "exec " + interpreter + " " + arguments + " 2>'" + unixFolder + "/errors' </dev/null";
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  // Success says only that the shell was spawned. The pid is not kept here; the caller takes it
  // from the ports file.
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0;
}

void EndPhraseServer(long pid) {
  // It was asked to quit; after a bounded wait it is ended.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    const pid_t ended = waitpid(pid_t(pid), &status, WNOHANG);
    // A negative result means there is no such child to wait for. The loop allows 200 * 25 ms,
    // about 5 s.
    if (ended == pid_t(pid) || ended < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(pid_t(pid), SIGKILL);
  int status = 0;
  // Collects the killed child, which would otherwise stay as a zombie until the test ends.
  waitpid(pid_t(pid), &status, 0);
}

void RemovePhraseServerFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  // The folder is empty when none could be made; errors in removing it are ignored, since this
  // runs in a destructor.
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

}  // namespace qym::testing_support
