/*
 * Keeps one changeable name for the whole process and decodes label bytes into a name, which the
 * caller must store itself.
 */
#include "services/app_name.h"

namespace qym {

namespace {
constexpr char16_t kProductName[] = u"Quillorymatic";
}

std::u16string& AppName() {
  static std::u16string name = kProductName;
  return name;
}

std::u16string AppNameFromLabel(std::string_view bytes, unsigned codePage) {
  bool utf8 = false;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    utf8 = true;
  }
  const size_t end = bytes.find_first_of("\r\n");
  // Without a line break `end` is npos, and the whole text is taken.
  const std::string_view line = bytes.substr(0, end);
  std::u16string name = utf8 ? UTF8ToWideString(line) : StringToWideStringEx(line, codePage);
  return name.empty() ? std::u16string(kProductName) : name;
}

}  // namespace qym
