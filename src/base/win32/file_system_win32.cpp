// Files and folders through the "W" functions.
#include <windows.h>

#include "base/file_system.h"

namespace qym {
namespace {

// The pointer lives only as long as `s`. In calls such as W(Z(name)) the temporary string lasts
// until the end of the full expression, so it outlives the system call; storing the pointer in a
// variable would leave it dangling.
const wchar_t* W(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
// A view need not end in a zero unit, which the system functions require; the copy supplies one.
std::u16string Z(std::u16string_view s) { return std::u16string(s); }

HANDLE H(FileHandle h) { return reinterpret_cast<HANDLE>(h); }

// Joins the two halves into one count of 100-nanosecond ticks since the start of 1601. The high
// half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
int64_t FileTimeOf(const FILETIME& t) {
  return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

bool Attributes(std::u16string_view name, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(W(Z(name)), GetFileExInfoStandard, &data) != 0;
}

// Calls a path function that reports the buffer size it needs, growing the
// buffer until the result fits.
template <typename Call>
std::u16string PathCall(Call call) {
  std::u16string buffer(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = call(reinterpret_cast<wchar_t*>(buffer.data()), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // On success the system returns the length without the terminator, so n is below the buffer
    // size; when the buffer is too small, it returns the size needed with the terminator. A path
    // of 299 units first gives 300, the buffer grows to 300, and the next call returns 299. It
    // loops because the answer may change between calls.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(n);
  }
}

}  // namespace

// Creates the file or empties an existing one. The share mode 0 keeps others from opening it until
// the handle is closed.
FileHandle WideFileCreate(std::u16string_view fileName) {
  const HANDLE h = CreateFileW(W(Z(fileName)), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<FileHandle>(h);
}

FileHandle WideFileOpen(std::u16string_view fileName, unsigned mode) {
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD kShare[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  // The decoded fields index the tables directly, so access must lie in 0..2 and sharing in 0..4.
  // The first two sharing entries both mean no sharing.
  const OpenMode m = DecodeOpenMode(mode);
  const HANDLE h = CreateFileW(W(Z(fileName)), kAccess[m.access], kShare[m.sharing], nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<FileHandle>(h);
}

void FileClose(FileHandle handle) {
  if (handle != kInvalidFileHandle) CloseHandle(H(handle));
}

// Reads until `count` bytes are in, the file ends or an error occurs. An error after some bytes
// gives the number read so far; -1 means that nothing was read. A short result is therefore either
// the end of the file or a later error.
int64_t FileRead(FileHandle handle, void* buffer, int64_t count) {
  if (count < 0) return -1;
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    // The system takes a 32-bit count, so larger requests go in pieces of at most 1 GiB
    // (0x40000000 bytes).
    const DWORD chunk = static_cast<DWORD>(count - done < 0x40000000 ? count - done : 0x40000000);
    DWORD n = 0;
    if (!ReadFile(H(handle), p + done, chunk, &n, nullptr)) return done > 0 ? done : -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t FileWrite(FileHandle handle, const void* buffer, int64_t count) {
  if (count < 0) return -1;
  const auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(count - done < 0x40000000 ? count - done : 0x40000000);
    DWORD n = 0;
    // A write that succeeds with 0 bytes counts as a failure, since the loop would otherwise make
    // no progress and never end.
    if (!WriteFile(H(handle), p + done, chunk, &n, nullptr) || n == 0) return done > 0 ? done : -1;
    done += n;
  }
  return done;
}

// `origin` is 0 for the start, 1 for the current position and 2 for the end. The result is the new
// position from the start of the file.
int64_t FileSeek(FileHandle handle, int64_t offset, int origin) {
  static constexpr DWORD kMethod[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return -1;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(H(handle), distance, &position, kMethod[origin])) return -1;
  return position.QuadPart;
}

// SetEndOfFile cuts or extends the file at the current position, so the seek must come first. The
// position stays at `size` afterwards.
bool FileSetEnd(FileHandle handle, int64_t size) {
  return size >= 0 && FileSeek(handle, size, 0) == size && SetEndOfFile(H(handle)) != 0;
}

bool SystemFileFlush(FileHandle handle) { return FlushFileBuffers(H(handle)) != 0; }

// Looks at the directory entry without opening the file, so a file that another process holds
// unshared is still found. A directory of that name gives false.
bool WideFileExists(std::u16string_view fileName) {
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW(W(Z(fileName)), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WideDirectoryExists(std::u16string_view name) {
  const DWORD a = GetFileAttributesW(W(Z(name)));
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// On failure the system returns all bits set, which becomes -1 here.
int32_t WideFileGetAttr(std::u16string_view fileName) {
  return static_cast<int32_t>(GetFileAttributesW(W(Z(fileName))));
}

bool WideCreateDir(std::u16string_view dir) { return CreateDirectoryW(W(Z(dir)), nullptr) != 0; }

bool WideDeleteFile(std::u16string_view fileName) { return DeleteFileW(W(Z(fileName))) != 0; }

// MoveFileW fails when the new name is already taken; replacing an existing file is the work of
// WideReplaceFile.
bool WideRenameFile(std::u16string_view oldName, std::u16string_view newName) {
  return MoveFileW(W(Z(oldName)), W(Z(newName))) != 0;
}

bool WideCopyFile(std::u16string_view oldName, std::u16string_view newName, bool failIfExists) {
  return CopyFileW(W(Z(oldName)), W(Z(newName)), failIfExists ? TRUE : FALSE) != 0;
}

namespace {

// The replacement moves to the file's name, the old content (if any) going
// away; write-through, so that the move is on the disk when it returns.
bool MoveOver(const std::u16string& replacement, const std::u16string& file) {
  return MoveFileExW(W(replacement), W(file), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

bool WideReplaceFile(std::u16string_view fileName, std::u16string_view replacement,
                     std::u16string_view backupName) {
  const std::u16string file = Z(fileName);
  const std::u16string fresh = Z(replacement);
  const std::u16string backup = Z(backupName);
  // The replacement is checked before the target is touched, so a missing one leaves everything as
  // it was.
  const DWORD freshAttributes = GetFileAttributesW(W(fresh));
  if (freshAttributes == INVALID_FILE_ATTRIBUTES) return false;
  if (freshAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    // The attribute query succeeded, so it left no error that explains this refusal; the code is
    // set by hand for callers that read the last error.
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  const DWORD attributes = GetFileAttributesW(W(file));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Nothing to replace: the replacement takes the name.
    return MoveOver(fresh, file);
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // ReplaceFileW keeps the replaced file's identity for the new content (its
  // access rights among them).
  if (ReplaceFileW(W(file), W(fresh), backup.empty() ? nullptr : W(backup),
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr))
    return true;
  // Read at once, because the calls below overwrite the thread's last error.
  const DWORD error = GetLastError();
  if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
    // The old content already went to the backup name and the name is free:
    // the replacement moves in, or else the old content goes back.
    if (MoveOver(fresh, file)) return true;
    // Moving the old content back changes the last error, so the reason of the failed move is kept
    // and restored for the caller.
    const DWORD moveError = GetLastError();
    if (!backup.empty()) MoveFileExW(W(backup), W(file), MOVEFILE_WRITE_THROUGH);
    SetLastError(moveError);
    return false;
  }
  // Where ReplaceFileW cannot serve (file systems without it, a backup that
  // cannot be replaced), the backup is a copy and the replacement moves
  // over the file. The new content then has the rights the folder gives.
  if (!backup.empty()) CopyFileW(W(file), W(backup), FALSE);
  return MoveOver(fresh, file);
}

// Access denied is counted as well, so true does not prove that another process has the file open.
// The last code is one that ReplaceFileW reports when it cannot remove the replaced file.
bool IsFileInUseError(int code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Gives -1 for a directory as well as for a failed query. The size comes in two 32-bit halves:
// high 1 and low 0 make 4294967296 bytes.
int64_t WideFileSize(std::u16string_view fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(fileName, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// Unlike WideFileSize, this accepts directories too.
int64_t WideFileWriteTime(std::u16string_view fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(fileName, data)) return -1;
  return FileTimeOf(data.ftLastWriteTime);
}

std::vector<WideFindData> WideFindFiles(std::u16string_view pattern) {
  std::vector<WideFindData> out;
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW(W(Z(pattern)), &data);
  if (h == INVALID_HANDLE_VALUE) return out;
  // FindFirstFileW has already delivered the first entry, so the body runs before the first
  // FindNextFileW. `continue` jumps to the loop condition, so skipping "." and ".." still moves on
  // to the next entry. Subdirectories stay in the list, told apart by their attributes.
  do {
    const std::u16string name(reinterpret_cast<const char16_t*>(data.cFileName));
    if (name == u"." || name == u"..") continue;
    WideFindData entry;
    entry.name = name;
    entry.attributes = data.dwFileAttributes;
    entry.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    entry.writeTime = FileTimeOf(data.ftLastWriteTime);
    out.push_back(std::move(entry));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return out;
}

// Works on the name alone, taking relative names from the current directory; the file need not
// exist.
std::u16string WideExpandFileName(std::u16string_view fileName) {
  const std::u16string name = Z(fileName);
  return PathCall([&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(W(name), size, buffer, nullptr); });
}

// This call needs an existing file and gives an empty string otherwise. Its buffer comes before
// its size, the reverse of GetFullPathNameW.
std::u16string WideExtractShortPathName(std::u16string_view fileName) {
  const std::u16string name = Z(fileName);
  return PathCall([&](wchar_t* buffer, DWORD size) { return GetShortPathNameW(W(name), buffer, size); });
}

}  // namespace qym
