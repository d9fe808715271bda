// Older data files over any bytes: the record reader reads what the data
// hold, never past them, and refuses damaged files only with its own
// error; the old macros convert in any text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_pages.h"
#include "base/text_convert.h"
#include "editor/foreign_import.h"
#include "editor/old_data_import.h"

namespace {

void ConvertAll(const std::vector<std::unique_ptr<qym::TOldItem>>& items) {
  for (const auto& item : items) {
    (void)qym::ConvertOldMacros(qym::CodePageToWide(item->Text, 1252));
    ConvertAll(item->Children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    ConvertAll(qym::ReadOldDataFile(bytes));
  } catch (const qym::EImportFormatError&) {
  }
  (void)qym::ConvertOldMacros(qym::UTF8ToWideString(bytes));
  return 0;
}
