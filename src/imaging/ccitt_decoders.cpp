/*
 * Decodes fax-coded black and white pictures (Modified Huffman, Group 3, Group 4) into rows of one
 * bit per pixel, black as 1. A row is first read as a list of the positions where the colour
 * changes, beginning with white, into current_; WriteRow then paints the black stretches, and the
 * list becomes reference_, which a two-dimensional row is coded against. Rows must therefore be
 * decoded in order. Codes are found through lookup tables built on first use, and the bit reader
 * supplies zeros past the end of the data.
 */
#include "imaging/ccitt_decoders.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "imaging/bit_order.h"

namespace qym::imaging {

namespace {

// A run code: the run length (terminating codes 0 to 63, make-up codes from
// 64 on) and its bits as written.
struct Code {
  int16_t run;
  const char* bits;
};

// Stands in the tables in place of a run length. Like kBadCode it is negative, so the row decoders
// catch both with one test for a run below 0.
constexpr int16_t kEndOfLine = -1;

constexpr Code kWhiteCodes[] = {
    {0, "00110101"},   {1, "000111"},     {2, "0111"},       {3, "1000"},       {4, "1011"},
    {5, "1100"},       {6, "1110"},       {7, "1111"},       {8, "10011"},      {9, "10100"},
    {10, "00111"},     {11, "01000"},     {12, "001000"},    {13, "000011"},    {14, "110100"},
    {15, "110101"},    {16, "101010"},    {17, "101011"},    {18, "0100111"},   {19, "0001100"},
    {20, "0001000"},   {21, "0010111"},   {22, "0000011"},   {23, "0000100"},   {24, "0101000"},
    {25, "0101011"},   {26, "0010011"},   {27, "0100100"},   {28, "0011000"},   {29, "00000010"},
    {30, "00000011"},  {31, "00011010"},  {32, "00011011"},  {33, "00010010"},  {34, "00010011"},
    {35, "00010100"},  {36, "00010101"},  {37, "00010110"},  {38, "00010111"},  {39, "00101000"},
    {40, "00101001"},  {41, "00101010"},  {42, "00101011"},  {43, "00101100"},  {44, "00101101"},
    {45, "00000100"},  {46, "00000101"},  {47, "00001010"},  {48, "00001011"},  {49, "01010010"},
    {50, "01010011"},  {51, "01010100"},  {52, "01010101"},  {53, "00100100"},  {54, "00100101"},
    {55, "01011000"},  {56, "01011001"},  {57, "01011010"},  {58, "01011011"},  {59, "01001010"},
    {60, "01001011"},  {61, "00110010"},  {62, "00110011"},  {63, "00110100"},  {64, "11011"},
    {128, "10010"},    {192, "010111"},   {256, "0110111"},  {320, "00110110"}, {384, "00110111"},
    {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"}, {704, "011001100"},
    {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

constexpr Code kBlackCodes[] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"},   {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes for long runs, the same for both colours, and the
// end-of-line code.
constexpr Code kSharedCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"}, {kEndOfLine, "000000000001"},
};

// Codes are looked up by their next 13 bits: every entry whose top bits are
// a code holds that code's length and run.
constexpr int kLookBits = 13;
struct Entry {
  uint8_t length = 0;  // 0: no code starts with these bits
  int16_t run = 0;
};
using RunTable = std::array<Entry, 1u << kLookBits>;

// Spreads each code over all the entries that begin with it. White "0111" (run 2) has value 7 and
// length 4, leaving 9 free bits, so it fills entries 7 << 9 = 3584 to 4095. This needs codes of at
// most 13 bits, none of them the beginning of another; entries no code reaches keep length 0.
RunTable MakeTable(const Code* codes, size_t count) {
  RunTable table{};
  auto add = [&](const Code& c) {
    const int length = static_cast<int>(std::strlen(c.bits));
    unsigned value = 0;
    for (int i = 0; i < length; ++i) value = (value << 1) | (c.bits[i] == '1');
    const unsigned shift = kLookBits - length;
    for (unsigned rest = 0; rest < (1u << shift); ++rest)
      table[(value << shift) | rest] = Entry{static_cast<uint8_t>(length), c.run};
  };
  for (size_t i = 0; i < count; ++i) add(codes[i]);
  for (const Code& c : kSharedCodes) add(c);
  return table;
}

const RunTable& WhiteTable() {
  static const RunTable table = MakeTable(kWhiteCodes, std::size(kWhiteCodes));
  return table;
}

const RunTable& BlackTable() {
  static const RunTable table = MakeTable(kBlackCodes, std::size(kBlackCodes));
  return table;
}

// Two-dimensional mode codes, looked up by their next 7 bits.
enum Mode : uint8_t { kModeNone, kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
struct ModeEntry {
  uint8_t length = 0;
  Mode mode = kModeNone;
};

// Built as the run tables are, with 7 bits: "011" has value 3 and 4 free bits, so it fills entries
// 48 to 63. Entries 0 and 1 stay without a mode, and as an end-of-line code begins with seven
// zeros, it ends a two-dimensional row there.
std::array<ModeEntry, 128> MakeModeTable() {
  std::array<ModeEntry, 128> table{};
  const struct {
    const char* bits;
    Mode mode;
  } codes[] = {{"1", kV0},      {"011", kVR1},     {"010", kVL1},     {"001", kHorizontal}, {"0001", kPass},
               {"000011", kVR2}, {"000010", kVL2}, {"0000011", kVR3}, {"0000010", kVL3}};
  for (const auto& c : codes) {
    const int length = static_cast<int>(std::strlen(c.bits));
    unsigned value = 0;
    for (int i = 0; i < length; ++i) value = (value << 1) | (c.bits[i] == '1');
    const unsigned shift = 7 - length;
    for (unsigned rest = 0; rest < (1u << shift); ++rest)
      table[(value << shift) | rest] = ModeEntry{static_cast<uint8_t>(length), c.mode};
  }
  return table;
}

constexpr int kBadCode = -2;

}  // namespace

// Reads the packed data bit by bit, most significant first; past the end it
// reads zero bits and says it is at the end.
struct TCCITTDecoder::Bits {
  const uint8_t* data;
  size_t size;
  bool reversed;
  uint64_t position = 0;  // in bits

  // The range check lets Peek look beyond the last byte, which a short final code needs because
  // the tables want 13 or 7 bits at once.
  uint8_t ByteAt(size_t index) const {
    if (index >= size) return 0;
    return reversed ? kReversedBits[data[index]] : data[index];
  }
  // The next n bits (n at most 24).
  uint32_t Peek(int n) const {
    // Four bytes are loaded and up to 7 used bits shifted out at the top, which leaves at least 25
    // good ones. At position 13 loading starts at byte 1 and 5 bits are dropped. n must be at
    // least 1, since a shift by 32 is undefined.
    const size_t index = static_cast<size_t>(position >> 3);
    uint32_t word;
    // The quick way for data in plain bit order with four bytes left; otherwise ByteAt checks and
    // reverses each byte.
    if (index + 4 <= size && !reversed) {
      word = (uint32_t{data[index]} << 24) | (uint32_t{data[index + 1]} << 16) | (uint32_t{data[index + 2]} << 8) |
             data[index + 3];
    } else {
      word = (uint32_t{ByteAt(index)} << 24) | (uint32_t{ByteAt(index + 1)} << 16) |
             (uint32_t{ByteAt(index + 2)} << 8) | ByteAt(index + 3);
    }
    return (word << (position & 7)) >> (32 - n);
  }
  // May move beyond the end, which is why AtEnd compares with >=.
  void Consume(int n) { position += static_cast<uint64_t>(n); }
  bool AtEnd() const { return position >= uint64_t{size} * 8; }
  void AlignToByte() { position = (position + 7) & ~uint64_t{7}; }

  // A run of one colour: make-up codes add up until a terminating code.
  // kEndOfLine (not consumed) or kBadCode when no run follows.
  int32_t Run(bool black) {
    // White 100 is written as make-up 64 ("11011") and terminating 36 ("00010101"). A run of
    // exactly 64 still needs the terminating code for 0, as a make-up code alone does not end the
    // loop.
    const RunTable& table = black ? BlackTable() : WhiteTable();
    int32_t total = 0;
    for (;;) {
      if (AtEnd()) return kBadCode;
      const Entry e = table[Peek(kLookBits)];
      if (e.length == 0) return kBadCode;
      // Left unread so that SkipEndOfLines finds it whole before the next row.
      if (e.run == kEndOfLine) return kEndOfLine;
      Consume(e.length);
      if (e.run < 64) return total + e.run;
      total += e.run;
      // Keeps a long chain of make-up codes from overflowing the 32-bit total.
      if (total > (1 << 28)) return kBadCode;
    }
  }

  // Passes over end-of-line codes and the zero fill bits before them; true
  // when at least one was found. With `tagBit` the bit after each one tells
  // whether the next row is one-dimensional (1); `oneDimensional` gets the
  // last such bit.
  bool SkipEndOfLines(bool tagBit, bool& oneDimensional) {
    // Each pass counts the zeros ahead. An end-of-line code is at least 11 zeros and a 1, so the
    // fill bits before it simply lengthen the count: a next word of 0x0010 has 11 zeros and is
    // one.
    bool found = false;
    for (;;) {
      const uint64_t start = position;
      uint64_t zeros = 0;
      while (!AtEnd()) {
        const uint32_t next = Peek(16);
        if (next != 0) {
          zeros += static_cast<uint64_t>(__builtin_clz(next) - 16);
          break;
        }
        zeros += 16;
        Consume(16);
      }
      // The count was only a look ahead: fewer than 11 zeros may belong to the next row's first
      // code, so the position goes back before anything is decided.
      position = start;
      // The closing 1 must also lie within the data. When nothing was found, oneDimensional keeps
      // the caller's value.
      if (zeros < 11 || start + zeros >= uint64_t{size} * 8) return found;
      Consume(static_cast<int>(std::min<uint64_t>(zeros + 1, 1u << 30)));
      found = true;
      if (tagBit) {
        oneDimensional = Peek(1) != 0;
        Consume(1);
      }
    }
  }
};

TCCITTDecoder::TCCITTDecoder(uint32_t options, bool swapBits, bool wordAligned, uint32_t width)
    : options_(options), swapBits_(swapBits), wordAligned_(wordAligned), width_(width) {}

// Adds up runs of alternating colour. A row of 8 pixels starting with 3 black ones is coded white
// 0, black 3, white 5 and gives the changes 0, 3, 8. On a bad code it returns false and leaves the
// changes read so far in current_.
bool TCCITTDecoder::DecodeRow1D(Bits& bits) {
  current_.clear();
  uint32_t a0 = 0;
  bool black = false;
  while (a0 < width_) {
    const int32_t run = bits.Run(black);
    if (run < 0) return false;
    // Cuts an overlong run at the row's width, so that WriteRow stays within the row.
    a0 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a0} + static_cast<uint32_t>(run), width_));
    current_.push_back(a0);
    black = !black;
  }
  return true;
}

// Reads mode codes that place each change relative to the row above. The search for b1 relies on
// reference_ ending in three entries equal to the width: the index stops at the first of them at
// the latest, the colour step may add one, and b2 takes the one after.
bool TCCITTDecoder::DecodeRow2D(Bits& bits) {
  static const std::array<ModeEntry, 128> kModes = MakeModeTable();
  current_.clear();
  const std::vector<uint32_t>& ref = reference_;
  // With -1 rather than 0, a change at pixel 0 of the row above still counts as right of a0.
  int64_t a0 = -1;  // before the first pixel
  bool black = false;
  size_t i = 0;
  while (a0 < static_cast<int64_t>(width_)) {
    // b1: the first change on the row above right of a0 to the other colour
    // than a0's; b2 the change after it. Changes at even places turn black.
    while (i > 0 && static_cast<int64_t>(ref[i - 1]) > a0) --i;
    while (static_cast<int64_t>(ref[i]) <= a0 && i + 3 < ref.size()) ++i;
    // With changes 2, 5 in a row of 8 and a0 = 2, the search stops at 5 (place 1). If the colour
    // is black, b1 is 5; if white, the place moves on to 2 and b1 is 8.
    if ((i & 1) != static_cast<size_t>(black)) ++i;
    const uint32_t b1 = ref[i];
    const uint32_t b2 = ref[i + 1];
    const uint32_t start = a0 < 0 ? 0 : static_cast<uint32_t>(a0);

    if (bits.AtEnd()) return false;
    const ModeEntry m = kModes[bits.Peek(7)];
    if (m.length == 0) return false;
    bits.Consume(m.length);
    switch (m.mode) {
      case kPass:
        // No change is recorded and the colour stays, so the present run goes on beneath b2.
        a0 = b2;
        break;
      case kHorizontal: {
        // Two runs follow, the present colour first and then the other, after which the colour is
        // the same as before; hence black is not flipped here.
        const int32_t first = bits.Run(black);
        if (first < 0) return false;
        const int32_t second = bits.Run(!black);
        if (second < 0) return false;
        const uint32_t a1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + static_cast<uint32_t>(first), width_));
        const uint32_t a2 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{a1} + static_cast<uint32_t>(second), width_));
        current_.push_back(a1);
        current_.push_back(a2);
        a0 = a2;
        break;
      }
      default: {
        // Indexed by Mode, so the order of the enumeration and of this table must agree. With b1 =
        // 20, kVL2 (place 8) gives -2 and the change falls at 18.
        static constexpr int kShift[] = {0, 0, 0, 0, 1, 2, 3, -1, -2, -3};
        int64_t a1 = static_cast<int64_t>(b1) + kShift[m.mode];
        // Keeps the changes in ascending order and within the row, which both WriteRow and the
        // search on the next row count on.
        a1 = std::clamp<int64_t>(a1, start, width_);
        current_.push_back(static_cast<uint32_t>(a1));
        a0 = a1;
        black = !black;
        break;
      }
    }
    // Damaged data cannot make more changes than a row has pixels.
    if (current_.size() > 2 * size_t{width_} + 2) return false;
  }
  return true;
}

