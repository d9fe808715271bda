// Update blocks: what a commit writes, and that a commit which fails (a
// full disk, a failing source) leaves the archive byte for byte as it was
// and tells the caller.
#include <gtest/gtest.h>

#include "archive_test_util.h"
#include "base/file_system.h"
#include "support/temp_folder.h"

namespace qym::zip {
namespace {

using namespace testing_util;
using testing_support::TempFolder;

// Runs update blocks against storage of limited size and against failing sources, and compares the
// archive with a snapshot taken before. SetUp writes a two-entry archive and keeps its bytes in
// original_; a test opens it through Open, queues changes and sets capacity to choose where the
// writing fails. Rollback is judged by three things: the file's bytes, the entry count and, in
// some tests, the files left in the temporary folder. Further tests do the same on a caller's
// stream, and the last group checks the event handlers and the questions put to the user.
class Transactions : public testing::Test {
 protected:
  // The order counts: original_ is read only after CloseArchive, when the file is complete.
  // Temporary files get a folder of their own so that TempFiles does not count the archive.
  void SetUp() override {
    temp_ = std::make_unique<TempFolder>();
    name_ = folder_.File(u"archive.zip");
    // Pseudo-random data hardly shrink, so the archive is a little over 120000 bytes and the
    // capacities in the tests can be reckoned from the plain sizes.
    first_ = Pattern(60000, 1);
    second_ = Pattern(60000, 2);
    TZipArchive zip;
    zip.FileName = name_;
    zip.OpenArchive();
    zip.BeginUpdate();
    BytesStream a(first_), b(second_);
    zip.AddFromStream(u"first.bin", a);
    zip.AddFromStream(u"second.bin", b);
    zip.EndUpdate();
    zip.CloseArchive();
    original_ = ReadFileBytes(folder_.Native() / "archive.zip");
  }

  // TempDir has to point to temp_, or TempFiles would count an unrelated folder. The capacity is
  // left alone, so a test sets its own limit after this call or runs without one.
  void Open(LimitedDiskArchive& zip) {
    zip.FileName = name_;
    zip.TempDir = temp_->Path();
    zip.OpenArchive();
  }

  std::vector<uint8_t> FileBytes() const { return ReadFileBytes(folder_.Native() / "archive.zip"); }
  // Counts the entries directly in the folder; a default-made directory_iterator is the end
  // position.
  size_t TempFiles() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(temp_->Native()), fs::directory_iterator()));
  }
  std::string Text(const std::vector<uint8_t>& v) const { return {v.begin(), v.end()}; }

  TempFolder folder_;
  std::unique_ptr<TempFolder> temp_;
  std::u16string name_;
  std::vector<uint8_t> first_, second_, original_;
};

TEST_F(Transactions, ACommitThatFailsMidwayLeavesTheFileUnchanged) {
  LimitedDiskArchive zip;
  Open(zip);
  // Room for the old archive and a little more, not for the new first entry.
  zip.capacity = static_cast<int64_t>(original_.size()) + 50000;
  BytesStream bigger(Pattern(200000, 3));
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"first.bin", bigger); }), 46);
  // Reads the file while zip is still open, so the old state must be back on disk when the error
  // arrives, not only after closing.
  EXPECT_EQ(FileBytes(), original_);
  EXPECT_EQ(TempFiles(), 0u);
  // The directory is as before the block, and the archive still works.
  ASSERT_EQ(zip.FileCount(), 2);
  EXPECT_EQ(zip.ExtractToString(u"first.bin"), Text(first_));
  EXPECT_EQ(zip.ExtractToString(u"second.bin"), Text(second_));
  // A capacity of -1 lifts the limit.
  zip.capacity = -1;
  // The same stream object is added a second time and has to deliver its 200000 bytes from the
  // start again.
  zip.AddFromStream(u"first.bin", bigger);
  EXPECT_EQ(zip.ExtractToString(u"first.bin"), Text(Pattern(200000, 3)));
  EXPECT_EQ(zip.ExtractToString(u"second.bin"), Text(second_));
}

