// A stream without storage: writes and reads report the count asked (a read
// leaves the buffer as it was), seeks answer 0, setting the size does
// nothing. Testing an entry extracts it into one.
#pragma once

#include <cstdint>

#include "base/streams.h"

namespace qym::zip {

class TNullStream final : public TStream {
 public:
  int64_t Read(void*, int64_t count) override { return count < 0 ? 0 : count; }
  int64_t Write(const void*, int64_t count) override { return count < 0 ? 0 : count; }
  int64_t Seek(int64_t, SeekOrigin) override { return 0; }
  int64_t Size() override { return 0; }
  void SetSize(int64_t) override {}
};

}  // namespace qym::zip
