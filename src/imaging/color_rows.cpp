// Row routines for palette indexes, gray levels and the two orders of red,
// green and blue, 1 to 16 bits per sample, planar or interleaved.
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Turns on the blocks that work in 16-byte registers. Without it the plain loops after those
// blocks convert the whole row.
#define QYM_ROWS_SSE2 1
#endif

#include "imaging/color_manager.h"
#include "imaging/sample_words.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

namespace {

// Fields of these widths never cross a byte boundary, which FieldReader and FieldWriter depend on:
// they move to the next byte when the shift is exactly 0. With 3 bits the shift would go 5, 2 and
// then wrap below zero.
bool IsPackedBits(uint8_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }

// Reads consecutive fields of `bits` bits, first field in the top bits.
class FieldReader {
 public:
  // For 2 bits the shift starts at 6 and the mask is 3, so the byte 0xB4 gives 2, 3, 1, 0.
  FieldReader(const uint8_t* p, unsigned bits) : p_(p), bits_(bits), shift_(8 - bits), mask_((1u << bits) - 1) {}
  unsigned Next() {
    unsigned v = (*p_ >> shift_) & mask_;
    // The pointer moves on after the last field of a byte, but the new byte is read only by the
    // next call, so reading exactly the fields of a row stays within it.
    if (shift_ == 0) {
      ++p_;
      shift_ = 8 - bits_;
    } else {
      shift_ -= bits_;
    }
    return v;
  }

 private:
  const uint8_t* p_;
  unsigned bits_;
  unsigned shift_;
  unsigned mask_;
};

// Visits the target fields of `bits` bits of a row, first in the top bits.
class FieldWriter {
 public:
  FieldWriter(uint8_t* p, unsigned bits) : p_(p), bits_(bits), shift_(8 - bits), mask_((1u << bits) - 1) {}
  // Replaces one field and keeps the other bits of the byte, so neighbouring pixels that the mask
  // leaves out survive. The position does not move; that is left to Advance, which callers run for
  // unselected pixels too.
  void Put(unsigned v) {
    *p_ = static_cast<uint8_t>((*p_ & ~(mask_ << shift_)) | ((v & mask_) << shift_));
  }
  void Advance() {
    if (shift_ == 0) {
      ++p_;
      shift_ = 8 - bits_;
    } else {
      shift_ -= bits_;
    }
  }

 private:
  uint8_t* p_;
  unsigned bits_;
  unsigned shift_;
  unsigned mask_;
};

}  // namespace

// --- three colour samples ------------------------------------------------------------

void TColorManager::SameOrderRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  ThreeColorRow<false>(sources, target, count, mask);
}

void TColorManager::SwappedOrderRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  ThreeColorRow<true>(sources, target, count, mask);
}

