/*
 * Checks how raw colour tables become palette entries and how gray ramps are built, all through
 * the colour manager. The table tests fix the source and target sample widths first, then pass the
 * table as an array of pointers, one for packed entries or three for planes. When the two widths
 * differ, the palette has the target's length and its indexes are scaled back to table entries.
 * The ramp test sets target values alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/color_manager.h"

namespace qym::imaging {
namespace {

TColorManager Indexed(uint8_t sourceBits, uint8_t targetBits) {
  TColorManager cm;
  cm.SetSourceSampleBits(sourceBits);
  cm.SetTargetSampleBits(targetBits);
  return cm;
}

TEST(Palettes, EightBitTriplesInBothOrders) {
  auto cm = Indexed(8, 8);
  const uint8_t table[3] = {10, 20, 30};
  const void* data[1] = {table};
  Palette p = cm.BuildPalette(RowSources(data), plTriples8, 1, false);
  EXPECT_EQ(p.at(0), (TPaletteEntry{10, 20, 30, 0}));
  p = cm.BuildPalette(RowSources(data), plTriples8, 1, true);
  EXPECT_EQ(p.at(0), (TPaletteEntry{30, 20, 10, 0}));
}

TEST(Palettes, SixteenBitTriplesNameTheirOrderTheOtherWay) {
  auto cm = Indexed(8, 8);
  // Only the first sample is set, so the 255 shows where it lands: in blue with the flag false, in
  // red with it true.
  const uint16_t table[3] = {0xFFFF, 0, 0};
  const void* data[1] = {table};
  EXPECT_EQ(cm.BuildPalette(RowSources(data), plTriples16, 1, false).at(0), (TPaletteEntry{0, 0, 255, 0}));
  EXPECT_EQ(cm.BuildPalette(RowSources(data), plTriples16, 1, true).at(0), (TPaletteEntry{255, 0, 0, 0}));
}

TEST(Palettes, QuadsAndPlanes) {
  auto cm = Indexed(8, 8);
  // The 99 in fourth place must be dropped, leaving the last field of the entry 0.
  const uint8_t quads[8] = {1, 2, 3, 99, 4, 5, 6, 99};
  const void* one[1] = {quads};
  Palette q = cm.BuildPalette(RowSources(one), plQuads8, 2, false);
  EXPECT_EQ(q.at(1), (TPaletteEntry{4, 5, 6, 0}));
  const uint8_t r[2] = {1, 4}, g[2] = {2, 5}, b[2] = {3, 6};
  const void* planes[3] = {r, g, b};
  EXPECT_EQ(cm.BuildPalette(RowSources(planes), plPlanes8, 2, true), q);
}

TEST(Palettes, CountsAndStretching) {
  // 300 entries are more than 8-bit indexes reach, so the palette is cut to 256.
  std::vector<uint8_t> big(300 * 3, 7);
  const void* data[1] = {big.data()};
  EXPECT_EQ(Indexed(8, 8).BuildPalette(RowSources(data), plTriples8, 300, false).size(), 256u);

  const uint8_t two[6] = {0, 0, 0, 255, 255, 255};
  const void* twoData[1] = {two};
  // The index is scaled by 1 / 255 and truncated: 254 still gives entry 0, and 255 alone gives
  // entry 1.
  Palette stretched = Indexed(1, 8).BuildPalette(RowSources(twoData), plTriples8, 2, false);
  ASSERT_EQ(stretched.size(), 256u);
  EXPECT_EQ(stretched[254], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(stretched[255], (TPaletteEntry{255, 255, 255, 0}));

  std::vector<uint8_t> sixteen(16 * 3);
  for (int i = 0; i < 16; ++i) sixteen[3 * i] = static_cast<uint8_t>(i);
  const void* sixteenData[1] = {sixteen.data()};
  // Here the scale is 15 / 255: index 16 gives 0, 17 gives 1 and 255 gives 15.
  Palette wide = Indexed(4, 8).BuildPalette(RowSources(sixteenData), plTriples8, 16, false);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(wide[16].red, 0);
  EXPECT_EQ(wide[17].red, 1);
  EXPECT_EQ(wide[255].red, 15);

  Palette same = Indexed(4, 4).BuildPalette(RowSources(sixteenData), plTriples8, 16, false);
  ASSERT_EQ(same.size(), 16u);
  EXPECT_EQ(same[5].red, 5);
}

// A 16-bit index range cannot be looked up in 256 entries: what lies beyond
// stays black instead of being read from outside the table.
TEST(Palettes, WideSourceIndexesStayWithinTheTable) {
  std::vector<uint8_t> table(256 * 3, 200);
  const void* data[1] = {table.data()};
  // Target index 1 stands for source index 65535 / 255 = 257, already past the 256 entries.
  Palette p = Indexed(16, 8).BuildPalette(RowSources(data), plTriples8, 256, false);
  ASSERT_EQ(p.size(), 256u);
  EXPECT_EQ(p[0].red, 200);
  EXPECT_EQ(p[1], (TPaletteEntry{}));
}

TEST(Palettes, GrayRamps) {
  struct Case {
    uint8_t bits;
    std::vector<uint8_t> levels;
  };
  // Levels are 255 / (2^bits - 1) apart, so 85 for 2 bits.
  const Case cases[] = {{1, {0, 255}}, {2, {0, 85, 170, 255}}};
  for (const Case& c : cases) {
    TColorManager cm;
    cm.SetTargetSampleBits(c.bits);
    cm.SetTargetSampleCount(1);
    Palette p = cm.BuildGrayPalette(false);
    ASSERT_EQ(p.size(), c.levels.size());
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].green, c.levels[i]);
    Palette w = cm.BuildGrayPalette(true);
    EXPECT_EQ(w[0].red, 255);
  }
  TColorManager four;
  four.SetTargetSampleBits(4);
  four.SetTargetSampleCount(1);
  EXPECT_EQ(four.BuildGrayPalette(false)[3].blue, 51);

  TColorManager eight;
  eight.SetTargetSampleBits(8);
  eight.SetTargetSampleCount(1);
  eight.SetTargetFlags(sfGamma);
  Palette gamma = eight.BuildGrayPalette(false);
  // Compared with the manager's own table, so this checks that the ramp uses it, not its values.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gamma[i].red, eight.GammaLookup()[i]);

  // Bits times samples of 8 and more give 256 entries, never more.
  TColorManager wide;
  wide.SetTargetSampleBits(16);
  wide.SetTargetSampleCount(3);
  EXPECT_EQ(wide.BuildGrayPalette(false).size(), 256u);
}

}  // namespace
}  // namespace qym::imaging
