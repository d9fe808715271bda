/*
 * Carries out the phrase editor's commands for importing, exporting, opening and adding phrase
 * files, and also acts as the host that running imports call back for busy state, progress,
 * questions and messages. A command usually finds its item or file in the editor, asks the user
 * for a file or an address, commits the editor's frame and then works inside Guarded, which logs
 * and shows a failure. The import wizard comes in through Import instead, which runs silently into
 * the main file and leaves exceptions to its caller. The callbacks share a quiet flag, a nesting
 * count for busy work and a separate state for work that can be cancelled.
 */
#include "editor/win32/exchange_commands.h"

#include <exception>

#include "base/file_paths.h"
#include "base/streams.h"
#include "base/wide_case.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_dialogs.h"
#include "controls/unicode/wait_form.h"
#include "editor/autohotkey_import.h"
#include "editor/editor_drops.h"
#include "editor/foreign_import.h"
#include "editor/phrase_export.h"
#include "editor/win32/language_text.h"
#include "editor/win32/phrase_editor.h"
#include "editor/win32/word_automation.h"
#include "editor/word_import.h"
#include "services/file_facts.h"
#include "services/logger.h"
#include "services/translator.h"
#include "services/win32/registry_lookups.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"

namespace qym {

TExchangeCommands::TExchangeCommands(TPhraseEditor& editor, TUniForm& form, IEditorHost& host,
                                     TEditorSettings& settings, const TEditorOptions& options)
    : editor_(editor),
      form_(form),
      host_(host),
      settings_(settings),
      options_(options),
      word_(std::make_unique<TWordAutomation>()) {
  // One reader serves both foreign sources. It goes to ImportForeign without Guarded, so an
  // exception reaches whoever called Import.
  auto foreign = [this](const std::u16string& file, TCustomQymFolder& target, bool silent, bool optimize) {
    ImportForeign(file, target, silent, optimize);
  };
  fileImports_[size_t(TWizardSource::GhostTyper)] = foreign;
  fileImports_[size_t(TWizardSource::DirectAccess)] = foreign;
}

TExchangeCommands::~TExchangeCommands() = default;

// Replaces the reader of a source, and an empty function takes it away: Readers then reports it as
// absent and Import skips it. Only the GhostTyper and DirectAccess entries are ever looked up;
// Word and AutoHotkey have fixed paths in Import.
void TExchangeCommands::SetFileImport(TWizardSource source, TFileImport import) {
  fileImports_[size_t(source)] = std::move(import);
}

// The window that message boxes belong to: the wizard while it is visible, else the visible editor
// form, else none. HandleAllocated is asked before Handle, so that looking for an owner does not
// depend on a form that has no window yet.
HWND TExchangeCommands::Owner() const {
  if (TImportWizard* wizard = wizard_ ? wizard_(false) : nullptr; wizard && wizard->Visible()) return wizard->Handle();
  return form_.HandleAllocated() && form_.Visible() ? form_.Handle() : nullptr;
}

// Runs a command and turns a std::exception into a log entry and an error message; anything else
// thrown passes through. `where` is joined straight onto the exception's text, which is why the
// callers' strings begin with a space. ShowError respects the quiet flag, so a guarded quiet
// import reports its failure quietly too.
template <class Command>
void TExchangeCommands::Guarded(const char16_t* where, Command command) {
  try {
    command();
  } catch (const std::exception& e) {
    Logger().Log(UTF8ToWideString(e.what()) + where + u"\r\nErrorCode: #27", true, lcExceptions);
    ShowError(UTF8ToWideString(e.what()));
  }
}

TCustomQymData* TExchangeCommands::SelectedItem() {
  const std::vector<TCustomQymData*> selection = editor_.Selection();
  return selection.empty() ? nullptr : selection.front();
}

// A selected folder is the target itself; for any other item it is the folder that holds it. Null
// means there is nothing to import into, and the callers stop before opening a dialog.
TCustomQymFolder* TExchangeCommands::ImportTarget() {
  TCustomQymData* item = SelectedItem();
  if (!item) return nullptr;
  if (TCustomQymFolder* folder = item->AsFolder()) return folder;
  return item->Parent();
}

// The description limit is read from the settings at each run, so a changed setting counts from
// the next import on.
TImportRun TExchangeCommands::Run(bool silent, bool optimize) const {
  TImportRun run;
  run.Silent = silent;
  run.Optimize = optimize;
  run.MaxDescLength = settings_.MaxDescLength;
  return run;
}

// ---------------------------------------------------------------- commands

std::u16string TExchangeCommands::AskImportFile(const wchar_t* extension, const std::wstring& filter,
                                               const std::u16string& preset) {
  TUniOpenDialog dialog;
  dialog.Title = LangText(803, L"Import");
  dialog.DefaultExt = extension;
  dialog.Filter = filter;
  dialog.Options = ofPathMustExist | ofFileMustExist | ofEnableSizing | ofHideReadOnly;
  if (!preset.empty()) dialog.SetFileName(ToW(preset));
  // Cancelling gives an empty name, which callers take as the sign to stop.
  if (!dialog.Execute(form_.Handle())) return {};
  return FromW(dialog.FileName());
}

void TExchangeCommands::ImportPhraseFileCommand() {
  TCustomQymFolder* target = ImportTarget();
  if (!target) return;
  const std::u16string file =
      AskImportFile(L"qyb", LangText(801, L"Phrase files (*.qyb;*.qy3)|*.qyb;*.qy3|All files (*.*)|*.*"), u"");
  if (file.empty()) return;
  // Committed only once a file is chosen, so a cancelled dialog leaves the editor's frame as it
  // was.
  editor_.CommitFrame(false, false);
  Guarded(u" in the phrase-file import", [&] {
    // Only a .qyb file is asked for its import options; a .qy3 or any other file is imported with
    // the defaults.
    const TImportOptions options =
        WideSameText(WideExtractFileExt(file), u".qyb") ? ReadImportOptions(file) : TImportOptions{};
    ImportFile(file, target, options, *this);
  });
}

void TExchangeCommands::ExportPhraseFileCommand() {
  TCustomQymData* item = SelectedItem();
  TCustomQymFolder* folder = item ? item->AsFolder() : nullptr;
  // Only a folder that may be deleted can be exported; for any other selection the command quietly
  // does nothing.
  if (!folder || !folder->CanDelete()) return;
  TUniSaveDialog dialog;
  dialog.Title = LangText(804, L"Export");
  dialog.DefaultExt = L"qyb";
  dialog.Filter = LangText(808, L"Phrase files (*.qyb)|*.qyb");
  dialog.Options = ofOverwritePrompt | ofPathMustExist | ofEnableSizing | ofHideReadOnly;
  dialog.SetFileName(ToW(MakeValidFileName(folder->Description())));
  if (!dialog.Execute(form_.Handle())) return;
  editor_.CommitFrame(false, false);
  const std::u16string file = FromW(dialog.FileName());
  Guarded(u" in the phrase-file export", [&] {
    host_.EditorBusy(true);
    // The destructor ends the busy state also when the export throws, before Guarded shows the
    // error, so the message does not appear while the host still counts as busy.
    struct TIdle {
      IEditorHost& host;
      ~TIdle() { host.EditorBusy(false); }
    } idle{host_};
    ExportFolderToFile(*folder, file);
  });
}

// Imports into the main file with questions and messages in their quiet form. The result is empty
// when the import reports false or throws, since `tried` then stays false; otherwise it holds the
// options read from the file. Those are read before Guarded begins, so an exception from reading
// them goes to the caller.
std::optional<TImportOptions> TExchangeCommands::ImportIntoMainFile(const std::u16string& fileName) {
  const TImportOptions options = ReadImportOptions(fileName);
  // Holds a reference to the flag and a copy of its earlier value. Restoring the copy rather than
  // writing false keeps an outer quiet run quiet.
  struct TQuiet {
    bool& quiet;
    bool was;
    ~TQuiet() { quiet = was; }
  } quiet{quiet_, quiet_};
  quiet_ = true;
  bool tried = false;
  Guarded(u" in the import of a handed-over file",
          [&] { tried = ImportPhraseFile(fileName, editor_.MainFile(), options, *this); });
  if (!tried) return std::nullopt;
  return options;
}

// ---------------------------------------------------------------- the phrase files

TCustomQymFile* TExchangeCommands::EditedFile() {
  TCustomQymData* item = editor_.EditedItem();
  if (!item) return nullptr;
  return item->IsFile() ? item->AsFile() : item->OwnerFile();
}

// `title` is the number of the caption text and also picks its fallback; `save` alone decides
// which kind of dialog opens. An empty result means cancelled or refused, and callers need not
// tell the two apart.
std::u16string TExchangeCommands::AskPhraseFile(int title, const std::u16string& current, bool save) {
  std::unique_ptr<TUniOpenDialog> dialog = save ? std::make_unique<TUniSaveDialog>() : std::make_unique<TUniOpenDialog>();
  dialog->Title = LangText(title, title == 802 ? L"Save phrase file as" : L"Open phrase file");
  dialog->DefaultExt = L"qyb";
  dialog->Filter = LangText(808, L"Phrase files (*.qyb)|*.qyb|All files (*.*)|*.*");
  // A file that does not exist yet may be named: it is made.
  dialog->Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist | ofNoNetworkButton | ofEnableSizing;
  std::u16string preset = current;
  const auto driveOf = [](const std::u16string& path) { return WideUpperCase(WideExtractFileDrive(path)); };
  // On a removable drive the proposal is moved next to the program, keeping only the file name:
  // with the program in E:\Qym\, C:\Data\a.qyb is proposed as E:\Qym\a.qyb. The two parts are
  // joined as they are, so ProgramDir must end with a separator.
  if (options_.RemovableDrive && !preset.empty() && driveOf(preset) != driveOf(options_.ProgramDir))
    preset = options_.ProgramDir + WideExtractFileName(preset);
  dialog->SetFileName(ToW(preset));
  if (!dialog->Execute(form_.Handle())) return {};
  const std::u16string chosen = FromW(dialog->FileName());
  // The user can still browse to another drive, so the choice itself is checked as well. Drives
  // are compared in upper case, so e: and E: are the same.
  if (options_.RemovableDrive && driveOf(chosen) != driveOf(options_.ProgramDir)) {
    ShowMessageBox(Owner(), Translator().GetString(928), Translator().GetString(837), MB_OK | MB_ICONINFORMATION);
    return {};
  }
  return chosen;
}

// Differs from OpenFile only in the dialog's caption and the text logged on failure, as a name
// that does not exist yet is accepted by both.
void TExchangeCommands::NewFile() { OpenLocalFile(802, u" in the new phrase file"); }

void TExchangeCommands::OpenFile() { OpenLocalFile(800, u" in opening a phrase file"); }

// Points the edited file at another local file; no item is added to the tree, which is what
// AddLocalFile does.
void TExchangeCommands::OpenLocalFile(int title, const char16_t* where) {
  TCustomQymFile* file = EditedFile();
  if (!file) return;
  const std::u16string chosen = AskPhraseFile(title, file->FileName(), false);
  if (chosen.empty()) return;
  editor_.CommitFrame(false, false);
  Guarded(where, [&] { file->SetSource(chosen, u"", lkLocal, u""); });
}

void TExchangeCommands::SaveFileAs() {
  TCustomQymFile* file = EditedFile();
  // Only a file kept locally can be saved under a new name; one from a server or the web is left
  // alone. SetFileName is used here where opening goes through SetSource.
  if (!file || file->LocationKind() != lkLocal) return;
  const std::u16string chosen = AskPhraseFile(802, file->FileName(), true);
  if (chosen.empty()) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in saving a phrase file under a new name", [&] { file->SetFileName(chosen); });
}

void TExchangeCommands::OpenUrl() {
  TCustomQymFile* file = EditedFile();
  if (!file) return;
  std::wstring address = ToW(file->Url());
  // The box starts with the file's present address. Cancelling and clearing it both leave the
  // source unchanged.
  if (!WideInputQuery(LangText(76, L"Open web address"), LangText(77, L"Web address of the phrase file:"), address) ||
      address.empty())
    return;
  editor_.CommitFrame(false, false);
  Guarded(u" in opening a phrase file by its address", [&] { file->SetSource(u"", u"", lkWeb, FromW(address)); });
}

bool TExchangeCommands::CanAskServer() { return host_.CanAskServerAddress(); }

void TExchangeCommands::ConnectServer() {
  TCustomQymFile* file = EditedFile();
  if (!file) return;
  const std::optional<std::u16string> answer = host_.AskServerAddress(file->Server(), file->AutoFind());
  if (!answer || answer->empty()) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in connecting a phrase file to its server", [&] {
    // The answer "auto" is a keyword, not an address: it turns automatic finding on and passes on
    // the server the file already has. Any other answer is taken as the server itself and turns
    // automatic finding off.
    const bool automatic = *answer == u"auto";
    file->SetAutoFind(automatic);
    file->SetSource(u"", automatic ? file->Server() : *answer, lkServer, u"");
  });
}