namespace {

// The settings that hold for a whole row, gathered once so that the loops need no access to the
// manager.
struct SampleRules {
  const uint8_t* gamma;  // nullptr: no gamma
  bool swap;
};

// Converts one colour sample from SB to TB bits, with the depth decided at compile time. The gamma
// table is indexed by a byte, so it is applied before widening and after narrowing.
template <int SB, int TB>
inline void ConvertColor(const uint8_t* s, uint8_t* t, const SampleRules& r) {
  if constexpr (SB == 8 && TB == 8) {
    *t = r.gamma ? r.gamma[*s] : *s;
  } else if constexpr (SB == 8 && TB == 16) {
    uint16_t v = r.gamma ? r.gamma[*s] : *s;
    // Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB, and 255 becomes
    // 65535, so the full range is reached.
    StoreWord(t, static_cast<uint16_t>(v * 257));
  } else if constexpr (SB == 16 && TB == 8) {
    uint16_t v = LoadWord(s);
    // The byte order must be put right before the division, which needs the real value.
    if (r.swap) v = SwapWord(v);
    // Undoes the widening by 257 exactly and rounds other values down: 65535 gives 255, 257 gives
    // 1 and 256 gives 0.
    uint8_t b = static_cast<uint8_t>(v / 257);
    *t = r.gamma ? r.gamma[b] : b;
  } else {
    uint16_t v = LoadWord(s);
    StoreWord(t, r.swap ? SwapWord(v) : v);
  }
}

template <int SB, int TB>
inline void ConvertAlpha(const uint8_t* s, uint8_t* t, const SampleRules& r) {
  // Alpha is coverage, not colour, so it skips the gamma table but still needs the byte swap.
  SampleRules plain{nullptr, r.swap};
  ConvertColor<SB, TB>(s, t, plain);
}

// The general loop for every mask, layout and alpha combination. Target positions advance for each
// pixel, source pointers only for selected ones, so the source must hold just the selected pixels,
// closely packed.
template <int SB, int TB, bool Swapped, bool Planar>
void ThreeColorLoop(const void* const* planes, uint8_t* target, uint32_t count, uint8_t mask,
                    bool sourceAlpha, bool targetAlpha, const SampleRules& rules) {
  constexpr int sBytes = SB / 8;
  constexpr int tBytes = TB / 8;
  // When only the target has alpha, its fourth sample keeps what the row held before; when only
  // the source has it, the sample is skipped.
  const bool copyAlpha = sourceAlpha && targetAlpha;
  const int sStep = (sourceAlpha ? 4 : 3) * sBytes;
  const int tStep = (targetAlpha ? 4 : 3) * tBytes;
  const uint8_t* s0 = static_cast<const uint8_t*>(planes[0]);
  const uint8_t* s1 = Planar ? static_cast<const uint8_t*>(planes[1]) : s0 + sBytes;
  const uint8_t* s2 = Planar ? static_cast<const uint8_t*>(planes[2]) : s0 + 2 * sBytes;
  // For interleaved pixels without alpha this points at the next pixel's first sample, which does
  // no harm because it is read only when copyAlpha is set.
  const uint8_t* s3 = Planar ? (sourceAlpha ? static_cast<const uint8_t*>(planes[3]) : nullptr) : s0 + 3 * sBytes;
  // Swapping is done by where samples are written: the first source sample goes to position 2 and
  // the third to position 0, while the middle one stays.
  constexpr int first = Swapped ? 2 : 0;
  constexpr int last = Swapped ? 0 : 2;
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += tStep) {
    if (mask & bit) {
      ConvertColor<SB, TB>(s0, target + first * tBytes, rules);
      ConvertColor<SB, TB>(s1, target + tBytes, rules);
      ConvertColor<SB, TB>(s2, target + last * tBytes, rules);
      if (copyAlpha) ConvertAlpha<SB, TB>(s3, target + 3 * tBytes, rules);
      // A plane holds one kind of sample, so each pointer moves by one sample; interleaved
      // pointers all move by a whole pixel, alpha included.
      if constexpr (Planar) {
        s0 += sBytes;
        s1 += sBytes;
        s2 += sBytes;
        if (sourceAlpha) s3 += sBytes;
      } else {
        s0 += sStep;
        s1 += sStep;
        s2 += sStep;
        s3 += sStep;
      }
    }
    bit = RotateMaskBit(bit);
  }
}

// Turns the planar flag into a template argument, so the loop does not test it for each pixel.
template <int SB, int TB, bool Swapped>
void ThreeColorDispatch(bool planar, const void* const* planes, uint8_t* target, uint32_t count, uint8_t mask,
                        bool sourceAlpha, bool targetAlpha, const SampleRules& rules) {
  if (planar)
    ThreeColorLoop<SB, TB, Swapped, true>(planes, target, count, mask, sourceAlpha, targetAlpha, rules);
  else
    ThreeColorLoop<SB, TB, Swapped, false>(planes, target, count, mask, sourceAlpha, targetAlpha, rules);
}

