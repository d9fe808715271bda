/*
 * Checks functions that work on UTF-16 Windows paths as plain text: splitting a path, changing its
 * extension and making it relative to a base. Each group is a table of rows, a fixture that
 * receives one row as its parameter, and a test body that compares results with the row's expected
 * strings. A row's name becomes the suffix of its test's name, so it must be unique within its
 * table and hold only letters, digits and underscores.
 */
#include "base/file_paths.h"

#include <gtest/gtest.h>

namespace qym {
namespace {

// In each row `path` followed by `file` gives back `fileName`, so the separator stays with the
// path. `ext` keeps its dot and is also the end of `file`.
struct PathCase {
  const char* name;
  std::u16string fileName;
  std::u16string path;
  std::u16string file;
  std::u16string ext;
  std::u16string drive;
};

class PathParts : public testing::TestWithParam<PathCase> {};

TEST_P(PathParts, SplitByBackslashAndColon) {
  const auto& c = GetParam();
  EXPECT_EQ(WideExtractFilePath(c.fileName), c.path);
  EXPECT_EQ(WideExtractFileName(c.fileName), c.file);
  EXPECT_EQ(WideExtractFileExt(c.fileName), c.ext);
  EXPECT_EQ(WideExtractFileDrive(c.fileName), c.drive);
}

// The extension starts at the last dot after the last separator: "C:\dir.old\file" has none, while
// "file." has just ".". A network path's drive runs through the share name without a closing
// backslash, or is the bare server if no share follows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathParts,
    testing::Values(
        PathCase{"full", u"C:\\dir\\file.txt", u"C:\\dir\\", u"file.txt", u".txt", u"C:"},
        PathCase{"dot_in_folder_only", u"C:\\dir.old\\file", u"C:\\dir.old\\", u"file", u"", u"C:"},
        PathCase{"two_extensions", u"C:\\dir\\file.tar.gz", u"C:\\dir\\", u"file.tar.gz", u".gz", u"C:"},
        PathCase{"drive_relative", u"C:file.txt", u"C:", u"file.txt", u".txt", u"C:"},
        PathCase{"unc_with_path", u"\\\\server\\share\\dir\\file", u"\\\\server\\share\\dir\\", u"file", u"",
                 u"\\\\server\\share"},
        PathCase{"unc_share_only", u"\\\\server\\share", u"\\\\server\\", u"share", u"", u"\\\\server\\share"},
        PathCase{"unc_server_only", u"\\\\server", u"\\\\", u"server", u"", u"\\\\server"},
        PathCase{"relative", u"dir\\file", u"dir\\", u"file", u"", u""},
        PathCase{"name_only", u"file.", u"", u"file.", u".", u""},
        PathCase{"trailing_backslash", u"C:\\dir\\", u"C:\\dir\\", u"", u"", u"C:"},
        PathCase{"empty", u"", u"", u"", u"", u""},
        PathCase{"non_ascii", u"C:\\\u00C4b\\x.qyb", u"C:\\\u00C4b\\", u"x.qyb", u".qyb", u"C:"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ChangeExtCase {
  const char* name;
  std::u16string fileName;
  std::u16string ext;
  std::u16string expected;
};

class ChangeFileExt : public testing::TestWithParam<ChangeExtCase> {};

TEST_P(ChangeFileExt, ReplacesOrAppends) {
  EXPECT_EQ(WideChangeFileExt(GetParam().fileName, GetParam().ext), GetParam().expected);
}

// The new extension brings its own dot, and an empty one removes the old. Only the last extension
// goes: "a.tar.gz" with ".zip" becomes "a.tar.zip".
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeFileExt,
    testing::Values(ChangeExtCase{"replace", u"C:\\d\\a.txt", u".bak", u"C:\\d\\a.bak"},
                    ChangeExtCase{"append", u"C:\\d.x\\a", u".bak", u"C:\\d.x\\a.bak"},
                    ChangeExtCase{"remove", u"C:\\d\\a.txt", u"", u"C:\\d\\a"},
                    ChangeExtCase{"last_only", u"a.tar.gz", u".zip", u"a.tar.zip"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RelativeCase {
  const char* name;
  std::u16string base;
  std::u16string dest;
  std::u16string expected;
};

class RelativePath : public testing::TestWithParam<RelativeCase> {};

TEST_P(RelativePath, FromTheBaseFolder) {
  EXPECT_EQ(WideExtractRelativePath(GetParam().base, GetParam().dest), GetParam().expected);
}

// What follows the base's last backslash is not a folder to climb out of: from "C:\a\b\c\file1" to
// "C:\a\file2" only "c" and "b" are left, giving "..\..\file2". Without a common drive the
// destination comes back whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelativePath,
    testing::Values(RelativeCase{"sibling", u"C:\\a\\b\\file1", u"C:\\a\\c\\file2", u"..\\c\\file2"},
                    RelativeCase{"other_drive", u"C:\\a\\b\\file1", u"D:\\x\\file2", u"D:\\x\\file2"},
                    RelativeCase{"same_folder", u"C:\\a\\file1", u"C:\\a\\file2", u"file2"},
                    RelativeCase{"deeper", u"C:\\a\\file1", u"C:\\a\\b\\c\\file2", u"b\\c\\file2"},
                    RelativeCase{"higher", u"C:\\a\\b\\c\\file1", u"C:\\a\\file2", u"..\\..\\file2"},
                    RelativeCase{"case_ignored", u"c:\\A\\B\\file1", u"C:\\a\\b\\file2", u"file2"},
                    RelativeCase{"network", u"\\\\s\\share\\a\\f1", u"\\\\S\\Share\\b\\f2", u"..\\b\\f2"},
                    RelativeCase{"network_share_alone", u"\\\\server", u"\\\\server", u"server"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym
