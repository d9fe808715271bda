#include "services/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#define QYM_BASE64_X86 1
#define QYM_SSSE3 __attribute__((target("ssse3")))
#define QYM_AVX2 __attribute__((target("avx2")))
#endif

namespace qym {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

// 0..63 for the alphabet, kSkip for line breaks and blanks, kPad for "=".
constexpr uint8_t kBad = 0xFF, kSkip = 0xFE, kPad = 0xFD;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  t['\r'] = t['\n'] = t[' '] = t['\t'] = kSkip;
  t['='] = kPad;
  return t;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

// The value of a character already moved to its place in a group of four
// (`shift` 18, 12, 6 or 0); anything but a data character has the top bit.
constexpr uint32_t kNotData = 0x80000000u;
constexpr std::array<uint32_t, 256> MakeShiftedTable(int shift) {
  std::array<uint32_t, 256> t{};
  for (size_t c = 0; c < 256; ++c) t[c] = kDecode[c] < 64 ? uint32_t(kDecode[c]) << shift : kNotData;
  return t;
}
constexpr std::array<uint32_t, 256> kShift18 = MakeShiftedTable(18), kShift12 = MakeShiftedTable(12),
                                    kShift6 = MakeShiftedTable(6), kShift0 = MakeShiftedTable(0);

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  const size_t chars = (bytes.size() + 2) / 3 * 4;
  std::string out;
  out.reserve(chars + (chars / kLineLength) * 2);
  size_t lineChars = 0;
  auto put4 = [&](char a, char b, char c, char d) {
    if (lineChars == kLineLength) {
      out += "\r\n";
      lineChars = 0;
    }
    out += a;
    out += b;
    out += c;
    out += d;
    lineChars += 4;
  };
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]);
  }
  if (const size_t rest = bytes.size() - i) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (rest == 2 ? uint32_t{p[i + 1]} << 8 : 0);
    put4(kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], rest == 2 ? kAlphabet[(v >> 6) & 63] : '=', '=');
  }
  return out;
}

namespace {
// The block decoder of this processor; none (group by group) before the
// program's start has chosen it.
detail::TBase64Blocks ChosenBase64Blocks();
}  // namespace

bool TryDecodeBase64(std::string_view text, std::string& bytes) {
  return detail::TryDecodeBase64Using(ChosenBase64Blocks(), text, bytes);
}

bool detail::TryDecodeBase64Using(TBase64Blocks blocks, std::string_view text, std::string& bytes) {
  // Written through a pointer into room for the longest result and what a
  // block decoder writes past its last block; the phrase-file reader
  // decodes every value with it.
  bytes.resize(text.size() / 4 * 3 + kBase64BlockSlack);
  char* out = bytes.data();
  uint32_t acc = 0;
  int n = 0;
  size_t pads = 0;
  // Whole groups of four data characters are decoded at once, in blocks
  // where the processor allows; a line break between groups is stepped
  // over (the lines are whole groups long). The first group holding
  // anything else (the filling, a bad character, a break inside a group)
  // leaves the rest to the character-wise loop below.
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const inEnd = in + text.size();
  // Each line starts with blocks; the groups after the last whole block
  // go one by one up to the line break.
  for (bool lines = true; lines;) {
    if (blocks) blocks(in, inEnd, out);
    for (;;) {
      if (inEnd - in < 4) {
        lines = false;
        break;
      }
      const uint8_t a = kDecode[in[0]], b = kDecode[in[1]], c = kDecode[in[2]], d = kDecode[in[3]];
      if ((a | b | c | d) < 64) {
        const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        out[0] = static_cast<char>(group >> 16);
        out[1] = static_cast<char>((group >> 8) & 0xFF);
        out[2] = static_cast<char>(group & 0xFF);
        out += 3;
        in += 4;
      } else {
        if (in[0] == '\r' && in[1] == '\n')
          in += 2;
        else
          lines = false;
        break;
      }
    }
  }
  text.remove_prefix(static_cast<size_t>(in - reinterpret_cast<const unsigned char*>(text.data())));
  for (unsigned char ch : text) {
    const uint8_t v = kDecode[ch];
    if (v < 64) {
      if (pads) return false;  // data after the filling
      acc = (acc << 6) | v;
      if (++n == 4) {
        out[0] = static_cast<char>(acc >> 16);
        out[1] = static_cast<char>((acc >> 8) & 0xFF);
        out[2] = static_cast<char>(acc & 0xFF);
        out += 3;
        acc = 0;
        n = 0;
      }
    } else if (v == kPad) {
      ++pads;
      if (n + pads > 4 || n < 2) return false;
    } else if (v != kSkip) {
      return false;
    }
  }
  if (n == 1) return false;
  if (pads && n + pads != 4) return false;
  if (n == 2) *out++ = static_cast<char>(acc >> 4);
  if (n == 3) {
    *out++ = static_cast<char>(acc >> 10);
    *out++ = static_cast<char>((acc >> 2) & 0xFF);
  }
  bytes.resize(static_cast<size_t>(out - bytes.data()));
  return true;
}

