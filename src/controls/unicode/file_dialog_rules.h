// The open and save dialogs' rules that need no window: how the filter,
// the initial folder, the file buffer and the default extension are handed
// to the system's dialog, and how its answer becomes file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qym {

// "Text files|*.txt|All files|*.*" as the system takes it: every "|" a
// zero unit and two more at the end; an empty filter stays empty.
std::u16string BuildDialogFilter(std::u16string_view filter);

// One trailing backslash goes unless the folder is a drive's root:
// "C:\Data\" becomes "C:\Data" while "C:\" stays.
std::u16string NormalizeInitialDir(std::u16string_view dir);

// The size of the file-name buffer in characters: room for many names
// with multi-select, else one path.
inline constexpr int kSingleFileBuffer = 260;
inline constexpr int kMultiFileBuffer = 65519;
inline int DialogFileBufferSize(bool multiSelect) { return multiSelect ? kMultiFileBuffer : kSingleFileBuffer; }

// The extension the dialog adds to names typed without one: the default
// extension, or, for an old-style dialog without one, the extension of the
// proposed file name (without its "."). Empty: none.
std::u16string DialogDefaultExt(std::u16string_view defaultExt, std::u16string_view fileName, bool explorerStyle);

// The chosen names from the dialog's file buffer. With multi-select the
// buffer holds the folder, then the names (separated by zero units, or by
// blanks in an old-style dialog): each name becomes a full path (a name
// that is a path itself stays as it is); one part alone is the full path
// of the single file; none gives one empty name. Without multi-select:
// the buffer up to its first zero unit.
std::vector<std::u16string> ParseDialogFiles(std::u16string_view buffer, bool multiSelect, bool oldStyle);

}  // namespace qym
