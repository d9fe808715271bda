// Temporary files, flushing, disks and file times on a POSIX system.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/date_time.h"
#include "base/native_path.h"
#include "base/sys_error.h"
#include "zip/za_file_ops.h"

namespace qym::zip {

// The result ends in a separator, so a file name can be appended directly.
std::u16string TempFolder() {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = "/tmp";
  std::u16string out = WidePath(dir);
  if (out.empty() || (out.back() != u'/' && out.back() != u'\\')) out += u'\\';
  return out;
}

std::u16string CreateTempFile(std::u16string_view folder, std::u16string_view prefix) {
  std::u16string dir = folder.empty() ? TempFolder() : std::u16string(folder);
  if (dir.back() != u'/' && dir.back() != u'\\') dir += u'\\';
  // mkstemp replaces the six X characters in place, so the pattern afterwards holds the name of
  // the file it created. The empty file stays on disk after the close, and removing it is up to
  // the caller.
  std::string pattern = NativePath(dir + std::u16string(prefix)).native() + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) RaiseLastOSError(errno);
  ::close(fd);
  return WidePath(std::filesystem::path(pattern));
}

bool FlushFileBuffers(FileHandle handle) { return ::fsync(static_cast<int>(handle)) == 0; }

int64_t DiskFreeSpace(std::u16string_view path) {
  // The nearest folder of the path that exists decides the disk.
  std::filesystem::path p = NativePath(path);
  std::error_code ec;
  while (!p.empty() && !std::filesystem::exists(p, ec)) p = p.parent_path();
  // A relative path with no existing folder shrinks to nothing; the current folder then stands in
  // for it.
  if (p.empty()) p = ".";
  struct statvfs s;
  if (::statvfs(p.c_str(), &s) != 0) return -1;
  // f_bavail counts units of f_frsize bytes available to unprivileged users; both are widened
  // first so the product is taken in 64 bits.
  return static_cast<int64_t>(s.f_bavail) * static_cast<int64_t>(s.f_frsize);
}

bool IsRemovableDriveType(std::u16string_view) { return false; }

bool SetDiskVolumeLabel(std::u16string_view, std::u16string_view) { return false; }

bool SetFileAttributesOf(std::u16string_view fileName, uint32_t attributes) {
  const std::string name = NativePath(fileName).native();
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears the write bits of owner, group and others, but removing it gives back only
  // the owner's: 0666 becomes 0444, then 0644. Other attribute bits have no effect.
  mode = (attributes & faReadOnly) ? mode & ~mode_t{S_IWUSR | S_IWGRP | S_IWOTH} : mode | S_IWUSR;
  return ::chmod(name.c_str(), mode) == 0;
}

int32_t FileTimeToLocalDos(int64_t fileTime) {
  constexpr int64_t kEpochDifference = 11644473600LL;  // seconds from 1601 to 1970
  // The file time counts 100-nanosecond units from 1601, so 116444736000000000 becomes 0, the
  // start of 1970.
  const std::time_t t = static_cast<std::time_t>(fileTime / 10000000LL - kEpochDifference);
  std::tm tm{};
  if (!LocalTimeOf(t, tm)) return -1;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return -1;
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const uint32_t time = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  // Years from 2044 on set the top bit of the date and make the result negative, so a caller must
  // test for -1 itself and not for any negative value.
  return static_cast<int32_t>((date << 16) | time);
}

}  // namespace qym::zip
