// Both decoders keep, for every code, its prefix code, last byte, first byte
// and length, and write a code's string straight into the output from its
// end backwards, so no stack is needed. A code beyond the next free one ends
// the data; a full table stops adding entries.
#include "imaging/lzw_decoders.h"

#include <cstring>
#include <memory>

namespace qym::imaging {

namespace {

constexpr unsigned kTableSize = 4096;
constexpr unsigned kNoCode = 4096;

struct LzwTable {
  uint16_t prefix[kTableSize];
  uint16_t length[kTableSize];
  uint8_t suffix[kTableSize];
  uint8_t first[kTableSize];

  void InitRoots(unsigned roots) {
    for (unsigned i = 0; i < roots; ++i) {
      prefix[i] = kNoCode;
      length[i] = 1;
      suffix[i] = static_cast<uint8_t>(i);
      first[i] = static_cast<uint8_t>(i);
    }
  }

  // Writes the string of `code` (known) at out, at most `room` bytes of it
  // (its beginning). Returns the bytes written.
  size_t Write(unsigned code, uint8_t* out, size_t room) const {
    const size_t len = length[code];
    size_t n = len;
    if (n > room) {
      for (size_t k = len; k > room; --k) code = prefix[code];
      n = room;
    }
    uint8_t* p = out + n;
    while (p > out) {
      *--p = suffix[code];
      code = prefix[code];
    }
    return n;
  }
};

// The decoding state shared by both bit orders.
struct LzwState {
  LzwTable table;
  unsigned clearCode;
  unsigned firstFree;
  unsigned nextFree;
  unsigned previous = kNoCode;
  uint8_t* out;
  uint8_t* outEnd;

  // Handles one data code (not clear, not end); false when the data is not
  // valid LZW and decoding must stop.
  bool Take(unsigned code) {
    const size_t room = static_cast<size_t>(outEnd - out);
    if (previous == kNoCode) {
      if (code >= clearCode) return false;
      *out++ = static_cast<uint8_t>(code);
      previous = code;
      return true;
    }
    if (code > nextFree || (code == nextFree && nextFree >= kTableSize)) return false;
    uint8_t firstByte;
    if (code == nextFree) {
      // The string of the previous code followed by its own first byte.
      firstByte = table.first[previous];
      size_t n = table.Write(previous, out, room);
      out += n;
      if (out < outEnd) *out++ = firstByte;
    } else {
      firstByte = table.first[code];
      out += table.Write(code, out, room);
    }
    if (nextFree < kTableSize) {
      table.prefix[nextFree] = static_cast<uint16_t>(previous);
      table.suffix[nextFree] = firstByte;
      table.first[nextFree] = table.first[previous];
      table.length[nextFree] = static_cast<uint16_t>(table.length[previous] + 1);
    }
    previous = code;
    return true;
  }
};

}  // namespace

void TGIFLZWDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  written_ = 0;
  if (initialCodeSize_ > 11 || unpackedSize == 0) return;
  auto state = std::make_unique<LzwState>();
  LzwState& s = *state;
  s.clearCode = 1u << initialCodeSize_;
  const unsigned endCode = s.clearCode + 1;
  s.firstFree = s.clearCode + 2;
  s.nextFree = s.firstFree;
  s.table.InitRoots(s.clearCode);
  const unsigned startWidth = initialCodeSize_ + 1u;
  unsigned width = startWidth;
  unsigned mask = (1u << width) - 1;
  s.out = dest;
  s.outEnd = dest + unpackedSize;

  const uint8_t* in = source;
  const uint8_t* const inEnd = source + packedSize;
  uint64_t bits = 0;
  unsigned held = 0;
  while (s.out < s.outEnd) {
    if (held < width) {
      if (inEnd - in >= 8) {
        uint64_t word;
        std::memcpy(&word, in, 8);
        const unsigned take = (63 - held) / 8;  // whole bytes that fit
        word &= (uint64_t{1} << (take * 8)) - 1;
        bits |= word << held;
        held += take * 8;
        in += take;
      } else {
        while (held <= 56 && in < inEnd) {
          bits |= static_cast<uint64_t>(*in++) << held;
          held += 8;
        }
        if (held < width) break;
      }
    }
    const unsigned code = static_cast<unsigned>(bits) & mask;
    bits >>= width;
    held -= width;
    if (code == s.clearCode) {
      width = startWidth;
      mask = (1u << width) - 1;
      s.nextFree = s.firstFree;
      s.previous = kNoCode;
      continue;
    }
    if (code == endCode) {
      // The rest of the current byte is padding; decoding goes on after it.
      const unsigned pad = held % 8;
      bits >>= pad;
      held -= pad;
      continue;
    }
    const bool hadPrevious = s.previous != kNoCode;
    if (!s.Take(code)) break;
    if (hadPrevious && s.nextFree < kTableSize) {
      if (s.nextFree == mask && width < 12) {
        ++width;
        mask = (1u << width) - 1;
      }
      ++s.nextFree;
    }
  }
  written_ = static_cast<size_t>(s.out - dest);
}

void TTIFFLZWDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  written_ = 0;
  if (unpackedSize == 0) return;
  auto state = std::make_unique<LzwState>();
  LzwState& s = *state;
  s.clearCode = 256;
  constexpr unsigned endCode = 257;
  s.firstFree = 258;
  s.nextFree = s.firstFree;
  s.table.InitRoots(256);
  unsigned width = 9;
  unsigned mask = 511;
  s.out = dest;
  s.outEnd = dest + unpackedSize;

  const uint8_t* in = source;
  const uint8_t* const inEnd = source + packedSize;
  uint64_t bits = 0;  // the held bits are the lowest `held` bits, oldest on top
  unsigned held = 0;
  while (s.out < s.outEnd) {
    if (held < width) {
      while (held <= 56 && in < inEnd) {
        bits = (bits << 8) | *in++;
        held += 8;
      }
      if (held < width) break;
    }
    const unsigned code = static_cast<unsigned>(bits >> (held - width)) & mask;
    held -= width;
    if (code == endCode) break;
    if (code == s.clearCode) {
      width = 9;
      mask = 511;
      s.nextFree = s.firstFree;
      s.previous = kNoCode;
      continue;
    }
    const bool hadPrevious = s.previous != kNoCode;
    if (!s.Take(code)) break;
    if (hadPrevious && s.nextFree < kTableSize) {
      ++s.nextFree;
      if (s.nextFree == mask && width < 12) {
        ++width;
        mask = (1u << width) - 1;
      }
    }
  }
  written_ = static_cast<size_t>(s.out - dest);
}

}  // namespace qym::imaging
