// Where the salts of new AES entries come from. The default draws from the
// system's random source; tests give a fixed source and compare bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::zip {

class SaltSource {
 public:
  virtual ~SaltSource() = default;
  // Fills `count` bytes, each from 0 to 254 (a salt never holds 255).
  virtual void FillSalt(uint8_t* out, size_t count) = 0;
};

// The process's source: uniform bytes 0 to 254 from the system's random
// generator. Safe to use from any thread.
SaltSource& DefaultSaltSource();

}  // namespace qym::zip
