// Path operations on UTF-16 names by the Windows rules: "\" separates
// folders and ":" ends a drive. Pure string work; they never fail.
#pragma once

#include <string>
#include <string_view>

namespace qym {

// Up to and including the last "\" or ":"; empty when there is none.
std::u16string WideExtractFilePath(std::u16string_view fileName);
// What follows the last "\" or ":" (the whole name when there is none).
std::u16string WideExtractFileName(std::u16string_view fileName);
// From the last "." to the end when that "." follows the last "\" and ":";
// empty otherwise.
std::u16string WideExtractFileExt(std::u16string_view fileName);
// `fileName` without its extension, followed by `extension` (which carries
// its own "."; an empty one removes the extension).
std::u16string WideChangeFileExt(std::u16string_view fileName, std::u16string_view extension);
// "C:" for a name whose second character is ":"; "\\server\share" for a
// network name (the whole name when nothing follows the share); else empty.
std::u16string WideExtractFileDrive(std::u16string_view fileName);
// `destName` relative to the folder of `baseName` ("..\c\file2"); `destName`
// itself when the drives differ. Folder names compare without regard to
// case.
std::u16string WideExtractRelativePath(std::u16string_view baseName, std::u16string_view destName);

}  // namespace qym
