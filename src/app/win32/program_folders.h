// The program's folders, settled once at start-up.
#pragma once

#include <string>

namespace qym {

struct TProgramFolders {
  std::wstring programFile;  // full path of the running program
  std::wstring programDir;   // its folder, with a trailing "\"
  std::wstring desktopDir;   // the user's desktop, without a trailing "\"
  std::wstring documentsDir; // "Quillorymatic\" under the documents folder
  bool removableDrive = false; // the program runs from a removable drive
};

TProgramFolders& ProgramFolders();
void SettleProgramFolders();

}  // namespace qym
