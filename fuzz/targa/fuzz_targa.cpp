// Feeds arbitrary bytes to the Targa reader.
#include "imaging/targa_pcx_readers.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TTargaGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
