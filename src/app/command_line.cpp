/*
 * Turns the arguments into an options record by way of a table, whose rows pair an option's
 * spelling with a function that sets the fields. Arguments that fit no row are passed over.
 * Requests are only stored here; `TakePendingRequests` later moves them out in a fixed order and
 * leaves their fields empty. `ResolveOpenRequest` has to run between the two, since it can turn
 * the file to open into an import request.
 */
#include "app/command_line.h"

#include <functional>

namespace qym {
namespace {

std::u16string AsciiLowered(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

using Setter = std::function<void(TCommandLineOptions&, const std::u16string&)>;

// With `prefix` set, `apply` receives what follows the option; otherwise the whole argument has to
// match and `apply` receives an empty string. A prefix option has to be spelled in lower case,
// because it is compared with the lowered argument.
struct Row {
  const char16_t* option;
  bool prefix;
  Setter apply;
};

// The table is built at the first call and shared by later ones.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {u"-import=", true, [](auto& o, auto& v) { o.importRequest = v; }},
      {u"-open=", true, [](auto& o, auto& v) { o.openGiven = true; o.openFile = v; }},
      {u"-addrun=", true, [](auto& o, auto& v) { o.addRunRequest = v; }},
      {u"-addfolder=", true, [](auto& o, auto& v) { o.addFolderRequest = v; }},
      {u"-embfile=", true, [](auto& o, auto& v) { o.embedFileRequest = v; }},
      {u"-execphrase=", true, [](auto& o, auto& v) { o.execPhraseRequest = v; }},
      {u"-debug", false, [](auto& o, auto&) { o.debug = true; }},
      {u"-float", false, [](auto& o, auto&) { o.floatingToolbars = true; }},
      {u"-textadd", false, [](auto& o, auto&) { o.textAddition = true; }},
      {u"-edithtml", false, [](auto& o, auto&) { o.editHtml = true; }},
      {u"-alltemplates", false, [](auto& o, auto&) { o.allTemplates = true; }},
      {u"-allerrors", false, [](auto& o, auto&) { o.allErrors = true; }},
      {u"-hidden", false,
       [](auto& o, auto&) {
         // The expert switch also puts every macro into the insert-macro
         // menus (the editor's `Hidden`).
         o.expert = o.floatingToolbars = o.textAddition = o.editHtml = o.dragDrop = true;
         // No other row sets these fields back to false, so "-hidden" and the single switches can
         // come in any order.
         o.csvExport = o.editDictionary = true;
       }},
      {u"-nohook", false, [](auto& o, auto&) { o.hookWanted = false; }},
      {u"-csvexport", false, [](auto& o, auto&) { o.csvExport = true; }},
      {u"-altoolbar", false, [](auto& o, auto&) { o.autoLearnToolbar = true; }},
      {u"-automon", false, [](auto& o, auto&) { o.autoMonitor = true; }},
      {u"-url", false, [](auto& o, auto&) { o.openUrl = true; }},
      {u"-midpos", false, [](auto& o, auto&) { o.caretPositionMode = 1; }},
      {u"-midprimary", false, [](auto& o, auto&) { o.caretPositionMode = 2; }},
      {u"-midmon", false, [](auto& o, auto&) { o.caretPositionMode = 3; }},
      {u"-dragdrop", false, [](auto& o, auto&) { o.dragDrop = true; }},
      // Accepted: a folder exported or dragged out as a phrase file never
      // carries the header that names the drive, user, computer and time.
      {u"-cleanexp", false, [](auto&, auto&) {}},
      {u"-form", false, [](auto& o, auto&) { o.formMacros = true; }},
      {u"-root", false, [](auto& o, auto&) { o.root = true; }},
      {u"-newstyle", false, [](auto& o, auto&) { o.newStyle = true; }},
      {u"-dictionary=", true, [](auto& o, auto& v) { o.wordStoreFile = v; }},
      {u"-editdictionary", false, [](auto& o, auto&) { o.editDictionary = true; }},
      {u"-nohints", false, [](auto& o, auto&) { o.noHints = true; }},
  };
  return rows;
}

}  // namespace

TCommandLineOptions ParseCommandLine(const std::vector<std::u16string>& args,
                                     const std::u16string& documentsDir) {
  TCommandLineOptions o;
  // The default is set before the walk so that "-dictionary=" can replace it. The name is joined
  // as it stands, so `documentsDir` has to end in a delimiter.
  o.wordStoreFile = documentsDir + u"words.pal";
  // Later arguments overwrite earlier ones: "-midpos" followed by "-midmon" leaves
  // `caretPositionMode` at 3.
  for (const std::u16string& arg : args) {
    const std::u16string lowered = AsciiLowered(arg);
    for (const Row& row : Rows()) {
      const std::u16string_view option = row.option;
      // `substr` on an argument shorter than the option gives a shorter view, which simply does
      // not match.
      if (row.prefix ? std::u16string_view(lowered).substr(0, option.size()) == option : arg == option) {
        // The value is cut from `arg`, not from the lowered copy: "-OPEN=C:\My.pal" gives
        // "C:\My.pal". Both have the same length, so the option's size fits either.
        row.apply(o, row.prefix ? arg.substr(option.size()) : std::u16string());
        break;
      }
    }
  }
  return o;
}

void ResolveOpenRequest(TCommandLineOptions& options, const std::function<bool(const std::u16string&)>& onlyImport) {
  // The order of the tests keeps `onlyImport` from being called with an empty name.
  if (!options.openGiven || options.openFile.empty() || !onlyImport(options.openFile)) return;
  options.importRequest = options.openFile;
  options.openGiven = false;
  options.openFile.clear();
}

std::vector<THandOverRequest> TakePendingRequests(TCommandLineOptions& options) {
  std::vector<THandOverRequest> requests;
  auto take = [&](THandOverKind kind, std::u16string& text) {
    if (!text.empty()) requests.push_back({kind, std::move(text)});
    // A moved-from string has unspecified content; clearing it makes sure that a second call finds
    // nothing.
    text.clear();
  };
  // `THandOverKind::Open` is not taken here, as the file to open stays in `openFile`.
  take(THandOverKind::Import, options.importRequest);
  take(THandOverKind::AddRun, options.addRunRequest);
  take(THandOverKind::AddFolder, options.addFolderRequest);
  take(THandOverKind::EmbedFile, options.embedFileRequest);
  take(THandOverKind::ExecPhrase, options.execPhraseRequest);
  return requests;
}

}  // namespace qym
