// What the item model reads from the rest of the program: the settings it
// depends on ("CharsBefore", "CharsAfter", "TakeClbFrom"), the program's
// temporary folder, the interface texts by number, the long form of a path
// and the picture readers. The main window fills it at start; the defaults
// are the settings' own defaults.
#pragma once

#include <functional>
#include <string>

#include "store/shared_text.h"

namespace qym {

class IPictureReaders;

// Language texts the item model uses.
enum TStoreText : int {
  txtDefaultAutomaticList = 330,  // 330..333: clipboard, auto-learn, last used, autocorrect
  txtMainFileCreateRefused = 900,
  txtIncludedFileRefused = 901,
  txtMainFileDescription = 1000,
  txtNewPhrase = 1001,
  txtIncludedFile = 1004,
  txtNewFolder = 1005,
  txtNewVariable = 1006,
};

struct TStoreSettings {
  // Default boundary sets of new items; boundary mode 2 compares with them.
  TSharedText CharsBefore;
  TSharedText CharsAfter;
  // A phrase is typed key by key up to this many characters (1: never).
  int TakeClbFrom = 300;
  // Where the pictures of HTML phrases lie, ending in a path delimiter;
  // empty when the program has no temporary folder.
  std::u16string ProgramTempDir;
  // Text number n of the interface language.
  std::function<std::u16string(int)> GetString;
  // The long form of a path (the identity where paths have one form).
  std::function<std::u16string(const std::u16string&)> ExpandLongPath;
  IPictureReaders* PictureReaders = nullptr;
};

// The process-wide settings of the item model.
TStoreSettings& StoreSettings();
// Back to the defaults.
void ResetStoreSettings();
// The default "CharsAfter": tab, LF, CR, blank, double quote, apostrophe,
// ">", "}", "]", ")", ".", ",", "?", "!", "/", backslash, ":", ";", "-",
// "_" and a second blank.
const std::u16string& DefaultCharsAfter();

// Text number n, empty when no language is installed.
std::u16string StoreText(int n);

// Date-times are days since 30 December 1899, the fraction giving the time.
using TDateTime = double;
// The current local time.
TDateTime NowDateTime();

}  // namespace qym
