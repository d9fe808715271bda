/*
 * Checks streams that keep one position shared by reads, writes and seeks, over memory, over a
 * caller's bytes and over files. Plain reads and writes may return a short count, while the buffer
 * forms must move every byte asked for or raise. The file tests write through a stream, close it,
 * and then look at the bytes with a standard file reader. The flush tests swap in a recording
 * flush call and put the former one back afterwards. On Linux, device files stand in for disks
 * that refuse writes or flushes.
 */
#include "base/streams.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/base_errors.h"
#include "base/file_system.h"
#include "base/native_path.h"
#include "base/sys_error.h"
#include "base/text_convert.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// Reads without the stream classes, so an error in them cannot cancel itself out in the check. A
// file that does not open also gives an empty string, so existence needs its own check.
std::string ReadBytes(const std::u16string& name) {
  std::ifstream in(NativePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stream that takes at most `limit` bytes in all, as a full disk does.
class FullAfter : public TStream {
 public:
  explicit FullAfter(int64_t limit) : limit_(limit) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    // Reports a short count instead of throwing, which leaves the raising to WriteBuffer. With a
    // limit of 3, a first write of 2 leaves room for 1, so the next write of 2 returns 1.
    const int64_t n = std::min(count, limit_ - written_);
    written_ += n;
    return n;
  }
  // Whatever the offset and origin, the answer is the number of bytes taken so far, and nothing
  // moves.
  int64_t Seek(int64_t, SeekOrigin) override { return written_; }
  void SetSize(int64_t) override {}

 private:
  int64_t limit_;
  int64_t written_ = 0;
};

TEST(MemoryStream, ReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  EXPECT_EQ(m.Position(), 5);
  m.SetPosition(1);
  char buffer[4] = {};
  m.ReadBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "ell");
  // The position is 4 of 5, so Read returns the single byte left and then 0. ReadBuffer treats the
  // same shortage as an error.
  EXPECT_EQ(m.Read(buffer, 4), 1);
  EXPECT_EQ(m.Read(buffer, 4), 0);
  EXPECT_THROW(m.ReadBuffer(buffer, 1), EReadError);
  EXPECT_EQ(m.Seek(-2, SeekOrigin::End), 3);
  // Ten back from 3 would be -7. The seek answers -1 and the position stays at 3.
  EXPECT_EQ(m.Seek(-10, SeekOrigin::Current), -1);
  EXPECT_EQ(m.Position(), 3);
}

TEST(MemoryStream, AGapBeyondTheEndReadsAsZeros) {
  TMemoryStream m;
  m.SetPosition(3);
  m.WriteBuffer("x", 1);
  // The explicit length is needed because the expected text starts with a zero, which would
  // otherwise end it.
  EXPECT_EQ(m.View(), std::string_view("\0\0\0x", 4));
  // The position was 4 after the write. A size of 2 pulls it back to the new end.
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);
}

// Bytes cut off by a smaller size must not come back when the stream grows
// again, by a larger size or by a write after a gap.
TEST(MemoryStream, CutBytesReadAsZerosWhenTheStreamGrowsAgain) {
  TMemoryStream m;
  m.WriteBuffer("abcdefgh", 8);
  // Offsets 2 and 3 held "cd" before the cut, so growing to 4 has to clear them.
  m.SetSize(2);
  m.SetSize(4);
  EXPECT_EQ(m.View(), std::string_view("ab\0\0", 4));
  // The other way to grow: one byte is kept, the write lands at offset 5, and offsets 1 to 4 form
  // the gap that must be zero.
  m.SetSize(1);
  m.SetPosition(5);
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.View(), std::string_view("a\0\0\0\0x", 6));
  m.SetPosition(0);
  char buffer[8] = {};
  EXPECT_EQ(m.Read(buffer, 8), 6);
}

