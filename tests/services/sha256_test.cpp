// SHA-256 against the digests of FIPS 180-4's examples, fed whole and in
// pieces of every size.
#include "services/sha256.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qym
