// Feeds arbitrary bytes to the Photoshop reader.
#include "imaging/psd_psp_readers.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qym::imaging::TPSDGraphic reader;
  qym::fuzz::LoadPicture(reader, data, size);
  return 0;
}
