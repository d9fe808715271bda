// What the picture fuzz targets share: arbitrary bytes loaded by one reader,
// which must load them or raise one of the program's errors, within its
// bounds; a loaded picture is never empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/error.h"
#include "imaging/reader_graphic.h"

namespace qym::fuzz {

inline void LoadPicture(imaging::TReaderGraphic& reader, const uint8_t* data, size_t size) {
  TReadOnlyMemoryStream stream(data, size);
  try {
    reader.LoadFromStream(stream);
    if (reader.Empty()) std::abort();  // success with nothing to show
    // Touch every row so the sanitizers see what was written.
    volatile uint8_t sink = 0;
    for (int y = 0; y < reader.Height(); ++y) sink = sink ^ reader.ScanLine(y)[reader.Stride() - 1];
  } catch (const Error&) {
  }
}

}  // namespace qym::fuzz
