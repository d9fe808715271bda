/*
 * Converts between UTF-16 text and std::filesystem::path unit by unit, as a Windows wchar_t holds
 * one UTF-16 unit.
 */
#include "base/native_path.h"

namespace qym {

std::filesystem::path NativePath(std::u16string_view fileName) {
  return std::filesystem::path(std::wstring(fileName.begin(), fileName.end()));
}

std::u16string WidePath(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  return std::u16string(name.begin(), name.end());
}

}  // namespace qym
