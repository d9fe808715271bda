/*
 * Checks the CRC-32 register update against a known value and a bitwise reference, and the classic
 * zip cipher by a round trip. The CRC's caller supplies the starting register and the final
 * inversion, so one result can feed the next call. The cipher keys also carry state, so an entry's
 * 12-byte header must pass through them before its data.
 */
#include <gtest/gtest.h>

#include "zip/classic_cipher.h"
#include "zip/crc32.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

TEST(Crc32, CheckValueOfTheNineDigits) {
  const auto digits = Bytes("123456789");
  EXPECT_EQ(Crc32Update(0xFFFFFFFF, digits.data(), digits.size()) ^ 0xFFFFFFFF, 0xCBF43926u);
}

TEST(Crc32, PiecesAtAnyAlignmentGiveTheWhole) {
  const auto data = Pattern(1003, 11);
  const uint32_t whole = Crc32Update(0xFFFFFFFF, data.data(), data.size());
  // Bit-at-a-time reference over the same bytes.
  uint32_t ref = 0xFFFFFFFF;
  for (uint8_t b : data) {
    ref ^= b;
    for (int k = 0; k < 8; ++k) ref = (ref & 1) ? 0xEDB88320u ^ (ref >> 1) : ref >> 1;
  }
  EXPECT_EQ(whole, ref);
  // The register passes between the pieces without inversion; a split at 3 leaves 1000 bytes at an
  // odd offset.
  for (size_t split : {1u, 3u, 7u, 8u, 9u, 500u}) {
    uint32_t crc = Crc32Update(0xFFFFFFFF, data.data(), split);
    crc = Crc32Update(crc, data.data() + split, data.size() - split);
    EXPECT_EQ(crc, whole) << "split at " << split;
  }
  EXPECT_EQ(Crc32Update(0x12345678, data.data(), 0), 0x12345678u);
  EXPECT_EQ(Crc32Update(0x12345678, nullptr, 5), 0x12345678u);
}

TEST(ClassicCipher, EmptyPasswordLeavesTheInitialKeys) {
  TClassicKeys keys;
  ClassicInitKeys("", keys);
  EXPECT_EQ(keys.Key[0], 0x12345678u);
  EXPECT_EQ(keys.Key[1], 0x23456789u);
  EXPECT_EQ(keys.Key[2], 0x34567890u);
}

TEST(ClassicCipher, EncryptedHeaderAndDataDecryptBack) {
  const uint32_t crc = 0xA1B2C3D4;
  std::vector<uint8_t> entry = Pattern(10, 5);
  // The header ends in the CRC's top half, low byte first: B2, then A1 at entry[11].
  entry.push_back(static_cast<uint8_t>(crc >> 16));
  entry.push_back(static_cast<uint8_t>(crc >> 24));
  const auto plain = Pattern(77, 6);
  entry.insert(entry.end(), plain.begin(), plain.end());
  const auto original = entry;

  TClassicKeys keys;
  ClassicInitKeys("Secret", keys);
  ClassicEncryptRange(12, 0, entry.data(), keys);
  ClassicEncryptRange(plain.size(), 12, entry.data(), keys);
  EXPECT_NE(entry, original);

  // `keys` has moved on by 89 bytes, so decryption starts from the password with keys of its own.
  TClassicKeys readKeys;
  ClassicDecryptHeader("Secret", readKeys, entry.data());
  EXPECT_EQ(entry[11], crc >> 24);
  ClassicDecryptBuffer(entry.data() + 12, plain.size(), readKeys);
  EXPECT_EQ(entry, original);

  // A wrong password garbles the header.
  std::vector<uint8_t> again = original;
  TClassicKeys k2;
  ClassicInitKeys("Secret", k2);
  ClassicEncryptRange(again.size(), 0, again.data(), k2);
  // Only the header is decrypted here, hence the comparison of just 12 bytes.
  ClassicDecryptHeader("secret", k2, again.data());
  EXPECT_NE(std::vector<uint8_t>(again.begin(), again.begin() + 12),
            std::vector<uint8_t>(original.begin(), original.begin() + 12));
}

}  // namespace
}  // namespace qym::zip
