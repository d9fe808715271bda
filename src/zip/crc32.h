// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320). The
// archive starts the register at 0xFFFFFFFF and stores its complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip {

// The register after `data`; no data or a count of 0 leaves it unchanged.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

// The standard 256-entry table.
const uint32_t* Crc32Table();

// One step of the register with one byte (the classic cipher's key update).
inline uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
  return Crc32Table()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace qym::zip
