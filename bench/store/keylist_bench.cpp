// Sorted-key-list look-ups at 100,000 keys, as the autotext matcher asks
// the index for every typed character: half of the asked keys exist (in
// another letter case), half do not.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "services/key_lists.h"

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

}  // namespace
}  // namespace qym
