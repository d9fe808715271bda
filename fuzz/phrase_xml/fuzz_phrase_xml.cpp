// A phrase file's document from any bytes: the loader reads what it can
// and reports the rest, and what it read writes out as a document that
// reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/main_file.h"
#include "../included_file_load.h"

namespace {

using namespace qym;

// Loads the bytes and writes the file back as its document; false when
// the document could not be read.
bool LoadAndWrite(TQymMainFile& main, const std::string& bytes, std::string& written) {
  return fuzz::LoadIncludedFile(main, bytes, true, [&](TCustomQymFile& file) { file.WriteDocument(written); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool settled = [] {
    ResetStoreSettings();
    StoreEnvironment().Clock = [] { return 45000.5; };
    return true;
  }();
  (void)settled;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  std::string first, second, third;
  if (!LoadAndWrite(main, std::string(reinterpret_cast<const char*>(data), size), first)) return 0;
  // What the program writes it reads back, and writes the same way again.
  if (!LoadAndWrite(main, first, second)) __builtin_trap();
  if (!LoadAndWrite(main, second, third) || second != third) __builtin_trap();
  return 0;
}
