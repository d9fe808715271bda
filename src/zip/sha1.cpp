/*
 * Hashes data with SHA-1 in 64-byte blocks. Sha1Init sets the starting state and picks a
 * compression routine for the processor, Sha1Update compresses whole blocks straight from the
 * input and buffers the rest, and Sha1Final pads, writes the digest and wipes the context. Between
 * calls the buffer holds fewer than 64 bytes, which guarantees room for the first padding byte.
 * The routine is kept in the context, so a message does not switch routines midway.
 */
#include "zip/sha1.h"

#include <algorithm>
#include <cstring>

#include "zip/cpu_features.h"
#include "zip/crypto_bytes.h"

namespace qym::zip {

namespace sha1_detail {

void PortableCompress(uint32_t state[5], const uint8_t* data, size_t blocks) {
  uint32_t w[16];
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 16; ++i) w[i] = LoadBE32(data + 4 * i);
    // The schedule lives in a ring of 16 words.
#define QYM_SHA1_W(i) \
  (w[(i) & 15] = RotateLeft32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
// The body must use wi exactly once, because QYM_SHA1_W writes to the ring each time it is
// evaluated.
#define QYM_SHA1_STEP(f, k, i, wi)                          \
  do {                                                      \
    const uint32_t t = RotateLeft32(a, 5) + (f) + e + (k) + (wi); \
    e = d;                                                  \
    d = c;                                                  \
    c = RotateLeft32(b, 30);                                \
    b = a;                                                  \
    a = t;                                                  \
  } while (0)
    for (int i = 0; i < 16; ++i) QYM_SHA1_STEP((b & c) | (~b & d), 0x5A827999u, i, w[i]);
    // From step 16 on, each word comes from those 3, 8, 14 and 16 steps back. Step 16 reads w[13],
    // w[8], w[2] and w[0] and stores into w[0], whose old value is not needed again.
    for (int i = 16; i < 20; ++i) QYM_SHA1_STEP((b & c) | (~b & d), 0x5A827999u, i, QYM_SHA1_W(i));
    for (int i = 20; i < 40; ++i) QYM_SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u, i, QYM_SHA1_W(i));
    for (int i = 40; i < 60; ++i) QYM_SHA1_STEP((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, i, QYM_SHA1_W(i));
    for (int i = 60; i < 80; ++i) QYM_SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u, i, QYM_SHA1_W(i));
#undef QYM_SHA1_STEP
#undef QYM_SHA1_W
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

}  // namespace sha1_detail

Sha1CompressFn CurrentSha1Compressor() {
  return UseShaInstructions() ? sha1_detail::NiCompress : sha1_detail::PortableCompress;
}

void Sha1Init(Sha1Context& ctx) {
  std::memcpy(ctx.state, kSha1InitialState, sizeof ctx.state);
  ctx.bitLength = 0;
  std::memset(ctx.buffer, 0, sizeof ctx.buffer);
  ctx.bufferCount = 0;
  ctx.compress = CurrentSha1Compressor();
}

void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t length) {
  if (length == 0) return;
  ctx.bitLength += static_cast<uint64_t>(length) * 8;
  if (ctx.bufferCount) {
    const size_t take = std::min<size_t>(length, kSha1BlockLength - ctx.bufferCount);
    std::memcpy(ctx.buffer + ctx.bufferCount, data, take);
    ctx.bufferCount += static_cast<uint32_t>(take);
    data += take;
    length -= take;
    // The input ran out before the block was full, so it waits in the buffer for the next call.
    if (ctx.bufferCount < kSha1BlockLength) return;
    ctx.compress(ctx.state, ctx.buffer, 1);
    ctx.bufferCount = 0;
  }
  const size_t blocks = length / kSha1BlockLength;
  if (blocks) {
    ctx.compress(ctx.state, data, blocks);
    data += blocks * kSha1BlockLength;
    length -= blocks * kSha1BlockLength;
  }
  if (length) {
    std::memcpy(ctx.buffer, data, length);
    ctx.bufferCount = static_cast<uint32_t>(length);
  }
}

void Sha1Final(Sha1Context& ctx, uint8_t* digest) {
  const uint64_t bits = ctx.bitLength;
  uint32_t n = ctx.bufferCount;
  ctx.buffer[n++] = 0x80;
  // The bit length takes bytes 56 to 63. With 55 buffered bytes n is 56 and the length still fits;
  // with 56 it is 57, so this block is filled with zeros and compressed, and the length goes into
  // one more.
  if (n > 56) {
    std::memset(ctx.buffer + n, 0, kSha1BlockLength - n);
    ctx.compress(ctx.state, ctx.buffer, 1);
    n = 0;
  }
  std::memset(ctx.buffer + n, 0, 56 - n);
  StoreBE32(ctx.buffer + 56, static_cast<uint32_t>(bits >> 32));
  StoreBE32(ctx.buffer + 60, static_cast<uint32_t>(bits));
  ctx.compress(ctx.state, ctx.buffer, 1);
  for (int i = 0; i < 5; ++i) StoreBE32(digest + 4 * i, ctx.state[i]);
  // Zero-filled, but still able to start again.
  const Sha1CompressFn compress = ctx.compress;
  // The chaining state is zeroed as well, so a new message needs Sha1Init first.
  SecureWipe(&ctx, sizeof ctx);
  ctx.compress = compress;
}

}  // namespace qym::zip
