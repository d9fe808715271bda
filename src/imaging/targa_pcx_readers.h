// Truevision Targa (read and written) and ZSoft Paintbrush (PCX) pictures.
#pragma once

#include "base/streams.h"
#include "imaging/reader_graphic.h"

namespace qym::imaging {

// Palette, gray and true-colour Targa pictures, stored or run-length coded.
class TTargaGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  // Writes the bitmap as a run-length coded Targa file; an empty bitmap
  // writes nothing.
  void SaveToStream(TStream& stream) const;
  const char* FormatLabel() const override { return "TGA"; }
};

// PCX pictures of 1 to 8 bits in one plane, 4 planes of 1 bit, or 3 planes
// of 8 bits.
class TPCXGraphic : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "PCX or SCR"; }
};

}  // namespace qym::imaging
