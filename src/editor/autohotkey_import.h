// The import of an AutoHotkey script: its hotstrings become phrases of a
// new folder "AutoHotkey" (text 1010) at the end of the target folder,
// whose abbreviation is the autotext. The folder shows in no phrase menu,
// reacts to autotexts and not to hotkeys, pastes at once and replaces the
// typed abbreviation. Hotstrings that fire without an ending character
// ("*") go into a subfolder (text 1011) whose autotexts fire as soon as
// they are typed; those that fire inside words ("?") into another (text
// 1012) whose autotexts may follow any character. A hotstring whose text
// is its own abbreviation, or types nothing, makes no phrase.
//
// On request the phrases that exist already elsewhere in the main phrase
// file are removed (their abbreviations join the copy that stays). The
// folder is kept for the importing user and shown in the editor; a script
// that brings no phrase leaves no folder behind.
#pragma once

#include <cstdint>
#include <string>

#include "editor/phrase_import.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

// The largest script an import reads.
inline constexpr uint64_t kMaxScriptImportBytes = uint64_t(64) << 20;

// Imports the script into `target` (a folder); nothing when the file does
// not exist or the target is no folder. A file that cannot be read, or is
// larger than `kMaxScriptImportBytes` (refused by its size before it is
// read), raises its error before anything is made; the script is read on
// a thread of its own within the run's time, and the user may cancel. Answers the import folder, none when
// nothing was imported.
TCustomQymFolder* ImportAutoHotkey(const std::u16string& fileName, TCustomQymData* target, TImportRun run,
                                   IImportHost& host);

// The same for a script's text.
TCustomQymFolder* ImportAutoHotkeyText(std::u16string_view script, TCustomQymData* target, TImportRun run,
                                       IImportHost& host);

}  // namespace qym
