/*
 * Finds the program's own path and the user's shell folders and keeps them in one process-wide
 * record. `SettleProgramFolders` fills that record and passes the same folders to
 * `SettleFolderGlobals`; until it has run, the record's strings are empty.
 */
#include "app/win32/program_folders.h"

#include <shlobj.h>
#include <windows.h>

#include "app/folder_globals.h"
#include "controls/unicode/uni_forms.h"
#include "services/process_folders.h"
#include "services/win32/process_info.h"
#include "services/win32/system_info.h"

namespace qym {
namespace {

std::wstring ShellFolder(int csidl) {
  wchar_t buf[MAX_PATH] = {};
  // The flag has a missing folder created; any result but S_OK gives an empty string.
  if (SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return {};
  return buf;
}

// The long form of the expanded "%TEMP%"; empty when it cannot be expanded.
std::wstring TempFolder() {
  wchar_t buf[MAX_PATH + 1] = {};
  const DWORD n = ExpandEnvironmentStringsW(L"%TEMP%", buf, MAX_PATH + 1);
  // `n` counts the closing null, so 261 still fits and more means the text did not. An undefined
  // TEMP stays as "%TEMP%", which the search for "%" catches.
  if (n == 0 || n > MAX_PATH + 1 || std::wstring_view(buf).find(L'%') != std::wstring_view::npos) return {};
  return ToW(ExpandLongPath(FromW(buf)));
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
    // A path that does not fit returns the buffer's full size, so only a smaller `n` is complete:
    // 300 characters fail at 260 and fit at 520.
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  f.programFile = path;
  // "D:\Apps\q.exe" gives "D:\Apps\"; without a separator npos + 1 wraps to 0 and the folder is
  // empty.
  f.programDir = path.substr(0, path.find_last_of(L"\\:") + 1);

  TSystemFolders system;
  system.programFile = FromW(path);
  system.commonAppData = FromW(ShellFolder(CSIDL_COMMON_APPDATA));
  system.userAppData = FromW(ShellFolder(CSIDL_APPDATA));
  system.desktop = FromW(ShellFolder(CSIDL_DESKTOPDIRECTORY));
  system.documents = FromW(ShellFolder(CSIDL_PERSONAL));
  system.temp = FromW(TempFolder());
  // A program on a removable drive or a CD-ROM keeps everything beside it.
  system.removableDrive = f.removableDrive = GetPathDriveKind(FromW(path)) == 2;
  SettleFolderGlobals(system);
  f.desktopDir = ToW(DesktopDir());
  f.documentsDir = ToW(DocumentsDir());
}

}  // namespace qym
