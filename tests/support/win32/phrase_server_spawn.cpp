// The test phrase server under Wine: a Unix process started in the
// background through the shell, its files in a folder of the Windows
// temporary folder (read through its Unix path).
#include <windows.h>

#include "support/phrase_server_process.h"
#include "support/win32/win32_support.h"

namespace qym::testing_support {

std::filesystem::path MakePhraseServerFolder(std::string& unixPath) {
  wchar_t temp[MAX_PATH] = {}, name[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, L"qps", 0, name)) return {};
  DeleteFileW(name);
  if (!CreateDirectoryW(name, nullptr)) return {};
  unixPath = test::Utf8Of(test::UnixPathOf(name));
  if (unixPath.empty()) {
    RemoveDirectoryW(name);
    return {};
  }
  return std::filesystem::path(name);
}

bool StartPhraseServer(const std::string& unixFolder, const std::string& arguments, const std::string& interpreter) {
  const auto run = test::RunUnixScript(
      "nohup " + interpreter + " " + arguments + " >/dev/null 2>'" + unixFolder + "/errors' </dev/null &", 20000);
  return run && run->exitCode == 0;
}

void EndPhraseServer(long pid) {
  // It was asked to quit; whatever still runs a moment later is ended.
  test::RunUnixScript("for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 " + std::to_string(pid) +
                          " 2>/dev/null || exit 0; sleep 0.2; done; kill -9 " + std::to_string(pid),
                      20000);
}

void RemovePhraseServerFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

}  // namespace qym::testing_support
