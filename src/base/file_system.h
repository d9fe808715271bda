// Files and folders named by UTF-16 paths. The Win32 build calls the "W"
// functions; the portable build maps a name to the native file system by
// converting it to UTF-8 with every "\" made "/" (see native_path.h), so
// the program's Windows-style names work there too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// An open file: a Windows handle, or a descriptor in the portable build.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFileHandle = -1;

// Open modes: access in bits 0-1, sharing in bits 4-7.
inline constexpr unsigned fmOpenRead = 0x0000;
inline constexpr unsigned fmOpenWrite = 0x0001;
inline constexpr unsigned fmOpenReadWrite = 0x0002;
inline constexpr unsigned fmShareCompat = 0x0000;
inline constexpr unsigned fmShareExclusive = 0x0010;
inline constexpr unsigned fmShareDenyWrite = 0x0020;
inline constexpr unsigned fmShareDenyRead = 0x0030;
inline constexpr unsigned fmShareDenyNone = 0x0040;
// Not an open mode: the create request of TUniFileStream.
inline constexpr unsigned fmCreate = 0xFFFF;

// Attribute bits of WideFileGetAttr and WideFindFiles.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faNormal = 0x80;

// The access (0 read, 1 write, 2 both) and sharing (0 and 1 none, 2 deny
// write, 3 deny read, 4 deny none) of an open mode; ERangeError for an
// access of 3 or a sharing above 4. Bits other than 0-1 and 4-7 are ignored.
struct OpenMode {
  unsigned access;
  unsigned sharing;
};
OpenMode DecodeOpenMode(unsigned mode);

// Creates or truncates a file with read and write access and no sharing;
// kInvalidFileHandle on failure (LastOSError() tells why).
FileHandle WideFileCreate(std::u16string_view fileName);
// Opens an existing file with the access and sharing `mode` encodes. An
// access of 3 or a sharing above 4 raises ERangeError before any file is
// touched. The portable build keeps the sharing with whole-file advisory
// locks: a reading open that denies writing takes a shared lock, every other
// open that denies something an exclusive one.
FileHandle WideFileOpen(std::u16string_view fileName, unsigned mode);
void FileClose(FileHandle handle);
// Bytes moved, or -1 on failure. Writes go on until all is written or the
// system refuses, so a full disk shows as a short count or -1.
int64_t FileRead(FileHandle handle, void* buffer, int64_t count);
int64_t FileWrite(FileHandle handle, const void* buffer, int64_t count);
// origin 0 beginning, 1 current, 2 end; the new position or -1.
int64_t FileSeek(FileHandle handle, int64_t offset, int origin);
// Sets the file's end at `size`; false on failure.
bool FileSetEnd(FileHandle handle, int64_t size);
// Forces the bytes written so far (and the file's size) onto the disk, so
// that they survive a crash or a power cut; false on failure (LastOSError()
// tells why). It makes the flush call in place, the system's unless a
// test put its own there.
bool FileFlush(FileHandle handle);
// The system's flush call (fsync, FlushFileBuffers).
bool SystemFileFlush(FileHandle handle);
// Puts `call` in the place of the flush call, so that a test can see each
// flush reach the system and make one fail (a failing call sets the error
// LastOSError() reads); null puts the system's back. Answers the call it
// replaces.
using TFileFlushCall = bool (*)(FileHandle handle);
TFileFlushCall SetFileFlushCall(TFileFlushCall call);

// True for an existing entry that is not a folder.
bool WideFileExists(std::u16string_view fileName);
// True when the attributes can be read and include faDirectory.
bool WideDirectoryExists(std::u16string_view name);
// The attribute bits, -1 when the name does not exist. The portable build
// gives faDirectory for a folder, faArchive for a file, and faReadOnly when
// the owner may not write.
int32_t WideFileGetAttr(std::u16string_view fileName);
// Creates one folder; false on failure.
bool WideCreateDir(std::u16string_view dir);
// Creates `dir` and every missing parent; a trailing "\" is ignored. True
// when the folder exists afterwards; an empty name raises EUniGeneralError
// "Unable to create directory".
bool WideForceDirectories(std::u16string_view dir);
bool WideDeleteFile(std::u16string_view fileName);
// Renames or moves a file or folder; fails when `newName` exists.
bool WideRenameFile(std::u16string_view oldName, std::u16string_view newName);
// Copies a file's content; with `failIfExists` an existing `newName` is
// refused, otherwise it is overwritten. False on failure.
bool WideCopyFile(std::u16string_view oldName, std::u16string_view newName, bool failIfExists);
// Puts `replacement` in the place of `fileName` in one step of the file
// system: at every moment the name holds either the old or the new content,
// never a part. `replacement` must lie in the same folder and should have
// been flushed (FileFlush). When `fileName` exists, the new content takes
// over its access rights, and when `backupName` is not empty the old content
// is kept under that name, replacing an earlier backup; the backup is made
// where the file system allows (a failure to make it does not stop the
// replace and leaves an earlier backup as it was). A missing `fileName` is
// simply created. The Win32 build uses ReplaceFileW and, where that cannot
// serve, MoveFileExW with write-through; the portable build renames and
// flushes the folder. False when the replace failed (LastOSError() tells
// why): `fileName` then holds its old content, and `replacement` is kept.
bool WideReplaceFile(std::u16string_view fileName, std::u16string_view replacement,
                     std::u16string_view backupName);
// True when `code` (a LastOSError()) says another program holds the file
// open in a way that refuses this step, a state that passes once it closes
// the file: a sharing or lock conflict (and, in the Win32 build, the access
// refusal a replace meets on a file open elsewhere).
bool IsFileInUseError(int code);
// The size in bytes, -1 when the file cannot be read.
int64_t WideFileSize(std::u16string_view fileName);
// The time of the last write as Windows file time (100 ns units since
// 1601-01-01 UTC), -1 when the file cannot be read.
int64_t WideFileWriteTime(std::u16string_view fileName);

struct WideFindData {
  std::u16string name;  // the entry's name, without its folder
  uint32_t attributes = 0;
  int64_t size = 0;
  int64_t writeTime = 0;  // Windows file time
};

// The entries of one folder whose names match the last part of `pattern`
// ("C:\dir\*.txt"; "*" any run, "?" one character, compared without regard
// to case), without "." and "..", in no fixed order. Empty when the folder
// cannot be read.
std::vector<WideFindData> WideFindFiles(std::u16string_view pattern);

// The full path of `fileName` (relative names resolved against the current
// folder, "." and ".." removed). A result longer than 260 characters is
// given whole.
std::u16string WideExpandFileName(std::u16string_view fileName);
// The short (8.3) form of an existing path; empty when the system cannot
// give one. The portable build has no short names and gives the full path.
std::u16string WideExtractShortPathName(std::u16string_view fileName);

}  // namespace qym
