// What the archive fuzz targets share: every entry of an open archive
// (the first 64) extracted into memory, as the program reads its members,
// alternately whole and through a stream, and its password tested with
// the one the saved archives use; each must work or raise one of the
// program's errors.
#pragma once

#include <string>

#include "base/error.h"
#include "zip/null_stream.h"
#include "zip/zip_archive.h"

namespace qym::fuzz {

inline void ReadEveryEntry(zip::TZipArchive& zip) {
  const int32_t count = zip.FileCount();
  for (int32_t i = 0; i < count && i < 64; ++i) {
    const std::u16string name = zip.Entry(i).Name;
    try {
      // What comes out is bounded by the entry's declared size.
      if (i % 2 == 0) {
        zip.ExtractToString(name);
      } else {
        zip::TNullStream sink;
        zip.ExtractToStream(name, sink);
      }
    } catch (const qym::Error&) {
    }
    try {
      zip.IsFilePasswordValid(name, "Secret");
    } catch (const qym::Error&) {
    }
  }
}

}  // namespace qym::fuzz
