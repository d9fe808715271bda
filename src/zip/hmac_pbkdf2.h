// HMAC (RFC 2104) over any registered hash, PBKDF2 (RFC 2898) with that HMAC
// as its pseudo-random function, and the key-derivation object of the AES
// entry encryption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zip/hash_registry.h"
#include "zip/salt_source.h"

namespace qym::zip {

inline constexpr size_t kHmacMaxBlock = 128;

// Plain data: copying a keyed context keys the copy.
struct THmacContext {
  const THashDescriptor* Descriptor;  // none: every operation does nothing
  THashContext Hash;
  uint8_t KeyBlock[kHmacMaxBlock];
};

// A key longer than the hash's block is replaced by its hash. A descriptor
// that is missing (or whose sizes a context cannot hold) leaves the context
// without one, so the other operations do nothing.
void HmacInit(THmacContext& ctx, const THashDescriptor* descriptor, const uint8_t* key,
              size_t keyLength);
void HmacUpdate(THmacContext& ctx, const uint8_t* data, size_t length);
// Writes the descriptor's digest length of bytes.
void HmacFinal(THmacContext& ctx, uint8_t* digest);

// Derives `wantedLength` bytes into `output`. Returns 1 without a
// descriptor, 2 when its digest length is 0, else 0. An iteration count of 0
// is taken as 1.
int Pbkdf2(const THashDescriptor* descriptor, const uint8_t* password, size_t passwordLength,
           uint16_t wantedLength, uint8_t* output, uint32_t iterations, uint16_t saltLength,
           const uint8_t* salt);

// PBKDF2 over HMAC-SHA1; always succeeds.
int Pbkdf2Sha1(const uint8_t* password, size_t passwordLength, uint16_t wantedLength,
               uint8_t* output, uint32_t iterations, uint16_t saltLength, const uint8_t* salt);

// Only the 20-byte output blocks `firstBlock` to `firstBlock + count - 1`
// (numbered from 1) of PBKDF2-HMAC-SHA1, written one after another; lets a
// caller that needs the last bytes skip the blocks before them.
void Pbkdf2Sha1Blocks(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      size_t saltLength, uint32_t iterations, uint32_t firstBlock, uint32_t count,
                      uint8_t* output);

// A password, a salt and an iteration count from which key material is
// derived with PBKDF2-HMAC-SHA1.
class TPBKDF2 {
 public:
  // A new random salt of `saltLength` bytes from `random`.
  TPBKDF2(std::string password, uint32_t iterations, uint16_t saltLength, SaltSource& random);
  // A copy of the given salt.
  TPBKDF2(std::string password, uint32_t iterations, uint16_t saltLength, const uint8_t* salt);
  ~TPBKDF2();
  TPBKDF2(const TPBKDF2&) = delete;
  TPBKDF2& operator=(const TPBKDF2&) = delete;

  std::vector<uint8_t> Derive(uint16_t wantedLength) const;
  std::vector<uint8_t> SaltCopy() const { return Salt; }

  std::vector<uint8_t> Salt;
  uint32_t Iterations;
  uint16_t SaltLength;
  std::string Password;
};

}  // namespace qym::zip