TEST_F(Transactions, AFailingSourceRollsBackAndItsErrorPassesOn) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.BeginUpdate();
  FailingSource source(Pattern(3000000, 4), 2);
  // With false as the third argument the source is read by the commit and not by this call, so the
  // error is expected from EndUpdate.
  zip.AddFromStream(u"first.bin", source, false);
  BytesStream third(Bytes("third"));
  // Queued without trouble after the bad entry, yet it must vanish with the block: the count below
  // is still 2.
  zip.AddFromStream(u"third.bin", third);
  // The handler for the archiver's own exception stands first, so an error that was wrapped on the
  // way fails the test instead of passing as the source's.
  try {
    zip.EndUpdate();
    FAIL() << "no error";
  } catch (const EZAException&) {
    FAIL() << "the source's own error was replaced";
  } catch (const qym::Error& e) {
    EXPECT_STREQ(e.what(), "source failed");
  }
  EXPECT_EQ(FileBytes(), original_);
  EXPECT_EQ(zip.FileCount(), 2);
  // EndUpdate has to leave the block even when it raises, or later adds would be queued and not
  // written.
  EXPECT_FALSE(zip.InUpdate());
}

TEST_F(Transactions, AFullDiskWhileAppendingRaisesAndTruncatesNothing) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.capacity = static_cast<int64_t>(original_.size()) + 1000;
  BytesStream third(Pattern(100000, 5));
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"third.bin", third); }), 46);
  // The comparison takes in the directory at the end of the file as well as the entries, so it
  // must be restored too.
  EXPECT_EQ(FileBytes(), original_);
  EXPECT_EQ(zip.FileCount(), 2);
}

TEST_F(Transactions, CloseArchiveReportsAFailedCommit) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.BeginUpdate();
  BytesStream third(Pattern(100000, 5));
  zip.AddFromStream(u"third.bin", third);
  // Set after the add, so queuing succeeds and the limit strikes only in the commit that
  // CloseArchive makes.
  zip.capacity = static_cast<int64_t>(original_.size());
  EXPECT_EQ(ZipErrorCode([&] { zip.CloseArchive(); }), 46);
  // The error is reported, but the archive is closed all the same; the caller need not close it
  // again.
  EXPECT_FALSE(zip.IsOpen());
  EXPECT_EQ(FileBytes(), original_);
}

TEST_F(Transactions, AFailureHandlerMayRetryOrIgnore) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.capacity = static_cast<int64_t>(original_.size()) + 1000;
  std::vector<int> codes;
  // Makes room before it answers retry. Without the new capacity the second attempt would meet the
  // same limit.
  zip.OnProcessFileFailure = [&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation, int nativeError, int,
                                 const std::u16string&, TZAAction& action) {
    codes.push_back(nativeError);
    zip.capacity = -1;
    action = TZAAction::fxaRetry;
  };
  BytesStream third(Pattern(100000, 5));
  zip.AddFromStream(u"third.bin", third);
  // Exactly one call: the retry went through and the failure was not reported twice.
  EXPECT_EQ(codes, std::vector<int>{46});
  EXPECT_EQ(zip.ExtractToString(u"third.bin"), Text(Pattern(100000, 5)));

  // Ignored: a new entry leaves the archive, a replaced one keeps its data.
  zip.BeginUpdate();
  BytesStream fourth(Pattern(100000, 6)), newFirst(Pattern(100000, 7));
  // Queued before fourth.bin, so this is the entry that meets the full disk first.
  zip.AddFromStream(u"first.bin", newFirst);
  zip.AddFromStream(u"fourth.bin", fourth);
  zip.OnProcessFileFailure = [&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation, int, int,
                                 const std::u16string&, TZAAction& action) {
    zip.capacity = -1;
    action = TZAAction::fxaIgnore;
  };
  // The first entry fails at its local header: ignored, its old data stay;
  // the rest goes through.
  zip.capacity = 0;
  zip.EndUpdate();
  EXPECT_EQ(zip.ExtractToString(u"first.bin"), Text(first_));
  EXPECT_EQ(zip.ExtractToString(u"fourth.bin"), Text(Pattern(100000, 6)));
  // The four are first, second, third from the retry above, and fourth.
  EXPECT_EQ(zip.FileCount(), 4);
}

