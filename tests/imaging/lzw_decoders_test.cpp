#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/lzw_decoders.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Packs codes least significant bit first (GIF) or most significant first (TIFF).
class BitPacker {
 public:
  explicit BitPacker(bool msbFirst) : msbFirst_(msbFirst) {}
  void Put(unsigned code, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      const unsigned bit = msbFirst_ ? (code >> (width - 1 - i)) & 1 : (code >> i) & 1;
      if (count_ % 8 == 0) bytes_.push_back(0);
      if (bit) bytes_.back() |= msbFirst_ ? static_cast<uint8_t>(0x80 >> (count_ % 8)) : static_cast<uint8_t>(1 << (count_ % 8));
      ++count_;
    }
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  bool msbFirst_;
  Bytes bytes_;
  size_t count_ = 0;
};

Bytes Decode(TDecoder& decoder, const Bytes& packed, size_t room) {
  Bytes out(room + 8, 0xEE);
  const uint8_t* source = packed.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, packed.size(), room);
  for (size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the end";
  out.resize(room);
  return out;
}

TEST(LzwDecoders, TiffCodesMostSignificantBitFirst) {
  BitPacker p(true);
  for (unsigned code : {256u, 65u, 66u, 257u}) p.Put(code, 9);
  TTIFFLZWDecoder decoder;
  EXPECT_EQ(Decode(decoder, p.bytes(), 2), (Bytes{65, 66}));
  EXPECT_EQ(decoder.BytesWritten(), 2u);
}

TEST(LzwDecoders, GifMinimumCodeSizeTwo) {
  BitPacker p(false);
  for (unsigned code : {4u, 1u, 6u, 5u}) p.Put(code, 3);
  TGIFLZWDecoder decoder(2);
  EXPECT_EQ(Decode(decoder, p.bytes(), 3), (Bytes{1, 1, 1}));
}

TEST(LzwDecoders, CodeEqualToNextFreeIsPreviousStringPlusItsFirstByte) {
  TGIFLZWDecoder decoder(2);
  // 4 clear, 2 -> "2", 3 -> "3" (adds 6 = "2 3"), 6 -> "2 3" (adds 7 = "3 2"),
  // width grows after adding 7; 8 = next free -> "2 3 2" (adds 8).
  BitPacker q(false);
  q.Put(4, 3);
  q.Put(2, 3);
  q.Put(3, 3);
  q.Put(6, 3);
  q.Put(8, 4);
  q.Put(5, 4);
  EXPECT_EQ(Decode(decoder, q.bytes(), 8), (Bytes{2, 3, 2, 3, 2, 3, 2, 0xEE}));
}

TEST(LzwDecoders, WidthGrowsAfterTheMaskEntry) {
  // TIFF: after the entry 510 is added the codes are 10 bits wide.
  BitPacker p(true);
  p.Put(256, 9);
  p.Put(1, 9);
  for (unsigned i = 0; i < 252; ++i) p.Put(1, 9);  // each adds one entry: 258 .. 509
  p.Put(1, 9);                                      // adds 510; now 10 bits
  p.Put(2, 10);
  p.Put(257, 10);
  TTIFFLZWDecoder tiff;
  Bytes out = Decode(tiff, p.bytes(), 255);
  EXPECT_EQ(out[253], 1);
  EXPECT_EQ(out[254], 2);

  // GIF with code size 8: after adding 511 the codes are 10 bits wide.
  BitPacker g(false);
  g.Put(256, 9);
  g.Put(1, 9);
  for (unsigned i = 0; i < 253; ++i) g.Put(1, 9);  // adds 258 .. 510
  g.Put(1, 9);                                      // adds 511: now 10 bits
  g.Put(2, 10);
  g.Put(257, 10);
  TGIFLZWDecoder gif(8);
  Bytes gout = Decode(gif, g.bytes(), 256);
  EXPECT_EQ(gout[254], 1);
  EXPECT_EQ(gout[255], 2);
}

TEST(LzwDecoders, GifGoesOnAfterTheEndCode) {
  BitPacker p(false);
  p.Put(4, 3);
  p.Put(1, 3);
  p.Put(5, 3);  // end; the rest of this byte is padding
  p.Put(0, 7);  // pad to the byte boundary (9 + 7 = 16 bits)
  p.Put(4, 3);
  p.Put(2, 3);
  TGIFLZWDecoder decoder(2);
  EXPECT_EQ(Decode(decoder, p.bytes(), 2), (Bytes{1, 2}));
}

// Codes beyond the next free one end the data instead of reading stale
// table entries; a code size above 11 decodes nothing.
TEST(LzwDecoders, InvalidDataStops) {
  BitPacker p(false);
  p.Put(4, 3);
  p.Put(1, 3);
  p.Put(7, 3);  // next free is 6
  p.Put(1, 3);
  TGIFLZWDecoder decoder(2);
  EXPECT_EQ(Decode(decoder, p.bytes(), 3), (Bytes{1, 0xEE, 0xEE}));
  EXPECT_EQ(decoder.BytesWritten(), 1u);

  TGIFLZWDecoder tooWide(12);
  const Bytes anything(64, 0x55);
  Decode(tooWide, anything, 16);
  EXPECT_EQ(tooWide.BytesWritten(), 0u);
}

// A full table keeps decoding with the 12-bit codes it has, adding nothing.
TEST(LzwDecoders, FullTableStopsAddingEntries) {
  for (bool gif : {true, false}) {
    BitPacker p(!gif);
    const unsigned clear = 256, end = 257;
    unsigned width = 9, next = 258;
    p.Put(clear, width);
    p.Put(7, width);
    size_t expected = 1;
    // Every code 7 adds "7 7"-style entries until the table is full.
    while (next < 4096 + 10) {
      p.Put(7, width);
      ++expected;
      if (next < 4096) {
        if (gif) {
          if (next == (1u << width) - 1 && width < 12) ++width;
          ++next;
        } else {
          ++next;
          if (next == (1u << width) - 1 && width < 12) ++width;
        }
      } else {
        ++next;
      }
    }
    p.Put(4095, 12);  // the last entry: a run of 7s
    p.Put(end, 12);
    std::unique_ptr<TDecoder> decoder;
    if (gif) decoder = std::make_unique<TGIFLZWDecoder>(8);
    else decoder = std::make_unique<TTIFFLZWDecoder>();
    Bytes out = Decode(*decoder, p.bytes(), expected + 3900);
    size_t sevens = 0;
    while (sevens < out.size() && out[sevens] == 7) ++sevens;
    EXPECT_GE(sevens, expected + 1) << (gif ? "gif" : "tiff");
  }
}

}  // namespace
}  // namespace qym::imaging
