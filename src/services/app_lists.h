// Application lists ("winword.exe|excel.exe") as the user reads them, and
// the kind of drive a path lies on, from what the system reports about its
// drives and running programs (services/win32/process_info.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qym {

// The program's own file name: the running-applications list leaves it out.
inline constexpr char16_t kOwnProgramFileName[] = u"quillorymatic.exe";

// One line of the running-applications list: the program file name and its
// description (the file name again when it has none).
using TRunningApp = std::pair<std::u16string, std::u16string>;

// "WINWORD.EXE" gives "Winword": no extension, lower case, the first
// character upper case.
std::u16string ExeNameToDisplayName(std::u16string_view fileName);

// The pieces of the "|"-separated list, each named by the description of
// the running application with that file name, else by its display name,
// joined with ", " and the list conjunction before the last.
std::u16string AppListToDisplayText(std::u16string_view list, const std::vector<TRunningApp>& running);

// Adds one visible window's program to the running-applications list: a
// program with several windows gives one line; an empty name and the
// program's own file give none.
void AddRunningApp(std::vector<TRunningApp>& list, const std::u16string& path, const std::u16string& description);

// A drive root ("C:\") and its type as the system reports it (2 removable,
// 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk, 0 unknown, 1 no root).
struct TDriveRoot {
  std::u16string root;
  unsigned type = 0;
};
// 3 for a network path ("\\server\share"), 2 on a removable drive or a
// CD-ROM, 1 on any other listed drive, 0 when the drive is not listed.
int PathDriveKind(std::u16string_view path, const std::vector<TDriveRoot>& drives);

}  // namespace qym
