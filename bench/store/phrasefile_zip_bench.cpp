// Loading and saving a phrase file of 100,000 phrases in its normal form,
// the zip archive with the AES-128 entry "phrases.qyb", against the sum of
// its stages done by the peers on the same bytes in the same run. Each pair
// runs on the two benchmark documents: phrasefile_load and phrasefile_save
// on the synthetic one (compresses 18:1), phrasefile_load_prose and
// phrasefile_save_prose on the one of varied text (about 3:1).
//   phrasefile_load/ours       the program reads the file into a fresh main
//                              file: reading, decrypting, inflating, parsing,
//                              the tree and its indexes. Three threads
//                              work at once: one decrypts and inflates,
//                              one finds the document's tags, the caller's
//                              builds the items; the counter cpu_ms is its
//                              CPU time, all threads together. Its blocks
//                              come from the program's own heap, as in the
//                              program (bench/program_heap.cpp).
//   phrasefile_load/stagesum   the same stages done one after the other on
//                              one thread: reading the same file; OpenSSL
//                              deriving the keys (PBKDF2), checking the
//                              entry's HMAC-SHA1 and decrypting its AES-128
//                              counter mode into the archive's own deflated
//                              bytes; zlib inflating them into a new buffer;
//                              pugixml parsing that buffer in place into its
//                              document. Serial, so it is no floor for the
//                              elapsed time of a load that overlaps stages:
//                              compare its time with ours's cpu_ms too. On
//                              processors that other work keeps busy the
//                              system may give the process no more than
//                              one thread's share of them (Linux does so
//                              between sessions): there ours's time
//                              follows its cpu_ms.
//   phrasefile_save/ours       the program saves its modified main file:
//                              the document, the archive, ".tmp" flushed to
//                              the disk, the replace keeping the ".bak".
//                              Counters on both sides: flushes (the fsync
//                              calls of one save), flush_ms (their time)
//                              and work_ms (the real time less the flushes):
//                              the disk's part measured apart.
//   phrasefile_save/stagesum   pugixml writing its parsed document of the same
//                              phrases into memory; zlib deflating that
//                              output at the archive's level (1); OpenSSL:
//                              PBKDF2, AES-128 counter mode and HMAC-SHA1
//                              over the result; the archive written to a
//                              ".tmp", flushed to the disk and put in place
//                              keeping a ".bak", as the program does.
//   phrasefile_load_cold/ours, /stagesum
//                              the same loads, each once in a fresh process
//                              (qym_load_probe), as a program's start meets
//                              them: with memory the process never touched.
//                              Counters cpu_ms and faults (page faults).
// The four pairs above repeat (kPairRepetitions); `make bench` runs the
// repetitions in a random order, one benchmark's beside another's, so that
// ours and its stage sum meet the same load of the machine, and compares
// their medians.
// Both sides are timed in real time. Neither side's teardown is timed: the
// loaded main file and pugixml's document (with the buffer it parsed in
// place) are freed untimed; buffers a stage makes and frees on its way are
// timed on both sides. No side fills memory that it then overwrites.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/streams.h"
#include "bench_folder.h"
#include "store/flush_meter.h"
#include "services/scramble.h"
#include "store/main_file.h"
#include "store/phrasefile_runs.h"
#include "store/phrasefile_stages.h"
#include "store/zip_container.h"
#include "warm_heap.h"

