#include "app/win32/program_folders.h"

#include <shlobj.h>
#include <windows.h>

namespace qym {
namespace {

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return {};
  return buf;
}

}  // namespace

TProgramFolders& ProgramFolders() {
  static TProgramFolders folders;
  return folders;
}

void SettleProgramFolders() {
  TProgramFolders& f = ProgramFolders();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  f.programFile = path;
  f.programDir = path.substr(0, path.find_last_of(L"\\:") + 1);
  f.desktopDir = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  std::wstring docs = ShellFolder(CSIDL_PERSONAL);
  f.documentsDir = docs.empty() ? std::wstring() : docs + L"\\Quillorymatic\\";
}

}  // namespace qym