// The everyday case: 8-bit interleaved samples, every pixel, no gamma.
template <bool Swapped>
bool FastThreeColorRow(const uint8_t* s, uint8_t* t, uint32_t count, bool sourceAlpha, bool targetAlpha) {
  // A false result means that nothing has been written, and the caller can still run the general
  // loop on the same row. This happens whenever just one side has alpha.
  if (!Swapped) {
    if (sourceAlpha == targetAlpha) {
      std::memcpy(t, s, static_cast<size_t>(count) * (sourceAlpha ? 4 : 3));
      return true;
    }
    return false;
  }
  if (!sourceAlpha && !targetAlpha) {
    uint32_t i = 0;
#ifdef QYM_ROWS_SSE2
    // Five pixels (15 bytes) a step in one register: the first and third
    // byte of each pixel trade places by shifting the register two bytes
    // either way. Sixteen bytes are stored, the last one written over by the
    // next step; rows that overlap their target take the loop below.
    const size_t bytes = static_cast<size_t>(count) * 3;
    // The rows must be fully apart, since each step writes one byte beyond its five pixels and
    // could damage source bytes not yet read.
    if (t + bytes <= s || s + bytes <= t) {
      // The three masks pick the target bytes by their place in the pixel: middle keeps bytes 1,
      // 4, 7, 10 and 13, firsts takes 0, 3, 6, 9 and 12, thirds takes 2, 5, 8, 11 and 14. Byte 15
      // is in none of them and comes out as 0.
      const __m128i middle = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
      const __m128i firsts = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
      const __m128i thirds = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
      // Six pixels must remain although five are converted: 16 bytes are read and stored, one more
      // than five pixels hold. This also leaves at least one pixel for a later step or loop to
      // write over the stray byte. With 16 pixels, three steps convert 15 and the last goes to the
      // loops below.
      for (; i + 6 <= count; i += 5, s += 15, t += 15) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        // Shifting right by two bytes brings each third byte to the first position, and shifting
        // left brings each first byte to the third.
        const __m128i y = _mm_or_si128(_mm_and_si128(x, middle),
                                       _mm_or_si128(_mm_and_si128(_mm_srli_si128(x, 2), firsts),
                                                    _mm_and_si128(_mm_slli_si128(x, 2), thirds)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t), y);
      }
    }
#endif
    // Four pixels (12 bytes) at a time, byte order reversed within each pixel.
    for (; i + 4 <= count; i += 4, s += 12, t += 12) {
      // All 12 bytes are copied out before any is written, so a row converted in place comes out
      // right.
      uint8_t b[12];
      std::memcpy(b, s, 12);
      uint8_t o[12] = {b[2], b[1], b[0], b[5], b[4], b[3], b[8], b[7], b[6], b[11], b[10], b[9]};
      std::memcpy(t, o, 12);
    }
    for (; i < count; ++i, s += 3, t += 3) {
      uint8_t r = s[0], g = s[1], bl = s[2];
      t[0] = bl;
      t[1] = g;
      t[2] = r;
    }
    return true;
  }
  if (sourceAlpha && targetAlpha) {
    for (uint32_t i = 0; i < count; ++i, s += 4, t += 4) {
      uint32_t v;
      std::memcpy(&v, s, 4);
      // Bytes 1 and 3 (green and alpha) stay, bytes 0 and 2 trade places. On a little-endian
      // machine the bytes 10 20 30 40 (hex) load as 0x40302010, become 0x40102030 and are stored
      // as 30 20 10 40.
      v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
      std::memcpy(t, &v, 4);
    }
    return true;
  }
  return false;
}

