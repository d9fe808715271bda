// SHA-256 against the digests of FIPS 180-4's examples, fed whole and in
// pieces of every size, around the end of a block, and the digest read
// back from its hexadecimal text.
#include "services/sha256.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qym {
namespace {

TEST(Sha256, GivesTheStandardsDigestsHoweverTheBytesArrive) {
  const struct {
    std::string message;
    const char* digest;
  } rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& r : rows) {
    TSha256 whole;
    whole.Update(r.message);
    EXPECT_EQ(Sha256Hex(whole.Final()), r.digest) << r.message.size() << " bytes";
    for (size_t piece : {1u, 3u, 63u, 64u, 65u}) {
      TSha256 pieces;
      for (size_t at = 0; at < r.message.size(); at += piece) pieces.Update(std::string_view(r.message).substr(at, piece));
      EXPECT_EQ(Sha256Hex(pieces.Final()), r.digest) << r.message.size() << " bytes in pieces of " << piece;
    }
  }
}


// Bytes made at test time: byte i is (7i + 3) mod 251.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = char((i * 7 + 3) % 251);
  return bytes;
}

TEST(Sha256, DigestsOfLengthsAroundTheBlockEnd) {
  struct Row {
    std::string bytes;
    const char* digest;
  } rows[] = {
      // The padding lands in the same block, exactly fills it, or needs
      // one more (digests of an independent implementation).
      {Pattern(55), "1deace58c745f3ecadde68a5923f494c3703fa73f0306483ccb898a5826e8d70"},
      {Pattern(56), "06dbe23685750e4d3881ded95047abaf93fa8f9c5d3501dc57c717a72ff1398e"},
      {Pattern(63), "47fb38b12335c9298d09280515c0666489a189d1554bb0ac1a0740806ce9d8b6"},
      {Pattern(64), "dfa798724b1a8014994f363e5da7474ed26ce3757fb29e07aa47ad5a9352d37b"},
      {Pattern(119), "c6e0f435df5d7d265baacca31e0602c00aa22fa6d3819aed664649294c743756"},
      {Pattern(120), "17eb8960823a644bde3065620bb9d45931fe8993fd8eb692a17aff0fd725db6a"},
      {Pattern(1000), "a9425c416f534025a4e2422bd14adba4ec3d4a68d10c3329be8df612964d2b6e"},
  };
  for (const Row& r : rows) EXPECT_EQ(Sha256Hex(Sha256(r.bytes)), r.digest) << r.bytes.size() << " bytes";
}

TEST(Sha256, BytesGivenInPiecesOfAnySizeGiveTheSameDigest) {
  const std::string bytes = Pattern(300);
  const TSha256Digest whole = Sha256(bytes);
  for (size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 129u}) {
    TSha256 hash;
    for (size_t at = 0; at < bytes.size(); at += piece) hash.Update(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(hash.Final(), whole) << piece;
    // The object starts afresh after its digest.
    hash.Update(bytes);
    EXPECT_EQ(hash.Final(), whole) << piece;
  }
}

TEST(Sha256, OnlySixtyFourHexadecimalDigitsAreADigest) {
  const std::string text = Sha256Hex(Sha256("abc"));
  std::string upper = text;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(ParseSha256Hex(upper).has_value());
  EXPECT_EQ(*ParseSha256Hex(upper), Sha256("abc"));
  for (const std::string& bad : {std::string(), text.substr(1), text + "0", "g" + text.substr(1),
                                 text.substr(0, 63) + " ", " " + text.substr(1)})
    EXPECT_FALSE(ParseSha256Hex(bad).has_value()) << bad;
}

}  // namespace
}  // namespace qym
