#include "imaging/png_filters.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QYM_PNG_SSE2 1
#endif

namespace qym::imaging {

namespace {

inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

#ifdef QYM_PNG_SSE2
// Three- and four-byte pixels: one pixel per step in 16-bit lanes, since each
// pixel depends on the one to its left. Pixels are loaded four bytes at a
// time and only their own bytes stored, so the load of the next pixel never
// waits for a store that overlaps it. The last pixel of a row is loaded
// byte-exactly so nothing past the row is read.
inline __m128i Widen(uint32_t v) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128()); }
inline uint32_t Narrow(__m128i v) { return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))); }

inline uint32_t Load4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint32_t LoadTail(const uint8_t* p, size_t bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}

// Runs `step(x, b)` -> new pixel over the row, x the raw pixel, b the one above.
template <size_t Bpp, typename Step>
inline void PixelLoop(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n, Step step) {
  size_t i = 0;
  for (; i + 4 <= n; i += Bpp) {
    const uint32_t out = Narrow(step(Widen(Load4(row + i)), Widen(Load4(prior + i))));
    std::memcpy(row + i, &out, Bpp);
  }
  if (i + Bpp <= n) {
    const uint32_t out = Narrow(step(Widen(LoadTail(row + i, Bpp)), Widen(LoadTail(prior + i, Bpp))));
    std::memcpy(row + i, &out, Bpp);
  }
}

// Six- and eight-byte pixels (16-bit samples) the same way, eight bytes at a
// time; only the pixel's own bytes are stored, so the load of the next pixel
// never waits for a store that overlaps it. Bytes after the last whole pixel
// are left as they are.
inline __m128i Widen8(uint64_t v) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v)), _mm_setzero_si128());
}
inline uint64_t Narrow8(__m128i v) {
  uint64_t out;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&out), _mm_packus_epi16(v, v));
  return out;
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t LoadTail8(const uint8_t* p, size_t bytes) {
  uint64_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}

template <size_t Bpp, typename Step>
inline void WidePixelLoop(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n, Step step) {
  size_t i = 0;
  for (; i + 8 <= n; i += Bpp) {
    const uint64_t out = Narrow8(step(Widen8(Load8(row + i)), Widen8(Load8(prior + i))));
    std::memcpy(row + i, &out, Bpp);
  }
  if (i + Bpp <= n) {
    const uint64_t out = Narrow8(step(Widen8(LoadTail8(row + i, Bpp)), Widen8(LoadTail8(prior + i, Bpp))));
    std::memcpy(row + i, &out, Bpp);
  }
}

// Each pixel waits on the one to its left (a), so the step is laid out to
// keep that wait short: pa = |b - c| and the raw pixel's sum with b and
// with c need no a, and the new pixel is picked among the three sums
// ((x + a), (x + b), (x + c), each taken to a byte) rather than the
// predictor picked and then added. pb = |a - c| and pc = |a - c + b - c|
// each take a difference and its negation's maximum.
template <size_t Bpp>
void PaethSimd(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const __m128i byteMask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  auto step = [&](__m128i x, __m128i b) {
    const __m128i xa = _mm_and_si128(_mm_add_epi16(x, a), byteMask);
    const __m128i xb = _mm_and_si128(_mm_add_epi16(x, b), byteMask);
    const __m128i xc = _mm_and_si128(_mm_add_epi16(x, c), byteMask);
    const __m128i bc = _mm_sub_epi16(b, c), cb = _mm_sub_epi16(c, b);
    const __m128i pa = _mm_max_epi16(bc, cb);
    const __m128i ac = _mm_sub_epi16(a, c), ca = _mm_sub_epi16(c, a);
    const __m128i pb = _mm_max_epi16(ac, ca);
    const __m128i pc = _mm_max_epi16(_mm_add_epi16(ac, bc), _mm_add_epi16(ca, cb));
    // Not a: pa above the smaller of pb and pc; then not b: pb above pc.
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(notB, xc), _mm_andnot_si128(notB, xb));
    a = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, xa));
    c = b;
    return a;
  };
  if constexpr (Bpp <= 4) PixelLoop<Bpp>(row, prior, n, step);
  else WidePixelLoop<Bpp>(row, prior, n, step);
}

template <size_t Bpp>
void AverageSimd(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const __m128i byteMask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  auto step = [&](__m128i x, __m128i b) {
    a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), byteMask);
    return a;
  };
  if constexpr (Bpp <= 4) PixelLoop<Bpp>(row, prior, n, step);
  else WidePixelLoop<Bpp>(row, prior, n, step);
}
#endif

template <size_t Bpp>
void SubFixed(uint8_t* row, size_t n) {
  if (n <= Bpp) return;
  // The left pixel stays in registers: no load waits for the store before it.
  uint8_t a[Bpp];
  for (size_t k = 0; k < Bpp; ++k) a[k] = row[k];
  size_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp)
    for (size_t k = 0; k < Bpp; ++k) a[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + a[k]);
  for (size_t k = 0; i < n; ++i, ++k) row[i] = static_cast<uint8_t>(row[i] + a[k]);
}

// Six- and eight-byte pixels as one word each, the bytes added lane by lane
// (no carry crosses a byte). Only the pixel's own bytes are stored, so the
// load of the next pixel never waits for a store that overlaps it.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

