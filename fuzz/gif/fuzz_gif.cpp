// Feeds arbitrary bytes to the GIF reader: it must load them or raise one of
// the program's errors, within its bounds.
#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "imaging/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TGIFGraphic gif;
  qym::TReadOnlyMemoryStream stream(data, size);
  try {
    gif.LoadFromStream(stream);
    // Touch every row so the sanitizers see what was written.
    volatile uint8_t sink = 0;
    for (int y = 0; y < gif.Height(); ++y) sink = sink ^ gif.ScanLine(y)[gif.Stride() - 1];
  } catch (const qym::Error&) {
  }
  return 0;
}
