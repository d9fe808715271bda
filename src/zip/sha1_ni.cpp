// SHA-1 with the processor's SHA instructions: four rounds per instruction,
// the message schedule kept in four registers of four words each.
#include "zip/sha1.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <utility>

#define QYM_SHANI __attribute__((target("sha,ssse3,sse4.1")))

namespace qym::zip::sha1_detail {
namespace {

// Rounds 4g to 4g+3. m[g % 4] holds their message words; the later words are
// made ahead: msg1 starts the word group three steps on, the XOR adds the one
// two steps on, msg2 finishes the next one.
template <int G>
QYM_SHANI inline __attribute__((always_inline)) void Group(__m128i& abcd, __m128i (&e)[2],
                                                           __m128i (&m)[4]) {
  constexpr int cur = G & 1;
  if constexpr (G == 0)
    e[0] = _mm_add_epi32(e[0], m[0]);
  else
    e[cur] = _mm_sha1nexte_epu32(e[cur], m[G % 4]);
  e[cur ^ 1] = abcd;
  if constexpr (G >= 3 && G <= 18) m[(G + 1) % 4] = _mm_sha1msg2_epu32(m[(G + 1) % 4], m[G % 4]);
  abcd = _mm_sha1rnds4_epu32(abcd, e[cur], G / 5);
  if constexpr (G >= 1 && G <= 16) m[(G + 3) % 4] = _mm_sha1msg1_epu32(m[(G + 3) % 4], m[G % 4]);
  if constexpr (G >= 2 && G <= 17) m[(G + 2) % 4] = _mm_xor_si128(m[(G + 2) % 4], m[G % 4]);
}

template <int... G>
QYM_SHANI inline __attribute__((always_inline)) void AllGroups(__m128i& abcd, __m128i (&e)[2],
                                                               __m128i (&m)[4],
                                                               std::integer_sequence<int, G...>) {
  (Group<G>(abcd, e, m), ...);
}

}  // namespace

QYM_SHANI void NiCompress(uint32_t state[5], const uint8_t* data, size_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcdSave = abcd;
    const __m128i eSave = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), mask);
    __m128i e[2] = {e0, _mm_setzero_si128()};
    AllGroups(abcd, e, m, std::make_integer_sequence<int, 20>{});
    e0 = _mm_sha1nexte_epu32(e[0], eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace qym::zip::sha1_detail

#else

namespace qym::zip::sha1_detail {
void NiCompress(uint32_t state[5], const uint8_t* data, size_t blocks) {
  PortableCompress(state, data, blocks);
}
}  // namespace qym::zip::sha1_detail

#endif
