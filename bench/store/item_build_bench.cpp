// Building the phrase tree as a load does: 100,000 phrases in 1,000
// folders, each with its text, an autotext and a hotkey, registered in the
// main file's indexes (appended during the update, sorted at its end).
// Reports the time and, as a counter, the heap bytes per phrase.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <string>

#include "store/main_file.h"
#include "store/phrases.h"
#include "store/phrase_bench_document.h"

namespace qym {
namespace {

using namespace qym::bench;

class BenchMainFile : public TQymMainFile {
 public:
  BenchMainFile() : TQymMainFile(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"}) {}
  bool IsReadOnly() const override { return false; }
  TItemPtr NewFileItem(TQymItemKind, TCustomQymFolder*, const std::u16string&,
                       std::u16string_view) override {
    return {};
  }
};

size_t HeapInUse() {
#if defined(__GLIBC__)
  return mallinfo2().uordblks;
#else
  return 0;
#endif
}

void BuildTree(BenchMainFile& main) {
  TTriggerIndex& index = main.TriggerIndex();
  index.BeginUpdate();
  int n = 0;
  for (int f = 0; f < kFolders; ++f) {
    auto* folder = main.AddNew(ikFolder, u"Folder " + Number(f), u"", false)->AsFolder();
    for (int p = 0; p < kPhrasesPerFolder; ++p, ++n) {
      auto* phrase = static_cast<TQymPhrase*>(
          folder->AddNew(ikPhrase, u"Phrase number " + Number(n), u"", false));
      phrase->LoadText(u"Kind regards,\r\nthe sender of phrase " + Number(n));
      phrase->SetAutotext(Autotext(n));
      phrase->SetShortcut(KeyToExShortcut(uint8_t(0x41 + n % 26), (n % 2) ? ssCtrl : ssAlt, n % 3 == 0));
    }
  }
  index.EndUpdate();
}

void BM_ItemBuild(benchmark::State& state) {
  ResetStoreSettings();
  double bytesPerPhrase = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = HeapInUse();
    auto main = std::make_unique<BenchMainFile>();
    state.ResumeTiming();
    BuildTree(*main);
    state.PauseTiming();
    bytesPerPhrase = double(HeapInUse() - before) / double(kFolders * kPhrasesPerFolder);
    if (main->ItemCount() != kFolders * (kPhrasesPerFolder + 1) ||
        main->TriggerIndex().AutotextIndex().Count() != kFolders * kPhrasesPerFolder)
      state.SkipWithError("tree or index incomplete");
    main.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_phrase"] = bytesPerPhrase;
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}
BENCHMARK(BM_ItemBuild)->Name("item_build/ours")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
