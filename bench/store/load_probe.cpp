// qym_load_probe: a phrase file's load alone, in a process of its own, on
// the system it runs on (natively, or the Windows build under Wine): what a
// program's start pays for the load, with memory the process has never
// touched, apart from everything else the program does around it.
//   qym_load_probe write FILE          writes the 100,000-phrase archive of
//                                      the load benchmarks
//   qym_load_probe load FILE [ROUNDS]  loads FILE ROUNDS times (default 1),
//                                      each into a fresh main file
//   qym_load_probe peers FILE          the peers' stages on FILE once
//                                      (native build only)
// Each load prints one line:
//   round N: P phrases, wall W ms, cpu C ms, faults F
// W is its real time, C the process's CPU time (all threads) and F the page
// faults it took (-1 where the system does not count them). The first
// round is the one a program's start meets; later rounds reuse what the
// heap kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "base/streams.h"
#include "base/text_convert.h"
#include "store/main_file.h"
#include "store/phrase_bench_document.h"
#include "store/process_measures.h"
#include "store/store_environment.h"
#include "store/zip_container.h"
#if defined(QYM_LOAD_PROBE_PEERS)
#include "store/phrasefile_stages.h"
#endif

namespace {

using namespace qym;
using namespace qym::bench;

// Times `load` (which answers the phrases it made) and prints its line.
template <class Load>
bool Round(int round, Load load) {
  const double cpu = ProcessCpuMs();
  const long faults = ProcessPageFaults();
  const auto start = std::chrono::steady_clock::now();
  const int phrases = load();
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const long faulted = ProcessPageFaults();
  std::printf("round %d: %d phrases, wall %.3f ms, cpu %.3f ms, faults %ld\n", round, phrases, wall, ProcessCpuMs() - cpu,
              faults < 0 ? -1L : faulted - faults);
  std::fflush(stdout);
  return phrases > 0;
}

TUserIdentity Identity() { return {u"user", u"DOMAIN", u"staff"}; }

int Write(const std::string& file) {
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, Identity());
  TMemoryStream stored;
  ZipPhraseContainer().Create(main)->Finish(PhraseDocument(kSynthetic), stored);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stored.Memory()), std::streamsize(stored.Size()));
  return out ? 0 : 1;
}

int Load(const std::string& file, int rounds) {
  const std::u16string path = UTF8ToWideString(file);
  for (int round = 0; round < rounds; ++round) {
    // Made and freed outside the timed part, as the benchmarks do.
    auto main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, Identity());
    if (!Round(round, [&] {
          main->SetSource(path, u"", lkLocal, u"");
          return int(main->ItemCount());
        }))
      return 1;
  }
  return 0;
}

#if defined(QYM_LOAD_PROBE_PEERS)
int Peers(const std::string& file) {
  PeerDocument loaded;
  const char* error = nullptr;
  Round(0, [&] {
    error = PeerLoad(file, loaded);
    return error ? 0 : kFolders * kPhrasesPerFolder;
  });
  if (error) std::fprintf(stderr, "qym_load_probe: %s\n", error);
  return error ? 1 : 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qym_load_probe write|load|peers FILE [ROUNDS]\n");
    return 2;
  }
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  const std::string mode = argv[1];
  try {
    if (mode == "write") return Write(argv[2]);
    if (mode == "load") return Load(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 1);
#if defined(QYM_LOAD_PROBE_PEERS)
    if (mode == "peers") return Peers(argv[2]);
#endif
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qym_load_probe: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "qym_load_probe: unknown mode %s\n", mode.c_str());
  return 2;
}
