// The program's folders, settled once at start from what the system gives:
// the common and the user application-data folders, the desktop, the
// documents folder and the temporary folders (the process-wide values of
// services/process_folders.h). A program that runs from a removable drive keeps
// everything in its own folder and uses no common folder.
#pragma once

#include "base/text_convert.h"

namespace qym {

struct TSystemFolders {
  std::u16string programFile;    // the program file's full path
  // The system's folders without a trailing delimiter; empty when the
  // system gives none.
  std::u16string commonAppData;
  std::u16string userAppData;
  std::u16string desktop;
  std::u16string documents;
  // The long form of the expanded "%TEMP%"; empty when it cannot be
  // expanded.
  std::u16string temp;
  // The program file lies on a removable drive or a CD-ROM.
  bool removableDrive = false;
};

// Sets `CommonDataDir` and `UserDataDir` (the product subfolders
// "Quillorymatic\", the user one created with its parents, emptied when it
// cannot be), `DesktopDir`, `DocumentsDir` (the product subfolder, not
// created here), `TempDir` and `ProgramTempDir` ("QuillorymaticTemp\"
// under `TempDir`, created; empty when there is no `TempDir`). Every
// folder but `DesktopDir` and `TempDir` ends in a path delimiter.
void SettleFolderGlobals(const TSystemFolders& system);

}  // namespace qym
