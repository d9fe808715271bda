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
#include "editor/access_rights.h"
#include "editor/command_states.h"
#include "editor/editor_settings.h"
#include "editor/item_commands.h"
#include "editor/phrase_search.h"
#include "editor/win32/detail_frames.h"
#include "editor/win32/exchange_commands.h"
#include "editor/win32/phrase_tree.h"
#include "editor/win32/quick_search.h"
#include "editor/win32/text_commands.h"

namespace qym {
namespace dragdrop {
class TDropTextTarget;
class TDataFormatAdapter;
}
class TPhraseFrame;

class TQymMainFile;
struct TRefusedDrop;
struct TDropSpot;

// An editor command failed: its message, where, and the error number, in
// the log.
void LogError(const std::exception& e, const char16_t* where, int code);

// A panel that is offered the keys pressed inside it before the dialog
// keys: the editor's command shortcuts.
class TKeyPanel : public TUniPanel {
 public:
  std::function<bool(const MSG&)> OnDialogKey;
  bool DialogKey(const MSG& key) override { return OnDialogKey && OnDialogKey(key); }
};

// `Splitter1`: the bar between the tree panel and the detail side; a drag
// reports the new left edge of the bar (client pixels of the form).
class TSplitterBar : public TUniPanel {
 public:
  std::function<void(int left)> OnMoved;

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  int grab_ = -1;
};

class TPhraseEditor : private IItemCommandQuestions, private IReferenceSearch {
 public:
  TPhraseEditor(TUniForm& form, IEditorHost& host, TEditorSettings& settings, const TEditorOptions& options);
  ~TPhraseEditor() override;

  // The item model's view of the phrase tree, given to the main file.
  IDataTree& TreeView() { return *view_; }
  void SetMainFile(TQymMainFile* mainFile) { mainFile_ = mainFile; }
  TQymMainFile* MainFile() const { return mainFile_; }
  // The imports, the import wizard's runs and the exports.
  TExchangeCommands& Exchange() { return *exchange_; }
  // The bulk edits, the duplicates and find and replace.
  TTextCommands& TextCommands() { return *text_; }
  // The shown frame reads its item again.
  void ReloadShownItem();
  // A panel of the status bar (1: what a long command is doing).
  void SetStatusText(int panel, const std::wstring& text);

  // `EditPhrases1Click`: shows the editor with the main file selected when
  // nothing is.
  void Open();
  bool IsOpen() const;
  // One step of the editor's making while it is hidden, so that its first
  // opening only shows it: the panels' windows, the window's first place,
  // the frame of the main file, then the main file's node opened. Each step
  // is what the opening would do itself; false once nothing is left (or the
  // editor shows).
  bool PrepareStep();
  // The editor's panels, menu and status bar in the window, placed.
  void ShowPanels();
  // `OkBtnClick`: with Ctrl held everything is saved and the editor stays;
  // otherwise everything is saved, then the editor is hidden and
  // `CloseEditor` runs. A save that fails is told and the editor stays.
  void OkBtnClick();
  // `CancelActExecute`: after the user agreed to lose the unsaved edits
  // (asked only when there are some), hidden, every modified file read
  // again; otherwise the editor stays.
  void CancelActExecute();
  // `SaveFiles`: the frame stored and every modified file saved inside one
  // update of the main file; false, after telling the user why, when a file
  // could not be saved.
  bool SaveFiles();
  // `CloseEditor` once the files are saved: the settings written, the
  // searches emptied.
  void CloseEditor();
  // `CommitFrame`: the shown frame writes its controls into its item.
  void CommitFrame(bool detach, bool force);
  // The program ends: what a frame holds goes into its item first.
  void ProgramEnding();
  // The window's bounds, the splitter and the quick search's boxes into
  // the settings (before they are written).
  void StoreWindowState();
  // The message queue ran empty: a hotkey field that lost the focus is
  // checked.
  void OnIdle();

  // `ShowSelectedItem`: the focused node's item becomes the edited item.
  void ShowSelectedItem();
  // `SelectTreeNode`: only this item's node selected, its parents open.
  void SelectItem(TCustomQymData* item);
  TCustomQymData* EditedItem() const { return editedItem_; }
  // The description field of the shown frame takes the focus, its text
  // selected.
  void FocusDescriptionEdit();
  std::vector<TCustomQymData*> Selection();

  // Store events.
  void ItemChanged(TCustomQymData& item);
  void ItemRemoved(TCustomQymData& item);
  // Panel 2 of the status bar: what the phrases saved; a click on it
  // opens the statistics (the host's Statistics command) while
  // `opensStatistics`.
  void ShowSavings(const std::u16string& text, bool opensStatistics);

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
  // "HotkeyCheck": the frames' hotkey fields refuse what it refuses.
  void ApplyHotkeyCheck();

