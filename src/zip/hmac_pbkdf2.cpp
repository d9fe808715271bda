/*
 * Computes HMAC through a descriptor's routines and builds PBKDF2 on it, with two paths. For the
 * built-in SHA-1 routines the password is folded once into two chaining states, and the iterations
 * call the compression function directly; for other hashes a keyed context is copied for each HMAC
 * and run through the descriptor. Either path yields one digest-sized block at a time, and Pbkdf2
 * cuts the last one to the wanted length. A context must go through HmacInit, or be copied from
 * one that did, before HmacUpdate and HmacFinal.
 */
#include "zip/hmac_pbkdf2.h"

#include <algorithm>
#include <cstring>

#include "zip/crypto_bytes.h"
#include "zip/sha1.h"

namespace qym::zip {
namespace {

// The block must fit KeyBlock, and the digest must fit both the local digest buffers and the key's
// place in the block, since a long key is replaced by its digest.
bool Usable(const THashDescriptor* d) {
  return d && d->Signature == kHashSignature && d->Init && d->Update && d->Final &&
         d->BlockLength > 0 && d->BlockLength <= kHmacMaxBlock && d->DigestLength <= d->BlockLength;
}

// Compares the routines, not the address, so a copy of the SHA-1 descriptor takes the fast path
// too. The pointer must not be null.
bool IsSha1(const THashDescriptor* d) {
  const THashDescriptor& s = Sha1Descriptor();
  return d->Init == s.Init && d->Update == s.Update && d->Final == s.Final;
}

// HMAC-SHA1 with its key folded into two precomputed chaining states, so
// each HMAC of a 20-byte message costs two compressions and nothing more.
struct Sha1HmacKey {
  uint32_t inner[5];
  uint32_t outer[5];
  Sha1CompressFn compress;