// Inserts a new file item and lets `source` connect it. With a folder being edited the item goes
// into that folder with no item to follow; with a phrase it goes into the phrase's folder, right
// after it.
void TExchangeCommands::AddIncludedFile(const std::function<bool(TCustomQymFile&)>& source) {
  TCustomQymData* item = editor_.EditedItem();
  if (!item) return;
  TCustomQymFolder* folder = item->AsFolder();
  TCustomQymData* after = nullptr;
  if (!folder) {
    after = item;
    folder = item->Parent();
  }
  TQymMainFile* main = editor_.MainFile();
  if (!folder || !main) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in adding a phrase file", [&] {
    TCustomQymData* made = folder->InsertNew(after, ikFile, Translator().GetStringDef(1004, u"Included phrase file"), main->UserName());
    TCustomQymFile* file = made ? made->AsFile() : nullptr;
    if (!file) return;
    // The item has to exist before it can be given a source, so a source that reports false is
    // undone by deleting the item again. The return then skips the selection, which would
    // otherwise use the deleted item.
    if (!source(*file)) {
      file->Delete();
      return;
    }
    editor_.SelectItem(file);
    editor_.ShowSelectedItem();
    editor_.FocusDescriptionEdit();
  });
}

void TExchangeCommands::AddLocalFile() {
  // No name is proposed, so the move to the program's drive in AskPhraseFile does not apply; the
  // check of the chosen drive still does.
  const std::u16string chosen = AskPhraseFile(800, u"", false);
  if (chosen.empty()) return;
  AddIncludedFile([&](TCustomQymFile& file) { return file.SetSource(chosen, u"", lkLocal, u""); });
}

