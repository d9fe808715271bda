/*
 * Converts small rows through TColorManager::ConvertScanline and compares the bytes written,
 * covering sample order, alpha, depth changes, gamma, pixel masks, planar input and packed
 * indexes. Manager sets color spaces and depths, while FromWords and Words turn 16-bit samples
 * into bytes and back in the machine's own order. Many targets start filled with 0xEE, which
 * reveals writes to bytes that must stay untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/color_manager.h"
#include "imaging/imaging_errors.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

TColorManager Manager(TPixelColorSpace source, TPixelColorSpace target, uint8_t sourceBits, uint8_t targetBits) {
  TColorManager cm;
  cm.SetSourceColorSpace(source);
  cm.SetTargetColorSpace(target);
  cm.SetSourceSampleBits(sourceBits);
  cm.SetTargetSampleBits(targetBits);
  return cm;
}

// Copying avoids reading bytes through a uint16_t pointer, which the aliasing rules forbid. The
// division drops an odd last byte.
std::vector<uint16_t> Words(const Bytes& b) {
  std::vector<uint16_t> w(b.size() / 2);
  std::memcpy(w.data(), b.data(), w.size() * 2);
  return w;
}

Bytes FromWords(std::initializer_list<uint16_t> words) {
  Bytes b(words.size() * 2);
  std::memcpy(b.data(), std::data(words), b.size());
  return b;
}

TEST(ColorRows, RgbToBgr) {
  auto cm = Manager(pcsRGB, pcsBGR, 8, 8);
  const Bytes source{1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes target(9);
  cm.ConvertScanline(source.data(), target.data(), 3);
  EXPECT_EQ(target, (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7}));
}

// The fast loop handles four pixels at a time; odd lengths take the rest.
TEST(ColorRows, LongRgbToBgrRowsOfEveryLength) {
  for (uint32_t count = 1; count <= 13; ++count) {
    auto cm = Manager(pcsRGB, pcsBGR, 8, 8);
    Bytes source(count * 3);
    // Seven is odd, so the at most 39 bytes of a row all differ and a sample taken from the wrong
    // place cannot pass by chance. The extra target byte catches a step that runs over the end.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
    Bytes target(count * 3 + 1, 0xEE);
    cm.ConvertScanline(source.data(), target.data(), count);
    for (uint32_t p = 0; p < count; ++p)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(target[p * 3 + k], source[p * 3 + 2 - k]);
    EXPECT_EQ(target.back(), 0xEE);
  }
}

TEST(ColorRows, AlphaIsCopiedDroppedOrLeftAlone) {
  struct Case {
    const char* name;
    TPixelColorSpace source, target;
    Bytes in, expected;
  };
  const Case cases[] = {
      {"rgba_to_bgra", pcsRGBA, pcsBGRA, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
      {"rgba_to_bgr", pcsRGBA, pcsBGR, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 7, 6, 5, 0xEE, 0xEE}},
      {"rgb_to_bgra", pcsRGB, pcsBGRA, {1, 2, 3, 5, 6, 7}, {3, 2, 1, 0xEE, 7, 6, 5, 0xEE}},
      {"rgba_to_rgba", pcsRGBA, pcsRGBA, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    auto cm = Manager(c.source, c.target, 8, 8);
    // A target without alpha moves on by 3 bytes per pixel and leaves the last two at 0xEE. RGB to
    // BGRA moves on by 4 but does not write the alpha byte, so a caller who needs alpha has to
    // fill it.
    Bytes target(8, 0xEE);
    cm.ConvertScanline(c.in.data(), target.data(), 2);
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

// 16-bit samples narrowed (value div 257) in both orders, with the bytes as
// stored or swapped: alpha copied, dropped or left alone as with 8 bits.
TEST(ColorRows, SixteenBitRowsNarrowWithAlphaCopiedDroppedOrLeftAlone) {
  struct Case {
    const char* name;
    TPixelColorSpace source, target;
    bool swapBytes;
    std::initializer_list<uint16_t> in;
    Bytes expected;
  };
  // Division by 257 maps 65535 to 255 and cuts off the fraction: 0x3000 is 12288 and gives 47, and
  // 0x0100 gives 0, where taking the high byte would give 48 and 1. Words in the swapped cases are
  // written as stored, so 0x00FF is read as 0xFF00 and gives 254.
  const Case cases[] = {
      {"rgb_to_bgr", pcsRGB, pcsBGR, false, {0xFFFF, 0x0101, 0x0100, 0x3000, 0x2FFF, 0x00FF}, {0, 1, 255, 0, 47, 47, 0xEE, 0xEE}},
      {"rgb_to_rgb", pcsRGB, pcsRGB, false, {0xFFFF, 0x0101, 0x0100, 0x3000, 0x2FFF, 0x00FF}, {255, 1, 0, 47, 47, 0, 0xEE, 0xEE}},
      {"rgb_to_bgr_swapped", pcsRGB, pcsBGR, true, {0x00FF, 0x0101, 0x0001, 0x0030, 0xFF2F, 0xFF00}, {0, 1, 254, 0, 47, 47, 0xEE, 0xEE}},
      {"rgba_to_bgra", pcsRGBA, pcsBGRA, false, {0xFFFF, 0x0101, 0x0100, 0x8080, 1, 2, 0x3000, 0x4000}, {0, 1, 255, 128, 47, 0, 0, 63}},
      {"rgba_to_bgr", pcsRGBA, pcsBGR, false, {0xFFFF, 0x0101, 0x0100, 0x8080, 1, 2, 0x3000, 0x4000}, {0, 1, 255, 47, 0, 0, 0xEE, 0xEE}},
      {"rgb_to_bgra", pcsRGB, pcsBGRA, false, {0xFFFF, 0x0101, 0x0100, 0x3000, 0x2FFF, 0x00FF}, {0, 1, 255, 0xEE, 0, 47, 47, 0xEE}},
      {"rgba_to_rgba_swapped", pcsRGBA, pcsRGBA, true, {0xFFFF, 0x0101, 0x0001, 0x8080, 0x0100, 0x0200, 0x0030, 0x0040}, {255, 1, 0, 128, 0, 0, 47, 63}},
  };
  for (const Case& c : cases) {
    auto cm = Manager(c.source, c.target, 16, 8);
    if (c.swapBytes) cm.SetSourceFlags(sfSwapBytes);
    const Bytes source = FromWords(c.in);
    Bytes target(8, 0xEE);
    cm.ConvertScanline(source.data(), target.data(), 2);
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

// Rows of 16-bit pixels without alpha are narrowed several pixels a step:
// every length up to a few steps and every 16-bit value, in both orders,
// with the bytes as stored or swapped, give value div 257 per sample and
// write nothing past the row.
TEST(ColorRows, LongSixteenBitRowsNarrowEveryValueAtEveryLength) {
  for (const bool swapped : {false, true})
    for (const bool swapBytes : {false, true})
      for (uint32_t count = 1; count <= 23; ++count) {
        auto cm = Manager(pcsRGB, swapped ? pcsBGR : pcsRGB, 16, 8);
        if (swapBytes) cm.SetSourceFlags(sfSwapBytes);
        // Each row goes on where the last one stopped, so every length meets all 65536 values. The
        // cast wraps the last row: with 23 pixels it starts at 65481 and ends at 13.
        for (uint32_t from = 0; from < 65536; from += count * 3) {
          std::vector<uint16_t> words(count * 3);
          for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(from + i);
          Bytes source(words.size() * 2);
          std::memcpy(source.data(), words.data(), source.size());
          Bytes target(count * 3 + 4, 0xEE);
          cm.ConvertScanline(source.data(), target.data(), count);
          for (uint32_t p = 0; p < count; ++p)
            for (int k = 0; k < 3; ++k) {
              // Target byte k comes from source sample 2 - k when the order is swapped. The byte
              // swap must come before the division, which needs the sample's true value.
              uint16_t v = words[p * 3 + (swapped ? 2 - k : k)];
              if (swapBytes) v = static_cast<uint16_t>((v >> 8) | (v << 8));
              ASSERT_EQ(target[p * 3 + k], v / 257) << "count " << count << " pixel " << p << " value " << v
                                                    << (swapped ? " swapped" : "") << (swapBytes ? " bytes swapped" : "");
            }
          ASSERT_EQ(Bytes(target.end() - 4, target.end()), Bytes(4, 0xEE)) << "count " << count;
        }
      }
}

TEST(ColorRows, SixteenToEightAndBack) {
  auto narrow = Manager(pcsRGB, pcsRGB, 16, 8);
  Bytes source = FromWords({0xFFFF, 0x0101, 0x00FF});
  Bytes target(3);
  narrow.ConvertScanline(source.data(), target.data(), 1);
  EXPECT_EQ(target, (Bytes{255, 1, 0}));
  // The flag has to take effect on a manager that has already converted a row.
  narrow.SetSourceFlags(sfSwapBytes);
  narrow.ConvertScanline(source.data(), target.data(), 1);
  EXPECT_EQ(target[2], 254);  // 0x00FF stored swapped is 0xFF00

  auto widen = Manager(pcsRGB, pcsRGB, 8, 16);
  const Bytes bytes{255, 1, 0};
  Bytes wide(6);
  widen.ConvertScanline(bytes.data(), wide.data(), 1);
  EXPECT_EQ(Words(wide), (std::vector<uint16_t>{65535, 257, 0}));
  // Widening multiplies by 257, so both bytes of a result are equal, and an 8-bit sample has no
  // bytes to swap. The flag therefore changes nothing here.
  widen.SetSourceFlags(sfSwapBytes);
  widen.ConvertScanline(bytes.data(), wide.data(), 1);
  EXPECT_EQ(Words(wide), (std::vector<uint16_t>{65535, 257, 0}));
}

TEST(ColorRows, MaskSelectsPixelsAndSourceAdvancesOnlyForThem) {
  auto cm = Manager(pcsRGB, pcsRGB, 8, 8);
  const Bytes source{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
  Bytes target(24, 0);
  // The mask is read from its highest bit, so 0xAA selects pixels 0, 2, 4 and 6. Stepping the
  // source for skipped pixels as well would read past its 12 bytes.
  cm.ConvertScanline(source.data(), target.data(), 8, 0xAA);
  const Bytes expected{1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0, 3, 3, 3, 0, 0, 0, 4, 4, 4, 0, 0, 0};
  EXPECT_EQ(target, expected);
}

TEST(ColorRows, PlanarRgbWithAlpha) {
  auto cm = Manager(pcsRGBA, pcsBGRA, 8, 8);
  const uint8_t r[2] = {1, 5}, g[2] = {2, 6}, b[2] = {3, 7}, a[2] = {4, 8};
  // Planes are listed in the order of the source space; the conversion itself does the exchange to
  // BGRA.
  const void* planes[4] = {r, g, b, a};
  Bytes target(8);
  cm.ConvertScanline(RowSources(planes), target.data(), 2, 0xFF);
  EXPECT_EQ(target, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  // Planar data with alpha but only three planes is refused before writing.
  Bytes untouched(8, 0xEE);
  EXPECT_THROW(cm.ConvertScanline(RowSources(planes, 3), untouched.data(), 2, 0xFF), EColorConversionError);
  EXPECT_EQ(untouched, Bytes(8, 0xEE));
}

TEST(ColorRows, GammaAppliesToColourButNotToGrayOrAlpha) {
  auto cm = Manager(pcsRGBA, pcsBGRA, 8, 8);
  cm.SetTargetFlags(sfGamma);
  const Bytes source{64, 128, 192, 100};
  Bytes target(4);
  cm.ConvertScanline(source.data(), target.data(), 1);
  const auto& g = cm.GammaLookup();
  // With the default gamma this is 224, 186, 136 and an unchanged alpha of 100.
  EXPECT_EQ(target, (Bytes{g[192], g[128], g[64], 100}));

  auto gray = Manager(pcsGray, pcsGray, 8, 8);
  // Gray ignores the flag, so 64 stays 64 instead of turning into 136.
  gray.SetTargetFlags(sfGamma);
  const Bytes levels{64, 128};
  Bytes out(2);
  gray.ConvertScanline(levels.data(), out.data(), 2);
  EXPECT_EQ(out, levels);
}

TEST(ColorRows, PackedIndexes) {
  struct Case {
    const char* name;
    uint8_t sourceBits, targetBits;
    Bytes in;
    uint32_t count;
    uint8_t mask;
    Bytes expected;
  };
  // Levels are scaled to the full range of the target: times 255 from 1 to 8 bits, times 17 from 4
  // to 8 and times 5 from 2 to 4, so 0b11100100 gives 15, 10, 5, 0. The first pixel sits in the
  // highest bits, and a lone last pixel leaves the low half 0. In the masked case 0x41 selects
  // pixels 1 and 7, which take the two leading 1 bits of 0xC0.
  const Case cases[] = {
      {"one_to_eight", 1, 8, {0xA0}, 8, 0xFF, {255, 0, 255, 0, 0, 0, 0, 0}},
      {"four_to_eight", 4, 8, {0xF1}, 2, 0xFF, {255, 17}},
      {"eight_to_four", 8, 4, {255, 17, 0}, 3, 0xFF, {0xF1, 0x00}},
      {"two_to_four", 2, 4, {0b11100100}, 4, 0xFF, {0xFA, 0x50}},
      {"same_depth_copies", 4, 4, {0x12, 0x34}, 4, 0xFF, {0x12, 0x34}},
      {"masked_one_bit", 1, 1, {0xC0}, 8, 0x41, {0x41}},
  };
  for (const Case& c : cases) {
    auto cm = Manager(pcsIndexed, pcsIndexed, c.sourceBits, c.targetBits);
    Bytes target(c.expected.size(), 0);
    cm.ConvertScanline(c.in.data(), target.data(), c.count, c.mask);
    EXPECT_EQ(target, c.expected) << c.name;
  }
}

TEST(ColorRows, WordIndexes) {
  auto toPacked = Manager(pcsIndexed, pcsIndexed, 16, 4);
  // The factor between 4 and 16 bits is 4369, so 65535 becomes 15 here and 1 becomes 4369 below.
  // The third pixel starts a new byte in its high half.
  const Bytes words = FromWords({65535, 0, 65535});
  Bytes packed(2, 0);
  toPacked.ConvertScanline(words.data(), packed.data(), 3);
  EXPECT_EQ(packed, (Bytes{0xF0, 0xF0}));

  auto toWords = Manager(pcsIndexed, pcsIndexed, 4, 16);
  const Bytes nibbles{0xF1};
  Bytes wide(4);
  toWords.ConvertScanline(nibbles.data(), wide.data(), 2);
  EXPECT_EQ(Words(wide), (std::vector<uint16_t>{65535, 4369}));

  auto same = Manager(pcsIndexed, pcsIndexed, 16, 16);
  // With this flag set, equal depths do not mean a plain copy: the two bytes of each index change
  // places.
  same.SetSourceFlags(sfSwapBytes);
  const Bytes one = FromWords({0x1234});
  Bytes out(2);
  same.ConvertScanline(one.data(), out.data(), 1);
  EXPECT_EQ(Words(out), (std::vector<uint16_t>{0x3412}));
}

TEST(ColorRows, GrayWithSixteenBits) {
  auto narrow = Manager(pcsGray, pcsGray, 16, 8);
  narrow.SetSourceFlags(sfSwapBytes);
  // These bytes are laid out by hand and not through FromWords, so swapping yields the named
  // values on a little-endian machine. 32768 / 257 is 127.5 and is cut to 127.
  const Bytes big{0xFF, 0xFF, 0x01, 0x01, 0x80, 0x00};  // big-endian 65535, 257, 32768
  Bytes target(3);
  narrow.ConvertScanline(big.data(), target.data(), 3);
  EXPECT_EQ(target, (Bytes{255, 1, 127}));

  auto grayAlpha = Manager(pcsGrayAlpha, pcsIndexed, 16, 8);
  grayAlpha.SetSourceFlags(sfSwapBytes);
  // Each pixel is a gray word and an alpha word. The first has alpha 0 and still gives 255, so
  // alpha is skipped and not multiplied in.
  const Bytes pairs{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x01, 0xFF, 0xFF};
  Bytes gray(2);
  grayAlpha.ConvertScanline(pairs.data(), gray.data(), 2);
  EXPECT_EQ(gray, (Bytes{255, 1}));
}

// Packed sides of 3, 5, 6 or 7 bits have no defined layout: refused.
TEST(ColorRows, PackedSidesOfOddWidthAreRefused) {
  // The setter accepts 3 bits; the refusal comes from ConvertScanline.
  auto cm = Manager(pcsIndexed, pcsIndexed, 3, 8);
  Bytes in(4), out(4);
  EXPECT_THROW(cm.ConvertScanline(in.data(), out.data(), 2), EColorConversionError);
}

}  // namespace
}  // namespace qym::imaging
