/*
 * Checks the AES cipher at two levels: single blocks against published answers, and the byte
 * stream that EncodeBytes makes by combining data with encrypted counter values. KeystreamBlock
 * rebuilds the expected stream from EncryptBlock alone, so the stream tests rest on the block
 * test. The AesCipher tests take a crypto path as parameter, portable or accelerated, while the
 * later ones compare the two paths directly or check how keys are taken. Keys and data are fixed
 * or come from Pattern with given arguments.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "zip/aes_cipher.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

class AesCipher : public AesPathTest {};
QYM_CRYPTO_PATHS(AesCipher);

struct Fips197Case {
  const char* key;
  const char* cipher;
  int rounds;
};

// FIPS-197 appendix C: plaintext 00112233445566778899aabbccddeeff.
const Fips197Case kFips197[] = {
    {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "8ea2b7ca516745bfeafc49904b496089", 14},
};

// Covers the three key lengths, 16, 24 and 32 bytes, with 10, 12 and 14 rounds. Both block calls
// work in place, so decrypting the result must bring the plaintext back. The check on the
// instructions proves that the path under test is really the one in use.
TEST_P(AesCipher, Fips197KnownAnswers) {
  for (const Fips197Case& c : kFips197) {
    SCOPED_TRACE(c.key);
    const auto key = FromHex(c.key);
    TCipher_Rijndael aes(key.data(), key.size());
    EXPECT_EQ(aes.Rounds(), c.rounds);
    EXPECT_EQ(aes.UsesAesInstructions(), GetParam() == CryptoPath::Accelerated);
    auto block = FromHex("00112233445566778899aabbccddeeff");
    aes.EncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
    aes.DecryptBlock(block.data());
    EXPECT_EQ(ToHex(block), "00112233445566778899aabbccddeeff");
  }
}

// The keystream block for counter value `counter` (low eight bytes,
// little-endian; the rest zero).
std::vector<uint8_t> KeystreamBlock(const std::vector<uint8_t>& key, uint64_t counter) {
  // Uses a new cipher for each block, so the stream position of the cipher under test is not
  // touched.
  TCipher_Rijndael aes(key.data(), key.size());
  std::vector<uint8_t> block(16, 0);
  // Counter 256 becomes 00 01 00 and so on: the lowest byte comes first, and bytes 8 to 15 stay
  // zero.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  aes.EncryptBlock(block.data());
  return block;
}

// Encoding zeros leaves the bare keystream in the output. The first block must use counter 1, not
// 0, and the counter then still reads 1: it is raised before a block is encrypted, not after.
TEST_P(AesCipher, FirstKeystreamBlockEncryptsCounterOne) {
  const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  TCipher_Rijndael aes(key.data(), key.size());
  std::vector<uint8_t> zeros(16, 0), out(16);
  aes.EncodeBytes(zeros.data(), out.data(), 16);
  EXPECT_EQ(out, KeystreamBlock(key, 1));
  EXPECT_EQ(aes.Counter(), 1u);
}

TEST_P(AesCipher, CounterCarriesIntoSecondByteAndWrapsInEightBytes) {
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> zeros(16, 0), out(16);
  {
    // After 255 blocks the next counter is 256: second byte 1.
    TCipher_Rijndael aes(key.data(), key.size());
    // The value set is that of the last block used, so the next block takes 256.
    aes.SetCounterForTest(255);
    aes.EncodeBytes(zeros.data(), out.data(), 16);
    auto expected = std::vector<uint8_t>(16, 0);
    expected[1] = 1;
    TCipher_Rijndael ref(key.data(), key.size());
    ref.EncryptBlock(expected.data());
    EXPECT_EQ(out, expected);
  }
  {
    // After 2^64 - 1 blocks the eight bytes wrap to zero; byte 8 stays zero.
    TCipher_Rijndael aes(key.data(), key.size());
    aes.SetCounterForTest(~uint64_t{0});
    // Nine blocks are one more than the eight-block path takes at once, so the wrap is checked
    // there and in the block after it. Their counters run from 0 to 8.
    std::vector<uint8_t> many(16 * 9, 0), got(16 * 9);
    aes.EncodeBytes(many.data(), got.data(), many.size());
    for (uint64_t b = 0; b < 9; ++b)
      EXPECT_EQ(std::vector<uint8_t>(got.begin() + 16 * b, got.begin() + 16 * (b + 1)), KeystreamBlock(key, b))
          << "block " << b;
  }
}

TEST_P(AesCipher, RunsOfAnyLengthJoinIntoOneStream) {
  const auto key = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const auto data = Pattern(33);
  TCipher_Rijndael whole(key.data(), key.size());
  std::vector<uint8_t> one(33);
  whole.EncodeBytes(data.data(), one.data(), 33);

  TCipher_Rijndael parts(key.data(), key.size());
  std::vector<uint8_t> three(33);
  // The cuts fall inside a block (after 1 byte), on its end (after 16) and one byte into the third
  // block (33). The unused part of a keystream block must be carried over between calls, and an
  // empty call must not use up anything.
  parts.EncodeBytes(data.data(), three.data(), 1);
  parts.EncodeBytes(data.data() + 1, three.data() + 1, 15);
  parts.EncodeBytes(data.data() + 16, three.data() + 16, 0);  // nothing
  parts.EncodeBytes(data.data() + 16, three.data() + 16, 17);
  EXPECT_EQ(one, three);

  // Decoding is the same operation, here in place.
  TCipher_Rijndael back(key.data(), key.size());
  back.DecodeBytes(one.data(), one.data(), one.size());
  EXPECT_EQ(one, data);
}

TEST_P(AesCipher, LongRunsMatchBlockByBlockKeystream) {
  // Long enough for the eight-block path, with a ragged start and end.
  for (size_t keyLen : {16u, 24u, 32u}) {
    const auto key = Pattern(keyLen, 7);
    // The data is 597 bytes long. After the first 3 bytes, 13 complete the first block, 36 whole
    // blocks follow, which is four groups of eight and four single ones, and 5 bytes are left.
    const auto data = Pattern(16 * 37 + 5, 9);
    TCipher_Rijndael aes(key.data(), key.size());
    std::vector<uint8_t> out(data.size());
    aes.EncodeBytes(data.data(), out.data(), 3);
    aes.EncodeBytes(data.data() + 3, out.data() + 3, data.size() - 3);
    for (size_t i = 0; i < data.size(); i += 16) {
      // Block numbers start at 1: byte 32 lies in the third block, with counter 3.
      const auto ks = KeystreamBlock(key, i / 16 + 1);
      for (size_t k = 0; k < 16 && i + k < data.size(); ++k)
        ASSERT_EQ(out[i + k], data[i + k] ^ ks[k]) << "key " << keyLen << " byte " << i + k;
    }
  }
}

TEST(AesCipherPaths, PortableAndAcceleratedGiveTheSameStream) {
  if (!DetectedCpuFeatures().aes) GTEST_SKIP() << "no AES instructions on this processor";
  const auto key = Pattern(32, 3);
  // 100000 bytes are 6250 blocks, so the counter carries into its second byte many times on both
  // paths.
  const auto data = Pattern(100000, 4);
  std::vector<uint8_t> fast(data.size()), slow(data.size());
  TCipher_Rijndael a(key.data(), key.size());
  a.EncodeBytes(data.data(), fast.data(), data.size());
  // The path is settled when the cipher is constructed, so the switch is needed just around b. It
  // is turned back before the first assertion, since a failed ASSERT leaves the test at once and
  // would otherwise keep later tests on the portable path.
  detail::ForcePortableCrypto(true);
  TCipher_Rijndael b(key.data(), key.size());
  detail::ForcePortableCrypto(false);
  ASSERT_FALSE(b.UsesAesInstructions());
  b.EncodeBytes(data.data(), slow.data(), data.size());
  EXPECT_EQ(fast, slow);
}

// Bytes 33 to 40 must have no effect: the cut key encrypts like its first 32 bytes and has the 14
// rounds of a 256-bit key.
TEST(AesCipherKeys, KeyLongerThan32BytesIsCut) {
  const auto key40 = Pattern(40, 5);
  TCipher_Rijndael cut(key40.data(), key40.size());
  TCipher_Rijndael first32(key40.data(), 32);
  std::vector<uint8_t> a(16, 0x11), b(16, 0x11);
  cut.EncryptBlock(a.data());
  first32.EncryptBlock(b.data());
  EXPECT_EQ(a, b);
  EXPECT_EQ(cut.Rounds(), 14);
}

// Five bytes must act as a 16-byte key whose last eleven bytes are zero.
TEST(AesCipherKeys, ShortKeyIsPaddedWithZeros) {
  const auto key5 = FromHex("0102030405");
  const auto key16 = FromHex("01020304050000000000000000000000");
  TCipher_Rijndael a(key5.data(), key5.size()), b(key16.data(), key16.size());
  std::vector<uint8_t> x(16, 0x22), y(16, 0x22);
  a.EncryptBlock(x.data());
  b.EncryptBlock(y.data());
  EXPECT_EQ(x, y);
}

TEST(AesCipherKeys, EncodingBeforeInitRaisesCode3) {
  TCipher_Rijndael aes;
  uint8_t b[4] = {};
  // Caught by hand because the code and the text are both checked. FAIL reports the case in which
  // nothing was thrown.
  try {
    aes.EncodeBytes(b, b, 4);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.Code, 3);
    EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
}

}  // namespace
}  // namespace qym::zip
