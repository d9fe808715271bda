// The timed load of a phrase file that the phrase-file benchmarks share.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>

#include "store/phrase_bench_document.h"

namespace qym::bench {

// The CPU time of the whole process, all threads, in seconds.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Loads the phrase file at `path` into a fresh main file per run. Timed: the
// load alone (SetSource: reading, decrypting, inflating, parsing, the tree
// and its indexes), in real time, since the load uses more threads; the
// counter cpu_ms is the process's CPU time for it, all threads together.
// Making the empty main file and freeing the loaded one are not timed, as
// the peers' setup and teardown are not.
inline void LoadRuns(benchmark::State& state, const std::u16string& path, DocumentKind kind) {
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto main =
        std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, TUserIdentity{u"user", u"DOMAIN", u"staff"});
    const double cpuStart = ProcessCpuSeconds();
    state.ResumeTiming();
    main->SetSource(path, u"", lkLocal, u"");
    state.PauseTiming();
    cpu += ProcessCpuSeconds() - cpuStart;
    if (!TreeComplete(*main)) state.SkipWithError("the tree or its indexes are incomplete");
    main.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PhraseDocument(kind).size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

}  // namespace qym::bench