namespace {

// The units a text of `chars` data characters (no filling) decodes to;
// kNotAscii64 for a count no Base64 text has.
size_t AsciiUnitCount(size_t chars) {
  static constexpr uint8_t kRest[4] = {0, 0xFF, 1, 2};
  const uint8_t rest = kRest[chars % 4];
  return rest == 0xFF ? kNotAscii64 : chars / 4 * 3 + rest;
}

// The data characters of a text: without its filling, "=" or "==" closing
// whole groups.
size_t DataChars(std::string_view text) {
  const size_t size = text.size();
  if (size % 4 != 0 || size == 0 || text[size - 1] != '=') return size;
  return size - (text[size - 2] == '=' ? 2 : 1);
}

#if defined(QYM_BASE64_X86)

bool ProbeSsse3() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && ((c >> 9) & 1);
}

// AVX2 and its registers kept by the system.
bool ProbeAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Sixteen characters at a time. A character's high and low nibbles each
// look up a set of bits whose overlap marks characters outside the
// alphabet; the high nibble (with "/" apart) looks up the difference
// between a character and its 6-bit value. Multiply-adds join the values
// into groups of 24 bits, and a shuffle spreads each group's three bytes
// into 16-bit units.
struct TAsciiBlockDecoder {
  __m128i lowSets, highSets, deltas, slash, nibble, pairs, quads, firstUnits, lastUnits;

  QYM_SSSE3 TAsciiBlockDecoder()
      : lowSets(_mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                              0x1B, 0x1B, 0x1A)),
        highSets(_mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                               0x10, 0x10, 0x10)),
        deltas(_mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0)),
        slash(_mm_set1_epi8('/')),
        nibble(_mm_set1_epi8(0x0F)),
        pairs(_mm_set1_epi32(0x01400140)),
        quads(_mm_set1_epi32(0x00011000)),
        firstUnits(_mm_setr_epi8(2, -1, 1, -1, 0, -1, 6, -1, 5, -1, 4, -1, 10, -1, 9, -1)),
        lastUnits(_mm_setr_epi8(8, -1, 14, -1, 13, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1)) {}

  // The four groups of `c` (24 bits in each 32-bit lane); false when a
  // character is outside the alphabet (bytes above 0x7F too: their high
  // nibble's set has the bit every low nibble's set has).
  QYM_SSSE3 bool Groups(__m128i c, __m128i& groups) const {
    const __m128i high = _mm_and_si128(_mm_srli_epi32(c, 4), nibble);
    const __m128i low = _mm_and_si128(c, nibble);
    const __m128i bad = _mm_and_si128(_mm_shuffle_epi8(lowSets, low), _mm_shuffle_epi8(highSets, high));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i delta = _mm_shuffle_epi8(deltas, _mm_add_epi8(high, _mm_cmpeq_epi8(c, slash)));
    groups = _mm_madd_epi16(_mm_maddubs_epi16(_mm_add_epi8(c, delta), pairs), quads);
    return true;
  }

  // Stores the 12 units of four groups at `out`.
  QYM_SSSE3 void Store(__m128i groups, char16_t* out) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, firstUnits));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm_shuffle_epi8(groups, lastUnits));
  }
};

