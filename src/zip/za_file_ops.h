// File operations of the archive engine beyond base/file_system.h: the
// temporary file in which a commit keeps the tail of the archive it
// rewrites, flushing a committed archive to the disk, and what a
// multi-volume archive asks of its disks (free space, the kind of drive,
// the volume label). The Windows build asks the system; the portable build
// knows no drive letters, so no drive of it is removable.
#pragma once

#include "base/file_system.h"
#include "base/text_convert.h"

namespace qym::zip {

// The user's folder for temporary files, with a trailing separator.
std::u16string TempFolder();

// Creates a new, empty file with a unique name that starts with `prefix`
// in `folder` (TempFolder() when empty) and returns its full name. Raises
// qym::EOSError when no file can be made there.
std::u16string CreateTempFile(std::u16string_view folder, std::u16string_view prefix);

// Makes the system write the file's buffers to the disk; false on failure.
bool FlushFileBuffers(FileHandle handle);

// The free bytes of the disk that holds `path` (which need not exist yet);
// -1 when the system cannot tell.
int64_t DiskFreeSpace(std::u16string_view path);

// The system reports the drive of `path` as one whose media can be taken
// out (not counting the floppy letters A: and B:, see IsRemovableDrive).
bool IsRemovableDriveType(std::u16string_view path);

// Names the volume that holds `path`; false when the system refuses.
bool SetDiskVolumeLabel(std::u16string_view path, std::u16string_view label);

// Sets the attribute bits of a file or folder (faReadOnly and the like);
// the portable build keeps only the read-only bit, as the owner's write
// permission. False on failure.
bool SetFileAttributesOf(std::u16string_view fileName, uint32_t attributes);

// A Windows file time (UTC) as a DOS date and time of local time, the date
// in the high 16 bits; -1 outside the years DOS dates can hold.
int32_t FileTimeToLocalDos(int64_t fileTime);

}  // namespace qym::zip
