// Searching the texts of 100,000 phrases (1,000 folders of 100, texts of
// about 100 characters in mixed case) for a word without regard to case,
// as the editor's search does: ours walks the tree in memory and lists
// the phrases whose text holds the word; grep -F -i does the same over the
// same texts written to one file, one phrase a line, counting the lines
// (a process started without a shell, reading the file from the page
// cache). Both find the same number of phrases, which each run checks.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "bench_folder.h"
#include "editor/phrase_search.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {
namespace {

constexpr int kFolders = 1000;
constexpr int kPhrasesPerFolder = 100;
constexpr char16_t kWord[] = u"invoice";

class BenchMainFile : public TQymMainFile {
 public:
  BenchMainFile() : TQymMainFile(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"}) {}
  bool IsReadOnly() const override { return false; }
};

// The phrase texts: words of a small vocabulary in mixed case; about one
// text in a hundred holds the word searched for, in some case.
const std::vector<std::u16string>& Texts() {
  static const std::vector<std::u16string> texts = [] {
    static const char16_t* const words[] = {
        u"Dear",    u"customer", u"please",  u"find",   u"attached", u"the",      u"report", u"Kind",
        u"regards", u"meeting",  u"Monday",  u"office", u"address",  u"Thank",    u"you",    u"for",
        u"your",    u"order",    u"shipped", u"today",  u"INVITED", u"receipt",  u"number", u"price",
        u"Street",  u"phone",    u"contact", u"team",   u"Müller",   u"Straße",   u"résumé", u"voice"};
    std::mt19937 random(55);
    std::vector<std::u16string> made;
    made.reserve(kFolders * kPhrasesPerFolder);
    for (int n = 0; n < kFolders * kPhrasesPerFolder; ++n) {
      std::u16string text;
      while (text.size() < 100) {
        if (!text.empty()) text += u' ';
        text += words[random() % std::size(words)];
      }
      if (random() % 100 == 0) text.insert(text.size() / 2, random() % 2 ? u" Invoice " : u" invoice ");
      made.push_back(std::move(text));
    }
    return made;
  }();
  return texts;
}

BenchMainFile& Tree() {
  static const std::unique_ptr<BenchMainFile> main = [] {
    ResetStoreSettings();
    auto made = std::make_unique<BenchMainFile>();
    made->BeginUpdate();
    size_t n = 0;
    for (int f = 0; f < kFolders; ++f) {
      auto* folder = made->AddNew(ikFolder, u"Folder " + UTF8ToWideString(std::to_string(f)), u"", false)->AsFolder();
      for (int p = 0; p < kPhrasesPerFolder; ++p, ++n) {
        auto* phrase = static_cast<TQymPhrase*>(
            folder->AddNew(ikPhrase, u"Phrase " + UTF8ToWideString(std::to_string(n)), u"", false));
        phrase->LoadText(Texts()[n]);
      }
    }
    made->EndUpdate();
    return made;
  }();
  return *main;
}

int ExpectedCount() {
  static const int count = [] {
    int c = 0;
    for (const std::u16string& text : Texts())
      c += TPhraseSearch::TextMatches(kWord, text, {sfText, false, false, false}) ? 1 : 0;
    return c;
  }();
  return count;
}

void SearchOurs(benchmark::State& state) {
  BenchMainFile& main = Tree();
  TPhraseSearch search;
  for (auto _ : state) {
    const TSearchMatch first = search.StartSearch(kWord, 0, &main, {sfText, false, false, false});
    benchmark::DoNotOptimize(first.Item);
  }
  if (search.ResultCount() != ExpectedCount()) state.SkipWithError("ours found another number of phrases");
  state.counters["found"] = search.ResultCount();
}
BENCHMARK(SearchOurs)->Name("phrase_search/ours")->UseRealTime()->Unit(benchmark::kMillisecond);

const std::string& TextFile() {
  static const std::string path = [] {
    const auto file = bench::RunFolder() / "phrase-texts.txt";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::u16string& text : Texts()) out << WideStringToUTF8(text) << '\n';
    return file.string();
  }();
  return path;
}

// grep -F -i -c: the number of lines holding the word, read back.
int RunGrep(const std::string& file) {
  const std::string word = WideStringToUTF8(kWord);
  const char* argv[] = {"grep", "-F", "-i", "-c", word.c_str(), file.c_str(), nullptr};
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "grep", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string answer;
  char buffer[64];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return std::atoi(answer.c_str());
}

void SearchGrep(benchmark::State& state) {
  const std::string& file = TextFile();
  int found = RunGrep(file);  // the file in the page cache
  for (auto _ : state) found = RunGrep(file);
  if (found != ExpectedCount()) state.SkipWithError("grep found another number of phrases");
  state.counters["found"] = found;
}
BENCHMARK(SearchGrep)->Name("phrase_search/grep")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
