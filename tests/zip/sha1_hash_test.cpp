/*
 * Checks SHA-1 both through the one-shot HashBuffer and through a context fed in pieces, then the
 * registry that hands out hash descriptors by index or by name. The digest tests are
 * parameterised, so they repeat for each value the suite is instantiated with. The one-shot
 * result, pinned by known digests, serves as the reference for the piecewise test. The registry
 * tests register records of their own, and a record once accepted stays in its slot for whatever
 * runs later in the same process.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip/hash_registry.h"
#include "zip/sha1.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

std::string Sha1Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[20];
  HashBuffer(&Sha1Descriptor(), digest, data.data(), data.size());
  return ToHex(digest, 20);
}

class Sha1 : public ShaPathTest {};
QYM_CRYPTO_PATHS(Sha1);

TEST_P(Sha1, Fips180KnownAnswers) {
  EXPECT_EQ(Sha1Hex(Bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // This message is 56 bytes long. With the 0x80 byte and the 8-byte length it needs 65 bytes, so
  // the padding spills into a second block.
  EXPECT_EQ(Sha1Hex(Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  // 1000000 bytes are exactly 15625 blocks of 64, so the padding makes up a whole block by itself.
  EXPECT_EQ(Sha1Hex(std::vector<uint8_t>(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Sha1Hex({}), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

// Lengths around the padding boundary (55 fits the length in the last
// block, 56 needs another) and around one and two blocks.
struct PaddingCase {
  size_t length;
  const char* digest;
};

TEST_P(Sha1, PaddingBoundaries) {
  const PaddingCase cases[] = {
      {55, "ddf57317ef34bfee3b6df83d359098930eb278bc"},  {56, "a0d492bb0fc889d0eca3bc137066ab6f4f74f369"},
      {63, "c55856749bef509bdfe6bfebfc7bf4e793e82132"},  {64, "bede92be29c3874e1b54ddc77988d606fc857a8e"},
      {65, "b05a80522b053d6dc7e0a517d0e70212c7dad11f"},  {119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23"},
      {120, "82134b02fb3f702491be9bed581eeab59334acb2"}, {128, "a09133e6730ffe899efb70204cb5646cd5dc24ee"},
  };
  for (const PaddingCase& c : cases) {
    std::vector<uint8_t> data(c.length);
    // The cast wraps modulo 256: i = 37 gives 262, stored as 6. As 7 is odd, no value repeats
    // within 256 bytes, so swapped or skipped bytes change the digest.
    for (size_t i = 0; i < c.length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(Sha1Hex(data), c.digest) << "length " << c.length;
  }
}

TEST_P(Sha1, PiecesOfAnySizeHashLikeTheWhole) {
  const auto data = Pattern(1000, 2);
  const std::string whole = Sha1Hex(data);
  // The steps lie below, at and just above the 64-byte block, and 200 spans several blocks in one
  // call. This exercises both the partly filled buffer and the direct path over whole blocks.
  for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
    Sha1Context ctx;
    Sha1Init(ctx);
    // The last piece is cut to what is left: with step 64 the sixteenth piece starts at 960 and
    // has 40 bytes.
    for (size_t i = 0; i < data.size(); i += step)
      Sha1Update(ctx, data.data() + i, std::min(step, data.size() - i));
    uint8_t digest[20];
    Sha1Final(ctx, digest);
    EXPECT_EQ(ToHex(digest, 20), whole) << "pieces of " << step;
  }
}

TEST(HashRegistry, Sha1IsInSlotThreeUnderItsName) {
  const THashDescriptor* d = HashByIndex(3);
  // An assertion that stops the test, because the lines below dereference the pointer.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->BlockLength, 64);
  EXPECT_EQ(d->DigestLength, 20);
  EXPECT_EQ(d->Signature, 0x3D7A);
  EXPECT_EQ(d->Version, 0x00010003u);
  // The lookup ignores case and leads to the very same record, not to an equal copy.
  for (const char* name : {"sha1", "Sha1", "SHA1"}) EXPECT_EQ(HashByName(name), d) << name;
  EXPECT_EQ(HashByName("SHA256"), nullptr);
  EXPECT_EQ(HashByIndex(0), nullptr);
  EXPECT_EQ(HashByIndex(9), nullptr);
}

// Starts from the valid SHA-1 record, so signature and version pass unless a test spoils them
// afterwards.
THashDescriptor Copy(uint32_t index, std::string_view name) {
  THashDescriptor d = Sha1Descriptor();
  d.Index = index;
  d.Name = name;
  return d;
}

TEST(HashRegistry, RegistrationChecksTheRecordAndNamesCountTo19Characters) {
  // A 19-character name is found by any longer name that starts with it.
  static const THashDescriptor longName = Copy(5, "LongHashNameOfNineT");
  // The registry hands back this same address, so the records here are static and outlive the
  // test.
  RegisterHash(5, &longName);
  EXPECT_EQ(HashByIndex(5), &longName);
  EXPECT_EQ(HashByName("longhashnameofninetEEN and more"), &longName);
  // With 18 characters this is one short of the registered name. A beginning of the name is not
  // enough.
  EXPECT_EQ(HashByName("longhashnameofnine"), nullptr);

  static const THashDescriptor wrongIndex = Copy(6, "X1");
  // The record says 6 but is offered for slot 7, and is refused. Slot 7 stays empty, which lets
  // the next two refusals be checked on it as well.
  RegisterHash(7, &wrongIndex);
  EXPECT_EQ(HashByIndex(7), nullptr);
  static THashDescriptor badSignature = Copy(7, "X2");
  badSignature.Signature = 0x1234;
  RegisterHash(7, &badSignature);
  EXPECT_EQ(HashByIndex(7), nullptr);
  static THashDescriptor badVersion = Copy(7, "X3");
  badVersion.Version = 2;
  RegisterHash(7, &badVersion);
  EXPECT_EQ(HashByIndex(7), nullptr);
  static const THashDescriptor beyond = Copy(9, "X4");
  RegisterHash(9, &beyond);
  EXPECT_EQ(HashByIndex(9), nullptr);
}

}  // namespace
}  // namespace qym::zip
