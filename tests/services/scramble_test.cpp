/*
 * Checks text scrambling against fixed bytes and against its own inverse. The data is XORed with a
 * repeating key, then followed by its length in decimal digits and one byte that counts those
 * digits; the Base64 forms wrap that whole result. Unscrambling needs the trailer to find the
 * data's length, so the tests vary and damage it. The last tests use the bare XOR and UTF-8 text
 * that carries no trailer.
 */
#include <gtest/gtest.h>

#include "services/base64.h"
#include "services/scramble.h"

namespace qym {
namespace {

// The length 20 is given because the bytes contain a zero, where a string built from the bare
// literal would end. The literal is split before the 3, which would otherwise be read as part of
// the hexadecimal escape.
const std::string kScrambledAbc("\x42\x57\x52\x2A\x16\x11\x13\x15\x3C\x07\x00\x1B\x10\x0C\x0D\x02\x4A\x59" "3\x01", 20);

TEST(Scramble, AbcWithTheFixedKey) {
  // 18 scrambled bytes (the key is longer than the data: every key byte
  // past the data meets the first data byte), then "3" and the byte 1.
  EXPECT_EQ(ScrambleText("abc", kScrambleKey), kScrambledAbc);
  EXPECT_EQ(UnscrambleText(kScrambledAbc, kScrambleKey), "abc");
  EXPECT_EQ(ScrambleToBase64("abc", kScrambleKey), "QldSKhYRExU8BwAbEAwNAkpZMwE=");
  EXPECT_EQ(UnscrambleBase64("QldSKhYRExU8BwAbEAwNAkpZMwE=", kScrambleKey), "abc");
}

TEST(Scramble, LengthsOfTheScrambledForm) {
  struct Case {
    size_t dataLength;
    size_t scrambledBytes;
    std::string trailer;
  };
  // The scrambled part is as long as the data or the 18-byte key, whichever is longer: 1 and 17
  // give 18, 40 gives 40. The trailer keeps the real length, "17" and the count 2 for 17 bytes.
  const Case cases[] = {{1, 18, "1\x01"}, {17, 18, "17\x02"}, {18, 18, "18\x02"}, {40, 40, "40\x02"},
                        {123, 123, "123\x03"}};
  for (const Case& c : cases) {
    std::string data;
    for (size_t i = 0; i < c.dataLength; ++i) data += static_cast<char>('A' + i % 50);
    const std::string s = ScrambleText(data, kScrambleKey);
    // Must stop the test on a short result, since substr below throws when its start lies past the
    // end.
    ASSERT_EQ(s.size(), c.scrambledBytes + c.trailer.size()) << c.dataLength;
    EXPECT_EQ(s.substr(c.scrambledBytes), c.trailer);
    EXPECT_EQ(UnscrambleText(s, kScrambleKey), data);
  }
}

TEST(Scramble, EmptyValuesAndKeys) {
  EXPECT_EQ(ScrambleText("", kScrambleKey), "");
  EXPECT_EQ(ScrambleText("abc", ""), "");
  EXPECT_EQ(UnscrambleText("", kScrambleKey), "");
  EXPECT_EQ(UnscrambleText(kScrambledAbc, ""), "");
  EXPECT_EQ(ScrambleToBase64("", kScrambleKey), "");
  EXPECT_EQ(UnscrambleBase64("", kScrambleKey), "");
}

struct BadTrailer {
  const char* label;
  std::string text;
};
void PrintTo(const BadTrailer& c, std::ostream* os) { *os << c.label; }


class UnscrambleBadTrailerTest : public testing::TestWithParam<BadTrailer> {};

// A damaged value gives an empty result and is never read past its end.
TEST_P(UnscrambleBadTrailerTest, GivesAnEmptyValue) {
  EXPECT_EQ(UnscrambleText(GetParam().text, kScrambleKey), "");
}

// The count byte and the digits are broken separately. In "ab3" with count 9 the digits would
// start before the text; in "12" with count 2 they leave no scrambled bytes; "abc99" claims 99
// bytes where 3 exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnscrambleBadTrailerTest,
    testing::Values(BadTrailer{"CountByteZero", kScrambledAbc.substr(0, 19) + std::string(1, '\0')},
                    BadTrailer{"CountLargerThanText", std::string("ab3\x09", 4)},
                    BadTrailer{"CountIsTheWholeText", std::string("12\x02", 3)},
                    BadTrailer{"NotDigits", kScrambledAbc.substr(0, 18) + "x\x01"},
                    BadTrailer{"LengthBeyondBytes", std::string("abc99\x02", 6)},
                    BadTrailer{"LengthZero", kScrambledAbc.substr(0, 18) + "0\x01"},
                    BadTrailer{"OnlyTheCountByte", std::string("\x01", 1)},
                    BadTrailer{"HugeCount", std::string(10, '9') + "\xFF"}),
    [](const testing::TestParamInfo<BadTrailer>& i) { return std::string(i.param.label); });

TEST(Scramble, XorWithKeyStartsAtTheKeysSecondCharacter) {
  std::string buffer(18, '\0');
  XorWithKey(buffer.data(), buffer.size(), 0, kScrambleKey);
  EXPECT_EQ(buffer[0], '5');
  EXPECT_EQ(buffer[16], '8');
  // Index 17 is one past the 18-character key's end when counting from its second character, so it
  // wraps to the first.
  EXPECT_EQ(buffer[17], '#');
  // Applied twice with the same offset, the buffer is restored.
  std::string text = "any value at all, twice";
  const std::string original = text;
  XorWithKey(text.data(), text.size(), 7, kScrambleKey);
  // Without this check an XOR that changed nothing would pass the restoring test below.
  EXPECT_NE(text, original);
  XorWithKey(text.data(), text.size(), 7, kScrambleKey);
  EXPECT_EQ(text, original);
}

TEST(Scramble, DecodeScrambledUtf8) {
  std::string bytes = "\xC3\x84pfel";
  XorWithKey(bytes.data(), bytes.size(), 0, kScrambleKey);
  EXPECT_EQ(DecodeScrambledUtf8(EncodeBase64(bytes), kScrambleKey), u"\u00C4pfel");
  EXPECT_EQ(DecodeScrambledUtf8("", kScrambleKey), u"");
  EXPECT_THROW(DecodeScrambledUtf8("*", kScrambleKey), EBase64Error);
}

}  // namespace
}  // namespace qym
