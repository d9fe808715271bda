/*
 * Turns UTF-16 names with backslashes into UTF-8 paths with slashes, and back.
 */
#include "base/native_path.h"

#include "base/text_convert.h"

namespace qym {

std::filesystem::path NativePath(std::u16string_view fileName) {
  std::string bytes = WideStringToUTF8(fileName);
  // No byte of a longer UTF-8 sequence equals a backslash.
  for (char& c : bytes)
    if (c == '\\') c = '/';
  return std::filesystem::path(std::move(bytes));
}

std::u16string WidePath(const std::filesystem::path& path) {
  std::u16string name = UTF8ToWideString(path.native());
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  return name;
}

}  // namespace qym