inline uint64_t AddBytes(uint64_t x, uint64_t y) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  return ((x & ~kHigh) + (y & ~kHigh)) ^ ((x ^ y) & kHigh);
}

template <size_t Bpp>
void SubWide(uint8_t* row, size_t n) {
  static_assert(Bpp == 6 || Bpp == 8);
  if (n <= Bpp) return;
  uint64_t a = 0;
  std::memcpy(&a, row, Bpp);
  size_t i = Bpp;
  for (; i + 8 <= n; i += Bpp) {
    uint64_t raw;
    std::memcpy(&raw, row + i, 8);
    a = AddBytes(raw, a);
    std::memcpy(row + i, &a, Bpp);
  }
  if (i + Bpp <= n) {
    uint64_t raw = 0;
    std::memcpy(&raw, row + i, Bpp);
    a = AddBytes(raw, a);
    std::memcpy(row + i, &a, Bpp);
    i += Bpp;
  }
  const uint8_t* left = row + i - Bpp;
  for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + *left++);
}

void Sub(uint8_t* row, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: SubFixed<1>(row, n); break;
    case 2: SubFixed<2>(row, n); break;
    case 3: SubFixed<3>(row, n); break;
    case 4: SubFixed<4>(row, n); break;
    case 6: kLittleEndian ? SubWide<6>(row, n) : SubFixed<6>(row, n); break;
    case 8: kLittleEndian ? SubWide<8>(row, n) : SubFixed<8>(row, n); break;
    default:
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
  }
}

void Up(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  size_t i = 0;
#ifdef QYM_PNG_SSE2
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
  }
#endif
  for (; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
}

template <size_t Bpp>
void AverageFixed(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const size_t head = Bpp < n ? Bpp : n;
  for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
  for (size_t i = Bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - Bpp] + prior[i]) >> 1));
}

void Average(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: AverageFixed<1>(row, prior, n); break;
    case 2: AverageFixed<2>(row, prior, n); break;
#ifdef QYM_PNG_SSE2
    case 3: AverageSimd<3>(row, prior, n); break;
    case 4: AverageSimd<4>(row, prior, n); break;
#else
    case 3: AverageFixed<3>(row, prior, n); break;
    case 4: AverageFixed<4>(row, prior, n); break;
#endif
#ifdef QYM_PNG_SSE2
    case 6: AverageSimd<6>(row, prior, n); break;
    case 8: AverageSimd<8>(row, prior, n); break;
#else
    case 6: AverageFixed<6>(row, prior, n); break;
    case 8: AverageFixed<8>(row, prior, n); break;
#endif
    default: {
      const size_t head = bpp < n ? bpp : n;
      for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
    }
  }
}

template <size_t Bpp>
void PaethFixed(uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n) {
  const size_t head = Bpp < n ? Bpp : n;
  for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
  if (n <= Bpp) return;
  // Keep the left and upper-left pixels in registers, one channel each.
  int a[Bpp], c[Bpp];
  for (size_t k = 0; k < Bpp; ++k) {
    a[k] = row[k];
    c[k] = prior[k];
  }
  size_t i = Bpp;
  for (; i + Bpp <= n; i += Bpp) {
    for (size_t k = 0; k < Bpp; ++k) {
      const int b = prior[i + k];
      const int v = static_cast<uint8_t>(row[i + k] + Paeth(a[k], b, c[k]));
      row[i + k] = static_cast<uint8_t>(v);
      a[k] = v;
      c[k] = b;
    }
  }
  for (size_t k = 0; i < n; ++i, ++k) {
    const int b = prior[i];
    row[i] = static_cast<uint8_t>(row[i] + Paeth(a[k], b, c[k]));
  }
}

void PaethRow(uint8_t* row, const uint8_t* prior, size_t n, size_t bpp) {
  switch (bpp) {
    case 1: PaethFixed<1>(row, prior, n); break;
    case 2: PaethFixed<2>(row, prior, n); break;
#ifdef QYM_PNG_SSE2
    case 3: PaethSimd<3>(row, prior, n); break;
    case 4: PaethSimd<4>(row, prior, n); break;
#else
    case 3: PaethFixed<3>(row, prior, n); break;
    case 4: PaethFixed<4>(row, prior, n); break;
#endif
#ifdef QYM_PNG_SSE2
    case 6: PaethSimd<6>(row, prior, n); break;
    case 8: PaethSimd<8>(row, prior, n); break;
#else
    case 6: PaethFixed<6>(row, prior, n); break;
    case 8: PaethFixed<8>(row, prior, n); break;
#endif
    default: {
      const size_t head = bpp < n ? bpp : n;
      for (size_t i = 0; i < head; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = bpp; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
    }
  }
}

}  // namespace

void UnfilterRow(uint8_t filterType, uint8_t* row, const uint8_t* prior, size_t length, size_t bpp) {
  if (bpp == 0) bpp = 1;
  switch (filterType) {
    case 1: Sub(row, length, bpp); break;
    case 2: Up(row, prior, length); break;
    case 3: Average(row, prior, length, bpp); break;
    case 4: PaethRow(row, prior, length, bpp); break;
    default: break;
  }
}

}  // namespace qym::imaging
