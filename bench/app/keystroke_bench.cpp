// One typed character through character processing and the autotext
// matcher with 100,000 autotexts in the main file's index
// (`keystroke/ours`), against a matcher that tests every autotext at every
// key as simple expanders do (`keystroke/scanall`). Both sides take the same
// 4,000 keys of the same text (words with an autotext now and then) after
// the same 500 keys of warming, one benchmark iteration per key: the time
// is the mean per key, the counter p99_ns its 99th percentile.
//   keystroke_cold/ours, /scanall  the same matchers over the first 500 of
//                                  those keys with an idle gap before each,
//                                  as between a person's keystrokes, in
//                                  which other programs take the caches:
//                                  the process's heap and code are flushed
//                                  from every cache level, untimed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/main_file_autotexts.h"
#include "app/typing_monitor.h"
#include "app/quiet_typing.h"
#include "services/key_case.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/store_environment.h"

namespace qym {
namespace {

using namespace bench;

constexpr int kAutotexts = 100000;
// The scanning matcher is slow: the text is short enough for it.
constexpr int kWarmKeys = 500;
constexpr int kKeystrokes = 4000;
constexpr int kColdKeystrokes = 500;

class BenchMainFile final : public TQymMainFile {
 public:
  BenchMainFile() : TQymMainFile(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"}) {}
  bool IsReadOnly() const override { return false; }
  TItemPtr NewFileItem(TQymItemKind, TCustomQymFolder*, const std::u16string&, std::u16string_view) override {
    return {};
  }
};

// The autotexts: short letter sequences as people choose them, a few with
// capitals, a tenth completed from a typed prefix.
struct Workload {
  std::vector<std::u16string> autotexts;
  std::u16string typed;  // sentences of words, with an autotext now and then
};

const Workload& TheWorkload() {
  static const Workload workload = [] {
    Workload w;
    std::mt19937 random(20240607);
    for (int i = 0; i < kAutotexts; ++i) {
      std::u16string a = RandomWord(random, 4, 9);
      if (i % 50 == 0) a[0] = char16_t(a[0] - u'a' + u'A');
      w.autotexts.push_back(std::move(a));
    }
    std::vector<std::u16string> vocabulary;
    for (int i = 0; i < 400; ++i) vocabulary.push_back(RandomWord(random, 1, 10));
    std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
    std::uniform_int_distribution<size_t> pickAutotext(0, w.autotexts.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    int wordsInSentence = 0;
    while (w.typed.size() < size_t(kWarmKeys + kKeystrokes)) {
      w.typed += percent(random) < 3 ? w.autotexts[pickAutotext(random)] : vocabulary[pick(random)];
      if (++wordsInSentence >= 12 && percent(random) < 20) {
        w.typed += u". ";
        wordsInSentence = 0;
      } else {
        w.typed += u' ';
      }
    }
    w.typed.resize(size_t(kWarmKeys + kKeystrokes));
    return w;
  }();
  return workload;
}

// The keys both sides take: the text after the warming keys.
std::u16string_view TimedKeys(bool cold) {
  return std::u16string_view(TheWorkload().typed).substr(kWarmKeys, cold ? kColdKeystrokes : kKeystrokes);
}

void KeystrokeOurs(benchmark::State& state, bool cold) {
  const Workload& w = TheWorkload();
  ResetStoreSettings();
  StoreValues().CharsBefore = TSharedText(std::u16string(u" (\t\r\n"));
  BenchMainFile main;
  TTriggerIndex& index = main.TriggerIndex();
  index.BeginUpdate();
  auto* folder = main.AddNew(ikFolder, u"Folder", u"", false)->AsFolder();
  for (size_t i = 0; i < w.autotexts.size(); ++i) {
    if (i % 100 == 0) folder = main.AddNew(ikFolder, u"Folder", u"", false)->AsFolder();
    auto* phrase = static_cast<TQymPhrase*>(folder->AddNew(ikPhrase, u"Phrase", u"", false));
    phrase->LoadAutoModes(bmDefault, i % 10 == 0 ? bmPrefix : bmDefault);
    phrase->SetAutotext(w.autotexts[i]);
  }
  index.EndUpdate();
  TIndexAutotexts source(index);

  QuietTyping typing;
  TTypingMonitor& monitor = typing.monitor;
  QuietHost& host = typing.host;
  monitor.SetAutotextSource(&source);

  // The warming keys fill the caches and the monitor's reused buffers.
  for (char16_t c : std::u16string_view(w.typed).substr(0, kWarmKeys)) monitor.WMHookChar(c, KeyOf(c));
  host.pastes = host.menus = 0;
  KeyRuns(state, TimedKeys(cold), cold, [&](char16_t c) { monitor.WMHookChar(c, KeyOf(c)); });
  state.counters["pastes"] = host.pastes;
  state.counters["menus"] = host.menus;
  // The items leave an empty index behind, which is quick.
  index.Clear();
  ResetStoreSettings();
}

// Every autotext is compared with the end of the typed text at every key.
void KeystrokeScanAll(benchmark::State& state, bool cold) {
  const Workload& w = TheWorkload();
  std::vector<std::u16string> lowered;
  for (const auto& a : w.autotexts) lowered.push_back(KeyLowerCase(a));
  const std::u16string delimiters = u" .,;!?\t\r\n";
  std::u16string buffer;
  int found = 0;
  auto step = [&](char16_t c) {
    buffer += KeyCharLower(c);
    if (buffer.size() > 127 && c == u'.') buffer.clear();
    // An autotext ends the text, or the text before its last character
    // when that character is a delimiter.
    const bool afterDelimiter = delimiters.find(c) != std::u16string::npos;
    const std::u16string_view text(buffer);
    const std::u16string_view before = text.substr(0, text.size() - 1);
    for (const std::u16string& a : lowered) {
      const std::u16string_view end = afterDelimiter ? before : text;
      if (end.size() >= a.size() && end.compare(end.size() - a.size(), a.size(), a) == 0) {
        const size_t at = end.size() - a.size();
        if (at == 0 || delimiters.find(end[at - 1]) != std::u16string::npos) ++found;
      }
    }
    benchmark::DoNotOptimize(found);
  };
  for (char16_t c : std::u16string_view(w.typed).substr(0, kWarmKeys)) step(c);
  found = 0;
  KeyRuns(state, TimedKeys(cold), cold, step);
  state.counters["found"] = found;
}

BENCHMARK_CAPTURE(KeystrokeOurs, warm, false)
    ->Name("keystroke/ours")
    ->UseManualTime()
    ->Iterations(kKeystrokes)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(KeystrokeScanAll, warm, false)
    ->Name("keystroke/scanall")
    ->UseManualTime()
    ->Iterations(kKeystrokes)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(KeystrokeOurs, cold, true)
    ->Name("keystroke_cold/ours")
    ->UseManualTime()
    ->Iterations(kColdKeystrokes)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(KeystrokeScanAll, cold, true)
    ->Name("keystroke_cold/scanall")
    ->UseManualTime()
    ->Iterations(kColdKeystrokes)
    ->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qym
