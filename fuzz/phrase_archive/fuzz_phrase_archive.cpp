// A phrase file in its archive form from any bytes (as a phrase server or a
// web address may send them): the container refuses what it cannot read
// with "Phrase file is damaged!", and what it read the program writes back
// as an archive that reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/streams.h"
#include "store/main_file.h"
#include "store/zip_container.h"
#include "../included_file_load.h"

namespace {

using namespace qym;

// Loads the stored bytes and writes the file back in the stored form and
// as its document; false when the bytes could not be read.
bool LoadAndWrite(TQymMainFile& main, const std::string& stored, std::string& archive, std::string& document) {
  return fuzz::LoadIncludedFile(main, stored, false, [&](TCustomQymFile& file) {
    TMemoryStream out;
    file.SaveToArchiveStream(out);
    archive.assign(out.View());
    file.WriteDocument(document);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool settled = [] {
    ResetStoreSettings();
    StoreEnvironment().Clock = [] { return 45000.5; };
    StoreEnvironment().Container = &ZipPhraseContainer();
    return true;
  }();
  (void)settled;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  std::string archive, document, archive2, document2;
  if (!LoadAndWrite(main, std::string(reinterpret_cast<const char*>(data), size), archive, document)) return 0;
  // What the program writes it reads back to the same document.
  if (!LoadAndWrite(main, archive, archive2, document2) || document != document2) __builtin_trap();
  return 0;
}
