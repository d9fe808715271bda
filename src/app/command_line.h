// The program's command-line switches and the requests it carries out once
// the phrase files have loaded.
#pragma once

#include <functional>
#include <vector>

#include "app/handover.h"
#include "base/text_convert.h"

namespace qym {

struct TCommandLineOptions {
  bool hookWanted = true;
  bool debug = false;
  bool expert = false;  // "-hidden"
  bool floatingToolbars = false;
  bool textAddition = false;
  bool editHtml = false;
  bool allTemplates = false;
  bool allErrors = false;
  bool csvExport = false;
  bool autoLearnToolbar = false;
  bool autoMonitor = false;
  bool openUrl = false;
  bool dragDrop = false;
  bool formMacros = false;
  bool root = false;
  bool newStyle = false;
  bool editDictionary = false;  // "-editdictionary" or "-hidden"
  bool noHints = false;
  int caretPositionMode = 0;

  bool openGiven = false;  // "-open=" was present
  std::u16string openFile;     // its value, as typed

  // Pending requests, carried out in this order after the main file loaded.
  std::u16string importRequest;
  std::u16string addRunRequest;
  std::u16string addFolderRequest;
  std::u16string embedFileRequest;
  std::u16string execPhraseRequest;

  std::u16string wordStoreFile;  // "-dictionary=", else DocumentsDir + "words.pal"
};

// Reads the arguments (without the program name). Prefix options ("...=")
// match regardless of ASCII case and keep their value as typed; the other
// switches match only exactly.
TCommandLineOptions ParseCommandLine(const std::vector<std::u16string>& args,
                                     const std::u16string& documentsDir);

// "-open=" naming a file whose import options say it is only imported
// (`onlyImport` reads them): the file becomes the import request, and the
// main phrase file stays the one the settings keep, as if "-open=" had not
// been given.
void ResolveOpenRequest(TCommandLineOptions& options, const std::function<bool(const std::u16string&)>& onlyImport);

// Takes the pending requests out of the options, each at most once, in the
// order they are carried out: import, add run, add folder, embed file,
// execute phrase. Empty requests are left out.
std::vector<THandOverRequest> TakePendingRequests(TCommandLineOptions& options);

}  // namespace qym