// 16-bit interleaved samples to 8 bits, every pixel, no gamma: each sample
// narrowed by value div 257.
template <bool Swapped, bool SwapBytes>
void NarrowThreeColorLoop(const uint8_t* s, uint8_t* t, uint32_t count, int sStep, int tStep) {
  constexpr int first = Swapped ? 2 : 0;
  constexpr int last = Swapped ? 0 : 2;
  // The one-sample form, used for pixels the register block does not take and for rows with alpha
  // on either side.
  auto narrow = [](const uint8_t* p) {
    uint16_t v = LoadWord(p);
    if constexpr (SwapBytes) v = SwapWord(v);
    return static_cast<uint8_t>(v / 257);
  };
  uint32_t i = 0;
#ifdef QYM_ROWS_SSE2
  // Pixels without alpha, five (15 samples) a step: the samples narrowed
  // eight at a time in 16-bit lanes (value div 257 is the high word of
  // value * 0xFF01, shifted right by 8, for every 16-bit value), packed to
  // bytes, and the first and third byte of each pixel traded as in
  // FastThreeColorRow. Sixteen bytes are stored, the last one written over
  // by the next step; 32 bytes are read, within the pixel after the five.
  // Rows that overlap their target take the loop below.
  const size_t bytes = static_cast<size_t>(count) * 6;
  // The steps of 6 and 3 bytes mean no alpha on either side. The overlap test uses the source
  // length for both rows; the target needs only half of it, so the test is stricter than necessary
  // on that side.
  if (sStep == 6 && tStep == 3 && (t + bytes <= s || s + bytes <= t)) {
    const __m128i factor = _mm_set1_epi16(static_cast<short>(0xFF01));
    auto narrow8 = [&](const uint8_t* p) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Each 16-bit lane has its two bytes exchanged by combining a left and a right shift of 8.
      if constexpr (SwapBytes) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
      // For 257 the product with 0xFF01 is 16777217, whose high word 256 shifted by 8 gives 1; for
      // 256 the high word is 255 and the result 0, the same as the division.
      return _mm_srli_epi16(_mm_mulhi_epu16(v, factor), 8);
    };
    const __m128i middle = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i firsts = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
    const __m128i thirds = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    // Five pixels are 30 source bytes but 32 are read, the last two being the first sample of the
    // sixth pixel, so six pixels must remain.
    for (; i + 6 <= count; i += 5, s += 30, t += 15) {
      // The lanes hold 0 to 255 at this point, so the saturating pack changes no value.
      __m128i x = _mm_packus_epi16(narrow8(s), narrow8(s + 16));
      if constexpr (Swapped)
        x = _mm_or_si128(_mm_and_si128(x, middle), _mm_or_si128(_mm_and_si128(_mm_srli_si128(x, 2), firsts),
                                                                _mm_and_si128(_mm_slli_si128(x, 2), thirds)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t), x);
    }
  }
#endif
  for (; i < count; ++i, s += sStep, t += tStep) {
    // The samples lie 2 bytes apart; an alpha sample after them is passed over by sStep, and a
    // target alpha byte by tStep.
    t[first] = narrow(s);
    t[1] = narrow(s + 2);
    t[last] = narrow(s + 4);
  }
}

template <bool Swapped>
void NarrowThreeColorRow(const uint8_t* s, uint8_t* t, uint32_t count, bool sourceAlpha, bool targetAlpha,
                         bool swapBytes) {
  const int sStep = sourceAlpha ? 8 : 6;
  const int tStep = targetAlpha ? 4 : 3;
  if (swapBytes) NarrowThreeColorLoop<Swapped, true>(s, t, count, sStep, tStep);
  else NarrowThreeColorLoop<Swapped, false>(s, t, count, sStep, tStep);
  // The loop above took its pointers by value, so s and t still stand at the start of the row.
  // Alpha is the fourth sample, at byte 6 of each 8-byte source pixel and byte 3 of each 4-byte
  // target pixel.
  if (sourceAlpha && targetAlpha) {
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v = LoadWord(s + 8 * size_t{i} + 6);
      if (swapBytes) v = SwapWord(v);
      t[4 * size_t{i} + 3] = static_cast<uint8_t>(v / 257);
    }
  }
}

}  // namespace

