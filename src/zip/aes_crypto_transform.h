// The AES entry encryption of zip archives (the "AE" scheme of the zip AES
// format, vendor versions 1 and 2): PBKDF2-HMAC-SHA1 key derivation with
// 1000 iterations, AES in counter mode, a 2-byte password verifier and a
// 10-byte HMAC-SHA1 authentication code over the encrypted data.
//
// An encrypted entry's data are: salt (key length / 2 bytes), verifier (2),
// the encrypted compressed data, authentication code (10). Its headers carry
// method 99 and the extra block 0x9901 that names the real method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zip/aes_cipher.h"
#include "zip/extra_field.h"
#include "zip/hmac_pbkdf2.h"
#include "zip/salt_source.h"
#include "zip/sha1.h"
#include "base/streams.h"

namespace qym::zip {

inline constexpr uint16_t kAesMethod = 99;
inline constexpr uint32_t kAesKeyIterations = 1000;
inline constexpr size_t kAesMacLength = 10;

enum class TZACryptoDirection : uint8_t { Encrypt = 0, Decrypt = 1 };

// What one entry's encryption offers the archive engine. One transform
// serves one entry in one direction.
class TZACryptoTransform {
 public:
  virtual ~TZACryptoTransform() = default;

  virtual void UsePassword(const std::string& password) = 0;
  virtual bool VerifyPassword(const std::string& password) = 0;
  virtual std::vector<uint8_t> KeyBytes() const = 0;
  virtual std::string PasswordText() const = 0;
  virtual void SetDirection(TZACryptoDirection direction) { Direction = direction; }
  virtual void Forget() = 0;
  // `count` bytes from source to target (which may be the same buffer);
  // return count.
  virtual size_t DecryptChunk(const uint8_t* source, uint8_t* target, size_t count) = 0;
  virtual size_t EncryptChunk(const uint8_t* source, uint8_t* target, size_t count) = 0;
  virtual std::vector<uint8_t> BuildPrefix() const = 0;
  virtual void LoadPrefix(TStream& stream, int64_t offset) = 0;
  virtual size_t PrefixSize() const = 0;
  virtual std::vector<uint8_t> FinishMac() = 0;
  virtual void LoadMac(TStream& stream, int64_t offset) = 0;
  virtual size_t MacSize() const = 0;
  virtual bool MacMismatch(uint32_t storedCrc, uint32_t computedCrc) = 0;
  virtual TZAExtraField BuildExtraBlock() const = 0;

  TZACryptoDirection Direction = TZACryptoDirection::Encrypt;
};

class TAESCryptoTransform final : public TZACryptoTransform {
 public:
  // `keyBits` 128, 192 or 256 (anything else raises qym::Error);
  // `vendorVersion` of the extra block (the engine gives 2); `innerMethod`
  // the real compression method. Salts come from `salts`.
  TAESCryptoTransform(unsigned keyBits, uint16_t vendorVersion, uint16_t innerMethod,
                      SaltSource& salts = DefaultSaltSource());
  ~TAESCryptoTransform() override;

  // Stores the password. Decrypting with a salt already read keeps that
  // salt; otherwise a new random salt is made. Then derives the keys.
  void UsePassword(const std::string& password) override;
  // Whether `password` with the current salt gives the stored verifier.
  // Keys and state stay untouched.
  bool VerifyPassword(const std::string& password) override;
  std::vector<uint8_t> KeyBytes() const override { return EncryptionKey; }
  std::string PasswordText() const override { return Password; }
  // Wipes and drops the password, keys, salt, cipher and key generator.
  void Forget() override;
  // Authenticates the ciphertext (unless Authenticated), then decrypts it.
  size_t DecryptChunk(const uint8_t* source, uint8_t* target, size_t count) override;
  // Encrypts, then authenticates the ciphertext.
  size_t EncryptChunk(const uint8_t* source, uint8_t* target, size_t count) override;
  // Salt followed by verifier.
  std::vector<uint8_t> BuildPrefix() const override;
  // Moves the stream by `offset` from its position, reads the salt, derives
  // the keys from the stored password and that salt (keys derived already
  // from the same password and salt are taken again, with the code and the
  // counter started afresh), then reads the stored verifier. A short read
  // raises EReadError.
  void LoadPrefix(TStream& stream, int64_t offset) override;
  size_t PrefixSize() const override { return KeyLength / 2 + 2; }
  // Completes the authentication code and returns its first 10 bytes
  // (nothing for vendor version 1).
  std::vector<uint8_t> FinishMac() override;
  // Moves the stream by `offset` and reads the stored code (nothing for
  // vendor version 1).
  void LoadMac(TStream& stream, int64_t offset) override;
  size_t MacSize() const override { return VendorVersion == 1 ? 0 : MacLength; }
  // True when the data fail their check: the stored code differs from the
  // computed one (vendor version 1: the CRCs differ).
  bool MacMismatch(uint32_t storedCrc, uint32_t computedCrc) override;
  // Header id 0x9901 with vendor version, "AE", strength and method.
  TZAExtraField BuildExtraBlock() const override;

  std::unique_ptr<TPBKDF2> KeyGenerator;
  THmacContext MacContext;
  const THashDescriptor* HashDescriptor;
  std::unique_ptr<TCipher_Rijndael> Cipher;
  uint16_t KeyLength;
  std::vector<uint8_t> MacKey;
  std::vector<uint8_t> EncryptionKey;
  std::vector<uint8_t> Verifier;
  std::vector<uint8_t> Salt;
  std::vector<uint8_t> Mac;
  std::string Password;
  uint16_t VendorVersion;
  uint16_t InnerMethod;
  uint32_t MacLength = kAesMacLength;
  // The data were authenticated already, from the same bytes: decrypting
  // computes no code and MacMismatch finds none (vendor version 2).
  bool Authenticated = false;

 private:
  void DeriveKeys();
  // The code and the counter from their start, with the keys there are.
  void Restart();
  void CompleteMac();
  TCipher_Rijndael& KeyedCipher();

  SaltSource& salts_;
  std::vector<uint8_t> derivedVerifier_;  // what the keys' derivation gave
  std::string derivedPassword_;           // the password it took
  bool derived_ = false;
  bool macDone_ = false;
  uint8_t computedMac_[kSha1DigestLength] = {};
};

// The fields of an AES extra block (header id 0x9901).
struct TZAAesExtraInfo {
  uint16_t VendorVersion;
  uint16_t VendorId;  // the letters "AE": 0x4541
  uint8_t Strength;   // 1, 2, 3 for 128-, 192-, 256-bit keys
  uint16_t Method;    // the real compression method
};

// Nothing when the data are shorter than 7 bytes.
std::optional<TZAAesExtraInfo> ParseAesExtraBlock(const uint8_t* data, size_t size);

// An entry's EncryptionKind from the block's strength: 1 gives 2 (AES-128),
// 2 gives 3, 3 gives 4; another strength leaves `current`.
uint8_t EncryptionKindOfStrength(uint8_t strength, uint8_t current);
// Key bits of an AES EncryptionKind (2, 3, 4); 0 for another kind.
unsigned AesKeyBitsOfKind(uint8_t encryptionKind);

}  // namespace qym::zip
