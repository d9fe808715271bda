/*
 * Draws 32-bit words from std::random_device and hands them out byte by byte, through one shared
 * source object that keeps no state between calls.
 */
#include "zip/salt_source.h"

#include <random>

namespace qym::zip {
namespace {

class SystemSaltSource final : public SaltSource {
 public:
  void FillSalt(uint8_t* out, size_t count) override {
    std::random_device device;
    size_t filled = 0;
    while (filled < count) {
      uint32_t word = device();
      // Takes the low byte first. A dropped byte does not advance the fill count, so the outer
      // loop draws further words until the salt is complete.
      for (int k = 0; k < 4 && filled < count; ++k, word >>= 8) {
        const uint8_t b = static_cast<uint8_t>(word);
        if (b != 255) out[filled++] = b;  // dropping 255 keeps 0..254 uniform
      }
    }
  }
};

}  // namespace

SaltSource& DefaultSaltSource() {
  static SystemSaltSource source;
  return source;
}

}  // namespace qym::zip