TEST_F(Transactions, ReplacingTheFirstEntryMovesTheSecondRightAfterIt) {
  LimitedDiskArchive zip;
  Open(zip);
  // A value no commit should produce, so a handler that was not called shows up as a failure.
  size_t tempFilesDuringCommit = 99;
  zip.OnFileProgress = [&](TZABaseArchiver&, const std::u16string&, double, TZAProcessOperation,
                           TZAProgressPhase phase, bool&) {
    // Counted at the start phase, while the commit is running; afterwards the folder is empty
    // again.
    if (phase == TZAProgressPhase::ppStart) tempFilesDuringCommit = TempFiles();
  };
  BytesStream shorter(Bytes("short"));
  zip.AddFromStream(u"first.bin", shorter);
  EXPECT_EQ(tempFilesDuringCommit, 1u);  // the tail waits in a temporary file
  EXPECT_EQ(TempFiles(), 0u);
  const TDirItem& first = zip.Entry(0);
  const TDirItem& second = zip.Entry(1);
  // A local header is 30 bytes plus the name, and "first.bin" has 9 characters. With offset 0, no
  // extra field and 5 bytes of data the second entry begins at 44, so no gap is allowed between
  // them.
  EXPECT_EQ(second.LocalHeaderOffset, first.LocalHeaderOffset + 30 + 9 + first.ExtraLength + first.CompressedSize);
  EXPECT_EQ(zip.ExtractToString(u"second.bin"), Text(second_));

  // Appending keeps the entries where they are and makes no temporary file.
  const std::vector<uint8_t> before = FileBytes();
  // The end record is 22 bytes when there is no archive comment, and its directory offset is at
  // 16. For a file of 1000 bytes the record starts at 978 and the field at 994. With a comment
  // this would read the wrong place.
  const size_t directory = LoadLE32(&before[before.size() - 22 + 16]);
  BytesStream third(Bytes("third"));
  zip.AddFromStream(u"third.bin", third);
  EXPECT_EQ(tempFilesDuringCommit, 0u);
  zip.CloseArchive();
  const std::vector<uint8_t> after = FileBytes();
  // Keeps std::equal from running past the end of the second file.
  ASSERT_GT(after.size(), directory);
  // Bytes in front of the old directory may not change when an entry is appended; what follows is
  // rewritten and not compared.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(directory), after.begin()));
}

TEST_F(Transactions, UpdateBlocksNestAndOnlyTheOutermostWrites) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.BeginUpdate();
  zip.BeginUpdate();
  BytesStream third(Bytes("third"));
  zip.AddFromStream(u"third.bin", third);
  // Closes the inner level only: the block is still open and the file untouched.
  zip.EndUpdate();
  EXPECT_TRUE(zip.InUpdate());
  EXPECT_EQ(FileBytes(), original_);
  // Inside a block extraction is refused, even for an entry that has long been in the file.
  EXPECT_EQ(ZipErrorCode([&] { zip.ExtractToString(u"first.bin"); }), 26);
  zip.EndUpdate();
  EXPECT_FALSE(zip.InUpdate());
  EXPECT_NE(FileBytes(), original_);
  EXPECT_EQ(zip.ExtractToString(u"third.bin"), "third");
  zip.EndUpdate();  // at depth 0 nothing happens
}

