// Photoshop pictures (the merged image of every colour mode, raw or
// PackBits) and Paint Shop Pro pictures (the first raster layer).
#pragma once

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TPSDGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PSD or PDD"; }
};

class TPSPGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PSP"; }
};

}  // namespace qym::imaging
