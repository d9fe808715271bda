// The colour manager's settings, the choice of the row routine and the gamma
// table. The row routines are in color_rows.cpp and color_spaces.cpp, the
// palette builders in palettes.cpp.
#include "imaging/color_manager.h"

#include <cmath>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

// Fills the gamma table for the default 8-bit sides, so GammaLookup holds usable values before a
// reader sets anything.
TColorManager::TColorManager() {
  ConfigureGamma(1.0f, 2.2f);
}

// Does not return, so the checks that call it need no else branch. The setters check before they
// store, which leaves the old setting in place when a value is refused.
void TColorManager::RaiseConversionError(const std::string& message) {
  throw EColorConversionError(message);
}

// Only a real change marks the settings dirty, so repeating the same value does not cost a new
// choice of row routine. A depth accepted here can still be refused later: 3 passes, but
// PackedIndexRow raises for it.
void TColorManager::SetSourceSampleBits(uint8_t value) {
  if (value == 0 || value > 16) RaiseConversionError(texts::kBadColorDepth);
  if (value != sourceSampleBits_) {
    sourceSampleBits_ = value;
    settingsDirty_ = true;
  }
}

void TColorManager::SetTargetSampleBits(uint8_t value) {
  if (value == 0 || value > 16) RaiseConversionError(texts::kBadColorDepth);
  if (value != targetSampleBits_) {
    targetSampleBits_ = value;
    settingsDirty_ = true;
  }
}

// The count feeds GetBitmapFormat; SelectRowConverter goes by colour space and sample bits
// instead.
void TColorManager::SetSourceSampleCount(uint8_t value) {
  if (value == 0 || value > 4) RaiseConversionError(texts::kBadSampleCount);
  if (value != sourceSampleCount_) {
    sourceSampleCount_ = value;
    settingsDirty_ = true;
  }
}

void TColorManager::SetTargetSampleCount(uint8_t value) {
  if (value == 0 || value > 4) RaiseConversionError(texts::kBadSampleCount);
  if (value != targetSampleCount_) {
    targetSampleCount_ = value;
    settingsDirty_ = true;
  }
}

// The pair of spaces is not checked here but when the next row is converted, so source and target
// can be set in either order even if the pair in between does not fit.
void TColorManager::SetSourceColorSpace(TPixelColorSpace value) {
  if (value != sourceColorSpace_) {
    sourceColorSpace_ = value;
    settingsDirty_ = true;
  }
}

void TColorManager::SetTargetColorSpace(TPixelColorSpace value) {
  if (value != targetColorSpace_) {
    targetColorSpace_ = value;
    settingsDirty_ = true;
  }
}

// Any index other than 0 means the target. One sample of 5 to 7 bits, or two samples of any depth,
// has no matching format and gives pfCustom; one sample of 9 to 16 bits still gives pf8bit.
TPixelFormat TColorManager::GetBitmapFormat(int index) const {
  uint8_t samples = index == 0 ? sourceSampleCount_ : targetSampleCount_;
  uint8_t bits = index == 0 ? sourceSampleBits_ : targetSampleBits_;
  switch (samples) {
    case 1:
      if (bits == 1) return pf1bit;
      if (bits >= 2 && bits <= 4) return pf4bit;
      if (bits >= 8 && bits <= 16) return pf8bit;
      return pfCustom;
    case 3:
      return bits >= 1 && bits <= 5 ? pf15bit : pf24bit;
    case 4:
      return bits >= 8 ? pf32bit : pfCustom;
    default:
      return pfCustom;
  }
}

// The sample bit setters do not rebuild the table, so call this after them.
void TColorManager::ConfigureGamma(float fileValue, float screenValue) {
  fileGamma_ = fileValue > 0 ? fileValue : 1.0f;
  screenGamma_ = screenValue > 0 ? screenValue : 2.2f;
  // File gamma 1.0 and screen gamma 2.2 give about 0.4545; an exponent below 1 brightens the
  // middle tones.
  const float exponent = 1.0f / (fileGamma_ * screenGamma_);
  // The table holds 256 entries; a wider input range could never be looked
  // up and is cut to the table.
  uint32_t inputTop = sourceSampleBits_ >= 8 ? 255u : (1u << targetSampleBits_) - 1;
  if (inputTop > 255) inputTop = 255;
  const uint32_t outputTop = targetSampleBits_ >= 8 ? 255u : (1u << targetSampleBits_) - 1;
  for (uint32_t i = 0; i <= inputTop; ++i) {
    // With 8 bits on both sides and the default gammas, entry 128 becomes 186, while 0 and 255 map
    // to themselves.
    double v = std::pow(static_cast<double>(i) / inputTop, static_cast<double>(exponent)) * outputTop;
    gammaLookup_[i] = static_cast<uint8_t>(std::nearbyint(v));
  }
}

void TColorManager::ConfigureYCbCr(std::initializer_list<float> weights, uint8_t stepX, uint8_t stepY) {
  size_t i = 0;
  for (float w : weights) {
    // A fourth or later weight is ignored.
    if (i >= lumaWeights_.size()) break;
    lumaWeights_[i++] = w;
  }
  auto validStep = [](uint8_t s) { return s == 1 || s == 2 || s == 4; };
  if (!validStep(stepX) || !validStep(stepY)) RaiseConversionError(texts::kBadSubsampling);
  // Chroma may be thinned more across than down, not the reverse: steps 4 and 2 pass, 1 and 2
  // raise. The steps are stored only after both checks.
  if (stepX < stepY) RaiseConversionError(texts::kVerticalSubsampling);
  chromaStepX_ = stepX;
  chromaStepY_ = stepY;
}

