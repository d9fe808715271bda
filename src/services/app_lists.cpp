/*
 * Turns program file names into readable text and sorts paths by kind of drive. AddRunningApp
 * builds the list that AppListToDisplayText later searches by file name, ignoring case.
 * PathDriveKind stands apart and works only from the drives it is given.
 */
#include "services/app_lists.h"

#include "base/file_paths.h"
#include "base/wide_case.h"
#include "services/word_lists.h"

namespace qym {

std::u16string ExeNameToDisplayName(std::u16string_view fileName) {
  std::u16string name = WideLowerCase(WideChangeFileExt(fileName, u""));
  if (!name.empty()) name[0] = WideCharUpper(name[0]);
  return name;
}

std::u16string AppListToDisplayText(std::u16string_view list, const std::vector<TRunningApp>& running) {
  TWordsArW pieces;
  SplitTextW(list, pieces, u"|");
  std::u16string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Before the language gives its word for "and", the last name is set
    // off like the others rather than run into the one before.
    const std::u16string& conjunction = ListConjunction().empty() ? u", " : ListConjunction();
    // The conjunction is appended as it is, so it must bring its own spaces: with " and ",
    // "winword.exe|excel.exe" gives "Winword and Excel" when neither is running.
    if (!text.empty()) text += i + 1 == pieces.size() ? conjunction : std::u16string(u", ");
    std::u16string shown = ExeNameToDisplayName(pieces[i]);
    for (const TRunningApp& app : running)
      if (WideSameText(app.first, pieces[i])) {
        shown = app.second;
        break;
      }
    text += shown;
  }
  return text;
}

void AddRunningApp(std::vector<TRunningApp>& list, const std::u16string& path, const std::u16string& description) {
  const std::u16string name = WideExtractFileName(path);
  if (name.empty() || WideSameText(name, kOwnProgramFileName)) return;
  for (TRunningApp& app : list)
    if (WideSameText(app.first, name)) {
      // A later window of the same program replaces the description, and an empty one puts the
      // file name back.
      app.second = description.empty() ? name : description;
      return;
    }
  list.emplace_back(name, description.empty() ? name : description);
}

int PathDriveKind(std::u16string_view path, const std::vector<TDriveRoot>& drives) {
  if (path.substr(0, 2) == u"\\\\") return 3;
  const std::u16string root = WideExtractFileDrive(path) + u"\\";
  // A mapped network drive (type 4) gives 1; only a path starting with two backslashes gives 3.
  for (const TDriveRoot& drive : drives)
    if (WideSameText(drive.root, root)) return drive.type == 2 || drive.type == 5 ? 2 : 1;
  return 0;
}

}  // namespace qym
