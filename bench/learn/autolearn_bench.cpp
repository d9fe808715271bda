// Auto-learn at the speeds a user meets it.
//   learn_text/ours        1 MB of text (sentences over a vocabulary of
//                          30,000 words in the frequencies of a language)
//                          learned sentence by sentence as a learning run
//                          does, into a fresh dictionary; the limit is 1 s.
//   learn_collect/ours     a text file of 5 MB in UTF-8 without a byte
//                          order mark (sentences as above, every tenth a
//                          line of a few that recur, lines broken by CR LF)
//                          read, collected into counted sentences, filtered
//                          and sorted by text as the learn dialog shows
//                          them; the limit is 3 s.
//   learn_keystroke/ours   one typed character through character
//                          processing and the auto-learn engine with
//                          suggestions on and a dictionary of 100,000 words
//                          (learned sentences on top of it are typed again,
//                          so that words are learned and continuations
//                          found and offered); one iteration per key, the
//                          counter p99_ns the 99th percentile; the limit is
//                          100 us.
//   learn_store_load/ours  a word store of 100,000 words with five
//                          connections each read from its file and aged
//                          once, as at a start a day later; the limit is
//                          300 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/learn_controller.h"
#include "app/quiet_typing.h"
#include "base/file_system.h"
#include "base/native_path.h"
#include "bench_folder.h"
#include "base/string_list.h"
#include "base/text_convert.h"
#include "learn/autolearn_engine.h"
#include "learn/sentence_collection.h"
#include "learn/word_store.h"
#include "warm_heap.h"

namespace qym {
namespace {

using namespace bench;
using learn::TAutoLearnEngine;

// Distinct words: the more frequent ones shorter, as in a language.
std::vector<std::u16string> Vocabulary(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::u16string> words;
  std::unordered_set<std::u16string> taken;
  while (words.size() < count) {
    const int longest = words.size() < 200 ? 4 : words.size() < 5000 ? 8 : 12;
    std::u16string w = RandomWord(random, 2, longest);
    if (taken.insert(w).second) words.push_back(std::move(w));
  }
  return words;
}

// Sentences of 6 to 16 words drawn in Zipf frequencies, ended by ". ".
std::u16string Sentences(const std::vector<std::u16string>& vocabulary, size_t characters, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<double> weights(vocabulary.size());
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 1.0 / double(i + 1);
  std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> length(6, 16);
  std::u16string text;
  while (text.size() < characters) {
    const int n = length(random);
    for (int i = 0; i < n; ++i) {
      text += vocabulary[pick(random)];
      text += i + 1 < n ? u" " : u". ";
    }
  }
  return text;
}

// A learning run over a text: each sentence learned and ended with the
// run's weight.
void LearnSentences(TAutoLearnEngine& e, std::u16string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u". ", start);
    end = end == std::u16string_view::npos ? text.size() : end + 2;
    e.ResetSentence();
    learn::ForEachWord(text.substr(start, end - 1 - start), e.Delimiters(),
                       [&](std::u16string_view word) { e.AddWord(word, 3); });
    e.EndSentence(3);
    start = end;
  }
  e.ResetSentence();
}

