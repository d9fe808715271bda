/*
 * Runs a byte-wise stream cipher in place over buffers. Each byte is XORed with one derived from
 * the keys, then its plain value is mixed into them. The keys carry on between calls, so bytes
 * must go through in order after ClassicInitKeys.
 */
#include "zip/classic_cipher.h"

#include "zip/crc32.h"

namespace qym::zip {

void ClassicInitKeys(std::string_view password, TClassicKeys& keys) {
  keys.Key[0] = 0x12345678;
  keys.Key[1] = 0x23456789;
  keys.Key[2] = 0x34567890;
  for (char c : password) ClassicUpdateKeys(static_cast<uint8_t>(c), keys);
}

void ClassicUpdateKeys(uint8_t byte, TClassicKeys& keys) {
  keys.Key[0] = Crc32Step(keys.Key[0], byte);
  // Uses the key 0 just updated, as key 2 uses this new key 1, so the order matters; the
  // arithmetic wraps at 32 bits.
  keys.Key[1] = (keys.Key[1] + (keys.Key[0] & 0xFF)) * 134775813u + 1;
  keys.Key[2] = Crc32Step(keys.Key[2], static_cast<uint8_t>(keys.Key[1] >> 24));
}

uint8_t ClassicStreamByte(const TClassicKeys& keys) {
  // Sixteen bits keep the product within 32: at most 65535 * 65534.
  const uint32_t t = (keys.Key[2] | 2) & 0xFFFF;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

uint8_t ClassicEncryptByte(uint8_t plain, TClassicKeys& keys) {
  const uint8_t cipher = plain ^ ClassicStreamByte(keys);
  ClassicUpdateKeys(plain, keys);
  return cipher;
}

void ClassicEncryptRange(size_t count, size_t start, uint8_t* buffer, TClassicKeys& keys) {
  for (size_t i = start; i < start + count; ++i) buffer[i] = ClassicEncryptByte(buffer[i], keys);
}

void ClassicDecryptBuffer(uint8_t* buffer, size_t count, TClassicKeys& keys) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t plain = buffer[i] ^ ClassicStreamByte(keys);
    // Decryption also feeds the plain byte, keeping both directions' keys in step.
    ClassicUpdateKeys(plain, keys);
    buffer[i] = plain;
  }
}

void ClassicDecryptHeader(std::string_view password, TClassicKeys& keys, uint8_t* header) {
  ClassicInitKeys(password, keys);
  ClassicDecryptBuffer(header, kClassicHeaderSize, keys);
}

}  // namespace qym::zip
