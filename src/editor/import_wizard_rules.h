// The import wizard's rules, without windows: which sources of phrases it
// offers (the word processor's AutoCorrect and AutoText, an AutoHotkey
// script, GhostTyper files, a Direct Access file, and learning from sent
// mail), how a source is judged when its box is clicked, and the order of
// its pages.
//
// Pages: 0 welcome, 1 sources, 2 options, 3 finish. The sequences:
// welcome, sources, options, (the imports), finish, close; welcome,
// sources, finish when nothing is chosen; welcome, sources, (learning
// from mail), finish when only learning is chosen. A checked source
// without a file shows in red with the information line, and Next waits
// until it is unchecked or given a file.
//
// A source whose reader the program lacks is not offered (its row is
// hidden); `TWizardReaders` says which are there.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

enum class TWizardSource { Word = 0, AutoHotkey = 1, GhostTyper = 2, DirectAccess = 3, Mail = 4 };
inline constexpr int kWizardSourceCount = 5;

// What the machine holds, looked up at every run.
struct TWizardFinds {
  // The word processor's major version, 0 without one.
  int WordVersion = 0;
  std::u16string AutoHotkeyFile;
  // File names, each followed by "|".
  std::u16string GhostTyperFiles;
  std::u16string DirectAccessFile;
  bool HasMailClient = false;
};

// The readers and the learning the program has.
struct TWizardReaders {
  bool Word = true;
  bool AutoHotkey = true;
  bool GhostTyper = false;
  bool DirectAccess = false;
  bool Mail = false;
};

// The files of a list whose names are each followed by "|", from the last
// to the first (the order the wizard imports them in).
std::vector<std::u16string> WizardFileList(std::u16string_view list);

// The word processor's version as its users know it: 8 "95", 9 "97", 10
// "2000", 11 "2003", 12 "2007", else empty.
std::u16string WordVersionName(int majorVersion);

// One source's row on the sources page.
struct TSourceRow {
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;
  bool BrowseEnabled = false;
  // Shown in red: checked without a file.
  bool Missing = false;
  std::u16string Hint;
  // The file (for GhostTyper the list) the source imports.
  std::u16string File;
};

// What the wizard's imports are done by: the program's importers, and
// the window while they run.
class IWizardRunner {
 public:
  virtual ~IWizardRunner() = default;
  // The imports begin: the buttons wait, the progress shows this message
  // (a text number); and they end (also after a failure).
  virtual void ImportsBegin(int messageNumber) = 0;
  virtual void ImportsEnd() = 0;
  // One source's import into the main phrase file, silently.
  virtual void Import(TWizardSource source, const std::u16string& file, bool optimize, bool disableAutotext) = 0;
  virtual void LearnFromMail() = 0;
};

class TImportWizardState {
 public:
  using TExists = std::function<bool(const std::u16string& fileName)>;
  using TText = std::function<std::u16string(int number)>;
  TImportWizardState(TExists exists, TText text);

  // `Run`: takes what the machine holds; false when there is nothing to
  // offer and `always` is off (the first start asks only when something
  // was found; the editor's command shows the wizard anyway, so that a
  // script can be chosen).
  bool Prepare(const TWizardFinds& finds, const TWizardReaders& readers, bool learnAllowed, bool always);
  // `FormShow`: the first page.
  void Restart();

  const TSourceRow& Row(TWizardSource source) const { return rows_[size_t(source)]; }
  // The box was clicked (the control changed its state already), its label
  // clicked (which toggles the box), or a file chosen by its browse button.
  void SetChecked(TWizardSource source, bool checked);
  void ToggleByLabel(TWizardSource source);
  void ChooseFile(TWizardSource source, const std::u16string& fileName);

  // The options page.
  bool Optimize = true;
  bool DisableAutotext = true;

  // `NextBtnClick`.
  void Advance(IWizardRunner& runner);

  int Step() const { return step_; }
  // The wizard closes (with modal result 1).
  bool Finished() const { return step_ > 3; }
  bool NextEnabled() const { return missing_ == 0; }
  bool InfoVisible() const { return missing_ != 0; }
  bool LearnVisible() const { return learnVisible_; }
  // Text numbers of the Next button and of the finish page.
  int NextCaption() const { return nextCaption_; }
  int EndText() const { return endText_; }
  int FinishText() const { return finishText_; }
  bool NotAgain() const { return notAgain_; }
  void SetNotAgain(bool value) { notAgain_ = value; }
  bool DidWork() const { return didWork_; }
  int WordVersion() const { return wordVersion_; }

 private:
  TSourceRow& RowOf(TWizardSource source) { return rows_[size_t(source)]; }
  bool HasFile(TWizardSource source) const;
  // `FlagSource` after a click: red or not, hint, browse button.
  void Judge(TWizardSource source);
  bool Checked(TWizardSource source) const { return Row(source).Visible && Row(source).Checked; }
  void ShowStep();

  TExists exists_;
  TText text_;
  std::array<TSourceRow, kWizardSourceCount> rows_{};
  int wordVersion_ = 0;
  int step_ = 0;
  // The sources shown in red, as bits.
  unsigned missing_ = 0;
  bool didWork_ = false;
  bool notAgain_ = false;
  bool learnVisible_ = false;
  int nextCaption_ = 779;
  int endText_ = 781;
  int finishText_ = 783;
};

}  // namespace qym
