// Decodes the JPEG strips of TIFF files through libjpeg, checking each
// strip's JPEG header against the TIFF tags. libjpeg's warnings go to the
// log callback; its fatal errors fail the strip with EGraphicCompression and
// never end the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imaging/decoder.h"
#include "imaging/image_properties.h"

namespace qym::imaging {

using ImageLogCallback = std::function<void(const std::string& message)>;

class TTIFFJPEGDecoder : public TDecoder {
 public:
  // `properties` (not owned) must outlive the decoder.
  explicit TTIFFJPEGDecoder(TImageProperties& properties, ImageLogCallback log = {});
  ~TTIFFJPEGDecoder() override;

  // Creates the decompressor and reads the shared tables, if any.
  void DecodeInit() override;
  // Decodes one strip (`packedSize` bytes) into whole rows of BytesPerLine
  // bytes: three-component data as blue, green, red; one component as gray.
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  void DecodeEnd() override;

  struct Context;

 private:
  [[noreturn]] void Fail(const std::string& fallback);

  TImageProperties& properties_;
  ImageLogCallback log_;
  std::unique_ptr<Context> context_;
  uint16_t samplingX_ = 1;
  uint16_t samplingY_ = 1;
};

}  // namespace qym::imaging
