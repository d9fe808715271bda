// Feeds arbitrary bytes to the TIFF reader.
#include "imaging/tiff_reader.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TTIFFGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