// Many small writes, as record writers make them, give the bytes in order.
TEST(MemoryStream, ManySmallWritesAndRewrites) {
  TMemoryStream m;
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    // Neighbouring bytes differ, so a lost, doubled or swapped write shows up in the final
    // comparison.
    const char c = static_cast<char>('a' + i % 26);
    m.WriteBuffer(&c, 1);
    expected += c;
  }
  m.SetPosition(3);
  // Writing inside the content overwrites it: the position goes from 3 to 6 and the size stays as
  // it was.
  m.WriteBuffer("XYZ", 3);
  expected.replace(3, 3, "XYZ");
  EXPECT_EQ(m.Position(), 6);
  EXPECT_EQ(m.Size(), 10000);
  EXPECT_EQ(m.View(), expected);
}

TEST(Stream, AShortWriteRaises) {
  FullAfter full(3);
  EXPECT_NO_THROW(full.WriteBuffer("ab", 2));
  try {
    // One byte of room is left of the three, so this write comes up short and must raise.
    full.WriteBuffer("cd", 2);
    FAIL() << "a short write looked successful";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
}

TEST(Stream, CopyFromWholeSource) {
  TMemoryStream source;
  std::string big(200000, 'q');
  source.WriteBuffer(big.data(), static_cast<int64_t>(big.size()));
  TMemoryStream target;
  // A count of 0 means the whole source. The source stands at its end after the write, so the copy
  // has to begin from its start by itself.
  EXPECT_EQ(target.CopyFrom(source, 0), 200000);
  EXPECT_EQ(target.View(), big);
}

TEST(ReadOnlyMemoryStream, ReadsTheCallersBytesInPlace) {
  const std::string bytes = "clipboard";
  TReadOnlyMemoryStream m(bytes.data(), bytes.size());
  // The same address proves that the bytes are not copied, so they must outlive the stream.
  EXPECT_EQ(m.Memory(), reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(m.Size(), 9);
  char buffer[9] = {};
  m.ReadBuffer(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "clip");
  EXPECT_EQ(m.Seek(-3, SeekOrigin::End), 6);
  EXPECT_EQ(m.Read(buffer, 9), 3);
  EXPECT_EQ(std::string(buffer, 3), "ard");
  EXPECT_THROW(m.ReadBuffer(buffer, 1), EReadError);
  // The last read left the position at 9, so this target is -1, before the start, and the seek is
  // refused.
  EXPECT_EQ(m.Seek(-10, SeekOrigin::Current), -1);
  EXPECT_EQ(m.Position(), 9);
  // Beyond the end: allowed, and nothing is there to read.
  EXPECT_EQ(m.Seek(5, SeekOrigin::End), 14);
  EXPECT_EQ(m.Read(buffer, 1), 0);
  m.SetPosition(0);
  TMemoryStream copy;
  EXPECT_EQ(copy.CopyFrom(m, 0), 9);
  EXPECT_EQ(copy.View(), bytes);
}

TEST(ReadOnlyMemoryStream, WritingAndResizingRaiseAndChangeNothing) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  TReadOnlyMemoryStream m{std::span<const uint8_t>(bytes)};
  m.SetPosition(1);
  // Passes only if the action raises EStreamError with exactly this text. The size, position and
  // bytes are compared after all the attempts.
  const auto refused = [](auto action) {
    try {
      action();
      ADD_FAILURE() << "a read-only stream took a change";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), "Can't write to a read-only resource stream");
    }
  };
  // Write itself raises here instead of returning 0, so a caller that ignores the count still
  // notices.
  refused([&] { m.Write("x", 1); });
  refused([&] { m.WriteBuffer("x", 1); });
  refused([&] { m.SetSize(1); });
  EXPECT_EQ(m.Size(), 3);
  EXPECT_EQ(m.Position(), 1);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

