#include "base/text_convert.h"

#include "base/code_pages.h"
#include "base/utf7.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace qym {

std::string WideStringToUTF8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Length of the well-formed sequence at s[i] and its scalar value; 0 when
// the bytes there start no valid sequence.
size_t DecodeOne(std::string_view s, size_t i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t b0 = b(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  uint32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; cp = b0 & 0x1F; min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; cp = b0 & 0x0F; min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; cp = b0 & 0x07; min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) return 0;
  return len;
}

}  // namespace

#if defined(__SSE2__)
namespace {

// The sixteen bytes as sixteen units at `to`.
inline void Widen16(__m128i bytes, char16_t* to) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
}

// For each set of kept 16-bit lanes of eight (a bit per lane), the shuffle
// that gathers them, in order, to the front.
struct TGatherTable {
  alignas(16) uint8_t lanes[256][16];
  constexpr TGatherTable() : lanes{} {
    for (unsigned keep = 0; keep < 256; ++keep) {
      unsigned j = 0;
      for (unsigned i = 0; i < 8; ++i)
        if (keep & (1u << i)) {
          lanes[keep][2 * j] = uint8_t(2 * i);
          lanes[keep][2 * j + 1] = uint8_t(2 * i + 1);
          ++j;
        }
      for (; j < 8; ++j) lanes[keep][2 * j] = lanes[keep][2 * j + 1] = 0x80;
    }
  }
};
constexpr TGatherTable kGather;

// Sixteen bytes of ASCII and two-byte sequences (the Latin, Greek and
// Cyrillic letters) at once: writes their units at `to`, moves it past
// them and answers the bytes taken (15 when the last byte starts a
// sequence); 0, writing nothing that counts, when the block holds anything
// else or anything malformed. `others` has a bit per byte above 0x7F. The
// room ahead of `to` holds sixteen units.
__attribute__((target("ssse3,popcnt"))) size_t TwoByteBlock(__m128i bytes, unsigned others, char16_t*& to) {
  // As signed bytes: continuations are -128..-65, good leads (0xC2..0xDF)
  // -62..-33.
  const unsigned follows = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(-64))));
  const __m128i leadBytes =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-63)), _mm_cmplt_epi8(bytes, _mm_set1_epi8(-32)));
  const unsigned leads = unsigned(_mm_movemask_epi8(leadBytes));
  // Every byte above 0x7F a good lead or a continuation, and each
  // continuation right after a lead; a lead in the last byte waits.
  if ((leads | follows) != others || follows != ((leads << 1) & 0xFFFF)) return 0;
  const unsigned taken = (leads & 0x8000) ? 15 : 16;
  // The units of the leads and single bytes.
  const unsigned keep = ~follows & ((1u << taken) - 1);
  const __m128i zero = _mm_setzero_si128();
  const __m128i next = _mm_srli_si128(bytes, 1);  // each lane's following byte
  for (int half = 0; half < 2; ++half) {
    const __m128i b = half ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
    const __m128i n = half ? _mm_unpackhi_epi8(next, zero) : _mm_unpacklo_epi8(next, zero);
    const __m128i lead = half ? _mm_unpackhi_epi8(leadBytes, leadBytes) : _mm_unpacklo_epi8(leadBytes, leadBytes);
    const __m128i two =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, _mm_set1_epi16(0x1F)), 6), _mm_and_si128(n, _mm_set1_epi16(0x3F)));
    const __m128i units = _mm_or_si128(_mm_and_si128(lead, two), _mm_andnot_si128(lead, b));
    const unsigned kept = (keep >> (8 * half)) & 0xFF;
    const __m128i gather = _mm_load_si128(reinterpret_cast<const __m128i*>(kGather.lanes[kept]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(units, gather));
    to += __builtin_popcount(kept);
  }
  return taken;
}

// Whether the processor has SSSE3 and POPCNT (every x86-64 processor has
// SSE2).
const bool kSsse3 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}();

}  // namespace
#endif

std::u16string UTF8ToWideString(std::string_view s) {
  // No sequence gives more UTF-16 units than it has bytes: the result is
  // written into room for all of them and cut to its length at the end.
  // So the units written never run ahead of the bytes read, and sixteen
  // units may be written wherever sixteen bytes are left.
  std::u16string out(s.size(), u'\0');
  char16_t* to = out.data();
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto* const end = p + s.size();
  while (p < end) {
#if defined(__SSE2__)
    if (end - p >= 16 && *p < 0xE0) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned others = unsigned(_mm_movemask_epi8(bytes));
      if (others == 0) {
        Widen16(bytes, to);
        p += 16;
        to += 16;
        continue;
      }
      if (const size_t taken = kSsse3 ? TwoByteBlock(bytes, others, to) : 0) {
        p += taken;
        continue;
      }
      if (!(others & 1)) {
        // ASCII up to the first other byte: all sixteen widened, as many
        // taken.
        Widen16(bytes, to);
        const unsigned ascii = unsigned(__builtin_ctz(others));
        p += ascii;
        to += ascii;
        continue;
      }
    }
#endif
    const uint8_t b0 = *p;
    if (b0 < 0x80) {
      *to++ = b0;
      ++p;
      continue;
    }
    // Two- and three-byte sequences (the letters of most scripts) here;
    // the rest, and anything malformed, below.
    if (b0 >= 0xC2 && b0 <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
      *to++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
      continue;
    }
    if ((b0 & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      const uint32_t cp = (uint32_t(b0 & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      if (cp >= 0x800) {
        *to++ = static_cast<char16_t>(cp);
        p += 3;
        continue;
      }
    }
    const size_t i = size_t(p - reinterpret_cast<const uint8_t*>(s.data()));
    uint32_t cp;
    const size_t len = DecodeOne(s, i, cp);
    if (len == 0) {
      *to++ = u'\uFFFD';
      ++p;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *to++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *to++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *to++ = static_cast<char16_t>(cp);
    }
    p += len;
  }
  out.resize(size_t(to - out.data()));
  return out;
}

bool IsValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t len = DecodeOne(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

void StrSwapByteOrder(char16_t* p) {
  for (; *p != 0; ++p) *p = static_cast<char16_t>((*p >> 8) | (*p << 8));
}

std::u16string Widen(std::string_view ascii) {
  std::u16string out(ascii.size(), u'\0');
  for (size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  return out;
}

std::string Narrow(std::u16string_view s) { return WideStringToUTF8(s); }

unsigned DefaultSystemCodePage() {
  static const unsigned cp = SystemAnsiCodePage();
  return cp;
}

std::u16string StringToWideStringEx(std::string_view s, unsigned codePage) {
  if (s.empty()) return {};
  if (codePage == kCodePageUTF8) return UTF8ToWideString(s);
  if (codePage == kCodePageUTF7) return UTF7ToWideString(s);
  return CodePageToWide(s, codePage);
}

std::string WideStringToStringEx(std::u16string_view s, unsigned codePage) {
  if (s.empty()) return {};
  if (codePage == kCodePageUTF8) return WideStringToUTF8(s);
  if (codePage == kCodePageUTF7) return WideStringToUTF7(s);
  return WideToCodePage(s, codePage);
}

}  // namespace qym
