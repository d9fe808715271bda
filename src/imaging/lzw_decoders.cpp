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
  // A code's string always stands whole in the output already written: the
  // table keeps where, and decoding a code copies it from there.
  table_.resize(kTableSize);
  uint8_t* const base = dest;
  uint8_t* out = dest;
  uint8_t* const end = dest + unpackedSize;
  unsigned nextFree = 258;
  unsigned width = 9;
  unsigned mask = 511;
  bool havePrevious = false;
  uint32_t previousAt = 0, previousLength = 0;

  const uint8_t* in = source;
  const uint8_t* const inEnd = source + packedSize;
  uint64_t bits = 0;  // the held bits are the lowest `held` bits, oldest on top
  unsigned held = 0;
  while (out < end) {
    if (held < width) {
      if (inEnd - in >= 8) {
        // Whole bytes that fit below the bits held, most significant first.
        const unsigned take = (64 - held) / 8;
        uint64_t word;
        std::memcpy(&word, in, 8);
        word = __builtin_bswap64(word) >> (64 - 8 * take);
        bits = take == 8 ? word : (bits << (8 * take)) | word;
        held += 8 * take;
        in += take;
      } else {
        while (held <= 56 && in < inEnd) {
          bits = (bits << 8) | *in++;
          held += 8;
        }
        if (held < width) break;
      }
    }
    const unsigned code = static_cast<unsigned>(bits >> (held - width)) & mask;
    held -= width;
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      mask = 511;
      nextFree = 258;
      havePrevious = false;
      continue;
    }
    uint8_t* const start = out;
    uint32_t length;
    if (code < 256) {
      *out++ = static_cast<uint8_t>(code);
      length = 1;
    } else if (!havePrevious || code > nextFree || code >= kTableSize) {
      break;  // not LZW data
    } else {
      // A known code, or the next free one: the previous string followed by
      // its own first byte.
      const bool known = code < nextFree;
      const uint32_t at = known ? table_[code].at : previousAt;
      const uint32_t copy = known ? table_[code].length : previousLength;
      const size_t n = std::min<size_t>(copy, static_cast<size_t>(end - out));
      const uint8_t* from = base + at;
      if (n <= 16 && end - out >= 16) {
        // Sixteen bytes in one move: the string's own bytes come out right,
        // those after it are written over by what follows.
        std::memmove(out, from, 16);
      } else {
        std::memmove(out, from, n);
      }
      out += n;
      length = copy;
      if (!known) {
        if (out < end) *out++ = base[previousAt];
        ++length;
      }
    }
    if (havePrevious && nextFree < kTableSize) {
      // The previous string and this one's first byte stand side by side.
      table_[nextFree] = {previousAt, static_cast<uint16_t>(previousLength + 1)};
      ++nextFree;
      if (nextFree == mask && width < 12) {
        ++width;
        mask = (1u << width) - 1;
      }
    }
    havePrevious = true;
    previousAt = static_cast<uint32_t>(start - base);
    previousLength = length;
  }
  written_ = static_cast<size_t>(out - dest);
}

}  // namespace qym::imaging