class FileStreams : public testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(FileStreams, CreateWriteReopenRead) {
  // A name outside ASCII also tests the conversion to the system's form of the name.
  const auto name = temp_.File(u"\u65E5\u672C.bin");
  {
    // The inner scope closes the writer, so the reopening below, which denies other writers, meets
    // no open handle.
    TUniFileStream f(name, fmCreate);
    f.WriteBuffer("abcdef", 6);
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
  }
  TUniFileStream f(name, fmOpenRead | fmShareDenyWrite);
  char buffer[8] = {};
  EXPECT_EQ(f.Read(buffer, 8), 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(f.Seek(1, SeekOrigin::Beginning), 1);
  f.ReadBuffer(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST_F(FileStreams, CreateTruncatesAnExistingFile) {
  const auto name = temp_.File(u"t.bin");
  { TUniFileStream(name, fmCreate).WriteBuffer("long content", 12); }
  { TUniFileStream(name, fmCreate).WriteBuffer("s", 1); }
  // Without truncation the file would hold "song content", the new byte laid over the old text.
  EXPECT_EQ(ReadBytes(name), "s");
}

TEST_F(FileStreams, OpeningAMissingFileRaisesWithTheFullPath) {
  // The folder "sub" does not exist. The message must show the path with "sub\.." resolved away,
  // as the expected text below has it.
  const auto name = temp_.File(u"sub\\..\\missing.txt");
  try {
    TUniFileStream f(name, fmOpenRead | fmShareDenyWrite);
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    const std::string expected = "Cannot open file \"" + WideStringToUTF8(temp_.File(u"missing.txt")) + "\". ";
    // Only the beginning is compared, since the system's own text follows and differs between
    // platforms.
    EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
#ifdef _WIN32
    EXPECT_GT(std::string(e.what()).size(), expected.size()) << "the system's text follows";
    EXPECT_EQ(std::string(e.what()).find("Unspecified"), std::string::npos) << e.what();
#else
    // The portable build has no message tables: the code stands in.
    EXPECT_NE(std::string(e.what()).find("error (2) from system."), std::string::npos) << e.what();
#endif
  }
}

TEST_F(FileStreams, CreatingAFileHeldOpenRaises) {
  const auto name = temp_.File(u"held.bin");
  // This stream stays open to the end of the test, so the second creation meets a file in use.
  TUniFileStream holder(name, fmCreate);
  try {
    TUniFileStream second(name, fmCreate);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"", 0), 0u) << e.what();
  }
}

TEST_F(FileStreams, CreatingInAMissingFolderRaises) {
  EXPECT_THROW(TUniFileStream(temp_.File(u"no\\such\\x.bin"), fmCreate), EFCreateError);
}

TEST_F(FileStreams, AFolderCannotBeOpenedAsAFile) {
  // A plain read-only open of a folder succeeds on POSIX systems, so the open call alone cannot be
  // relied on to refuse it.
  EXPECT_THROW(TUniFileStream(temp_.Path(), fmOpenRead), EFOpenError);
}

TEST_F(FileStreams, EmptyMemoryStreamSavesAnEmptyFile) {
  const auto name = temp_.File(u"empty.bin");
  TUniMemoryStream m;
  m.SaveToFile(name);
  // Needed beside the next check, because ReadBytes gives the same empty string for a missing
  // file.
  EXPECT_TRUE(std::filesystem::exists(NativePath(name)));
  EXPECT_EQ(ReadBytes(name), "");
  TUniMemoryStream loaded;
  // Old content must go even when the file has no bytes to put in its place.
  loaded.WriteBuffer("old", 3);
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Size(), 0);
}

TEST_F(FileStreams, MemoryStreamRoundTrip) {
  const auto name = temp_.File(u"m.bin");
  TUniMemoryStream m;
  // A zero, a control byte and FF show that nothing is treated as text. The length is given
  // because the first zero would end the literal.
  const std::string bytes("\0\x01\xFFzz", 5);
  m.WriteBuffer(bytes.data(), 5);
  m.SaveToFile(name);
  TUniMemoryStream loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.View(), bytes);
  EXPECT_EQ(loaded.Position(), 0);
}

TEST_F(FileStreams, LoadFromAMissingFileKeepsTheContent) {
  TUniMemoryStream m;
  m.WriteBuffer("keep", 4);
  // The open has to fail before the old content is dropped.
  EXPECT_THROW(m.LoadFromFile(temp_.File(u"missing")), EFOpenError);
  EXPECT_EQ(m.View(), "keep");
}

// The flush call in place of the system's: it notes each flush with the
// size the file has on the disk at that moment, then makes the system's
// call, or fails as a disk that cannot keep data does.
struct FlushRecorder {
  // A system error code (an input/output error, access denied on Windows).
  static constexpr int kFlushError = 5;
  // Call receives nothing but a handle, so the file name, the notes and the failure switch have to
  // be static.
  static inline std::u16string file;
  static inline std::vector<int64_t> sizesSeen;
  static inline FileHandle handle = kInvalidFileHandle;
  static inline bool fail = false;

