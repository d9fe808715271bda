// File operations of the archive engine beyond base/file_system.h: the
// temporary file in which a commit keeps the tail of the archive it
// rewrites, and flushing a committed archive to the disk.
#pragma once

#include "base/file_system.h"
#include "base/text_convert.h"

namespace qym::zip {

// The user's folder for temporary files, with a trailing separator.
WideString TempFolder();

// Creates a new, empty file with a unique name that starts with `prefix`
// in `folder` (TempFolder() when empty) and returns its full name. Raises
// qym::EOSError when no file can be made there.
WideString CreateTempFile(WideStringView folder, WideStringView prefix);

// Makes the system write the file's buffers to the disk; false on failure.
bool FlushFileBuffers(FileHandle handle);

}  // namespace qym::zip
