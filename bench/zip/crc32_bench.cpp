// CRC-32 over 20 MB, the size of the inflated phrase document of a
// 100,000-phrase file that the archive verifies on every load:
//   crc32/ours            the archive's register update;
//   crc32/ours_portable   its table-driven code, without the processor's
//                         carry-less multiply;
//   crc32/zlib            zlib's crc32.
// All three take the same bytes in the same buffer and give the same value.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "zip/crc32.h"

namespace {

constexpr size_t kSize = 20 << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> v = [] {
    std::vector<uint8_t> d(kSize);
    uint32_t x = 1;
    for (auto& b : d) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    return d;
  }();
  return v;
}

void Crc32Ours(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qym::zip::Crc32Update(0xFFFFFFFF, data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void Crc32OursPortable(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        qym::zip::crc32_detail::Crc32Portable(0xFFFFFFFF, data.data(), data.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void Crc32Zlib(benchmark::State& state) {
  const auto& data = Data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(::crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

}  // namespace

BENCHMARK(Crc32Ours)->Name("crc32/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(Crc32OursPortable)->Name("crc32/ours_portable")->Unit(benchmark::kMicrosecond);
BENCHMARK(Crc32Zlib)->Name("crc32/zlib")->Unit(benchmark::kMicrosecond);
