// The Unix tools some tests compare with (7-Zip, zip, unzip), run as
// processes of the shell: whether one is there, its exit code and what it
// wrote to its standard output.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qym::testing_support {

// Runs a shell command; its exit status, and its standard output appended
// to `output` when given.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return -1;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    if (output) output->append(buffer, n);
  return pclose(pipe);
}

inline int RunCommand(const std::string& command, std::vector<uint8_t>* output) {
  std::string text;
  const int status = RunCommand(command, &text);
  if (output) output->insert(output->end(), text.begin(), text.end());
  return status;
}

// The exit code of a command's status; -1 when it did not exit normally.
inline int ExitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The tool is on the PATH and runs: it answers "-h" with success.
inline bool HaveTool(const std::string& tool) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs(path);
  size_t start = 0;
  bool found = false;
  while (start <= dirs.size() && !found) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::error_code ec;
    found = std::filesystem::exists(std::filesystem::path(dirs.substr(start, end - start)) / tool, ec);
    start = end + 1;
  }
  return found && RunCommand(tool + " -h >/dev/null") == 0;
}

// A path as one word of a shell command.
inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace qym::testing_support
