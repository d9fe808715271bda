// SGI pictures (one to four channel planes of 8 or 16 bits, stored or
// run-length coded, bottom row first) and Alias/Wavefront RLA pictures
// (run-length coded channels per row, reached through a row table).
#pragma once

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TSGIGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "sgi, bw or rgb(a)"; }
};

class TRLAGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "RLA"; }
};

}  // namespace qym::imaging