// Checks the layout and depth, then tries the quick routines, which need interleaved samples, a
// full mask and no gamma. Everything else goes to the general loop.
template <bool Swapped>
void TColorManager::ThreeColorRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const bool sourceAlpha = (sourceFlags_ & sfAlpha) != 0;
  const bool targetAlpha = (targetFlags_ & sfAlpha) != 0;
  // More than one source pointer means planes; a single one means interleaved samples.
  const bool planar = sources.size() > 1;
  if (planar) {
    // ConvertScanline has checked only the first pointer. An alpha plane is required whenever the
    // source has alpha, even if the target drops it.
    const size_t needed = sourceAlpha ? 4 : 3;
    if (sources.size() < needed) RaiseConversionError(texts::kNoConversion);
    for (size_t i = 0; i < needed; ++i)
      if (sources[i] == nullptr) RaiseConversionError(texts::kNoConversion);
  }
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  if ((sb != 8 && sb != 16) || (tb != 8 && tb != 16)) RaiseConversionError(texts::kNoConversion);

  const bool gamma = (targetFlags_ & sfGamma) != 0;
  const SampleRules rules{gamma ? gammaLookup_.data() : nullptr, (sourceFlags_ & sfSwapBytes) != 0};
  const void* const* planes = sources.data();

  // The call comes last in the condition, so it runs only when the other tests hold, and a false
  // result falls through to the general loop with the target untouched.
  if (sb == 8 && tb == 8 && !planar && mask == 0xFF && !gamma &&
      FastThreeColorRow<Swapped>(static_cast<const uint8_t*>(planes[0]), target, count, sourceAlpha, targetAlpha))
    return;

  if (sb == 16 && tb == 8 && !planar && mask == 0xFF && !gamma) {
    NarrowThreeColorRow<Swapped>(static_cast<const uint8_t*>(planes[0]), target, count, sourceAlpha, targetAlpha,
                                 rules.swap);
    return;
  }

  // One of four depth pairs is picked once per row; the check above rules out depths other than 8
  // and 16.
  if (sb == 8 && tb == 8)
    ThreeColorDispatch<8, 8, Swapped>(planar, planes, target, count, mask, sourceAlpha, targetAlpha, rules);
  else if (sb == 8)
    ThreeColorDispatch<8, 16, Swapped>(planar, planes, target, count, mask, sourceAlpha, targetAlpha, rules);
  else if (tb == 8)
    ThreeColorDispatch<16, 8, Swapped>(planar, planes, target, count, mask, sourceAlpha, targetAlpha, rules);
  else
    ThreeColorDispatch<16, 16, Swapped>(planar, planes, target, count, mask, sourceAlpha, targetAlpha, rules);
}

// The header only declares the template, so both versions are generated here, where its body is
// known.
template void TColorManager::ThreeColorRow<false>(RowSources, uint8_t*, uint32_t, uint8_t);
template void TColorManager::ThreeColorRow<true>(RowSources, uint8_t*, uint32_t, uint8_t);

// --- gray with or without alpha ------------------------------------------------------

void TColorManager::GrayRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  // SelectRowConverter may send depths between 8 and 16, such as 12, which are refused here.
  if ((sb != 8 && sb != 16) || (tb != 8 && tb != 16)) RaiseConversionError(texts::kNoConversion);
  const bool swap = (sourceFlags_ & sfSwapBytes) != 0;
  const int sBytes = sb / 8;
  const int tBytes = tb / 8;
  // Source alpha is stepped over and not written: 16-bit gray with alpha moves 4 bytes per pixel,
  // of which the first 2 are used.
  const int sStep = ((sourceFlags_ & sfAlpha) ? 2 : 1) * sBytes;
  const uint8_t* s = static_cast<const uint8_t*>(sources[0]);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += tBytes) {
    if (mask & bit) {
      if (sb == 8 && tb == 8) {
        *target = *s;
      } else if (sb == 8) {
        StoreWord(target, static_cast<uint16_t>(*s * 257));
      } else {
        uint16_t v = LoadWord(s);
        if (swap) v = SwapWord(v);
        // Uses the same factor of 257 as the colour rows, so gray widened to 16 bits and narrowed
        // again returns to its old value.
        if (tb == 8) *target = static_cast<uint8_t>(v / 257);
        else StoreWord(target, v);
      }
      s += sStep;
    }
    bit = RotateMaskBit(bit);
  }
}

// --- palette indexes and packed gray ---------------------------------------------------