void TExchangeCommands::AddNetworkFile() {
  const std::optional<std::u16string> answer = host_.AskServerAddress(u"", true);
  if (!answer || answer->empty()) return;
  // Runs inside AddIncludedFile, while `answer` is still alive, so capturing by reference is
  // sound. The keyword "auto" is treated as in ConnectServer.
  AddIncludedFile([&](TCustomQymFile& file) {
    const bool automatic = *answer == u"auto";
    file.SetAutoFind(automatic);
    return file.SetSource(u"", automatic ? file.Server() : *answer, lkServer, u"");
  });
}

void TExchangeCommands::AddUrlFile() {
  const std::wstring address = WideInputBox(LangText(76, L"Open web address"), LangText(77, L"Web address of the phrase file:"), L"");
  if (address.empty()) return;
  AddIncludedFile([&](TCustomQymFile& file) { return file.SetSource(u"", u"", lkWeb, FromW(address)); });
}

void TExchangeCommands::ImportAutoHotkey() {
  TCustomQymFolder* target = ImportTarget();
  if (!target) return;
  const std::u16string file = AskImportFile(
      L"ahk", LangText(805, L"AutoHotkey scripts (*.ahk)|*.ahk|All files (*.*)|*.*"), GetAutoHotkeyScriptPath());
  if (file.empty()) return;
  editor_.CommitFrame(false, false);
  // The qym:: is needed: inside the class the plain name finds this member, which takes no
  // arguments, and hides the free function.
  Guarded(u" in the AutoHotkey import", [&] { qym::ImportAutoHotkey(file, target, Run(false, false), *this); });
}

