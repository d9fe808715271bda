// The bridge between the program's UTF-16 file names and the file system's
// own names, for code that hands a name to the C++ library (tests making
// temporary folders, tools). The Win32 build passes the UTF-16 text through;
// the portable build converts it to UTF-8 and makes every "\" a "/" (and
// back), so "\tmp\x\a.txt" names /tmp/x/a.txt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qym {

std::filesystem::path NativePath(std::u16string_view fileName);
std::u16string WidePath(const std::filesystem::path& path);

}  // namespace qym
