// The block cipher of the AES entry encryption: AES (FIPS-197) with 128-,
// 192- and 256-bit keys, run as a byte-stream cipher in counter mode.
//
// The counter mode is the one the zip AES format uses: a 16-byte counter
// block starts at zero; before each 16 bytes of data its first eight bytes,
// read as a little-endian integer, are incremented (so the first keystream
// block encrypts the value 1) and bytes 8 to 15 stay zero. The keystream
// position carries over between calls, so a message may be processed in runs
// of any length; encoding and decoding are the same operation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/error.h"

namespace qym::zip {

class ECipherException : public qym::Error {
 public:
  ECipherException(int code, const std::string& message) : qym::Error(message), Code(code) {}
  int Code;
};

// Raised by encoding or decoding before a key was given.
inline constexpr int kCipherErrorNotInitialized = 3;

// The cipher framework's base: sizes, keying, one-block operations and the
// counter-mode byte stream.
class TCipher {
 public:
  virtual ~TCipher() = default;
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;

  virtual size_t BlockSize() const = 0;
  virtual size_t MaxKeySize() const = 0;

  // Keys the cipher and rewinds the counter; a key longer than MaxKeySize()
  // is cut to it.
  virtual void Init(const uint8_t* key, size_t keyLength) = 0;

  // One block in place; only valid once initialised.
  virtual void EncryptBlock(uint8_t* block) const = 0;
  virtual void DecryptBlock(uint8_t* block) const = 0;

  // `count` bytes of any length from source to target in counter mode;
  // source and target may be the same buffer. Raise ECipherException (code
  // 3) before Init.
  virtual void EncodeBytes(const uint8_t* source, uint8_t* target, size_t count) = 0;
  virtual void DecodeBytes(const uint8_t* source, uint8_t* target, size_t count) = 0;

  bool Initialized() const { return initialized_; }

 protected:
  TCipher() = default;
  bool initialized_ = false;
};

// AES. The processor's AES instructions are used when it has them (chosen
// when the key is set), else portable table code; both give the same bytes.
class TCipher_Rijndael final : public TCipher {
 public:
  static constexpr size_t kBlockSize = 16;
  static constexpr size_t kMaxKeySize = 32;

  // Without a key the cipher stays uninitialised until Init.
  TCipher_Rijndael() = default;
  TCipher_Rijndael(const uint8_t* key, size_t keyLength);
  ~TCipher_Rijndael() override;

  size_t BlockSize() const override { return kBlockSize; }
  size_t MaxKeySize() const override { return kMaxKeySize; }

  // Up to 16 bytes give 10 rounds, up to 24 give 12, more give 14; a
  // shorter key is padded with zeros to the length of its kind.
  void Init(const uint8_t* key, size_t keyLength) override;
  void EncryptBlock(uint8_t* block) const override;
  void DecryptBlock(uint8_t* block) const override;
  void EncodeBytes(const uint8_t* source, uint8_t* target, size_t count) override;
  void DecodeBytes(const uint8_t* source, uint8_t* target, size_t count) override;

  int Rounds() const { return rounds_; }
  // The counter value of the keystream block last made (0 before the first).
  uint64_t Counter() const { return counter_; }
  // Tests only: moves the counter so the next keystream block encrypts
  // `value` + 1, as after that many blocks.
  void SetCounterForTest(uint64_t value) {
    counter_ = value;
    streamPos_ = kBlockSize;
  }
  // True when this cipher runs on the processor's AES instructions.
  bool UsesAesInstructions() const { return useNi_; }

 private:
  void Ctr(const uint8_t* source, uint8_t* target, size_t count);
  void Wipe();

  alignas(16) uint32_t encKeys_[60] = {};
  alignas(16) uint32_t decKeys_[60] = {};
  alignas(16) uint8_t streamBlock_[kBlockSize] = {};
  uint64_t counter_ = 0;
  unsigned streamPos_ = kBlockSize;
  int rounds_ = 0;
  bool useNi_ = false;
};

}  // namespace qym::zip
