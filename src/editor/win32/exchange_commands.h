// The editor's commands that bring other programs' phrases in and write a
// folder out: the imports from an AutoHotkey script, from GhostTyper and
// Direct Access files and from the word processor's AutoCorrect and
// AutoText entries, the import wizard, and the CSV and HTML exports. They are also what the import wizard runs, each
// import silently into the main phrase file.
//
// While an import or an export runs, the program is busy, the editor takes
// no input and the wait window shows what is being done (an import's file
// is read on a thread of its own meanwhile: the program goes on answering
// keys and windows, and the wait window's Cancel stops the import); questions and
// messages come as the system's message boxes. A failure is logged and shown, and what was
// imported before it stays.
//
// The GhostTyper and Direct Access sources of the wizard import each file
// of their list by its extension (`ImportForeignFile`: ".gtx", ".da",
// ".dat" and ".dta"); a source's reader can be replaced (`SetFileImport`).
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/editor_settings.h"
#include "editor/phrase_file_exchange.h"
#include "editor/phrase_import.h"
#include "editor/win32/import_wizard.h"
#include "editor/word_automation_port.h"

namespace qym {

class TPhraseEditor;
class TUniForm;
class TWaitForm;
class TCustomQymFile;
class TCustomQymFolder;
class TQymMainFile;

class TExchangeCommands : private IImportHost, public IWizardImports {
 public:
  TExchangeCommands(TPhraseEditor& editor, TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                    const TEditorOptions& options);
  ~TExchangeCommands() override;

  // The import wizard: `wizard(true)` makes it when it does not exist yet,
  // `wizard(false)` gives it only once made. Whether auto-learn may learn
  // (its "Active" setting).
  void SetWizard(std::function<TImportWizard*(bool make)> wizard) { wizard_ = std::move(wizard); }
  void SetLearnAllowed(std::function<bool()> allowed) { learnAllowed_ = std::move(allowed); }
  // The wait window of long work (none: the status bar says it).
  void SetWaitForm(TWaitForm* wait) { wait_ = wait; }
  // The word processor's automation (the real one by default).
  void SetWordAutomation(std::unique_ptr<IWordAutomation> word) { word_ = std::move(word); }

  // A reader of files of a source: imports `file` into `target`.
  using TFileImport =
      std::function<void(const std::u16string& file, TCustomQymFolder& target, bool silent, bool optimize)>;
  void SetFileImport(TWizardSource source, TFileImport import);
  // Learning from sent mail (the wizard shows its group only with it).
  void SetMailLearning(std::function<void()> learn) { mailLearning_ = std::move(learn); }

  // The commands.
  // `ImportActExecute`: a phrase file (or another program's file) chosen in
  // the open dialog into the selected folder, a ".qyb" file with the
  // options it carries.
  void ImportPhraseFileCommand();
  // `ExportActExecute`: the selected folder as a phrase file chosen in the
  // save dialog.
  void ExportPhraseFileCommand();
  // A phrase file handed to the program ("-import=", or "-open=" of a file
  // only to be imported) into the main file with the options it carries.
  // The options when the import was tried (the caller then shows the
  // editor unless they say silent), none when it was not. Its questions
  // and messages come whenever the file arrives, likely while the user
  // types elsewhere: they show without taking the keyboard.
  std::optional<TImportOptions> ImportIntoMainFile(const std::u16string& fileName);
  void ImportAutoHotkey();
  void ImportGhostTyper();
  void ImportDirectAccess();
  // A phrase file dropped onto the tree into `target`
  // (`ImportDroppedPhrases`).
  void ImportDroppedFile(const std::u16string& file, TCustomQymFolder& target);
  // A file of another program or of the older generation (by its
  // extension) into `target`; nothing for an extension no reader knows.
  void ImportForeign(const std::u16string& file, TCustomQymFolder& target, bool silent, bool optimize);
  // The File menu's commands on the phrase file of the edited item:
  // `NewFileActExecute` and `OpenActExecute` make the chosen local file
  // its source (a new one is made), `SaveAsActExecute` saves it under the
  // chosen name, `URLActExecute` makes a web address its source.
  void NewFile();
  void OpenFile();
  void SaveFileAs();
  void OpenUrl();
  // `ServerActExecute`: the phrase server of the edited item's file.
  void ConnectServer();
  // Whether the program can ask for a phrase server.
  bool CanAskServer();
  // "Add File": an included phrase file after the edited item (inside it
  // when it is a folder), on a local file, a phrase server or a web
  // address.
  void AddLocalFile();
  void AddNetworkFile();
  void AddUrlFile();
  void ImportWordAutoCorrect();
  void ImportWordAutoText();
  void RunImportWizard();
  void ExportCsv();
  void ExportHtml();

