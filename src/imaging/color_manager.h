// The colour manager: a reader describes the pixels it decoded (the source)
// and the bitmap rows it wants (the target); the manager picks one row
// routine for the pair and converts the picture row by row.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace qym::imaging {

enum TPixelColorSpace : uint8_t {
  pcsUnknown = 0,
  pcsIndexed = 1,    // palette index
  pcsGray = 2,       // gray level
  pcsGrayAlpha = 3,  // gray, alpha
  pcsRGB = 4,        // red, green, blue
  pcsRGBA = 5,       // red, green, blue, alpha
  pcsBGR = 6,        // blue, green, red
  pcsBGRA = 7,       // blue, green, red, alpha
  pcsCMY = 8,        // cyan, magenta, yellow
  pcsCMYK = 9,       // cyan, magenta, yellow, black
  pcsLab = 10,       // L*, a*, b*
  pcsYCbCr = 11,     // Y, Cb, Cr
  pcsPhotoYCC = 12,  // Y, C1 (blue chroma), C2 (red chroma)
};

// Per-side flags, one byte.
using TSampleFlags = uint8_t;
inline constexpr TSampleFlags sfAlpha = 1;          // the side carries alpha (set by the manager)
inline constexpr TSampleFlags sfGamma = 2;          // target: colour samples pass the gamma table
inline constexpr TSampleFlags sfSwapBytes = 4;      // source: 16-bit samples in the other byte order
inline constexpr TSampleFlags sfLightness255 = 8;   // source: L* stored as 0 to 255
inline constexpr TSampleFlags sfChromaBias = 16;    // source: a* and b* stored with 128 added

// Layouts of a colour table given to BuildPalette.
enum TPaletteLayout : uint8_t {
  plTriples8 = 0,       // three bytes per entry
  plQuads8 = 1,         // three bytes and one skipped
  plPlanes8 = 2,        // red, green and blue planes of bytes
  plPlanes8Extra = 3,   // as plPlanes8; a fourth plane is not read
  plTriples16 = 4,      // three 16-bit values per entry
  plQuads16 = 5,        // three 16-bit values and one skipped
  plPlanes16 = 6,       // planes of 16-bit values
  plPlanes16Extra = 7,  // as plPlanes16; a fourth plane is not read
};

// One row's sources: one pointer for interleaved samples, one per plane for
// planar ones (in the colour space's sample order).
using RowSources = std::span<const void* const>;

// (A * B) div C in 32 bits: widens 8-bit samples with (V, 65535, 255) and
// narrows 16-bit ones with (V, 255, 65535).
constexpr uint16_t ScaleWord(uint32_t a, uint32_t b, uint32_t c) {
  return static_cast<uint16_t>((a * b) / c);
}

constexpr uint8_t ClampToByte(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : static_cast<uint8_t>(v));
}

class TColorManager {
 public:
  TColorManager();

  uint8_t SourceSampleBits() const { return sourceSampleBits_; }
  uint8_t TargetSampleBits() const { return targetSampleBits_; }
  uint8_t SourceSampleCount() const { return sourceSampleCount_; }
  uint8_t TargetSampleCount() const { return targetSampleCount_; }
  TPixelColorSpace SourceColorSpace() const { return sourceColorSpace_; }
  TPixelColorSpace TargetColorSpace() const { return targetColorSpace_; }
  float FileGamma() const { return fileGamma_; }
  float ScreenGamma() const { return screenGamma_; }
  const std::array<uint8_t, 256>& GammaLookup() const { return gammaLookup_; }
  const std::array<float, 3>& LumaWeights() const { return lumaWeights_; }
  uint8_t ChromaStepX() const { return chromaStepX_; }
  uint8_t ChromaStepY() const { return chromaStepY_; }
  bool SettingsDirty() const { return settingsDirty_; }
  const std::vector<int32_t>& RedFromCr() const { return redFromCr_; }
  const std::vector<int32_t>& BlueFromCb() const { return blueFromCb_; }
  const std::vector<int32_t>& GreenFromCr() const { return greenFromCr_; }
  const std::vector<int32_t>& GreenFromCb() const { return greenFromCb_; }

