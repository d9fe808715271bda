/*
 * Checks how a TColorManager keeps its settings and when it acts on them. Setters store a value or
 * refuse it, and a change that affects the choice of conversion marks the manager dirty. The next
 * ConvertScanline prepares the conversion and clears that mark, so an unsupported pair of color
 * spaces shows up there and not in a setter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/color_manager.h"
#include "imaging/imaging_errors.h"

namespace qym::imaging {
namespace {

TEST(ColorManager, NewManagerTurnsRgbIntoBgrWithoutGamma) {
  TColorManager cm;
  EXPECT_EQ(cm.SourceBitmapFormat(), pf24bit);
  EXPECT_EQ(cm.TargetBitmapFormat(), pf24bit);
  const uint8_t source[6] = {1, 2, 3, 200, 100, 50};
  uint8_t target[6] = {};
  cm.ConvertScanline(source, target, 2);
  EXPECT_EQ(std::vector<uint8_t>(target, target + 6), (std::vector<uint8_t>{3, 2, 1, 50, 100, 200}));
}

// The first conversion does the preparation. Setting 8 bits and BGR again repeats what a new
// manager already has, and neither flag needs a new preparation, but a change to 16 target bits
// does.
TEST(ColorManager, EqualValueKeepsPreparationAndFlagsNeverDirty) {
  TColorManager cm;
  uint8_t pixel[3] = {1, 2, 3}, out[3];
  cm.ConvertScanline(pixel, out, 1);
  ASSERT_FALSE(cm.SettingsDirty());
  cm.SetSourceSampleBits(8);
  cm.SetTargetColorSpace(pcsBGR);
  cm.SetSourceFlags(sfSwapBytes);
  cm.SetTargetFlags(sfGamma);
  EXPECT_FALSE(cm.SettingsDirty());
  cm.SetTargetSampleBits(16);
  EXPECT_TRUE(cm.SettingsDirty());
}

TEST(ColorManager, GrayAlphaSourceNeedsAnIndexedOrGrayTarget) {
  TColorManager cm;
  cm.SetSourceColorSpace(pcsGrayAlpha);
  cm.SetTargetColorSpace(pcsGrayAlpha);
  const uint8_t source[4] = {10, 255, 20, 0};
  uint8_t target[2] = {};
  try {
    cm.ConvertScanline(source, target, 2);
    FAIL() << "no error";
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Conversion between indexed and non-indexed pixel formats is not supported.");
  }
  // The error came up during preparation, so the manager stays dirty and tries again with the
  // corrected target. That call writes one gray byte per pixel and skips the alpha bytes 255 and
  // 0.
  EXPECT_TRUE(cm.SettingsDirty());
  cm.SetTargetColorSpace(pcsIndexed);
  cm.ConvertScanline(source, target, 2);
  EXPECT_EQ(target[0], 10);
  EXPECT_EQ(target[1], 20);
}

TEST(ColorManager, MissingRoutineFailsEveryRow) {
  struct Case {
    TPixelColorSpace source, target;
  };
  for (Case c : {Case{pcsCMY, pcsBGR}, Case{pcsRGB, pcsCMYK}, Case{pcsUnknown, pcsRGB}}) {
    TColorManager cm;
    cm.SetSourceColorSpace(c.source);
    cm.SetTargetColorSpace(c.target);
    uint8_t buffer[16] = {};
    for (int i = 0; i < 2; ++i) {
      try {
        cm.ConvertScanline(buffer, buffer + 8, 1);
        FAIL() << "no error for " << int(c.source) << " to " << int(c.target);
      } catch (const EColorConversionError& e) {
        EXPECT_STREQ(e.what(), "Color conversion failed. Could not find a proper method.");
      }
      // Here preparation finishes and merely finds no routine, so the manager is no longer dirty.
      // The second call must still raise the error instead of quietly leaving the row unwritten.
      EXPECT_FALSE(cm.SettingsDirty());
    }
  }
}

TEST(ColorManager, SampleBitsAndCountsAreChecked) {
  TColorManager cm;
  cm.SetTargetSampleBits(12);
  EXPECT_EQ(cm.TargetSampleBits(), 12);
  // Values just outside 1 to 16 are refused and not kept, so 12 survives; in the same way the
  // source sample count stays at its default of 3.
  EXPECT_THROW(cm.SetTargetSampleBits(0), EColorConversionError);
  EXPECT_THROW(cm.SetTargetSampleBits(17), EColorConversionError);
  EXPECT_EQ(cm.TargetSampleBits(), 12);
  EXPECT_THROW(cm.SetSourceSampleCount(0), EColorConversionError);
  EXPECT_THROW(cm.SetSourceSampleCount(5), EColorConversionError);
  EXPECT_EQ(cm.SourceSampleCount(), 3);
}

TEST(ColorManager, GammaTable) {
  TColorManager cm;
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(cm.GammaLookup()[i], std::lround(255 * std::pow(i / 255.0, 1 / 2.2))) << i;
  const auto defaults = cm.GammaLookup();
  // Zeros leave file gamma 1.0 and screen gamma 2.2 in force, which turn level 128 into 186. With
  // 1.0 for both the exponent is 1 and each entry equals its index.
  cm.ConfigureGamma(0, 0);
  EXPECT_EQ(cm.GammaLookup(), defaults);
  EXPECT_FLOAT_EQ(cm.FileGamma(), 1.0f);
  EXPECT_FLOAT_EQ(cm.ScreenGamma(), 2.2f);
  cm.ConfigureGamma(1.0f, 1.0f);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(cm.GammaLookup()[i], i);
}

// A source below 8 bits with a wide target once wrote past the 256 entries.
TEST(ColorManager, GammaTableStaysWithinItsEntries) {
  TColorManager cm;
  cm.SetSourceSampleBits(4);
  cm.SetTargetSampleBits(12);
  cm.ConfigureGamma(1.0f, 1.0f);
  EXPECT_EQ(cm.GammaLookup()[255], 255);
  EXPECT_EQ(cm.GammaLookup()[0], 0);
}

TEST(ColorManager, ConfigureYCbCrChecksSubsampling) {
  TColorManager cm;
  // A shorter list replaces just the leading weights. The refused calls further down leave the
  // steps set here in force.
  cm.ConfigureYCbCr({0.3f}, 4, 2);
  EXPECT_FLOAT_EQ(cm.LumaWeights()[0], 0.3f);
  EXPECT_FLOAT_EQ(cm.LumaWeights()[1], 0.587f);
  EXPECT_EQ(cm.ChromaStepX(), 4);
  EXPECT_EQ(cm.ChromaStepY(), 2);
  try {
    cm.ConfigureYCbCr({0.299f, 0.587f, 0.114f}, 2, 4);
    FAIL();
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Vertical subsampling value must be <= horizontal subsampling value.");
  }
  try {
    cm.ConfigureYCbCr({0.299f}, 3, 1);
    FAIL();
  } catch (const EColorConversionError& e) {
    EXPECT_STREQ(e.what(), "Subsampling value is invalid. Allowed are 1, 2 and 4.");
  }
  EXPECT_EQ(cm.ChromaStepX(), 4);
}

TEST(ColorManager, BitmapFormats) {
  struct Case {
    uint8_t samples, bits;
    TPixelFormat format;
  };
  // Two-bit pixels share pf4bit with four-bit ones, and 16-bit samples get the format of 8-bit
  // ones. Combinations without a match, such as 2 x 8, give pfCustom and no error.
  const Case cases[] = {{1, 1, pf1bit},  {1, 2, pf4bit},  {1, 4, pf4bit},   {1, 8, pf8bit},
                        {1, 16, pf8bit}, {1, 6, pfCustom}, {3, 5, pf15bit}, {3, 8, pf24bit},
                        {3, 16, pf24bit}, {4, 8, pf32bit}, {4, 4, pfCustom}, {2, 8, pfCustom}};
  for (const Case& c : cases) {
    TColorManager cm;
    cm.SetTargetSampleCount(c.samples);
    cm.SetTargetSampleBits(c.bits);
    EXPECT_EQ(cm.TargetBitmapFormat(), c.format) << int(c.samples) << " x " << int(c.bits);
  }
}

}  // namespace
}  // namespace qym::imaging