  // The editor's commands.
  void NewItem(TQymItemKind kind);
  void DeleteSelection();
  void DuplicateSelection();
  void MoveSelection(bool up);
  void SortSelection(bool descending, bool byAutotext);
  void ToggleActive();
  void ToggleShowInPopup();
  void AccessPreset(TAccessPreset preset);
  void AccessMore();
  void NewPicturePhrase();
  void HiddenOptions();
  // `PropsActExecute` and `TextAddActExecute` (folder_dialogs.cpp).
  void FileProperties();
  void TextAddition();
  // `MoveSelectionTo`: the selection into `folder` after `after`.
  void MoveSelectionTo(TCustomQymFolder* folder, TCustomQymData* after);
  // Drops onto the phrase tree (tree_drops.cpp): `PhraseTreeDragDrop`,
  // and the phrases made for dropped files and text (`AddDroppedFile`,
  // `AddDroppedText`); files and text from outside need "-dragdrop".
  void PhraseTreeDragDrop(tree::TBaseDataTree* source, IDataObject* data, const std::vector<uint16_t>& formats,
                          tree::TShiftState shift, uint32_t& effect, tree::TDTDropMode mode);
  void AddDroppedFile(const std::u16string& fileName, TCustomQymFolder* folder, TCustomQymData* after);
  // The phrase frame's plain text takes dropped text at the point it is
  // dropped (`EditorMemoDrop`), with "-dragdrop" only.
  void InstallMemoDrop(TPhraseFrame& frame);
  void InstallViewDrops(TPhraseFrame& frame);
  // `EditorMemoDrop` of a phrase dragged from the tree: its reference,
  // with an autotext made for it when it has none.
  void DropPhraseReference(TPhraseFrame& frame);
  // Ctrl+X, Ctrl+C and Ctrl+V in the phrase tree: the selected items are
  // marked and put on the clipboard; a paste moves the cut ones, or copies
  // the copied ones, to the focused item (into a folder, else after it).
  void PasteItems();
  void CutOrCopyItems(bool cut);
  // A paste of what another program, or another run of this one, put on
  // the clipboard: its phrases, or its text as a new phrase.
  void PasteFromOutside(IDataObject* data, const TDropSpot& spot);
  TCustomQymData* AddDroppedText(const std::u16string& text, TCustomQymFolder* folder, TCustomQymData* after,
                                 const std::u16string& rtf = {}, const std::u16string& html = {});
  void SelectFirstSibling(bool wholeTree);
  void SelectLastSibling(bool wholeTree);
  void ExpandAll(bool expand);

  // `SetTreeMode`: 0 the phrase tree, 1 the quick search's result list.
  void SetTreeMode(int mode);
  int TreeMode() const { return treeMode_; }
  void FillResultList();
  void ShowPhraseTree();
  // `ShowSearchHit`: the item of a hit selected, the hit marked in its frame.
  void ShowSearchHit(const TSearchMatch& hit);
  TQuickSearch& QuickSearch() { return *quickSearch_; }
  TPhraseTreeControl& ListTree() { return *listTree_; }
  TUniToolBar* ToolBar() const { return toolBar_; }

  TPhraseTreeControl& Tree() { return *tree_; }
  // The frame of a slot, once it was made (none before).
  TDetailFrame* Frame(int slot) const { return slot >= 1 && slot <= 7 ? frames_[size_t(slot)] : nullptr; }
  // The frame of a slot, made (with its windows) when first needed.
  TDetailFrame* EnsureFrame(int slot);
  int ShownFrameKind() const { return shownFrameKind_; }
  const TCommandStates& States() const { return states_; }
  TUniPopupMenu& TreePopup() { return *treePopup_; }
  // A message box telling why a drop or paste moved or added nothing.
  void TellRefusedDrop(const TRefusedDrop& refused);

 private:
  void BuildControls();
  void InstallDrops();
  // The folder, phrase file or list a drag out of the tree carries as a
  // phrase file too: the focused item when "-dragdrop" is on; none else.
  TCustomQymFolder* DraggedOutFolder();
  std::vector<TCustomQymData*> CollectDraggedItems(TCustomQymFolder* target);
  // The selected items of `from` (the phrase tree or the result list).
  std::vector<TCustomQymData*> CollectDraggedItems(TCustomQymFolder* target, TPhraseTreeControl& from);
  // Found items dragged within the result list: moved onto the folder
  // dropped on, or beside the item.
  void ListTreeDragDrop(uint32_t& effect, tree::TDTDropMode mode);
  TCustomQymData* AddFilePhrase(const std::u16string& fileName, const std::u16string& text, TCustomQymFolder* folder,
                                TCustomQymData* after);
  // A dropped word-processor document embedded into a phrase
  // (`AddWordDocumentPhrase`), selected and shown; a box says why not.
  void AddDocumentPhrase(const std::u16string& fileName, TCustomQymFolder& folder, TCustomQymData* after);
  void BuildCommands();
  void BuildMenus();
  TUniAction& Command(const wchar_t* name, int number, const wchar_t* english, std::function<void()> run);
  TUniMenuItem& HostCommand(TUniMenuItem& menu, int number, const wchar_t* english, TEditorHostCommand command);
  void LoadData(tree::PDataNode node, bool descriptionOnly);
  void UpdateActions();
  tree::TPopupMenu* ContextMenu();
  bool TreeKey(uint16_t key, tree::TShiftState shift);
  bool ShortcutKey(const MSG& key);
  TPhraseTreeControl& VisibleTree() { return treeMode_ == 1 ? *listTree_ : *tree_; }
  void ShowSelectedIn(TPhraseTreeControl& tree);
  void SplitterMoved(int left);
  void ButtonMouseDown(bool up);
  void HotkeyEditExit(TVisualHotkeyEdit& edit);
  void DeleteInResultList();
  void MinMaxInfo(MINMAXINFO& info);
  void DescEditExit(TDetailFrame& frame);
  void WMConvertNewItem();
  // The busy state and one update of the main file around a command.
  template <class Run>
  void Busy(Run run);

