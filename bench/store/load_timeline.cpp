// qym_load_timeline: where the time of one load of the 100,000-phrase
// archive goes, thread by thread. Built with QYM_LOAD_TIMELINE defined (a
// tree of its own: the program's stamps are nothing otherwise), it loads
// the archive ROUNDS times, each into a fresh main file, and prints for
// every stamp the percentiles of its time after the load's start, the
// main thread's waits for the tag scanner, and the main thread's CPU time.
//   qym_load_timeline FILE [ROUNDS] [-v]
// FILE is written first when it does not exist; -v prints every load.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <time.h>

#include "base/load_timeline.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "store/main_file.h"
#include "store/phrase_bench_document.h"
#include "store/store_environment.h"
#include "store/zip_container.h"
#include "warm_heap.h"

namespace qym::timeline {
namespace {

struct TMark {
  int64_t ns;
  const char* what;
};
constexpr size_t kMarks = 1 << 16;
std::array<TMark, kMarks> marks;
std::atomic<size_t> used{0};

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Stamp(const char* what) {
  const size_t at = used.fetch_add(1, std::memory_order_relaxed);
  if (at < kMarks) marks[at] = {Now(), what};
}

}  // namespace qym::timeline

namespace {

using namespace qym;
using namespace qym::bench;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qym_load_timeline FILE [ROUNDS] [-v]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  const bool verbose = argc > 3 && std::strcmp(argv[3], "-v") == 0;
  const TUserIdentity identity{u"user", u"DOMAIN", u"staff"};
  if (!std::filesystem::exists(file)) {
    // Made first: making the document resets the store's settings.
    const std::string& document = PhraseDocument(kSynthetic);
    TQymMainFile main(nullptr, nullptr, nullptr, nullptr, identity);
    TMemoryStream stored;
    ZipPhraseContainer().Create(main)->Finish(document, stored);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(stored.Memory()), std::streamsize(stored.Size()));
  }
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
  const std::u16string path = UTF8ToWideString(file);
  // Per stamp: its first time after the load's start, per load.
  std::map<std::string, std::vector<double>> firsts;
  std::vector<double> waitTotals, waitCounts, mainCpu, walls;
  for (int round = 0; round < rounds; ++round) {
    auto main = std::make_unique<TQymMainFile>(nullptr, nullptr, nullptr, nullptr, identity);
    timeline::used.store(0);
    const double cpu = ThreadCpuMs();
    const int64_t start = timeline::Now();
    main->SetSource(path, u"", lkLocal, u"");
    const int64_t end = timeline::Now();
    const double cpuMs = ThreadCpuMs() - cpu;
    const size_t n = std::min(timeline::used.load(), timeline::kMarks);
    if (main->ItemCount() < 100000) {
      std::fprintf(stderr, "load %d: only %d items\n", round, int(main->ItemCount()));
      if (!verbose) return 1;
    }
    main.reset();
    std::vector<timeline::TMark> marks(timeline::marks.begin(), timeline::marks.begin() + ptrdiff_t(n));
    std::stable_sort(marks.begin(), marks.end(), [](auto& a, auto& b) { return a.ns < b.ns; });
    auto ms = [&](int64_t ns) { return double(ns - start) / 1e6; };
    std::map<std::string, double> first;
    double waiting = 0, waitBegin = -1;
    int waits = 0;
    std::string waitList;
    for (const auto& m : marks) {
      if (!first.count(m.what)) first[m.what] = ms(m.ns);
      if (std::strcmp(m.what, "wait begin") == 0) waitBegin = ms(m.ns);
      if (std::strcmp(m.what, "wait end") == 0 && waitBegin >= 0) {
        const double len = ms(m.ns) - waitBegin;
        waiting += len;
        ++waits;
        char part[64];
        std::snprintf(part, sizeof part, " %.2f+%.2f", waitBegin, len);
        waitList += part;
        waitBegin = -1;
      }
    }
    first["return"] = ms(end);
    for (const auto& [what, at] : first) firsts[what].push_back(at);
    waitTotals.push_back(waiting);
    waitCounts.push_back(waits);
    mainCpu.push_back(cpuMs);
    walls.push_back(ms(end));
    if (verbose) {
      std::printf("load %d: wall %.2f main cpu %.2f; waits %d of %.2f ms:%s\n", round, ms(end), cpuMs, waits, waiting,
                  waitList.c_str());
      for (const auto& m : marks)
        if (std::strncmp(m.what, "wait", 4) != 0 && std::strncmp(m.what, "s: starved", 10) != 0 &&
            std::strncmp(m.what, "s: fed", 6) != 0)
          std::printf("   %8.3f %s\n", ms(m.ns), m.what);
    }
  }
  std::vector<std::pair<double, std::string>> order;
  for (const auto& [what, v] : firsts) order.emplace_back(Percentile(v, 0.5), what);
  std::sort(order.begin(), order.end());
  std::printf("%-22s %8s %8s %8s %8s  (ms after the load's start, first time, %d loads)\n", "stamp", "p05", "p25",
              "p50", "p75", rounds);
  for (const auto& [median, what] : order) {
    const auto& v = firsts[what];
    std::printf("%-22s %8.3f %8.3f %8.3f %8.3f\n", what.c_str(), Percentile(v, 0.05), Percentile(v, 0.25), median,
                Percentile(v, 0.75));
  }
  auto row = [&](const char* what, const std::vector<double>& v) {
    std::printf("%-22s %8.3f %8.3f %8.3f %8.3f\n", what, Percentile(v, 0.05), Percentile(v, 0.25), Percentile(v, 0.5),
                Percentile(v, 0.75));
  };
  row("main waits (ms)", waitTotals);
  row("main waits (count)", waitCounts);
  row("main cpu (ms)", mainCpu);
  row("wall (ms)", walls);
  return 0;
}
