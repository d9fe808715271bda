// Temporary files and flushing on a POSIX system.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/native_path.h"
#include "base/sys_error.h"
#include "zip/za_file_ops.h"

namespace qym::zip {

WideString TempFolder() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  WideString out = WidePath(dir);
  if (out.empty() || (out.back() != u'/' && out.back() != u'\\')) out += u'\\';
  return out;
}

WideString CreateTempFile(WideStringView folder, WideStringView prefix) {
  WideString dir = folder.empty() ? TempFolder() : WideString(folder);
  if (dir.back() != u'/' && dir.back() != u'\\') dir += u'\\';
  std::string pattern = NativePath(dir + WideString(prefix)).native() + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) RaiseLastOSError(errno);
  ::close(fd);
  return WidePath(std::filesystem::path(pattern));
}

bool FlushFileBuffers(FileHandle handle) { return ::fsync(static_cast<int>(handle)) == 0; }

}  // namespace qym::zip