namespace qym {
namespace {

// Repetitions of each side of a load or save pair (odd: the median is one of
// them).
constexpr int kPairRepetitions = 7;

using namespace qym::bench;
namespace fs = std::filesystem;

constexpr int kDeflateLevel = 1;  // the archive component's default mode

fs::path BenchFolder() {
  static const fs::path folder = [] {
    fs::path f = RunFolder() / "phrasefile";
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

void UseArchives() {
  ResetStoreSettings();
  StoreEnvironment().Container = &ZipPhraseContainer();
}

// The phrase file of `kind` as the program writes it, made once.
const std::u16string& ArchivePath(DocumentKind kind) {
  static std::u16string paths[2];
  std::u16string& path = paths[kind];
  if (!path.empty()) return path;
  const std::string& doc = PhraseDocument(kind);
  UseArchives();
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  TMemoryStream stored;
  ZipPhraseContainer().Create(main)->Finish(doc, stored);
  const fs::path native = BenchFolder() / (std::string("load-") + DocumentName(kind) + ".qyb");
  std::ofstream(native, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(stored.Memory()), std::streamsize(stored.Size()));
  path = WidePath(native);
  return path;
}

double CompressionRatio(DocumentKind kind) {
  const FileBytes file = ReadFile(NativePath(ArchivePath(kind)));
  return double(PhraseDocument(kind).size()) / double(EntryOf(file.data.get()).size);
}

// ------------------------------------------------------------------ load

void LoadOurs(benchmark::State& state, DocumentKind kind) {
  const std::u16string& path = ArchivePath(kind);
  UseArchives();
  LoadRuns(state, path, kind);
  state.counters["compression"] = CompressionRatio(kind);
}

void LoadStageSum(benchmark::State& state, DocumentKind kind) {
  const fs::path path = NativePath(ArchivePath(kind));
  double cpu = 0;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    PeerDocument loaded;
    if (const char* error = PeerLoad(path, loaded)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(loaded.xml->first_child());
    state.PauseTiming();
    cpu += ProcessCpuSeconds() - cpuStart;
    loaded = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PhraseDocument(kind).size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.counters["compression"] = CompressionRatio(kind);
}

BENCHMARK_CAPTURE(LoadOurs, synthetic, kSynthetic)
    ->Name("phrasefile_load/ours")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadStageSum, synthetic, kSynthetic)
    ->Name("phrasefile_load/stagesum")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadOurs, prose, kProse)
    ->Name("phrasefile_load_prose/ours")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadStageSum, prose, kProse)
    ->Name("phrasefile_load_prose/stagesum")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------- cold load

// One load in a fresh process (qym_load_probe, built beside the
// benchmarks): its time, CPU time (all threads) and page faults as the
// process measured them around the load alone.
struct ColdLoad {
  bool ok = false;
  double ms = 0, cpuMs = 0;
  long faults = 0;
};

ColdLoad RunColdLoad(const char* mode, const fs::path& archive) {
  const fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "qym_load_probe";
  const std::string command = "'" + probe.string() + "' " + mode + " '" + archive.string() + "'";
  ColdLoad load;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return load;
  char line[256] = {};
  int round = -1, phrases = 0;
  const bool read = std::fgets(line, sizeof line, out) &&
                    std::sscanf(line, "round %d: %d phrases, wall %lf ms, cpu %lf ms, faults %ld", &round, &phrases,
                                &load.ms, &load.cpuMs, &load.faults) == 5;
  load.ok = pclose(out) == 0 && read && phrases >= kFolders * kPhrasesPerFolder;
  return load;
}

// The loads above reuse memory that their earlier runs freed (warm_heap.h);
// a program's start loads into memory the process never touched, and pays
// for every fresh page. Here each load, ours ("load") and the peers' stages
// ("peers"), runs once in a process of its own.
void LoadCold(benchmark::State& state, DocumentKind kind, const char* mode) {
  const fs::path path = NativePath(ArchivePath(kind));
  double cpu = 0, faults = 0;
  for (auto _ : state) {
    const ColdLoad load = RunColdLoad(mode, path);
    if (!load.ok) {
      state.SkipWithError("qym_load_probe failed");
      break;
    }
    state.SetIterationTime(load.ms / 1000);
    cpu += load.cpuMs;
    faults += double(load.faults);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

BENCHMARK_CAPTURE(LoadCold, synthetic, kSynthetic, "load")
    ->Name("phrasefile_load_cold/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadCold, synthetic, kSynthetic, "peers")
    ->Name("phrasefile_load_cold/stagesum")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ save

// The flushes of each save apart (fsync of the file and of its folder):
// counters flushes (calls per save), flush_ms (their time per save) and
// work_ms (the save's real time less its flushes).
class SaveFlushes {
 public:
  void Start() {
    before_ = bench::Flushes();
    start_ = std::chrono::steady_clock::now();
  }
  void Stop() {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const bench::FlushTotals after = bench::Flushes();
    calls_ += double(after.calls - before_.calls);
    flush_ += after.seconds - before_.seconds;
    work_ += elapsed - (after.seconds - before_.seconds);
  }
  void Report(benchmark::State& state) const {
    state.counters["flushes"] = benchmark::Counter(calls_, benchmark::Counter::kAvgIterations);
    state.counters["flush_ms"] = benchmark::Counter(flush_ * 1000, benchmark::Counter::kAvgIterations);
    state.counters["work_ms"] = benchmark::Counter(work_ * 1000, benchmark::Counter::kAvgIterations);
  }

 private:
  bench::FlushTotals before_;
  std::chrono::steady_clock::time_point start_;
  double calls_ = 0, flush_ = 0, work_ = 0;
};

void SaveOurs(benchmark::State& state, DocumentKind kind) {
  const std::string& doc = PhraseDocument(kind);
  UseArchives();
  const fs::path native = BenchFolder() / (std::string("save-") + DocumentName(kind) + ".qyb");
  std::ofstream(native, std::ios::binary | std::ios::trunc) << doc;
  TQymMainFile main(nullptr, nullptr, nullptr, nullptr, {u"user", u"DOMAIN", u"staff"});
  main.SetSource(WidePath(native), u"", lkLocal, u"");
  if (!TreeComplete(main)) state.SkipWithError("the tree is incomplete");
  double cpu = 0;
  SaveFlushes flushes;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    flushes.Start();
    main.SetModified(true);
    main.Flush();
    flushes.Stop();
    cpu += ProcessCpuSeconds() - cpuStart;
    if (main.Modified()) state.SkipWithError("not saved");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  flushes.Report(state);
}

// pugixml writes into memory as the program collects its document.
struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void WriteAll(int fd, const uint8_t* data, size_t size) {
  for (ssize_t n; size > 0 && (n = write(fd, data, size)) > 0; data += n, size -= size_t(n)) {
  }
}

void SaveStageSum(benchmark::State& state, DocumentKind kind) {
  const std::string& doc = PhraseDocument(kind);
  const FileBytes archive = ReadFile(NativePath(ArchivePath(kind)));
  const EntryLayout entry = EntryOf(archive.data.get());
  // What stands around the entry's data: the local header with the salt and
  // password check, and the central directory behind the code.
  const uint8_t* head = archive.data.get();
  const size_t headSize = entry.encrypted;
  const uint8_t* tail = archive.data.get() + entry.encrypted + entry.size + kMacSize;
  const size_t tailSize = archive.size - (entry.encrypted + entry.size + kMacSize);
  pugi::xml_document xml;
  if (!xml.load_buffer(doc.data(), doc.size())) state.SkipWithError("pugixml failed");
  const fs::path target = BenchFolder() / (std::string("stagesum-") + DocumentName(kind) + ".qyb");
  const std::string tmp = target.string() + ".tmp", backup = target.string() + ".bak";
  const std::string part = backup + ".part", folder = BenchFolder().string();
  std::ofstream(target, std::ios::binary | std::ios::trunc) << "old content";
  double cpu = 0;
  size_t written = 0;
  SaveFlushes flushes;
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    flushes.Start();
    StringWriter writer;
    xml.save(writer, "", pugi::format_raw);
    z_stream z{};
    deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const size_t room = deflateBound(&z, uLong(writer.text.size()));
    std::unique_ptr<uint8_t[]> compressed = RawBuffer(room);
    z.next_in = reinterpret_cast<Bytef*>(writer.text.data());
    z.avail_in = uInt(writer.text.size());
    z.next_out = compressed.get();
    z.avail_out = uInt(room);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("deflate failed");
    const size_t size = z.total_out;
    deflateEnd(&z);
    const EntryCrypto crypto(head + entry.salt);
    crypto.Crypt(compressed.get(), size);
    uint8_t code[kMacSize];
    crypto.Mac(compressed.get(), size, code);
    // The archive into ".tmp", flushed; the old file becomes the ".bak"
    // through a second name; ".tmp" takes the file's name; the folder is
    // flushed.
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    WriteAll(fd, head, headSize);
    WriteAll(fd, compressed.get(), size);
    WriteAll(fd, code, kMacSize);
    WriteAll(fd, tail, tailSize);
    if (fsync(fd) != 0) state.SkipWithError("flush failed");
    close(fd);
    unlink(part.c_str());
    if (link(target.c_str(), part.c_str()) != 0 || rename(part.c_str(), backup.c_str()) != 0 ||
        rename(tmp.c_str(), target.c_str()) != 0)
      state.SkipWithError("replace failed");
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
    flushes.Stop();
    written = writer.text.size();
    cpu += ProcessCpuSeconds() - cpuStart;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
  state.counters["phrases"] = kFolders * kPhrasesPerFolder;
  state.counters["xml_mb"] = double(written) / 1e6;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  flushes.Report(state);
}

BENCHMARK_CAPTURE(SaveOurs, synthetic, kSynthetic)
    ->Name("phrasefile_save/ours")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveStageSum, synthetic, kSynthetic)
    ->Name("phrasefile_save/stagesum")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveOurs, prose, kProse)
    ->Name("phrasefile_save_prose/ours")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SaveStageSum, prose, kProse)
    ->Name("phrasefile_save_prose/stagesum")
    ->Repetitions(kPairRepetitions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qym
