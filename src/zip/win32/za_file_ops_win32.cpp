// Temporary files and flushing through the system.
#include <windows.h>

#include "base/sys_error.h"
#include "zip/za_file_ops.h"

namespace qym::zip {

WideString TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH + 1) return u".\\";
  return WideString(reinterpret_cast<const char16_t*>(buffer), n);
}

WideString CreateTempFile(WideStringView folder, WideStringView prefix) {
  const WideString dir = folder.empty() ? TempFolder() : WideString(folder);
  const WideString pre(prefix);
  wchar_t name[MAX_PATH + 1];
  if (GetTempFileNameW(reinterpret_cast<const wchar_t*>(dir.c_str()), reinterpret_cast<const wchar_t*>(pre.c_str()),
                       0, name) == 0)
    RaiseLastOSError();
  return WideString(reinterpret_cast<const char16_t*>(name));
}

bool FlushFileBuffers(FileHandle handle) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0; }

}  // namespace qym::zip
