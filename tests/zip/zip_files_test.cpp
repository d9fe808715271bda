// Entries whose content is a file on disk, the removal of moved sources
// after the commit, and the component's own folder search, file age and
// attributes.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <ctime>

#include "archive_test_util.h"
#include "base/native_path.h"
#include "support/temp_folder.h"
#include "zip/za_file_ops.h"
#include "zip/za_files.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

// The archive component with its file entries in reach.
class FileArchive : public TZipArchive {
 public:
  using TZABaseArchiver::AddFile;
};

struct Failure {
  std::u16string name;
  int code;
};

class FileEntries : public testing::Test {
 protected:
  void SetUp() override {
    // Entry names are made relative to this folder: its file sub/a.txt becomes the entry
    // "sub/a.txt".
    zip_.BaseDir = folder_.Path();
    zip_.FileName = folder_.File(u"out.zip");
    zip_.Disks = &disks_;
    // Each failure is noted with its name and code and then answered with answer_. A test changes
    // that member to choose between ignoring, retrying and aborting.
    zip_.OnProcessFileFailure = [this](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation, int code, int,
                                       const std::u16string&, TZAAction& action) {
      failures_.push_back({name, code});
      action = answer_;
    };
  }
  std::u16string Write(const std::string& name, const std::string& content) {
    fs::create_directories((folder_.Native() / name).parent_path());
    WriteFileBytes(folder_.Native() / name, Bytes(content));
    return WidePath(folder_.Native() / name);
  }
  bool Exists(const std::string& name) const { return fs::exists(folder_.Native() / name); }

  TempFolder folder_;
  FileArchive zip_;
  FakeDisks disks_;
  std::vector<Failure> failures_;
  TZAAction answer_ = TZAAction::fxaIgnore;
};

TEST_F(FileEntries, AreReadAtTheCommitUnderTheirRelativeNameAndDate) {
  const std::u16string a = Write("sub/a.txt", "alpha");
  const std::u16string b = Write("b.txt", "bravo");
  zip_.OpenArchive();
  zip_.BeginUpdate();
  zip_.AddFile(a);
  zip_.AddFile(b);
  // The file changes after it was queued and before EndUpdate. The entry has to carry the new
  // text, which shows that AddFile does not read the content.
  Write("b.txt", "bravo, changed before the commit");
  zip_.EndUpdate();
  ASSERT_EQ(zip_.FileCount(), 2);
  EXPECT_EQ(zip_.Entry(0).Name, u"sub/a.txt");
  EXPECT_EQ(zip_.ExtractToString(u"sub/a.txt"), "alpha");
  const int32_t age = FileAge(a);
  // FileAge gives -1 on failure, so this check keeps a failed call from being compared as a date.
  // A valid age has the DOS date in its upper 16 bits and the time in the lower ones.
  ASSERT_GT(age, 0);
  EXPECT_EQ(uint32_t{zip_.Entry(0).Date} << 16 | zip_.Entry(0).Time, static_cast<uint32_t>(age));
  // The file is read when the commit writes it, whole.
  EXPECT_EQ(zip_.ExtractToString(u"b.txt"), "bravo, changed before the commit");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(FileEntries, AMissingOrOverlongSourceIsReportedWithItsCode) {
  const std::u16string kept = Write("kept.txt", "kept");
  // A missing file is reported with code 33 and a name of 260 characters with 61. With fxaIgnore
  // the commit leaves both out and goes on to the next source.
  const std::u16string missing = folder_.File(u"missing.txt");
  const std::u16string overlong = folder_.File(std::u16string(260, u'x'));
  zip_.OpenArchive();
  zip_.BeginUpdate();
  zip_.AddFile(missing);
  zip_.AddFile(overlong);
  zip_.AddFile(kept);
  zip_.EndUpdate();
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].code, 33);
  EXPECT_EQ(failures_[0].name, missing);
  EXPECT_EQ(failures_[1].code, 61);
  // The failed entries were ignored: only the good one is in the archive.
  ASSERT_EQ(zip_.FileCount(), 1);
  EXPECT_EQ(zip_.ExtractToString(u"kept.txt"), "kept");
}

