// Feeds arbitrary bytes to the readers of the system's own picture kinds:
// JPEG (through libjpeg) and icons (their largest image, a bitmap with its
// mask or a PNG). The first byte chooses the reader.
#include <memory>

#include "imaging/system_pictures.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::imaging;
  if (size < 1) return 0;
  std::unique_ptr<TReaderGraphic> reader;
  if (data[0] % 2 == 0)
    reader = std::make_unique<TJPEGImage>();
  else
    reader = std::make_unique<TIcon>();
  qym::fuzz::LoadPicture(*reader, data + 1, size - 1);
  return 0;
}