void LearnTextOurs(benchmark::State& state) {
  static const std::u16string text = Sentences(Vocabulary(30000, 11), 1 << 20, 12);
  size_t words = 0;
  for (auto _ : state) {
    TAutoLearnEngine e;
    LearnSentences(e, text);
    words = size_t(e.WordCount());
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["dictionary_words"] = double(words);
  state.counters["text_chars"] = double(text.size());
}
BENCHMARK(LearnTextOurs)->Name("learn_text/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes of a 5 MB text file: sentences with recurring lines among them.
std::string CollectFileBytes() {
  const std::u16string body = Sentences(Vocabulary(30000, 21), 5 << 20, 22);
  const std::u16string recurring[] = {u"Kind regards from all of us.", u"Please call me back when you can!",
                                      u"Thanks for your message."};
  std::u16string text;
  text.reserve(body.size() + body.size() / 8);
  size_t sentences = 0;
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find(u". ", start);
    end = end == std::u16string::npos ? body.size() : end + 2;
    text.append(body, start, end - start);
    if (++sentences % 10 == 0) text += recurring[sentences / 10 % 3] + u"\r\n";
    start = end;
  }
  std::string bytes = WideStringToUTF8(text);
  bytes.resize(std::min<size_t>(bytes.size(), 5 << 20));
  return bytes;
}

void LearnCollectOurs(benchmark::State& state) {
  static const std::string bytes = CollectFileBytes();
  learn::TLearnDelimiters delimiters;
  size_t shown = 0, collected = 0;
  for (auto _ : state) {
    const std::u16string text = DecodeTextFileBytes(bytes);
    learn::TSentenceCollection sentences;
    sentences.AllowOneWord = true;
    sentences.Collect(text, delimiters, [](size_t, size_t) { return true; });
    const learn::TMinCountProposal proposal = sentences.ProposeMinCount();
    sentences.Filter(15, proposal.Value);
    sentences.Sort(0, true);
    shown = sentences.ShownSentences().size();
    collected = sentences.Sentences().size();
    benchmark::DoNotOptimize(shown);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["file_bytes"] = double(bytes.size());
  state.counters["sentences"] = double(collected);
  state.counters["shown"] = double(shown);
}
BENCHMARK(LearnCollectOurs)->Name("learn_collect/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

// A dictionary of `count` words, each connected to five others with their
// weights and ages, remembering a context or two, some ending sentences.
void FillDictionary(TAutoLearnEngine& e, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::u16string> vocabulary = Vocabulary(count, seed);
  std::sort(vocabulary.begin(), vocabulary.end(),
            [](const std::u16string& a, const std::u16string& b) { return learn::CompareWords(a + u" ", b + u" ") < 0; });
  auto& words = e.WordList();
  for (const std::u16string& v : vocabulary) {
    auto w = std::make_unique<learn::TALWord>();
    w->Word = v + u" ";
    w->Count = 2 + int32_t(random() % 20);
    w->Age = int32_t(random() % 5);
    words.push_back(std::move(w));
  }
  std::uniform_int_distribution<size_t> any(0, count - 1);
  for (auto& w : words) {
    for (int c = 0; c < 5; ++c)
      w->Connections.push_back({2 + int32_t(random() % 10), int32_t(random() % 4), words[any(random)]});
    const int columns = 1 + int(random() % 3);
    const int depth = 1 + int(random() % 4);
    w->BackGroups.resize(size_t(depth));
    for (auto& group : w->BackGroups)
      for (int c = 0; c < columns; ++c) group.push_back(words[any(random)]);
    w->Ends.assign(size_t(columns), false);
    w->Ends[0] = random() % 4 == 0;
  }
}

void StoreLoadOurs(benchmark::State& state) {
  const std::u16string file = WidePath(RunFolder() / "words.pal");
  {
    TAutoLearnEngine e(file);
    FillDictionary(e, 100000, 21);
    e.SetModified(true);
    e.SaveToFile();
  }
  int64_t words = 0;
  for (auto _ : state) {
    TAutoLearnEngine e(file);
    const learn::TStoreLoad load = e.LoadFromFile(true);
    if (load.State != learn::TStoreState::Loaded) state.SkipWithError("the store was not read");
    words = e.WordCount();
    benchmark::DoNotOptimize(words);
    state.PauseTiming();
    e.SetModified(false);  // nothing written when it goes
    state.ResumeTiming();
  }
  state.counters["words"] = double(words);
  state.counters["store_bytes"] = double(WideFileSize(file));
}
BENCHMARK(StoreLoadOurs)->Name("learn_store_load/ours")->Unit(benchmark::kMillisecond)->Iterations(5);

// The main window's side without a window: the menu counts what it shows.
class QuietLearnHost final : public ILearnHost {
 public:
  bool CanShowMenus() override { return true; }
  bool MenuOpen() override { return false; }
  std::vector<std::u16string> MenuTexts() override { return {}; }
  void ShowSuggestionMenu(const std::vector<TSuggestionEntry>&, const macros::TRect&, const TSuggestionLook&) override {
    ++menus;
  }
  void ClearMenuEntries() override {}
  macros::TRect CaretRect() override { return {}; }
  void ProcessMessages() override {}
  std::u16string GetString(int) override { return {}; }
  void SendBackspaces(int32_t) override {}
  void TypeText(const std::u16string&) override {}
  void IncPasteCount() override {}
  void ClearCancelOutput() override {}
  int AskDeleteSuggestion(bool&) override { return 7; }
  void TellAutoLearnOff() override {}
  void BringOwnWindowToFront() override {}
  void BringTargetToFront() override {}
  void AddCorrection(const std::u16string&, const std::u16string&) override {}
  void OfferLearnedText(const std::u16string&) override {}
  void ReportStoreProblem(const std::u16string&) override {}
  int menus = 0;
};

constexpr int kWarmKeys = 2000;
constexpr int kKeystrokes = 20000;

void KeystrokeLearnOurs(benchmark::State& state) {
  QuietTyping typing;
  TTypingMonitor& monitor = typing.monitor;
  QuietLearnHost learnHost;
  TLearnController controller(monitor, typing.hook, learnHost, typing.log);
  controller.CreateEngine({});
  TAutoLearnEngine& e = controller.Engine();
  FillDictionary(e, 100000, 31);
  // Sentences the user wrote before, learned twice, are written again.
  const std::u16string learned = Sentences(Vocabulary(3000, 32), 200000, 33);
  LearnSentences(e, learned);
  LearnSentences(e, learned);
  e.SetMaxSize(1000000);
  monitor.SetLearner(&controller);
  const std::u16string typed = learned.substr(0, size_t(kWarmKeys + kKeystrokes));
  for (char16_t c : std::u16string_view(typed).substr(0, kWarmKeys)) monitor.WMHookChar(c, KeyOf(c));
  learnHost.menus = 0;
  KeyRuns(state, std::u16string_view(typed).substr(kWarmKeys), false,
          [&](char16_t c) { monitor.WMHookChar(c, KeyOf(c)); });
  state.counters["menus"] = learnHost.menus;
  state.counters["dictionary_words"] = e.WordCount();
  monitor.SetLearner(nullptr);
}
BENCHMARK(KeystrokeLearnOurs)
    ->Name("learn_keystroke/ours")
    ->UseManualTime()
    ->Iterations(kKeystrokes)
    ->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace qym
