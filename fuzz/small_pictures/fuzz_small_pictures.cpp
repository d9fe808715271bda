// Feeds arbitrary bytes to the readers of the smaller formats: RLA, portable
// maps, Halo cut, Autodesk, Photo-CD and the TIFF preview of EPS files. The
// first byte chooses the reader.
#include <memory>

#include "imaging/photo_cd_reader.h"
#include "imaging/portable_map_readers.h"
#include "imaging/sgi_rla_readers.h"
#include "imaging/tiff_reader.h"
#include "../picture_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qym::imaging;
  if (size < 1) return 0;
  std::unique_ptr<TReaderGraphic> reader;
  switch (data[0] % 6) {
    case 0: reader = std::make_unique<TRLAGraphic>(); break;
    case 1: reader = std::make_unique<TPPMGraphic>(); break;
    case 2: reader = std::make_unique<TCUTGraphic>(); break;
    case 3: reader = std::make_unique<TAutodeskGraphic>(); break;
    case 4: reader = std::make_unique<TPCDGraphic>(); break;
    default: reader = std::make_unique<TEPSGraphic>(); break;
  }
  qym::fuzz::LoadPicture(*reader, data + 1, size - 1);
  return 0;
}
