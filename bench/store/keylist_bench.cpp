// Sorted key lists at 100,000 keys.
//   keylist_lookup/ours      look-ups as the autotext matcher asks the index
//                            for every typed character: half of the asked
//                            keys exist (in another letter case), half not;
//   keylist_sort/ours        sorting the autotext index of a loaded phrase
//                            file (the benchmark document's autotexts,
//                            shuffled);
//   keylist_sort/stdsort     std::stable_sort of the same entries by their
//                            lowered keys;
//   keylist_sort_int/ours    sorting the hotkey index (many equal keys);
//   keylist_sort_int/stdsort std::stable_sort of the same entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/key_lists.h"
#include "store/phrase_bench_document.h"

namespace qym {
namespace {

constexpr int kKeys = 100000;

std::u16string RandomKey(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(2, 10);
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string key;
  for (int i = length(rng); i > 0; --i) key += char16_t(u'a' + letter(rng));
  return key;
}

void BM_KeylistLookup(benchmark::State& state) {
  std::mt19937 rng(12345);
  TDataStringList list;
  std::vector<std::u16string> keys;
  static int item;
  for (int i = 0; i < kKeys; ++i) {
    keys.push_back(RandomKey(rng));
    list.Append(keys.back(), &item);
  }
  list.Sort();
  std::vector<std::u16string> asked;
  std::uniform_int_distribution<int> pick(0, kKeys - 1);
  for (int i = 0; i < 1024; ++i) {
    std::u16string k = keys[size_t(pick(rng))];
    if (i % 2) {
      k += u"#";  // a miss
    } else {
      k[0] = char16_t(k[0] - 32);  // a hit in another letter case
    }
    asked.push_back(k);
  }
  std::vector<const TStringData*> found;
  size_t hits = 0;
  size_t i = 0;
  for (auto _ : state) {
    found.clear();
    list.CollectEqual(asked[i++ & 1023], found);
    hits += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["keys"] = kKeys;
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_KeylistLookup)->Name("keylist_lookup/ours");

int sortItems[kKeys];

// Freeing the 100,000 entries of the last round leaves the allocator with
// small free blocks that it merges on the next large request; a large
// request here does that outside the measured time.
void SettleHeap() {
  auto block = std::make_unique<char[]>(1 << 20);
  benchmark::DoNotOptimize(block.get());
}

// The benchmark document's autotexts in a shuffled order.
std::vector<std::u16string> ShuffledAutotexts() {
  std::vector<std::u16string> keys;
  for (int n = 0; n < kKeys; ++n) keys.push_back(bench::Autotext(n));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(777));
  return keys;
}

void BM_KeylistSortOurs(benchmark::State& state) {
  const auto keys = ShuffledAutotexts();
  for (auto _ : state) {
    state.PauseTiming();
    TDataStringList list;
    for (int i = 0; i < kKeys; ++i) list.Append(keys[size_t(i)], &sortItems[i]);
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(&list.Item(0));
    state.PauseTiming();
    list.Clear();
    SettleHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_KeylistSortOurs)->Name("keylist_sort/ours")->Unit(benchmark::kMicrosecond);

void BM_KeylistSortStd(benchmark::State& state) {
  const auto keys = ShuffledAutotexts();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<TStringData>> list;
    for (int i = 0; i < kKeys; ++i)
      list.push_back(std::make_unique<TStringData>(keys[size_t(i)], &sortItems[i]));
    state.ResumeTiming();
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a->LowerKey() < b->LowerKey();
    });
    benchmark::DoNotOptimize(list.data());
    state.PauseTiming();
    list.clear();
    SettleHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_KeylistSortStd)->Name("keylist_sort/stdsort")->Unit(benchmark::kMicrosecond);

// Hotkey values as the benchmark document gives them: a letter with Ctrl or
// Alt, with or without Shift, so each value is carried by many items.
std::vector<int32_t> ShuffledHotkeys() {
  std::vector<int32_t> keys;
  for (int n = 0; n < kKeys; ++n)
    keys.push_back((0x41 + n % 26) | (n % 2 ? 0x4000 : 0x8000) | (n % 3 == 0 ? 0x2000 : 0));
  std::shuffle(keys.begin(), keys.end(), std::mt19937(778));
  return keys;
}

void BM_KeylistSortIntOurs(benchmark::State& state) {
  const auto keys = ShuffledHotkeys();
  for (auto _ : state) {
    state.PauseTiming();
    TDataIntegerList list;
    for (int i = 0; i < kKeys; ++i) list.Append(keys[size_t(i)], &sortItems[i]);
    state.ResumeTiming();
    list.Sort();
    benchmark::DoNotOptimize(&list.Item(0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_KeylistSortIntOurs)->Name("keylist_sort_int/ours")->Unit(benchmark::kMicrosecond);

void BM_KeylistSortIntStd(benchmark::State& state) {
  const auto keys = ShuffledHotkeys();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TIntegerData> list;
    for (int i = 0; i < kKeys; ++i) list.push_back({&sortItems[i], keys[size_t(i)]});
    state.ResumeTiming();
    std::stable_sort(list.begin(), list.end(),
                     [](const TIntegerData& a, const TIntegerData& b) { return a.Key < b.Key; });
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}
BENCHMARK(BM_KeylistSortIntStd)->Name("keylist_sort_int/stdsort")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qym