  static bool Call(FileHandle h) {
    handle = h;
    // The size is asked by name, so bytes still held back inside the stream would not count. It is
    // noted before the failure branch, so failed flushes are recorded too.
    sizesSeen.push_back(WideFileSize(file));
    if (fail) {
      // The code must be set before returning false, because the stream's message takes its cause
      // from it.
      SetLastOSError(kFlushError);
      return false;
    }
    return SystemFileFlush(h);
  }
};

class FlushCall : public FileStreams {
 protected:
  void SetUp() override {
    FlushRecorder::file = temp_.File(u"flushed.bin");
    // Static fields outlive a test, so notes and a failure switch left by an earlier one are
    // cleared here.
    FlushRecorder::sizesSeen.clear();
    FlushRecorder::fail = false;
    previous_ = SetFileFlushCall(&FlushRecorder::Call);
  }
  // Without this, later tests would still flush through the recorder.
  void TearDown() override { SetFileFlushCall(previous_); }

 private:
  TFileFlushCall previous_ = nullptr;
};

TEST_F(FlushCall, FlushingPutsTheWrittenBytesOnTheDisk) {
  const auto name = FlushRecorder::file;
  {
    TUniFileStream f(name, fmCreate);
    f.WriteBuffer("durable", 7);
    EXPECT_NO_THROW(f.FlushToDisk());
    EXPECT_EQ(f.FileName(), name);
    EXPECT_EQ(f.Size(), 7);
    f.WriteBuffer("!", 1);
    EXPECT_NO_THROW(f.FlushToDisk()) << "a flush may follow further writes";
    // Each flush reached the system with the stream's file and everything
    // written before it.
    EXPECT_EQ(FlushRecorder::sizesSeen, (std::vector<int64_t>{7, 8}));
    EXPECT_NE(FlushRecorder::handle, kInvalidFileHandle);
  }
  EXPECT_EQ(ReadBytes(name), "durable!");
}

TEST_F(FlushCall, AFailedFlushRaisesWithTheFileAndTheSystemsCause) {
  TUniFileStream f(FlushRecorder::file, fmCreate);
  f.WriteBuffer("lost?", 5);
  // Switched on after creating and writing, so the flush is the one step that fails.
  FlushRecorder::fail = true;
  try {
    f.FlushToDisk();
    FAIL() << "a failed flush must raise";
  } catch (const EWriteError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Cannot flush file \"", 0), 0u) << text;
    EXPECT_NE(text.find("flushed.bin\". "), std::string::npos) << text;
    EXPECT_NE(text.find(WideStringToUTF8(WideSysErrorMessage(FlushRecorder::kFlushError))), std::string::npos) << text;
  }
  // A single entry of 5 shows that the bytes had reached the file and that the failed flush was
  // not tried again.
  EXPECT_EQ(FlushRecorder::sizesSeen, std::vector<int64_t>{5});
}

#ifdef __linux__
// A device that cannot keep data refuses the flush, and the stream says so.
TEST(FileStreamsOnADevice, AFlushThatFailsRaisesWithTheName) {
  // The name is written with backslashes and reaches the device through path conversion, yet the
  // error quotes it as given. The device is opened for writing, not created.
  TUniFileStream f(u"\\dev\\null", fmOpenWrite | fmShareDenyNone);
  f.WriteBuffer("x", 1);
  try {
    f.FlushToDisk();
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot flush file \"\\dev\\null\". ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(FileFlush(kInvalidFileHandle));
}

// /dev/full refuses every write as a full disk does.
TEST(FileStreamsOnAFullDisk, WritingRaises) {
  TUniFileStream f(u"\\dev\\full", fmOpenWrite | fmShareDenyNone);
  // The error must come from the write itself, so the stream cannot hold the byte back until it
  // closes.
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
  TUniMemoryStream m;
  m.WriteBuffer("data", 4);
  EXPECT_THROW(m.SaveToFile(u"\\dev\\full"), EWriteError);
}
#endif

}  // namespace
}  // namespace qym