// The bytes of groups that hold units 0 to n - 1 (byte 2 of a group is its
// first unit), as a movemask.
constexpr std::array<uint32_t, 25> MakeUnitBytes() {
  std::array<uint32_t, 25> t{};
  for (size_t n = 0; n <= 24; ++n)
    for (size_t k = 0; k < n; ++k) t[n] |= 1u << (k / 3 * 4 + 2 - k % 3);
  return t;
}
constexpr std::array<uint32_t, 25> kUnitBytes = MakeUnitBytes();

// The 2 to 15 bytes at `p` in the low lanes of a register, put together in
// general registers (a store and a wider load of it would wait for the
// store); the other lanes are 0.
template <class Word>
Word LoadBytes(const char* p) {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

QYM_SSSE3 __m128i LoadShort(const char* p, size_t n) {
  uint64_t low = 0, high = 0;
  if (n >= 8) {
    low = LoadBytes<uint64_t>(p);
    if (n > 8) high = LoadBytes<uint64_t>(p + n - 8) >> (8 * (16 - n));
  } else if (n >= 4) {
    low = uint64_t(LoadBytes<uint32_t>(p)) | uint64_t(LoadBytes<uint32_t>(p + n - 4)) << (8 * (n - 4));
  } else {
    low = uint64_t(uint8_t(p[0])) | uint64_t(uint8_t(p[1])) << 8 | uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
  }
  return _mm_set_epi64x(int64_t(high), int64_t(low));
}

QYM_SSSE3 size_t DecodeAsciiSsse3(std::string_view text, char16_t* const start) {
  const size_t chars = DataChars(text);
  const size_t count = AsciiUnitCount(chars);
  if (count == kNotAscii64 || count == 0) return count;
  const TAsciiBlockDecoder decoder;
  const char* const in = text.data();
  const size_t size = text.size();
  __m128i groups;
  size_t pos = 0;
  // Whole blocks of 16 data characters with more after them.
  for (; chars - pos > 16; pos += 16) {
    if (!decoder.Groups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos)), groups)) return kNotAscii64;
    // A byte above 0x7F ends it at once: the byte decoder takes over.
    if (_mm_movemask_epi8(groups) & 0x7777) return kNotAscii64;
    decoder.Store(groups, start + pos / 4 * 3);
  }
  // The last 1 to 16 data characters. Read in place when 16 characters
  // starting at a group boundary end inside the text (going back over
  // groups already decoded, which are decoded again to the same units),
  // else from a copy.
  __m128i last;
  if (size - pos >= 16) {
    last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
  } else if (size >= 16 && size % 4 == 0) {
    pos = size - 16;
    last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
  } else {
    last = LoadShort(in + pos, size - pos);
  }
  // Lanes past the data (the filling, the copy's rest) become "A" (0).
  const __m128i data =
      _mm_cmpgt_epi8(_mm_set1_epi8(char(chars - pos)),
                     _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  last = _mm_or_si128(_mm_and_si128(data, last), _mm_andnot_si128(data, _mm_set1_epi8('A')));
  if (!decoder.Groups(last, groups)) return kNotAscii64;
  char16_t* const out = start + pos / 4 * 3;
  if (_mm_movemask_epi8(groups) & kUnitBytes[count - size_t(out - start)]) return kNotAscii64;
  decoder.Store(groups, out);
  return count;
}

// The same with 32 characters at a time: each half of a register works as
// the 16-character decoder does.
struct TAsciiBlockDecoder32 {
  __m256i lowSets, highSets, deltas, slash, nibble, pairs, quads, firstUnits, lastUnits;

