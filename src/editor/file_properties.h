// The properties dialog of a phrase file without its window: what its
// rows say (where the file lies, its size and dates for a file on this
// machine, how many items and folders it holds, whether it is read-only),
// where the rows stand, and how the file's folder is opened with the file
// selected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/date_time.h"
#include "services/message_dialogs.h"

namespace qym {

class TCustomQymFile;

// The data labels' texts. Size, Created and Modified only for a file on
// this machine (location kind 0).
struct TFilePropertyRows {
  std::u16string Path;
  bool ShowsTimes = false;
  std::u16string Size, Created, Modified;
  std::u16string Items, Folders, ReadOnly;
};

// The facts of a file the system gives.
struct TFileSystemFacts {
  std::function<uint64_t(const std::u16string& file)> Size;
  // Kind 0: created, 1: last written.
  std::function<TDateTime(const std::u16string& file, int kind)> Date;
  std::function<std::u16string(TDateTime date)> ShortDate;
};

// Path: the file's location; Size: its bytes, a blank and text 2209; the
// dates in the system's short date format; Items: text 1014 with the items
// below it less its folders, Folders: text 1015 with its folders (all
// levels); Read only: text 2207 or 2208.
TFilePropertyRows FilePropertyRows(const TCustomQymFile& file, const TFileSystemFacts& system, const TTextOf& textOf);

// The rows from the top at 96 dpi: each caption 8 below the data label of
// the row above, the Items row right below the Path row when the times do
// not show, OK 18 below the last row and the client area ending 8 below
// it. Caption labels end at x = 96.
struct TFilePropsMeasures {
  int ClientWidth = 360;
  int Top = 12;
  int LabelHeight = 15;
  int PathHeight = 15;  // the path label wraps
  int ItemsHeight = 15, FoldersHeight = 15;
  int ButtonHeight = 25;
};
inline constexpr int kPropsCaptionRight = 96;
inline constexpr int kPropsDataLeft = 104;
struct TFilePropsLayout {
  int PathTop = 0, SizeTop = 0, CreatedTop = 0, ModifiedTop = 0, ItemsTop = 0, FoldersTop = 0, ReadOnlyTop = 0;
  int ButtonTop = 0, ClientHeight = 0;
};
TFilePropsLayout LayoutFilePropsDialog(const TFilePropsMeasures& m, bool showsTimes);

// The explorer's parameters that open the folder of `path` with the file
// selected; the path is quoted, so that one with blanks or commas stays
// one path.
std::u16string ShowInFolderParameters(const std::u16string& path);

}  // namespace qym
