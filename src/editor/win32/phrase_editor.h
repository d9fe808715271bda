// The phrase editor in the main window: the phrase tree on the left with
// the button row, the detail frame of the focused item on the right with
// OK, Cancel and Help, the status bar, the main menu and the tree's
// context menus. The main window stays hidden while the program watches
// typing; showing it opens the editor. The selection is carried into the
// detail frame and every change made in a frame is written back into its
// item before the selection moves, the editor closes or the program ends.
#pragma once

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controls/unicode/actions.h"
#include "controls/unicode/uni_com_ctrls.h"
#include "controls/unicode/uni_forms.h"
#include "controls/unicode/uni_menus.h"
#include "editor/command_states.h"
#include "editor/editor_settings.h"
#include "editor/item_commands.h"
#include "editor/win32/detail_frames.h"
#include "editor/win32/phrase_tree.h"

namespace qym {

class TQymMainFile;

class TPhraseEditor : private IItemCommandQuestions {
 public:
  TPhraseEditor(TUniForm& form, IEditorHost& host, TEditorSettings& settings, const TEditorOptions& options);
  ~TPhraseEditor() override;

  // The item model's view of the phrase tree, given to the main file.
  IDataTree& TreeView() { return *view_; }
  void SetMainFile(TQymMainFile* mainFile) { mainFile_ = mainFile; }

  // `EditPhrases1Click`: shows the editor with the main file selected when
  // nothing is.
  void Open();
  bool IsOpen() const;
  // The editor's panels, menu and status bar in the window, placed.
  void ShowPanels();
  // `OkBtnClick`: with Ctrl held everything is saved and the editor stays;
  // otherwise it is hidden and `CloseEditor` runs.
  void OkBtnClick();
  // `CancelActExecute`: hidden, every modified file read again.
  void CancelActExecute();
  // `CloseEditor`: the frame stored, the modified files saved, the
  // settings written.
  void CloseEditor();
  // `CommitFrame`: the shown frame writes its controls into its item.
  void CommitFrame(bool detach, bool force);
  // The program ends: what a frame holds goes into its item first.
  void ProgramEnding();

  // `ShowSelectedItem`: the focused node's item becomes the edited item.
  void ShowSelectedItem();
  // `SelectTreeNode`: only this item's node selected, its parents open.
  void SelectItem(TCustomQymData* item);
  TCustomQymData* EditedItem() const { return editedItem_; }
  std::vector<TCustomQymData*> Selection();

  // Store events.
  void ItemChanged(TCustomQymData& item);
  void ItemRemoved(TCustomQymData& item);
  // Panel 2 of the status bar: what the phrases saved; a click on it
  // opens the statistics (`OnStatistics`) while `opensStatistics`.
  void ShowSavings(const std::u16string& text, bool opensStatistics);
  // The "Statistics" command of the Tools menu.
  std::function<void()> OnStatistics;

  // Messages of the main window the editor answers; true when handled.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Places the panels in the main window's client area.
  void Layout();
  // A hotkey pressed while a window of the program is active goes to the
  // hotkey field of the detail frame shown (none for a separator).
  void PassHotkeyToEditor(TExShortcut hotkey);
  // Simple mode hides the commands for variables, separators, the menu
  // option and the active switch, and the frames' expert fields.
  void ApplySimpleMode();
  // `ToggleSimpleMode`: "Show extended options" of the frames; leaving
  // simple mode asks first (optional dialog 4).
  void ToggleSimpleMode();

  // The editor's commands.
  void NewItem(TQymItemKind kind);
  void DeleteSelection();
  void DuplicateSelection();
  void MoveSelection(bool up);
  void SortSelection(bool descending, bool byAutotext);
  void ToggleActive();
  void ToggleShowInPopup();

  TPhraseTreeControl& Tree() { return *tree_; }
  // The frame of a slot, once it was made (none before).
  TDetailFrame* Frame(int slot) const { return slot >= 1 && slot <= 7 ? frames_[size_t(slot)] : nullptr; }
  // The frame of a slot, made (with its windows) when first needed.
  TDetailFrame* EnsureFrame(int slot);
  int ShownFrameKind() const { return shownFrameKind_; }
  const TCommandStates& States() const { return states_; }
  TUniPopupMenu& TreePopup() { return *treePopup_; }

 private:
  void BuildControls();
  void BuildCommands();
  void BuildMenus();
  TUniAction& Command(const wchar_t* name, int number, const wchar_t* english, std::function<void()> run);
  void LoadData(tree::PDataNode node, bool descriptionOnly);
  void UpdateActions();
  tree::TPopupMenu* ContextMenu();
  bool TreeKey(uint16_t key, tree::TShiftState shift);
  void DescEditExit(TDetailFrame& frame);
  void WMConvertNewItem();
  void FocusDescriptionEdit();
  // The busy state and one update of the main file around a command.
  template <class Run>
  void Busy(Run run);

  // IItemCommandQuestions
  bool ConfirmFolderDelete() override;
  bool ConfirmItemDelete(bool& asked) override;
  void TellListDelete(const std::u16string& listName) override;
  bool KeepReferencedItems() override;

  TUniForm& form_;
  IEditorHost& host_;
  TEditorSettings& settings_;
  TEditorOptions options_;
  TQymMainFile* mainFile_ = nullptr;

  TUniPanel* panel1_ = nullptr;
  TUniPanel* panel2_ = nullptr;
  TUniPanel* oldPanel_ = nullptr;
  TUniPanel* oldFilePanel_ = nullptr;
  TPhraseTreeControl* tree_ = nullptr;
  std::unique_ptr<TPhraseTreeView> view_;
  TUniStatusBar* statusBar_ = nullptr;
  bool savingsOpen_ = false;
  std::vector<TUniButton*> rowButtons_;
  TUniButton *okBtn_ = nullptr, *cancelBtn_ = nullptr, *helpBtn_ = nullptr;
  std::unique_ptr<tree::TImageList> images_;
  std::array<TDetailFrame*, 8> frames_{};
  std::vector<std::unique_ptr<TUniAction>> actions_;
  std::map<std::wstring, TUniAction*> actionByName_;
  std::unique_ptr<TUniMainMenu> mainMenu_;
  std::unique_ptr<tree::TPopupMenu> treePopup_;
  std::unique_ptr<tree::TPopupMenu> listPopup_;
  TCommandStates states_;

  TCustomQymData* editedItem_ = nullptr;
  int shownFrameKind_ = 0;
  // Where the frames stand in `Panel2`, in pixels (left, top, width, height).
  RECT frameArea_{0, 0, 0, 0};
  bool shownOnce_ = false;
  // The description check of `WM_ConvertNewItem`.
  std::u16string convertCheckText_;
  TCustomQymData* convertCheckItem_ = nullptr;

};

}  // namespace qym
