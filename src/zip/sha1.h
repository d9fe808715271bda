// SHA-1 (FIPS 180-1). The processor's SHA instructions are used when it has
// them (chosen when a hash is started), else portable code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip {

inline constexpr size_t kSha1BlockLength = 64;
inline constexpr size_t kSha1DigestLength = 20;

// Processes `blocks` 64-byte blocks into the five chaining values.
using Sha1CompressFn = void (*)(uint32_t state[5], const uint8_t* data, size_t blocks);

struct Sha1Context {
  uint32_t state[5];
  uint64_t bitLength;   // message length so far, in bits
  uint8_t buffer[kSha1BlockLength];
  uint32_t bufferCount;  // bytes waiting in `buffer`
  Sha1CompressFn compress;
};

void Sha1Init(Sha1Context& ctx);
void Sha1Update(Sha1Context& ctx, const uint8_t* data, size_t length);
// Writes the 20-byte digest and zero-fills the context.
void Sha1Final(Sha1Context& ctx, uint8_t* digest);

// The compression routine a hash started now would use.
Sha1CompressFn CurrentSha1Compressor();

inline constexpr uint32_t kSha1InitialState[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                                  0xC3D2E1F0};

namespace sha1_detail {
void PortableCompress(uint32_t state[5], const uint8_t* data, size_t blocks);
// Only valid on a processor with the SHA extensions.
void NiCompress(uint32_t state[5], const uint8_t* data, size_t blocks);
}  // namespace sha1_detail

}  // namespace qym::zip
