// Sorted key lists at 100,000 keys.
//   keylist_lookup/ours      look-ups as the autotext matcher asks the index
//                            for every typed character: half of the asked
//                            keys exist (in another letter case), half not;
//   keylist_sort/ours        sorting the autotext index of a loaded phrase
//                            file (the benchmark document's autotexts,
//                            shuffled: up to 5 Latin letters);
//   keylist_sort/stdsort     std::stable_sort of the same entries by their
//                            lowered keys;
//   keylist_sort_long/...    the same with autotexts of 9 to 24 Latin
//                            letters in both cases, a third of them behind
//                            one of 20 common beginnings;
//   keylist_sort_wide/...    the same with autotexts of 2 to 12 letters in
//                            Cyrillic, Greek (both cases) and Chinese;
//   keylist_sort_int/ours    sorting the hotkey index (many equal keys);
//   keylist_sort_int/stdsort std::stable_sort of the same entries;
//   hotkey_lookup/ours       the hotkey index's look-up of every item of a
//                            pressed hotkey (CollectData), 2,000 hotkeys on
//                            shortcuts of 104 keys with 16 modifier sets,
//                            half of the asked shortcuts without an item;
//   hotkey_lookup/equalrange std::equal_range over the same entries, sorted
//                            the same way, collecting the same items;
//   hotkey_lookup_crowded/.. the same over the benchmark document's 100,000
//                            hotkeys on 52 shortcuts (about 1,900 items each).
// Both sides of each pair get the same entries in the same order and build
// the same result: the sort pairs time the sort alone (making and freeing
// the entries is not timed on either side), the look-up pairs the look-up.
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

