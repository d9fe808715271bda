// Bytes with their bit order reversed: fax data of fill order 2 and the
// canonical codes of deflate data, which are read from the lowest bit up.
#pragma once

#include <array>
#include <cstdint>

namespace qym::imaging {

inline constexpr std::array<uint8_t, 256> kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
    table[i] = static_cast<uint8_t>(r);
  }
  return table;
}();

}  // namespace qym::imaging