  // IWizardImports
  TWizardReaders Readers() const override;
  void Import(TWizardSource source, const std::u16string& file, bool optimize, bool disableAutotext) override;
  void LearnFromMail() override;

 private:
  // IImportHost
  void Busy(bool busy) override;
  void ShowProgress(int textNumber) override;
  void HideProgress() override;
  void ProcessMessages() override;
  bool Ask(int textNumber, int captionNumber) override;
  void Tell(int textNumber, int captionNumber) override;
  void ShowError(const std::u16string& text) override;
  void ShowImported(TCustomQymData& item) override;
  void Wait(int milliseconds) override;
  void OfferCancel(std::function<void()> cancel) override;

  // The item of the first selected node; none without a selection.
  TCustomQymData* SelectedItem();
  // The folder an import goes into: the selected folder, or the folder of
  // the selected item.
  TCustomQymFolder* ImportTarget();
  TImportRun Run(bool silent, bool optimize) const;
  // A file to import, asked for with the open dialog (title text 803);
  // empty when cancelled.
  std::u16string AskImportFile(const wchar_t* extension, const std::wstring& filter, const std::u16string& preset);
  // The phrase file of the edited item; none without one.
  TCustomQymFile* EditedFile();
  // A local phrase file asked for with the dialog titled by text `title`
  // (`save`: the save dialog), preset with `current`; empty when
  // cancelled or refused (a file off the removable drive the program runs
  // from: text 928).
  std::u16string AskPhraseFile(int title, const std::u16string& current, bool save);
  // The edited item's file takes the local file chosen in the dialog
  // titled by text `title` as its source.
  void OpenLocalFile(int title, const char16_t* where);
  // A new included file with `source` set, after the edited item or in it.
  void AddIncludedFile(const std::function<bool(TCustomQymFile&)>& source);
  // Runs a command; its failure is logged and shown.
  template <class Command>
  void Guarded(const char16_t* where, Command command);
  // The folder a command exports, asked for its file; empty when cancelled.
  std::u16string ExportFileName(TCustomQymFolder*& folder, const wchar_t* extension, int filter);
  void WriteExport(const std::u16string& fileName, const std::string& bytes);
  HWND Owner() const;

  TPhraseEditor& editor_;
  TUniForm& form_;
  IEditorHost& host_;
  TEditorSettings& settings_;
  TEditorOptions options_;
  std::function<TImportWizard*(bool make)> wizard_;
  std::function<bool()> learnAllowed_;
  std::unique_ptr<IWordAutomation> word_;
  std::array<TFileImport, kWizardSourceCount> fileImports_{};
  std::function<void()> mailLearning_;
  TWaitForm* wait_ = nullptr;
  int busy_ = 0;
  bool formWasEnabled_ = true;
  // An import's work runs apart (`OfferCancel`).
  bool apart_ = false;
  bool formWasEnabledApart_ = true;
  std::function<void()> cancelApart_;
  // The questions and messages show without taking the keyboard.
  bool quiet_ = false;
};

}  // namespace qym