// Has no guard of its own, because it serves both the menu commands, which wrap it in Guarded, and
// the readers called by Import.
void TExchangeCommands::ImportForeign(const std::u16string& file, TCustomQymFolder& target, bool silent,
                                      bool optimize) {
  ImportForeignFile(file, target, Run(silent, optimize), *this);
}

// Unlike ImportForeign it guards itself, so a dropped file that fails is reported here and the
// exception does not reach the drop's caller.
void TExchangeCommands::ImportDroppedFile(const std::u16string& file, TCustomQymFolder& target) {
  Guarded(u" in the import of a dropped file", [&] { ImportDroppedPhrases(file, target, *this); });
}

void TExchangeCommands::ImportGhostTyper() {
  TCustomQymFolder* target = ImportTarget();
  if (!target) return;
  const std::u16string file = AskImportFile(L"gtx", L"GhostTyper Files|*.gtx", GetGhostTyperRecentFiles(true));
  if (file.empty()) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in the GhostTyper import", [&] { ImportForeign(file, *target, false, false); });
}

void TExchangeCommands::ImportDirectAccess() {
  TCustomQymFolder* target = ImportTarget();
  if (!target) return;
  const std::u16string file = AskImportFile(L"da", L"Direct Access Files|*.da", GetDirectAccessDataPath());
  if (file.empty()) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in the Direct Access import", [&] { ImportForeign(file, *target, false, false); });
}

