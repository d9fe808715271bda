#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "imaging/inflate_decoder.h"
#include "imaging/lz77_decoder.h"
#include "imaging/thunder_decoder.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

TEST(LZ77Decoder, OneStreamOverManyCalls) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 / 7);
  const Bytes packed = Compress(data);
  TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
  decoder.DecodeInit();
  Bytes out(data.size());
  uint8_t* dest = out.data();
  const uint8_t* source = packed.data();
  // Feed the packed bytes in pieces of 7, as chunks split them.
  size_t fed = 0;
  while (fed < packed.size()) {
    const size_t piece = std::min<size_t>(7, packed.size() - fed);
    const uint8_t* start = source;
    decoder.Decode(source, dest, piece, static_cast<size_t>(out.data() + out.size() - dest));
    fed += static_cast<size_t>(source - start);
    ASSERT_TRUE(decoder.ZLibResult() == Z_OK || decoder.ZLibResult() == Z_STREAM_END || decoder.ZLibResult() == Z_BUF_ERROR);
  }
  EXPECT_EQ(decoder.ZLibResult(), Z_STREAM_END);
  EXPECT_EQ(out, data);
  // After the end of the stream further calls do nothing.
  uint8_t* before = dest;
  decoder.Decode(source, dest, 0, 10);
  EXPECT_EQ(dest, before);
  decoder.DecodeEnd();
}

TEST(LZ77Decoder, AutomaticResetDecodesEveryStrip) {
  const Bytes a(100, 'a'), b(50, 'b');
  const Bytes packedA = Compress(a), packedB = Compress(b);
  TLZ77Decoder decoder(Z_PARTIAL_FLUSH, true);
  decoder.DecodeInit();
  for (const auto* pair : {&packedA, &packedB}) {
    const Bytes& packed = *pair;
    Bytes out(pair == &packedA ? a.size() : b.size());
    const uint8_t* source = packed.data();
    uint8_t* dest = out.data();
    decoder.Decode(source, dest, packed.size(), out.size());
    EXPECT_EQ(decoder.ZLibResult(), Z_STREAM_END);
    EXPECT_EQ(out, pair == &packedA ? a : b);
  }
  decoder.DecodeEnd();
}

TEST(LZ77Decoder, DamagedDataIsReportedNotRaised) {
  const Bytes garbage{0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF};
  TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
  decoder.DecodeInit();
  Bytes out(16);
  const uint8_t* source = garbage.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, garbage.size(), out.size());
  EXPECT_LT(decoder.ZLibResult(), 0);
}

Bytes Thunder(const Bytes& packed, uint32_t width, size_t unpacked) {
  TThunderDecoder decoder(width);
  Bytes out(unpacked + 2, 0xEE);
  const uint8_t* source = packed.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, packed.size(), unpacked);
  EXPECT_EQ(out[unpacked], 0xEE);
  EXPECT_EQ(out[unpacked + 1], 0xEE);
  out.resize(unpacked);
  return out;
}

TEST(ThunderDecoder, RawPixelThenDeltas) {
  // C5: pixel 5; 41: deltas 0, 0, +1 -> 5, 5, 6.
  EXPECT_EQ(Thunder({0xC5, 0x41}, 4, 2), (Bytes{0x55, 0x56}));
}

TEST(ThunderDecoder, RunsAndThreeBitDeltas) {
  // C3: 3; 02: run of two -> 3 3; 8B: deltas +1 (001) and +3 (011) -> 4, 7;
  // A9: -3 (101) then +1 (001) -> 4, 5. Seven pixels close with a 0 half.
  EXPECT_EQ(Thunder({0xC3, 0x02, 0x8B, 0xA9}, 7, 4), (Bytes{0x33, 0x34, 0x74, 0x50}));
  // 100 in a 3-bit delta makes no pixel.
  EXPECT_EQ(Thunder({0xC3, 0xA1}, 2, 1), (Bytes{0x34}));
}

// Every row holds exactly `width` pixels: a run that would spill into the
// next row is cut, and an odd row closes its last byte with 0.
TEST(ThunderDecoder, OneRowPerPass) {
  // Row 1 (width 3): C1 then a run of 10 -> 1 1 1 (cut). Row 2: C2, 02 -> 2 2 2.
  EXPECT_EQ(Thunder({0xC1, 0x0A, 0xC2, 0x02}, 3, 4), (Bytes{0x11, 0x10, 0x22, 0x20}));
}

