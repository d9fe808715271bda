// How the deflate compression mode (a level 0 to 9) ties to chunk sizes,
// compression levels and zlib stream headers.
#pragma once

#include <array>
#include <cstdint>

#include "zip/za_types.h"

namespace qym::zip {

// Input chunk of the deflater: modes 1-3 512 KiB, 7-9 1.5 MiB, others 1 MiB.
uint32_t ChunkSizeForMode(int mode);
TZACompressionLevel LevelOfMode(int mode);
int ModeOfLevel(TZACompressionLevel level);
// The two bytes a zlib stream of that mode begins with.
std::array<uint8_t, 2> ZlibHeaderForMode(int mode);

}  // namespace qym::zip