void TExchangeCommands::ImportWordAutoCorrect() {
  // The selected item is passed as it is, not its folder as ImportTarget would give.
  TCustomQymData* target = SelectedItem();
  if (!target) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in the AutoCorrect import", [&] {
    // The setting is only ever raised here, when the import reports that it switched Word's
    // replacing off; another result leaves an earlier true in place.
    if (qym::ImportWordAutoCorrect(target, Run(false, true), true, *word_, *this).ReplaceTextSwitchedOff)
      settings_.MSAutoCorrectDisabled = true;
  });
}

void TExchangeCommands::ImportWordAutoText() {
  TCustomQymData* target = SelectedItem();
  if (!target) return;
  editor_.CommitFrame(false, false);
  Guarded(u" in the AutoText import",
          [&] { qym::ImportWordAutoText(target, Run(false, true), options_.AllTemplates, *word_, *this); });
}

void TExchangeCommands::RunImportWizard() {
  TImportWizard* wizard = wizard_ ? wizard_(true) : nullptr;
  if (!wizard) return;
  // An unset learnAllowed_ counts as not allowed.
  editor_.CommitFrame(false, false);
  // The command shows the wizard also when nothing was found: its sources
  // page lets the user choose a script.
  wizard->Run(learnAllowed_ && learnAllowed_(), true, Owner());
}

// `folder` is filled in before the checks, so it may be null or unsuitable when the result is
// empty; use it only with a non-empty name. Filter 806 gives the CSV filter and any other number
// the HTML one.
std::u16string TExchangeCommands::ExportFileName(TCustomQymFolder*& folder, const wchar_t* extension, int filter) {
  TCustomQymData* item = SelectedItem();
  folder = item ? item->AsFolder() : nullptr;
  if (!folder || !folder->CanDelete()) return {};
  TUniSaveDialog dialog;
  dialog.Title = LangText(804, L"Export");
  dialog.DefaultExt = extension;
  dialog.Filter = filter == 806 ? LangText(806, L"CSV files (*.csv)|*.csv") : LangText(809, L"HTML files (*.html)|*.html");
  dialog.Options = ofOverwritePrompt | ofPathMustExist | ofEnableSizing | ofHideReadOnly;
  dialog.SetFileName(ToW(MakeValidFileName(folder->Description())));
  if (!dialog.Execute(form_.Handle())) return {};
  editor_.CommitFrame(false, false);
  return FromW(dialog.FileName());
}

// Catches everything, not just std::exception, so that the host leaves its busy state whatever was
// thrown; the exception then goes on to the caller's Guarded.
void TExchangeCommands::WriteExport(const std::u16string& fileName, const std::string& bytes) {
  host_.EditorBusy(true);
  try {
    TUniFileStream file(fileName, static_cast<uint16_t>(fmCreate));
    file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  } catch (...) {
    host_.EditorBusy(false);
    throw;
  }
  host_.EditorBusy(false);
}

void TExchangeCommands::ExportCsv() {
  Guarded(u" in the CSV export", [&] {
    TCustomQymFolder* folder = nullptr;
    const std::u16string fileName = ExportFileName(folder, L"csv", 806);
    if (fileName.empty()) return;
    TProgressScope progress(*this, Run(false, false), 874);
    // The whole document is built as an argument before WriteExport opens the file, so a failure
    // while building it leaves an existing file of that name untouched.
    WriteExport(fileName, CsvDocument(*folder, Translator().GetStringDef(807, u"Description;Autotext;Hotkey;Text")));
    // Reached only after the file is written, so what was left out is never reported for an export
    // that failed.
    const std::u16string leftOut = CsvLeftOutMessage(*folder, CsvLeftOut(*folder));
    if (!leftOut.empty())
      ShowMessageBox(Owner(), leftOut, Translator().GetStringDef(837, u"Information"), MB_OK | MB_ICONINFORMATION);
  });
}