TEST_F(Transactions, CancellingAtTheStartChangesNothing) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.OnOverallProgress = [](TZABaseArchiver&, double, TZAProcessOperation, TZAProgressPhase phase, bool& cancel) {
    // Assigned in every phase, so cancel is true at the start and false otherwise.
    cancel = phase == TZAProgressPhase::ppStart;
  };
  BytesStream third(Bytes("third"));
  // Cancelling is not an error: the call returns normally and the new entry is simply not there.
  zip.AddFromStream(u"third.bin", third);
  EXPECT_EQ(FileBytes(), original_);
  EXPECT_EQ(zip.FileCount(), 2);
}

TEST_F(Transactions, AFailureWhileQueuingDropsTheWholeBlock) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.BeginUpdate();
  BytesStream third(Bytes("third")), tooShort(Bytes("abc"));
  zip.AddFromStream(u"third.bin", third);
  // Asks for 10 bytes from position 0 of a source that has 3. With true as the third argument the
  // reading happens in this call, so it raises here and not in the commit.
  EXPECT_THROW(zip.AddFromStream(u"fourth.bin", tooShort, true, 0, 10), EReadError);
  EXPECT_FALSE(zip.InUpdate());
  EXPECT_EQ(zip.FileCount(), 2);
  // The block has already ended, so a caller's matching EndUpdate must be harmless and must not
  // write third.bin after all.
  zip.EndUpdate();
  EXPECT_EQ(FileBytes(), original_);
}

TEST_F(Transactions, TheCommentIsWrittenAtOnceOrByTheCommit) {
  LimitedDiskArchive zip;
  Open(zip);
  zip.SetComment("now");
  std::vector<uint8_t> bytes = FileBytes();
  EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "now");
  // The two bytes before the comment hold its length: 3 characters plus 2 bytes put it 5 from the
  // end.
  EXPECT_EQ(LoadLE16(&bytes[bytes.size() - 5]), 3);
  zip.BeginUpdate();
  zip.SetComment("later");
  EXPECT_EQ(FileBytes(), bytes);
  zip.EndUpdate();
  bytes = FileBytes();
  EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "later");
  // A comment that does not fit leaves the archive as it was.
  zip.capacity = static_cast<int64_t>(bytes.size());
  EXPECT_EQ(ZipErrorCode([&] { zip.SetComment("a longer comment"); }), 46);
  EXPECT_EQ(FileBytes(), bytes);
  // The comment held in memory goes back too, so it agrees with the file.
  EXPECT_EQ(zip.Comment(), "later");
}

TEST_F(Transactions, MovingFromMemoryToAFileTakesThePendingBlock) {
  TZipArchive zip;
  zip.SetInMemory(true);
  zip.OpenArchive();
  zip.BeginUpdate();
  BytesStream a(Bytes("in memory"));
  zip.AddFromStream(u"a.txt", a);
  // Must be set before leaving memory, since this is where the archive goes; without a name the
  // switch raises code 29, as the last check shows.
  zip.FileName = folder_.File(u"moved.zip");
  // Called with the block still open: it has to commit a.txt and write the file, so that the
  // extraction below is allowed.
  zip.SetInMemory(false);
  EXPECT_FALSE(zip.InMemory());
  EXPECT_EQ(zip.ExtractToString(u"a.txt"), "in memory");
  zip.CloseArchive();
  TZipArchive check;
  check.FileName = folder_.File(u"moved.zip");
  check.OpenArchiveMode(32);
  EXPECT_EQ(check.ExtractToString(u"a.txt"), "in memory");
  // From a file to memory: a new, empty archive; the file stays.
  check.SetInMemory(true);
  EXPECT_EQ(check.FileCount(), 0);
  EXPECT_EQ(ZipErrorCode([&] { TZipArchive z; z.SetInMemory(true); z.OpenArchive(); z.SetInMemory(false); }), 29);
}

