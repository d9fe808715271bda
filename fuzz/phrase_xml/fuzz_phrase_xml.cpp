// A phrase file's document from any bytes: the loader reads what it can
// and reports the rest, and what it read writes out as a document that
// reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "store/main_file.h"

namespace {

using namespace qym;

// Loads the bytes into a fresh included file of `main` (where an included
// file of its own is refused, so nothing beyond the bytes is ever read) and
// writes it back; false when the document could not be read.
bool LoadAndWrite(TQymMainFile& main, const std::string& bytes, std::string& written) {
  auto* file = static_cast<TCustomQymFile*>(main.AddNew(ikFile, u"", u"", false));
  file->SetLoading(true);
  main.BeginUpdate();
  bool read = true;
  try {
    file->ReadStoredForm(bytes, true);
  } catch (const Error&) {
    read = false;
  }
  main.EndUpdate();
  file->SetLoading(false);
  if (read) file->WriteDocument(written);
  file->Delete();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool settled = [] {
    ResetStoreSettings();
    StoreSettings().Clock = [] { return 45000.5; };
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