  QYM_AVX2 TAsciiBlockDecoder32()
      : lowSets(_mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                                 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A)),
        highSets(_mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                                  0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10)),
        deltas(_mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0)),
        slash(_mm256_set1_epi8('/')),
        nibble(_mm256_set1_epi8(0x0F)),
        pairs(_mm256_set1_epi32(0x01400140)),
        quads(_mm256_set1_epi32(0x00011000)),
        firstUnits(_mm256_setr_epi8(2, -1, 1, -1, 0, -1, 6, -1, 5, -1, 4, -1, 10, -1, 9, -1, 2, -1, 1, -1, 0, -1,
                                    6, -1, 5, -1, 4, -1, 10, -1, 9, -1)),
        lastUnits(_mm256_setr_epi8(8, -1, 14, -1, 13, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, -1, 14,
                                   -1, 13, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1)) {}

  QYM_AVX2 bool Groups(__m256i c, __m256i& groups) const {
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i low = _mm256_and_si256(c, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lowSets, low), _mm256_shuffle_epi8(highSets, high)))
      return false;
    const __m256i delta = _mm256_shuffle_epi8(deltas, _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, slash)));
    groups = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_add_epi8(c, delta), pairs), quads);
    return true;
  }

  // Stores the 24 units of eight groups at `out`.
  QYM_AVX2 void Store(__m256i groups, char16_t* out) const {
    const __m256i first = _mm256_shuffle_epi8(groups, firstUnits);
    const __m256i last = _mm256_shuffle_epi8(groups, lastUnits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8), _mm256_castsi256_si128(last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 20), _mm256_extracti128_si256(last, 1));
  }
};

QYM_AVX2 size_t DecodeAsciiAvx2(std::string_view text, char16_t* const start) {
  const size_t chars = DataChars(text);
  const size_t count = AsciiUnitCount(chars);
  if (count == kNotAscii64 || count == 0) return count;
  const TAsciiBlockDecoder32 decoder;
  const char* const in = text.data();
  const size_t size = text.size();
  __m256i groups;
  size_t pos = 0;
  // Whole blocks of 32 data characters with more after them.
  for (; chars - pos > 32; pos += 32) {
    if (!decoder.Groups(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos)), groups))
      return kNotAscii64;
    if (uint32_t(_mm256_movemask_epi8(groups)) & 0x77777777u) return kNotAscii64;
    decoder.Store(groups, start + pos / 4 * 3);
  }
  // The last 1 to 32 data characters: read in place, whole groups of a
  // text that ends with one by a masked load (which reads nothing past
  // them), else from a copy.
  __m256i last;
  if (size - pos >= 32) {
    last = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + pos));
  } else if (size % 4 == 0) {
    const __m256i groupsLeft = _mm256_cmpgt_epi32(_mm256_set1_epi32(int((size - pos) / 4)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    last = _mm256_maskload_epi32(reinterpret_cast<const int*>(in + pos), groupsLeft);
  } else {
    alignas(32) char copy[32] = {};
    const char* from = in + pos;
    const size_t n = size - pos;  // 2 to 31
    if (n >= 16) {
      std::memcpy(copy, from, 16);
      std::memcpy(copy + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
      std::memcpy(copy, from, 8);
      std::memcpy(copy + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(copy, from, 4);
      std::memcpy(copy + n - 4, from + n - 4, 4);
    } else {
      copy[0] = from[0];
      copy[1] = from[1];
      copy[n - 1] = from[n - 1];
    }
    last = _mm256_load_si256(reinterpret_cast<const __m256i*>(copy));
  }
  const __m256i data = _mm256_cmpgt_epi8(
      _mm256_set1_epi8(char(chars - pos)),
      _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                       25, 26, 27, 28, 29, 30, 31));
  last = _mm256_blendv_epi8(_mm256_set1_epi8('A'), last, data);
  if (!decoder.Groups(last, groups)) return kNotAscii64;
  char16_t* const out = start + pos / 4 * 3;
  if (uint32_t(_mm256_movemask_epi8(groups)) & kUnitBytes[count - size_t(out - start)]) return kNotAscii64;
  decoder.Store(groups, out);
  return count;
}

// Bytes of whole blocks of data characters: each group's three bytes
// packed together, 12 of every 16 bytes of the register.
QYM_SSSE3 void DecodeBlocksSsse3(const unsigned char*& in, const unsigned char* end, char*& out) {
  const TAsciiBlockDecoder decoder;
  const __m128i pack = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  __m128i groups;
  while (end - in >= 16 && decoder.Groups(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), groups)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(groups, pack));
    in += 16;
    out += 12;
  }
}

