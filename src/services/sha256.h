// SHA-256 (FIPS 180-4): the digest by which the program knows a text again
// without keeping it, where no one may make another text with the same
// digest (the marks of phrases the user trusts, the setup program an
// update's answer names).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qym {

inline constexpr size_t kSha256Length = 32;
using TSha256Digest = std::array<uint8_t, kSha256Length>;

class TSha256 {
 public:
  TSha256();
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything given; the object starts afresh afterwards.
  TSha256Digest Final();

 private:
  void Block(const uint8_t* block);
  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> buffer_{};
  size_t used_ = 0;
  uint64_t length_ = 0;  // bytes
};

TSha256Digest Sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const TSha256Digest& digest);
// A digest written as 64 hexadecimal digits (either case); none for any
// other text.
std::optional<TSha256Digest> ParseSha256Hex(std::string_view text);

}  // namespace qym
