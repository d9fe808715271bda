// The main window's side of the new phrase from the selection: the link
// made at start with what the editor does for it, the program hotkeys'
// commands, the dialog and the wait window made after the main form, and
// where a hotkey pressed in the program's own windows goes.
#include <exception>

#include "app/win32/main_window.h"
#include "controls/unicode/wait_form.h"
#include "editor/win32/new_phrase_dialog.h"
#include "controls/unicode/uni_translate.h"
#include "services/translator.h"
#include "store/phrases.h"

namespace qym {

void TqymMWnd4::CreateSelectionLink() {
  TSelectionLink::TProgram program;
  program.fileBusy = [this] { return IsFileBusy(); };
  program.saveMeta = [this] { return settings_.Bool(u"Expert", u"SaveMeta"); };
  program.expert = options_.expert;
  program.newPhraseDialog = [this](bool make) { return make ? &NewPhraseDialog() : newPhraseDialog_; };
  // The new phrase is `LastAddedItem` and the item of the editor's frame.
  program.showNewPhrase = [this](TQymPhrase& phrase) {
    if (clipboard_) clipboard_->Folders().SetLastAddedItem(&phrase);
    try {
      Editor().SelectItem(&phrase);
      editor_->ShowSelectedItem();
    } catch (const std::exception& e) {
      log_.WriteError(u"ShowSelectedItem: ", e.what(), 6);
    }
  };
  program.openEditorAt = [this](TQymPhrase& phrase) {
    EditPhrases1Click();
    if (!editor_) return;
    editor_->SelectItem(&phrase);
    editor_->ShowSelectedItem();
  };
  selection_ = std::make_unique<TSelectionLink>(Handle(), *typing_, editorSettings_, log_, std::move(program));
  TMainWindowHotkeys::TCommands commands;
  commands.newPhraseFromSelection = [this](THookSuspension* suspension) {
    if (mainFile_) selection_->NewPhraseFromSelection(mainFile_.get(), suspension);
  };
  commands.newPhraseBusy = [this] { return selection_->Copying(); };
  hotkeyWindow_->SetCommands(std::move(commands));
}

TNewPhraseDesc& TqymMWnd4::NewPhraseDialog() {
  return OnFirstUse(
      newPhraseDialog_,
      [this](TNewPhraseDesc& dialog) {
        // "Show extended options": the editor's switch, which asks first.
        dialog.OnToggleSimpleMode = [this] {
          Editor().ToggleSimpleMode();
          return !editorSettings_.SimpleMode;
        };
        dialog.Translate();
      },
      options_.expert);
}

void TqymMWnd4::SetWaitForm(TWaitForm* wait) {
  waitForm_ = wait;
  if (typing_) typing_->SetWaitWindow(wait, [this] { return GetWaitText(); });
  if (editor_) editor_->Exchange().SetWaitForm(wait);
  if (wizard_) wizard_->SetWaitForm(wait);
}

std::u16string TqymMWnd4::GetWaitText() const {
  if (counters_.FileLoading()) return Translator().GetStringDef(953, u"Loading phrase files...");
  if (counters_.SaveCount() > 0) return Translator().GetStringDef(954, u"Saving phrase files...");
  return Translator().GetStringDef(874, u"Please wait...");
}

}  // namespace qym
