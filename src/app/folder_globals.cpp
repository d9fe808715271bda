/*
 * Works out the process-wide folder values from either the program's own folder or the system's
 * folders. The helpers pass an empty path through as empty, so a folder the system does not give
 * stays empty. `ProgramTempDir` comes last because it is built on the `TempDir` set just before.
 */
#include "app/folder_globals.h"

#include "base/file_paths.h"
#include "base/file_system.h"
#include "services/process_folders.h"

namespace qym {
namespace {

constexpr char16_t kProductFolder[] = u"Quillorymatic\\";
constexpr char16_t kTempFolder[] = u"QuillorymaticTemp\\";

std::u16string WithDelimiter(std::u16string path) {
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path;
}

std::u16string WithoutDelimiter(std::u16string path) {
  // A drive's root keeps its delimiter, since "C:" alone means the current folder of that drive;
  // "D:\Temp\" becomes "D:\Temp".
  while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/') && path[path.size() - 2] != u':')
    path.pop_back();
  return path;
}

// `path` + `sub`, or empty when there is no `path`.
std::u16string Below(const std::u16string& path, const char16_t* sub) {
  return path.empty() ? std::u16string() : WithDelimiter(path) + sub;
}

// `dir` when it exists or could be made, else empty.
std::u16string Made(const std::u16string& dir) {
  if (dir.empty()) return dir;
  // An exception counts like a failed creation: the folder becomes empty and the start goes on.
  try {
    if (WideDirectoryExists(dir) || WideForceDirectories(dir)) return dir;
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

void SettleFolderGlobals(const TSystemFolders& system) {
  if (system.removableDrive) {
    const std::u16string own = WithDelimiter(WideExtractFilePath(system.programFile));
    CommonDataDir().clear();
    UserDataDir() = own;
    DesktopDir() = WithoutDelimiter(own);
    DocumentsDir() = own;
    TempDir() = WithoutDelimiter(own);
  } else {
    CommonDataDir() = Below(system.commonAppData, kProductFolder);
    UserDataDir() = Made(Below(system.userAppData, kProductFolder));
    DesktopDir() = WithoutDelimiter(system.desktop);
    DocumentsDir() = Below(system.documents, kProductFolder);
    TempDir() = WithoutDelimiter(system.temp);
  }
  ProgramTempDir() = Made(Below(TempDir(), kTempFolder));
}

}  // namespace qym
