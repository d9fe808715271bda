// Variable-width LZW decoders: TIFF strips (codes most significant bit
// first, width growing one code early) and GIF image data (least significant
// bit first, starting width from the file). Each decodes a whole buffer in
// one Decode call; the caller's pointers are not moved.
#pragma once

#include <vector>

#include "imaging/decoder.h"

namespace qym::imaging {

class TTIFFLZWDecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  // Bytes written by the last Decode.
  size_t BytesWritten() const { return written_; }

 private:
  // Where each code's string stands in the output, kept between calls so a
  // picture's strips share one table.
  struct Entry {
    uint32_t at;
    uint16_t length;
  };
  std::vector<Entry> table_;
  size_t written_ = 0;
};

class TGIFLZWDecoder : public TDecoder {
 public:
  // The GIF minimum code size; above 11 the codes could not fit the 12-bit
  // table and Decode produces nothing (the GIF reader refuses such files).
  explicit TGIFLZWDecoder(uint8_t initialCodeSize) : initialCodeSize_(initialCodeSize) {}
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  size_t BytesWritten() const { return written_; }

 private:
  uint8_t initialCodeSize_;
  size_t written_ = 0;
};

}  // namespace qym::imaging
