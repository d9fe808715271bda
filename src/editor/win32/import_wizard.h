// The import wizard `TImportWizard` ("Import Wizard", text 770): finds the
// phrase collections of other programs on the machine and imports the
// chosen ones into the main phrase file in one run. Four pages behind one
// another (welcome, sources, options, finish) beside the program's band,
// Next and Cancel below them and "Do not show again". One instance, made
// when first wanted; it runs modally after the first start and from the
// editor's Import menu. Its rules are `TImportWizardState`; the imports
// themselves are the program's (`IWizardImports`), which also says which
// readers exist: a source without one is not offered.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "controls/unicode/uni_ext_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_std_ctrls.h"
#include "editor/import_wizard_rules.h"

namespace qym {

// The imports the wizard runs, and learning from sent mail.
class IWizardImports {
 public:
  virtual ~IWizardImports() = default;
  virtual TWizardReaders Readers() const = 0;
  // One source into the main phrase file, silently; `file` is the file
  // (for GhostTyper the list) the wizard shows.
  virtual void Import(TWizardSource source, const std::u16string& file, bool optimize, bool disableAutotext) = 0;
  virtual void LearnFromMail() = 0;
};

// What the machine holds: the word processor's version and the other
// programs' files from the registry and the documents folder.
TWizardFinds FindWizardSources();

class TWaitForm;

class TImportWizard : public TUniForm, private IWizardRunner {
 public:
  TImportWizard();
  ~TImportWizard() override;

  void SetImports(IWizardImports* imports) { imports_ = imports; }
  // The wait window the imports show over the wizard (none: the options
  // page shows their message).
  void SetWaitForm(TWaitForm* wait) { wait_ = wait; }
  // Where the sources are looked up (FindWizardSources by default).
  void SetSourceFinder(std::function<TWizardFinds()> finder) { finder_ = std::move(finder); }

  // `Run`: prepares the wizard and shows it modally over `owner` (none:
  // on its own); nothing when it shows already, or when nothing was found
  // and `always` is off. True when it was shown.
  bool Run(bool learnAllowed, bool always, HWND owner = nullptr);
  // Prepares and shows the first page without running modally (the
  // gallery's way); false like Run.
  bool Prepare(bool learnAllowed, bool always);
  // "Do not show again".
  bool NotAgain() const;
  // `NextBtnClick`; an import's failure is logged and shown.
  void Advance();
  // Shows a page as the state has it (for the gallery's pictures too).
  void ShowStep();
  // The imports run: Next and Cancel wait, the options page shows the
  // message (a text number) with running dots; and their end.
  void ShowImporting(int messageNumber);
  void EndImporting();
  TImportWizardState& State() { return state_; }

  // Pages and controls, by the names the program's texts give them.
  TUniPanel* Logo = nullptr;
  TUniPanel* WelcomeTab = nullptr;
  TUniLabel* WelcomeLbl = nullptr;
  TUniLabel* WelcomeDescLbl = nullptr;
  TUniPanel* ActTab = nullptr;
  TUniLabel* ActDescLbl = nullptr;
  TUniLabel* InfoLbl = nullptr;
  TUniGroupBox* AppsGroup = nullptr;
  TUniCheckBox* WordCheck = nullptr;
  TUniCheckBox* AHKCheck = nullptr;
  TUniLabel* AHKLbl = nullptr;
  TUniButton* AHKBrowseBtn = nullptr;
  TUniCheckBox* GTXCheck = nullptr;
  TUniLabel* GTXLbl = nullptr;
  TUniButton* GTXBrowseBtn = nullptr;
  TUniCheckBox* DACheck = nullptr;
  TUniLabel* DALbl = nullptr;
  TUniButton* DABrowseBtn = nullptr;
  TUniGroupBox* LearnGroup = nullptr;
  TUniCheckBox* OLCheck = nullptr;
  TUniPanel* OptTab = nullptr;
  TUniLabel* OptDescLbl = nullptr;
  TUniCheckBox* DisAtextCheck = nullptr;
  TUniLabel* DisAtextLbl = nullptr;
  TUniCheckBox* OptimizeCheck = nullptr;
  TUniLabel* OptLbl = nullptr;
  // The imports' progress while they run (the wizard waits meanwhile).
  TUniLabel* ProgressLbl = nullptr;
  TUniPanel* FinishTab = nullptr;
  TUniLabel* EndLbl = nullptr;
  TUniLabel* FinishLbl = nullptr;
  TUniCheckBox* NotAgainCheck = nullptr;
  TUniButton* NextBtn = nullptr;
  TUniButton* CancelBtn = nullptr;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct TSourceControls {
    TUniCheckBox* check;
    TUniLabel* label;
    TUniButton* browse;
  };
  TSourceControls Controls(TWizardSource source) const;
  // The state's rows into the controls.
  void ShowSources();
  void SourceClicked(TWizardSource source);
  void Browse(TWizardSource source);
  void Layout();
  // IWizardRunner
  void ImportsBegin(int messageNumber) override;
  void ImportsEnd() override;
  void Import(TWizardSource source, const std::u16string& file, bool optimize, bool disableAutotext) override;
  void LearnFromMail() override;
  void ShowProgressText();

  TImportWizardState state_;
  IWizardImports* imports_ = nullptr;
  TWaitForm* wait_ = nullptr;
  std::function<TWizardFinds()> finder_;
  // The progress message and its running dots.
  std::wstring progressMessage_;
  int dots_ = 0;
  bool filling_ = false;
};

}  // namespace qym
