// The 32-bit little-endian numbers of the tree's stream format.
#pragma once

#include <cstdint>

#include "base/streams.h"

namespace qym::tree {

inline void WriteI32(TStream& s, int32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  s.WriteBuffer(b, 4);
}

// Raises the stream's read error when fewer than four bytes are left.
inline int32_t ReadI32(TStream& s) {
  uint8_t b[4];
  s.ReadBuffer(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

}  // namespace qym::tree