void TExchangeCommands::ExportHtml() {
  Guarded(u" in the HTML export", [&] {
    TCustomQymFolder* folder = nullptr;
    const std::u16string fileName = ExportFileName(folder, L"html", 809);
    if (fileName.empty()) return;
    TProgressScope progress(*this, Run(false, false), 874);
    WriteExport(fileName, HtmlDocument(*folder));
    const std::u16string leftOut = HtmlLeftOutMessage(*folder, HtmlLeftOut(*folder));
    if (!leftOut.empty())
      ShowMessageBox(Owner(), leftOut, Translator().GetStringDef(837, u"Information"), MB_OK | MB_ICONINFORMATION);
  });
}

// ---------------------------------------------------------------- the wizard's imports

TWizardReaders TExchangeCommands::Readers() const {
  // Must agree with what Import can do: Word and AutoHotkey are built in, while the others count
  // only if their function is set.
  TWizardReaders readers;
  readers.Word = true;
  readers.AutoHotkey = true;
  readers.GhostTyper = bool(fileImports_[size_t(TWizardSource::GhostTyper)]);
  readers.DirectAccess = bool(fileImports_[size_t(TWizardSource::DirectAccess)]);
  readers.Mail = bool(mailLearning_);
  return readers;
}

void TExchangeCommands::Import(TWizardSource source, const std::u16string& file, bool optimize,
                               bool disableAutotext) {
  TQymMainFile* main = editor_.MainFile();
  if (!main) return;
  const TImportRun run = Run(true, optimize);
  switch (source) {
    case TWizardSource::Word:
      // Only the AutoCorrect import switches anything off.
      if (qym::ImportWordAutoCorrect(main, run, disableAutotext, *word_, *this).ReplaceTextSwitchedOff)
        settings_.MSAutoCorrectDisabled = true;
      qym::ImportWordAutoText(main, run, options_.AllTemplates, *word_, *this);
      break;
    case TWizardSource::AutoHotkey:
      qym::ImportAutoHotkey(file, main, run, *this);
      break;
    case TWizardSource::GhostTyper:
    case TWizardSource::DirectAccess:
      // The name may stand for several files, read one after another into the main file. An
      // exception from one ends the loop, and the files after it are not read.
      if (const TFileImport& import = fileImports_[size_t(source)])
        for (const std::u16string& one : WizardFileList(file)) import(one, *main, true, optimize);
      break;
    // Mail brings no file to import; it is started through LearnFromMail.
    case TWizardSource::Mail:
      break;
  }
}

void TExchangeCommands::LearnFromMail() {
  if (mailLearning_) mailLearning_();
}

// ---------------------------------------------------------------- the program an import runs in

void TExchangeCommands::Busy(bool busy) {
  // The editor takes no input while an import changes its tree.
  if (busy) {
    // Calls nest, and only the outermost pair touches the host and the form. With two starts the
    // count is 2; the first end brings it to 1 and changes nothing, the second brings it to 0 and
    // frees the editor.
    if (busy_++ == 0) {
      host_.EditorBusy(true);
      // Remembered so that a form already disabled, by OfferCancel for instance, is not enabled
      // too early. A form without a window counts as enabled.
      formWasEnabled_ = !form_.HandleAllocated() || IsWindowEnabled(form_.Handle());
      if (form_.HandleAllocated()) EnableWindow(form_.Handle(), FALSE);
    }
    return;
  }
  // An end without a start is ignored, so the count cannot fall below zero.
  if (busy_ == 0 || --busy_ > 0) return;
  if (form_.HandleAllocated() && formWasEnabled_) EnableWindow(form_.Handle(), TRUE);
  host_.EditorBusy(false);
}

