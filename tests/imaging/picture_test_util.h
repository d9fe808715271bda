// Helpers of the reader tests: turning a loaded bitmap's pixels into
// colours, and a deterministic byte source for test pictures.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "base/streams.h"
#include "imaging/bitmap.h"
#include "imaging/reader_graphic.h"

namespace qym::imaging::testing_util {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

inline unsigned IndexAt(const Bitmap& bitmap, int x, int y) {
  const uint8_t* row = bitmap.ScanLine(y);
  switch (bitmap.PixelFormat()) {
    case pf1bit: return (row[x / 8] >> (7 - x % 8)) & 1;
    case pf4bit: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    default: return row[x];
  }
}

// The colour of a pixel: through the palette for palette formats; alpha only
// for 32-bit pixels.
inline Rgba ColorAt(const Bitmap& bitmap, int x, int y) {
  const uint8_t* row = bitmap.ScanLine(y);
  switch (bitmap.PixelFormat()) {
    case pf24bit: return {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
    case pf32bit: return {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
    default: {
      const unsigned index = IndexAt(bitmap, x, y);
      const Palette& p = bitmap.GetPalette();
      if (index >= p.size()) return {0, 0, 0, 0};
      return {p[index].red, p[index].green, p[index].blue, 255};
    }
  }
}

// What loading a file gave: the error raised (empty when none) and the
// notes left for the log.
struct Loaded {
  std::string error;
  std::vector<std::string> log;
};

inline Loaded LoadBytes(TReaderGraphic& reader, const std::vector<uint8_t>& file) {
  Loaded result;
  reader.SetOnLog([&](const std::string& m) { result.log.push_back(m); });
  TReadOnlyMemoryStream stream(file);
  try {
    reader.LoadFromStream(stream);
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  reader.SetOnLog({});
  return result;
}

// xorshift: the same pictures on every run.
class TestRandom {
 public:
  explicit TestRandom(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 24); }

 private:
  uint32_t state_;
};

}  // namespace qym::imaging::testing_util