// The routine is chosen on the first row after a change and reused for the rows that follow.
void TColorManager::ConvertScanline(RowSources sources, void* target, uint32_t count, uint8_t mask) {
  if (settingsDirty_) SelectRowConverter();
  // An unsupported pair leaves the pointer null with the settings marked as prepared, so further
  // rows raise here without a new choice.
  if (rowConverter_ == nullptr) RaiseConversionError(texts::kNoConversion);
  // Only the first source is checked for null; ThreeColorRow checks the other planes itself.
  if (sources.empty() || sources[0] == nullptr) RaiseConversionError(texts::kNoConversion);
  (this->*rowConverter_)(sources, static_cast<uint8_t*>(target), count, mask);
}

namespace {

// Gray with alpha counts on the source side only, because GrayRow can skip the alpha but no
// routine writes it beside gray.
bool IsIndexLike(TPixelColorSpace space, bool source) {
  if (space == pcsIndexed || space == pcsGray) return true;
  return source && space == pcsGrayAlpha;
}

bool HasAlpha(TPixelColorSpace space) {
  return space == pcsGrayAlpha || space == pcsRGBA || space == pcsBGRA;
}

bool IsRgbOrder(TPixelColorSpace space) { return space == pcsRGB || space == pcsRGBA; }
bool IsBgrOrder(TPixelColorSpace space) { return space == pcsBGR || space == pcsBGRA; }

}  // namespace

void TColorManager::SelectRowConverter() {
  // Cleared first so that a raise below cannot leave the routine of an earlier pair in use. The
  // settings then stay dirty and the next row tries again.
  rowConverter_ = nullptr;
  if (IsIndexLike(sourceColorSpace_, true) != IsIndexLike(targetColorSpace_, false))
    RaiseConversionError(texts::kIndexedMismatch);

  // Only the alpha bit follows the colour space; the flags set by the reader are kept.
  sourceFlags_ = HasAlpha(sourceColorSpace_) ? (sourceFlags_ | sfAlpha) : (sourceFlags_ & ~sfAlpha);
  targetFlags_ = HasAlpha(targetColorSpace_) ? (targetFlags_ | sfAlpha) : (targetFlags_ & ~sfAlpha);

  const bool source16 = sourceSampleBits_ == 16;
  const bool target16 = targetSampleBits_ == 16;
  const TPixelColorSpace target = targetColorSpace_;
  // The choice separates 16 bits from everything else. The index, gray and RGB routines check the
  // exact depth themselves, so a routine chosen here may still raise.
  switch (sourceColorSpace_) {
    case pcsIndexed:
      if (source16 && target16) rowConverter_ = &TColorManager::WordIndexRow;
      else if (source16) rowConverter_ = &TColorManager::WordToPackedIndexRow;
      else if (target16) rowConverter_ = &TColorManager::PackedToWordIndexRow;
      else rowConverter_ = &TColorManager::PackedIndexRow;
      break;
    case pcsGray:
      // Depths below 16 on both sides are scaled as packed fields. With 16 bits on one side the
      // other needs at least 8, so 4-bit gray to 16 bits finds no routine.
      if (!source16 && !target16) rowConverter_ = &TColorManager::PackedIndexRow;
      else if (sourceSampleBits_ >= 8 && targetSampleBits_ >= 8) rowConverter_ = &TColorManager::GrayRow;
      break;
    case pcsGrayAlpha:
      if ((sourceSampleBits_ == 8 || source16) && (targetSampleBits_ == 8 || target16))
        rowConverter_ = &TColorManager::GrayRow;
      break;
    case pcsRGB:
    case pcsRGBA:
      // Alpha does not affect the choice: RGB to RGBA also takes SameOrderRow, which reads the
      // alpha flags set above.
      if (IsRgbOrder(target)) rowConverter_ = &TColorManager::SameOrderRow;
      else if (IsBgrOrder(target)) rowConverter_ = &TColorManager::SwappedOrderRow;
      break;
    case pcsBGR:
    case pcsBGRA:
      if (IsRgbOrder(target)) rowConverter_ = &TColorManager::SwappedOrderRow;
      else if (IsBgrOrder(target)) rowConverter_ = &TColorManager::SameOrderRow;
      break;
    case pcsCMYK:
      if (IsRgbOrder(target)) rowConverter_ = &TColorManager::CmykToRgbRow;
      else if (IsBgrOrder(target)) rowConverter_ = &TColorManager::CmykToBgrRow;
      break;
    case pcsLab:
      if (IsRgbOrder(target)) rowConverter_ = &TColorManager::LabToRgbRow;
      else if (IsBgrOrder(target)) rowConverter_ = &TColorManager::LabToBgrRow;
      break;
    case pcsYCbCr:
    case pcsPhotoYCC:
      // The tables are built once per choice of routine rather than once per row.
      BuildChromaTables();
      if (IsRgbOrder(target)) rowConverter_ = &TColorManager::YccToRgbRow;
      else if (IsBgrOrder(target)) rowConverter_ = &TColorManager::YccToBgrRow;
      break;
    case pcsUnknown:
    case pcsCMY:
      break;
  }
  settingsDirty_ = false;
}

}  // namespace qym::imaging
