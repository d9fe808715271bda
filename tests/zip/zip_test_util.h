// Helpers shared by the zip tests: hex text and the choice of the crypto
// code path (portable or the processor's instructions).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/streams.h"
#include "support/byte_streams.h"
#include "zip/cpu_features.h"
#include "zip/za_exception.h"

namespace qym::zip::testing_util {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

using testing_support::BytesStream;

// The code of the EZAException `f` raises; -1 when it raises none.
template <class F>
int ZipErrorCode(F&& f) {
  try {
    f();
  } catch (const EZAException& e) {
    return e.Code;
  }
  return -1;
}

// Deterministic test data.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

enum class CryptoPath { Portable, Accelerated };

inline std::string CryptoPathName(const ::testing::TestParamInfo<CryptoPath>& info) {
  return info.param == CryptoPath::Portable ? "Portable" : "Accelerated";
}

// A fixture whose parameter picks the code path. The accelerated runs are
// skipped on a processor without the instructions they need (AES, SHA, or
// for CryptoPathTest either of them).
template <bool NeedAes, bool NeedSha>
class CryptoPathFixture : public ::testing::TestWithParam<CryptoPath> {
 protected:
  void SetUp() override {
    const CpuFeatures& f = DetectedCpuFeatures();
    if (GetParam() == CryptoPath::Accelerated) {
      if (NeedAes && !f.aes) GTEST_SKIP() << "this processor has no AES instructions";
      if (NeedSha && !f.sha) GTEST_SKIP() << "this processor has no SHA instructions";
      if (!NeedAes && !NeedSha && !f.aes && !f.sha)
        GTEST_SKIP() << "this processor has neither AES nor SHA instructions";
    }
    detail::ForcePortableCrypto(GetParam() == CryptoPath::Portable);
  }
  void TearDown() override { detail::ForcePortableCrypto(false); }
};

using AesPathTest = CryptoPathFixture<true, false>;
using ShaPathTest = CryptoPathFixture<false, true>;
using CryptoPathTest = CryptoPathFixture<false, false>;

#define QYM_CRYPTO_PATHS(Suite)                                                                  \
  INSTANTIATE_TEST_SUITE_P(Paths, Suite,                                                         \
                           ::testing::Values(::qym::zip::testing_util::CryptoPath::Portable,       \
                                           ::qym::zip::testing_util::CryptoPath::Accelerated),   \
                           ::qym::zip::testing_util::CryptoPathName)

}  // namespace qym::zip::testing_util
