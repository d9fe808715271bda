// The standard table (the classic cipher's key update uses it) and the
// register update through zlib.
#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace qym::zip {
namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

const uint32_t* Crc32Table() { return kTable.data(); }

uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t count) {
  if (!data || count == 0) return crc;
  // zlib's routine is the same CRC over the complemented register, and
  // runs several times faster than a table step per byte.
  uLong z = ~crc & 0xFFFFFFFFu;
  while (count > 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(count, 1u << 30));
    z = ::crc32(z, data, n);
    data += n;
    count -= n;
  }
  return ~static_cast<uint32_t>(z);
}

}  // namespace qym::zip
