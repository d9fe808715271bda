/*
 * Checks HMAC-SHA1 and PBKDF2 against published vectors, then the ways PBKDF2 can be called:
 * through the SHA-1 entry point, through any hash descriptor, for selected output blocks and
 * through an object that holds its salt. The vector table for PBKDF2 is shared by two tests, so
 * the tuned and the general path must agree on the same results. The remaining tests fix what
 * happens without a descriptor, with an empty digest or with a wanted length of zero, and which
 * bytes the default salt source may give.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "zip/hmac_pbkdf2.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using namespace testing_util;

class HmacPbkdf2 : public ShaPathTest {};
QYM_CRYPTO_PATHS(HmacPbkdf2);

// The expected code is lower-case hex, the form ToHex gives.
struct HmacCase {
  std::vector<uint8_t> key;
  std::vector<uint8_t> data;
  const char* mac;
};

std::vector<uint8_t> Range(uint8_t from, uint8_t to) {
  std::vector<uint8_t> v;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and never pass an upper bound
  // of 255.
  for (int b = from; b <= to; ++b) v.push_back(static_cast<uint8_t>(b));
  return v;
}

TEST_P(HmacPbkdf2, Rfc2202HmacSha1) {
  // The 80-byte keys are longer than the 64-byte block of SHA-1, so HMAC has to hash them before
  // use. The full 20 bytes are compared in each case.
  const HmacCase cases[] = {
      {std::vector<uint8_t>(20, 0x0b), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {Bytes("Jefe"), Bytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {Range(1, 25), std::vector<uint8_t>(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::vector<uint8_t>(20, 0x0c), Bytes("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {std::vector<uint8_t>(80, 0xaa), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::vector<uint8_t>(80, 0xaa),
       Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const HmacCase& c : cases) {
    THmacContext ctx;
    HmacInit(ctx, &Sha1Descriptor(), c.key.data(), c.key.size());
    // Fed in two pieces to exercise the update path.
    const size_t half = c.data.size() / 2;
    HmacUpdate(ctx, c.data.data(), half);
    // The second piece takes the remainder, so odd lengths lose nothing: 73 bytes are fed as 36
    // and 37.
    HmacUpdate(ctx, c.data.data() + half, c.data.size() - half);
    uint8_t mac[20];
    HmacFinal(ctx, mac);
    EXPECT_EQ(ToHex(mac, 20), c.mac);
  }
}

struct Pbkdf2Case {
  // Password and salt are std::string because one vector holds zero bytes inside them. That row
  // passes the lengths 9 and 5, since a plain literal would end at the first zero.
  std::string password;
  std::string salt;
  uint32_t iterations;
  uint16_t length;
  const char* derived;
};

// The 25-byte row needs a second SHA-1 block, of which 5 bytes are used, and the 16-byte row cuts
// the first block short.
const Pbkdf2Case kRfc6070[] = {
    {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
    {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
};

TEST_P(HmacPbkdf2, Rfc6070Pbkdf2HmacSha1) {
  for (const Pbkdf2Case& c : kRfc6070) {
    std::vector<uint8_t> out(c.length);
    EXPECT_EQ(Pbkdf2Sha1(reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(), c.length,
                         out.data(), c.iterations, static_cast<uint16_t>(c.salt.size()),
                         reinterpret_cast<const uint8_t*>(c.salt.data())),
              0);
    EXPECT_EQ(ToHex(out), c.derived) << c.iterations << " iterations";
  }
}

// The same descriptor under other routine addresses, so PBKDF2 takes its
// path for any registered hash instead of the one tuned for SHA-1.
void WrapInit(THashContext& c) { Sha1Descriptor().Init(c); }
void WrapFinal(THashContext& c, uint8_t* d) { Sha1Descriptor().Final(c, d); }
void WrapUpdate(THashContext& c, const uint8_t* p, size_t n) { Sha1Descriptor().Update(c, p, n); }

TEST_P(HmacPbkdf2, AnyRegisteredHashGivesTheSameDerivation) {
  // Works on a copy, so the shared SHA-1 descriptor keeps its own routines. Lengths and other
  // fields stay those of SHA-1, which is why the same derived keys are expected.
  THashDescriptor generic = Sha1Descriptor();
  generic.Init = WrapInit;
  generic.Final = WrapFinal;
  generic.Update = WrapUpdate;
  for (const Pbkdf2Case& c : kRfc6070) {
    std::vector<uint8_t> out(c.length);
    EXPECT_EQ(Pbkdf2(&generic, reinterpret_cast<const uint8_t*>(c.password.data()), c.password.size(), c.length,
                     out.data(), c.iterations, static_cast<uint16_t>(c.salt.size()),
                     reinterpret_cast<const uint8_t*>(c.salt.data())),
              0);
    EXPECT_EQ(ToHex(out), c.derived);
  }
}

TEST_P(HmacPbkdf2, SelectedBlocksAreSlicesOfTheWhole) {
  const auto pw = Bytes("secret"), salt = Bytes("12345678");
  std::vector<uint8_t> whole(80);
  Pbkdf2Sha1(pw.data(), pw.size(), 80, whole.data(), 1000, 8, salt.data());
  std::vector<uint8_t> blocks(40);
  // Blocks count from 1 and hold 20 bytes. Starting at block 3 and taking 2 gives bytes 40 to 79
  // of the 80-byte result.
  Pbkdf2Sha1Blocks(pw.data(), pw.size(), salt.data(), salt.size(), 1000, 3, 2, blocks.data());
  EXPECT_EQ(blocks, std::vector<uint8_t>(whole.begin() + 40, whole.end()));
}

TEST(Pbkdf2Results, MissingDescriptorOrEmptyDigestAreRefused) {
  uint8_t out[4] = {};
  // The single byte serves both as password and as salt.
  const uint8_t pw[1] = {'p'};
  EXPECT_EQ(Pbkdf2(nullptr, pw, 1, 4, out, 1, 1, pw), 1);
  THashDescriptor empty = Sha1Descriptor();
  // Changes the local copy only. The result 2 tells an empty digest apart from a missing
  // descriptor, which gives 1.
  empty.DigestLength = 0;
  EXPECT_EQ(Pbkdf2(&empty, pw, 1, 4, out, 1, 1, pw), 2);
  // A wanted length of 0 derives nothing and succeeds.
  EXPECT_EQ(Pbkdf2Sha1(pw, 1, 0, nullptr, 1000, 1, pw), 0);
}

TEST(Pbkdf2Results, HmacWithoutDescriptorDoesNothing) {
  THmacContext ctx;
  HmacInit(ctx, nullptr, nullptr, 0);
  HmacUpdate(ctx, reinterpret_cast<const uint8_t*>("x"), 1);
  uint8_t mac[20];
  // The fill pattern shows whether HmacFinal writes anything: all 20 bytes must still be 0x77
  // afterwards.
  std::fill(std::begin(mac), std::end(mac), 0x77);
  HmacFinal(ctx, mac);
  EXPECT_EQ(std::count(std::begin(mac), std::end(mac), 0x77), 20);
}

// Gives a predictable salt, so a test can name the expected bytes: four of them are a0 a1 a2 a3.
class FixedSalt final : public SaltSource {
 public:
  void FillSalt(uint8_t* out, size_t count) override {
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(0xA0 + i);
  }
};

TEST(TPBKDF2Object, DerivesFromItsSaltAndCopiesIt) {
  FixedSalt fixed;
  TPBKDF2 random("password", 2, 4, fixed);
  EXPECT_EQ(ToHex(random.SaltCopy()), "a0a1a2a3");
  const auto salt = Bytes("salt");
  TPBKDF2 given("password", 2, 4, salt.data());
  // Two iterations over the 4-byte salt "salt" must match the second row of the vector table.
  EXPECT_EQ(ToHex(given.Derive(20)), "ea600e44311f192490414fa62d3027f05da0c066");
}

TEST(TPBKDF2Object, DefaultSaltNeverHoldsByte255) {
  // With 20000 bytes drawn from 255 values, each value is expected about 78 times, so a missing
  // 254 would point to a wrong range rather than to chance.
  std::vector<uint8_t> salt(20000);
  DefaultSaltSource().FillSalt(salt.data(), salt.size());
  EXPECT_EQ(std::count(salt.begin(), salt.end(), 255), 0);
  EXPECT_GT(std::count(salt.begin(), salt.end(), 254), 0);  // the top of the range is drawn
  std::vector<uint8_t> again(20);
  DefaultSaltSource().FillSalt(again.data(), again.size());
  // Two draws must differ, or the source would hand out the same salt again.
  EXPECT_NE(again, std::vector<uint8_t>(salt.begin(), salt.begin() + 20));
}

}  // namespace
}  // namespace qym::zip