  // IItemCommandQuestions
  bool ConfirmFolderDelete() override;
  bool ConfirmItemDelete(bool& asked) override;
  void TellListDelete(const std::u16string& listName) override;
  bool KeepReferencedItems() override;
  // IReferenceSearch
  void ListInsertingPhrases(const std::u16string& searchText) override;

  TUniForm& form_;
  IEditorHost& host_;
  TEditorSettings& settings_;
  TEditorOptions options_;
  TQymMainFile* mainFile_ = nullptr;

  TKeyPanel* panel1_ = nullptr;
  TKeyPanel* panel2_ = nullptr;
  TSplitterBar* splitter_ = nullptr;
  TPhraseTreeControl* listTree_ = nullptr;
  TPhraseSearch search_;
  std::unique_ptr<TQuickSearch> quickSearch_;
  TUniToolBar* toolBar_ = nullptr;
  TUniButton* findDetBtn_ = nullptr;
  TUniButton *upBtn_ = nullptr, *downBtn_ = nullptr;
  TEditorLayout layout_;
  int treeMode_ = 0;
  // The hotkey field that had the focus when the queue last ran empty.
  TVisualHotkeyEdit* hotkeyFocus_ = nullptr;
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
  std::unique_ptr<TExchangeCommands> exchange_;
  std::unique_ptr<TTextCommands> text_;
  // "Extended functions" of the context menu and of the Tools menu.
  TUniMenuItem *extendedContext_ = nullptr, *extendedTools_ = nullptr, *extendedSeparator_ = nullptr;
  TUniMenuItem* toolsSeparator_ = nullptr;
  // The Import and Export submenus of the File menu and the context menus.
  std::vector<TUniMenuItem*> importMenus_, exportMenus_;
  // The separators between the phrase-file export and the CSV and HTML
  // ones, shown with those.
  std::vector<TUniMenuItem*> exportSeparators_;
  // "Add File" in the File menu and the context menu, and the context
  // menu's separator after it: shown for the main file with
  // "MultipleFiles".
  std::vector<TUniMenuItem*> addFileMenus_;
  TUniMenuItem* addFileSeparator_ = nullptr;
  std::vector<TUniMenuItem*> accessMenus_, accessSeparators_;
  // "Download phrases" of the File menu: enabled with the imports.
  TUniMenuItem* downloadPhrases_ = nullptr;
  // The separators that show with the Properties entries.
  std::vector<TUniMenuItem*> propsSeparators_;
  std::unique_ptr<TUniMainMenu> mainMenu_;
  std::unique_ptr<tree::TPopupMenu> treePopup_;
  std::unique_ptr<tree::TPopupMenu> listPopup_;
  TUniMenuItem* listDelete_ = nullptr;
  TUniMenuItem* listDeactivate_ = nullptr;
  TUniMenuItem* listClearOnExit_ = nullptr;
  TCommandStates states_;
  // A drag of the phrase tree runs (`tree-mouse-down`).
  bool treeDragging_ = false;
  // The left button is down on the phrase tree: the focused node shows
  // when it comes up.
  bool treePressed_ = false;
  // `DropTextTargetMemo`: text dropped onto the phrase's plain text, and a
  // phrase dragged there from the tree.
  std::unique_ptr<dragdrop::TDropTextTarget> memoDrop_;
  // Text, formatted text and pictures dropped onto the other views.
  std::unique_ptr<dragdrop::TDropTextTarget> viewDrop_;
  std::unique_ptr<dragdrop::TDataFormatAdapter> viewFiles_, viewBitmaps_, memoTreeData_;

  TCustomQymData* editedItem_ = nullptr;
  int shownFrameKind_ = 0;
  // Where the frames stand in `Panel2`, in pixels (left, top, width, height).
  RECT frameArea_{0, 0, 0, 0};
  bool shownOnce_ = false;
  // The window's bounds before its first showing, for the work area and
  // resolution it was placed in.
  void PlaceFirstTime();
  int placedDpi_ = 0;
  RECT placedWork_{0, 0, 0, 0};
  // The steps of `PrepareStep` taken.
  int prepared_ = 0;
  // The description check of `WM_ConvertNewItem`.
  std::u16string convertCheckText_;
  TCustomQymData* convertCheckItem_ = nullptr;

};

}  // namespace qym
