// What steers the editor: the settings the program keeps ("SimpleMode",
// "CancelOnEscape", "MinOnClose", "MainSplitter"...) and the command-line
// switches read once at start.
#pragma once

#include <optional>
#include <string>

namespace qym {

class TQymPhrase;

struct TEditorSettings {
  bool SimpleMode = true;       // "General"
  bool LocalOnly = false;       // "General"
  bool CancelOnEscape = true;   // "Dialogs"
  bool MinOnClose = true;       // "Dialogs"
  double MainSplitter = 30.0;   // "Main Window": the tree panel's width in percent of the window
  bool Maximized = false;       // "Main Window"
  bool MultipleFiles = false;   // "Hidden"
  bool PlainOnly = false;       // "ClipCache"
  bool TrimSpaces = false;      // "ClipCache"
  bool DoWrap = true;           // "Edit": the phrase text wraps at the editor's edge
  bool RestrictHotkeys = true;  // "Expert" "HotkeyCheck"
  int MaxDescLength = 96;       // "Expert": the longest description made from a text
  // "Expert": how mail macros send (1 Simple MAPI, 2 the mail client,
  // anything else a mail link); the insertion dialog follows it.
  int MailMode = 1;
  int MaxAutotextLength = 48;   // "Hidden": the longest autotext the bulk edits make
  // "Dialogs": the find-and-replace window's client size (96 dpi) while it
  // shows the tall phrase-text fields.
  int FindDlgWidth = 483, FindDlgHeight = 277;
  // "Hidden": the word processor's own AutoCorrect replacement was
  // switched off by an import.
  bool MSAutoCorrectDisabled = false;
  // "Dialogs": the import wizard runs after the next start.
  bool DoImportWizard = false;
  // "Main Window": the editor window's bounds in pixels, absent until
  // stored; written back as the window stands when the settings are saved.
  std::optional<int> Left, Top, Width, Height;
  // "Search": the quick search.
  int MinCharSearch = 1;
  int SearchThreshold = 100;     // "SearchThresold"
  std::u16string SearchWhere = u"1000";  // description, autotext, text, hotkey
  bool SearchCase = false, SearchWhole = false, SearchExact = false, SearchAll = false;
  int SearchVisible = 2;  // 0 hidden, 1 full, 2 compact
  // "Edit": the storage format chosen last for a new phrase (the
  // new-phrase dialog's "Save as" codes).
  int LastFormat = 2;
};

// The commands of the Tools and Help menus that the main window carries
// out.
enum class TEditorHostCommand { Settings, Statistics, Manual, Forum, CheckUpdates, About, Log, DownloadPhrases };

struct TEditorOptions {
  bool Hidden = false;     // "-hidden"
  bool NewStyle = false;   // "-newstyle"
  bool CsvExport = false;  // "-csvexport" (or "-hidden")
  bool TextAdd = false;    // "-textadd" (or "-hidden")
  bool Url = false;        // "-url" (or "-hidden")
  bool EditHtml = false;   // "-edithtml"
  bool FormMacros = false; // "-form"
  bool AllTemplates = false;  // "-alltemplates": AutoText of every template
  // "-dragdrop" (or "-hidden"): files and text dropped from other programs
  // become phrases; without it only items move inside the phrase tree.
  bool DragDrop = false;
  // The installed word processor has version 8 or later (asked once at
  // start).
  bool WordProcessor8 = false;
  // The program runs from a removable drive: phrase files stay on its
  // drive, the program's folder `ProgramDir` (ending in "\").
  bool RemovableDrive = false;
  std::u16string ProgramDir;
};

// What the editor asks of the main window.
class IEditorHost {
 public:
  virtual ~IEditorHost() = default;
  // The busy state around a command (`EnableProgram` False ... True).
  virtual void EditorBusy(bool busy) = 0;
  // Writes the settings (on leaving the editor with OK).
  virtual void SaveSettings() = 0;
  // The editor window was left (hidden).
  virtual void EditorClosed() = 0;
  // Carries out a command of the Tools or Help menu; false when the
  // program has none (the entry is then disabled).
  virtual bool CanRunHostCommand(TEditorHostCommand command) const { (void)command; return false; }
  virtual void RunHostCommand(TEditorHostCommand command) { (void)command; }
  // Switches the program's setting that keeps the automatic lists of a
  // kind (0 clipboard history, 1 auto-learn, 2 last used, 3 autocorrect)
  // and the list with it.
  virtual void SwitchList(int kind, bool on) = 0;
  // The user wrote a phrase's content in the editor: it is the user's own
  // (its macros start what they say without a question).
  virtual void PhraseWrittenByUser(TQymPhrase& phrase) { (void)phrase; }
  // `AskServerAddress`: "auto", an address with its port, or empty when
  // the user cancelled; none when the program cannot ask.
  virtual bool CanAskServerAddress() const { return false; }
  virtual std::optional<std::u16string> AskServerAddress(const std::u16string& current, bool autoChecked) {
    (void)current;
    (void)autoChecked;
    return std::nullopt;
  }
};

}  // namespace qym
