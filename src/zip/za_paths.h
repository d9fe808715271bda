// Paths and files as the zip component sees them, beyond the path parts of
// base/file_paths.h and the file queries of base/file_system.h. Path text
// follows the Windows rules: "\" and ":" separate, a drive is "X:" or the
// "\\server\share" of a network path.
#pragma once

#include "base/text_convert.h"
#include "zip/za_types.h"

namespace qym::zip {

// Adds one trailing "\" when there is none.
std::u16string IncludeTrailingBackslash(std::u16string_view path);

// The full form of `path` against `currentDir` (the process's current
// folder when empty): "/" becomes "\", "." and ".." segments are resolved,
// a path starting with "\" takes the drive of currentDir. Pure text work,
// so stored names come out the same on every system.
std::u16string ExpandFileName(std::u16string_view path, std::u16string_view currentDir = {});

// The drive part, upper-cased, is "A:" or "B:".
bool IsFloppyDrive(std::u16string_view path);

// The first non-empty of `baseDir` and `fallback`, with a trailing "\".
std::u16string BaseDirectoryOf(std::u16string_view baseDir, std::u16string_view fallback);

// A path taken relative to a base folder (see the rules in the source).
std::u16string ResolvePath(std::u16string_view base, std::u16string_view path, std::u16string_view currentDir = {});

// The name under which a file added from disk is stored: resolved against
// the base folder, cut to the store-path mode, without drive or server,
// with "/" separators.
std::u16string StoredNameOf(std::u16string_view name, std::u16string_view baseDir, TZAStorePathMode mode,
                        std::u16string_view currentDir = {});

// The process's current folder with a trailing "\".
std::u16string CurrentDirectory();

// Removes every subfolder (by the same routine), then the folder itself;
// files are not deleted. True when the folder is gone.
bool RemoveDirectoryTree(std::u16string_view path);

}  // namespace qym::zip