QYM_AVX2 void DecodeBlocksAvx2(const unsigned char*& in, const unsigned char* end, char*& out) {
  const TAsciiBlockDecoder32 decoder;
  const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                        4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  __m256i groups;
  while (end - in >= 32 && decoder.Groups(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), groups)) {
    const __m256i packed = _mm256_shuffle_epi8(groups, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
    in += 32;
    out += 24;
  }
}

#endif

}  // namespace

namespace detail {

size_t DecodeBase64AsciiPortable(std::string_view text, char16_t* const start) {
  const size_t chars = DataChars(text);
  const size_t count = AsciiUnitCount(chars);
  if (count == kNotAscii64) return kNotAscii64;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  char16_t* out = start;
  uint32_t seen = 0;  // every decoded byte or-ed together
  size_t pos = 0;
  for (; chars - pos >= 4; pos += 4) {
    const uint32_t group = kShift18[p[pos]] | kShift12[p[pos + 1]] | kShift6[p[pos + 2]] | kShift0[p[pos + 3]];
    if (group & kNotData) return kNotAscii64;
    seen |= group;
    out[0] = char16_t(group >> 16);
    out[1] = char16_t((group >> 8) & 0xFF);
    out[2] = char16_t(group & 0xFF);
    out += 3;
  }
  if (const size_t rest = chars - pos) {
    // "ab" or "abc": one or two bytes.
    const uint32_t group = kShift18[p[pos]] | kShift12[p[pos + 1]] | (rest == 3 ? kShift6[p[pos + 2]] : 0);
    if (group & kNotData) return kNotAscii64;
    seen |= group & (rest == 3 ? 0xFFFF00u : 0xFF0000u);
    *out++ = char16_t(group >> 16);
    if (rest == 3) *out = char16_t((group >> 8) & 0xFF);
  }
  // Each byte of `seen` must be below 0x80.
  if (seen & 0x808080u) return kNotAscii64;
  return count;
}

}  // namespace detail

namespace {

using TAsciiDecoder = size_t (*)(std::string_view text, char16_t* out);

TAsciiDecoder ChooseAsciiDecoder() {
#if defined(QYM_BASE64_X86)
  if (ProbeAvx2()) return &DecodeAsciiAvx2;
  if (ProbeSsse3()) return &DecodeAsciiSsse3;
#endif
  return &detail::DecodeBase64AsciiPortable;
}

// Chosen once at start; until then the portable decoder runs.
const TAsciiDecoder kAsciiDecoder = ChooseAsciiDecoder();

detail::TBase64Blocks ChooseBase64Blocks() {
#if defined(QYM_BASE64_X86)
  if (ProbeAvx2()) return &DecodeBlocksAvx2;
  if (ProbeSsse3()) return &DecodeBlocksSsse3;
#endif
  return nullptr;
}

const detail::TBase64Blocks kBase64Blocks = ChooseBase64Blocks();

detail::TBase64Blocks ChosenBase64Blocks() { return kBase64Blocks; }

}  // namespace

size_t DecodeBase64AsciiTo(std::string_view text, char16_t* const out) {
  return (kAsciiDecoder ? kAsciiDecoder : &detail::DecodeBase64AsciiPortable)(text, out);
}

std::vector<size_t (*)(std::string_view, char16_t*)> detail::Base64AsciiDecoders() {
  std::vector<size_t (*)(std::string_view, char16_t*)> decoders = {&DecodeBase64AsciiPortable};
#if defined(QYM_BASE64_X86)
  if (ProbeSsse3()) decoders.push_back(&DecodeAsciiSsse3);
  if (ProbeAvx2()) decoders.push_back(&DecodeAsciiAvx2);
#endif
  return decoders;
}

std::vector<detail::TBase64Blocks> detail::Base64BlockDecoders() {
  std::vector<TBase64Blocks> decoders = {nullptr};
#if defined(QYM_BASE64_X86)
  if (ProbeSsse3()) decoders.push_back(&DecodeBlocksSsse3);
  if (ProbeAvx2()) decoders.push_back(&DecodeBlocksAvx2);
#endif
  return decoders;
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  if (!TryDecodeBase64(text, bytes)) throw EBase64Error("Input is not a valid Base64 text.");
  return bytes;
}

}  // namespace qym
