// Feeds arbitrary bytes to the SGI reader.
#include "imaging/sgi_rla_readers.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TSGIGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
