// Inflates zlib streams through the zlib library: TIFF deflate strips (one
// stream per strip, reset before each) and PNG image data (one stream over
// many calls).
#pragma once

#include <zlib.h>

#include "imaging/decoder.h"

namespace qym::imaging {

class TLZ77Decoder : public TDecoder {
 public:
  TLZ77Decoder(int flushMode, bool autoReset);
  ~TLZ77Decoder() override;

  void DecodeInit() override;
  void DecodeEnd() override;
  // Inflates from `source` (packedSize bytes) into `dest` (unpackedSize
  // bytes) and moves both to where zlib stopped. After the end of a stream
  // (or an error) further calls do nothing until a reset. Raises nothing:
  // the caller judges ZLibResult().
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;

  size_t AvailableInput() const { return stream_.avail_in; }
  size_t AvailableOutput() const { return stream_.avail_out; }
  int ZLibResult() const { return result_; }

 private:
  z_stream stream_{};
  int flushMode_;
  bool autoReset_;
  bool initialized_ = false;
  int result_ = Z_OK;
};

}  // namespace qym::imaging
