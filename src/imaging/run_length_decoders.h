// Run-length decoders of the raster formats: Targa (which also encodes),
// PackBits, PCX, SGI, Halo cut, Paint Shop Pro and RLA.
#pragma once

#include "imaging/decoder.h"

namespace qym::imaging {

// Pixels of 8, 15, 16, 24 or 32 bits; `unpackedSize` counts pixels. Moves
// the caller's source behind the last packet read.
class TTargaRLEDecoder : public TDecoder {
 public:
  explicit TTargaRLEDecoder(int colorDepth) : colorDepth_(colorDepth) {}
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  // Packs `count` pixels; `bytesStored` reports the bytes written. `dest`
  // must hold count * (pixel size + 1) bytes.
  void Encode(const uint8_t* source, uint8_t* dest, size_t count, size_t& bytesStored) override;

 private:
  int colorDepth_;
};

class TPackbitsRLEDecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  // Bytes written by the last Decode.
  size_t BytesWritten() const { return written_; }

 private:
  size_t written_ = 0;
};

class TPCXRLEDecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
  // Bytes written by the last Decode.
  size_t BytesWritten() const { return written_; }

 private:
  size_t written_ = 0;
};

// Samples of 8 or 16 bits (16-bit values stay big-endian as stored).
class TSGIRLEDecoder : public TDecoder {
 public:
  explicit TSGIRLEDecoder(uint8_t sampleSize) : sampleSize_(sampleSize) {}
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;

 private:
  uint8_t sampleSize_;
};

// Moves the caller's source behind the closing zero header.
class TCUTRLEDecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
};

class TPSPRLEDecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
};

class TRLADecoder : public TDecoder {
 public:
  void Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) override;
};

}  // namespace qym::imaging
