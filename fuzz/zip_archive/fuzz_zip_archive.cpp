// Opens arbitrary bytes as an archive held in memory, extracts every entry
// (with the password the saved archives use), tests its password, and
// replaces the first entry: each must work or raise one of the program's
// errors, within bounded memory.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "base/streams.h"
#include "zip/null_stream.h"
#include "zip/zip_archive.h"
#include "../archive_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym;
  using namespace qym::zip;
  TMemoryStream archive;
  archive.WriteBuffer(data, static_cast<int64_t>(size));
  TZipArchive zip;
  zip.SetInMemory(true);
  try {
    zip.OpenArchiveStream(archive, false);
  } catch (const qym::Error&) {
    return 0;
  }
  zip.SetPassword("Secret");
  zip.EncryptionMethod = TZACryptoAlgorithm::caAES_128;
  qym::fuzz::ReadEveryEntry(zip);
  const int32_t count = zip.FileCount();
  try {
    if (count > 0) {
      TMemoryStream content;
      content.WriteBuffer("replacement", 11);
      zip.AddFromStream(zip.Entry(0).Name, content);
      TNullStream sink;
      zip.ExtractToStream(zip.Entry(0).Name, sink);
    }
    zip.CloseArchive();
  } catch (const qym::Error&) {
  }
  return 0;
}
