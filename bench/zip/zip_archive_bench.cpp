// The archive component against 7-Zip and Info-ZIP unzip, on archives made
// at the start of the run in the run's own folder:
//   zip_extract/ours, /7z, /unzip        extracting every entry of a 100 MB
//                                        archive of 1,000 entries into files;
//   zip_extract_zeros/ours, /7z, /unzip  extracting a 1 GB entry of zeros,
//                                        with each side's peak memory
//                                        (counter peak_rss_mb);
//   zip_replace_first/ours               replacing the first of two entries
//                                        of a 100 MB archive file.
// The pairs are fair because every side does the same thing the same way: a
// process of its own (ours is qym_bench_unzip, built from the archive
// component alone) extracting the same archive from the page cache into an
// empty folder. qym_bench_measure starts each (posix_spawn) and times it
// from its start to its end; its CPU time and peak resident memory come
// from wait4, so nothing that this benchmark process holds counts for any
// side.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/native_path.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "bench_folder.h"
#include "zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using qym::TMemoryStream;
using qym::TStream;
using qym::zip::TZipArchive;
using Clock = std::chrono::steady_clock;

constexpr int64_t kZerosSize = int64_t{1} << 30;  // the entry of zeros

// Bytes that look like phrase text: words from a small vocabulary with
// numbers, about 4:1 under deflate.
std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  static const char* words[] = {"phrase", "folder", "autotext", "{#date", "-format", "dd.mm.yyyy}", "Dear",
                                "regards", "the", "and", "of", "meeting", "tomorrow", "invoice", "<phrase>",
                                "</phrase>", "\r\n", "Quillorymatic", "address", "phone"};
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 32);
  while (text.size() < size) {
    text += words[random() % 20];
    text += ' ';
    if (random() % 8 == 0) text += std::to_string(random() % 100000);
  }
  return {text.begin(), text.begin() + static_cast<long>(size)};
}

// Bytes that do not compress, like the pictures a phrase file carries.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> v(size);
  std::mt19937 random(seed);
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t r = random();
    std::memcpy(&v[i], &r, 4);
  }
  return v;
}

void AddBytes(TZipArchive& zip, const std::u16string& name, const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  zip.AddFromStream(name, s);
}

// A stream of `size` zero bytes that holds nothing.
class ZeroStream final : public TStream {
 public:
  explicit ZeroStream(int64_t size) : size_(size) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min(count, size_ - position_));
    std::memset(buffer, 0, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, qym::SeekOrigin origin) override {
    const int64_t base = origin == qym::SeekOrigin::Beginning ? 0 : origin == qym::SeekOrigin::Current ? position_ : size_;
    position_ = base + offset;
    return position_;
  }
  int64_t Size() override { return size_; }
  void SetSize(int64_t) override {}

 private:
  int64_t size_;
  int64_t position_ = 0;
};

// The archives, made once in the run's folder.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  const fs::path& Root() const { return root_; }

  // 1,000 entries in ten folders: phrase text and pictures, 100 MB.
  const fs::path& ManyEntries() {
    if (!many_.empty()) return many_;
    many_ = root_ / "many.zip";
    TZipArchive zip;
    zip.FileName = qym::WidePath(many_);
    zip.OpenArchive();
    zip.BeginUpdate();
    for (int i = 0; i < 1000; ++i) {
      const std::u16string folder = u"folder" + qym::Widen(std::to_string(i % 10)) + u"\\";
      if (i % 2 == 0)
        AddBytes(zip, folder + u"phrases" + qym::Widen(std::to_string(i)) + u".xml",
                 TextBytes(200000, static_cast<uint32_t>(i)));
      else
        AddBytes(zip, folder + u"picture" + qym::Widen(std::to_string(i)) + u".png",
                 RandomBytes(150000, static_cast<uint32_t>(i)));
    }
    zip.EndUpdate();
    zip.CloseArchive();
    return many_;
  }

  // One entry of 1 GB of zeros.
  const fs::path& Zeros() {
    if (!zeros_.empty()) return zeros_;
    zeros_ = root_ / "zeros.zip";
    TZipArchive zip;
    zip.FileName = qym::WidePath(zeros_);
    zip.OpenArchive();
    ZeroStream zeros(kZerosSize);
    zip.AddFromStream(u"zeros.bin", zeros, false);
    zip.CloseArchive();
    return zeros_;
  }

  // A phrase file of 1 MB, then 100 MB of pictures.
  const fs::path& TwoEntries() {
    if (!two_.empty()) return two_;
    two_ = root_ / "two.zip";
    TZipArchive zip;
    zip.FileName = qym::WidePath(two_);
    zip.OpenArchive();
    zip.BeginUpdate();
    AddBytes(zip, u"phrases.qyb", TextBytes(1 << 20, 1));
    zip.SetCompressionMode(0);
    AddBytes(zip, u"pictures.bin", RandomBytes(100 << 20, 2));
    zip.EndUpdate();
    zip.CloseArchive();
    return two_;
  }

 private:
  Fixture() : root_(qym::bench::RunFolder() / "zip") { fs::create_directories(root_); }
  fs::path root_, many_, zeros_, two_;
};

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The programs built beside the benchmarks.
std::string BenchTool(const char* name) { return (fs::read_symlink("/proc/self/exe").parent_path() / name).string(); }