TEST_F(FileEntries, WithoutAHandlerAFailedSourceStopsTheCommit) {
  zip_.OnProcessFileFailure = nullptr;
  const std::u16string kept = Write("kept.txt", "kept");
  zip_.OpenArchive();
  BytesStream first(Bytes("first"));
  zip_.AddFromStream(u"first.txt", first);
  const std::vector<uint8_t> before = ReadFileBytes(folder_.Native() / "out.zip");
  zip_.BeginUpdate();
  zip_.AddFile(kept);
  zip_.AddFile(folder_.File(u"missing.txt"));
  // With no handler to answer, the error ends the whole commit. The good source queued before the
  // missing one is dropped as well, and the file on disk stays the same byte for byte.
  EXPECT_EQ(ZipErrorCode([&] { zip_.EndUpdate(); }), 33);
  EXPECT_EQ(ReadFileBytes(folder_.Native() / "out.zip"), before);
  EXPECT_EQ(zip_.FileCount(), 1);
}

TEST_F(FileEntries, MovedSourcesGoOnceTheArchiveIsWritten) {
  const std::u16string a = Write("tree/a.txt", "alpha");
  const std::u16string b = Write("tree/inner/b.txt", "bravo");
  fs::create_directories(folder_.Native() / "tree" / "inner" / "empty");
  zip_.OpenArchive();
  zip_.BeginUpdate();
  // The sources are queued with the contents before their folder: both files, then inner, then
  // tree. The subfolder "empty" is never queued, so it makes no fifth entry, yet it does not keep
  // its parent from being removed.
  zip_.AddFile(a, true);
  zip_.AddFile(b, true);
  zip_.AddFile(WidePath(folder_.Native() / "tree" / "inner"), true);
  zip_.AddFile(WidePath(folder_.Native() / "tree"), true);
  EXPECT_TRUE(Exists("tree/a.txt"));
  zip_.EndUpdate();
  EXPECT_TRUE(failures_.empty());
  EXPECT_FALSE(Exists("tree"));
  zip_.CloseArchive();
  zip_.OpenArchiveMode(32);
  EXPECT_EQ(zip_.FileCount(), 4);
  EXPECT_EQ(zip_.ExtractToString(u"tree/inner/b.txt"), "bravo");
  EXPECT_EQ(zip_.Entry(3).ExternalAttributes & 0x10, 0x10u);
}

TEST_F(FileEntries, ASourceThatStaysIsReportedAndTheArchiveStands) {
  const std::u16string a = Write("tree/a.txt", "alpha");
  Write("tree/left.txt", "not moved");
  const std::u16string tree = WidePath(folder_.Native() / "tree");
  // One removal makes two attempts, with the attributes cleared in between, so two failures use up
  // the whole removal. It is reported as 27, and the folder that cannot go either as 60. Neither
  // undoes the commit, so the entry can still be extracted.
  disks_.stuck[a] = 2;  // fails, and fails again after its attributes are cleared
  zip_.OpenArchive();
  zip_.BeginUpdate();
  zip_.AddFile(a, true);
  zip_.AddFile(tree, true);
  zip_.EndUpdate();
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].code, 27);
  EXPECT_EQ(failures_[0].name, a);
  EXPECT_EQ(disks_.cleared, std::vector<std::u16string>{a});
  // The folder still holds a file: it stays.
  EXPECT_EQ(failures_[1].code, 60);
  EXPECT_TRUE(Exists("tree/left.txt"));
  EXPECT_EQ(zip_.ExtractToString(u"tree/a.txt"), "alpha");
}

TEST_F(FileEntries, AStuckSourceMayBeTriedAgainOrStopTheRemoval) {
  const std::u16string a = Write("a.txt", "alpha");
  const std::u16string b = Write("b.txt", "bravo");
  // Three failures are spread over two tries. Attempts 1 and 2 fail and are reported, and the
  // handler answers retry. Attempt 3 fails and attempt 4 succeeds, so there is one report, and b
  // is then removed as usual.
  disks_.stuck[a] = 3;
  answer_ = TZAAction::fxaRetry;
  zip_.OpenArchive();
  zip_.BeginUpdate();
  zip_.AddFile(a, true);
  zip_.AddFile(b, true);
  zip_.EndUpdate();
  // Two tries of two attempts each: the second retry finds it gone.
  EXPECT_EQ(failures_.size(), 1u);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("b.txt"));

  // Abort: the archive is written, the error reaches the caller, the
  // sources after the stuck one stay.
  const std::u16string c = Write("c.txt", "charlie");
  const std::u16string d = Write("d.txt", "delta");
  // Two failures use up the only try, and fxaAbort then throws 27 out of EndUpdate. The archive is
  // already complete at that point: d is stored in it although its source was not removed.
  disks_.stuck[c] = 2;
  answer_ = TZAAction::fxaAbort;
  zip_.BeginUpdate();
  zip_.AddFile(c, true);
  zip_.AddFile(d, true);
  EXPECT_EQ(ZipErrorCode([&] { zip_.EndUpdate(); }), 27);
  EXPECT_TRUE(Exists("d.txt"));
  zip_.CloseArchive();
  zip_.OpenArchiveMode(32);
  EXPECT_EQ(zip_.ExtractToString(u"d.txt"), "delta");
}

