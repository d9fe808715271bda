// Registry look-ups of other programs for the importers and the mail
// part; empty or 0 when the program is absent.
#pragma once

#include "base/text_convert.h"

namespace qym {

// The major version of the installed word processor, from the classes
// root's "Word.Application\CurVer"; 0 when not installed.
int GetWordVersion();
bool IsWordVersionAtLeast(int version);
// The same for "Outlook.Application\CurVer".
int GetOutlookVersion();
bool IsOutlookInstalled();
// "autohotkey.ahk" in the user's documents folder when it exists, else in
// the AutoHotkey installation folder (not tested for existence).
std::u16string GetAutoHotkeyScriptPath();
// The "Data" value of Direct Access, for the current user or else the
// machine.
std::u16string GetDirectAccessDataPath();
// GhostTyper's recent files that exist: the first one, or all of them
// each followed by "|".
std::u16string GetGhostTyperRecentFiles(bool firstOnly);

}  // namespace qym
