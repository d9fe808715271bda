/*
 * Exercises the file and folder functions on real files inside a temporary folder. Tests write
 * known bytes through plain standard streams, call the function under test, then look at the
 * result by content, size, attributes or a listing, so a returned true or false is rarely trusted
 * alone. Two parameterised suites run one test body over a table of cases: replacing a file with
 * and without a backup, and valid and invalid open modes. Handles opened here are plain values
 * that each test closes itself.
 */
#include "base/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/base_errors.h"
#include "base/native_path.h"
#include "base/streams.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// Binary mode keeps line ends as given, so the sizes checked later equal the string lengths.
// Opening truncates, so a second call on the same name replaces the content. A failed open goes
// unreported here and shows up only in the checks that follow.
void WriteBytes(const std::u16string& name, const std::string& bytes) {
  std::ofstream out(NativePath(name), std::ios::binary);
  out << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// proves that the file is there.
std::string ReadBytes(const std::u16string& name) {
  std::ifstream in(NativePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GoogleTest builds a new fixture object for each test, so each one gets its own TempFolder and
// cannot see names left by another.
class FileSystem : public ::testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(FileSystem, FilesAndFoldersAreTold) {
  const auto file = temp_.File(u"\u00C4b.txt");
  WriteBytes(file, "abc");
  EXPECT_TRUE(WideFileExists(file));
  EXPECT_FALSE(WideDirectoryExists(file));
  EXPECT_FALSE(WideFileExists(temp_.Path()));
  EXPECT_TRUE(WideDirectoryExists(temp_.Path()));
  EXPECT_FALSE(WideFileExists(temp_.File(u"missing")));
  // Missing must be told apart before testing bits: -1 has all bits set, so -1 & faDirectory is
  // nonzero and a missing name would pass for a folder.
  EXPECT_EQ(WideFileGetAttr(temp_.File(u"missing")), -1);
  EXPECT_EQ(WideFileGetAttr(file) & faDirectory, 0);
  EXPECT_NE(WideFileGetAttr(temp_.Path()) & faDirectory, 0);
  EXPECT_EQ(WideFileSize(file), 3);
  EXPECT_EQ(WideFileSize(temp_.File(u"missing")), -1);
  // Windows file time of a file written today lies well after 2020.
  EXPECT_GT(WideFileWriteTime(file), 132223104000000000LL);
}

TEST_F(FileSystem, ForceDirectoriesCreatesEveryLevel) {
  // The trailing separator is deliberate: it must not count as a further, empty level.
  const auto dir = temp_.File(u"new\\sub\\");
  EXPECT_TRUE(WideForceDirectories(dir));
  EXPECT_TRUE(WideDirectoryExists(temp_.File(u"new")));
  EXPECT_TRUE(WideDirectoryExists(temp_.File(u"new\\sub")));
  EXPECT_TRUE(WideForceDirectories(dir));  // already there
}

TEST_F(FileSystem, ForceDirectoriesOfAnEmptyNameRaises) {
  // Caught by hand rather than with EXPECT_THROW, because the message text is checked too.
  try {
    WideForceDirectories(u"");
    FAIL() << "no error";
  } catch (const EUniGeneralError& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

TEST_F(FileSystem, ForceDirectoriesBelowAFileFails) {
  const auto file = temp_.File(u"plain");
  WriteBytes(file, "x");
  EXPECT_FALSE(WideForceDirectories(file + u"\\sub"));
}

// A relative name of a single folder has no parent to force: it is created
// in the current folder rather than refused as an empty name.
TEST_F(FileSystem, ForceDirectoriesOfARelativeName) {
  // The current folder belongs to the whole process. It is put back before the expectations, so a
  // failed one cannot leave later tests running inside the temporary folder.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(temp_.Native());
  const bool made = WideForceDirectories(u"relative");
  std::filesystem::current_path(old);
  EXPECT_TRUE(made);
  EXPECT_TRUE(WideDirectoryExists(temp_.File(u"relative")));
}

TEST_F(FileSystem, DeleteAndRename) {
  const auto a = temp_.File(u"a.txt");
  const auto b = temp_.File(u"b.txt");
  // Different lengths show which file holds a name: b.txt still has 2 bytes after the refused
  // rename and 1 byte after the one that succeeds.
  WriteBytes(a, "1");
  WriteBytes(b, "22");
  EXPECT_FALSE(WideRenameFile(a, b)) << "an existing target is never replaced";
  EXPECT_EQ(WideFileSize(b), 2);
  EXPECT_TRUE(WideDeleteFile(b));
  EXPECT_FALSE(WideDeleteFile(b));
  EXPECT_TRUE(WideRenameFile(a, b));
  EXPECT_FALSE(WideFileExists(a));
  EXPECT_EQ(WideFileSize(b), 1);
  EXPECT_FALSE(WideDeleteFile(temp_.Path())) << "a folder is not a file";
}

TEST_F(FileSystem, CopyOverwritesOnlyWhenAllowed) {
  const auto a = temp_.File(u"\u00E4.txt");
  const auto b = temp_.File(u"b.txt");
  WriteBytes(a, "new");
  EXPECT_TRUE(WideCopyFile(a, b, true));
  EXPECT_EQ(ReadBytes(b), "new");
  // The source now differs from the earlier copy, so a copy that reported refusal but wrote anyway
  // would be noticed.
  WriteBytes(a, "newer");
  EXPECT_FALSE(WideCopyFile(a, b, true)) << "an existing copy is refused";
  EXPECT_EQ(ReadBytes(b), "new");
  EXPECT_TRUE(WideCopyFile(a, b, false));
  EXPECT_EQ(ReadBytes(b), "newer");
  // A missing source must fail without first emptying or removing the existing target.
  EXPECT_FALSE(WideCopyFile(temp_.File(u"missing"), b, false));
  EXPECT_EQ(ReadBytes(b), "newer");
}

// Replacing a file through its flushed replacement, with or without a
// backup, over an earlier backup or none, and when the file is missing.
struct ReplaceCase {
  // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  bool fileExists;
  bool earlierBackup;
  bool withBackup;
  const char* backupAfter;  // nullptr: no backup file
};

class ReplaceFile : public ::testing::TestWithParam<ReplaceCase> {
 protected:
  TempFolder temp_;
};

TEST_P(ReplaceFile, TheNewContentTakesTheNameAndTheOldOneTheBackup) {
  const ReplaceCase& c = GetParam();
  const auto file = temp_.File(u"Phr\u00E4ses.qyb");
  const auto tmp = file + u".tmp";
  const auto bak = file + u".bak";
  if (c.fileExists) WriteBytes(file, "old content");
  if (c.earlierBackup) WriteBytes(bak, "earlier backup");
  {
    // The inner block destroys the stream before the replace, so the test no longer has the
    // temporary file open when it takes the other name. The 11 is the length of "new content"
    // without its terminating zero.
    TUniFileStream out(tmp, fmCreate);
    out.WriteBuffer("new content", 11);
    out.FlushToDisk();
  }
  // An empty view asks for no backup. Otherwise the view points into bak, which outlives the call.
  ASSERT_TRUE(WideReplaceFile(file, tmp, c.withBackup ? std::u16string_view(bak) : std::u16string_view()));
  EXPECT_EQ(ReadBytes(file), "new content");
  EXPECT_FALSE(WideFileExists(tmp));
  // Traced for over_an_earlier_backup: bak changes from "earlier backup" to "old content", and the
  // folder ends with 2 entries, the file and its backup. With nullptr only the file remains, so 1.
  if (c.backupAfter)
    EXPECT_EQ(ReadBytes(bak), c.backupAfter);
  else
    EXPECT_FALSE(WideFileExists(bak));
  // Nothing else is left in the folder.
  EXPECT_EQ(WideFindFiles(temp_.File(u"*")).size(), c.backupAfter ? 2u : 1u);
}

// The backup changes only when there is old content to save and a backup is asked for. In the last
// case one is asked for but the file is missing, so the earlier backup stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFile,
    ::testing::Values(ReplaceCase{"with_backup", true, false, true, "old content"},
                    ReplaceCase{"over_an_earlier_backup", true, true, true, "old content"},
                    ReplaceCase{"without_backup_keeps_the_earlier_one", true, true, false, "earlier backup"},
                    ReplaceCase{"without_any_backup", true, false, false, nullptr},
                    ReplaceCase{"missing_file_is_created", false, false, true, nullptr},
                    ReplaceCase{"missing_file_keeps_the_earlier_backup", false, true, true, "earlier backup"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSystem, AReplaceThatCannotBeDoneLeavesBothFiles) {
  const auto file = temp_.File(u"p.qyb");
  WriteBytes(file, "old");
  // No replacement.
  EXPECT_FALSE(WideReplaceFile(file, temp_.File(u"missing.tmp"), file + u".bak"));
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_FALSE(WideFileExists(file + u".bak"));
  // A folder is never replaced by a file.
  const auto folder = temp_.File(u"folder");
  ASSERT_TRUE(WideCreateDir(folder));
  // The replacement exists this time, so the folder as target is what makes the call fail.
  WriteBytes(file + u".tmp", "new");
  EXPECT_FALSE(WideReplaceFile(folder, file + u".tmp", u""));
  EXPECT_TRUE(WideDirectoryExists(folder));
  EXPECT_EQ(ReadBytes(file + u".tmp"), "new");
}

#ifndef _WIN32
// The new content keeps the access rights of the file it replaces, and the
// backup keeps them too: a save never opens a private file to others.
TEST_F(FileSystem, AReplacedFileKeepsItsAccessRights) {
  namespace fs = std::filesystem;
  const auto file = temp_.File(u"private.qyb");
  WriteBytes(file, "old");
  // The two files get clearly different rights, set explicitly so that the umask has no say. If
  // the rights came from the replacement, the check below would find all bits set instead of owner
  // read and write.
  fs::permissions(NativePath(file), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  WriteBytes(file + u".tmp", "new");
  fs::permissions(NativePath(file + u".tmp"), fs::perms::all, fs::perm_options::replace);
  ASSERT_TRUE(WideReplaceFile(file, file + u".tmp", file + u".bak"));
  EXPECT_EQ(ReadBytes(file), "new");
  const auto owner = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(NativePath(file)).permissions(), owner);
  EXPECT_EQ(fs::status(NativePath(file + u".bak")).permissions(), owner);
}
#endif

TEST_F(FileSystem, FindFilesMatchesTheMaskWithoutRegardToCase) {
  WriteBytes(temp_.File(u"one.TXT"), "1");
  WriteBytes(temp_.File(u"two.txt"), "22");
  WriteBytes(temp_.File(u"three.doc"), "333");
  ASSERT_TRUE(WideCreateDir(temp_.File(u"sub.txt")));
  auto found = WideFindFiles(temp_.File(u"*.txt"));
  // The order of a listing is not relied on. Sorted by name, the entries are one.TXT, sub.txt and
  // two.txt, which fixes the indexes used below.
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].name, u"one.TXT");
  EXPECT_EQ(found[0].size, 1);
  EXPECT_EQ(found[1].name, u"sub.txt");
  EXPECT_NE(found[1].attributes & faDirectory, 0u);
  EXPECT_EQ(found[2].name, u"two.txt");
  // The ? stands for one character: two.txt fits, while three.doc has no "o." after its second
  // letter.
  EXPECT_EQ(WideFindFiles(temp_.File(u"t?o.*")).size(), 1u);
  // Three files and one folder. The entries "." and ".." would raise the count if they were
  // reported.
  EXPECT_EQ(WideFindFiles(temp_.File(u"*.*")).size(), 4u);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(WideFindFiles(temp_.File(u"missing\\*")).empty());
}

TEST_F(FileSystem, ExpandFileNameResolvesDots) {
  // No folder x is created, so the dots must be resolved from the name alone.
  EXPECT_EQ(WideExpandFileName(temp_.File(u"x\\..\\y.txt")), temp_.File(u"y.txt"));
}

struct ModeCase {
  const char* name;
  unsigned mode;
  bool valid;
};

class OpenModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OpenModes, InvalidModesRaiseBeforeTouchingAFile) {
  if (GetParam().valid) {
    EXPECT_NO_THROW(DecodeOpenMode(GetParam().mode));
  } else {
    // No such file is created, so a function that tried the file first would report a failed open
    // instead of raising ERangeError.
    EXPECT_THROW(WideFileOpen(u"never-looked-at", GetParam().mode), ERangeError);
  }
}

// The lowest hex digit is the access and the next one the sharing: 0x42 is access 2 with sharing
// 4. In 0x120 the bit above both is ignored, leaving the same mode as 0x20. Access 3 and sharing 5
// and 15 are out of range.
INSTANTIATE_TEST_SUITE_P(Cases, OpenModes,
                         ::testing::Values(ModeCase{"read_deny_write", 0x20, true},
                                         ModeCase{"read_write_deny_none", 0x42, true},
                                         ModeCase{"other_bits_ignored", 0x120, true},
                                         ModeCase{"access_3", 0x03, false},
                                         ModeCase{"sharing_5", 0x50, false},
                                         ModeCase{"sharing_15", 0xF0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSystem, SharingIsKept) {
  const auto name = temp_.File(u"shared.bin");
  const FileHandle created = WideFileCreate(name);
  ASSERT_NE(created, kInvalidFileHandle);
  EXPECT_EQ(WideFileOpen(name, fmOpenRead | fmShareDenyWrite), kInvalidFileHandle)
      << "a created file is not shared";
  // The creating handle must be closed first, since while it is open even a reader is refused, as
  // just checked.
  FileClose(created);
  const FileHandle reader1 = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  const FileHandle reader2 = WideFileOpen(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_NE(reader1, kInvalidFileHandle);
  EXPECT_NE(reader2, kInvalidFileHandle) << "two readers that deny writing share";
  // Creating needs to write, which both open readers deny. They are closed only after this check.
  EXPECT_EQ(WideFileCreate(name), kInvalidFileHandle) << "readers hold the file";
  FileClose(reader1);
  FileClose(reader2);
}

}  // namespace
}  // namespace qym
