// Feeds arbitrary bytes to the GIF reader.
#include "imaging/gif_reader.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TGIFGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
