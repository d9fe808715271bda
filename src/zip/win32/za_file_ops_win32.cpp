// Temporary files, flushing, disks and file times through the system.
#include <windows.h>

#include "base/file_paths.h"
#include "base/file_system.h"
#include "base/sys_error.h"
#include "zip/za_file_ops.h"

namespace qym::zip {
namespace {

const wchar_t* W(const WideString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The root of the drive or network share that holds `path`, with a
// trailing "\"; empty when the path names none (a relative path).
WideString DriveRoot(WideStringView path) {
  WideString drive = WideExtractFileDrive(WideExpandFileName(path));
  if (drive.empty()) return {};
  return drive + u"\\";
}

}  // namespace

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
  if (GetTempFileNameW(W(dir), W(pre), 0, name) == 0) RaiseLastOSError();
  return WideString(reinterpret_cast<const char16_t*>(name));
}

bool FlushFileBuffers(FileHandle handle) { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0; }

int64_t DiskFreeSpace(WideStringView path) {
  const WideString root = DriveRoot(path);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(root.empty() ? nullptr : W(root), &available, nullptr, nullptr)) return -1;
  return static_cast<int64_t>(available.QuadPart);
}

bool IsRemovableDriveType(WideStringView path) {
  const WideString root = DriveRoot(path);
  return GetDriveTypeW(root.empty() ? nullptr : W(root)) == DRIVE_REMOVABLE;
}

bool SetDiskVolumeLabel(WideStringView path, WideStringView label) {
  const WideString root = DriveRoot(path);
  const WideString text(label);
  return SetVolumeLabelW(root.empty() ? nullptr : W(root), W(text)) != 0;
}

bool SetFileAttributesOf(WideStringView fileName, uint32_t attributes) {
  const WideString name(fileName);
  return SetFileAttributesW(W(name), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
}

int32_t FileTimeToLocalDos(int64_t fileTime) {
  FILETIME utc{static_cast<DWORD>(fileTime), static_cast<DWORD>(static_cast<uint64_t>(fileTime) >> 32)};
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

}  // namespace qym::zip
