// AES with the processor's AES instructions. Counter mode keeps eight
// blocks in flight so the rounds of independent blocks overlap.
#include "zip/aes_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Lets single functions use the AES and SSE2 intrinsics without building the whole program for
// such processors. In return, the caller must have checked that the processor has them before
// calling in.
#define QYM_AESNI __attribute__((target("aes,sse2")))

namespace qym::zip::aes_detail {
namespace {

// Makes one keystream block from `Rounds` + 1 round keys. The aligned loads fault on a schedule
// that is not 16-byte aligned, which is why the key arrays in TCipher_Rijndael carry alignas(16).
template <int Rounds>
QYM_AESNI inline __m128i EncryptOne(const __m128i* rk, __m128i b) {
  b = _mm_xor_si128(b, _mm_load_si128(rk));
  for (int r = 1; r < Rounds; ++r) b = _mm_aesenc_si128(b, _mm_load_si128(rk + r));
  return _mm_aesenclast_si128(b, _mm_load_si128(rk + Rounds));
}

// The round count is a template argument so that the inner loop has a fixed length. `counter` is
// the last value used, so it is incremented before each block; `in` and `out` may be the same
// buffer.
template <int Rounds>
QYM_AESNI void CtrBlocks(const __m128i* rk, uint64_t& counter, const uint8_t* in, uint8_t* out,
                         size_t blocks) {
  // `blocks` is counted down to zero below, so the sum for the counter is kept here.
  const size_t total = blocks;
  // The counter is the low 64-bit lane; the high lane stays zero.
  __m128i ctr = _mm_set_epi64x(0, static_cast<long long>(counter));
  const __m128i one = _mm_set_epi64x(0, 1);
  const __m128i eight = _mm_set_epi64x(0, 8);
  while (blocks >= 8) {
    // With ctr at 5 the eight blocks take the values 6 to 13, and ctr moves on to 13, the last one
    // used.
    __m128i b0 = _mm_add_epi64(ctr, one);
    __m128i b1 = _mm_add_epi64(b0, one);
    __m128i b2 = _mm_add_epi64(b1, one);
    __m128i b3 = _mm_add_epi64(b2, one);
    __m128i b4 = _mm_add_epi64(b3, one);
    __m128i b5 = _mm_add_epi64(b4, one);
    __m128i b6 = _mm_add_epi64(b5, one);
    __m128i b7 = _mm_add_epi64(b6, one);
    ctr = _mm_add_epi64(ctr, eight);
    __m128i k = _mm_load_si128(rk);
    b0 = _mm_xor_si128(b0, k);
    b1 = _mm_xor_si128(b1, k);
    b2 = _mm_xor_si128(b2, k);
    b3 = _mm_xor_si128(b3, k);
    b4 = _mm_xor_si128(b4, k);
    b5 = _mm_xor_si128(b5, k);
    b6 = _mm_xor_si128(b6, k);
    b7 = _mm_xor_si128(b7, k);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
      // One load of the round key serves the eight blocks, which do not depend on each other, so
      // the processor can start the next instruction before the previous one has finished.
      k = _mm_load_si128(rk + r);
      b0 = _mm_aesenc_si128(b0, k);
      b1 = _mm_aesenc_si128(b1, k);
      b2 = _mm_aesenc_si128(b2, k);
      b3 = _mm_aesenc_si128(b3, k);
      b4 = _mm_aesenc_si128(b4, k);
      b5 = _mm_aesenc_si128(b5, k);
      b6 = _mm_aesenc_si128(b6, k);
      b7 = _mm_aesenc_si128(b7, k);
    }
    // The last AES round has no MixColumns and therefore its own instruction.
    k = _mm_load_si128(rk + Rounds);
    b0 = _mm_aesenclast_si128(b0, k);
    b1 = _mm_aesenclast_si128(b1, k);
    b2 = _mm_aesenclast_si128(b2, k);
    b3 = _mm_aesenclast_si128(b3, k);
    b4 = _mm_aesenclast_si128(b4, k);
    b5 = _mm_aesenclast_si128(b5, k);
    b6 = _mm_aesenclast_si128(b6, k);
    b7 = _mm_aesenclast_si128(b7, k);
    auto* src = reinterpret_cast<const __m128i*>(in);
    auto* dst = reinterpret_cast<__m128i*>(out);
    // The data may start at any address, hence the unaligned loads and stores. Each source block
    // is read before its own target block is written, which is what working in place needs.
    _mm_storeu_si128(dst + 0, _mm_xor_si128(b0, _mm_loadu_si128(src + 0)));
    _mm_storeu_si128(dst + 1, _mm_xor_si128(b1, _mm_loadu_si128(src + 1)));
    _mm_storeu_si128(dst + 2, _mm_xor_si128(b2, _mm_loadu_si128(src + 2)));
    _mm_storeu_si128(dst + 3, _mm_xor_si128(b3, _mm_loadu_si128(src + 3)));
    _mm_storeu_si128(dst + 4, _mm_xor_si128(b4, _mm_loadu_si128(src + 4)));
    _mm_storeu_si128(dst + 5, _mm_xor_si128(b5, _mm_loadu_si128(src + 5)));
    _mm_storeu_si128(dst + 6, _mm_xor_si128(b6, _mm_loadu_si128(src + 6)));
    _mm_storeu_si128(dst + 7, _mm_xor_si128(b7, _mm_loadu_si128(src + 7)));
    in += 128;
    out += 128;
    blocks -= 8;
  }
  // The remaining 0 to 7 blocks go singly and continue from the same ctr: 19 blocks make two
  // batches and three single ones.
  while (blocks > 0) {
    ctr = _mm_add_epi64(ctr, one);
    const __m128i ks = EncryptOne<Rounds>(rk, ctr);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_xor_si128(ks, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in))));
    in += 16;
    out += 16;
    --blocks;
  }
  // Wraps modulo 2^64 just as the 64-bit lane does; a carry does not reach the high lane in either
  // case.
  counter += total;
}

}  // namespace

