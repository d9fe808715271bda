// ThunderScan 4-bit data: runs, 2- and 3-bit deltas and raw pixels, packed
// two pixels to a byte, first pixel in the high half.
#pragma once

#include "imaging/decoder.h"

namespace qym::imaging {

class TThunderDecoder : public TDecoder {
 public:
  explicit TThunderDecoder(uint32_t width) : width_(width) {}
  // Decodes row after row (each `width` pixels, a half byte left over closed
  // with 0) until `unpackedSize` bytes are written or the input ends. The
  // caller's pointers are not moved.
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;

 private:
  uint32_t width_;
};

}  // namespace qym::imaging
