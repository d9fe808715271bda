// Loading a plain-XML phrase file of 100,000 phrases (1,000 folders of
// 100, each phrase with a description, an autotext, a text of two lines and
// a hotkey) into the main file with its indexes, against pugixml parsing the
// same bytes into its document.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/native_path.h"
#include "store/main_file.h"
#include "store/phrases.h"
#include "store/phrase_bench_document.h"
#include "warm_heap.h"

namespace qym {
namespace {

using namespace qym::bench;

const std::u16string& PhraseFilePath() {
  static const std::u16string path = [] {
    const auto native = std::filesystem::temp_directory_path() / "qym-bench-phrasefile-load.qyb";
    std::ofstream(native, std::ios::binary | std::ios::trunc) << PhraseDocument();
    return WidePath(native);
  }();
  return path;
}

void LoadOurs(benchmark::State& state) {
  ResetStoreSettings();
  const std::u16string& path = PhraseFilePath();
  LoadRuns(state, path);
}
BENCHMARK(LoadOurs)->Name("phrasefile_load_xml/ours")->Unit(benchmark::kMillisecond);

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
    pugi::xml_document xml;
    const pugi::xml_parse_result result = xml.load_buffer_inplace(copy.data(), copy.size());
    if (!result) state.SkipWithError(result.description());
    benchmark::DoNotOptimize(xml.first_child());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
}
BENCHMARK(LoadPugixml)->Name("phrasefile_load_xml/pugixml")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
