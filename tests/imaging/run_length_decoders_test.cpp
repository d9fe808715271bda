/*
 * Feeds small hand-packed byte strings to the run-length decoders and compares the output byte by
 * byte. A table of cases runs through one shared test: each case makes its own decoder, and
 * RunDecoder surrounds the call with checks on the output bounds and the destination pointer. Two
 * kinds of input matter, well-formed packets and packets that promise more than the input or the
 * output holds. Separate tests cover how far the source pointer moves and the Targa encoder.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "imaging/run_length_decoders.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Expected bytes may be fewer than the output room; a trailing 0xEE in them marks a place the
// decoder must leave untouched.
struct Case {
  const char* name;
  std::function<std::unique_ptr<TDecoder>()> make;
  Bytes packed;
  size_t packedSize;    // what the caller announces
  size_t unpackedSize;  // output room (pixels for Targa)
  Bytes expected;
};

// The output is filled with 0xEE and has 4 spare bytes behind the announced room, so a write past
// the end is noticed. unitBytes turns a room given in pixels into bytes.
Bytes RunDecoder(const Case& c, size_t unitBytes = 1) {
  auto decoder = c.make();
  Bytes out(c.unpackedSize * unitBytes + 4, 0xEE);
  const uint8_t* source = c.packed.data();
  uint8_t* dest = out.data();
  decoder->Decode(source, dest, c.packedSize, c.unpackedSize);
  EXPECT_EQ(dest, out.data()) << "dest is never moved";
  for (size_t i = c.unpackedSize * unitBytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the end";
  out.resize(c.expected.size());
  return out;
}

// Keeps the constructor arguments and builds a new decoder at each call, so no state passes from
// one case to another.
template <typename T, typename... A>
std::function<std::unique_ptr<TDecoder>()> Make(A... args) {
  return [=] { return std::make_unique<T>(args...); };
}

class RunLength : public testing::TestWithParam<Case> {};

TEST_P(RunLength, Decodes) {
  const Case& c = GetParam();
  // The unit follows from the case name: one that starts with targa24 counts its room in 3-byte
  // pixels, so 5 pixels give 15 bytes.
  const size_t unit = std::string(c.name).rfind("targa24", 0) == 0 ? 3 : 1;
  EXPECT_EQ(RunDecoder(c, unit), c.expected);
}

// Count bytes differ by format. In PackBits 0xFE repeats a byte 257 - 254 = 3 times, while in RLA
// it announces two literals. A high bit marks a run in Targa and literals in SGI. Case names
// become test names, so they must be unique and use letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLength,
    testing::Values(
        Case{"packbits", Make<TPackbitsRLEDecoder>(), {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A}, 6, 6,
             {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}},
        Case{"packbits_skips_128", Make<TPackbitsRLEDecoder>(), {0x80, 0x00, 0x07}, 3, 1, {0x07}},
        Case{"packbits_output_bounded", Make<TPackbitsRLEDecoder>(), {0x81, 0x11}, 2, 3, {0x11, 0x11, 0x11}},
        Case{"packbits_literal_cut_at_input_end", Make<TPackbitsRLEDecoder>(), {0x05, 1, 2}, 3, 6, {1, 2, 0xEE}},
        Case{"pcx", Make<TPCXRLEDecoder>(), {0xC3, 0x55, 0x01}, 3, 4, {0x55, 0x55, 0x55, 0x01}},
        Case{"pcx_zero_run", Make<TPCXRLEDecoder>(), {0xC0, 0x55, 0x01}, 3, 1, {0x01}},
        Case{"pcx_input_bounded", Make<TPCXRLEDecoder>(), {0x01, 0xC5}, 2, 8, {0x01, 0xEE}},
        Case{"targa24_run_and_raw", Make<TTargaRLEDecoder>(24), {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9}, 11, 5,
             {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        Case{"sgi8", Make<TSGIRLEDecoder>(8), {0x83, 0x0A, 0x0B, 0x0C, 0x02, 0x07, 0x00}, 7, 5,
             {0x0A, 0x0B, 0x0C, 0x07, 0x07}},
        Case{"sgi16", Make<TSGIRLEDecoder>(16), {0x00, 0x82, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}, 8, 4,
             {0x12, 0x34, 0x56, 0x78}},
        Case{"sgi8_output_bounded", Make<TSGIRLEDecoder>(8), {0x7F, 0x09, 0x00}, 3, 4, {9, 9, 9, 9}},
        Case{"cut", Make<TCUTRLEDecoder>(), {0x05, 0x00, 0x83, 0x44, 0x02, 0x01, 0x02, 0x00}, 8, 5,
             {0x44, 0x44, 0x44, 0x01, 0x02}},
        Case{"psp", Make<TPSPRLEDecoder>(), {0x83, 0x09, 0x02, 0x01, 0x02}, 5, 5, {9, 9, 9, 1, 2}},
        Case{"rla", Make<TRLADecoder>(), {0xFE, 0x01, 0x02, 0x03, 0x04}, 5, 6, {1, 2, 4, 4, 4, 4}},
        // A packed size that ends inside a packet: the packet is taken only
        // as far as the bytes given.
        Case{"rla_input_bounded", Make<TRLADecoder>(), {0xFD, 0x01, 0x02, 0x03}, 3, 6, {1, 2, 0xEE}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RunLengthDecoders, TargaAndCutMoveTheCallersSource) {
  const Bytes targa{0x81, 7, 0x00, 9};
  TTargaRLEDecoder decoder(8);
  Bytes out(3);
  const uint8_t* source = targa.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, targa.size(), 3);
  EXPECT_EQ(out, (Bytes{7, 7, 9}));
  EXPECT_EQ(source, targa.data() + 4);

  // The first two bytes are the row length, 3, and the packets with their closing 0 follow. The
  // source must stop after 5 bytes, at 0xAB, where a next row would begin.
  const Bytes cut{0x03, 0x00, 0x81, 0x05, 0x00, 0xAB};
  TCUTRLEDecoder cutDecoder;
  const uint8_t* cutSource = cut.data();
  uint8_t* cutDest = out.data();
  cutDecoder.Decode(cutSource, cutDest, cut.size(), 3);
  EXPECT_EQ(cutSource, cut.data() + 5);
}

TEST(RunLengthDecoders, TargaEncoding) {
  TTargaRLEDecoder encoder(8);
  const Bytes pixels{1, 2, 3, 3, 3};
  Bytes packed(16);
  // Starts at a wrong value so that an encoder which left it unset would be noticed.
  size_t stored = 99;
  encoder.Encode(pixels.data(), packed.data(), pixels.size(), stored);
  EXPECT_EQ(stored, 5u);
  packed.resize(stored);
  // 0x01 announces two literals, and 0x82 three copies of the next byte.
  EXPECT_EQ(packed, (Bytes{0x01, 1, 2, 0x82, 3}));

  // What it packs decodes back.
  const Bytes many{5, 5, 5, 5, 6, 7, 8, 8, 9};
  Bytes buffer(32);
  encoder.Encode(many.data(), buffer.data(), many.size(), stored);
  Bytes back(many.size());
  const uint8_t* source = buffer.data();
  uint8_t* dest = back.data();
  encoder.Decode(source, dest, stored, many.size());
  EXPECT_EQ(back, many);
}

}  // namespace
}  // namespace qym::imaging
