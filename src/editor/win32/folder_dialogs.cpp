// The editor's commands that show the small dialogs of a file or folder:
// the file's properties and the folder's text addition.
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_translate.h"
#include "editor/win32/adds_dialog.h"
#include "editor/win32/file_props_dialog.h"
#include "editor/win32/phrase_editor.h"
#include "services/translator.h"
#include "store/folders.h"
#include "store/phrase_file.h"

namespace qym {

// `PropsActExecute`: the facts of the selected phrase file.
void TPhraseEditor::FileProperties() {
  const std::vector<TCustomQymData*> selection = Selection();
  TCustomQymFile* file = selection.empty() ? nullptr : selection.front()->AsFile();
  if (!file) return;
  TFilePropsDlg dialog;
  SetFormOwner(dialog, form_.Handle());
  dialog.Fill(*file);
  CenterOnWindow(dialog, form_.Handle());
  dialog.ShowModal();
}

// `TextAddActExecute`: the leading and trailing text of the first selected
// folder; written back, and its frame shown again, on OK.
void TPhraseEditor::TextAddition() {
  const std::vector<TCustomQymData*> selection = Selection();
  TCustomQymFolder* folder = selection.empty() ? nullptr : selection.front()->AsFolder();
  if (!folder) return;
  TAddsDlg dialog({options_.Hidden, options_.FormMacros});
  SetFormOwner(dialog, form_.Handle());
  dialog.Fill(*folder);
  CenterOnWindow(dialog, form_.Handle());
  if (dialog.ShowModal() != mrOk) return;
  CommitFrame(false, false);
  dialog.Apply(*folder);
  if (folder->TreeNode()) LoadData(folder->TreeNode(), false);
}

}  // namespace qym
