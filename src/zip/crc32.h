// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320). The
// archive starts the register at 0xFFFFFFFF and stores its complement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip {

// The register after `data`; no data or a count of 0 leaves it unchanged.
// Takes the processor's carry-less multiply where it has one.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count);

// The standard 256-entry table.
const uint32_t* Crc32Table();

// One step of the register with one byte (the classic cipher's key update).
inline uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
  return Crc32Table()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

namespace crc32_detail {
// The table-driven update, sixteen bytes a step; runs on any processor.
uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t count);
// True when this processor can run `Crc32Folding`.
bool Crc32FoldingSupported();
// The update by carry-less multiplication (PCLMULQDQ with SSE4.1); call
// only when `Crc32FoldingSupported()`.
uint32_t Crc32Folding(uint32_t crc, const uint8_t* data, size_t count);
}  // namespace crc32_detail

}  // namespace qym::zip
