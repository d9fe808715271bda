// The decoder protocol shared by every unpacker of pixel data: start, decode
// buffers, finish. Every decoder stays within the packed size it is given on
// the input side and the unpacked size on the output side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qym::imaging {

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;

  // Unpacks at most `packedSize` bytes from `source` into at most
  // `unpackedSize` units at `dest`. Whether the caller's pointers move is
  // each decoder's own rule.
  virtual void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) = 0;
  virtual void DecodeEnd() {}
  virtual void DecodeInit() {}
  virtual void Encode(const uint8_t* source, uint8_t* dest, size_t count, size_t& bytesStored) {}
  virtual void EncodeInit() {}
  virtual void EncodeEnd() {}
};

}  // namespace qym::imaging
