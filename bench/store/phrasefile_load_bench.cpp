// Loading a plain-XML phrase file of 100,000 phrases (1,000 folders of
// 100, each phrase with a description, an autotext, a text of two lines and
// a hotkey) into the main file with its indexes, against pugixml parsing the
// same bytes into its document. Both in real time; neither side's setup
// (the empty main file, the fresh copy pugixml parses in place) nor its
// teardown (the loaded main file, pugixml's document) is timed. Ours also
// reads the file (from the page cache); pugixml gets the bytes in memory.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/native_path.h"
#include "bench_folder.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/phrasefile_runs.h"
#include "warm_heap.h"

namespace qym {
namespace {

using namespace qym::bench;

const std::u16string& PhraseFilePath() {
  static const std::u16string path = [] {
    const auto native = RunFolder() / "phrasefile-load.qyb";
    std::ofstream(native, std::ios::binary | std::ios::trunc) << PhraseDocument();
    return WidePath(native);
  }();
  return path;
}

void LoadOurs(benchmark::State& state) {
  ResetStoreSettings();
  const std::u16string& path = PhraseFilePath();
  LoadRuns(state, path, kSynthetic);
}
BENCHMARK(LoadOurs)->Name("phrasefile_load_xml/ours")->UseRealTime()->Unit(benchmark::kMillisecond);

// pugixml parses in place; the fresh copy it needs is made untimed.
void LoadPugixml(benchmark::State& state) {
  const std::string& doc = PhraseDocument();
  std::string copy = doc;
  {
    pugi::xml_document warm;
    warm.load_buffer_inplace(copy.data(), copy.size());
  }
  for (auto _ : state) {
    state.PauseTiming();
    copy = doc;
    state.ResumeTiming();
    auto xml = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result = xml->load_buffer_inplace(copy.data(), copy.size());
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(xml->first_child());
    state.PauseTiming();
    xml.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}
BENCHMARK(LoadPugixml)->Name("phrasefile_load_xml/pugixml")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
