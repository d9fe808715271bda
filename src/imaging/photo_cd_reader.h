// Kodak Photo-CD image packs and overview files: the Base picture of
// 768 x 512 pixels, PhotoYCC with chroma of half size, turned as the file
// says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TPCDGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  // `imageIndex` chooses the resolution: 0 192 x 128 up to 5 6144 x 4096.
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  // Loads the Base resolution (index 2).
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PCD"; }
};

// Enlarges the w x h samples at the top left of `plane` (rows `stride`
// bytes apart) to 2w x 2h in place: new samples are averages of their
// neighbours, the last row and column repeat the one before.
void EnlargePlane(uint8_t* plane, size_t width, size_t height, size_t stride);

}  // namespace qym::imaging