void TColorManager::PackedIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const uint8_t sb = sourceSampleBits_;
  const uint8_t tb = targetSampleBits_;
  if (!IsPackedBits(sb) || !IsPackedBits(tb)) RaiseConversionError(texts::kNoConversion);
  const uint8_t* s = static_cast<const uint8_t*>(sources[0]);
  // Equal depths need no scaling and the packed bytes are copied whole, rounded up: 10 pixels of 1
  // bit take 2 bytes. The unused bits of the last byte are copied along.
  if (sb == tb && mask == 0xFF) {
    std::memcpy(target, s, (static_cast<size_t>(count) * sb + 7) / 8);
    return;
  }
  const unsigned sourceTop = (1u << sb) - 1;
  const unsigned targetTop = (1u << tb) - 1;
  // Reached only with a partial mask, since the copy above handles full ones.
  if (sb == 8 && tb == 8) {
    uint8_t bit = 0x80;
    for (uint32_t i = 0; i < count; ++i) {
      if (mask & bit) target[i] = *s++;
      bit = RotateMaskBit(bit);
    }
    return;
  }
  FieldReader reader(s, sb);
  FieldWriter writer(target, tb);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i) {
    // Values are stretched to the target range: 2 of 3 in 2 bits becomes 10 of 15 in 4 bits.
    // Shrinking rounds down, so from 4 bits to 1 only 15 gives 1. The reader is called for
    // selected pixels only, while the writer moves on for each one.
    if (mask & bit) writer.Put(ScaleWord(reader.Next(), targetTop, sourceTop));
    writer.Advance();
    bit = RotateMaskBit(bit);
  }
}

void TColorManager::WordIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const uint8_t* s = static_cast<const uint8_t*>(sources[0]);
  const bool swap = (sourceFlags_ & sfSwapBytes) != 0;
  // Without a swap or a partial mask the row is a plain copy of 2 bytes per index.
  if (!swap && mask == 0xFF) {
    std::memcpy(target, s, static_cast<size_t>(count) * 2);
    return;
  }
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += 2) {
    if (mask & bit) {
      uint16_t v = LoadWord(s);
      StoreWord(target, swap ? SwapWord(v) : v);
      s += 2;
    }
    bit = RotateMaskBit(bit);
  }
}

void TColorManager::WordToPackedIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const uint8_t tb = targetSampleBits_;
  if (!IsPackedBits(tb)) RaiseConversionError(texts::kNoConversion);
  const uint8_t* s = static_cast<const uint8_t*>(sources[0]);
  const bool swap = (sourceFlags_ & sfSwapBytes) != 0;
  const unsigned targetTop = (1u << tb) - 1;
  FieldWriter writer(target, tb);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i) {
    if (mask & bit) {
      uint16_t v = LoadWord(s);
      if (swap) v = SwapWord(v);
      // The top value 65535 maps to the top of the target range, and 40000 becomes 9 in 4 bits.
      // The largest product, 65535 * 255, fits the 32 bits ScaleWord works in.
      writer.Put(ScaleWord(v, targetTop, 65535));
      s += 2;
    }
    writer.Advance();
    bit = RotateMaskBit(bit);
  }
}

void TColorManager::PackedToWordIndexRow(RowSources sources, uint8_t* target, uint32_t count, uint8_t mask) {
  const uint8_t sb = sourceSampleBits_;
  if (!IsPackedBits(sb)) RaiseConversionError(texts::kNoConversion);
  const bool swap = (sourceFlags_ & sfSwapBytes) != 0;
  const unsigned sourceTop = (1u << sb) - 1;
  FieldReader reader(static_cast<const uint8_t*>(sources[0]), sb);
  uint8_t bit = 0x80;
  for (uint32_t i = 0; i < count; ++i, target += 2) {
    if (mask & bit) {
      // The highest field value reaches 65535 at every depth; a 2-bit 1 becomes 21845.
      uint16_t v = ScaleWord(reader.Next(), 65535, sourceTop);
      StoreWord(target, swap ? SwapWord(v) : v);
    }
    bit = RotateMaskBit(bit);
  }
}

}  // namespace qym::imaging
