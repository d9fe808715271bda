/*
 * Unpacks the run-length schemes of several raster formats, and packs Targa pixels. Each decoder
 * walks the packets with a pair of cursors that count the bytes left, so damaged counts shorten
 * the result instead of running past a buffer. Bad input raises nothing: decoding stops and the
 * rest of the destination keeps what the caller put there, which is why callers clear it first or
 * ask for the bytes written. The schemes differ mainly in how the header byte tells runs from
 * literals and whether a zero count ends the data.
 */
#include "imaging/run_length_decoders.h"

#include <algorithm>
#include <cstring>

namespace qym::imaging {

namespace {

// Reading and writing cursors that never leave their buffers.
struct In {
  const uint8_t* p;
  size_t left;
  bool Has(size_t n) const { return left >= n; }
  // Does not check the length itself: call Has(1) first, or the count wraps round at zero.
  uint8_t Byte() {
    --left;
    return *p++;
  }
};

struct Out {
  uint8_t* p;
  size_t left;
  void Copy(In& in, size_t n) {
    // Clipped to both buffers, so a literal packet may copy fewer bytes than its header asks for.
    n = std::min({n, left, in.left});
    std::memcpy(p, in.p, n);
    p += n;
    left -= n;
    in.p += n;
    in.left -= n;
  }
  void Fill(uint8_t v, size_t n) {
    n = std::min(n, left);
    std::memset(p, v, n);
    p += n;
    left -= n;
  }
};

}  // namespace

void TTargaRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  size_t pixelSize;
  switch (colorDepth_) {
    case 8: pixelSize = 1; break;
    case 15:
    case 16: pixelSize = 2; break;
    case 24: pixelSize = 3; break;
    case 32: pixelSize = 4; break;
    // An unsupported depth leaves both the source pointer and the destination untouched.
    default: return;
  }
  In in{source, packedSize};
  uint8_t* out = dest;
  size_t remaining = unpackedSize;
  while (remaining > 0 && in.Has(1)) {
    const uint8_t h = in.Byte();
    // The low seven bits hold the count less one, so 0x82 is a run of three pixels and 0x02 three
    // literal pixels. The count is cut to the pixels still wanted.
    size_t n = std::min<size_t>((h & 0x7F) + 1, remaining);
    if (h & 0x80) {
      if (!in.Has(pixelSize)) break;
      for (size_t i = 0; i < n; ++i, out += pixelSize) std::memcpy(out, in.p, pixelSize);
      in.p += pixelSize;
      in.left -= pixelSize;
    } else {
      // Only whole pixels are copied; a cut pixel at the end of the input is left unread.
      const size_t whole = std::min(n, in.left / pixelSize);
      std::memcpy(out, in.p, whole * pixelSize);
      out += whole * pixelSize;
      in.p += whole * pixelSize;
      in.left -= whole * pixelSize;
      if (whole < n) {
        remaining -= whole;
        break;
      }
      // A packet longer than the pixels wanted still consumes all its pixels.
      const size_t extra = ((h & 0x7F) + 1 - n) * pixelSize;
      // Without this the caller's next row would start in the middle of a packet. With a header of
      // 0x04 and two pixels wanted, three more pixels are passed over.
      const size_t skip = std::min(extra, in.left);
      in.p += skip;
      in.left -= skip;
    }
    remaining -= n;
  }
  source = in.p;
}

void TTargaRLEDecoder::Encode(const uint8_t* source, uint8_t* dest, size_t count, size_t& bytesStored) {
  bytesStored = 0;
  // Adding one makes 15 bits round to two bytes while 8, 16, 24 and 32 give 1, 2, 3 and 4.
  const size_t ps = static_cast<size_t>((colorDepth_ + 1) / 8);
  if (ps == 0) return;
  auto same = [&](size_t a, size_t b) { return std::memcmp(source + a * ps, source + b * ps, ps) == 0; };
  size_t i = 0;
  while (i < count) {
    const size_t left = count - i;
    // d: pixels from here before two adjacent equal pixels begin.
    size_t d = 0;
    // The last pixel has no neighbour to compare with, so it goes out as a literal of one.
    if (left == 1) {
      d = 1;
    } else {
      while (d < left && d < 128 && !(d + 1 < left && same(i + d, i + d + 1))) ++d;
    }
    // s: pixels equal to the current one, counted from it.
    size_t s = 1;
    while (s < left && s < 128 && same(i, i + s)) ++s;
    // d is zero just when the current pixel equals the next, so a run has at least two pixels. A A
    // A B becomes 0x82 A, then 0x00 B.
    if (d > 0) {
      *dest++ = static_cast<uint8_t>(d - 1);
      std::memcpy(dest, source + i * ps, d * ps);
      dest += d * ps;
      bytesStored += d * ps + 1;
      i += d;
    } else {
      *dest++ = static_cast<uint8_t>((s - 1) | 0x80);
      std::memcpy(dest, source + (i + s - 1) * ps, ps);
      dest += ps;
      bytesStored += ps + 1;
      i += s;
    }
  }
}

void TPackbitsRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  while (out.left > 0 && in.Has(1)) {
    // Read as signed: 2 copies the next three bytes, while 0xFE is -2 and repeats the next byte 1
    // + 2 = 3 times. -128 is a filler that writes nothing.
    const int8_t h = static_cast<int8_t>(in.Byte());
    if (h >= 0) {
      out.Copy(in, static_cast<size_t>(h) + 1);
    } else if (h != -128) {
      if (!in.Has(1)) break;
      out.Fill(in.Byte(), static_cast<size_t>(1 - h));
    }
  }
  // Lets the caller tell a full row from one whose input ran out.
  written_ = unpackedSize - out.left;
}

void TPCXRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  while (out.left > 0 && in.Has(1)) {
    const uint8_t b = in.Byte();
    // The two top bits mark a run and the low six its length: 0xC3 0x05 writes three fives. A
    // single value of 0xC0 or more therefore has to be stored as a run of one.
    if (b >= 0xC0) {
      if (!in.Has(1)) break;
      out.Fill(in.Byte(), b & 0x3F);
    } else {
      out.Fill(b, 1);
    }
  }
  written_ = unpackedSize - out.left;
}

void TSGIRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  if (sampleSize_ == 16) {
    while (in.Has(2)) {
      const unsigned h = (in.p[0] << 8) | in.p[1];
      in.p += 2;
      in.left -= 2;
      // The count is in samples, not bytes, and sits in the low seven bits of the big-endian
      // header; zero ends the row.
      const size_t n = h & 0x7F;
      if (n == 0) break;
      if (h & 0x80) {
        out.Copy(in, n * 2);
      } else {
        if (!in.Has(2)) break;
        for (size_t i = 0; i < n && out.left >= 2; ++i) {
          // The pair is copied as stored; swapping to the machine's order is left to whoever
          // converts the row.
          std::memcpy(out.p, in.p, 2);
          out.p += 2;
          out.left -= 2;
        }
        in.p += 2;
        in.left -= 2;
      }
    }
  } else {
    while (in.Has(1)) {
      const uint8_t h = in.Byte();
      const size_t n = h & 0x7F;
      if (n == 0) break;
      // A set top bit means literal bytes here, the reverse of the Targa, cut and Paint Shop Pro
      // schemes: 0x83 copies three bytes, 0x03 repeats one byte three times.
      if (h & 0x80) {
        out.Copy(in, n);
      } else {
        if (!in.Has(1)) break;
        out.Fill(in.Byte(), n);
      }
    }
  }
}

void TCUTRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  // Two bytes precede the packets and are passed over unread, or fewer if the input is shorter.
  const size_t skip = std::min<size_t>(2, in.left);
  in.p += skip;
  in.left -= skip;
  while (in.Has(1)) {
    const uint8_t h = in.Byte();
    if (h == 0) break;
    const size_t n = h & 0x7F;
    if (h & 0x80) {
      if (!in.Has(1)) break;
      out.Fill(in.Byte(), n);
    } else {
      out.Copy(in, n);
    }
  }
  source = in.p;
}

void TPSPRLEDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  while (in.Has(1)) {
    const uint8_t h = in.Byte();
    // Run lengths are stored without the usual minus one: 131 repeats the next byte three times, 3
    // copies three bytes.
    if (h >= 128) {
      if (!in.Has(1)) break;
      out.Fill(in.Byte(), h - 128u);
    } else {
      out.Copy(in, h);
    }
  }
}

void TRLADecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  In in{source, packedSize};
  Out out{dest, unpackedSize};
  while (in.Has(1)) {
    const int8_t h = static_cast<int8_t>(in.Byte());
    // The sign works the other way round from PackBits: -3 copies three bytes, while 3 repeats the
    // next byte four times.
    if (h < 0) {
      out.Copy(in, static_cast<size_t>(-h));
    } else {
      if (!in.Has(1)) break;
      out.Fill(in.Byte(), static_cast<size_t>(h) + 1);
    }
  }
}

}  // namespace qym::imaging
