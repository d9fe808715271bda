#include "store/stored_limits.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qym {

namespace {

// The UTF-8 bytes of the character at `i`, added to `utf8`; the index of
// the next one.
size_t CountCharacter(std::u16string_view text, size_t i, size_t& utf8) {
  const char16_t c = text[i];
  if (c < 0x80) {
    utf8 += 1;
  } else if (c < 0x800) {
    utf8 += 2;
  } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    utf8 += 4;
    return i + 2;
  } else {
    utf8 += 3;
  }
  return i + 1;
}

}  // namespace

size_t Utf8Size(std::u16string_view text) {
  size_t utf8 = 0, i = 0;
#if defined(__SSE2__)
  // Eight units at a time while they hold no surrogate: each takes a byte,
  // one more from U+0080 on and one more from U+0800 on. The order of
  // unsigned units is that of signed ones with the top bit flipped.
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i from80 = _mm_set1_epi16(int16_t(0x0080 ^ 0x8000) - 1);
  const __m128i from800 = _mm_set1_epi16(int16_t(0x0800 ^ 0x8000) - 1);
  const __m128i surrogateBits = _mm_set1_epi16(int16_t(0xF800)), surrogate = _mm_set1_epi16(int16_t(0xD800));
  __m128i extra = _mm_setzero_si128();  // the more bytes, in four sums
  while (i + 8 <= text.size()) {
    __m128i units;
    std::memcpy(&units, text.data() + i, sizeof units);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, surrogateBits), surrogate)) != 0) {
      // Character by character to the end of the block (a pair may end
      // past it).
      for (const size_t end = i + 8; i < end;) i = CountCharacter(text, i, utf8);
      continue;
    }
    const __m128i ordered = _mm_xor_si128(units, flip);
    // Each comparison gives -1 where it holds.
    const __m128i more = _mm_add_epi16(_mm_cmpgt_epi16(ordered, from80), _mm_cmpgt_epi16(ordered, from800));
    extra = _mm_sub_epi32(extra, _mm_madd_epi16(more, _mm_set1_epi16(1)));
    utf8 += 8;
    i += 8;
  }
  alignas(16) uint32_t sums[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), extra);
  utf8 += size_t(sums[0]) + sums[1] + sums[2] + sums[3];
#endif
  while (i < text.size()) i = CountCharacter(text, i, utf8);
  return utf8;
}

size_t StoredTextSize(std::u16string_view text) {
  const size_t chars = (Utf8Size(text) + 2) / 3 * 4;
  return chars == 0 ? 0 : chars + (chars - 1) / 76 * 2;
}

std::string MegabytesText(uint64_t bytes) { return std::to_string((bytes + (uint64_t(1) << 20) - 1) >> 20) + " MB"; }

std::string ValueTooLarge(std::string_view name, std::u16string_view text) {
  // A unit takes at most three bytes of UTF-8, so four of Base64 and a
  // little for the line breaks: a text short enough fits without its
  // bytes counted (most values, and every save writes them all).
  if (uint64_t(text.size()) * 5 <= kMaxXMLText) return {};
  // A text of more UTF-16 units than the cap has bytes never fits.
  const uint64_t size = text.size() > kMaxXMLText ? uint64_t(text.size()) * 4 / 3 : StoredTextSize(text);
  if (size <= kMaxXMLText) return {};
  return "its " + std::string(name) + " takes " + MegabytesText(size) + " in a phrase file, which holds at most " +
         MegabytesText(kMaxXMLText) + " of one value";
}

std::string FootprintTooLarge(const TStoredFootprint& footprint) {
  if (footprint.Decoded.Used() > kMaxDecodedBytesPerFile)
    return "its values would take " + MegabytesText(footprint.Decoded.Used()) +
           " once unpacked, a phrase file holds at most " + MegabytesText(kMaxDecodedBytesPerFile);
  if (footprint.Depth > kMaxStoredDepth)
    return "its folders would nest " + std::to_string(footprint.Depth) +
           " elements deep, a phrase file holds at most " + std::to_string(kMaxStoredDepth);
  return {};
}

std::string EntryTooLarge(std::string_view name, uint64_t size) {
  if (size <= kMaxHeldBytes) return {};
  return "its " + std::string(name) + " takes " + MegabytesText(size) + ", a phrase file holds at most " +
         MegabytesText(kMaxHeldBytes) + " of one";
}

}  // namespace qym
