// Row routines from CMYK, CIE L*a*b*, YCbCr and PhotoYCC to red-green-blue
// and blue-green-red rows, and the chroma tables of the two luma-chroma
// spaces. None applies gamma; 16-bit samples are in the machine's order.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/color_manager.h"
#include "imaging/sample_words.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

namespace {

// Drops the fraction, so callers round first. The test is written as "not greater than zero" so
// that NaN also gives 0 and never reaches the cast.
inline uint16_t ClampToWord(double v) {
  if (!(v > 0)) return 0;
  if (v > 65535) return 65535;
  return static_cast<uint16_t>(v);
}

// Rounds to the nearest integer, halves to even, and clamps to a byte.
inline uint8_t RoundToByte(double v) {
  // The range is cut before the cast because a double outside int32_t has no defined conversion;
  // NaN fails this test too and gives 0.
  if (!(v > -1)) return 0;
  if (v > 256) return 255;
  return ClampToByte(static_cast<int32_t>(std::nearbyint(v)));
}

// Writes one converted pixel of 8-bit values into an 8- or 16-bit target.
inline void PutPixel(uint8_t* t, bool target16, bool blueFirst, uint8_t red, uint8_t green, uint8_t blue) {
  const uint8_t first = blueFirst ? blue : red;
  const uint8_t last = blueFirst ? red : blue;
  if (target16) {
    // Scaling by 65535/255 multiplies by 257, so 255 fills the whole word range.
    StoreWord(t, ScaleWord(first, 65535, 255));
    StoreWord(t + 2, ScaleWord(green, 65535, 255));
    StoreWord(t + 4, ScaleWord(last, 65535, 255));
  } else {
    t[0] = first;
    t[1] = green;
    t[2] = last;
  }
}

// Stores the words as given, without the widening PutPixel does for a 16-bit target; six bytes at
// t are written.
inline void PutWords(uint8_t* t, bool blueFirst, uint16_t red, uint16_t green, uint16_t blue) {
  StoreWord(t, blueFirst ? blue : red);
  StoreWord(t + 2, green);
  StoreWord(t + 4, blueFirst ? red : blue);
}

// Walks the sources of a row: planar (one pointer per sample) or interleaved.
class SampleCursor {
 public:
  // Planar rows need at least `samples` pointers; an interleaved row uses sources[0] alone. At
  // most four samples fit in p_, and the buffers stay the caller's.
  SampleCursor(RowSources sources, bool planar, int samples, int bytesPerSample)
      : planar_(planar), samples_(samples), bytes_(bytesPerSample) {
    for (int i = 0; i < samples; ++i)
      p_[i] = planar ? static_cast<const uint8_t*>(sources[i])
                     : static_cast<const uint8_t*>(sources[0]) + i * bytesPerSample;
  }
  unsigned Get(int i) const { return bytes_ == 1 ? *p_[i] : LoadWord(p_[i]); }
  void Next() {
    // Planar pointers move by one sample, interleaved ones by a whole pixel: for three 16-bit
    // samples that is 2 bytes against 6.
    const int step = planar_ ? bytes_ : bytes_ * samples_;
    for (int i = 0; i < samples_; ++i) p_[i] += step;
  }

 private:
  const uint8_t* p_[4] = {};
  bool planar_;
  int samples_;
  int bytes_;
};

}  // namespace

void TColorManager::CmykToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  CmykRow(sources, target, count, mask, true);
}

void TColorManager::CmykToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  CmykRow(sources, target, count, mask, false);
}

