/*
 * Checks the encryption of whole archive entries, made of a prefix (salt and password verifier),
 * the encrypted data and an authentication code, and then the extra blocks that describe such an
 * entry or carry its Unicode name. EncryptEntry and DecryptEntry drive the transform in the order
 * it needs: direction, password, prefix, chunks, code. The tests compare their results with known
 * bytes, with each other, or with entries altered on purpose. Fixed salts make an entry
 * repeatable; the round trips use the default salt source.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/base_errors.h"
#include "zip/aes_crypto_transform.h"
#include "zip/unicode_extended_info.h"
#include "zip/za_exception.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

// Salt bytes A0, A1, A2, ... so the output can be compared byte for byte.
class FixedSalt final : public SaltSource {
 public:
  // Starts at A0 on each call, so entries of the same key length get the same salt. The tests on
  // reused keys depend on this.
  void FillSalt(uint8_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
  }
};

struct Encrypted {
  std::vector<uint8_t> prefix, data, mac;
  // Joins the parts in the order in which DecryptEntry reads them back.
  std::vector<uint8_t> All() const {
    std::vector<uint8_t> v = prefix;
    v.insert(v.end(), data.begin(), data.end());
    v.insert(v.end(), mac.begin(), mac.end());
    return v;
  }
};

// Writes an entry the way the archive engine does, in chunks of `chunk`.
Encrypted EncryptEntry(unsigned bits, const std::vector<uint8_t>& plain, size_t chunk, SaltSource& salts,
                       const std::string& password = "Secret") {
  // The arguments are the key length in bits, the vendor version (2 here, with a stored code) and
  // the compression method 8, which is recorded but not carried out: the data passed in counts as
  // already compressed.
  TAESCryptoTransform t(bits, 2, 8, salts);
  t.SetDirection(TZACryptoDirection::Encrypt);
  t.UsePassword(password);
  Encrypted e;
  e.prefix = t.BuildPrefix();
  e.data = plain;
  // Encrypts in place. With 43 bytes and chunks of 7 there are six full chunks and one of a single
  // byte; an empty entry skips the loop.
  for (size_t i = 0; i < e.data.size(); i += chunk)
    t.EncryptChunk(e.data.data() + i, e.data.data() + i, std::min(chunk, e.data.size() - i));
  // Taken after the last chunk, because the code covers the encrypted data as a whole.
  e.mac = t.FinishMac();
  return e;
}

struct Decrypted {
  bool passwordOk;
  bool macMismatch;
  std::vector<uint8_t> plain;
};

// Reads an entry the way the archive engine does.
Decrypted DecryptEntry(unsigned bits, const std::vector<uint8_t>& entry, size_t chunk,
                       const std::string& password = "Secret") {
  // Needs no salt source: the salt is read from the entry's prefix.
  TAESCryptoTransform t(bits, 2, 8);
  t.SetDirection(TZACryptoDirection::Decrypt);
  t.UsePassword(password);
  BytesStream stream(entry);
  t.LoadPrefix(stream, 0);
  // The password can be checked only after LoadPrefix, which supplies the salt to derive from and
  // the verifier to compare with.
  Decrypted d{t.VerifyPassword(password), true, {}};
  // What remains between prefix and code is data: a 63-byte entry with 128 bits has 63 - 10 - 10 =
  // 43 bytes.
  const size_t size = entry.size() - t.PrefixSize() - t.MacSize();
  d.plain.resize(size);
  stream.ReadBuffer(d.plain.data(), size);
  // Goes on even when the password was refused, so that a test can see what the code says in that
  // case too.
  for (size_t i = 0; i < size; i += chunk)
    t.DecryptChunk(d.plain.data() + i, d.plain.data() + i, std::min(chunk, size - i));
  t.LoadMac(stream, 0);
  // The two arguments are checksums, which count for vendor version 1. Equal zeros show that with
  // version 2 the code alone decides.
  d.macMismatch = t.MacMismatch(0, 0);
  return d;
}

class AesEntry : public CryptoPathTest {};
QYM_CRYPTO_PATHS(AesEntry);

// Hex texts: the prefix is the fixed salt followed by the two bytes of the verifier, and emptyMac
// is the code of an entry without data.
struct KnownEntry {
  unsigned bits;
  const char* prefix;
  const char* data;
  const char* mac;
  const char* emptyMac;
};

// Computed independently: PBKDF2 and HMAC by another library, the AES
// blocks of the counter by another tool.
const KnownEntry kKnown[] = {
    {128, "a0a1a2a3a4a5a6a75c0a",
     "7314cf48db1e94087ef16368b4f6021053d1692aa20f2f5749a07003f64d3846cfbaf7477ef5a84bd2a995",
     "4300d02e9361d62364b8", "3ba516e42b51abcf9897"},
    {256, "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf3d7d",
     "788be78f0c150f179c896b2209b92f8dd5eb1e85c95c62afd76d48a9700ef3832094f22ef6d1ce8d23d9e0",
     "03759f2b01dbaad92f8e", "4eab7d7a0b6941faff3a"},
};

TEST_P(AesEntry, KnownAnswerWithFixedSalt) {
  FixedSalt salts;
  const auto plain = Bytes("The quick brown fox jumps over the lazy dog");
  for (const KnownEntry& k : kKnown) {
    SCOPED_TRACE(k.bits);
    // Chunks of 7 bytes do not fit the 16-byte cipher block, so the known bytes come out only if
    // the stream continues correctly across calls.
    const Encrypted e = EncryptEntry(k.bits, plain, 7, salts);
    EXPECT_EQ(ToHex(e.prefix), k.prefix);
    EXPECT_EQ(ToHex(e.data), k.data);
    EXPECT_EQ(ToHex(e.mac), k.mac);
    // An empty entry still has its prefix and the code of an empty message.
    const Encrypted empty = EncryptEntry(k.bits, {}, 7, salts);
    EXPECT_EQ(ToHex(empty.prefix), k.prefix);
    EXPECT_EQ(ToHex(empty.mac), k.emptyMac);
  }
}

// The salt is half as long as the key, and the prefix adds two verifier bytes. The derived
// material is two keys and the verifier: 16 + 16 + 2 = 34 for 128 bits. The overhead is the prefix
// plus the ten-byte code.
struct SizeCase {
  unsigned bits;
  size_t salt, prefix, material, overhead;
  uint8_t strength;
};

TEST_P(AesEntry, SizesOfEachKeyLength) {
  const SizeCase cases[] = {{128, 8, 10, 34, 20, 1}, {192, 12, 14, 50, 24, 2}, {256, 16, 18, 66, 28, 3}};
  FixedSalt salts;
  for (const SizeCase& c : cases) {
    TAESCryptoTransform t(c.bits, 2, 8, salts);
    t.UsePassword("pw");
    EXPECT_EQ(t.Salt.size(), c.salt);
    EXPECT_EQ(t.PrefixSize(), c.prefix);
    EXPECT_EQ(t.EncryptionKey.size() + t.MacKey.size() + t.Verifier.size(), c.material);
    EXPECT_EQ(t.PrefixSize() + t.MacSize(), c.overhead);
    // Byte 4 of the block follows two bytes of version and two of vendor id.
    EXPECT_EQ(t.BuildExtraBlock().Data[4], c.strength);
    const Encrypted e = EncryptEntry(c.bits, Pattern(100), 64, salts, "pw");
    EXPECT_EQ(e.All().size(), 100 + c.overhead);
  }
}

// The lengths lie around the 16-byte block, with one long entry added. Writing and reading use
// different chunk sizes, 5 and 3 or 4093 and 65536, so the result cannot depend on where the
// writer cut the data.
TEST_P(AesEntry, EveryLengthAndChunkingRoundTrips) {
  for (unsigned bits : {128u, 192u, 256u}) {
    for (size_t n : {1u, 15u, 16u, 17u, 100000u}) {
      const auto plain = Pattern(n, static_cast<uint32_t>(n));
      const Encrypted e = EncryptEntry(bits, plain, n > 100 ? 4093 : 5, DefaultSaltSource());
      EXPECT_EQ(e.data.size(), n);
      // With a random salt a short entry may encrypt to itself by chance
      // (one byte in 256); from 16 bytes on that does not happen.
      if (n >= 16) {
        EXPECT_NE(e.data, plain);
      }
      const Decrypted d = DecryptEntry(bits, e.All(), n > 100 ? 65536 : 3);
      EXPECT_TRUE(d.passwordOk);
      EXPECT_FALSE(d.macMismatch) << bits << " bits, " << n << " bytes";
      EXPECT_EQ(d.plain, plain);
    }
  }
}

// With 128 bits and 300 data bytes the entry has 320 bytes: salt 0 to 7, verifier 8 and 9, data 10
// to 309, code 310 to 319. One bit is flipped in a copy each time.
TEST_P(AesEntry, AlteredBytesFailTheirCheck) {
  FixedSalt salts;
  const Encrypted e = EncryptEntry(128, Pattern(300), 300, salts);
  const std::vector<uint8_t> good = e.All();
  // The unaltered entry must pass first, or the mismatches below would prove nothing.
  ASSERT_FALSE(DecryptEntry(128, good, 300).macMismatch);

  auto flipped = [&](size_t at) {
    std::vector<uint8_t> v = good;
    v[at] ^= 0x10;
    return DecryptEntry(128, v, 300);
  };
  EXPECT_TRUE(flipped(10).macMismatch);                // first data byte
  EXPECT_TRUE(flipped(10 + 299).macMismatch);          // last data byte
  EXPECT_TRUE(flipped(good.size() - 1).macMismatch);   // the stored code
  // Another salt derives another verifier. Two bytes could agree by chance, but salt and password
  // are fixed, so the outcome is the same in each run.
  EXPECT_FALSE(flipped(3).passwordOk);                 // the salt
  EXPECT_FALSE(flipped(8).passwordOk);                 // the stored verifier
}

TEST_P(AesEntry, WrongPasswordFailsTheVerifier) {
  FixedSalt salts;
  const Encrypted e = EncryptEntry(256, Pattern(50), 50, salts, "right");
  EXPECT_TRUE(DecryptEntry(256, e.All(), 50, "right").passwordOk);
  const Decrypted wrong = DecryptEntry(256, e.All(), 50, "wrong");
  EXPECT_FALSE(wrong.passwordOk);
  // The code is keyed from the password as well, so it disagrees even though the stored data is
  // intact.
  EXPECT_TRUE(wrong.macMismatch);

  // Testing a candidate leaves the keys of the transform as they were.
  TAESCryptoTransform t(256, 2, 8);
  t.SetDirection(TZACryptoDirection::Decrypt);
  t.UsePassword("right");
  BytesStream stream(e.All());
  t.LoadPrefix(stream, 0);
  // Copied after LoadPrefix, when the keys belong to the salt of the entry.
  const auto key = t.EncryptionKey;
  EXPECT_FALSE(t.VerifyPassword("wrong"));
  EXPECT_TRUE(t.VerifyPassword("right"));
  EXPECT_EQ(t.EncryptionKey, key);
}

// A user may be asked again after a wrong password. If UsePassword drew a new salt while
// decrypting, the right password would derive keys that do not fit the entry, so the salt read
// before has to stay.
TEST_P(AesEntry, ANewPasswordWhileDecryptingKeepsTheSaltRead) {
  FixedSalt salts;
  const Encrypted e = EncryptEntry(128, Pattern(40), 40, salts, "second");
  TAESCryptoTransform t(128, 2, 8);
  t.SetDirection(TZACryptoDirection::Decrypt);
  t.UsePassword("first");
  BytesStream stream(e.All());
  t.LoadPrefix(stream, 0);
  EXPECT_FALSE(t.VerifyPassword("first"));
  t.UsePassword("second");
  EXPECT_EQ(ToHex(t.Salt), "a0a1a2a3a4a5a6a7");
  // LoadPrefix has moved the stream past the prefix, so it is rewound before the prefix is read
  // again.
  stream.SetPosition(0);
  t.LoadPrefix(stream, 0);
  EXPECT_TRUE(t.VerifyPassword("second"));
}


// Salt bytes B0, B1, B2, ...: another salt than FixedSalt's.
class OtherSalt final : public SaltSource {
 public:
  void FillSalt(uint8_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0xB0 + i);
  }
};

// One decryptor reads one entry after another, as an archive's extraction
// reads an entry its authentication read before: the keys of the first
// are taken again only where password and salt are the same, and each
// entry's counter and code start afresh.
TEST_P(AesEntry, ADecryptorReadingAgainDerivesWhereSaltOrPasswordDiffer) {
  FixedSalt fixed;
  OtherSalt other;
  const std::vector<uint8_t> plain = Pattern(100), otherPlain = Pattern(70, 9);
  const Encrypted first = EncryptEntry(128, plain, 33, fixed, "right");
  // Describes the second entry the decryptor reads; the first is the same in each case. Expected
  // is null where the password is wrong, since no data is compared then.
  struct Case {
    const char* name;
    Encrypted entry;
    const char* password;  // the decryptor's password for it
    bool passwordOk;
    const std::vector<uint8_t>* expected;
  };
  const Case cases[] = {
      {"same_entry", first, "right", true, &plain},
      {"other_salt", EncryptEntry(128, otherPlain, 33, other, "right"), "right", true, &otherPlain},
      {"same_salt_other_password", EncryptEntry(128, otherPlain, 33, fixed, "second"), "second", true, &otherPlain},
      {"same_salt_wrong_password", first, "wrong", false, nullptr},
  };
  for (const Case& c : cases) {
    TAESCryptoTransform t(128, 2, 8);
    t.SetDirection(TZACryptoDirection::Decrypt);
    // Set as a field, without UsePassword, so the transform has to notice by itself that keys it
    // holds no longer match the password.
    t.Password = "right";
    // The address tells the two passes apart. Comparing contents would not do, because same_entry
    // holds a copy of the first entry.
    for (const Encrypted* entry : {&first, &c.entry}) {
      if (entry == &c.entry) t.Password = c.password;
      const std::vector<uint8_t> all = entry->All();
      BytesStream stream(all);
      t.LoadPrefix(stream, 0);
      const bool passwordOk = t.VerifyPassword(t.Password);
      if (entry == &first) {
        ASSERT_TRUE(passwordOk) << c.name;
      } else {
        EXPECT_EQ(passwordOk, c.passwordOk) << c.name;
        // Ends the case before the data is compared, which also keeps the null expected pointer
        // from being read.
        if (!passwordOk) break;
      }
      std::vector<uint8_t> data(all.size() - t.PrefixSize() - t.MacSize());
      stream.ReadBuffer(data.data(), data.size());
      for (size_t i = 0; i < data.size(); i += 33) t.DecryptChunk(&data[i], &data[i], std::min<size_t>(33, data.size() - i));
      t.LoadMac(stream, 0);
      // Fails if anything of the first entry's code or counter were carried into the second.
      EXPECT_FALSE(t.MacMismatch(0, 0)) << c.name;
      EXPECT_EQ(data, entry == &first ? plain : *c.expected) << c.name;
    }
  }
}
TEST(AesEntryBlocks, ExtraBlockOf128BitDeflatedEntry) {
  TAESCryptoTransform t(128, 2, 8);
  // Little-endian throughout: header id 0x9901, size 7, version 2, vendor id 0x4541 (the letters
  // AE), strength 1, method 8.
  EXPECT_EQ(ToHex(t.BuildExtraBlock().Serialized()), "01990700020041450108" "00");
  const auto info = ParseAesExtraBlock(t.BuildExtraBlock().Data.data(), 7);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->VendorVersion, 2);
  EXPECT_EQ(info->VendorId, 0x4541);
  EXPECT_EQ(info->Strength, 1);
  EXPECT_EQ(info->Method, 8);
  // Six bytes are one short of the block, so nothing is parsed.
  EXPECT_FALSE(ParseAesExtraBlock(t.BuildExtraBlock().Data.data(), 6).has_value());
  EXPECT_EQ(EncryptionKindOfStrength(3, 0), 4);
  // Strength 9 is none of the three known ones, and the second argument comes back.
  EXPECT_EQ(EncryptionKindOfStrength(9, 1), 1);
}

// Version 1 stores no code, so its size is 0 and FinishMac gives nothing. MacMismatch then
// compares its two arguments: equal checksums pass, and a difference of one fails.
TEST(AesEntryBlocks, VendorVersionOneComparesTheCrcInstead) {
  TAESCryptoTransform t(128, 1, 8);
  t.UsePassword("pw");
  EXPECT_EQ(t.MacSize(), 0u);
  EXPECT_TRUE(t.FinishMac().empty());
  EXPECT_FALSE(t.MacMismatch(0x1234, 0x1234));
  EXPECT_TRUE(t.MacMismatch(0x1234, 0x1235));
}

// A 256-bit entry needs a prefix of 18 bytes, 16 of salt and 2 of verifier, but the stream ends
// after 10.
TEST(AesEntryBlocks, TruncatedPrefixRaisesReadError) {
  TAESCryptoTransform t(256, 2, 8);
  t.SetDirection(TZACryptoDirection::Decrypt);
  t.UsePassword("pw");
  BytesStream shortStream(std::vector<uint8_t>(10, 1));
  EXPECT_THROW(t.LoadPrefix(shortStream, 0), EReadError);
}

TEST(AesEntryBlocks, ChunksBeforeAnyPasswordAreRefused) {
  TAESCryptoTransform t(128, 2, 8);
  uint8_t b[4] = {};
  EXPECT_THROW(t.EncryptChunk(b, b, 4), ECipherException);
  // 100 is not one of the key lengths 128, 192 and 256, so the constructor itself throws.
  EXPECT_THROW(TAESCryptoTransform(100, 2, 8), qym::Error);
}

// Builds the block by hand: signature, count in four bytes, then two bytes per character, low byte
// first. The count is passed separately from the characters, so that a case can state a wrong one.
std::vector<uint8_t> NameBlockData(const std::string& signature, uint32_t count, const std::u16string& chars) {
  std::vector<uint8_t> v(signature.begin(), signature.end());
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(count >> (8 * i)));
  for (char16_t c : chars) {
    v.push_back(static_cast<uint8_t>(c));
    v.push_back(static_cast<uint8_t>(c >> 8));
  }
  return v;
}

struct NameBlockCase {
  const char* name;
  std::vector<uint8_t> data;
  bool accepted;
  std::u16string result;
};

// GoogleTest finds this function by the type's namespace and prints the case's name in messages
// instead of the raw bytes of the struct.
void PrintTo(const NameBlockCase& c, std::ostream* os) { *os << c.name; }


class UnicodeNameBlock : public testing::TestWithParam<NameBlockCase> {};

TEST_P(UnicodeNameBlock, ParsesOrLeavesTheName) {
  TUnicodeExtendedInfo info;
  // Set beforehand, so that a refused block can be seen to leave the name as it was.
  info.Name = u"8-bit name";
  EXPECT_EQ(info.LoadFromBuffer(GetParam().data.data(), GetParam().data.size()), GetParam().accepted);
  EXPECT_EQ(info.Name, GetParam().result);
}

// HugeCount guards the length check against overflow: twice 0xFFFFFFFF no longer fits in 32 bits.
// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeNameBlock,
    testing::Values(
        NameBlockCase{"Valid", NameBlockData("NUCX", 3, u"\u00e9t\u00e9"), true, u"\u00e9t\u00e9"},
        NameBlockCase{"Empty", NameBlockData("NUCX", 0, u""), true, u""},
        NameBlockCase{"ExtraBytesIgnored", NameBlockData("NUCX", 1, u"ab"), true, u"a"},
        NameBlockCase{"OtherSignature", NameBlockData("XCUN", 2, u"ab"), false, u"8-bit name"},
        // A count beyond the characters present: the block is ignored.
        NameBlockCase{"CountBeyondData", NameBlockData("NUCX", 5, u"ab"), false, u"8-bit name"},
        NameBlockCase{"HugeCount", NameBlockData("NUCX", 0xFFFFFFFF, u"ab"), false, u"8-bit name"},
        NameBlockCase{"NoCount", std::vector<uint8_t>{'N', 'U', 'C', 'X', 1}, false, u"8-bit name"},
        NameBlockCase{"TooShort", std::vector<uint8_t>{'N', 'U'}, false, u"8-bit name"}),
    [](const testing::TestParamInfo<NameBlockCase>& i) { return std::string(i.param.name); });

TEST(UnicodeNameBlockBuild, WritesSignatureCountAndCharacters) {
  const TZAExtraField f = BuildUnicodeNameBlock(u"h\u00e9");
  EXPECT_EQ(f.HeaderId, 0x554E);
  // Header id 0x554E, size 12, the signature NUCX, count 2, then the two characters: 4 + 4 + 4
  // bytes of data.
  EXPECT_EQ(ToHex(f.Serialized()), "4e550c004e55435802000000" "6800e900");
  TUnicodeExtendedInfo back;
  ASSERT_TRUE(back.LoadFromBuffer(f.Data.data(), f.Data.size()));
  EXPECT_EQ(back.Name, u"h\u00e9");
  try {
    // One character above the limit must be refused with code 61 rather than shortened.
    BuildUnicodeNameBlock(std::u16string(kUnicodeNameMaxChars + 1, u'x'));
    FAIL() << "no exception";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.Code, 61);
  }
}

}  // namespace
}  // namespace qym::zip
