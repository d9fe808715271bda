/*
 * Exercises the streams the archiver reads and writes through, in memory, on disk and discarding,
 * and then the options and compression tables. The stream tests look mostly at the edges: seeking
 * past the end, short reads, shrinking below the current position, and access that the open mode
 * does not grant. The file tests share a fixture that gives each of them an empty folder and
 * deletes it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "zip/compression_tables.h"
#include "zip/za_file_stream.h"
#include "zip/za_options.h"
#include "zip/za_stream.h"
#include "zip_test_util.h"

namespace qym::zip {
namespace {

namespace fs = std::filesystem;
using namespace testing_util;

TEST(MemoryStreamTest, ReadsWritesSeeksAndGrows) {
  MemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  // Seeking past the end is allowed and does not change the size. The write that follows does: 10
  // + 1 = 11 bytes, with positions 6 to 9 as the gap.
  s.Seek(10, SeekOrigin::Begin);
  s.WriteBuffer("z", 1);  // past the end: the gap is zeros
  EXPECT_EQ(s.Size(), 11);
  EXPECT_EQ(s.Bytes()[7], 0);
  s.SetPosition(2);
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  // One before the end is position 10, so the request for 4 bytes gets only the "z". Read reports
  // such a short count, while ReadBuffer throws when it cannot deliver everything asked for.
  s.Seek(-1, SeekOrigin::End);
  EXPECT_EQ(s.Read(buf, 4), 1u);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
  // The position was 11 and is pulled back to the new end, so later writes leave no gap.
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  MemoryStream copy;
  // A count of 0 means the whole source from its beginning. The source stands at its end here, so
  // copying from the current position would yield nothing.
  EXPECT_EQ(copy.CopyFrom(s, 0), 3);
  EXPECT_EQ(copy.Bytes(), Bytes("abc"));
}

TEST(NullStreamTest, StoresNothingAndReportsSuccess) {
  TNullStream s;
  uint8_t buf[3] = {7, 7, 7};
  EXPECT_EQ(s.Write(buf, 3), 3u);
  // The count claims success though nothing is delivered, so callers must not take the buffer for
  // data read.
  EXPECT_EQ(s.Read(buf, 3), 3u);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(s.Seek(100, SeekOrigin::Begin), 0);
  s.SetSize(50);
  EXPECT_EQ(s.Size(), 0);
}

// GoogleTest builds a new object for each test, so a folder belongs to one test only.
class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("qym_zip_stream_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  // Runs after a failed assertion too. The tests close their streams in inner scopes, so no file
  // is still open here.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileStreamTest, CreateTruncatesAndOpenModesGiveTheirAccess) {
  const std::u16string name = (dir_ / "a.bin").u16string();
  {
    TUniFileStream s(name, fmCreate);
    s.WriteBuffer("hello world", 11);
    // Cuts "hello world" to its first five bytes. The next block reads them back through a new
    // stream, which shows that the cut reached the file.
    s.SetSize(5);
    EXPECT_EQ(s.Size(), 5);
  }
  {
    // The mode joins an access value and a sharing value in one number.
    TUniFileStream s(name, fmOpenRead | fmShareDenyWrite);
    char buf[16];
    EXPECT_EQ(s.Read(buf, 16), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Writing without the right to do so returns 0 and does not throw.
    EXPECT_EQ(s.Write("x", 1), 0u);  // read-only
  }
  {
    TUniFileStream s(name, fmOpenReadWrite | fmShareDenyNone);
    // Opening for reading and writing keeps the contents, so the added byte makes 5 + 1 = 6.
    s.Seek(0, SeekOrigin::End);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 6);
  }
  {
    TUniFileStream s(name, fmCreate);  // truncates
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST_F(FileStreamTest, MissingFileRaisesOpenErrorWithItsName) {
  const std::u16string name = (dir_ / "missing.zip").u16string();
  try {
    TUniFileStream s(name, fmOpenRead);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    const std::string what = e.what();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(what.rfind("Cannot open file \"", 0), 0u) << what;
    // The name is followed by the closing quote, a full stop and a space, after which the system's
    // reason has its place.
    EXPECT_NE(what.find("missing.zip\". "), std::string::npos) << what;
  }
  // Creating a file does not create missing folders on the way, and it fails with a different
  // exception type than opening.
  EXPECT_THROW(TUniFileStream((dir_ / "no" / "such" / "x").u16string(), fmCreate), EFCreateError);
  // On POSIX systems 2 is ENOENT, and this is its text.
  EXPECT_EQ(WideStringToUTF8(SystemErrorText(2)), "No such file or directory");
}

TEST(ZipOptions, DefaultsAndVolumeSizes) {
  TZAOptions o;
  EXPECT_EQ(o.StorePath, TZAStorePathMode::spRelativePath);
  EXPECT_EQ(o.ShareMode, TZAFileShareMode::smShareDenyNone);
  EXPECT_EQ(o.OverwriteMode, TZAOverwriteMode::omAlways);
  EXPECT_EQ(o.SearchAttr, 10431u);
  EXPECT_TRUE(o.OEMFileNames);
  TZAOptions other;
  other.Recurse = false;
  o.Assign(other);
  EXPECT_FALSE(o.Recurse);

  TZASpanningOptions s;
  s.SetCustomVolumeSize(1000);
  EXPECT_EQ(s.CustomVolumeSize(), 65536);
  TZAVolumeNumberInfo first;
  first.SetFirst(true);
  s.VolumeSize = TZAVolumeSize::vs1_44MB;
  EXPECT_EQ(s.VolumeSizeFor(first), 1457664);
  // Until this line the first volume had no size of its own and took the general one, 1457664.
  s.FirstVolumeSize = 5000;
  EXPECT_EQ(s.VolumeSizeFor(first), 5000);
  TZAVolumeNumberInfo third;
  third.SetNumber(2);
  s.VolumeSize = TZAVolumeSize::vsCustom;
  EXPECT_EQ(s.VolumeSizeFor(third), 65536);
  // The value needs more than 32 bits, hence the long long literal.
  EXPECT_EQ(VolumeSizeBytes(TZAVolumeSize::vs4700MB, 0), 4928307200LL);
  EXPECT_EQ(VolumeSizeBytes(TZAVolumeSize::vsAutoDetect, 0), -1);
}

TEST(ZipOptions, VolumeNumbers) {
  TZAVolumeNumberInfo a, b;
  EXPECT_EQ(a.VolumeKind, TZAVolumeNumberInfo::vkUnset);
  EXPECT_TRUE(a.SameVolume(b));  // both unset
  // Being last is a kind of its own: unlike b, which is still unset, this volume now has one, so
  // the two differ.
  a.SetLast(true);
  EXPECT_TRUE(a.IsLast());
  EXPECT_FALSE(a.SameVolume(b));
  b.LastVolumeNumber = 4;
  b.SetNumber(4);
  EXPECT_TRUE(b.IsLast());
  EXPECT_TRUE(a.SameVolume(b));
  TZAVolumeNumberInfo c, d;
  c.SetNumber(3);
  d.SetNumber(3);
  EXPECT_TRUE(c.SameVolume(d));
  d.SetNumber(1);
  EXPECT_FALSE(c.SameVolume(d));
}

TEST(CompressionTables, ModesLevelsChunksAndHeaders) {
  // The list has one entry for each mode from 0 to 9, matching the loop below.
  const int chunkSizes[10] = {1048576, 524288, 524288, 524288, 1048576, 1048576, 1048576, 1572864, 1572864, 1572864};
  for (int m = 0; m <= 9; ++m) EXPECT_EQ(ChunkSizeForMode(m), static_cast<uint32_t>(chunkSizes[m])) << m;
  EXPECT_EQ(LevelOfMode(0), TZACompressionLevel::clNone);
  EXPECT_EQ(LevelOfMode(3), TZACompressionLevel::clFastest);
  EXPECT_EQ(LevelOfMode(4), TZACompressionLevel::clNormal);
  EXPECT_EQ(LevelOfMode(9), TZACompressionLevel::clMax);
  EXPECT_EQ(ModeOfLevel(TZACompressionLevel::clNormal), 6);
  EXPECT_EQ(ModeOfLevel(TZACompressionLevel::clNone), 0);
  using H = std::array<uint8_t, 2>;
  // Read as one big-endian number, a zlib header must be a multiple of 31: 0x7801 is 30721, which
  // is 31 * 991. Changing one of the second bytes alone would break that rule.
  EXPECT_EQ(ZlibHeaderForMode(1), (H{0x78, 0x01}));
  EXPECT_EQ(ZlibHeaderForMode(4), (H{0x78, 0x5E}));
  EXPECT_EQ(ZlibHeaderForMode(6), (H{0x78, 0x9C}));
  EXPECT_EQ(ZlibHeaderForMode(0), (H{0x78, 0xDA}));
  EXPECT_EQ(ZlibHeaderForMode(9), (H{0x78, 0xDA}));
}

}  // namespace
}  // namespace qym::zip
