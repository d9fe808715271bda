// A target stream that offers the archive memory of its own, so that an
// entry's bytes are made in place rather than written from a buffer.
#pragma once

#include <cstdint>
#include <span>

namespace qym::zip {

class IWriteRoom {
 public:
  // Where the next bytes may be made; empty when there is no room now.
  virtual std::span<uint8_t> WriteRoom() = 0;
  // Takes `count` bytes made there; false when it cannot (the target
  // refuses them as its Write would).
  virtual bool CommitRoom(int64_t count) = 0;

 protected:
  ~IWriteRoom() = default;
};

}  // namespace qym::zip
