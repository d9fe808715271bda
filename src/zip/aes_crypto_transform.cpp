/*
 * Derives an entry's keys from password and salt, runs its data through the cipher and the
 * authentication code, and reads or writes the small records around the data. Encrypting goes
 * UsePassword, BuildPrefix, EncryptChunk for the runs in order, then FinishMac. Decrypting needs
 * the password stored first, since LoadPrefix derives the keys from it; DecryptChunk, LoadMac and
 * MacMismatch follow. The cipher's counter and the HMAC context advance with the data, so chunks
 * must come in stream order, and reading again from the start needs Restart.
 */
#include "zip/aes_crypto_transform.h"

#include <cstring>

#include "zip/crypto_bytes.h"
#include "zip/sha1.h"

namespace qym::zip {
namespace {

// Overwrites the bytes before clearing, because clear() only sets the size to zero and leaves the
// contents in the storage.
void Wipe(std::vector<uint8_t>& v) {
  if (!v.empty()) SecureWipe(v.data(), v.size());
  v.clear();
}

}  // namespace

TAESCryptoTransform::TAESCryptoTransform(unsigned keyBits, uint16_t vendorVersion,
                                         uint16_t innerMethod, SaltSource& salts)
    : HashDescriptor(HashByName("SHA1")),
      KeyLength(static_cast<uint16_t>(keyBits / 8)),
      VendorVersion(vendorVersion),
      InnerMethod(innerMethod),
      salts_(salts) {
  if (keyBits != 128 && keyBits != 192 && keyBits != 256)
    throw qym::Error("AES key length must be 128, 192 or 256 bits");
  std::memset(&MacContext, 0, sizeof MacContext);
}

TAESCryptoTransform::~TAESCryptoTransform() { Forget(); }

// Afterwards derived_ is false, so LoadPrefix cannot take the old keys again, and the missing
// cipher makes the chunk methods raise until keys are derived anew.
void TAESCryptoTransform::Forget() {
  if (!Password.empty()) SecureWipe(Password.data(), Password.size());
  Password.clear();
  Wipe(MacKey);
  Wipe(EncryptionKey);
  Wipe(Verifier);
  Wipe(derivedVerifier_);
  if (!derivedPassword_.empty()) SecureWipe(derivedPassword_.data(), derivedPassword_.size());
  derivedPassword_.clear();
  Wipe(Salt);
  Cipher.reset();
  KeyGenerator.reset();
  SecureWipe(&MacContext, sizeof MacContext);
  SecureWipe(computedMac_, sizeof computedMac_);
  derived_ = false;
  macDone_ = false;
}

void TAESCryptoTransform::UsePassword(const std::string& password) {
  Password = password;
  // The salt read from the archive must be kept here: a new one would give keys that do not fit
  // the stored data.
  if (Direction == TZACryptoDirection::Decrypt && !Salt.empty()) {
    DeriveKeys();
    return;
  }
  // This generator serves only to make the salt, half the key length long; DeriveKeys replaces it
  // with one built on that salt.
  KeyGenerator = std::make_unique<TPBKDF2>(Password, kAesKeyIterations,
                                           static_cast<uint16_t>(KeyLength / 2), salts_);
  Salt = KeyGenerator->SaltCopy();
  DeriveKeys();
}

void TAESCryptoTransform::DeriveKeys() {
  KeyGenerator = std::make_unique<TPBKDF2>(Password, kAesKeyIterations,
                                           static_cast<uint16_t>(Salt.size()), Salt.data());
  // One derivation gives everything, cut in order: for a 256-bit key, 66 bytes, of which 0 to 31
  // are the encryption key, 32 to 63 the MAC key and 64 to 65 the verifier.
  std::vector<uint8_t> material = KeyGenerator->Derive(static_cast<uint16_t>(2 * KeyLength + 2));
  EncryptionKey.assign(material.begin(), material.begin() + KeyLength);
  MacKey.assign(material.begin() + KeyLength, material.begin() + 2 * KeyLength);
  Verifier.assign(material.end() - 2, material.end());
  // LoadPrefix later overwrites Verifier with the stored one; this copy keeps the computed value
  // for VerifyPassword to compare.
  derivedVerifier_ = Verifier;
  SecureWipe(material.data(), material.size());
  if (!derivedPassword_.empty()) SecureWipe(derivedPassword_.data(), derivedPassword_.size());
  derivedPassword_ = Password;
  Restart();
  derived_ = true;
}

void TAESCryptoTransform::Restart() {
  HmacInit(MacContext, HashDescriptor, MacKey.data(), MacKey.size());
  macDone_ = false;
  Cipher = std::make_unique<TCipher_Rijndael>(EncryptionKey.data(), KeyLength);
}

bool TAESCryptoTransform::VerifyPassword(const std::string& password) {
  // Without a verifier there is nothing to compare, as before any derivation or after Forget.
  if (Verifier.size() != 2) return false;
  if (derived_ && password == Password)
    return !BlocksDiffer(derivedVerifier_.data(), Verifier.data(), 2);
  // The verifier is the last two bytes of the derived material: only the
  // PBKDF2 blocks that hold them are computed.
  const size_t total = 2 * size_t{KeyLength} + 2;
  // PBKDF2 blocks count from 1 and hold 20 bytes. A 128-bit key has total 34, so the verifier at
  // 32 and 33 lies in block 2, at offset 12 of it. For 192 bits it is block 3, offset 8, and for
  // 256 bits block 4, offset 4. The buffer has room for two blocks.
  const uint32_t first = static_cast<uint32_t>((total - 2) / kSha1DigestLength) + 1;
  const uint32_t last = static_cast<uint32_t>((total - 1) / kSha1DigestLength) + 1;
  uint8_t blocks[2 * kSha1DigestLength];
  Pbkdf2Sha1Blocks(reinterpret_cast<const uint8_t*>(password.data()), password.size(), Salt.data(),
                   Salt.size(), kAesKeyIterations, first, last - first + 1, blocks);
  const size_t at = (total - 2) - (first - 1) * kSha1DigestLength;
  const bool same = !BlocksDiffer(blocks + at, Verifier.data(), 2);
  SecureWipe(blocks, sizeof blocks);
  return same;
}

TCipher_Rijndael& TAESCryptoTransform::KeyedCipher() {
  if (!Cipher)
    throw ECipherException(kCipherErrorNotInitialized,
                           "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  return *Cipher;
}

size_t TAESCryptoTransform::DecryptChunk(const uint8_t* source, uint8_t* target, size_t count) {
  // Fetched first, so that a missing cipher raises before the HMAC context is touched.
  TCipher_Rijndael& cipher = KeyedCipher();
  // The code covers the ciphertext, so it must be fed before decoding, which overwrites the source
  // when both buffers are the same.
  if (!Authenticated) HmacUpdate(MacContext, source, count);
  cipher.DecodeBytes(source, target, count);
  return count;
}

size_t TAESCryptoTransform::EncryptChunk(const uint8_t* source, uint8_t* target, size_t count) {
  KeyedCipher().EncodeBytes(source, target, count);
  HmacUpdate(MacContext, target, count);
  return count;
}

std::vector<uint8_t> TAESCryptoTransform::BuildPrefix() const {
  std::vector<uint8_t> prefix = Salt;
  prefix.insert(prefix.end(), Verifier.begin(), Verifier.end());
  return prefix;
}

void TAESCryptoTransform::LoadPrefix(TStream& stream, int64_t offset) {
  stream.Seek(offset, SeekOrigin::Current);
  std::vector<uint8_t> salt(KeyLength / 2);
  // Read into a local, so a short read here leaves the present salt and keys as they were.
  stream.ReadBuffer(salt.data(), salt.size());
  // The same password and salt give the same keys: PBKDF2 is slow on
  // purpose, and runs once for them.
  if (derived_ && salt == Salt && Password == derivedPassword_) {
    Restart();
  } else {
    Salt = std::move(salt);
    DeriveKeys();
  }
  uint8_t verifier[2];
  stream.ReadBuffer(verifier, 2);
  // A wrong password is not reported here; it shows when VerifyPassword compares this value with
  // the derived one.
  Verifier.assign(verifier, verifier + 2);
}

void TAESCryptoTransform::CompleteMac() {
  // The HMAC context can be finalised only once per run; the flag lets FinishMac and MacMismatch
  // both ask for the code.
  if (macDone_) return;
  HmacFinal(MacContext, computedMac_);
  macDone_ = true;
}

std::vector<uint8_t> TAESCryptoTransform::FinishMac() {
  if (VendorVersion == 1) return {};
  CompleteMac();
  Mac.assign(computedMac_, computedMac_ + MacLength);
  return Mac;
}

void TAESCryptoTransform::LoadMac(TStream& stream, int64_t offset) {
  if (VendorVersion == 1) return;
  stream.Seek(offset, SeekOrigin::Current);
  std::vector<uint8_t> mac(MacLength);
  stream.ReadBuffer(mac.data(), mac.size());
  Mac = std::move(mac);
}

bool TAESCryptoTransform::MacMismatch(uint32_t storedCrc, uint32_t computedCrc) {
  if (VendorVersion == 1) return storedCrc != computedCrc;
  if (Authenticated) return false;
  CompleteMac();
  // No code of the right length was loaded, so the data count as failed.
  if (Mac.size() != MacLength) return true;
  return BlocksDiffer(computedMac_, Mac.data(), MacLength);
}

TZAExtraField TAESCryptoTransform::BuildExtraBlock() const {
  TZAExtraField field;
  field.HeaderId = kAesExtraId;
  field.Data.resize(7);
  StoreLE16(field.Data.data(), VendorVersion);
  field.Data[2] = 'A';
  field.Data[3] = 'E';
  // The strength is the inverse of the key length table: 16 bytes give 1, 24 give 2, 32 give 3.
  field.Data[4] = static_cast<uint8_t>(KeyLength == 16 ? 1 : KeyLength == 24 ? 2 : 3);
  StoreLE16(field.Data.data() + 5, InnerMethod);
  return field;
}

std::optional<TZAAesExtraInfo> ParseAesExtraBlock(const uint8_t* data, size_t size) {
  if (size < 7) return std::nullopt;
  // Bytes past the seventh are ignored, and the fields are returned as read, without a check of
  // their values.
  return TZAAesExtraInfo{LoadLE16(data), LoadLE16(data + 2), data[4], LoadLE16(data + 5)};
}

uint8_t EncryptionKindOfStrength(uint8_t strength, uint8_t current) {
  return strength >= 1 && strength <= 3 ? static_cast<uint8_t>(strength + 1) : current;
}

// Undoes the step from strength to kind: strength 3 becomes kind 4, which gives 256 here.
unsigned AesKeyBitsOfKind(uint8_t kind) {
  switch (kind) {
    case 2: return 128;
    case 3: return 192;
    case 4: return 256;
    default: return 0;
  }
}

}  // namespace qym::zip
