/*
 * Sorts modes into ranges, with a fallback in each function for values outside them.
 */
#include "zip/compression_tables.h"

namespace qym::zip {

uint32_t ChunkSizeForMode(int mode) {
  if (mode >= 1 && mode <= 3) return 524288;
  if (mode >= 7 && mode <= 9) return 1572864;
  return 1048576;
}

TZACompressionLevel LevelOfMode(int mode) {
  if (mode >= 1 && mode <= 3) return TZACompressionLevel::clFastest;
  if (mode >= 4 && mode <= 6) return TZACompressionLevel::clNormal;
  if (mode >= 7 && mode <= 9) return TZACompressionLevel::clMax;
  return TZACompressionLevel::clNone;
}

// Not an exact inverse of LevelOfMode: mode 4 gives clNormal, which comes back as 6.
int ModeOfLevel(TZACompressionLevel level) {
  switch (level) {
    case TZACompressionLevel::clFastest: return 1;
    case TZACompressionLevel::clNormal: return 6;
    case TZACompressionLevel::clMax: return 9;
    default: return 0;
  }
}

// Read big-endian, each pair is a multiple of 31, as zlib requires: 0x789C is 30876 = 31 * 996.
// Mode 0 falls to the last pair.
std::array<uint8_t, 2> ZlibHeaderForMode(int mode) {
  if (mode == 1 || mode == 2) return {0x78, 0x01};
  if (mode == 3 || mode == 4) return {0x78, 0x5E};
  if (mode == 5 || mode == 6) return {0x78, 0x9C};
  return {0x78, 0xDA};
}

}  // namespace qym::zip
