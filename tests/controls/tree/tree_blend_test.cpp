// Alpha blending on 32-bit pixels: the four modes' formulas, row order of
// bottom-up and top-down bitmaps, clipping, and the vector path against
// the plain one.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <vector>

#include "controls/tree/tree_blend.h"

namespace qym::tree::testing {
namespace {

// A bitmap of w by h pixels, every pixel (b, g, r, a).
struct Pixels {
  // A negative height makes a top-down bitmap.
  Pixels(int w, int h, std::array<uint8_t, 4> fill = {0, 0, 0, 0}) : bytes(size_t(w) * size_t(std::abs(h)) * 4) {
    surface = {bytes.data(), w, h};
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = fill[i % 4];
  }
  uint8_t* At(int x, int y) { return surface.Row(y) + size_t(x) * 4; }
  std::vector<uint8_t> bytes;
  TPixelSurface surface;
};

struct BlendCase {
  const char* name;
  TBlendMode mode;
  int alpha;
  int bias;
  std::array<uint8_t, 4> source;
  std::array<uint8_t, 4> target;
  std::array<uint8_t, 4> expected;
};

class BlendFormulas : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendFormulas, EveryChannel) {
  const BlendCase& c = GetParam();
  // Three pixels, so that the vector path and the rest both see the case.
  Pixels source(3, 1, c.source), target(3, 1, c.target);
  AlphaBlendPixels(source.surface, target.surface, {0, 0, 3, 1}, {0, 0}, c.mode, c.alpha, c.bias);
  for (int x = 0; x < 3; ++x)
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(target.At(x, 0)[ch], c.expected[size_t(ch)]) << "pixel " << x << " channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(
    Tree, BlendFormulas,
    ::testing::Values(
        // Alpha 0 leaves the target; alpha 255 is not quite the source.
        BlendCase{"ConstantAlpha0", bmConstantAlpha, 0, 0, {200, 100, 50, 255}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        BlendCase{"ConstantAlpha255", bmConstantAlpha, 255, 0, {200, 100, 50, 255}, {10, 20, 30, 40},
                  {(255 * 200 + 10) / 256, (255 * 100 + 20) / 256, (255 * 50 + 30) / 256, (255 * 255 + 40) / 256}},
        BlendCase{"ConstantAlphaHalf", bmConstantAlpha, 128, 0, {200, 100, 0, 0}, {0, 100, 200, 0},
                  {100, 100, 100, 0}},
        // A bias of -50 darkens every channel by 50 and stops at 0.
        BlendCase{"BiasMinus50", bmConstantAlpha, 0, -50, {0, 0, 0, 0}, {120, 49, 50, 255}, {70, 0, 0, 205}},
        BlendCase{"BiasPlus50StopsAt255", bmConstantAlpha, 0, 50, {0, 0, 0, 0}, {230, 10, 205, 0}, {255, 60, 255, 50}},
        BlendCase{"PerPixelAlphaOpaque", bmPerPixelAlpha, 0, 0, {200, 100, 50, 255}, {0, 0, 0, 0},
                  {199, 99, 49, 254}},
        BlendCase{"PerPixelAlphaClear", bmPerPixelAlpha, 255, 0, {200, 100, 50, 0}, {7, 8, 9, 10}, {7, 8, 9, 10}},
        // Master alpha: the source alpha scaled by the constant one.
        BlendCase{"MasterAlpha", bmMasterAlpha, 128, 0, {255, 0, 255, 255}, {0, 255, 0, 0},
                  {(127 * 255) / 256, (129 * 255) / 256, (127 * 255) / 256, (127 * 255) / 256}},
        // One colour over the target: Bias holds 0x00BBGGRR, alpha gets 0.
        BlendCase{"ConstantAlphaAndColor", bmConstantAlphaAndColor, 128, 0x00FF8000, {1, 2, 3, 4}, {0, 0, 0, 200},
                  {127, 64, 0, 100}},
        BlendCase{"ColorAlpha0", bmConstantAlphaAndColor, 0, 0x00FFFFFF, {}, {10, 20, 30, 40}, {10, 20, 30, 40}}),
    [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.name); });

TEST(TreeBlend, BottomUpAndTopDownRowsMeetTheirOwnRows) {
  // Source rows 0..2 hold 10, 20, 30 in blue; blend R = rows 1 and 2 with
  // alpha 255 (nearly a copy) to target row 0 of a top-down bitmap.
  Pixels source(2, 3), target(2, -3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) source.At(x, y)[0] = static_cast<uint8_t>(10 * (y + 1) + 128);
  AlphaBlendPixels(source.surface, target.surface, {0, 1, 2, 3}, {0, 0}, bmConstantAlpha, 255, 0);
  // (255 * s + 0) div 256
  EXPECT_EQ(target.At(0, 0)[0], (255 * 148) / 256);
  EXPECT_EQ(target.At(1, 1)[0], (255 * 158) / 256);
  EXPECT_EQ(target.At(0, 2)[0], 0) << "the row below the area stays";
  // Row 0 of the bottom-up source is its last stored row.
  EXPECT_EQ(source.surface.RowOffset(0), source.surface.Stride() * 2);
  EXPECT_EQ(target.surface.RowOffset(0), 0u);
}

TEST(TreeBlend, AreasOutsideEitherBitmapAreLeftOut) {
  Pixels source(4, 4, {100, 100, 100, 100}), target(4, 4, {0, 0, 0, 0});
  // Half of R lies right of the source, the target point puts part of it
  // below the target.
  AlphaBlendPixels(source.surface, target.surface, {2, 0, 8, 4}, {1, 2}, bmConstantAlpha, 255, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inside = x >= 1 && x <= 2 && y >= 2;
      EXPECT_EQ(target.At(x, y)[0], inside ? (255 * 100) / 256 : 0) << x << "," << y;
    }
  // An empty area does nothing.
  AlphaBlendPixels(source.surface, target.surface, {2, 2, 2, 4}, {0, 0}, bmConstantAlpha, 255, 0);
  EXPECT_EQ(target.At(0, 0)[0], 0);
}

TEST(TreeBlend, VectorPathMatchesThePlainOne) {
  std::mt19937 random(7);
  for (TBlendMode mode : {bmConstantAlpha, bmPerPixelAlpha, bmMasterAlpha, bmConstantAlphaAndColor}) {
    for (int round = 0; round < 20; ++round) {
      const int w = 1 + static_cast<int>(random() % 37), h = 1 + static_cast<int>(random() % 5);
      Pixels source(w, h), a(w, -h), b(w, -h);
      for (auto& byte : source.bytes) byte = static_cast<uint8_t>(random());
      for (size_t i = 0; i < a.bytes.size(); ++i) a.bytes[i] = b.bytes[i] = static_cast<uint8_t>(random());
      const int alpha = static_cast<int>(random() % 256);
      const int bias = mode == bmConstantAlphaAndColor ? static_cast<int>(random() & 0xFFFFFF)
                                                       : static_cast<int>(random() % 301) - 150;
      AlphaBlendPixels(source.surface, a.surface, {0, 0, w, h}, {0, 0}, mode, alpha, bias);
      AlphaBlendPixelsPlain(source.surface, b.surface, {0, 0, w, h}, {0, 0}, mode, alpha, bias);
      ASSERT_EQ(a.bytes, b.bytes) << "mode " << mode << " width " << w << " alpha " << alpha << " bias " << bias;
    }
  }
}

TEST(TreeBlend, PixelOrderOfColours) {
  EXPECT_EQ(ColorToPixel(0x00112233), 0x00332211u);
  EXPECT_EQ(PixelToColor(0x00332211), 0x00112233u);
}

}  // namespace
}  // namespace qym::tree::testing
