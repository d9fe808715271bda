// An entry of several chunks is deflated on several threads: the entry is
// one deflate stream that plain zlib inflates, its bytes do not depend on
// the number of threads, and a cancel, a full disk or a failing source
// leaves no thread behind.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "archive_test_util.h"
#include "zip/chunk_deflater.h"
#include "zip/compression_tables.h"
#include "zip/crc32.h"

namespace qym::zip {
namespace {

using namespace testing_util;

constexpr size_t kChunk = 524288;  // the default mode's chunk
const int kThreadCounts[] = {1, 2, 7};

// The threads of this process (Linux lists them in /proc).
size_t ThreadsNow() {
  std::error_code error;
  size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++n;
  return n;
}

// `total` bytes of one random block of `period` bytes over and over.
std::vector<uint8_t> Repeating(size_t total, size_t period) {
  const std::vector<uint8_t> block = Pattern(period, 9);
  std::vector<uint8_t> v(total);
  for (size_t i = 0; i < total; ++i) v[i] = block[i % period];
  return v;
}

struct EntryCase {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<EntryCase> EntryCases() {
  return {
      {"empty", {}},
      {"one byte", {'q'}},
      {"one chunk", SampleText(kChunk / 60)},
      {"exactly one chunk", Pattern(kChunk, 3)},
      {"one chunk and one byte", SampleText(kChunk / 40, 5)},
      {"many chunks", SampleText(kChunk * 5 / 40, 6)},
      {"data that does not compress", Pattern(kChunk * 3 + 777, 7)},
      {"a block repeated across the chunks", Repeating(kChunk * 4 + 100, 20000)},
  };
}

struct Written {
  std::vector<uint8_t> archive;
  size_t maxThreads = 0;  // the most threads the process had while it was written
};

// The archive of one entry "e.bin" with `data`, deflated at the default
// mode by `threads` threads; with a password, encrypted with AES.
Written WriteEntry(const std::vector<uint8_t>& data, int threads, const std::string& password = "") {
  Written written;
  FixedSalt salts;
  TMemoryStream target;
  BytesStream source(data);
  TZipArchive zip;
  zip.Salts = &salts;
  zip.DeflateThreads = threads;
  zip.OpenArchiveStream(target, true);
  if (!password.empty()) {
    zip.SetPassword(password);
    zip.EncryptionMethod = TZACryptoAlgorithm::caAES_256;
  }
  zip.OnFileProgress = [&](TZABaseArchiver&, const std::u16string&, double, TZAProcessOperation, TZAProgressPhase,
                           bool&) { written.maxThreads = std::max(written.maxThreads, ThreadsNow()); };
  zip.BeginUpdate();
  zip.AddFromStream(u"e.bin", source, false, 0, 0, 0x20, 0);
  zip.EndUpdate();
  zip.CloseArchive();
  written.archive = StreamBytes(target);
  return written;
}

uint32_t Le(const std::vector<uint8_t>& v, size_t at, int bytes) {
  uint32_t x = 0;
  for (int i = bytes - 1; i >= 0; --i) x = x << 8 | v[at + size_t(i)];
  return x;
}

// The entry's data as plain zlib inflates them from the local header; an
// empty result and a failure note when they are not one whole stream.
std::vector<uint8_t> ZlibInflate(const std::vector<uint8_t>& archive, std::string& failure) {
  const size_t start = 30 + Le(archive, 26, 2) + Le(archive, 28, 2);
  const uint32_t packed = Le(archive, 18, 4), size = Le(archive, 22, 4);
  std::vector<uint8_t> out(size + 1);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(archive.data() + start);
  z.avail_in = packed;
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  if (result != Z_STREAM_END) failure = "inflate returned " + std::to_string(result);
  if (z.avail_in != 0) failure += " and left " + std::to_string(z.avail_in) + " bytes";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(ChunkedDeflate, EveryEntryComesBackWholeAndTheSameForAnyNumberOfThreads) {
  for (const EntryCase& c : EntryCases()) {
    const uint32_t crc = Crc32Update(0xFFFFFFFF, c.data.data(), c.data.size()) ^ 0xFFFFFFFF;
    std::vector<uint8_t> first, firstEncrypted;
    for (int threads : kThreadCounts) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      const std::vector<uint8_t> archive = WriteEntry(c.data, threads).archive;
      EXPECT_EQ(Le(archive, 14, 4), crc);
      EXPECT_EQ(Le(archive, 8, 2), c.data.empty() ? 0u : 8u);  // deflated unless empty
      if (!c.data.empty()) {
        std::string failure;
        EXPECT_TRUE(ZlibInflate(archive, failure) == c.data) << failure;
        EXPECT_EQ(failure, "");
      }
      BytesStream stream(archive);
      TZipArchive reader;
      reader.OpenArchiveStream(stream, false);
      const std::string back = reader.ExtractToString(u"e.bin");
      EXPECT_TRUE(back == std::string(c.data.begin(), c.data.end())) << back.size() << " bytes back";

      const std::vector<uint8_t> encrypted = WriteEntry(c.data, threads, "secret").archive;
      BytesStream encryptedStream(encrypted);
      TZipArchive encryptedReader;
      encryptedReader.OpenArchiveStream(encryptedStream, false);
      encryptedReader.SetPassword("secret");
      EXPECT_TRUE(encryptedReader.ExtractToString(u"e.bin") == back);

      if (first.empty()) {
        first = archive;
        firstEncrypted = encrypted;
      } else {
        EXPECT_TRUE(archive == first) << "the bytes differ from those of one thread";
        EXPECT_TRUE(encrypted == firstEncrypted) << "the encrypted bytes differ from those of one thread";
      }
    }
  }
}

// A chunk's deflater starts with the input before it: a block that
// repeats across the chunks is stored once, not once a chunk.
TEST(ChunkedDeflate, AChunkFindsItsMatchesInTheChunkBefore) {
  const size_t period = 20000, chunks = 6;
  const std::vector<uint8_t> data = Repeating(kChunk * chunks, period);
  const std::vector<uint8_t> archive = WriteEntry(data, 3).archive;
  const uint32_t packed = Le(archive, 18, 4);
  EXPECT_LT(packed, period + chunks * (period / 2)) << "deflated to " << packed;
}

// An entry of one chunk is one deflate stream, as zlib gives it at the
// mode's level.
TEST(ChunkedDeflate, AnEntryOfOneChunkIsZlibsOwnStream) {
  const std::vector<uint8_t> data = SampleText(kChunk / 60);
  ASSERT_LE(data.size(), kChunk);
  z_stream z{};
  deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> expected(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = expected.data();
  z.avail_out = static_cast<uInt>(expected.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  expected.resize(z.total_out);
  deflateEnd(&z);
  const std::vector<uint8_t> archive = WriteEntry(data, 4).archive;
  const size_t start = 30 + Le(archive, 26, 2) + Le(archive, 28, 2);
  ASSERT_EQ(Le(archive, 18, 4), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), archive.begin() + static_cast<ptrdiff_t>(start)));
}

TEST(ChunkedDeflate, TheThreadsAreBounded) {
  const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  struct Case {
    int requested;
    int64_t chunks;
    int threads;
  } cases[] = {
      {0, 1000, std::min(processors, 16)},  // one a processor
      {0, 1, 1},                            // never more than the chunks
      {5, 3, 3},
      {3, 100, 3},
      {-2, 100, std::min(processors, 16)},
      {1000, 1000, 16},  // a bound on memory
  };
  for (const Case& c : cases)
    EXPECT_EQ(TChunkDeflater::ThreadsFor(c.requested, c.chunks), c.threads) << c.requested << " for " << c.chunks;
}

enum class Cipher { None, Aes, Classic };

// The archive of one entry "doc" with `data` at the default mode, added
// by `add`, with the salts and the date fixed.
std::vector<uint8_t> ArchiveOf(Cipher cipher, const std::function<void(TZipArchive&)>& add) {
  FixedSalt salts;
  TMemoryStream target;
  TZipArchive zip;
  zip.Salts = &salts;
  zip.OpenArchiveStream(target, true);
  if (cipher != Cipher::None) {
    zip.SetPassword("secret");
    zip.EncryptionMethod = cipher == Cipher::Aes ? TZACryptoAlgorithm::caAES_128 : TZACryptoAlgorithm::caPkzipClassic;
  }
  zip.BeginUpdate();
  add(zip);
  zip.EndUpdate();
  zip.CloseArchive();
  return StreamBytes(target);
}

// A document deflated while it is written, however it grows and on any
// number of threads, makes the archive that the archive makes of the whole
// document itself.
TEST(DeflateAhead, TheArchiveIsTheOneMadeOfTheWholeDocument) {
  const struct {
    const char* name;
    std::vector<uint8_t> data;
  } documents[] = {
      {"less than a chunk", SampleText(kChunk / 80)},
      {"one chunk and one byte", Pattern(kChunk + 1, 4)},
      {"three whole chunks", SampleText(kChunk * 3 / 40, 8)},
      {"many chunks", SampleText(kChunk * 6 / 40, 12)},
  };
  // How much the document grows between two looks at it (0: no look
  // before it is complete).
  const size_t steps[] = {0, 997, 40000, kChunk * 100};
  for (const auto& d : documents) {
    const std::string_view text(reinterpret_cast<const char*>(d.data.data()), d.data.size());
    for (Cipher cipher : {Cipher::None, Cipher::Aes, Cipher::Classic}) {
      const std::vector<uint8_t> expected = ArchiveOf(cipher, [&](TZipArchive& zip) {
        BytesStream source(d.data);
        zip.AddFromStream(u"doc", source, true, 0, 0, 0x20, 0);
      });
      for (size_t step : steps)
        for (int threads : kThreadCounts) {
          SCOPED_TRACE(std::string(d.name) + ", cipher " + std::to_string(int(cipher)) + ", steps of " +
                       std::to_string(step) + ", " + std::to_string(threads) + " threads");
          TDeflateAhead ahead(1, threads);
          for (size_t at = step; step > 0 && at < text.size(); at += step) ahead.Grown(text.substr(0, at));
          ahead.Finish(text);
          EXPECT_EQ(ahead.Size(), int64_t(text.size()));
          TReadOnlyMemoryStream deflated(ahead.Deflated().data(), ahead.Deflated().size());
          const std::vector<uint8_t> archive = ArchiveOf(cipher, [&](TZipArchive& zip) {
            zip.AddDeflatedStream(u"doc", deflated, ahead.Size(), ahead.Crc(), 0x20, 0);
          });
          EXPECT_TRUE(archive == expected) << archive.size() << " bytes, not " << expected.size();
        }
    }
  }
}

TEST(DeflateAhead, ADocumentLeftUnfinishedLeavesNoThread) {
  const size_t before = ThreadsNow();
  const std::vector<uint8_t> data = Pattern(kChunk * 12, 5);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  size_t during = 0;
  {
    TDeflateAhead ahead(1, 4);
    ahead.Grown(text);
    EXPECT_TRUE(ahead.Started());
    during = ThreadsNow();
  }
  EXPECT_GT(during, before);
  EXPECT_EQ(ThreadsNow(), before);
}

// What an entry of many chunks leaves when it ends early at chunk k: a
// cancel from the progress, a full disk, a source that fails.
class ChunkedDeflateEndsEarly : public ::testing::TestWithParam<int> {
 protected:
  // Eight chunks that do not compress: a piece is about a chunk long.
  void SetUp() override {
    data_ = Pattern(kChunk * 8, 11);
    threadsBefore_ = ThreadsNow();
  }
  TMemoryStream target_;
  std::vector<uint8_t> data_;
  size_t threadsBefore_ = 0;
};

TEST_P(ChunkedDeflateEndsEarly, ACancelAtChunkKLeavesTheArchiveAndNoThread) {
  const int k = GetParam();
  TZipArchive zip;
  zip.DeflateThreads = 4;
  zip.OpenArchiveStream(target_, true);
  const std::vector<uint8_t> empty = StreamBytes(target_);
  int calls = 0;
  size_t most = 0;
  zip.OnFileProgress = [&](TZABaseArchiver&, const std::u16string&, double, TZAProcessOperation,
                           TZAProgressPhase phase, bool& cancel) {
    if (phase != TZAProgressPhase::ppProcess) return;
    most = std::max(most, ThreadsNow());
    cancel = calls++ == k;
  };
  BytesStream source(data_);
  zip.BeginUpdate();
  zip.AddFromStream(u"e.bin", source, false, 0, 0, 0x20, 0);
  zip.EndUpdate();
  EXPECT_EQ(calls, k + 1);
  EXPECT_EQ(zip.FileCount(), 0);
  EXPECT_TRUE(StreamBytes(target_) == empty) << "the archive changed";
  EXPECT_GT(most, threadsBefore_) << "no thread deflated";
  EXPECT_EQ(ThreadsNow(), threadsBefore_);
}

TEST_P(ChunkedDeflateEndsEarly, AFullDiskAtChunkKRaisesItsErrorAndLeavesNoThread) {
  const int k = GetParam();
  // Room for the pieces of k chunks and half of the next.
  int64_t capacity = 100 + int64_t(kChunk) * k + int64_t(kChunk / 2);
  LimitedStream disk(target_, capacity);
  TZipArchive zip;
  zip.DeflateThreads = 4;
  zip.OpenArchiveStream(disk, true);
  BytesStream source(data_);
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"e.bin", source, false, 0, 0, 0x20, 0); }), 46);
  EXPECT_EQ(ThreadsNow(), threadsBefore_);
  // With room the same archive takes the entry.
  capacity = -1;
  zip.AddFromStream(u"e.bin", source, false, 0, 0, 0x20, 0);
  EXPECT_TRUE(zip.ExtractToString(u"e.bin") == std::string(data_.begin(), data_.end()));
}

TEST_P(ChunkedDeflateEndsEarly, ASourceThatFailsAtChunkKPassesItsErrorOnAndLeavesNoThread) {
  const int k = GetParam();
  TZipArchive zip;
  zip.DeflateThreads = 4;
  zip.OpenArchiveStream(target_, true);
  FailingSource source(data_, k);
  try {
    zip.AddFromStream(u"e.bin", source, false, 0, 0, 0x20, 0);
    FAIL() << "no error";
  } catch (const EZAException& e) {
    FAIL() << "the source's own error was replaced by " << e.Code;
  } catch (const qym::Error& e) {
    EXPECT_STREQ(e.what(), "source failed");
  }
  EXPECT_EQ(ThreadsNow(), threadsBefore_);
  EXPECT_EQ(zip.FileCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(AtChunk, ChunkedDeflateEndsEarly, ::testing::Values(0, 1, 3, 7),
                         [](const ::testing::TestParamInfo<int>& info) { return "Chunk" + std::to_string(info.param); });

}  // namespace
}  // namespace qym::zip