// ---------------------------------------------------------- folder search

class FolderSearch : public testing::Test {
 protected:
  std::vector<std::u16string> Found(const std::u16string& pattern, uint32_t attr) {
    std::vector<std::u16string> names;
    TZASearchRecW rec;
    // The loop takes in the first match and each following one. FindClose also runs when nothing
    // matched. The names are sorted because the order in which a folder lists its files is not
    // fixed.
    for (bool found = FindFirst(pattern, attr, rec); found; found = FindNext(rec)) names.push_back(rec.Name);
    FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  }
  TempFolder folder_;
};

TEST_F(FolderSearch, FindsByPatternAndPassesOverFoldersNotAskedFor) {
  WriteFileBytes(folder_.Native() / "a.txt", Bytes("aaa"));
  WriteFileBytes(folder_.Native() / "B.TXT", Bytes("bb"));
  WriteFileBytes(folder_.Native() / "c.bin", Bytes("c"));
  fs::create_directories(folder_.Native() / "sub.txt");
  // The pattern ignores case, while the sort goes by character code, so "B.TXT" comes before
  // "a.txt". Asking for faDirectory adds folders to the files and does not limit the result to
  // folders.
  EXPECT_EQ(Found(folder_.File(u"*.txt"), 0), (std::vector<std::u16string>{u"B.TXT", u"a.txt"}));
  EXPECT_EQ(Found(folder_.File(u"*.txt"), faDirectory), (std::vector<std::u16string>{u"B.TXT", u"a.txt", u"sub.txt"}));
  EXPECT_EQ(Found(folder_.File(u"?.bin"), 0), std::vector<std::u16string>{u"c.bin"});
  EXPECT_TRUE(Found(folder_.File(u"*.none"), faDirectory).empty());
  TZASearchRecW rec;
  ASSERT_TRUE(FindFirst(folder_.File(u"a.txt"), 0, rec));
  EXPECT_EQ(rec.Size, 3);
  EXPECT_EQ(rec.Attr & faDirectory, 0u);
  EXPECT_EQ(uint32_t{rec.Date} << 16 | rec.Time, static_cast<uint32_t>(FileAge(folder_.File(u"a.txt"))));
}

TEST_F(FolderSearch, AFileAgeIsTheLocalDosTimeOfItsLastWrite) {
  const fs::path file = folder_.Native() / "dated.txt";
  WriteFileBytes(file, Bytes("x"));
  // 2024-05-17 12:34:56 local time.
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0, so 124 and 4 mean May 2024. With
  // tm_isdst at -1, mktime works out daylight saving itself, so the local time holds in any time
  // zone.
  tm.tm_year = 124;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  const struct utimbuf times{when, when};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  const int32_t age = FileAge(WidePath(file));
  EXPECT_EQ(static_cast<uint32_t>(age) >> 16, ((2024u - 1980u) << 9) | (5u << 5) | 17u);
  // Seconds in two-second steps.
  EXPECT_EQ(static_cast<uint32_t>(age) & 0xFFFF, (12u << 11) | (34u << 5) | 28u);
  // A folder has no age here: it gives -1, just as a missing file does.
  EXPECT_EQ(FileAge(folder_.Path()), -1);
  EXPECT_EQ(FileAge(folder_.File(u"missing.txt")), -1);
}

TEST_F(FolderSearch, AttributesSetAndReadBack) {
  const std::u16string file = folder_.File(u"ro.txt");
  WriteFileBytes(NativePath(file), Bytes("x"));
  ASSERT_TRUE(SetFileAttributesOf(file, faReadOnly));
  EXPECT_NE(WideFileGetAttr(file) & faReadOnly, 0);
  // Setting 0 takes the read-only bit away again, so the call replaces the attributes and does not
  // add to them. For a missing file it returns false.
  ASSERT_TRUE(SetFileAttributesOf(file, 0));
  EXPECT_EQ(WideFileGetAttr(file) & faReadOnly, 0);
  EXPECT_FALSE(SetFileAttributesOf(folder_.File(u"missing.txt"), 0));
}

}  // namespace
}  // namespace qym::zip
