// Byte streams for tests, benchmarks and fuzz targets: a memory stream that
// starts out holding given bytes, and values written and read as their
// bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/streams.h"

namespace qym::testing_support {

// A memory stream that starts out holding `bytes`, positioned at 0.
class BytesStream : public TMemoryStream {
 public:
  BytesStream() = default;
  explicit BytesStream(const std::vector<uint8_t>& bytes) {
    WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    SetPosition(0);
  }
  std::vector<uint8_t> Bytes() const { return {Memory(), Memory() + View().size()}; }
};

// A value written and read as its bytes in memory.
template <typename T>
void WriteValue(TStream& stream, const T& value) {
  stream.WriteBuffer(&value, sizeof value);
}
template <typename T>
T ReadValue(TStream& stream) {
  T value{};
  stream.ReadBuffer(&value, sizeof value);
  return value;
}

}  // namespace qym::testing_support
