// Temporary files, flushing, disks and file times through the system.
#include <windows.h>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/sys_error.h"
#include "zip/za_file_ops.h"

namespace qym::zip {
namespace {

// Points into `text`, so the string must outlive the call; that is why views are first copied into
// named locals, which also gives them the closing zero.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The root of the drive or network share that holds `path`, with a
// trailing "\"; empty when the path names none (a relative path).
std::u16string DriveRoot(std::u16string_view path) {
  // "C:\data\a.zip" gives "C:" and then "C:\"; the system calls below expect the trailing
  // backslash.
  std::u16string drive = WideExtractFileDrive(WideExpandFileName(path));
  if (drive.empty()) return {};
  return drive + u"\\";
}

}  // namespace

std::u16string TempFolder() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  // A result larger than the buffer is the size needed, not a length, and the buffer then holds no
  // path.
  if (n == 0 || n > MAX_PATH + 1) return u".\\";
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

std::u16string CreateTempFile(std::u16string_view folder, std::u16string_view prefix) {
  const std::u16string dir = folder.empty() ? TempFolder() : std::u16string(folder);
  const std::u16string pre(prefix);
  wchar_t name[MAX_PATH + 1];
  // The 0 lets the system choose an unused name and create the empty file, so the name is already
  // taken when it is returned.
  if (GetTempFileNameW(W(dir), W(pre), 0, name) == 0) RaiseLastOSError();
  return std::u16string(reinterpret_cast<const char16_t*>(name));
}

// The leading :: selects the system's function; the bare name would find this one.
bool FlushFileBuffers(FileHandle handle) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0; }

int64_t DiskFreeSpace(std::u16string_view path) {
  const std::u16string root = DriveRoot(path);
  ULARGE_INTEGER available{};
  // A null root means the current directory's disk. The figure is what the calling user may use,
  // so quotas count; -1 keeps failure apart from a full disk's 0.
  if (!GetDiskFreeSpaceExW(root.empty() ? nullptr : W(root), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

bool IsRemovableDriveType(std::u16string_view path) {
  const std::u16string root = DriveRoot(path);
  return GetDriveTypeW(root.empty() ? nullptr : W(root)) == DRIVE_REMOVABLE;
}

bool SetDiskVolumeLabel(std::u16string_view path, std::u16string_view label) {
  const std::u16string root = DriveRoot(path);
  const std::u16string text(label);
  return SetVolumeLabelW(root.empty() ? nullptr : W(root), W(text)) != 0;
}

bool SetFileAttributesOf(std::u16string_view fileName, uint32_t attributes) {
  const std::u16string name(fileName);
  // Windows expresses "no attributes" as FILE_ATTRIBUTE_NORMAL.
  return SetFileAttributesW(W(name), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
}

// The date goes in the high 16 bits: local midnight on 1 January 1980 gives 0x00210000. Dates from
// 2044 on set the top bit and come out negative, so test for -1, not for a negative value.
int32_t FileTimeToLocalDos(int64_t fileTime) {
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32)};
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

}  // namespace qym::zip
