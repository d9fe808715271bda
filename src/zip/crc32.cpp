// Eight bytes per step through eight derived tables (the first is the
// standard one), so the register keeps up with the deflater.
#include "zip/crc32.h"

#include <array>

#include "zip/crypto_bytes.h"

namespace qym::zip {
namespace {

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (uint32_t n = 0; n < 256; ++n)
    for (int k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xFF] ^ (t[k - 1][n] >> 8);
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

const uint32_t* Crc32Table() { return kTables[0].data(); }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
  if (!data || count == 0) return crc;
  while (count && (reinterpret_cast<uintptr_t>(data) & 7)) {
    crc = kTables[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    --count;
  }
  while (count >= 8) {
    const uint32_t a = LoadLE32(data) ^ crc;
    const uint32_t b = LoadLE32(data + 4);
    crc = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
          kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
          kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
    data += 8;
    count -= 8;
  }
  while (count--) crc = kTables[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace qym::zip
