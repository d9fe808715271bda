// The CRC-32 register update on each of its code paths against zlib's
// crc32: every length up to 300 and some large ones at every offset from
// a 16-byte boundary, from several starting registers, and updates chained
// at every split point.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "zip/cpu_features.h"
#include "zip/crc32.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

using testing_util::Pattern;

struct Crc32Path {
  const char* name;
  uint32_t (*update)(uint32_t crc, const uint8_t* data, size_t count);
  bool needsClmul;
};

const Crc32Path kPaths[] = {
    {"Dispatched", Crc32Update, false},
    {"Portable", crc32_detail::Crc32Portable, false},
    {"Folding", crc32_detail::Crc32Folding, true},
};

// zlib takes and answers the complement of the register.
uint32_t ZlibRegister(uint32_t crc, const uint8_t* data, size_t count) {
  return ~static_cast<uint32_t>(::crc32(~crc & 0xFFFFFFFFu, data, static_cast<uInt>(count)));
}

class Crc32PathTest : public testing::TestWithParam<Crc32Path> {
 protected:
  void SetUp() override {
    if (GetParam().needsClmul && !crc32_detail::Crc32FoldingSupported())
      GTEST_SKIP() << "this processor has no carry-less multiply";
  }
};

std::vector<size_t> Lengths() {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {511u, 512u, 513u, 1000u, 4111u, 65539u, (1u << 20) + 7})
    lengths.push_back(n);
  return lengths;
}

TEST_P(Crc32PathTest, MatchesZlibForEveryLengthOffsetAndStartingRegister) {
  const auto buffer = Pattern((1u << 20) + 7 + 16, 3);
  for (size_t offset = 0; offset < 16; ++offset) {
    for (size_t length : Lengths()) {
      const uint8_t* data = buffer.data() + offset;
      for (uint32_t start : {0xFFFFFFFFu, 0u, 0x12345678u}) {
        ASSERT_EQ(GetParam().update(start, data, length), ZlibRegister(start, data, length))
            << "offset " << offset << ", length " << length << ", register " << start;
      }
    }
  }
}

TEST_P(Crc32PathTest, ChainedUpdatesSplitAnywhereGiveTheWhole) {
  const auto data = Pattern(300, 9);
  const uint32_t whole = ZlibRegister(0xFFFFFFFF, data.data(), data.size());
  for (size_t split = 0; split <= data.size(); ++split) {
    uint32_t crc = GetParam().update(0xFFFFFFFF, data.data(), split);
    crc = GetParam().update(crc, data.data() + split, data.size() - split);
    ASSERT_EQ(crc, whole) << "split at " << split;
  }
  // In three pieces of uneven size, each large enough to fold.
  for (size_t a : {64u, 65u, 100u, 127u}) {
    for (size_t b : {64u, 80u, 99u}) {
      uint32_t crc = GetParam().update(0xFFFFFFFF, data.data(), a);
      crc = GetParam().update(crc, data.data() + a, b);
      crc = GetParam().update(crc, data.data() + a + b, data.size() - a - b);
      ASSERT_EQ(crc, whole) << a << " + " << b;
    }
  }
}

TEST_P(Crc32PathTest, DataOfOnlyZerosOrOnlyOnes) {
  // All-zero data leaves a zero register at zero; all-ones data is the
  // other extreme for the folding products.
  for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
    const std::vector<uint8_t> data(4096 + 5, fill);
    for (uint32_t start : {0xFFFFFFFFu, 0u}) {
      EXPECT_EQ(GetParam().update(start, data.data(), data.size()),
                ZlibRegister(start, data.data(), data.size()))
          << int(fill) << " from " << start;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Crc32PathTest, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Crc32Path>& info) {
                           return std::string(info.param.name);
                         });

TEST(Crc32Dispatch, ForcedPortableCodeGivesTheSameRegister) {
  const auto data = Pattern(10000, 4);
  const uint32_t expected = ZlibRegister(0xFFFFFFFF, data.data(), data.size());
  for (bool portable : {true, false}) {
    detail::ForcePortableCrypto(portable);
    EXPECT_EQ(UseClmulInstructions(), !portable && DetectedCpuFeatures().clmul);
    EXPECT_EQ(Crc32Update(0xFFFFFFFF, data.data(), data.size()), expected) << portable;
  }
  detail::ForcePortableCrypto(false);
}

}  // namespace
}  // namespace qym::zip
