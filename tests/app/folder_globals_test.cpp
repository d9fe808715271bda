// The program's folders as start-up settles them from the system's.
#include "app/folder_globals.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/file_system.h"
#include "support/temp_folder.h"
#include "services/process_folders.h"

namespace qym {
namespace {

using testing_support::TempFolder;

// A copy of the six folder globals, so that a test compares values taken at one moment. Globals()
// fills it by position, so the fields must keep the order of its list.
struct Settled {
  std::u16string common, user, desktop, documents, temp, programTemp;
};

Settled Globals() {
  return {CommonDataDir(), UserDataDir(), DesktopDir(), DocumentsDir(), TempDir(), ProgramTempDir()};
}

class FolderGlobals : public ::testing::Test {
 protected:
  // The accessors hand out references, so clearing through these pointers empties the globals
  // themselves. They outlive a test: without this, a folder settled by one test could pass for a
  // result of the next.
  void TearDown() override {
    for (std::u16string* global : {&CommonDataDir(), &UserDataDir(), &DesktopDir(), &DocumentsDir(), &TempDir(),
                               &ProgramTempDir()})
      global->clear();
  }
  TempFolder dir;
};

TEST_F(FolderGlobals, TheProductFoldersLieInTheSystemsAndTheWritableOnesAreMade) {
  const std::u16string root = dir.Path();
  TSystemFolders system;
  system.programFile = root + u"Program Files\\Quillorymatic\\quillorymatic.exe";
  system.commonAppData = root + u"ProgramData";
  system.userAppData = root + u"AppData\\Roaming";
  // The trailing backslash is there to be taken off: the desktop and the system's temporary folder
  // come out without one, the product folders with one.
  system.desktop = root + u"Desktop\\";
  system.documents = root + u"Documents";
  system.temp = root + u"Temp";
  SettleFolderGlobals(system);
  const Settled s = Globals();
  EXPECT_EQ(s.common, root + u"ProgramData\\Quillorymatic\\");
  EXPECT_EQ(s.user, root + u"AppData\\Roaming\\Quillorymatic\\");
  EXPECT_EQ(s.desktop, root + u"Desktop");
  EXPECT_EQ(s.documents, root + u"Documents\\Quillorymatic\\");
  EXPECT_EQ(s.temp, root + u"Temp");
  EXPECT_EQ(s.programTemp, root + u"Temp\\QuillorymaticTemp\\");
  // The user's data folder and the temporary one are made with their
  // parents; the common and the documents folders are not.
  EXPECT_TRUE(WideDirectoryExists(s.user));
  EXPECT_TRUE(WideDirectoryExists(s.programTemp));
  EXPECT_FALSE(WideDirectoryExists(s.common));
  EXPECT_FALSE(WideDirectoryExists(s.documents));
}

// With removableDrive set, the folder that holds programFile stands in for the user, documents,
// desktop and temporary folders, although the system's own are given here as well.
TEST_F(FolderGlobals, FromARemovableDriveEverythingIsTheProgramsOwnFolder) {
  const std::u16string own = dir.Path() + u"stick\\";
  TSystemFolders system;
  system.programFile = own + u"quillorymatic.exe";
  system.commonAppData = dir.Path() + u"ProgramData";
  system.userAppData = dir.Path() + u"AppData";
  system.desktop = dir.Path() + u"Desktop";
  system.documents = dir.Path() + u"Documents";
  system.temp = dir.Path() + u"Temp";
  system.removableDrive = true;
  SettleFolderGlobals(system);
  const Settled s = Globals();
  // The common folder is empty in this case. The others end as they do for an installed program:
  // desktop and temp without a backslash, the rest with one.
  EXPECT_EQ(s.common, u"");
  EXPECT_EQ(s.user, own);
  EXPECT_EQ(s.desktop, dir.Path() + u"stick");
  EXPECT_EQ(s.documents, own);
  EXPECT_EQ(s.temp, dir.Path() + u"stick");
  EXPECT_EQ(s.programTemp, own + u"QuillorymaticTemp\\");
  EXPECT_TRUE(WideDirectoryExists(s.programTemp));
}

TEST_F(FolderGlobals, AFolderTheSystemDoesNotGiveOrThatCannotBeMadeStaysEmpty) {
  // A file stands where the user's application data would go.
  std::ofstream(dir.Native() / "AppData") << "a file";
  // The common, documents and temporary folders are left unset, and each must give an empty
  // string, not a bare product folder name that would be taken as a relative path.
  TSystemFolders system;
  system.programFile = dir.Path() + u"quillorymatic.exe";
  system.userAppData = dir.Path() + u"AppData";
  SettleFolderGlobals(system);
  const Settled s = Globals();
  EXPECT_EQ(s.common, u"");
  EXPECT_EQ(s.user, u"") << "no folder that cannot be made";
  EXPECT_EQ(s.documents, u"");
  EXPECT_EQ(s.temp, u"");
  EXPECT_EQ(s.programTemp, u"") << "no temporary folder without %TEMP%";
}

}  // namespace
}  // namespace qym
