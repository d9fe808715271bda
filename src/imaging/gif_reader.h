// Reads the first image of a GIF file (87a or 89a) into an 8-bit palette
// bitmap; extensions are passed over.
#pragma once

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TGIFGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "GIF"; }
};

}  // namespace qym::imaging