// Longer autotexts as people make them for many similar phrases.
std::vector<std::u16string> LongAutotexts() {
  std::mt19937 rng(779);
  std::vector<std::u16string> prefixes;
  for (int i = 0; i < 20; ++i) prefixes.push_back(RandomKey(rng) + u"-");
  std::uniform_int_distribution<int> length(9, 24), letter(0, 51), pick(0, 59);
  std::vector<std::u16string> keys;
  for (int n = 0; n < kKeys; ++n) {
    const int p = pick(rng);
    std::u16string key = p < 20 ? prefixes[size_t(p)] : std::u16string();
    for (int i = length(rng) - int(key.size()); i > 0; --i) {
      const int l = letter(rng);
      key += char16_t(l < 26 ? u'a' + l : u'A' + l - 26);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// Autotexts outside Latin-1: Cyrillic and Greek in both cases, Chinese.
std::vector<std::u16string> WideAutotexts() {
  std::mt19937 rng(780);
  std::uniform_int_distribution<int> length(2, 12), script(0, 2), cyrillic(0, 63), greek(0, 24), han(0, 2999);
  std::vector<std::u16string> keys;
  for (int n = 0; n < kKeys; ++n) {
    std::u16string key;
    const int s = script(rng);
    for (int i = length(rng); i > 0; --i) {
      if (s == 0)
        key += char16_t(0x410 + cyrillic(rng));
      else if (s == 1)
        key += char16_t(0x391 + greek(rng) + (greek(rng) % 2 ? 0x20 : 0));
      else
        key += char16_t(0x4E00 + han(rng));
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

using KeySet = std::vector<std::u16string> (*)();

void KeylistSortOurs(benchmark::State& state, KeySet keySet) {
  const auto keys = keySet();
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

void KeylistSortStd(benchmark::State& state, KeySet keySet) {
  const auto keys = keySet();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::unique_ptr<TStringData>> list;
    for (int i = 0; i < kKeys; ++i) list.push_back(std::make_unique<TStringData>(keys[size_t(i)], &sortItems[i]));
    state.ResumeTiming();
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a->LowerKey() < b->LowerKey(); });
    benchmark::DoNotOptimize(list.data());
    state.PauseTiming();
    list.clear();
    SettleHeap();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeys);
}

BENCHMARK_CAPTURE(KeylistSortOurs, short, ShuffledAutotexts)->Name("keylist_sort/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeylistSortStd, short, ShuffledAutotexts)
    ->Name("keylist_sort/stdsort")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeylistSortOurs, long, LongAutotexts)->Name("keylist_sort_long/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeylistSortStd, long, LongAutotexts)
    ->Name("keylist_sort_long/stdsort")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeylistSortOurs, wide, WideAutotexts)->Name("keylist_sort_wide/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(KeylistSortStd, wide, WideAutotexts)
    ->Name("keylist_sort_wide/stdsort")
    ->Unit(benchmark::kMicrosecond);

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

// Hotkey entries as the index holds them and the shortcuts asked of it.
struct HotkeyWork {
  std::vector<int32_t> keys;   // one per item, in the order the items came
  std::vector<int32_t> asked;  // the pressed shortcuts
};

// 2,000 items with a hotkey on letters, digits and function keys with any
// of Ctrl, Alt, Shift and Win; half of the pressed shortcuts have none.
HotkeyWork SparseHotkeys() {
  std::mt19937 rng(781);
  std::uniform_int_distribution<int> key(0, 103), modifiers(1, 15);
  auto shortcut = [&] {
    const int k = key(rng);
    const int vk = k < 26 ? 0x41 + k : k < 36 ? 0x30 + k - 26 : k < 60 ? 0x70 + k - 36 : 0xBA + (k - 60) % 7;
    return int32_t(vk | modifiers(rng) << 12);
  };
  HotkeyWork w;
  for (int i = 0; i < 2000; ++i) w.keys.push_back(shortcut());
  for (int i = 0; i < 1024; ++i) w.asked.push_back(i % 2 ? shortcut() | 0x10000 : w.keys[rng() % w.keys.size()]);
  return w;
}

// The benchmark document's hotkeys: 100,000 on 52 shortcuts.
HotkeyWork CrowdedHotkeys() {
  HotkeyWork w;
  w.keys = ShuffledHotkeys();
  std::mt19937 rng(782);
  for (int i = 0; i < 1024; ++i) w.asked.push_back(w.keys[rng() % w.keys.size()]);
  return w;
}

using HotkeySet = HotkeyWork (*)();

void HotkeyLookupOurs(benchmark::State& state, HotkeySet set) {
  const HotkeyWork w = set();
  TDataIntegerList list;
  for (size_t i = 0; i < w.keys.size(); ++i) list.Append(w.keys[i], &sortItems[i % kKeys]);
  list.Sort();
  std::vector<void*> found;
  size_t i = 0, items = 0;
  for (auto _ : state) {
    found.clear();
    list.CollectData(w.asked[i++ & 1023], found);
    items += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["entries"] = double(w.keys.size());
  state.counters["items_per_lookup"] = double(items) / double(std::max<int64_t>(1, state.iterations()));
}

void HotkeyLookupEqualRange(benchmark::State& state, HotkeySet set) {
  const HotkeyWork w = set();
  std::vector<TIntegerData> list;
  for (size_t i = 0; i < w.keys.size(); ++i) list.push_back({&sortItems[i % kKeys], w.keys[i]});
  std::stable_sort(list.begin(), list.end(),
                   [](const TIntegerData& a, const TIntegerData& b) { return a.Key < b.Key; });
  struct ByKey {
    bool operator()(const TIntegerData& a, int32_t k) const { return a.Key < k; }
    bool operator()(int32_t k, const TIntegerData& a) const { return k < a.Key; }
  };
  std::vector<void*> found;
  size_t i = 0, items = 0;
  for (auto _ : state) {
    found.clear();
    const auto [from, to] = std::equal_range(list.begin(), list.end(), w.asked[i++ & 1023], ByKey{});
    for (auto it = from; it != to; ++it) found.push_back(it->Data);
    items += found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["entries"] = double(w.keys.size());
  state.counters["items_per_lookup"] = double(items) / double(std::max<int64_t>(1, state.iterations()));
}

BENCHMARK_CAPTURE(HotkeyLookupOurs, sparse, SparseHotkeys)->Name("hotkey_lookup/ours");
BENCHMARK_CAPTURE(HotkeyLookupEqualRange, sparse, SparseHotkeys)->Name("hotkey_lookup/equalrange");
BENCHMARK_CAPTURE(HotkeyLookupOurs, crowded, CrowdedHotkeys)->Name("hotkey_lookup_crowded/ours");
BENCHMARK_CAPTURE(HotkeyLookupEqualRange, crowded, CrowdedHotkeys)->Name("hotkey_lookup_crowded/equalrange");

}  // namespace
}  // namespace qym