TEST(StreamTransactions, ACallersStreamIsRolledBackToo) {
  TMemoryStream memory;
  int64_t capacity = -1;
  // The stream follows the variable, so later assignments to capacity change the limit of a stream
  // already in use.
  LimitedStream stream(memory, capacity);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, true);
  BytesStream a(Pattern(50000, 1)), b(Pattern(50000, 2));
  zip.BeginUpdate();
  zip.AddFromStream(u"a", a);
  zip.AddFromStream(u"b", b);
  zip.EndUpdate();
  const std::vector<uint8_t> before = StreamBytes(memory);
  capacity = static_cast<int64_t>(before.size()) + 1000;
  BytesStream bigger(Pattern(90000, 3));
  EXPECT_EQ(ZipErrorCode([&] { zip.AddFromStream(u"a", bigger); }), 46);
  // Looks at the memory beneath the limited stream, so it sees what was really written.
  EXPECT_EQ(StreamBytes(memory), before);
  capacity = -1;
  zip.AddFromStream(u"a", bigger);
  const std::vector<uint8_t> b2 = Pattern(50000, 2);
  // The larger first entry pushes b to a new place, and its data must survive the move.
  EXPECT_EQ(zip.ExtractToString(u"b"), std::string(b2.begin(), b2.end()));
  zip.CloseArchive();
}

TEST(StreamTransactions, AppendingToAnArchiveBehindPrependedDataKeepsItReadable) {
  TMemoryStream made;
  {
    TZipArchive zip;
    zip.OpenArchiveStream(made, true);
    BytesStream a(Bytes("alpha"));
    zip.AddFromStream(u"a", a);
    zip.CloseArchive();
  }
  // The 3000 leading bytes put entry a at 3000, though its recorded offset was counted from the
  // archive's own start. An append has to keep a and b readable with one consistent base.
  std::vector<uint8_t> bytes(3000, 'S');
  const std::vector<uint8_t> archive = StreamBytes(made);
  bytes.insert(bytes.end(), archive.begin(), archive.end());
  BytesStream stream(bytes);
  TZipArchive zip;
  zip.OpenArchiveStream(stream, false);
  BytesStream b(Bytes("beta"));
  zip.AddFromStream(u"b", b);
  zip.CloseArchive();
  // Opens the caller's stream again after CloseArchive, so closing must leave it usable, and the
  // entries are read from what was written.
  zip.OpenArchiveStream(stream, false);
  EXPECT_EQ(zip.FileCount(), 2);
  EXPECT_EQ(zip.ExtractToString(u"a"), "alpha");
  EXPECT_EQ(zip.ExtractToString(u"b"), "beta");
}

}  // namespace
}  // namespace qym::zip

