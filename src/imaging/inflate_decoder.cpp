#include "imaging/inflate_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cstring>
#include <optional>
#include <vector>

#include "imaging/bit_order.h"

namespace qym::imaging {

namespace {

// A table entry: bits 0-4 the bits to drop, 8-11 the extra bits that
// follow (for a sub-table: its index bits), 12-14 the kind, 16-30 the value
// (literal byte, base length or distance, sub-table start) and bit 31 set
// for a literal byte, so that the commonest entry is known by its sign.
// A bad entry is all zero, so tables start cleared.
enum Kind : uint32_t { kBad = 0, kLiteral = 1, kLength = 2, kEnd = 3, kSubTable = 4, kDistance = 5 };

constexpr uint32_t kLiteralFlag = 0x80000000u;

constexpr uint32_t Entry(uint32_t kind, uint32_t drop, uint32_t extra, uint32_t value) {
  return drop | (extra << 8) | (kind << 12) | (value << 16);
}
constexpr uint32_t DropOf(uint32_t e) { return e & 31; }
constexpr uint32_t ExtraOf(uint32_t e) { return (e >> 8) & 15; }
constexpr uint32_t KindOf(uint32_t e) { return (e >> 12) & 7; }
constexpr uint32_t ValueOf(uint32_t e) { return (e >> 16) & 0x7FFF; }
constexpr bool IsLiteralByte(uint32_t e) { return (e & kLiteralFlag) != 0; }

constexpr int kLiteralBits = 10;
constexpr int kDistanceBits = 8;
constexpr int kMaxCodeBits = 15;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint64_t LoadLittle64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// The lowest `len` bits of `code`, in reverse order.
unsigned ReverseBits(unsigned code, int len) {
  const unsigned r = (unsigned{kReversedBits[code & 0xFF]} << 8) | kReversedBits[(code >> 8) & 0xFF];
  return r >> (16 - len);
}

enum class Alphabet { LiteralLength, Distance, CodeLength };

template <Alphabet A>
inline uint32_t SymbolEntry(unsigned symbol, uint32_t drop) {
  if constexpr (A == Alphabet::LiteralLength) {
    if (symbol < 256) return Entry(kLiteral, drop, 0, symbol) | kLiteralFlag;
    if (symbol == 256) return Entry(kEnd, drop, 0, 0);
    if (symbol < 286) return Entry(kLength, drop, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
    return Entry(kBad, drop, 0, 0);
  } else if constexpr (A == Alphabet::Distance) {
    if (symbol < 30) return Entry(kDistance, drop, kDistanceExtra[symbol], kDistanceBase[symbol]);
    return Entry(kBad, drop, 0, 0);
  } else {
    return Entry(kLiteral, drop, 0, symbol);
  }
}

// Builds the look-up table of a canonical code from its code lengths; codes
// longer than `bits` continue in sub-tables as wide as the longest code that
// shares their first bits. False for an over-full code. The table's memory
// is kept from the last build. Every strip of a picture brings codes of its
// own, so the build is kept short: the lengths are counted into two tallies
// (a run of equal lengths then does not wait on one counter), and the
// primary table grows by doubling, a length at a time: a code's entries
// are every `1 << len`-th from its reversed code, so those of the codes
// placed so far are the first half copied once, and each code is written
// once, at its own length. Places no code takes (an incomplete code) stay
// bad entries.
template <Alphabet A>
bool BuildTable(const uint8_t* lengths, unsigned count, int bits, std::vector<uint32_t>& table) {
  unsigned tally[2][kMaxCodeBits + 1] = {};
  unsigned i = 0;
  for (; i + 2 <= count; i += 2) {
    ++tally[0][lengths[i]];
    ++tally[1][lengths[i + 1]];
  }
  if (i < count) ++tally[0][lengths[i]];
  unsigned perLength[kMaxCodeBits + 1];
  for (int len = 0; len <= kMaxCodeBits; ++len) perLength[len] = tally[0][len] + tally[1][len];
  perLength[0] = 0;
  int left = 1;
  for (int len = 1; len <= kMaxCodeBits; ++len) {
    left = (left << 1) - static_cast<int>(perLength[len]);
    if (left < 0) return false;
  }
  // Symbols in code order: by length, then by symbol.
  unsigned start[kMaxCodeBits + 2] = {};
  for (int len = 1; len <= kMaxCodeBits; ++len) start[len + 1] = start[len] + perLength[len];
  uint16_t order[320];
  for (unsigned symbol = 0; symbol < count; ++symbol)
    if (lengths[symbol]) order[start[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
  // Codes are read from the lowest bit up: the table is indexed reversed.
  uint16_t reversed[320];
  unsigned total = 0;
  {
    unsigned code = 0;
    for (int len = 1; len <= kMaxCodeBits; ++len) {
      for (unsigned k = 0; k < perLength[len]; ++k, ++code) reversed[total++] = static_cast<uint16_t>(ReverseBits(code, len));
      code <<= 1;
    }
  }
  const size_t primarySize = size_t{1} << bits;
  table.resize(primarySize);
  uint32_t* entries = table.data();
  entries[0] = entries[1] = Entry(kBad, 0, 0, 0);
  i = 0;
  // Codes no longer than the table's index, a length at a time.
  for (int len = 1; len <= bits; ++len) {
    if (len > 1) std::memcpy(entries + (size_t{1} << (len - 1)), entries, sizeof(uint32_t) << (len - 1));
    for (const unsigned end = i + perLength[len]; i < end; ++i)
      entries[reversed[i]] = SymbolEntry<A>(order[i], static_cast<uint32_t>(len));
  }
  const unsigned mask = (1u << bits) - 1;
  // Longer ones: their first bits lead to a sub-table. The codes that share
  // first bits follow each other, the longest last.
  unsigned currentPrimary = ~0u;
  size_t at = 0;
  unsigned subBits = 0;
  for (; i < total; ++i) {
    const unsigned symbol = order[i];
    const int len = lengths[symbol];
    const unsigned r = reversed[i];
    const unsigned primary = r & mask;
    if (primary != currentPrimary) {
      int longest = len;
      for (unsigned j = i + 1; j < total && (reversed[j] & mask) == primary; ++j) longest = lengths[order[j]];
      subBits = static_cast<unsigned>(longest - bits);
      currentPrimary = primary;
      at = table.size();
      // New entries start bad: an incomplete code leaves some of them so.
      table.resize(at + (size_t{1} << subBits), Entry(kBad, 0, 0, 0));
      entries = table.data();
      entries[primary] = Entry(kSubTable, static_cast<uint32_t>(bits), subBits, static_cast<uint32_t>(at));
    }
    const int rest = len - bits;
    const uint32_t e = SymbolEntry<A>(symbol, static_cast<uint32_t>(rest));
    for (unsigned k = r >> bits; k < (1u << subBits); k += 1u << rest) entries[at + k] = e;
  }
  return true;
}

struct FixedTables {
  std::vector<uint32_t> literals, distances;
  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    BuildTable<Alphabet::LiteralLength>(lengths, 288, kLiteralBits, literals);
    uint8_t distances5[32];
    std::fill(distances5, distances5 + 32, 5);
    BuildTable<Alphabet::Distance>(distances5, 32, kDistanceBits, distances);
  }
};

// The bit reader: the lowest `count` bits of `buffer` are the next ones.
// Past the end of the data it feeds zero bytes and counts them.
struct Bits {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buffer = 0;
  unsigned count = 0;
  size_t padding = 0;

  // With eight bytes left at least.
  void RefillFast() {
    buffer |= LoadLittle64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
  }
  void Refill() {
    if (end - in >= 8) {
      // Bytes above `count` that were loaded before are loaded again here,
      // in the same places: or-ing them in changes nothing.
      buffer |= LoadLittle64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56) {
      if (in < end) {
        buffer |= static_cast<uint64_t>(*in++) << count;
      } else {
        ++padding;
      }
      count += 8;
    }
  }
  uint32_t Take(unsigned n) {
    const uint32_t v = static_cast<uint32_t>(buffer & ((uint64_t{1} << n) - 1));
    buffer >>= n;
    count -= n;
    return v;
  }
  // Whether bits beyond the data were used.
  bool Overrun() const { return padding * 8 > count; }
};

// The next entry of a table, through its sub-table where it has one; its
// bits are dropped.
inline __attribute__((always_inline)) uint32_t NextEntry(Bits& bits, const uint32_t* table, unsigned tableBits) {
  uint32_t e = table[bits.buffer & ((1u << tableBits) - 1)];
  if (KindOf(e) == kSubTable) {
    bits.Take(DropOf(e));
    e = table[ValueOf(e) + (bits.buffer & ((1u << ExtraOf(e)) - 1))];
  }
  bits.Take(DropOf(e));
  return e;
}

// The length of the length entry `e` and the distance after it; false for
// a distance code that is not one.
inline __attribute__((always_inline)) bool ReadMatch(Bits& bits, uint32_t e, const uint32_t* distances,
                                                     size_t& length, size_t& distance) {
  if (bits.count < 33) bits.Refill();
  length = ValueOf(e) + bits.Take(ExtraOf(e));
  const uint32_t d = NextEntry(bits, distances, kDistanceBits);
  if (KindOf(d) != kDistance) return false;
  distance = ValueOf(d) + bits.Take(ExtraOf(d));
  return true;
}

// Copies a match of `n` bytes from `from`, earlier in the output, to `out`,
// writing nothing past the match: eight bytes a step while a whole step
// fits, each step's bytes made by the steps before.
void CopyMatchExactly(uint8_t* out, const uint8_t* from, size_t n) {
  const size_t distance = static_cast<size_t>(out - from);
  if (distance >= n) {
    std::memcpy(out, from, n);
    return;
  }
  if (distance == 1) {
    std::memset(out, *from, n);
    return;
  }
  const size_t step = distance < 8 ? distance : 8;
  size_t k = 0;
  for (; k + 8 <= n; k += step) std::memcpy(out + k, from + k, 8);
  for (; k < n; ++k) out[k] = from[k];
}

using Result = TInflateDecoder::Result;

// A stored block: from the next whole byte, a length, its complement and
// the bytes, copied as far as the room goes. None when the block is
// copied whole.
std::optional<Result> CopyStoredBlock(Bits& bits, uint8_t*& out, uint8_t* outEnd) {
  bits.Take(bits.count & 7);
  if (bits.padding > 0) return Result::InputEnded;
  bits.in -= bits.count >> 3;
  bits.buffer = 0;
  bits.count = 0;
  if (bits.end - bits.in < 4) return Result::InputEnded;
  const unsigned length = bits.in[0] | (bits.in[1] << 8);
  const unsigned check = bits.in[2] | (bits.in[3] << 8);
  if (length != (~check & 0xFFFFu)) return Result::DataError;
  bits.in += 4;
  const size_t n = std::min<size_t>({length, static_cast<size_t>(bits.end - bits.in), static_cast<size_t>(outEnd - out)});
  std::memcpy(out, bits.in, n);
  out += n;
  bits.in += n;
  if (n < length) return out == outEnd ? Result::OutputFull : Result::InputEnded;
  return std::nullopt;
}

// The code tables a dynamic block begins with: the code-length code, then
// the literal and distance code lengths in it. None when both tables are
// built.
std::optional<Result> ReadDynamicTables(Bits& bits, TInflateDecoder::TTables& tables) {
  const unsigned literalCount = bits.Take(5) + 257;
  const unsigned distanceCount = bits.Take(5) + 1;
  const unsigned codeLengthCount = bits.Take(4) + 4;
  if (literalCount > 286 || distanceCount > 30) return Result::DataError;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    if (bits.count < 3) bits.Refill();
    codeLengths[kOrder[i]] = static_cast<uint8_t>(bits.Take(3));
  }
  std::vector<uint32_t>& codeLengthTable = tables.codeLengths;
  if (!BuildTable<Alphabet::CodeLength>(codeLengths, 19, 7, codeLengthTable)) return Result::DataError;
  uint8_t lengths[286 + 30] = {};
  const unsigned total = literalCount + distanceCount;
  // Bits past the end of the data are zero: what they decode to is no
  // fault of the data but its end.
  auto fault = [&bits] { return bits.Overrun() ? Result::InputEnded : Result::DataError; };
  for (unsigned i = 0; i < total;) {
    // A code and its repeat count take 14 bits at most: a refill serves
    // four of them.
    if (bits.count < 14) {
      bits.Refill();
      if (bits.Overrun()) return Result::InputEnded;
    }
    const uint32_t e = codeLengthTable[bits.buffer & 127];
    if (KindOf(e) != kLiteral) return fault();
    bits.Take(DropOf(e));
    const unsigned symbol = ValueOf(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
      continue;
    }
    unsigned repeat;
    uint8_t value = 0;
    if (symbol == 16) {
      if (i == 0) return fault();
      value = lengths[i - 1];
      repeat = 3 + bits.Take(2);
    } else if (symbol == 17) {
      repeat = 3 + bits.Take(3);
    } else {
      repeat = 11 + bits.Take(7);
    }
    if (i + repeat > total) return fault();
    std::fill(lengths + i, lengths + i + repeat, value);
    i += repeat;
  }
  if (bits.Overrun()) return Result::InputEnded;
  if (lengths[256] == 0) return Result::DataError;
  // The strips of a picture often bring the same codes as the one before:
  // its tables serve again.
  if (tables.literalCount == literalCount && tables.distanceCount == distanceCount &&
      std::memcmp(tables.lengths, lengths, total) == 0)
    return std::nullopt;
  tables.literalCount = tables.distanceCount = 0;
  if (!BuildTable<Alphabet::LiteralLength>(lengths, literalCount, kLiteralBits, tables.literals) ||
      !BuildTable<Alphabet::Distance>(lengths + literalCount, distanceCount, kDistanceBits, tables.distances))
    return Result::DataError;
  std::memcpy(tables.lengths, lengths, total);
  tables.literalCount = literalCount;
  tables.distanceCount = distanceCount;
  return std::nullopt;
}

}  // namespace

void TInflateDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  static const FixedTables kFixed;
  written_ = 0;
  result_ = Result::InputEnded;
  if (packedSize < 2) return;
  const unsigned cmf = source[0], flg = source[1];
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20)) {
    result_ = Result::DataError;
    return;
  }
  Bits bits{source + 2, source + packedSize};
  uint8_t* const begin = dest;
  uint8_t* out = dest;
  uint8_t* const outEnd = dest + unpackedSize;
  auto finish = [&](Result r) {
    written_ = static_cast<size_t>(out - begin);
    result_ = r;
  };

  bool last = false;
  while (!last) {
    bits.Refill();
    if (bits.Overrun()) return finish(Result::InputEnded);
    last = bits.Take(1) != 0;
    const uint32_t type = bits.Take(2);
    if (type == 0) {
      if (const std::optional<Result> ended = CopyStoredBlock(bits, out, outEnd)) return finish(*ended);
      continue;
    }
    const std::vector<uint32_t>* literals = &kFixed.literals;
    const std::vector<uint32_t>* distances = &kFixed.distances;
    if (type == 3) return finish(Result::DataError);
    if (type == 2) {
      if (const std::optional<Result> failed = ReadDynamicTables(bits, tables_))
        return finish(*failed);
      literals = &tables_.literals;
      distances = &tables_.distances;
    }

    const uint32_t* lit = literals->data();
    // The fast loop's limits: room for three literals, eight bytes to load.
    uint8_t* const outLast = unpackedSize >= 2 ? outEnd - 2 : dest;
    const uint8_t* const inLimit = packedSize - 2 >= 8 ? bits.end - 7 : bits.in;
    const uint32_t* dist = distances->data();
    bool blockEnded = false;
    while (!blockEnded) {
      // While room for three literals and eight input bytes are left, no
      // symbol needs a check of its own; a match checks its room. The
      // reader is a local copy here, held in registers through the copies.
      Bits fast = bits;
      while (out < outLast && fast.in < inLimit) {
        // Bits for three codes: literals come three at a time.
        if (fast.count < 45) fast.RefillFast();
        uint32_t e = lit[fast.buffer & ((1u << kLiteralBits) - 1)];
        if (IsLiteralByte(e)) {
          fast.Take(DropOf(e));
          *out++ = static_cast<uint8_t>(e >> 16);
          e = lit[fast.buffer & ((1u << kLiteralBits) - 1)];
          if (IsLiteralByte(e)) {
            fast.Take(DropOf(e));
            *out++ = static_cast<uint8_t>(e >> 16);
            e = lit[fast.buffer & ((1u << kLiteralBits) - 1)];
            if (IsLiteralByte(e)) {
              fast.Take(DropOf(e));
              *out++ = static_cast<uint8_t>(e >> 16);
              continue;
            }
          }
        }
        // Not a literal of the primary table: a longer code, a length or
        // the block's end.
        if (KindOf(e) == kSubTable) {
          fast.Take(DropOf(e));
          e = lit[ValueOf(e) + (fast.buffer & ((1u << ExtraOf(e)) - 1))];
        }
        fast.Take(DropOf(e));
        if (IsLiteralByte(e)) {
          *out++ = static_cast<uint8_t>(e >> 16);
          continue;
        }
        const uint32_t kind = KindOf(e);
        if (kind == kEnd) {
          blockEnded = true;
          break;
        }
        size_t length = 0, distance = 0;
        if (kind != kLength || !ReadMatch(fast, e, dist, length, distance) ||
            distance > static_cast<size_t>(out - begin)) {
          bits = fast;
          return finish(Result::DataError);
        }
        const uint8_t* from = out - distance;
        const size_t room = static_cast<size_t>(outEnd - out);
        if (room < length + 16) {
          // Near the end: exactly as far as the room goes.
          const size_t n = std::min(length, room);
          CopyMatchExactly(out, from, n);
          out += n;
          if (n < length) {
            bits = fast;
            return finish(Result::OutputFull);
          }
          continue;
        }
        // Whole moves; what is written past the match is written over.
        if (distance >= 16) {
          for (size_t k = 0; k < length; k += 16) std::memcpy(out + k, from + k, 16);
        } else if (distance >= 8) {
          for (size_t k = 0; k < length; k += 8) std::memcpy(out + k, from + k, 8);
        } else if (distance == 1) {
          const uint64_t run = uint64_t{*from} * 0x0101010101010101ull;
          for (size_t k = 0; k < length; k += 8) std::memcpy(out + k, &run, 8);
        } else {
          // Eight bytes a step, `distance` of them right: each step's
          // first bytes were made by the steps before.
          for (size_t k = 0; k < length; k += distance) std::memcpy(out + k, from + k, 8);
        }
        out += length;
      }
      bits = fast;
      if (blockEnded) break;

      // Near the ends: one symbol with every check.
      if (bits.count < 15) bits.Refill();
      const uint32_t e = NextEntry(bits, lit, kLiteralBits);
      if (bits.padding > 0 && bits.Overrun()) return finish(Result::InputEnded);
      if (IsLiteralByte(e)) {
        if (out == outEnd) return finish(Result::OutputFull);
        *out++ = static_cast<uint8_t>(e >> 16);
        continue;
      }
      const uint32_t kind = KindOf(e);
      if (kind == kEnd) break;
      size_t length = 0, distance = 0;
      if (kind != kLength || !ReadMatch(bits, e, dist, length, distance)) return finish(Result::DataError);
      if (bits.padding > 0 && bits.Overrun()) return finish(Result::InputEnded);
      if (distance > static_cast<size_t>(out - begin)) return finish(Result::DataError);
      const uint8_t* from = out - distance;
      const size_t n = std::min(length, static_cast<size_t>(outEnd - out));
      CopyMatchExactly(out, from, n);
      out += n;
      if (n < length) return finish(Result::OutputFull);
    }
  }
  finish(Result::Done);
}

}  // namespace qym::imaging