// The source advances only for pixels whose mask bit is set, while the target advances for all
// `count` pixels. The source row therefore holds just the selected pixels, packed together, and
// the skipped target pixels keep their old contents. Unsupported sample sizes raise before
// anything is written.
void TColorManager::CmykRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst) {
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  if ((sb != 8 && sb != 16) || (tb != 8 && tb != 16)) RaiseConversionError(texts::kNoConversion);
  // Exactly four pointers mean planar; any other number is read as interleaved from the first
  // pointer.
  const bool planar = sources.size() == 4;
  if (planar)
    for (auto* p : sources)
      if (p == nullptr) RaiseConversionError(texts::kNoConversion);
  const bool target16 = tb == 16;
  // Room for alpha is stepped over but not filled: a 16-bit target with sfAlpha steps 8 bytes and
  // has 6 written.
  const int tStep = ((targetFlags_ & sfAlpha) ? 4 : 3) * (tb / 8);
  SampleCursor s(sources, planar, 4, sb / 8);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += tStep) {
    if (mask & bit) {
      const unsigned k = s.Get(3);
      if (sb == 8) {
        uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
          const unsigned x = s.Get(c);
          // Equals (255 - x)(255 - k) / 255: x = 100 and k = 51 give 255 - 100 - 51 + 20 = 124.
          // The unsigned difference wraps when x + k exceeds 255, and adding the product undoes
          // the wrap.
          rgb[c] = ClampToByte(static_cast<int32_t>(255 - x - k + ScaleWord(x, k, 255)));
        }
        PutPixel(target, target16, blueFirst, rgb[0], rgb[1], rgb[2]);
      } else {
        uint32_t u[3];
        for (int c = 0; c < 3; ++c) {
          const unsigned x = s.Get(c);
          // Total ink is x + k less their overlap, the complement of the 8-bit formula, and is
          // inverted when stored. The limit keeps 65535 - u from wrapping.
          u[c] = std::min<uint32_t>(65535, x + k - ScaleWord(x, k, 65535));
        }
        if (target16) {
          PutWords(target, blueFirst, static_cast<uint16_t>(65535 - u[0]), static_cast<uint16_t>(65535 - u[1]),
                   static_cast<uint16_t>(65535 - u[2]));
        } else {
          PutPixel(target, false, blueFirst, ClampToByte(255 - ScaleWord(u[0], 255, 65535)),
                   ClampToByte(255 - ScaleWord(u[1], 255, 65535)), ClampToByte(255 - ScaleWord(u[2], 255, 65535)));
        }
      }
      s.Next();
    }
    bit = RotateMaskBit(bit);
  }
}

void TColorManager::LabToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  LabRow(sources, target, count, mask, true);
}

void TColorManager::LabToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  LabRow(sources, target, count, mask, false);
}

// Turns Lab into XYZ relative to the white point, where white is 1 for x, y and z, then into
// linear RGB by a fixed matrix. The mask works as in CmykRow, but here more than one pointer
// already means planar.
void TColorManager::LabRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst) {
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  if ((sb != 8 && sb != 16) || (tb != 8 && tb != 16)) RaiseConversionError(texts::kNoConversion);
  const bool planar = sources.size() > 1;
  if (planar && (sources.size() < 3 || !sources[1] || !sources[2])) RaiseConversionError(texts::kNoConversion);
  const bool lightness255 = (sourceFlags_ & sfLightness255) != 0;
  const bool chromaBias = (sourceFlags_ & sfChromaBias) != 0;
  const int tStep = ((targetFlags_ & sfAlpha) ? 4 : 3) * (tb / 8);
  SampleCursor s(sources, planar, 3, sb / 8);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += tStep) {
    if (mask & bit) {
      long double l = s.Get(0);
      // The formulas want lightness from 0 to 100, so a full-scale 255 becomes 255 / 2.55 = 100.
      if (lightness255) l = l / 2.55L;
      long double a, b;
      if (chromaBias) {
        a = static_cast<long double>(static_cast<int>(s.Get(1)) - 128);
        b = static_cast<long double>(static_cast<int>(s.Get(2)) - 128);
      } else {
        // Without the bias, chroma is a two's complement byte: 0xFF reads as -1 and 0x80 as -128.
        a = static_cast<int8_t>(s.Get(1) & 0xFF);
        b = static_cast<int8_t>(s.Get(2) & 0xFF);
      }
      long double x, y, z;
      // Near black a straight line replaces the cube. At l = 7.9996 both branches give y of about
      // 0.008856, so neutral tones show no step there.
      if (l < 7.9996L) {
        y = l / 903.3L;
        x = y + a / 3893.5L;
        z = y - b / 1557.4L;
      } else {
        // Lightness 100 with a = b = 0 gives t = 1 and x = y = z = 1. The red factors then sum to
        // 0.999, and 254.745 rounds to 255, so white stays white.
        const long double t = (l + 16) / 116;
        y = t * t * t;
        const long double tx = t + a / 500;
        const long double tz = t - b / 200;
        x = tx * tx * tx;
        z = tz * tz * tz;
      }
      const uint8_t blue = RoundToByte(static_cast<double>(255 * (0.099L * x - 0.198L * y + 1.099L * z)));
      const uint8_t green = RoundToByte(static_cast<double>(255 * (-0.952L * x + 1.893L * y + 0.059L * z)));
      const uint8_t red = RoundToByte(static_cast<double>(255 * (2.998L * x - 1.458L * y - 0.541L * z)));
      if (tb == 16 && sb == 16)
        PutWords(target, blueFirst, red, green, blue);  // the clamped byte itself, not widened
      else
        PutPixel(target, tb == 16, blueFirst, red, green, blue);
      s.Next();
    }
    bit = RotateMaskBit(bit);
  }
}