namespace qym::zip {
namespace {

using namespace testing_util;

TEST(ArchiveEvents, HandlersSeeBackslashNamesAndTheCommitsProgress) {
  TMemoryStream target;
  TZipArchive zip;
  int opened = 0;
  zip.AfterOpen = [&](TZABaseArchiver&) { ++opened; };
  zip.OpenArchiveStream(target, true);
  EXPECT_EQ(opened, 1);
  // Name, attributes and comment are passed by reference, and what the handler leaves in them is
  // stored.
  zip.OnStoreFile = [](TZABaseArchiver&, std::u16string& name, uint32_t& attr, std::string& comment,
                       const std::u16string& original) {
    // The handler gets the name with backslashes and without the trailing separator, while
    // original is the caller's text unchanged. The directory entry then uses forward slashes.
    EXPECT_EQ(name, u"sub\\a.txt");
    EXPECT_EQ(original, u"sub/a.txt\\");
    name = u"renamed\\a.txt";
    attr = 0x21;
    comment = "note";
  };
  std::vector<std::pair<double, TZAProgressPhase>> overall;
  zip.OnOverallProgress = [&](TZABaseArchiver&, double progress, TZAProcessOperation operation,
                              TZAProgressPhase phase, bool&) {
    EXPECT_EQ(operation, TZAProcessOperation::poAdd);
    overall.emplace_back(progress, phase);
  };
  BytesStream source(SampleText(20));
  zip.AddFromStream(u"sub/a.txt\\", source);
  ASSERT_FALSE(overall.empty());
  EXPECT_EQ(overall.front().second, TZAProgressPhase::ppStart);
  // Compared exactly, so the last report must be 100.0 itself and not a sum that comes close.
  EXPECT_EQ(overall.back(), std::make_pair(100.0, TZAProgressPhase::ppEnd));
  // Taken away before the archive is read, because the handler expects adding to be the only
  // operation.
  zip.OnOverallProgress = nullptr;
  const TDirItem& entry = zip.Entry(0);
  EXPECT_EQ(entry.Name, u"renamed/a.txt");
  EXPECT_EQ(entry.ExternalAttributes, 0x21u);
  EXPECT_EQ(entry.Comment, "note");
  zip.CloseArchive();
  zip.OpenArchiveStream(target, false);
  EXPECT_EQ(zip.Entry(0).Comment, "note");
  EXPECT_EQ(opened, 2);
}

TEST(ArchiveEvents, TheDefaultActionsAskTheConfirmationBoxWhenThereIsOne) {
  TMemoryStream memory;
  int64_t capacity = -1;
  LimitedStream stream(memory, capacity);
  TZipArchive zip;
  std::vector<TZABoxButtons> asked;
  // Answers by the set of buttons: ignore for a failed write, yes to all for an overwrite
  // question.
  zip.ConfirmBox = [&](const std::u16string& text, TZABoxButtons buttons) {
    asked.push_back(buttons);
    if (buttons == TZABoxButtons::AbortRetryIgnore) {
      EXPECT_NE(text.find(u". File processing error, possibly disk is full"), std::u16string::npos);
      return TZABoxAnswer::Ignore;
    }
    EXPECT_EQ(text, u"Overwrite file \"a\" with \"a\"");
    return TZABoxAnswer::YesToAll;
  };
  zip.OpenArchiveStream(stream, true);
  BytesStream first(Bytes("first")), second(Bytes("second")), big(Pattern(5000, 1));
  zip.AddFromStream(u"a", first);
  zip.Options.OverwriteMode = TZAOverwriteMode::omPrompt;
  zip.AddFromStream(u"a", second);
  // The answer "yes to all" changes the option itself, so later overwrites no longer ask.
  EXPECT_EQ(zip.Options.OverwriteMode, TZAOverwriteMode::omAlways);
  EXPECT_EQ(zip.ExtractToString(u"a"), "second");
  // A full disk: the box says ignore, so the new entry is left out and the
  // directory still fits.
  capacity = memory.Size() + 200;
  zip.AddFromStream(u"b", big);
  EXPECT_EQ(zip.FileCount(), 1);
  // Exactly two questions, in this order; the first add met no existing entry and asked nothing.
  EXPECT_EQ((std::vector<TZABoxButtons>{TZABoxButtons::YesNoNoToAllYesToAll, TZABoxButtons::AbortRetryIgnore}), asked);
  capacity = -1;
  zip.CloseArchive();
}

TEST(ArchiveEvents, ClosingInsideAnUpdateBlockCommitsIt) {
  TMemoryStream target;
  TZipArchive zip;
  zip.OpenArchiveStream(target, true);
  zip.BeginUpdate();
  zip.BeginUpdate();
  BytesStream a(Bytes("kept"));
  zip.AddFromStream(u"a", a);
  // Two levels are open and neither was ended; closing must commit them at whatever depth, or
  // "kept" would be lost.
  zip.CloseArchive();
  zip.OpenArchiveStream(target, false);
  EXPECT_EQ(zip.ExtractToString(u"a"), "kept");
}

}  // namespace
}  // namespace qym::zip
