/*
 * Checks the string rules around a file dialog, each a function from input to result with no
 * dialog opened. On the way in, the filter and the starting folder are brought into the form the
 * dialog takes, and a default extension is chosen. On the way out, the returned buffer is split
 * into file names. Zero units separate the parts in filter and buffer, so expected texts and
 * inputs are built with explicit lengths.
 */
#include "controls/unicode/file_dialog_rules.h"

#include <gtest/gtest.h>

namespace qym {
namespace {

using Names = std::vector<std::u16string>;

TEST(DialogFilter, EveryBarBecomesAZeroUnitAndTwoMoreCloseIt) {
  const std::u16string built = BuildDialogFilter(u"Text files|*.txt|All files|*.*");
  // The length is needed because the literal would otherwise end at its first zero unit. The four
  // parts have 10, 5, 9 and 3 units, with three separators and two closing zeros: 32.
  EXPECT_EQ(built, std::u16string(u"Text files\0*.txt\0All files\0*.*\0\0", 32));
  EXPECT_EQ(BuildDialogFilter(u""), u"");
  EXPECT_EQ(BuildDialogFilter(u"Phrasen \u00FCberall|*.qyb"), std::u16string(u"Phrasen \u00FCberall\0*.qyb\0\0", 23));
}

TEST(DialogFolder, OneTrailingBackslashGoesExceptAtADrivesRoot) {
  struct Case {
    const char16_t* given;
    const char16_t* kept;
  };
  const Case cases[] = {
      {u"C:\\", u"C:\\"},         {u"D:\\Work\\", u"D:\\Work"}, {u"D:\\Work", u"D:\\Work"},
      {u"\\", u"\\"},             {u"", u""},                   {u"\\\\server\\share\\", u"\\\\server\\share"},
      {u"C:\\a\\\\", u"C:\\a\\"},
  };
  // Only one backslash goes, so "C:\a\\" keeps the other; a lone "\" stays.
  for (const Case& c : cases) EXPECT_EQ(NormalizeInitialDir(c.given), c.kept);
}

TEST(DialogFiles, MultiSelectGivesFullPathsAndTheBufferSizeFollowsIt) {
  struct Case {
    std::u16string buffer;
    bool multi, oldStyle;
    Names files;
  };
  const Case cases[] = {
      // Three files in one folder.
      {std::u16string(u"C:\\Temp\0a.txt\0b.txt\0c d.txt\0\0", 29), true, false,
       {u"C:\\Temp\\a.txt", u"C:\\Temp\\b.txt", u"C:\\Temp\\c d.txt"}},
      // One file: the buffer holds its full path.
      {std::u16string(u"C:\\Temp\\a.txt\0\0", 15), true, false, {u"C:\\Temp\\a.txt"}},
      // The root's folder already ends in "\"; absolute names stay.
      {std::u16string(u"C:\\\0a.txt\0D:\\x\\b.txt\0\\\\srv\\c.txt\0\0", 34), true, false,
       {u"C:\\a.txt", u"D:\\x\\b.txt", u"\\\\srv\\c.txt"}},
      // Old-style dialogs separate by blanks.
      {std::u16string(u"C:\\TEMP A.TXT B.TXT\0", 20), true, true, {u"C:\\TEMP\\A.TXT", u"C:\\TEMP\\B.TXT"}},
      // Nothing chosen.
      {std::u16string(u"\0\0", 2), true, false, {u""}},
      // Without multi-select: up to the first zero unit.
      {std::u16string(u"C:\\\u00DCbung\\\u65E5\u672C.txt\0junk", 20), false, false, {u"C:\\\u00DCbung\\\u65E5\u672C.txt"}},
  };
  // With several names the first part is the folder, put before each name that is not absolute. An
  // empty buffer gives a list with one empty name, not an empty list.
  for (const Case& c : cases) EXPECT_EQ(ParseDialogFiles(c.buffer, c.multi, c.oldStyle), c.files);
  EXPECT_EQ(DialogFileBufferSize(true), 65519);
  EXPECT_EQ(DialogFileBufferSize(false), 260);
}

// An extension that is given wins over the name's own. In "C:\a.b\report" the dot belongs to the
// folder, so there is no extension to take.
TEST(DialogDefaultExt, AnOldStyleDialogTakesTheProposedNamesExtension) {
  EXPECT_EQ(DialogDefaultExt(u"", u"report.log", false), u"log");
  EXPECT_EQ(DialogDefaultExt(u"", u"report.log", true), u"");
  EXPECT_EQ(DialogDefaultExt(u"qyb", u"report.log", false), u"qyb");
  EXPECT_EQ(DialogDefaultExt(u"", u"C:\\a.b\\report", false), u"");
}

}  // namespace
}  // namespace qym
