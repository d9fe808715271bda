// The editor's commands that change the texts of many items: the bulk
// edits of "Extended functions" (with "Delete duplicates"), and find and
// replace with its window. They ask with the program's windows (the input
// window for characters, the number prompt, the optional confirmation),
// run busy with the progress in the status bar, and work on the item the
// editor shows. The rules are editor/bulk_edits.h and editor/find_replace.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/actions.h"
#include "controls/unicode/uni_menus.h"
#include "editor/bulk_edits.h"
#include "editor/command_states.h"
#include "editor/editor_settings.h"
#include "editor/find_replace.h"

namespace qym {

class TPhraseEditor;
class TFindRepForm;
class TUniForm;
class TUniCustomEdit;

namespace macros {
class TInputForm;
}

// The input window of the bulk edits' characters: caption text 280, one
// line 200 pixels wide, or several lines.
std::unique_ptr<macros::TInputForm> MakeCharactersInput(bool lines, bool& onTop);

// `ReplaceInEdit`: `length` characters of the edit's text at the 1-based
// `position` replaced by `text`, which ends up selected.
void ReplaceInEdit(TUniCustomEdit& edit, int position, int length, const std::u16string& text);

class TTextCommands : private IBulkEditHost, private IFindReplaceView {
 public:
  TTextCommands(TPhraseEditor& editor, TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                TPhraseSearch& search, const TBulkLimits& limits);
  ~TTextCommands() override;

  // Makes the editor's actions of these commands (`DelDuplicatesAct`,
  // `InsertCharsBeforeAct`, `InsertCharsAfterAct`, `FindRepAct` with
  // Ctrl+H) through the editor's maker.
  using TMakeCommand = std::function<TUniAction&(const wchar_t* name, int number, const wchar_t* english,
                                                 std::function<void()> run)>;
  void BuildCommands(const TMakeCommand& command);
  // "Extended functions" in a menu: "Delete duplicates" and the submenus
  // Description, Phrase text and Autotext.
  TUniMenuItem& AddExtendedMenu(TUniMenuItem& parent);
  // The states of the commands for the selection.
  void UpdateStates(const TCommandStates& states);

  // `ShowFindReplace`: the window for the folder of `item` (the edited item
  // when none).
  void ShowFindReplace(TCustomQymData* item);
  // A hotkey pressed while a window of the program is active; true when
  // the find-and-replace window took it.
  bool TakeHotkey(TExShortcut hotkey);
  // An item loses its node: the window's hit and folder keep no pointer.
  void ItemRemoved(TCustomQymData& item);
  // The editor was left: the window goes with it.
  void EditorClosed();
  TFindRepForm* FindReplaceForm() const { return dialog_.get(); }

  // Runs a bulk edit on the edited item.
  void RunBulkEdit(TBulkEdit edit);
  void DeleteDuplicates();

 private:
  // IBulkEditHost
  std::optional<std::u16string> AskCharacters(bool lines) override;
  std::optional<std::u16string> AskCount(const std::u16string& caption, const std::u16string& preset) override;
  bool ConfirmBulkEdit() override;
  void Busy(bool busy) override;
  void Progress(int done, int total) override;
  void Report(const std::u16string& text) override;
  // IFindReplaceView
  void ShowHit(const TSearchMatch& hit) override;
  void ReplaceHit(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey) override;
  bool ConfirmReplaceAll(const std::u16string& question) override;
  void ReplaceAllBusy(bool busy) override;
  void ReplacedAll(const std::u16string& message) override;

  TPhraseEditor& editor_;
  TUniForm& form_;
  IEditorHost& host_;
  TEditorSettings& settings_;
  TBulkLimits limits_;
  TFindReplace findReplace_;
  std::unique_ptr<TFindRepForm> dialog_;
  std::vector<TUniAction*> extendedActions_;
  TUniAction* findRepAct_ = nullptr;
  std::vector<TUniMenuItem*> extendedMenus_;
  bool inputOnTop_ = true;
  int lastShownProgress_ = -1;
};

}  // namespace qym