  Sha1HmacKey(const uint8_t* key, size_t keyLength) : compress(CurrentSha1Compressor()) {
    uint8_t block[kSha1BlockLength] = {};
    if (keyLength > kSha1BlockLength) {
      Sha1Context c;
      Sha1Init(c);
      Sha1Update(c, key, keyLength);
      Sha1Final(c, block);
    } else if (keyLength) {
      std::memcpy(block, key, keyLength);
    }
    uint8_t pad[kSha1BlockLength];
    for (size_t i = 0; i < kSha1BlockLength; ++i) pad[i] = block[i] ^ 0x36;
    // One compression of the pad from the initial state gives the state SHA-1 has after reading
    // the 64 key bytes. Every HMAC with this key resumes from here, so the key block is not hashed
    // again.
    std::memcpy(inner, kSha1InitialState, sizeof inner);
    compress(inner, pad, 1);
    for (size_t i = 0; i < kSha1BlockLength; ++i) pad[i] = block[i] ^ 0x5C;
    std::memcpy(outer, kSha1InitialState, sizeof outer);
    compress(outer, pad, 1);
    SecureWipe(block, sizeof block);
    SecureWipe(pad, sizeof pad);
  }
  ~Sha1HmacKey() {
    SecureWipe(inner, sizeof inner);
    SecureWipe(outer, sizeof outer);
  }
};

void StoreDigest(uint8_t* p, const uint32_t s[5]) {
  for (int i = 0; i < 5; ++i) StoreBE32(p + 4 * i, s[i]);
}

// One output block of PBKDF2-HMAC-SHA1.
void Sha1Block(const Sha1HmacKey& key, const uint8_t* salt, size_t saltLength, uint32_t index,
               uint32_t iterations, uint8_t* out) {
  // The message block of every HMAC after the first: a 20-byte value behind
  // the 64-byte key block, so 84 bytes = 672 bits in all.
  alignas(16) uint8_t msg[kSha1BlockLength] = {};
  // The padding can stay in place because the length never changes: 0x80 ends the 20 bytes, and
  // 0x02A0 in the last two bytes is 672. Only bytes 0 to 19 are rewritten below.
  msg[20] = 0x80;
  msg[62] = 0x02;
  msg[63] = 0xA0;

  // U1 = HMAC(salt || index).
  Sha1Context c;
  // Resumes SHA-1 as if the inner pad had just been hashed, with 512 bits counted and an empty
  // buffer. Without that count Sha1Final would write a length that leaves out the key block.
  std::memcpy(c.state, key.inner, sizeof c.state);
  c.bitLength = kSha1BlockLength * 8;
  c.bufferCount = 0;
  c.compress = key.compress;
  Sha1Update(c, salt, saltLength);
  uint8_t be[4];
  StoreBE32(be, index);
  Sha1Update(c, be, 4);
  uint8_t innerDigest[kSha1DigestLength];
  Sha1Final(c, innerDigest);
  std::memcpy(msg, innerDigest, kSha1DigestLength);

  // The outer hash over the inner digest completes U1. From here s holds the latest U value and t
  // the XOR of all so far.
  uint32_t s[5];
  std::memcpy(s, key.outer, sizeof s);
  key.compress(s, msg, 1);
  uint32_t t[5] = {s[0], s[1], s[2], s[3], s[4]};

  // Each pass turns U(j) into U(j+1) with one inner and one outer compression, then folds it into
  // t. A count of 1000 makes 999 passes; a count of 1 or 0 makes none and leaves U1 as the result.
  for (uint32_t j = 1; j < iterations; ++j) {
    StoreDigest(msg, s);
    std::memcpy(s, key.inner, sizeof s);
    key.compress(s, msg, 1);
    StoreDigest(msg, s);
    std::memcpy(s, key.outer, sizeof s);
    key.compress(s, msg, 1);
    for (int k = 0; k < 5; ++k) t[k] ^= s[k];
  }
  StoreDigest(out, t);
  SecureWipe(msg, sizeof msg);
  SecureWipe(s, sizeof s);
  SecureWipe(t, sizeof t);
}

// The same for any registered hash, through its routines.
void GenericBlock(const THmacContext& keyed, uint32_t index, const uint8_t* salt, size_t saltLength,
                  uint32_t iterations, uint8_t* out) {
  const size_t n = keyed.Descriptor->DigestLength;
  uint8_t u[kHmacMaxBlock];
  // Starting from a copy spares hashing the key block again, and leaves the keyed context intact
  // for the iterations and for further blocks.
  THmacContext c = keyed;
  HmacUpdate(c, salt, saltLength);
  uint8_t be[4];
  StoreBE32(be, index);
  HmacUpdate(c, be, 4);
  HmacFinal(c, u);
  std::memcpy(out, u, n);
  for (uint32_t j = 1; j < iterations; ++j) {
    c = keyed;
    // One buffer can serve as input and output, since the old value is absorbed here before
    // HmacFinal writes the new one over it.
    HmacUpdate(c, u, n);
    HmacFinal(c, u);
    for (size_t k = 0; k < n; ++k) out[k] ^= u[k];
  }
  SecureWipe(u, sizeof u);
  SecureWipe(&c, sizeof c);
}

}  // namespace

void HmacInit(THmacContext& ctx, const THashDescriptor* d, const uint8_t* key, size_t keyLength) {
  // Zeroing leaves the descriptor null for the early return, which turns HmacUpdate and HmacFinal
  // into no-ops, and supplies the zero bytes that extend a short key to the block length.
  std::memset(&ctx, 0, sizeof ctx);
  if (!Usable(d)) return;
  ctx.Descriptor = d;
  if (keyLength > d->BlockLength) {
    HashBuffer(d, ctx.KeyBlock, key, keyLength);
  } else if (keyLength) {
    std::memcpy(ctx.KeyBlock, key, keyLength);
  }
  for (size_t i = 0; i < d->BlockLength; ++i) ctx.KeyBlock[i] ^= 0x36;
  d->Init(ctx.Hash);
  d->Update(ctx.Hash, ctx.KeyBlock, d->BlockLength);
}

void HmacUpdate(THmacContext& ctx, const uint8_t* data, size_t length) {
  if (ctx.Descriptor) ctx.Descriptor->Update(ctx.Hash, data, length);
}

// Leaves the context spent: its key block now holds the outer pad, so another message needs
// HmacInit or a fresh copy of a keyed context.
void HmacFinal(THmacContext& ctx, uint8_t* digest) {
  const THashDescriptor* d = ctx.Descriptor;
  if (!d) return;
  uint8_t inner[kHmacMaxBlock];
  d->Final(ctx.Hash, inner);
  // 0x36 ^ 0x6A = 0x5C: the inner pad becomes the outer pad.
  for (size_t i = 0; i < d->BlockLength; ++i) ctx.KeyBlock[i] ^= 0x6A;
  d->Init(ctx.Hash);
  d->Update(ctx.Hash, ctx.KeyBlock, d->BlockLength);
  d->Update(ctx.Hash, inner, d->DigestLength);
  d->Final(ctx.Hash, digest);
  SecureWipe(inner, sizeof inner);
}

void Pbkdf2Sha1Blocks(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                      size_t saltLength, uint32_t iterations, uint32_t firstBlock, uint32_t count,
                      uint8_t* output) {
  const Sha1HmacKey key(password, passwordLength);
  // The output needs room for 20 * count bytes, since each block is written whole.
  for (uint32_t b = 0; b < count; ++b)
    Sha1Block(key, salt, saltLength, firstBlock + b, iterations, output + kSha1DigestLength * b);
}

int Pbkdf2(const THashDescriptor* d, const uint8_t* password, size_t passwordLength,
           uint16_t wantedLength, uint8_t* output, uint32_t iterations, uint16_t saltLength,
           const uint8_t* salt) {
  if (!d) return 1;
  if (d->DigestLength == 0) return 2;
  // Returning for a length of 0 also protects the block count below, where wantedLength - 1 would
  // be negative. In both cases the output is left untouched.
  if (wantedLength == 0 || !Usable(d)) return 0;
  iterations = std::max<uint32_t>(iterations, 1);
  const size_t n = d->DigestLength;
  // Rounds up: 66 bytes with a 20-byte digest give 65 / 20 + 1 = 4 blocks, the last of which
  // supplies 6 bytes.
  const uint32_t blocks = static_cast<uint32_t>((wantedLength - 1) / n + 1);
  uint8_t block[kHmacMaxBlock];
  size_t done = 0;
  if (IsSha1(d)) {
    const Sha1HmacKey key(password, passwordLength);
    for (uint32_t b = 1; b <= blocks; ++b) {
      Sha1Block(key, salt, saltLength, b, iterations, block);
      const size_t take = std::min(n, wantedLength - done);
      std::memcpy(output + done, block, take);
      done += take;
    }
  } else {
    THmacContext keyed;
    HmacInit(keyed, d, password, passwordLength);
    for (uint32_t b = 1; b <= blocks; ++b) {
      GenericBlock(keyed, b, salt, saltLength, iterations, block);
      const size_t take = std::min(n, wantedLength - done);
      std::memcpy(output + done, block, take);
      done += take;
    }
    SecureWipe(&keyed, sizeof keyed);
  }
  SecureWipe(block, sizeof block);
  return 0;
}

int Pbkdf2Sha1(const uint8_t* password, size_t passwordLength, uint16_t wantedLength,
               uint8_t* output, uint32_t iterations, uint16_t saltLength, const uint8_t* salt) {
  return Pbkdf2(&Sha1Descriptor(), password, passwordLength, wantedLength, output, iterations,
                saltLength, salt);
}

TPBKDF2::TPBKDF2(std::string password, uint32_t iterations, uint16_t saltLength, SaltSource& random)
    : Salt(saltLength), Iterations(iterations), SaltLength(saltLength), Password(std::move(password)) {
  if (saltLength) random.FillSalt(Salt.data(), saltLength);
}

TPBKDF2::TPBKDF2(std::string password, uint32_t iterations, uint16_t saltLength, const uint8_t* salt)
    : Salt(salt, salt + saltLength), Iterations(iterations), SaltLength(saltLength),
      Password(std::move(password)) {}

// Overwrites the object's own copy of the password before the string member releases its memory.
TPBKDF2::~TPBKDF2() {
  if (!Password.empty()) SecureWipe(Password.data(), Password.size());
}

// SaltLength bytes are read from Salt, so the two public fields must be changed together. With
// unchanged fields a shorter result is a prefix of a longer one, as the blocks do not depend on
// the wanted length.
std::vector<uint8_t> TPBKDF2::Derive(uint16_t wantedLength) const {
  std::vector<uint8_t> out(wantedLength);
  Pbkdf2Sha1(reinterpret_cast<const uint8_t*>(Password.data()), Password.size(), wantedLength,
             out.data(), Iterations, SaltLength, Salt.data());
  return out;
}

}  // namespace qym::zip
