// The picture classes the system itself offers for JPEG pictures and icons,
// as readers of their own so that every extension of the registry opens a
// picture: JPEG through libjpeg (gray or blue, green, red rows), icons by
// their largest image (a device-independent bitmap with its mask, or a PNG).
#pragma once

#include "imaging/reader_graphic.h"

namespace qym::imaging {

class TJPEGImage : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "JPEG"; }
};

class TIcon : public TReaderGraphic {
 public:
  bool CanLoadStream(TStream& stream) const override;
  bool ReadImageProperties(TStream& stream, uint32_t imageIndex) override;
  // Loads the largest image of the icon; its mask makes the transparent
  // pixels black.
  void LoadFromStream(TStream& stream) override;
  const char* FormatLabel() const override { return "ICO"; }
};

}  // namespace qym::imaging
