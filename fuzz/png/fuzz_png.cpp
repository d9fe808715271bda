// Feeds arbitrary bytes to the PNG reader.
#include "imaging/png_reader.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TPNGGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
