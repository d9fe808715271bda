// The editor's commands that bring other programs' phrases in and write a
// folder out: the imports from an AutoHotkey script, from GhostTyper and
// Direct Access files and from the word processor's AutoCorrect and
// AutoText entries, the import wizard, and the CSV and HTML exports. They are also what the import wizard runs, each
// import silently into the main phrase file.
//
// While an import or an export runs, the program is busy, the editor takes
// no input and the wait window shows what is being done; questions and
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
#include <string>

#include "editor/editor_settings.h"
#include "editor/phrase_import.h"
#include "editor/win32/import_wizard.h"
#include "editor/word_automation_port.h"

namespace qym {

class TPhraseEditor;
class TUniForm;
class TWaitForm;
class TCustomQymFolder;
class TQymMainFile;

class TExchangeCommands : private IImportHost, public IWizardImports {
 public:
  TExchangeCommands(TPhraseEditor& editor, TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                    const TEditorOptions& options);
  ~TExchangeCommands() override;

  // The wizard made at program start; whether auto-learn may learn
  // (its "Active" setting).
  void SetWizard(TImportWizard* wizard);
  TImportWizard* Wizard() const { return wizard_; }
  void SetLearnAllowed(std::function<bool()> allowed) { learnAllowed_ = std::move(allowed); }
  // The wait window of long work (none: the status bar says it).
  void SetWaitForm(TWaitForm* wait) { wait_ = wait; }
  // The word processor's automation (the real one by default).
  void SetWordAutomation(std::unique_ptr<IWordAutomation> word) { word_ = std::move(word); }

  // A reader of files of a source: imports `file` into `target`.
  using TFileImport =
      std::function<void(const std::u16string& file, TCustomQymFolder& target, bool silent, bool optimize)>;
  void SetFileImport(TWizardSource source, TFileImport import);
  // Learning from sent mail, once the program has it.
  void SetMailLearning(std::function<void()> learn) { mailLearning_ = std::move(learn); }

  // The commands.
  void ImportAutoHotkey();
  void ImportGhostTyper();
  void ImportDirectAccess();
  // A file of another program or of the older generation (by its
  // extension) into `target`; nothing for an extension no reader knows.
  void ImportForeign(const std::u16string& file, TCustomQymFolder& target, bool silent, bool optimize);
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
  void ShowImported(TCustomQymData& item) override;
  void Wait(int milliseconds) override;

  // The item of the first selected node; none without a selection.
  TCustomQymData* SelectedItem();
  // The folder an import goes into: the selected folder, or the folder of
  // the selected item.
  TCustomQymFolder* ImportTarget();
  TImportRun Run(bool silent, bool optimize) const;
  // Runs a command; its failure is logged and shown.
  template <class Command>
  void Guarded(const char16_t* where, Command command);
  // The folder a command exports, asked for its file; empty when cancelled.
  std::u16string ExportFileName(TCustomQymFolder*& folder, const wchar_t* extension, int filter);
  void WriteExport(const std::u16string& fileName, const std::string& bytes);
  // The open dialog of a file import; empty when cancelled.
  std::u16string AskImportFile(const wchar_t* extension, const std::wstring& filter, const std::u16string& file);
  HWND Owner() const;

  TPhraseEditor& editor_;
  TUniForm& form_;
  IEditorHost& host_;
  TEditorSettings& settings_;
  TEditorOptions options_;
  TImportWizard* wizard_ = nullptr;
  std::function<bool()> learnAllowed_;
  std::unique_ptr<IWordAutomation> word_;
  std::array<TFileImport, kWizardSourceCount> fileImports_{};
  std::function<void()> mailLearning_;
  TWaitForm* wait_ = nullptr;
  int busy_ = 0;
  bool formWasEnabled_ = true;
};

}  // namespace qym
