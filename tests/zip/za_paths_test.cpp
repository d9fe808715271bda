/*
 * Checks the path arithmetic behind the names stored in an archive, and the removal of folder
 * trees. A file name is expanded against a current folder, made relative to a base folder, and
 * finally written with forward slashes in the form the chosen mode asks for. The path tests work
 * on strings alone and pass the current folder in. Only the tree removal touches the disk, in a
 * temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "base/file_paths.h"
#include "zip/za_paths.h"

namespace qym::zip {
namespace {

TEST(ZipPaths, TrailingSeparatorsDrivesAndBaseFolders) {
  EXPECT_EQ(IncludeTrailingBackslash(u"C:\\a"), u"C:\\a\\");
  // A separator already there is not doubled, so the call can be repeated without harm.
  EXPECT_EQ(IncludeTrailingBackslash(u"C:\\a\\"), u"C:\\a\\");
  EXPECT_TRUE(IsFloppyDrive(u"a:\\x"));
  EXPECT_TRUE(IsFloppyDrive(u"B:"));
  EXPECT_FALSE(IsFloppyDrive(u"C:\\x"));
  // Only a drive letter followed by a colon counts. A server called "a" is not a floppy drive.
  EXPECT_FALSE(IsFloppyDrive(u"\\\\a\\share"));
  // An empty base stands for the current folder. Otherwise the base wins, and either way the
  // result ends in a separator.
  EXPECT_EQ(BaseDirectoryOf(u"", u"D:\\data"), u"D:\\data\\");
  EXPECT_EQ(BaseDirectoryOf(u"E:\\x\\", u"D:\\data"), u"E:\\x\\");
}

// The relative paths the stored names rely on, from base/file_paths.h.
TEST(ZipPaths, RelativePaths) {
  // Both paths share C:\a\, so one step up from b leads to c.
  EXPECT_EQ(WideExtractRelativePath(u"C:\\a\\b\\", u"C:\\a\\c\\f.txt"), u"..\\c\\f.txt");
  // Folders are compared without regard to case.
  EXPECT_EQ(WideExtractRelativePath(u"C:\\A\\", u"c:\\a\\sub\\f.txt"), u"sub\\f.txt");
  // No relative path leads to another drive, so the full name comes back.
  EXPECT_EQ(WideExtractRelativePath(u"D:\\data\\", u"C:\\other\\x.txt"), u"C:\\other\\x.txt");
  EXPECT_EQ(WideExtractRelativePath(u"C:\\a\\b\\c\\", u"C:\\x.txt"), u"..\\..\\..\\x.txt");
}

TEST(ZipPaths, ExpandedNames) {
  EXPECT_EQ(ExpandFileName(u"sub\\f.txt", u"C:\\work"), u"C:\\work\\sub\\f.txt");
  EXPECT_EQ(ExpandFileName(u"..\\x.txt", u"C:\\work\\dir\\"), u"C:\\work\\x.txt");
  // A leading backslash keeps only the drive of the current folder.
  EXPECT_EQ(ExpandFileName(u"\\top.txt", u"C:\\work\\"), u"C:\\top.txt");
  // Forward slashes become backslashes, "." disappears, and ".." takes b away again.
  EXPECT_EQ(ExpandFileName(u"D:/a/./b/../c", u"C:\\work\\"), u"D:\\a\\c");
  // Steps above the root are dropped, so the name never leaves the drive.
  EXPECT_EQ(ExpandFileName(u"C:\\..\\..\\x", u"C:\\"), u"C:\\x");
  // For a network path the server and share are kept as the root in front of the resolved folders.
  EXPECT_EQ(ExpandFileName(u"\\\\srv\\share\\a\\..\\b", u"C:\\"), u"\\\\srv\\share\\b");
  EXPECT_EQ(ExpandFileName(u"dir\\", u"C:\\w\\"), u"C:\\w\\dir\\");
}

// One file name with its base folder and mode, and the name the archive should store for it.
struct StoredCase {
  const char* name;
  std::u16string file, base;
  TZAStorePathMode mode;
  std::u16string stored;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }


class StoredName : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredName, IsComputedFromTheBase) {
  // The current folder is given, so the names do not depend on the machine.
  EXPECT_EQ(StoredNameOf(GetParam().file, GetParam().base, GetParam().mode, u"C:\\work\\dir\\"), GetParam().stored);
}

// An empty base means C:\work\dir\, the folder passed by the test. From there "..\x.txt" is
// C:\work\x.txt, outside the base, and it is stored as its full path without the drive,
// "work/x.txt", so that no ".." gets into the archive. Network names lose the server but keep the
// share. A trailing separator or dot is removed in the stored name.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredName,
    testing::Values(
        StoredCase{"RelativeToEmptyBase", u"sub\\file.txt", u"", TZAStorePathMode::spRelativePath, u"sub/file.txt"},
        StoredCase{"OtherDrive", u"C:\\other\\x.txt", u"D:\\data\\", TZAStorePathMode::spRelativePath,
                   u"other/x.txt"},
        StoredCase{"Upwards", u"..\\x.txt", u"", TZAStorePathMode::spRelativePath, u"work/x.txt"},
        StoredCase{"NoPath", u"C:\\a\\b\\c.txt", u"C:\\a\\", TZAStorePathMode::spNoPath, u"c.txt"},
        StoredCase{"FullPath", u"C:\\a\\b\\c.txt", u"C:\\a\\", TZAStorePathMode::spFullPath, u"a/b/c.txt"},
        StoredCase{"FullPathWithDrive", u"C:\\a\\b\\c.txt", u"C:\\a\\", TZAStorePathMode::spFullPathWithDrive,
                   u"C:/a/b/c.txt"},
        StoredCase{"InsideBase", u"C:\\a\\b\\c.txt", u"C:\\a\\", TZAStorePathMode::spRelativePath, u"b/c.txt"},
        StoredCase{"TrailingSeparator", u"C:\\a\\b\\sub\\", u"C:\\a\\", TZAStorePathMode::spRelativePath,
                   u"b/sub"},
        StoredCase{"TrailingDot", u"C:\\a\\b\\x.", u"C:\\a\\", TZAStorePathMode::spRelativePath, u"b/x"},
        StoredCase{"Network", u"\\\\srv\\share\\d\\f.txt", u"C:\\a\\", TZAStorePathMode::spFullPath,
                   u"share/d/f.txt"}),
    [](const testing::TestParamInfo<StoredCase>& i) { return std::string(i.param.name); });

TEST(ZipFiles, TreeRemovalKeepsFiles) {
  namespace fs = std::filesystem;
  std::random_device rd;
  // The random suffix keeps runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("qym_zip_paths_" + std::to_string(rd()));
  fs::create_directories(root / "tree" / "inner" / "deep");
  fs::create_directories(root / "tree" / "empty");
  { std::ofstream(root / "tree" / "inner" / "kept.txt") << "y"; }
  // Files are not deleted: the folder holding one stays, empty ones go.
  EXPECT_FALSE(RemoveDirectoryTree((root / "tree").u16string()));
  EXPECT_TRUE(fs::exists(root / "tree" / "inner" / "kept.txt"));
  EXPECT_FALSE(fs::exists(root / "tree" / "inner" / "deep"));
  EXPECT_FALSE(fs::exists(root / "tree" / "empty"));
  fs::remove(root / "tree" / "inner" / "kept.txt");
  // With the file gone the same call removes the rest and reports success.
  EXPECT_TRUE(RemoveDirectoryTree((root / "tree").u16string()));
  // The root lies above the removed tree, so it has to be cleared separately. The checks above do
  // not end the test when they fail, so this line is still reached.
  fs::remove_all(root);
}

}  // namespace
}  // namespace qym::zip
