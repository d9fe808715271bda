// Inflates a zlib stream that is held whole in memory into an output buffer
// that is held whole: back-references copy straight from the output written
// so far, with no window of its own. TIFF deflate strips are decoded this
// way; data that ends early gives the output up to where it ended.
#pragma once

#include <vector>

#include "imaging/decoder.h"

namespace qym::imaging {

class TInflateDecoder : public TDecoder {
 public:
  enum class Result { Done, InputEnded, OutputFull, DataError };

  // Inflates the zlib stream of `packedSize` bytes into at most
  // `unpackedSize` bytes; the caller's pointers are not moved.
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;

  size_t BytesWritten() const { return written_; }
  Result LastResult() const { return result_; }

  // The code tables of the last dynamic block, kept for the next strips,
  // with the code lengths they were built from (none while the counts are
  // zero).
  struct TTables {
    std::vector<uint32_t> literals, distances, codeLengths;
    uint8_t lengths[286 + 30] = {};
    unsigned literalCount = 0, distanceCount = 0;
  };

 private:
  size_t written_ = 0;
  Result result_ = Result::Done;
  TTables tables_;
};

}  // namespace qym::imaging
