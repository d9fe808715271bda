#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/ccitt_decoders.h"

namespace qym::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// Packs a text of '0' and '1' into bytes, most significant bit first, the
// last byte filled with zeros.
Bytes PackBits(const std::string& text) {
  Bytes out((text.size() + 7) / 8, 0);
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

Bytes Reverse(Bytes bytes) {
  for (auto& b : bytes) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
    b = r;
  }
  return bytes;
}

Bytes Decode(TDecoder& decoder, const Bytes& packed, size_t unpacked) {
  Bytes out(unpacked + 4, 0xEE);
  const uint8_t* source = packed.data();
  uint8_t* dest = out.data();
  decoder.Decode(source, dest, packed.size(), unpacked);
  for (size_t i = unpacked; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the end";
  out.resize(unpacked);
  return out;
}

struct FaxCase {
  const char* name;
  int kind;  // 0 modified Huffman, 1 group 3, 2 group 4
  uint32_t options;
  bool wordAligned;
  uint32_t width;
  std::string bits;
  Bytes expected;
};

class Fax : public testing::TestWithParam<FaxCase> {};

TEST_P(Fax, Decodes) {
  const FaxCase& c = GetParam();
  for (bool swap : {false, true}) {
    std::unique_ptr<TCCITTDecoder> decoder;
    if (c.kind == 0) decoder = std::make_unique<TCCITTMHDecoder>(c.options, swap, c.wordAligned, c.width);
    else if (c.kind == 1) decoder = std::make_unique<TCCITTFax3Decoder>(c.options, swap, false, c.width);
    else decoder = std::make_unique<TCCITTFax4Decoder>(swap, c.width);
    const Bytes packed = swap ? Reverse(PackBits(c.bits)) : PackBits(c.bits);
    EXPECT_EQ(Decode(*decoder, packed, c.expected.size()), c.expected) << (swap ? "bits reversed" : "");
  }
}

// Codes: white 0 00110101, white 2 0111, white 3 1000, white 66 = 11011 + 0111,
// black 1 010, black 2 11, black 3 10; end of line 000000000001; modes:
// V0 1, VR1 011, VL1 010, horizontal 001, pass 0001.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fax,
    testing::Values(
        // Black, white, white.
        FaxCase{"mh_one_row", 0, 0, false, 3, "00110101" "010" "0111", {0x80}},
        // A make-up code and a terminating code of one colour make one run.
        FaxCase{"mh_makeup", 0, 0, false, 68, "11011" "0111" "11",
                {0, 0, 0, 0, 0, 0, 0, 0, 0x30}},
        // Rows start on byte boundaries: the first row's codes take 12 bits.
        FaxCase{"mh_rows_byte_aligned", 0, 0, false, 3, "00110101" "010" "0111" "0000" "1000", {0x80, 0x00}},
        // Word aligned: the second row starts at byte 2 although the first
        // ended in byte 0.
        FaxCase{"mh_rows_word_aligned", 0, 0, true, 3, "1000" "0000" "00000000" "00110101" "11" "0111",
                {0x00, 0xC0}},
        // Group 3: each row after an end-of-line code, fill zeros before it.
        FaxCase{"g3_rows", 1, 0, false, 3,
                "000000000001" "00110101" "010" "0111" "0000000" "000000000001" "1000",
                {0x80, 0x00}},
        // Two-dimensional group 3: the first row one-dimensional (tag 1), the
        // second coded against it (tag 0): VR1 moves the change at 2 to 3, V0
        // keeps the one at 4.
        FaxCase{"g3_2d", 1, kT4TwoDimensional, false, 4,
                "000000000001" "1" "0111" "11" "000000000001" "0" "011" "1",
                {0x30, 0x10}},
        // Group 4: first row against white: horizontal white 1 black 2, V0;
        // second row: V0, V0, V0.
        FaxCase{"g4", 2, 0, false, 4, "001" "000111" "11" "1" "1" "1" "1",
                {0x60, 0x60}},
        // Pass mode: the changes of the row above are passed over.
        FaxCase{"g4_pass", 2, 0, false, 8, "001" "0111" "11" "1" "0001" "1",
                {0x30, 0x00}}));

TEST(Fax, RowsBeyondTheRoomAreNotWritten) {
  TCCITTMHDecoder decoder(0, false, false, 3);
  const Bytes packed = PackBits("00110101" "010" "0111" "0000" "00110101" "010" "0111");
  EXPECT_EQ(Decode(decoder, packed, 1), Bytes{0x80});
  EXPECT_EQ(decoder.RowsDecoded(), 1u);
}

TEST(Fax, DamagedDataStaysInItsRow) {
  // A black run far longer than the row, then garbage.
  TCCITTMHDecoder decoder(0, false, false, 10);
  const Bytes packed = PackBits("00110101" "0000001100101" "11" "111111111111" "000000000000000");
  const Bytes out = Decode(decoder, packed, 4);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xC0);
}

}  // namespace
}  // namespace qym::imaging
