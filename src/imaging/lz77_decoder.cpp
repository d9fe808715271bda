/*
 * Keeps one z_stream between DecodeInit and DecodeEnd, with the destructor freeing it when
 * DecodeEnd was not called. initialized_ tells whether zlib holds memory for the stream. result_
 * carries the code of the last init, reset or inflate into the next Decode, where it decides
 * whether inflating goes on.
 */
#include "imaging/lz77_decoder.h"

#include <limits>

#include "imaging/imaging_errors.h"
#include "imaging/imaging_texts.h"

namespace qym::imaging {

TLZ77Decoder::TLZ77Decoder(int flushMode, bool autoReset) : flushMode_(flushMode), autoReset_(autoReset) {}

TLZ77Decoder::~TLZ77Decoder() {
  if (initialized_) inflateEnd(&stream_);
}

void TLZ77Decoder::DecodeInit() {
  if (initialized_) {
    inflateEnd(&stream_);
    initialized_ = false;
  }
  stream_ = z_stream{};
  result_ = inflateInit(&stream_);
  if (result_ < 0) RaiseCompressionError(texts::kLZ77Error);
  initialized_ = true;
}

void TLZ77Decoder::DecodeEnd() {
  if (!initialized_) return;
  // Cleared before the check, so the destructor does not end the stream a second time when the
  // error is raised.
  initialized_ = false;
  if (inflateEnd(&stream_) < 0) RaiseCompressionError(texts::kLZ77Error);
}

void TLZ77Decoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  if (!initialized_) {
    result_ = Z_STREAM_ERROR;
    return;
  }
  constexpr size_t kMax = std::numeric_limits<uInt>::max();
  stream_.next_in = const_cast<Bytef*>(source);
  stream_.avail_in = static_cast<uInt>(packedSize > kMax ? kMax : packedSize);
  // Turns a Z_STREAM_END left by the previous strip back into Z_OK.
  if (autoReset_) result_ = inflateReset(&stream_);
  // After the end of the stream or a real error nothing more happens; a stall
  // for want of input or room (Z_BUF_ERROR) is not final.
  if (result_ != Z_OK && result_ != Z_BUF_ERROR) return;
  stream_.next_out = dest;
  stream_.avail_out = static_cast<uInt>(unpackedSize > kMax ? kMax : unpackedSize);
  result_ = inflate(&stream_, flushMode_);
  source = stream_.next_in;
  dest = stream_.next_out;
}

}  // namespace qym::imaging
