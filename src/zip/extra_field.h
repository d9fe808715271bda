// An extra field of a zip header: a 16-bit header id and its data (the data
// size is the data's length).
#pragma once

#include <cstdint>
#include <vector>

namespace qym::zip {

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kUnicodeNameExtraId = 0x554E;  // the bytes "NU"
inline constexpr uint16_t kAesExtraId = 0x9901;
// Info-ZIP's Unicode path: version 1, the CRC-32 of the header's name
// bytes, the name in UTF-8.
inline constexpr uint16_t kUnicodePathExtraId = 0x7075;

struct TZAExtraField {
  uint16_t HeaderId = 0;
  std::vector<uint8_t> Data;

  uint16_t DataSize() const { return static_cast<uint16_t>(Data.size()); }
  // The 4-byte block header followed by the data, as written in a header.
  std::vector<uint8_t> Serialized() const;
};

}  // namespace qym::zip