// One run of a program through qym_bench_measure, which starts it without a
// shell (posix_spawn), reaps it with wait4 and reports what the program
// itself used.
struct ProcessRun {
  bool ok = false;
  double seconds = 0;     // from the start to the end, wall clock
  double cpuSeconds = 0;  // user and system time of the process
  double peakMb = 0;      // its peak resident memory (ru_maxrss)
};

ProcessRun RunProcess(const std::vector<std::string>& args) {
  std::vector<std::string> all{BenchTool("qym_bench_measure")};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  ProcessRun run;
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
  long peakKb = 0;
  int code = -1;
  if (std::sscanf(report.c_str(), "%lf %lf %ld %d", &run.seconds, &run.cpuSeconds, &peakKb, &code) != 4) return run;
  run.ok = code == 0;
  run.peakMb = double(peakKb) / 1024.0;
  return run;
}

// The archive component's extraction program, built beside the benchmarks.
std::string OurTool() { return BenchTool("qym_bench_unzip"); }

// The command line of each side, given the output folder and the archive.
using Command = std::vector<std::string> (*)(const fs::path& out, const fs::path& archive);

std::vector<std::string> OursCommand(const fs::path& out, const fs::path& archive) {
  return {OurTool(), archive.string(), out.string()};
}
std::vector<std::string> SevenZipCommand(const fs::path& out, const fs::path& archive) {
  return {"7z", "x", "-y", "-o" + out.string(), archive.string()};
}
std::vector<std::string> UnzipCommand(const fs::path& out, const fs::path& archive) {
  return {"unzip", "-q", "-o", "-d", out.string(), archive.string()};
}

// Every side runs as a process of its own that extracts the whole archive
// into an empty folder; one untimed run first fills the page cache with the
// archive, so every side reads it from memory. The time is the process's
// from its start to its end; the counters are its CPU time and its peak
// resident memory (the largest of the runs).
void ExtractRuns(benchmark::State& state, const char* tool, Command command, const fs::path& archive,
                 int64_t extractedBytes) {
  if (std::string(tool) != "ours" && !HaveTool(tool)) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  const fs::path out = Fixture::Get().Root() / "out";
  const std::vector<std::string> args = command(out, archive);
  fs::remove_all(out);
  if (!RunProcess(args).ok) {
    state.SkipWithError((std::string(tool) + " failed").c_str());
    return;
  }
  double peak = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    const ProcessRun run = RunProcess(args);
    if (!run.ok) {
      state.SkipWithError((std::string(tool) + " failed").c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakMb);
    cpu += run.cpuSeconds;
  }
  fs::remove_all(out);
  state.counters["peak_rss_mb"] = peak;
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * extractedBytes);
}

int64_t ArchiveSize() { return static_cast<int64_t>(fs::file_size(Fixture::Get().ManyEntries())); }
void ExtractOurs(benchmark::State& state) {
  ExtractRuns(state, "ours", OursCommand, Fixture::Get().ManyEntries(), ArchiveSize());
}
void Extract7z(benchmark::State& state) {
  ExtractRuns(state, "7z", SevenZipCommand, Fixture::Get().ManyEntries(), ArchiveSize());
}
void ExtractUnzip(benchmark::State& state) {
  ExtractRuns(state, "unzip", UnzipCommand, Fixture::Get().ManyEntries(), ArchiveSize());
}

// The 1 GB entry of zeros: each side's peak memory is its own process's,
// so what this run's other benchmarks left in memory counts for none.
void ExtractZerosOurs(benchmark::State& state) {
  ExtractRuns(state, "ours", OursCommand, Fixture::Get().Zeros(), kZerosSize);
}
void ExtractZeros7z(benchmark::State& state) {
  ExtractRuns(state, "7z", SevenZipCommand, Fixture::Get().Zeros(), kZerosSize);
}
void ExtractZerosUnzip(benchmark::State& state) {
  ExtractRuns(state, "unzip", UnzipCommand, Fixture::Get().Zeros(), kZerosSize);
}

void ReplaceFirstOurs(benchmark::State& state) {
  const fs::path archive = Fixture::Get().TwoEntries();
  TMemoryStream phrases[2];
  for (int k = 0; k < 2; ++k) {
    const std::vector<uint8_t> text = TextBytes(1 << 20, static_cast<uint32_t>(10 + k));
    phrases[k].WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  int round = 0;
  for (auto _ : state) {
    TZipArchive zip;
    zip.FileName = qym::WidePath(archive);
    zip.TempDir = qym::WidePath(Fixture::Get().Root()) + u"\\";
    zip.OpenArchive();
    zip.AddFromStream(u"phrases.qyb", phrases[round++ % 2]);
    zip.CloseArchive();
  }
}

BENCHMARK(ExtractOurs)->Name("zip_extract/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Extract7z)->Name("zip_extract/7z")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractUnzip)->Name("zip_extract/unzip")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractZerosOurs)
    ->Name("zip_extract_zeros/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractZeros7z)->Name("zip_extract_zeros/7z")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtractZerosUnzip)
    ->Name("zip_extract_zeros/unzip")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceFirstOurs)->Name("zip_replace_first/ours")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
