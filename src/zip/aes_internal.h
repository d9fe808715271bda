// The AES routines behind TCipher_Rijndael, portable and with AES-NI.
// Round keys are 32-bit words whose bytes, little-endian, are the round-key
// bytes, so both implementations read the same schedule.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip::aes_detail {

uint8_t SBox(uint8_t x);
// InvMixColumns of one round-key word (for the decryption schedule).
uint32_t InvMixColumnWord(uint32_t w);

void PortableEncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out);
void PortableDecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out);
// `blocks` whole blocks of counter mode; `counter` is the last value used and
// is advanced by `blocks`.
void PortableCtrBlocks(const uint32_t* rk, int rounds, uint64_t& counter, const uint8_t* in,
                       uint8_t* out, size_t blocks);

void NiEncryptBlock(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out);
void NiDecryptBlock(const uint32_t* dk, int rounds, const uint8_t* in, uint8_t* out);
void NiCtrBlocks(const uint32_t* rk, int rounds, uint64_t& counter, const uint8_t* in,
                 uint8_t* out, size_t blocks);

}  // namespace qym::zip::aes_detail
