// Paths and files as the zip component sees them. Path text follows the
// Windows rules: "\" and ":" separate, a drive is "X:" or the "\\server\share"
// of a network path. The text routines work the same in every build; the
// file queries go to the file system.
#pragma once

#include "base/text_convert.h"
#include "zip/za_types.h"

namespace qym::zip {

// Up to and including the last "\" or ":".
WideString ExtractFilePath(WideStringView path);
// "X:" or "\\server\share"; empty when the path has neither.
WideString ExtractFileDrive(WideStringView path);
// After the last "\" or ":".
WideString ExtractFileName(WideStringView path);
// From the last "." when it follows the last "\" or ":".
WideString ExtractFileExt(WideStringView path);
WideString IncludeTrailingBackslash(WideStringView path);
// Removes one trailing "\".
WideString ExcludeTrailingBackslash(WideStringView path);

// The path of `target` seen from the folder of `base`: unchanged when the
// drives differ; else one "..\" per folder of base past the common ones,
// then the rest of target's folders and its file name.
WideString ExtractRelativePath(WideStringView base, WideStringView target);

// The full form of `path` against `currentDir` (the process's current
// folder when empty): "/" becomes "\", "." and ".." segments are resolved,
// a path starting with "\" takes the drive of currentDir.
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

// File queries.
bool FileExists(WideStringView path);       // found and not a folder
bool DirectoryExists(WideStringView path);
bool DeleteFile(WideStringView path);
bool RenameFile(WideStringView from, WideStringView to);
// Removes every subfolder (by the same routine), then the folder itself;
// files are not deleted. True when the folder is gone.
bool RemoveDirectoryTree(WideStringView path);

}  // namespace qym::zip
