// A floating tool bar's position file from any bytes, and its name as a
// phrase file gives it: the place read is the place the program writes
// back, and only a bare file name is ever taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/text_convert.h"
#include "store/toolbar_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TToolbarPlace place = ParseToolbarFile(bytes);
  const TToolbarPlace again = ParseToolbarFile(ToolbarFileContent(place));
  if (again.X != place.X || again.Y != place.Y || again.Shown != place.Shown) __builtin_trap();
  const std::u16string name = UTF8ToWideString(bytes);
  if (IsBareToolbarFileName(name) &&
      (name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos ||
       name.find(u':') != std::u16string::npos || name == u".." || name.empty()))
    __builtin_trap();
  const std::u16string made = ToolbarFileName(name, int32_t(size));
  if (!IsBareToolbarFileName(made)) __builtin_trap();
  return 0;
}
