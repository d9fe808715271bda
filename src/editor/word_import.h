// The word processor's reusable texts as phrases: its AutoCorrect entries
// (the name is the autotext, the value the phrase) into a new folder "MS
// Word AutoCorrect" (text 1008), and its AutoText entries (the name
// describes the phrase, the value is its text) into a new folder "MS Word
// AutoText" (text 1009), both at the end of the target folder, shown in no
// phrase menu, reacting to autotexts and hotkeys, asking before they
// paste. AutoCorrect entries whose value is "*" or whose name holds "|"
// are passed over; AutoText entries whose value is "*" or shorter than
// five 8-bit characters.
//
// The word processor is the running one, else one started for the import
// and ended after it. The AutoText entries are read with a new document
// open, which is closed again unsaved, so the user's word processor keeps
// no stray document. After the AutoCorrect import Word's own replacement
// can be switched off, so that a typed abbreviation is not replaced twice.
#pragma once

#include "editor/phrase_import.h"
#include "editor/word_automation_port.h"

namespace qym {

class TCustomQymData;
class TCustomQymFolder;

struct TWordImportResult {
  // The import folder; none when nothing was imported.
  TCustomQymFolder* Folder = nullptr;
  // Word's own AutoCorrect replacement was switched off
  // ("MSAutoCorrectDisabled").
  bool ReplaceTextSwitchedOff = false;
};

// `disable`: Word's replacement is switched off when it is on (asked
// first unless silent).
TWordImportResult ImportWordAutoCorrect(TCustomQymData* target, TImportRun run, bool disable,
                                        IWordAutomation& word, IImportHost& host);
// `allTemplates` ("-alltemplates"): every template's entries, each in a
// subfolder named after it; otherwise those of the normal template.
TWordImportResult ImportWordAutoText(TCustomQymData* target, TImportRun run, bool allTemplates,
                                     IWordAutomation& word, IImportHost& host);

}  // namespace qym