void TExchangeCommands::ShowProgress(int textNumber) {
  if (!wait_) {
    editor_.SetStatusText(1, LangText(textNumber, L"Please wait..."));
    // Paints the status text at once, since the import may not return to the message loop for some
    // time.
    if (form_.HandleAllocated()) UpdateWindow(form_.Handle());
    return;
  }
  wait_->Translate();
  // Clears a cancel button or progress bar left from earlier work; OfferCancel brings the button
  // back if the new work can be stopped.
  wait_->HideCancel();
  wait_->HideProgress();
  wait_->SetMessage(FromW(LangText(textNumber, L"Please wait...")));
  wait_->ShowWaiting(Owner());
}

void TExchangeCommands::HideProgress() {
  if (wait_)
    wait_->HideWaiting();
  else
    editor_.SetStatusText(1, L"");
}

void TExchangeCommands::ProcessMessages() { Application().ProcessMessages(); }

bool TExchangeCommands::Ask(int textNumber, int captionNumber) {
  // The quiet question answers with mrYes and the message box with IDYES, so each is compared with
  // its own constant.
  if (quiet_)
    return ShowQuietQuestion(Translator().GetString(captionNumber), Translator().GetString(textNumber), kYesNo, dbYes,
                             dbNo) == mrYes;
  return ShowMessageBox(Owner(), Translator().GetString(textNumber), Translator().GetString(captionNumber),
                        MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TExchangeCommands::Tell(int textNumber, int captionNumber) {
  if (quiet_) {
    ShowQuietQuestion(Translator().GetString(captionNumber), Translator().GetString(textNumber), kOkOnly, dbOK, dbOK);
    return;
  }
  ShowMessageBox(Owner(), Translator().GetString(textNumber), Translator().GetString(captionNumber),
                 MB_OK | MB_ICONINFORMATION);
}

void TExchangeCommands::ShowError(const std::u16string& text) {
  if (quiet_) {
    ShowQuietQuestion(Translator().GetStringDef(825, u"Error"), text, kOkOnly, dbOK, dbOK);
    return;
  }
  ShowMessageBox(Owner(), text, Translator().GetStringDef(825, u"Error"), MB_OK | MB_ICONERROR);
}

void TExchangeCommands::ShowImported(TCustomQymData& item) {
  editor_.SelectItem(&item);
  editor_.ShowSelectedItem();
}

// A function starts the cancellable state and an empty one ends it. The state has its own flag and
// its own memory of the form, apart from Busy, because here the host is not set busy.
void TExchangeCommands::OfferCancel(std::function<void()> cancel) {
  // The editor takes no input while the work runs; the program, not busy,
  // goes on answering the keyboard.
  cancelApart_ = cancel;
  // Only the first offer records and disables the form. A second function given meanwhile just
  // replaces the first; recording again would store the form as disabled and leave it so at the
  // end.
  if (cancel && !apart_) {
    apart_ = true;
    formWasEnabledApart_ = !form_.HandleAllocated() || IsWindowEnabled(form_.Handle());
    if (form_.HandleAllocated()) EnableWindow(form_.Handle(), FALSE);
  } else if (!cancel && apart_) {
    apart_ = false;
    if (form_.HandleAllocated() && formWasEnabledApart_) EnableWindow(form_.Handle(), TRUE);
  }
  if (!wait_) return;
  // Moving is fine here, as cancelApart_ took its copy at the start for Wait to use.
  if (cancel) wait_->ShowCancel(std::move(cancel));
  else wait_->HideCancel();
}

// Waits while still handling messages, so the program stays responsive. Handlers can therefore run
// inside this call, including one that changes the cancel function. With zero or less it returns
// at once and handles no messages.
void TExchangeCommands::Wait(int milliseconds) {
  const DWORD end = GetTickCount() + DWORD(milliseconds);
  for (;;) {
    const DWORD now = GetTickCount();
    // The signed difference stays right when the tick count wraps: a wait of 100 started at
    // 0xFFFFFFF0 ends at 0x54; at 0x10 there are 68 left, and at 0x60 the result is -12 and the
    // loop ends.
    if (int(end - now) <= 0) break;
    // Sleeps until input arrives or the remaining time is over, so the loop does not spin; the
    // time left is worked out anew after each wake.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    Application().ProcessMessages();
    // The program ends (its quit message waits in the queue): work running
    // apart stops.
    MSG quit;
    // PM_NOREMOVE leaves the quit message in the queue for the program's own loop, which needs it
    // to end.
    if (apart_ && cancelApart_ && PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
      cancelApart_();
      break;
    }
  }
}

}  // namespace qym
