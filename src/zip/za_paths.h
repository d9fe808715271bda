// Paths and files as the zip component sees them, beyond the path parts of
// base/file_paths.h and the file queries of base/file_system.h. Path text
// follows the Windows rules: "\" and ":" separate, a drive is "X:" or the
// "\\server\share" of a network path.
#pragma once

#include "base/text_convert.h"
#include "zip/za_types.h"

namespace qym::zip {

// Adds one trailing "\" when there is none.
WideString IncludeTrailingBackslash(WideStringView path);

// The full form of `path` against `currentDir` (the process's current
// folder when empty): "/" becomes "\", "." and ".." segments are resolved,
// a path starting with "\" takes the drive of currentDir. Pure text work,
// so stored names come out the same on every system.
WideString ExpandFileName(WideStringView path, WideStringView currentDir = {});

// The drive part, upper-cased, is "A:" or "B:".
bool IsFloppyDrive(WideStringView path);

// The first non-empty of `baseDir` and `fallback`, with a trailing "\".
WideString BaseDirectoryOf(WideStringView baseDir, WideStringView fallback);

// A path taken relative to a base folder (see the rules in the source).
WideString ResolvePath(WideStringView base, WideStringView path, WideStringView currentDir = {});

// The name under which a file added from disk is stored: resolved against
// the base folder, cut to the store-path mode, without drive or server,
// with "/" separators.
WideString StoredNameOf(WideStringView name, WideStringView baseDir, TZAStorePathMode mode,
                        WideStringView currentDir = {});

// The process's current folder with a trailing "\".
WideString CurrentDirectory();

// Removes every subfolder (by the same routine), then the folder itself;
// files are not deleted. True when the folder is gone.
bool RemoveDirectoryTree(WideStringView path);

}  // namespace qym::zip
