/*
 * Turns a key into AES round keys and runs the cipher in counter mode over byte streams of any
 * length. Init builds the encryption and decryption schedules and must come before EncodeBytes or
 * DecodeBytes, which both go through Ctr. The block counter and the unused keystream carry over
 * between calls, so a stream may be split anywhere but its pieces must come in order.
 */
#include "zip/aes_cipher.h"

#include <algorithm>
#include <cstring>

#include "zip/aes_internal.h"
#include "zip/cpu_features.h"
#include "zip/crypto_bytes.h"

namespace qym::zip {

using namespace aes_detail;

TCipher_Rijndael::TCipher_Rijndael(const uint8_t* key, size_t keyLength) {
  if (key) Init(key, std::min(keyLength, kMaxKeySize));
}

TCipher_Rijndael::~TCipher_Rijndael() { Wipe(); }

void TCipher_Rijndael::Wipe() {
  initialized_ = false;
  SecureWipe(encKeys_, sizeof encKeys_);
  SecureWipe(decKeys_, sizeof decKeys_);
  SecureWipe(streamBlock_, sizeof streamBlock_);
  counter_ = 0;
  // A position at the block's end means no keystream is left over, so the next Ctr call starts a
  // new block.
  streamPos_ = kBlockSize;
}

void TCipher_Rijndael::Init(const uint8_t* key, size_t keyLength) {
  Wipe();
  keyLength = std::min(keyLength, kMaxKeySize);
  // Lengths between the AES sizes round up and are padded with zeros: 20 bytes give 12 rounds, 6
  // key words and 52 schedule words.
  rounds_ = keyLength <= 16 ? 10 : keyLength <= 24 ? 12 : 14;
  const int nk = rounds_ - 6;  // key words: 4, 6 or 8
  const int total = 4 * (rounds_ + 1);

  uint8_t padded[kMaxKeySize] = {};
  if (key && keyLength) std::memcpy(padded, key, keyLength);
  uint32_t* w = encKeys_;
  for (int i = 0; i < nk; ++i) w[i] = LoadLE32(padded + 4 * i);
  SecureWipe(padded, sizeof padded);

  const auto subWord = [](uint32_t x) {
    return uint32_t{SBox(static_cast<uint8_t>(x))} | (uint32_t{SBox(static_cast<uint8_t>(x >> 8))} << 8) |
           (uint32_t{SBox(static_cast<uint8_t>(x >> 16))} << 16) |
           (uint32_t{SBox(static_cast<uint8_t>(x >> 24))} << 24);
  };
  uint8_t rcon = 1;
  for (int i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      // RotWord moves byte 1 to byte 0: a right rotation of the word.
      t = subWord(RotateLeft32(t, 24)) ^ rcon;
      // Doubling in the AES field: 0x80 becomes 0x1B, then 0x36.
      rcon = static_cast<uint8_t>((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
    } else if (nk > 6 && i % nk == 4) {
      t = subWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }

  // The equivalent inverse cipher: round keys in reverse order, the inner
  // ones passed through InvMixColumns.
  for (int r = 0; r <= rounds_; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t k = encKeys_[4 * (rounds_ - r) + c];
      decKeys_[4 * r + c] = (r == 0 || r == rounds_) ? k : InvMixColumnWord(k);
    }
  }
  useNi_ = UseAesInstructions();
  initialized_ = true;
}

void TCipher_Rijndael::EncryptBlock(uint8_t* block) const {
  if (useNi_)
    NiEncryptBlock(encKeys_, rounds_, block, block);
  else
    PortableEncryptBlock(encKeys_, rounds_, block, block);
}

void TCipher_Rijndael::DecryptBlock(uint8_t* block) const {
  if (useNi_)
    NiDecryptBlock(decKeys_, rounds_, block, block);
  else
    PortableDecryptBlock(decKeys_, rounds_, block, block);
}

void TCipher_Rijndael::EncodeBytes(const uint8_t* source, uint8_t* target, size_t count) {
  Ctr(source, target, count);
}

// XOR with the same keystream undoes itself, so decoding is encoding again from the same counter
// position.
void TCipher_Rijndael::DecodeBytes(const uint8_t* source, uint8_t* target, size_t count) {
  Ctr(source, target, count);
}

// From a fresh Init, 20 bytes take one whole block and 4 bytes of a second; the next call first
// uses that block's remaining 12.
void TCipher_Rijndael::Ctr(const uint8_t* in, uint8_t* out, size_t count) {
  if (!initialized_)
    throw ECipherException(kCipherErrorNotInitialized,
                           "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  // The rest of the keystream block left by the previous call.
  while (count > 0 && streamPos_ < kBlockSize) {
    *out++ = static_cast<uint8_t>(*in++ ^ streamBlock_[streamPos_++]);
    --count;
  }
  const size_t blocks = count / kBlockSize;
  if (blocks) {
    if (useNi_)
      NiCtrBlocks(encKeys_, rounds_, counter_, in, out, blocks);
    else
      PortableCtrBlocks(encKeys_, rounds_, counter_, in, out, blocks);
    in += blocks * kBlockSize;
    out += blocks * kBlockSize;
    count -= blocks * kBlockSize;
  }
  if (count > 0) {
    // A partial block: make its keystream block and keep the rest of it.
    ++counter_;
    uint8_t ctr[kBlockSize] = {};
    // The counter fills the low 8 bytes, little-endian; the upper 8 stay zero.
    StoreLE64(ctr, counter_);
    std::memcpy(streamBlock_, ctr, kBlockSize);
    EncryptBlock(streamBlock_);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(in[i] ^ streamBlock_[i]);
    streamPos_ = static_cast<unsigned>(count);
  }
}

}  // namespace qym::zip
