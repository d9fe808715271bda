// Small helpers of the row routines: 16-bit samples in the machine's order
// at any alignment, and the mask of the next bit of a 1-bit row.
#pragma once

#include <cstdint>
#include <cstring>

namespace qym::imaging {

inline uint16_t LoadWord(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

inline void StoreWord(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline uint16_t SwapWord(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// The mask bit after `bit`, from the lowest bit back to the highest of the
// next byte.
inline uint8_t RotateMaskBit(uint8_t bit) { return static_cast<uint8_t>(bit == 1 ? 0x80 : bit >> 1); }

}  // namespace qym::imaging