void TColorManager::BuildChromaTables() {
  const float lr = lumaWeights_[0];
  const float lg = lumaWeights_[1];
  const float lb = lumaWeights_[2];
  const float crR = 2 - 2 * lr;
  const float cbB = 2 - 2 * lb;
  // A zero green weight would divide by zero; green then takes no chroma.
  const float crG = lg != 0 ? lr * crR / lg : 0.0f;
  const float cbG = lg != 0 ? lb * cbB / lg : 0.0f;
  redFromCr_.assign(256, 0);
  blueFromCb_.assign(256, 0);
  greenFromCr_.assign(256, 0);
  greenFromCb_.assign(256, 0);
  const bool ycbcr = sourceColorSpace_ == pcsYCbCr;
  // The bound keeps the cast defined and lets YccRow add a luma value and two entries without
  // overflowing int32_t.
  auto roundClamped = [](double v) {
    v = std::clamp(v, -1e6, 1e6);
    return static_cast<int32_t>(std::nearbyint(v));
  };
  for (int i = 0; i < 256; ++i) {
    // Subtracts the chroma value that means no colour. With the weights above, a YCbCr Cr of 200
    // gives dr = 72 and a red entry of 101.
    const int dr = ycbcr ? i - 128 : i - 137;
    const int db = ycbcr ? i - 128 : i - 156;
    redFromCr_[i] = roundClamped(static_cast<double>(crR) * dr);
    blueFromCb_[i] = roundClamped(static_cast<double>(cbB) * db);
    // Stored negated so that the row code can add every entry; the same Cr of 200 gives -51.
    greenFromCr_[i] = -roundClamped(static_cast<double>(crG) * dr);
    greenFromCb_[i] = -roundClamped(static_cast<double>(cbG) * db);
  }
}

void TColorManager::YccToBgrRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  YccRow(sources, target, count, mask, true);
}

void TColorManager::YccToRgbRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  YccRow(sources, target, count, mask, false);
}

void TColorManager::YccRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask, bool blueFirst) {
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  if ((sb != 8 && sb != 16) || (tb != 8 && tb != 16)) RaiseConversionError(texts::kNoConversion);
  // Built on first need and reused while they hold 256 entries, so new luma weights or another
  // source space count only after a rebuild.
  if (redFromCr_.size() != 256) BuildChromaTables();
  const bool planar = sources.size() > 1;
  if (planar && (sources.size() < 3 || !sources[1] || !sources[2])) RaiseConversionError(texts::kNoConversion);
  const int tStep = ((targetFlags_ & sfAlpha) ? 4 : 3) * (tb / 8);
  const int32_t* redCr = redFromCr_.data();
  const int32_t* blueCb = blueFromCb_.data();
  const int32_t* greenCr = greenFromCr_.data();
  const int32_t* greenCb = greenFromCb_.data();
  SampleCursor s(sources, planar, 3, sb / 8);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += tStep) {
    if (mask & bit) {
      unsigned y = s.Get(0), cb = s.Get(1), cr = s.Get(2);
      if (sb == 16 && tb == 16) {
        // 35209 and 40092 are the neutral points 137 and 156 times 257. Samples at both leave
        // every channel at 1.3584 * y, so y = 30000 gives 40752.
        const float yf = static_cast<float>(y) * 1.3584f;
        const float bf = static_cast<float>(cb) - 40092.0f;
        const float rf = static_cast<float>(cr) - 35209.0f;
        PutWords(target, blueFirst, ClampToWord(std::nearbyint(yf + 1.8215f * rf)),
                 ClampToWord(std::nearbyint(yf - 0.9271435f * rf - 0.4302726f * bf)),
                 ClampToWord(std::nearbyint(yf + 2.2179f * bf)));
      } else {
        if (sb == 16) {
          // Chroma has to come down to 0 to 255 before it indexes the 256-entry tables.
          y = ScaleWord(y, 255, 65535);
          cb = ScaleWord(cb, 255, 65535);
          cr = ScaleWord(cr, 255, 65535);
        }
        const int32_t yi = static_cast<int32_t>(y);
        // With the example weights, y = 100, cb = 128 and cr = 200 give red 201, green 49 and blue
        // 100.
        PutPixel(target, tb == 16, blueFirst, ClampToByte(yi + redCr[cr]),
                 ClampToByte(yi + greenCb[cb] + greenCr[cr]), ClampToByte(yi + blueCb[cb]));
      }
      s.Next();
    }
    bit = RotateMaskBit(bit);
  }
}

}  // namespace qym::imaging
