/*
 * Unpacks ThunderScan data into rows of 4-bit pixels. Decode cuts the output into rows and gives
 * each a fresh NibbleWriter that stops at the row's pixel count. The top two bits of an input byte
 * choose a run, packed deltas or a raw pixel, and the last pixel value links the codes of a row,
 * starting again from 0 in the next.
 */
#include "imaging/thunder_decoder.h"

namespace qym::imaging {

namespace {

// Writes 4-bit pixels of one row, never past the row's bytes.
class NibbleWriter {
 public:
  NibbleWriter(uint8_t* row, size_t pixels) : row_(row), pixels_(pixels) {}
  bool Full() const { return count_ >= pixels_; }
  void Put(unsigned v) {
    if (Full()) return;
    uint8_t& b = row_[count_ / 2];
    // Writing the high half clears the low one, so an odd last pixel leaves 0 beside it.
    if (count_ % 2 == 0) b = static_cast<uint8_t>((v & 0x0F) << 4);
    else b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
    ++count_;
  }

 private:
  uint8_t* row_;
  size_t pixels_;
  size_t count_ = 0;
};

constexpr int kTwoBitDelta[4] = {0, 1, 0, -1};    // 2: no pixel
constexpr int kThreeBitDelta[8] = {0, 1, 2, 3, 0, -3, -2, -1};  // 4: no pixel

}  // namespace

void TThunderDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  if (width_ == 0) return;
  const size_t rowBytes = (static_cast<size_t>(width_) + 1) / 2;
  const uint8_t* in = source;
  const uint8_t* const inEnd = source + packedSize;
  uint8_t* out = dest;
  size_t left = unpackedSize;
  // One row per pass: a pass ends after `width` pixels.
  while (left > 0 && in < inEnd) {
    const size_t bytes = rowBytes < left ? rowBytes : left;
    // The output may end inside a row: with width 5 and 2 bytes left, the row stops at 4 pixels.
    NibbleWriter row(out, bytes * 2 < width_ ? bytes * 2 : width_);
    unsigned last = 0;
    while (in < inEnd && !row.Full()) {
      const uint8_t code = *in++;
      switch (code >> 6) {
        case 0:  // run of the last pixel
          // A run longer than the row is cut off there, not carried over.
          for (unsigned n = code & 0x3F; n > 0 && !row.Full(); --n) row.Put(last);
          break;
        case 1:  // three 2-bit deltas
          for (int shift = 4; shift >= 0; shift -= 2) {
            const unsigned d = (code >> shift) & 3;
            if (d == 2) continue;
            // Values wrap modulo 16: 0 with delta -1 gives 15.
            last = (last + kTwoBitDelta[d]) & 0x0F;
            row.Put(last);
          }
          break;
        case 2:  // two 3-bit deltas
          for (int shift = 3; shift >= 0; shift -= 3) {
            const unsigned d = (code >> shift) & 7;
            if (d == 4) continue;
            last = (last + kThreeBitDelta[d]) & 0x0F;
            row.Put(last);
          }
          break;
        default:  // raw pixel
          last = code & 0x0F;
          row.Put(last);
          break;
      }
    }
    out += bytes;
    left -= bytes;
  }
}

}  // namespace qym::imaging