TEST(ThunderDecoder, StopsAtTheOutputSize) {
  Bytes packed(64, 0xCF);
  EXPECT_EQ(Thunder(packed, 8, 3), (Bytes{0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qym::imaging

namespace qym::imaging {
namespace {

// The whole-buffer inflater against zlib's own compression: stored, fixed
// and dynamic blocks, long matches and matches of distance 1.
TEST(InflateDecoder, InflatesWhatZlibCompressed) {
  std::vector<uint8_t> data(200000);
  uint32_t s = 9;
  for (size_t i = 0; i < data.size(); ++i) {
    s = s * 1103515245u + 12345u;
    const bool run = (i / 700) % 3 == 0;
    data[i] = run ? static_cast<uint8_t>(i / 5000) : static_cast<uint8_t>((s >> 16) % (i % 2 ? 7 : 251));
  }
  const struct {
    int level, strategy;
  } settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY},
                  {6, Z_FIXED},            {6, Z_RLE},              {6, Z_HUFFMAN_ONLY},      {9, Z_FILTERED}};
  for (const auto& setting : settings) {
    z_stream z{};
    deflateInit2(&z, setting.level, Z_DEFLATED, 15, 9, setting.strategy);
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = data.data();
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);

    TInflateDecoder decoder;
    std::vector<uint8_t> out(data.size() + 16, 0xEE);
    const uint8_t* source = packed.data();
    uint8_t* dest = out.data();
    decoder.Decode(source, dest, packed.size(), data.size());
    EXPECT_EQ(decoder.LastResult(), TInflateDecoder::Result::Done) << setting.level << "/" << setting.strategy;
    ASSERT_EQ(decoder.BytesWritten(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << setting.level << "/" << setting.strategy;
    for (size_t i = data.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "wrote past the end";

    // Cut input: what it holds comes out first; small room: never more.
    decoder.Decode(source, dest, packed.size() / 2, data.size());
    EXPECT_EQ(decoder.LastResult(), TInflateDecoder::Result::InputEnded);
    EXPECT_GT(decoder.BytesWritten(), 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<ptrdiff_t>(decoder.BytesWritten() * 9 / 10),
                           data.begin()));
    std::fill(out.begin(), out.end(), 0xEE);
    decoder.Decode(source, dest, packed.size(), 1000);
    EXPECT_EQ(decoder.BytesWritten(), 1000u);
    for (size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "wrote past the room";
  }
}

// One decoder keeps its code tables from strip to strip: streams whose
// codes differ (long codes in sub-tables, then short ones) come out right
// after each other, in both orders, and a stream with the same codes as
// the one before (read with the tables kept) as well.
TEST(InflateDecoder, EachStreamIsReadWithItsOwnCodes) {
  auto pack = [](const std::vector<uint8_t>& data, int strategy) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, strategy);
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    return packed;
  };
  // Skewed byte frequencies give codes of up to 15 bits; a few values give short ones.
  std::vector<uint8_t> skewed(60000), few(60000);
  uint32_t s = 5;
  for (size_t i = 0; i < skewed.size(); ++i) {
    s = s * 1103515245u + 12345u;
    const unsigned r = (s >> 8) & 0xFFFF;
    skewed[i] = static_cast<uint8_t>(r < 0x8000 ? r % 3 : r < 0xF000 ? 3 + r % 40 : r % 256);
    few[i] = static_cast<uint8_t>(0x40 + ((s >> 20) % 5) * 9);
  }
  const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> streams = {
      {skewed, pack(skewed, Z_HUFFMAN_ONLY)}, {few, pack(few, Z_DEFAULT_STRATEGY)},
      {skewed, pack(skewed, Z_DEFAULT_STRATEGY)}, {few, pack(few, Z_HUFFMAN_ONLY)},
      {skewed, pack(skewed, Z_HUFFMAN_ONLY)},     {skewed, pack(skewed, Z_HUFFMAN_ONLY)}};
  TInflateDecoder decoder;
  for (size_t n = 0; n < streams.size(); ++n) {
    const auto& [data, packed] = streams[n];
    std::vector<uint8_t> out(data.size());
    const uint8_t* source = packed.data();
    uint8_t* dest = out.data();
    decoder.Decode(source, dest, packed.size(), out.size());
    EXPECT_EQ(decoder.LastResult(), TInflateDecoder::Result::Done) << "stream " << n;
    EXPECT_TRUE(out == data) << "stream " << n;
  }
}

TEST(InflateDecoder, RefusesWhatIsNotZlibData) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {0x78},                                 // too short
      {0x78, 0x9D, 0x03, 0x00},               // header check fails
      {0x79, 0x9C, 0x03, 0x00},               // not deflate
      {0x78, 0x9C, 0x07, 0x00},               // block type 3
      {0x78, 0x9C, 0x01, 0x05, 0x00, 0x00, 0x00},  // stored length and complement differ
  };
  for (const auto& input : inputs) {
    TInflateDecoder decoder;
    std::vector<uint8_t> out(64);
    const uint8_t* source = input.data();
    uint8_t* dest = out.data();
    decoder.Decode(source, dest, input.size(), out.size());
    EXPECT_NE(decoder.LastResult(), TInflateDecoder::Result::Done);
    EXPECT_EQ(decoder.BytesWritten(), 0u);
  }
}

}  // namespace
}  // namespace qym::imaging
