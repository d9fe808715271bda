/*
 * Checks the arithmetic that turns YCbCr, PhotoYCC, CMYK and Lab pixels into RGB or BGR. The two
 * YCC spaces share one formula and differ in their chroma tables, which are read here after a
 * first row has been converted, since the manager prepares itself during that call. Results beyond
 * the target's range have to stop at its ends instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/color_manager.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Target samples are fixed at 8 bits, so the test for 16-bit results sets up its own manager.
TColorManager Manager(TPixelColorSpace source, TPixelColorSpace target, uint8_t bits = 8) {
  TColorManager cm;
  cm.SetSourceColorSpace(source);
  cm.SetTargetColorSpace(target);
  cm.SetSourceSampleBits(bits);
  cm.SetTargetSampleBits(8);
  return cm;
}

Bytes Convert(TColorManager& cm, const Bytes& source, uint32_t count, size_t targetBytes) {
  Bytes target(targetBytes, 0xEE);
  cm.ConvertScanline(source.data(), target.data(), count);
  return target;
}

TEST(ColorSpaces, ChromaTablesForTheDefaultWeights) {
  auto cm = Manager(pcsYCbCr, pcsBGR);
  Convert(cm, {0, 0, 0}, 1, 3);
  // An entry is a factor times the distance from neutral chroma, rounded to the nearest integer.
  // Red uses 2 * (1 - 0.299) = 1.402, so Cr 0 gives 1.402 * -128 = -179.46 and thus -179.
  EXPECT_EQ(cm.RedFromCr()[0], -179);
  EXPECT_EQ(cm.RedFromCr()[128], 0);
  EXPECT_EQ(cm.RedFromCr()[255], 178);
  EXPECT_EQ(cm.BlueFromCb()[0], -227);
  EXPECT_EQ(cm.BlueFromCb()[255], 225);
  EXPECT_EQ(cm.GreenFromCr()[0], 91);
  EXPECT_EQ(cm.GreenFromCr()[255], -91);
  EXPECT_EQ(cm.GreenFromCb()[0], 44);
  EXPECT_EQ(cm.GreenFromCb()[255], -44);

  auto photo = Manager(pcsPhotoYCC, pcsBGR);
  Convert(photo, {0, 0, 0}, 1, 3);
  // Neutral chroma lies higher here: 1.402 * -137 gives -192 and 1.772 * -156 gives -276.
  EXPECT_EQ(photo.RedFromCr()[0], -192);
  EXPECT_EQ(photo.BlueFromCb()[0], -276);
}

TEST(ColorSpaces, YCbCrVectors) {
  struct Case {
    Bytes ycc, bgr;
  };
  // In the last case Cr 255 adds 178 to red, where 306 is cut to 255, and takes 91 from green,
  // which leaves 37.
  const Case cases[] = {
      {{128, 128, 128}, {128, 128, 128}},
      {{255, 128, 128}, {255, 255, 255}},
      {{0, 128, 128}, {0, 0, 0}},
      {{128, 128, 255}, {128, 37, 255}},
  };
  for (const Case& c : cases) {
    auto cm = Manager(pcsYCbCr, pcsBGR);
    EXPECT_EQ(Convert(cm, c.ycc, 1, 3), c.bgr);
  }
  auto rgb = Manager(pcsYCbCr, pcsRGB);
  EXPECT_EQ(Convert(rgb, {128, 128, 255}, 1, 3), (Bytes{255, 37, 128}));
}

TEST(ColorSpaces, PhotoYccDiffersOnlyByTheTables) {
  auto photo = Manager(pcsPhotoYCC, pcsRGB);
  const Bytes row{100, 156, 137, 50, 10, 240};
  const Bytes out = Convert(photo, row, 2, 6);
  // Neutral chroma sits at 156 (C1) and 137 (C2).
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{100, 100, 100}));
  for (int i = 0; i < 3; ++i) {
    const int y = 50, c1 = 10, c2 = 240;
    // Red depends on C2, blue on C1 and green on both. Blue comes to 50 - 259 and is clamped to 0.
    const int expected[3] = {y + photo.RedFromCr()[c2], y + photo.GreenFromCb()[c1] + photo.GreenFromCr()[c2],
                             y + photo.BlueFromCb()[c1]};
    EXPECT_EQ(out[3 + i], ClampToByte(expected[i]));
  }
}

TEST(ColorSpaces, YccSixteenBitResultsAreClamped) {
  TColorManager cm;
  cm.SetSourceColorSpace(pcsYCbCr);
  cm.SetTargetColorSpace(pcsRGB);
  cm.SetSourceSampleBits(16);
  cm.SetTargetSampleBits(16);
  // Full luma plus the red or blue offset passes 65535, where an unclamped 16-bit sample would
  // wrap to a smaller number.
  const uint16_t source[3] = {65535, 65535, 65535};
  uint16_t target[3] = {};
  cm.ConvertScanline(source, target, 1);
  EXPECT_EQ(target[0], 65535);
  EXPECT_EQ(target[2], 65535);
  const uint16_t noChroma[3] = {65535, 0, 0};
  cm.ConvertScanline(noChroma, target, 1);
  EXPECT_EQ(target[1], 65535);  // green rises far above the top for low chroma
  const uint16_t dark[3] = {0, 0, 0};
  cm.ConvertScanline(dark, target, 1);
  EXPECT_EQ(target[0], 0);  // red and blue fall far below zero
  EXPECT_EQ(target[2], 0);
}

TEST(ColorSpaces, CmykVectors) {
  struct Case {
    Bytes cmyk, rgb;
  };
  // The results fit (255 - C) * (255 - K) / 255: with 128 throughout, 127 * 127 / 255 = 63.25
  // gives 63. K at 255 gives black whatever the other inks are.
  const Case cases[] = {
      {{0, 255, 255, 0}, {255, 0, 0}},
      {{10, 20, 30, 255}, {0, 0, 0}},
      {{128, 128, 128, 128}, {63, 63, 63}},
      {{0, 0, 0, 0}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    auto cm = Manager(pcsCMYK, pcsRGB);
    EXPECT_EQ(Convert(cm, c.cmyk, 1, 3), c.rgb);
  }
}

TEST(ColorSpaces, CmykPlanarAndInterleavedAgree) {
  const uint8_t c[2] = {0, 128}, m[2] = {255, 64}, y[2] = {255, 32}, k[2] = {0, 16};
  const Bytes interleaved{0, 255, 255, 0, 128, 64, 32, 16};
  auto planar = Manager(pcsCMYK, pcsBGRA);
  const void* planes[4] = {c, m, y, k};
  Bytes fromPlanes(8, 0xEE);
  planar.ConvertScanline(RowSources(planes), fromPlanes.data(), 2, 0xFF);
  auto one = Manager(pcsCMYK, pcsBGRA);
  Bytes fromOne(8, 0xEE);
  one.ConvertScanline(interleaved.data(), fromOne.data(), 2);
  EXPECT_EQ(fromPlanes, fromOne);
  EXPECT_EQ(fromOne[3], 0xEE);  // the fourth target byte keeps its value
  EXPECT_EQ(fromOne[7], 0xEE);
  // Three pointers are read as interleaved data from the first.
  const void* three[3] = {interleaved.data(), m, y};
  Bytes fromThree(8, 0xEE);
  auto third = Manager(pcsCMYK, pcsBGRA);
  // The pointers m and y go unused, and nothing is refused for lack of a fourth plane.
  third.ConvertScanline(RowSources(three), fromThree.data(), 2, 0xFF);
  EXPECT_EQ(fromThree, fromOne);
}

TEST(ColorSpaces, LabVectors) {
  auto white = Manager(pcsLab, pcsRGB);
  EXPECT_EQ(Convert(white, {100, 0, 0}, 1, 3), (Bytes{255, 255, 255}));
  EXPECT_EQ(Convert(white, {0, 0, 0}, 1, 3), (Bytes{0, 0, 0}));

  auto biased = Manager(pcsLab, pcsRGB);
  // Lightness 255 now means 100 and chroma is stored with 128 added, so the input below is the
  // same white as {100, 0, 0}.
  biased.SetSourceFlags(sfChromaBias | sfLightness255);
  EXPECT_EQ(Convert(biased, {255, 128, 128}, 1, 3), (Bytes{255, 255, 255}));

  // Without the bias 0x80 is -128: far from neutral.
  auto signedChroma = Manager(pcsLab, pcsRGB);
  // Neutral chroma makes red and blue equal. The three factors below add up to 1, so green is
  // about 255 * 0.18419 = 47, with no gamma curve applied.
  const Bytes neutral = Convert(signedChroma, {50, 0, 0}, 1, 3);
  EXPECT_EQ(neutral[0], neutral[2]);
  const Bytes shifted = Convert(signedChroma, {50, 0x80, 0}, 1, 3);
  EXPECT_NE(shifted, neutral);
  // L* = 50 with neutral chroma: T = 66/116, Y = T^3 = 0.18419.
  EXPECT_NEAR(neutral[1], 255 * (-0.952 * 0.18419 + 1.893 * 0.18419 + 0.059 * 0.18419), 1.0);
}

TEST(ColorSpaces, LabBrightSixteenBitValuesAreClamped) {
  TColorManager cm;
  cm.SetSourceColorSpace(pcsLab);
  cm.SetTargetColorSpace(pcsBGR);
  cm.SetSourceSampleBits(16);
  // The target keeps its default of 8 bits, and a lightness this high must end at 255 there.
  const uint16_t source[3] = {60000, 0, 0};
  uint8_t target[3] = {};
  cm.ConvertScanline(source, target, 1);
  EXPECT_EQ(target[0], 255);
  EXPECT_EQ(target[1], 255);
}

}  // namespace
}  // namespace qym::imaging
