// Application lists as the user reads them, the running-applications list
// and the kind of drive a path lies on.
#include <gtest/gtest.h>

#include "base/text_convert.h"
#include "services/app_lists.h"
#include "services/word_lists.h"

namespace qym {
namespace {

TEST(AppLists, ProgramFileNamesReadAsNames) {
  EXPECT_EQ(ExeNameToDisplayName(u"WINWORD.EXE"), u"Winword");
  EXPECT_EQ(ExeNameToDisplayName(u"notepad++.exe"), u"Notepad++");
  // The first letter is raised beyond ASCII too.
  EXPECT_EQ(ExeNameToDisplayName(u"\u00e9diteur.exe"), u"\u00c9diteur");
  EXPECT_EQ(ExeNameToDisplayName(u""), u"");
}

TEST(AppLists, AListReadsAsASentenceWithTheNamesOfRunningPrograms) {
  // ListConjunction() gives access to a setting shared by the whole program, so it is cleared
  // again below; otherwise later tests would inherit the word.
  ListConjunction() = u" and ";
  // Found without regard to case: "EXCEL.EXE" in a list shows as "Spreadsheet", while programs not
  // running show their file name made readable.
  const std::vector<TRunningApp> running = {{u"excel.exe", u"Spreadsheet"}};
  struct Case {
    const char16_t* list;
    const char16_t* shown;
  };
  // The pieces come in the order the splitting gives them, last first.
  for (const Case& c : {Case{u"winword.exe|notepad.exe", u"Notepad and Winword"},
                        Case{u"winword.exe|EXCEL.EXE|calc.exe", u"Calc, Spreadsheet and Winword"},
                        Case{u"winword.exe", u"Winword"}, Case{u"", u""}, Case{u"||", u""}})
    EXPECT_EQ(AppListToDisplayText(c.list, running), c.shown) << Narrow(c.list);
  ListConjunction().clear();
  EXPECT_EQ(AppListToDisplayText(u"winword.exe|notepad.exe", running), u"Notepad, Winword")
      << "without a word for \"and\" the names stay apart";
}

TEST(AppLists, TheRunningListHoldsEachProgramOnceAndNeverThisOne) {
  std::vector<TRunningApp> list;
  // Only the file name is stored and compared, ignoring case, so the second call adds nothing. The
  // program's own file and an empty path are skipped, and an empty title is replaced by the file
  // name.
  AddRunningApp(list, u"C:\\Windows\\notepad.exe", u"Text editor");
  AddRunningApp(list, u"C:\\Windows\\NOTEPAD.EXE", u"Text editor");
  AddRunningApp(list, u"D:\\Tools\\quillorymatic.exe", u"Text expander");
  AddRunningApp(list, u"", u"");
  AddRunningApp(list, u"C:\\Tools\\plain.exe", u"");
  // Stops here on a wrong size, since the lines below index both entries.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (TRunningApp{u"notepad.exe", u"Text editor"}));
  EXPECT_EQ(list[1], (TRunningApp{u"plain.exe", u"plain.exe"}));
}

TEST(AppLists, TheKindOfDriveOfAPath) {
  // Drive types 2 and 5 give kind 2, types 3 and 4 give kind 1, and a path whose drive is not
  // listed gives 0. Letters match in either case.
  const std::vector<TDriveRoot> drives = {{u"A:\\", 2}, {u"C:\\", 3}, {u"D:\\", 5}, {u"N:\\", 4}};
  struct Case {
    const char16_t* path;
    int kind;
  };
  for (const Case& c : {Case{u"\\\\server\\share\\file.qyb", 3}, Case{u"a:\\phrases.qyb", 2},
                        Case{u"D:\\x", 2}, Case{u"C:\\Users\\x", 1}, Case{u"N:\\x", 1}, Case{u"Q:\\x", 0},
                        Case{u"relative\\x", 0}})
    EXPECT_EQ(PathDriveKind(c.path, drives), c.kind) << Narrow(c.path);
  // A network path needs no drive at all.
  EXPECT_EQ(PathDriveKind(u"\\\\server\\share", {}), 3);
}

}  // namespace
}  // namespace qym