// Sets bits only, so the row must be zero beforehand. Changes at even places begin black and the
// next one ends it; a last one without a partner paints to the right edge.
void TCCITTDecoder::WriteRow(uint8_t* row) const {
  auto fill = [&](uint32_t from, uint32_t to) {
    if (from >= to) return;
    uint32_t x = from;
    // Single pixels up to a byte boundary, then whole bytes, then the rest: from 3 to 20 gives
    // 0x1F, 0xFF, 0xF0.
    while (x < to && (x & 7)) {
      row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
      ++x;
    }
    const uint32_t whole = (to - x) / 8;
    std::memset(row + (x >> 3), 0xFF, whole);
    x += whole * 8;
    for (; x < to; ++x) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
  };
  for (size_t k = 0; k < current_.size(); k += 2)
    fill(current_[k], k + 1 < current_.size() ? current_[k + 1] : width_);
}

void TCCITTDecoder::Decode(const uint8_t*& source, uint8_t*& dest, size_t packedSize, size_t unpackedSize) {
  rows_ = 0;
  if (unpackedSize == 0) return;
  // Rows the data does not reach stay white.
  std::memset(dest, 0, unpackedSize);
  const size_t rowBytes = (size_t{width_} + 7) / 8;
  if (width_ == 0 || rowBytes > unpackedSize) return;
  // Whole rows only: at 1728 pixels a row takes 216 bytes, so 65000 bytes hold 300 rows. Every
  // loop below writes one row per pass, so this count also ends it when damaged data no longer
  // moves the position.
  const size_t maxRows = unpackedSize / rowBytes;
  Bits bits{source, packedSize, swapBits_};
  // The first row is compared with an imagined white one, which has no change before the right
  // edge.
  reference_.assign(3, width_);
  current_.reserve(64);

  // Runs whether or not the row decoder succeeded: a row broken off is painted from the changes it
  // has, counts as a row and serves as reference for the next.
  auto finishRow = [&] {
    WriteRow(dest + rows_ * rowBytes);
    ++rows_;
    reference_ = current_;
    reference_.insert(reference_.end(), 3, width_);
  };

  switch (Kind()) {
    case Coding::ModifiedHuffman:
      while (rows_ < maxRows && !bits.AtEnd()) {
        DecodeRow1D(bits);
        finishRow();
        bits.AlignToByte();
        // Rows start at even byte offsets in the packed data: one that ends at bit 37 is aligned
        // to bit 40, byte 5, and a further byte is passed over to reach byte 6.
        if (wordAligned_ && ((bits.position >> 3) & 1)) bits.Consume(8);
      }
      break;
    case Coding::Group3: {
      const bool twoDimensional = (options_ & kT4TwoDimensional) != 0;
      while (rows_ < maxRows) {
        // Holds for a row with no end-of-line code before it, and for data without tag bits.
        bool oneDimensional = true;
        bits.SkipEndOfLines(twoDimensional, oneDimensional);
        // Tested after the end-of-line codes, so that those closing the data do not produce
        // another row.
        if (bits.AtEnd()) break;
        if (twoDimensional && !oneDimensional) DecodeRow2D(bits);
        else DecodeRow1D(bits);
        finishRow();
      }
      break;
    }
    case Coding::Group4:
      // Rows follow each other without alignment. The end mark is looked for before decoding,
      // because DecodeRow2D would fail on it and an extra row would be written.
      while (rows_ < maxRows && !bits.AtEnd()) {
        // Two end-of-line codes end the data.
        if (bits.Peek(24) == 0x001001) break;
        DecodeRow2D(bits);
        finishRow();
      }
      break;
  }
}

}  // namespace qym::imaging
