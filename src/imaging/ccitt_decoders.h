// Bilevel fax data: alternating white and black run lengths in the modified
// Huffman codes of the fax standard, one-dimensional (every run coded) or
// two-dimensional (each row coded against the row above it).
//
// Output rows are (width + 7) div 8 bytes, the first pixel in bit 7, white a
// 0 bit and black a 1 bit. Every decoder stays within the packed bytes and
// the unpacked size it is given; damaged data gives rows with wrong runs,
// never a write outside the row.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/decoder.h"

namespace qym::imaging {

// T4Options bits.
inline constexpr uint32_t kT4TwoDimensional = 1;  // rows may be coded against the row above
inline constexpr uint32_t kT4FillBits = 4;        // zero bits before end-of-line codes

class TCCITTDecoder : public TDecoder {
 public:
  // `swapBits`: the packed bytes hold their first bit in bit 0 (TIFF fill
  // order 2). `wordAligned`: rows start on 16-bit boundaries of the data.
  TCCITTDecoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width);

  // The whole strip at once: `dest` is cleared for `unpackedSize` bytes, then
  // rows are decoded until the data or the room ends.
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  // Rows decoded by the last Decode.
  size_t RowsDecoded() const { return rows_; }

 protected:
  enum class Coding { ModifiedHuffman, Group3, Group4 };
  virtual Coding Kind() const = 0;

 private:
  struct Bits;
  bool DecodeRow1D(Bits& bits);
  bool DecodeRow2D(Bits& bits);
  void WriteRow(uint8_t* row) const;

  uint32_t options_;
  bool swapBits_;
  bool wordAligned_;
  uint32_t width_;
  size_t rows_ = 0;
  // Changing elements: positions where the colour changes, first from white
  // to black; the reference row's list ends with two entries at the width.
  std::vector<uint32_t> current_, reference_;
};

// Group 3: rows begin with end-of-line codes; with kT4TwoDimensional a tag
// bit after each end-of-line code tells a one- from a two-dimensional row.
class TCCITTFax3Decoder : public TCCITTDecoder {
 public:
  TCCITTFax3Decoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width)
      : TCCITTDecoder(options, swapBits, wordAligned, width) {}

 protected:
  Coding Kind() const override { return Coding::Group3; }
};

// Modified Huffman run lengths without end-of-line codes, each row starting
// on a byte (or, word aligned, a 16-bit) boundary.
class TCCITTMHDecoder : public TCCITTDecoder {
 public:
  TCCITTMHDecoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width)
      : TCCITTDecoder(options, swapBits, wordAligned, width) {}

 protected:
  Coding Kind() const override { return Coding::ModifiedHuffman; }
};

// Group 4: every row two-dimensional, the first against an all-white row, no
// end-of-line codes.
class TCCITTFax4Decoder : public TCCITTDecoder {
 public:
  TCCITTFax4Decoder(bool swapBits, uint32_t width) : TCCITTDecoder(0, swapBits, false, width) {}

 protected:
  Coding Kind() const override { return Coding::Group4; }
};

}  // namespace qym::imaging
