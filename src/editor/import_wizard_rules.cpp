/*
 * Holds the pages, source rows and text numbers of a wizard that imports phrases, and drives the
 * imports through a runner the caller passes in. Prepare fills the rows and leaves the step at 1,
 * so Restart has to follow it for the wizard to open on page 0. Accepted clicks and chosen files
 * end in Judge, which keeps a bit in missing_ for each red row. Advance does not look at that mask
 * itself: the caller must hold Next back while NextEnabled is false.
 */
#include "editor/import_wizard_rules.h"

#include "base/wide_case.h"

namespace qym {
namespace {

constexpr TWizardSource kImports[] = {TWizardSource::Word, TWizardSource::AutoHotkey, TWizardSource::GhostTyper,
                                      TWizardSource::DirectAccess};

// The length test comes first because the subtraction is unsigned and would wrap for a name
// shorter than the extension.
bool HasExtension(const std::u16string& fileName, std::u16string_view extension) {
  return fileName.size() >= extension.size() &&
         WideSameText(std::u16string_view(fileName).substr(fileName.size() - extension.size()), extension);
}

}  // namespace

std::vector<std::u16string> WizardFileList(std::u16string_view list) {
  std::vector<std::u16string> files;
  size_t end = list.size();
  while (end > 0) {
    // Searching from end - 1 steps over the bar at end. For "a|b|" the passes find an empty piece,
    // which is dropped, then "b", then "a".
    const size_t bar = list.rfind(u'|', end - 1);
    const size_t start = bar == std::u16string_view::npos ? 0 : bar + 1;
    if (end > start) files.emplace_back(list.substr(start, end - start));
    if (bar == std::u16string_view::npos) break;
    end = bar;
  }
  return files;
}

std::u16string WordVersionName(int majorVersion) {
  switch (majorVersion) {
    case 8: return u"95";
    case 9: return u"97";
    case 10: return u"2000";
    case 11: return u"2003";
    case 12: return u"2007";
    default: return {};
  }
}

TImportWizardState::TImportWizardState(TExists exists, TText text) : exists_(std::move(exists)), text_(std::move(text)) {}

bool TImportWizardState::Prepare(const TWizardFinds& finds, const TWizardReaders& readers, bool learnAllowed,
                                 bool always) {
  missing_ = 0;
  didWork_ = false;
  step_ = 1;
  nextCaption_ = 779;
  rows_ = {};
  wordVersion_ = finds.WordVersion;
  // Versions below 8 count as no word processor. From 13 on the source is offered, but
  // WordVersionName gives an empty name for the hint.
  const bool hasWord = readers.Word && finds.WordVersion >= 8;
  TSourceRow& word = RowOf(TWizardSource::Word);
  TSourceRow& ahk = RowOf(TWizardSource::AutoHotkey);
  TSourceRow& gtx = RowOf(TWizardSource::GhostTyper);
  TSourceRow& da = RowOf(TWizardSource::DirectAccess);
  TSourceRow& mail = RowOf(TWizardSource::Mail);
  word.Visible = readers.Word;
  ahk.Visible = readers.AutoHotkey;
  gtx.Visible = readers.GhostTyper;
  ahk.File = finds.AutoHotkeyFile;
  if (readers.GhostTyper) gtx.File = finds.GhostTyperFiles;
  const bool hasDirectAccess = readers.DirectAccess && !finds.DirectAccessFile.empty() && exists_(finds.DirectAccessFile);
  if (readers.DirectAccess) da.File = finds.DirectAccessFile;
  learnVisible_ = readers.Mail;
  const bool hasMail = readers.Mail && finds.HasMailClient;
  const bool hasScript = readers.AutoHotkey && !ahk.File.empty() && exists_(ahk.File);
  // Leaves with the rows only partly filled, so after false the state is not fit to be shown.
  if (!always && !hasWord && !hasScript && gtx.File.empty() && da.File.empty() && !hasMail) return false;

  word.Enabled = hasWord;
  word.Checked = hasWord;
  if (hasWord) {
    word.Hint = text_(785);
    if (const size_t at = word.Hint.find(u"%s"); at != std::u16string::npos)
      word.Hint.replace(at, 2, WordVersionName(finds.WordVersion));
  }
  ahk.Checked = hasScript;
  gtx.Checked = !gtx.File.empty();
  da.Visible = hasDirectAccess;
  da.Checked = hasDirectAccess && HasExtension(da.File, u".da");
  mail.Visible = readers.Mail;
  // Without a mail client or permission to learn, the row can show but not be ticked, since
  // SetChecked ignores disabled rows.
  mail.Enabled = hasMail && learnAllowed;
  mail.Checked = mail.Enabled;
  // Setting a box runs its click, which judges the source.
  for (TWizardSource source : {TWizardSource::AutoHotkey, TWizardSource::GhostTyper, TWizardSource::DirectAccess})
    Judge(source);
  return true;
}

void TImportWizardState::Restart() {
  step_ = 0;
  didWork_ = false;
  endText_ = 781;
  finishText_ = 783;
}

bool TImportWizardState::HasFile(TWizardSource source) const {
  const std::u16string& file = Row(source).File;
  // Only the script is looked up on disk. GhostTyper's entry is a list with bars, not one file
  // name, so just its emptiness is tested.
  if (source == TWizardSource::AutoHotkey) return !file.empty() && exists_(file);
  return !file.empty();
}

void TImportWizardState::Judge(TWizardSource source) {
  if (source == TWizardSource::Word || source == TWizardSource::Mail) return;
  TSourceRow& row = RowOf(source);
  const bool has = HasFile(source);
  row.Missing = row.Checked && !has;
  row.Hint = row.Missing ? text_(780) : has ? row.File : std::u16string();
  row.BrowseEnabled = row.Checked;
  // AutoHotkey has the value 2, GhostTyper 4, Direct Access 8; Next opens again once the last of
  // them is cleared.
  const unsigned bit = 1u << unsigned(source);
  if (row.Missing)
    missing_ |= bit;
  else
    missing_ &= ~bit;
}

void TImportWizardState::SetChecked(TWizardSource source, bool checked) {
  TSourceRow& row = RowOf(source);
  if (!row.Visible || !row.Enabled) return;
  row.Checked = checked;
  Judge(source);
}

void TImportWizardState::ToggleByLabel(TWizardSource source) { SetChecked(source, !Row(source).Checked); }

void TImportWizardState::ChooseFile(TWizardSource source, const std::u16string& fileName) {
  TSourceRow& row = RowOf(source);
  // The bar makes the single name a list as WizardFileList reads it; a list found earlier is
  // replaced.
  row.File = source == TWizardSource::GhostTyper ? fileName + u"|" : fileName;
  Judge(source);
}

void TImportWizardState::Advance(IWizardRunner& runner) {
  const bool word = Checked(TWizardSource::Word), script = Checked(TWizardSource::AutoHotkey),
             ghost = Checked(TWizardSource::GhostTyper), directAccess = Checked(TWizardSource::DirectAccess),
             mail = Checked(TWizardSource::Mail) && Row(TWizardSource::Mail).Enabled;
  if (step_ == 2) {
    runner.ImportsBegin(Optimize ? 873 : 784);
    try {
      for (TWizardSource source : kImports)
        if (Checked(source)) runner.Import(source, Row(source).File, Optimize, DisableAutotext);
    } catch (...) {
      // The runner hears of the end before the exception goes on. The step stays at 2, so another
      // Next runs all chosen imports again.
      runner.ImportsEnd();
      throw;
    }
    runner.ImportsEnd();
    if (mail) runner.LearnFromMail();
    didWork_ = true;
  }
  if (step_ == 1 && !word && !script && !ghost && !directAccess && !mail) {
    endText_ = 786;
    finishText_ = 787;
    step_ = 3;
  } else if (step_ != 1 || word || script || ghost) {
    ++step_;
  } else if (!directAccess) {
    // Only learning from mail: it runs at once.
    runner.LearnFromMail();
    didWork_ = true;
    step_ = 3;
  } else {
    ++step_;
  }
  ShowStep();
}

void TImportWizardState::ShowStep() {
  if (Finished()) return;
  if (step_ == 3) {
    nextCaption_ = 782;
    // A finish with nothing chosen leaves this flag as it was.
    if (didWork_) notAgain_ = true;
  } else {
    nextCaption_ = 779;
  }
}

}  // namespace qym