  // Readers set the flags directly; the row routines read them on every row,
  // so changing them never causes a new preparation.
  TSampleFlags SourceFlags() const { return sourceFlags_; }
  TSampleFlags TargetFlags() const { return targetFlags_; }
  void SetSourceFlags(TSampleFlags flags) { sourceFlags_ = flags; }
  void SetTargetFlags(TSampleFlags flags) { targetFlags_ = flags; }

  // 1 to 16 bits; 0 and above 16 raise.
  void SetSourceSampleBits(uint8_t value);
  void SetTargetSampleBits(uint8_t value);
  // 1 to 4 samples; 0 and above 4 raise.
  void SetSourceSampleCount(uint8_t value);
  void SetTargetSampleCount(uint8_t value);
  void SetSourceColorSpace(TPixelColorSpace value);
  void SetTargetColorSpace(TPixelColorSpace value);

  // The bitmap pixel format of the source (index 0) or target (index 1) side.
  TPixelFormat GetBitmapFormat(int index) const;
  TPixelFormat SourceBitmapFormat() const { return GetBitmapFormat(0); }
  TPixelFormat TargetBitmapFormat() const { return GetBitmapFormat(1); }

  // Stores the gammas (0 or less means 1.0 and 2.2) and rebuilds the table
  // for the current sample bits.
  void ConfigureGamma(float fileValue, float screenValue);
  // Luma weights of red, green and blue (missing ones keep theirs) and the
  // chroma subsampling the reader found.
  void ConfigureYCbCr(std::initializer_list<float> weights, uint8_t stepX, uint8_t stepY);

  // Converts one row: pixel i is converted only when bit 7 - (i mod 8) of
  // `mask` is set; unselected pixels take no source samples and leave their
  // target position as it was.
  void ConvertScanline(RowSources sources, void* target, uint32_t count, uint8_t mask);
  void ConvertScanline(const void* source, void* target, uint32_t count, uint8_t mask = 0xFF) {
    const void* one[1] = {source};
    ConvertScanline(RowSources(one), target, count, mask);
  }

  // A palette from a colour table of `colorCount` entries, stretched or shrunk
  // to the index range of the target bits. The caller passes as many entries
  // as it announces.
  Palette BuildPalette(RowSources data, TPaletteLayout layout, uint32_t colorCount, bool blueFirst) const;
  // An evenly spaced gray ramp for the target bits.
  Palette BuildGrayPalette(bool whiteFirst) const;

  [[noreturn]] static void RaiseConversionError(const std::string& message);

 private:
  using RowRoutine = void (TColorManager::*)(RowSources, uint8_t*, uint32_t, uint8_t);

  void SelectRowConverter();
  void BuildChromaTables();

  // Indexed, gray, RGB and BGR rows.
  void SameOrderRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void SwappedOrderRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  template <bool Swapped>
  void ThreeColorRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void GrayRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void PackedIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void WordIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void WordToPackedIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void PackedToWordIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);

  // Colour-space rows.
  void CmykToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void CmykToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void CmykRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst);
  void LabToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void LabToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void LabRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst);
  void YccToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void YccToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask);
  void YccRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst);

  // Converts a table value for BuildPalette.
  uint8_t PaletteByte(uint8_t v) const;
  uint8_t PaletteWord(uint16_t v) const;

  bool settingsDirty_ = true;
  uint8_t sourceSampleBits_ = 8;
  uint8_t targetSampleBits_ = 8;
  uint8_t sourceSampleCount_ = 3;
  uint8_t targetSampleCount_ = 3;
  float fileGamma_ = 1.0f;
  float screenGamma_ = 2.2f;
  std::array<uint8_t, 256> gammaLookup_{};
  std::array<float, 3> lumaWeights_{0.299f, 0.587f, 0.114f};
  uint8_t chromaStepX_ = 1;
  uint8_t chromaStepY_ = 1;
  std::vector<int32_t> redFromCr_, blueFromCb_, greenFromCr_, greenFromCb_;
  TPixelColorSpace sourceColorSpace_ = pcsRGB;
  TPixelColorSpace targetColorSpace_ = pcsBGR;
  RowRoutine rowConverter_ = nullptr;
  TSampleFlags sourceFlags_ = 0;
  TSampleFlags targetFlags_ = 0;
};

}  // namespace qym::imaging
