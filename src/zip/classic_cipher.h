// The traditional zip encryption of the format's application note: three
// 32-bit keys updated with every plain byte. An entry starts with a 12-byte
// encrypted header whose last byte checks the password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qym::zip {

inline constexpr size_t kClassicHeaderSize = 12;

struct TClassicKeys {
  uint32_t Key[3];
};

void ClassicInitKeys(std::string_view password, TClassicKeys& keys);
void ClassicUpdateKeys(uint8_t byte, TClassicKeys& keys);
uint8_t ClassicStreamByte(const TClassicKeys& keys);
uint8_t ClassicEncryptByte(uint8_t plain, TClassicKeys& keys);
// Encrypts `count` bytes from `start` of `buffer` in place.
void ClassicEncryptRange(size_t count, size_t start, uint8_t* buffer, TClassicKeys& keys);
void ClassicDecryptBuffer(uint8_t* buffer, size_t count, TClassicKeys& keys);
// Keys from the password, then the 12 header bytes decrypted in place.
void ClassicDecryptHeader(std::string_view password, TClassicKeys& keys, uint8_t* header);

}  // namespace qym::zip