// The same rounds with the count known only at run time. The block is held in a register before
// the store, so `in` and `out` may be the same.
QYM_AESNI void NiEncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto* k = reinterpret_cast<const __m128i*>(rk);
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  b = _mm_xor_si128(b, _mm_load_si128(k));
  for (int r = 1; r < rounds; ++r) b = _mm_aesenc_si128(b, _mm_load_si128(k + r));
  b = _mm_aesenclast_si128(b, _mm_load_si128(k + rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

// aesdec applies InvMixColumns before it adds the round key. `dk` must therefore start with the
// last encryption key, run backwards, and have its middle keys passed through InvMixColumns; the
// plain encryption schedule would give wrong data.
QYM_AESNI void NiDecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out) {
  const auto* k = reinterpret_cast<const __m128i*>(dk);
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  b = _mm_xor_si128(b, _mm_load_si128(k));
  for (int r = 1; r < rounds; ++r) b = _mm_aesdec_si128(b, _mm_load_si128(k + r));
  b = _mm_aesdeclast_si128(b, _mm_load_si128(k + rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b);
}

// Picks the loop compiled for the key's round count; anything other than 10 or 12 is taken as 14,
// so the caller must pass a valid count.
void NiCtrBlocks(const uint32_t* rk, int rounds, uint64_t& counter, const uint8_t* in, uint8_t* out,
                 size_t blocks) {
  const auto* k = reinterpret_cast<const __m128i*>(rk);
  switch (rounds) {
    case 10: CtrBlocks<10>(k, counter, in, out, blocks); break;
    case 12: CtrBlocks<12>(k, counter, in, out, blocks); break;
    default: CtrBlocks<14>(k, counter, in, out, blocks); break;
  }
}

}  // namespace qym::zip::aes_detail

#else  // not x86: never selected, since the probe reports no AES instructions

namespace qym::zip::aes_detail {
// These forwarders keep the same functions available for linking on other processors; as the
// schedules have the same layout, they also give the same results.
void NiEncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  PortableEncryptBlock(rk, rounds, in, out);
}
void NiDecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out) {
  PortableDecryptBlock(dk, rounds, in, out);
}
void NiCtrBlocks(const uint32_t* rk, int rounds, uint64_t& counter, const uint8_t* in, uint8_t* out,
                 size_t blocks) {
  PortableCtrBlocks(rk, rounds, counter, in, out, blocks);
}
}  // namespace qym::zip::aes_detail

#endif
