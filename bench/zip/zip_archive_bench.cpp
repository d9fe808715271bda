// The archive component on archives made at the start of the run in a
// temporary folder (removed at the end):
//   zip_extract/ours, /7z, /unzip   extracting every entry of a 100 MB
//                                   archive of 1,000 entries into files
//                                   (the peers run as processes);
//   zip_extract_zeros/ours          the peak memory (counter peak_rss_mb)
//                                   while extracting a 1 GB entry of zeros;
//   zip_replace_first/ours          replacing the first of two entries of a
//                                   100 MB archive file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/native_path.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "zip/zip_archive.h"

namespace {

namespace fs = std::filesystem;
using qym::TMemoryStream;
using qym::TStream;
using qym::TUniFileStream;
using qym::zip::TZipArchive;
using Clock = std::chrono::steady_clock;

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

// The temporary folder and the archives, made once and removed at exit.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root_, ec);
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
    ZeroStream zeros(int64_t{1} << 30);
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
  Fixture() {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("qym-zip-bench-" + std::to_string(random()));
    fs::create_directories(root_);
  }
  fs::path root_, many_, zeros_, two_;
};

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Extracts every entry of `archive` into files under `out`, as a program
// that unpacks an archive does.
void ExtractAll(const fs::path& archive, const fs::path& out) {
  TZipArchive zip;
  zip.FileName = qym::WidePath(archive);
  zip.OpenArchiveMode(TZipArchive::kModeReadDenyWrite);
  const std::u16string base = qym::WidePath(out) + u"\\";
  std::set<std::u16string> folders;
  for (int32_t i = 0; i < zip.FileCount(); ++i) {
    const std::u16string name = zip.Entry(i).Name;
    std::u16string path = base + name;
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
    const std::u16string folder = path.substr(0, path.rfind(u'\\'));
    if (folders.insert(folder).second) qym::WideForceDirectories(folder);
    TUniFileStream file(path, static_cast<uint16_t>(qym::fmCreate));
    zip.ExtractToStream(name, file);
  }
  zip.CloseArchive();
}

void ExtractOurs(benchmark::State& state) {
  const fs::path archive = Fixture::Get().ManyEntries();
  const fs::path out = Fixture::Get().Root() / "out";
  ExtractAll(archive, out);  // warm the heap and the page cache
  for (auto _ : state) {
    fs::remove_all(out);
    const auto start = Clock::now();
    ExtractAll(archive, out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  fs::remove_all(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(archive)));
}

// `command` gets the output folder and the archive.
void ExtractPeer(benchmark::State& state, const std::string& tool,
                 std::string (*command)(const fs::path& out, const fs::path& archive)) {
  if (!HaveTool(tool)) {
    state.SkipWithError((tool + " is not installed").c_str());
    return;
  }
  const fs::path archive = Fixture::Get().ManyEntries();
  const fs::path out = Fixture::Get().Root() / "out";
  const std::string run = command(out, archive) + " >/dev/null 2>&1";
  if (std::system(run.c_str()) != 0) {
    state.SkipWithError((tool + " failed").c_str());
    return;
  }
  for (auto _ : state) {
    fs::remove_all(out);
    const auto start = Clock::now();
    const int status = std::system(run.c_str());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (status != 0) state.SkipWithError((tool + " failed").c_str());
  }
  fs::remove_all(out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(archive)));
}

void Extract7z(benchmark::State& state) {
  ExtractPeer(state, "7z", [](const fs::path& out, const fs::path& archive) {
    return "7z x -y '-o" + out.string() + "' '" + archive.string() + "'";
  });
}

void ExtractUnzip(benchmark::State& state) {
  ExtractPeer(state, "unzip", [](const fs::path& out, const fs::path& archive) {
    return "unzip -q -o -d '" + out.string() + "' '" + archive.string() + "'";
  });
}

// The process's peak resident memory in MB since the last reset.
double PeakRssMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ExtractZerosOurs(benchmark::State& state) {
  const fs::path archive = Fixture::Get().Zeros();
  const fs::path out = Fixture::Get().Root() / "zeros.bin";
  double peak = 0;
  for (auto _ : state) {
    ResetPeakRss();
    TZipArchive zip;
    zip.FileName = qym::WidePath(archive);
    zip.OpenArchiveMode(TZipArchive::kModeReadDenyWrite);
    {
      TUniFileStream file(qym::WidePath(out), static_cast<uint16_t>(qym::fmCreate));
      zip.ExtractToStream(u"zeros.bin", file);
    }
    zip.CloseArchive();
    peak = std::max(peak, PeakRssMb());
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
  state.counters["peak_rss_mb"] = peak;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) << 30);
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
BENCHMARK(ExtractZerosOurs)->Name("zip_extract_zeros/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceFirstOurs)->Name("zip_replace_first/ours")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
