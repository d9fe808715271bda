// The register update two ways: a table-driven one that takes sixteen
// bytes a step, and one that folds 64-byte blocks with carry-less
// multiplication and reduces the result by Barrett's method. Both give the
// same register for any data, length and alignment.
#include "zip/crc32.h"

#include <array>

#include "zip/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QYM_CRC_CLMUL 1
#define QYM_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))
#endif

namespace qym::zip {
namespace {

// ------------------------------------------------------------------ tables

using TTable = std::array<uint32_t, 256>;

// Table k advances the register over a byte followed by k zero bytes.
constexpr std::array<TTable, 16> MakeTables() {
  std::array<TTable, 16> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (size_t k = 1; k < 16; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr std::array<TTable, 16> kTables = MakeTables();

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

const uint32_t* Crc32Table() { return kTables[0].data(); }

namespace crc32_detail {

uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t count) {
  if (!data) return crc;
  const auto& t = kTables;
  while (count >= 16) {
    const uint32_t a = Load32(data) ^ crc;
    const uint32_t b = Load32(data + 4);
    const uint32_t c = Load32(data + 8);
    const uint32_t d = Load32(data + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    data += 16;
    count -= 16;
  }
  while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace crc32_detail

// ------------------------------------------------------------------ folding
//
// Polynomials over GF(2). The message is one polynomial whose first bit
// (bit 0 of the first byte) is the highest coefficient, and the register is
// that polynomial times x^32 modulo P. A register or lane "reflected over n
// bits" holds the coefficient of x^(n-1-j) in bit j, as the bytes of the
// message do when loaded little-endian. The carry-less product of values
// reflected over n and m bits is their product reflected over n+m-1 bits,
// and a value reflected over n bits is, read over n+t bits, the polynomial
// times x^t; the constants below make up for those shifts.
//
// A 128-bit lane S that ends D bits before further data counts as S x^D;
// with S = H x^64 + L (H in the low 64 bits of the lane) that is congruent
// to H (x^(D+64) mod P) + L (x^D mod P), of degree below 96, which is added
// to the lane that ends D bits later. Four lanes fold over 512 bits at a
// time; at the end they fold into one (128 bits), the rest of the data is
// folded in 16 bytes at a time, and the last lane is reduced to the
// register: times x^32 down to 96 bits, to 64 bits, then modulo P by
// Barrett's method with mu = x^64 / P.

namespace {

constexpr uint32_t kPolyLow = 0x04C11DB7;  // P = x^32 + these, x^31 first

// x^n mod P, the coefficient of x^k in bit k.
constexpr uint32_t XPowModP(unsigned n) {
  uint32_t r = 1;
  for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPolyLow : r << 1;
  return r;
}

constexpr uint64_t Reverse(uint64_t v, unsigned bits) {
  uint64_t r = 0;
  for (unsigned i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

// A polynomial of degree below 32 reflected over 32 bits.
constexpr uint64_t Reflected32(uint32_t v) { return Reverse(v, 32); }

// x^64 / P (degree 32), the coefficient of x^k in bit k.
constexpr uint64_t Mu() {
  const uint64_t p = (uint64_t(1) << 32) | kPolyLow;
  uint64_t q = uint64_t(1) << 32;  // x^64 - P x^32 leaves the low part times x^32
  uint64_t rem = uint64_t(kPolyLow) << 32;
  for (int i = 63; i >= 32; --i) {
    if ((rem >> i) & 1) {
      q |= uint64_t(1) << (i - 32);
      rem ^= p << (i - 32);
    }
  }
  return q;
}

// The product of a 64-bit lane and a constant reflected over 32 bits is
// reflected over 95 bits: read over 128 bits it is 33 degrees higher.
constexpr uint64_t kFold512High = Reflected32(XPowModP(512 + 64 - 33));
constexpr uint64_t kFold512Low = Reflected32(XPowModP(512 - 33));
constexpr uint64_t kFold128High = Reflected32(XPowModP(128 + 64 - 33));
constexpr uint64_t kFold128Low = Reflected32(XPowModP(128 - 33));
// 128 -> 96 bits: H x^96 as H (x^95 mod P), reflected over 95 bits and read
// over 96. 96 -> 64 bits: the top 32 coefficients times x^64 as
// (x^63 mod P), reflected over 63 bits and read over 64.
constexpr uint64_t kTo96 = Reflected32(XPowModP(95));
constexpr uint64_t kTo64 = Reflected32(XPowModP(63));
// Barrett: mu and P, both of degree 32, reflected over 33 bits.
constexpr uint64_t kMu = Reverse(Mu(), 33);
constexpr uint64_t kPoly = Reverse((uint64_t(1) << 32) | kPolyLow, 33);
static_assert(kPoly == 0x1DB710641u, "P reflected over 33 bits");

}  // namespace

#ifdef QYM_CRC_CLMUL

namespace {

QYM_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  const __m128i high = _mm_clmulepi64_si128(lane, k, 0x00);
  const __m128i low = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

namespace crc32_detail {

QYM_CLMUL_TARGET uint32_t Crc32Folding(uint32_t crc, const uint8_t* data, size_t count) {
  // The register enters as the first 32 bits of the data; fewer than one
  // block take the tables.
  if (!data || count < 64) return Crc32Portable(crc, data, count);
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  count -= 64;
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Low),
                                      static_cast<long long>(kFold512High));
  while (count >= 64) {
    x0 = Fold(x0, k512, Load(data));
    x1 = Fold(x1, k512, Load(data + 16));
    x2 = Fold(x2, k512, Load(data + 32));
    x3 = Fold(x3, k512, Load(data + 48));
    data += 64;
    count -= 64;
  }
  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Low),
                                      static_cast<long long>(kFold128High));
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  while (count >= 16) {
    x = Fold(x, k128, Load(data));
    data += 16;
    count -= 16;
  }
  // x is the data so far reflected over 128 bits; the register is x x^32
  // mod P. Down to 96 bits: the high half times x^32 plus the low half
  // times x^96.
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i to96 = _mm_set_epi64x(0, static_cast<long long>(kTo96));
  const __m128i t = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, to96, 0x00));
  // Down to 64 bits: the rest plus the top 32 coefficients times x^64.
  const __m128i to64 = _mm_set_epi64x(0, static_cast<long long>(kTo64));
  const __m128i v = _mm_xor_si128(_mm_srli_si128(t, 4),
                                  _mm_clmulepi64_si128(_mm_and_si128(t, low32), to64, 0x00));
  // Barrett: q = (top 32 coefficients of v) mu / x^32, then v + q P keeps
  // only its low 32 coefficients, the register.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kPoly), static_cast<long long>(kMu));
  const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(v, low32), barrett, 0x00), low32);
  const __m128i qp = _mm_clmulepi64_si128(q, barrett, 0x10);
  crc = static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(v, qp), 1));
  return Crc32Portable(crc, data, count);
}

bool Crc32FoldingSupported() { return DetectedCpuFeatures().clmul; }

}  // namespace crc32_detail

#else

namespace crc32_detail {
uint32_t Crc32Folding(uint32_t crc, const uint8_t* data, size_t count) {
  return Crc32Portable(crc, data, count);
}
bool Crc32FoldingSupported() { return false; }
}  // namespace crc32_detail

#endif

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
  if (!data || count == 0) return crc;
  if (count >= 64 && UseClmulInstructions()) return crc32_detail::Crc32Folding(crc, data, count);
  return crc32_detail::Crc32Portable(crc, data, count);
}

}  // namespace qym::zip
