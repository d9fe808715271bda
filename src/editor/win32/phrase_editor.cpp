/*
 * Runs the phrase editor window: the tree of phrases on the left, a frame for the shown item's
 * kind on the right, and the menus, buttons, quick search and status bar around them. A focus
 * change in a tree leads to `ShowSelectedIn`, which stores the old frame's values and has
 * `LoadData` fill the frame of the new item. Commands that change items mostly store the frame
 * first, do their work on the items, then select, load and refresh again. `editedItem_`,
 * `shownFrameKind_`, `treeMode_` and `states_` are the state they share, and `ItemRemoved` has to
 * drop every pointer to an item that goes. Building runs in a fixed order: controls, helpers,
 * commands, menus, then the states.
 */
#include "editor/win32/phrase_editor.h"

#include "controls/dragdrop/win32/drop_components.h"

#include <windowsx.h>
// The tree's own names, not the window macros.
#undef GetFirstChild
#undef GetNextSibling

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/text_convert.h"
#include "controls/unicode/message_forms.h"
#include "controls/unicode/uni_picture_dialogs.h"
#include "editor/win32/editor_bar_pictures.h"
#include "editor/description_conversion.h"
#include "editor/editor_layout.h"
#include "editor/tree_hints.h"
#include "editor/win32/hidden_dialog.h"
#include "editor/win32/phrase_frame.h"
#include "editor/win32/security_dialog.h"
#include "services/app_name.h"
#include "services/help_topics.h"
#include "services/hotkeys.h"
#include "services/logger.h"
#include "services/message_dialogs.h"
#include "services/program_messages.h"
#include "editor/win32/language_text.h"
#include "services/translator.h"
#include "services/win32/registry_lookups.h"
#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrase_file.h"
#include "store/phrases.h"

namespace qym {

using tree::PDataNode;

namespace {

// Sizes at 96 dpi.
constexpr int kSplitterWidth = 4;
// Heights at 96 dpi of the rows around the tree and the frame. `Layout` scales them with `MulDiv`,
// so the 28 of the tool bar becomes 42 pixels at 144 dpi.
constexpr int kToolBarHeight = 28;
constexpr int kButtonRow = 36;
constexpr int kOkRow = 42;
constexpr int kStatusHeight = 22;

}  // namespace

// `where` is joined to the exception's text with no separator, so a space between the two has to
// come at the start of `where`. The code only marks the place in the log: 27 ends the entry with
// "ErrorCode: #27".
void LogError(const std::exception& e, const char16_t* where, int code) {
  Logger().Log(UTF8ToWideString(e.what()) + where + u"\r\nErrorCode: #" + Widen(std::to_string(code)), true,
               lcExceptions);
}

// The order of the steps matters. The tree view wrapper needs `tree_`, the commands call into
// `exchange_` and `text_`, the menus look their actions up by name, and `UpdateActions` writes
// through menu pointers that `BuildMenus` has stored.
TPhraseEditor::TPhraseEditor(TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                             const TEditorOptions& options)
    : form_(form), host_(host), settings_(settings), options_(options) {
  BuildControls();
  view_ = std::make_unique<TPhraseTreeView>(*tree_);
  exchange_ = std::make_unique<TExchangeCommands>(*this, form_, host_, settings_, options_);
  text_ = std::make_unique<TTextCommands>(*this, form_, host_, settings_, search_, TBulkLimits{});
  BuildCommands();
  // Direct Access's command shows when its data are registered.
  actionByName_.at(L"ImportDAAct")->SetVisible(options_.Hidden || !GetDirectAccessDataPath().empty());
  // Comes after `BuildCommands`, because the menus fetch their actions with `at()`, which throws
  // for a name that is not registered yet.
  BuildMenus();
  ApplySimpleMode();
  UpdateActions();
}

TPhraseEditor::~TPhraseEditor() = default;

// ---------------------------------------------------------------- building

void TPhraseEditor::BuildControls() {
  // The panels, the splitter and the status bar are made invisible here, and `ShowPanels` turns
  // them on later. Both panels hand their keys to `ShortcutKey`, so a shortcut works whether the
  // tree or a frame has the focus.
  panel1_ = &form_.Add<TKeyPanel>();
  panel1_->SetName(L"Panel1");
  panel1_->SetBevelOuter(bvNone);
  panel1_->SetVisible(false);
  panel1_->OnDialogKey = [this](const MSG& key) { return ShortcutKey(key); };
  tree_ = &panel1_->Add<TPhraseTreeControl>();
  tree_->SetName(L"PhraseTree");
  images_ = MakeTreeImages(form_.Dpi());
  tree_->SetImages(images_.get());
  // Captures nothing and asks the tree it is given, because the result list uses this same handler
  // for its own nodes. An item "Greeting" with a hotkey reads "Greeting (hotkey)" until its node
  // is selected, then just "Greeting".
  tree_->OnGetText = [](tree::TCustomDataStringTree& t, PDataNode node, tree::TColumnIndex, tree::TDSTTextType type,
                        std::u16string& text) {
    // Other kinds of text keep what the tree proposes.
    if (type != tree::ttNormal) return;
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (!item) return;
    text = item->Description();
    // A hotkey shows beside the description while the node is not selected.
    if (const TQymData* data = item->AsData(); data && data->Shortcut() != 0 && !t.GetSelected(node))
      text += u" (" + ExShortcutToText(data->Shortcut()) + u")";
  };
  tree_->OnGetImageIndex = [](tree::TBaseDataTree& t, PDataNode node, tree::TDTImageKind kind, tree::TColumnIndex,
                              bool&, int& index) {
    if (kind != tree::ikNormal && kind != tree::ikSelected) return;
    if (const TCustomQymData* item = TPhraseTreeControl::ItemOf(node)) {
      const int image = TreeImageOf(*item, t.GetExpanded(node));
      // A negative number means there is no picture for the item; the index the tree proposed then
      // stays.
      if (image >= 0) index = image;
    }
  };
  // The main file's node stays open, since everything the editor shows lies below it. `ExpandAll`
  // keeps to this by working on the children of that node only.
  tree_->OnCollapsing = [](tree::TBaseDataTree&, PDataNode node, bool& allowed) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (item && item->Kind() == ikMainFile) allowed = false;
  };
  // A node pressed with the mouse shows in the frame when the button comes
  // up: a phrase dragged from the tree onto the phrase text leaves the
  // phrase being edited in the frame.
  tree_->OnFocusChanged = [this](tree::TBaseDataTree&, PDataNode, tree::TColumnIndex) {
    // While the button is down the focus change is passed over here, and `OnLeftReleased` makes up
    // for it with the item focused by then. Changes made with the keyboard or by code show at
    // once.
    if (!treePressed_) ShowSelectedItem();
  };
  tree_->OnLeftPressed = [this] { treePressed_ = true; };
  tree_->OnLeftReleased = [this] {
    treePressed_ = false;
    ShowSelectedItem();
  };
  tree_->OnGetPopupMenu = [this](tree::TBaseDataTree&, PDataNode, tree::TColumnIndex, tree::TPoint, bool& askParent,
                                 tree::TPopupMenu*& menu) {
    // The menu follows the state of the editor and not an entry kept per node, so there is no need
    // for the tree to go on and ask the node's parents.
    askParent = false;
    menu = ContextMenu();
  };
  tree_->OnKeyAction = [this](tree::TBaseDataTree&, uint16_t& key, tree::TShiftState& shift, bool& doDefault) {
    // A key that `TreeKey` has used must not reach the tree's own handling as well, or one press
    // would act twice.
    if (TreeKey(key, shift)) doDefault = false;
  };
  // `PhraseTreeGetHint`: where the item lies and what a folder holds, once
  // the file is large enough to need it.
  tree_->OnGetHint = [](tree::TCustomDataStringTree&, PDataNode node, tree::TColumnIndex, int&,
                        std::u16string& hint) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    hint = item ? PhraseTreeHintText(*item) : std::u16string();
  };
  // F1 on a node: the manual's topic of its kind (a separator asks its
  // folder); the tree's own topic is the editor's.
  tree_->OnGetHelpContext = [](tree::TBaseDataTree&, PDataNode node, tree::TColumnIndex, int& context) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (!item) return;
    switch (item->Kind()) {
      case ikPhrase:
      case ikVariable: context = HelpContextOf(kHelpPhrases); break;
      case ikFolder: context = HelpContextOf(kHelpFolders); break;
      case ikMainFile:
      case ikFile: context = HelpContextOf(kHelpPhraseFiles); break;
      case ikExtendedFile: {
        const int list = TExtendedFile::GetExtendedListKind(item);
        context = HelpContextOf(list == elClipboard   ? kHelpClipboardHistory
                                : list == elAutoLearn ? kHelpAutoLearn
                                                      : kHelpAutomaticLists);
        break;
      }
      default: break;
    }
  };
  tree_->HelpKeyword = ToW(kHelpEditor);
  // `PhraseTreeEditing`: the editor alone decides which nodes are renamed,
  // whatever the tree proposes (its options make none editable).
  tree_->OnEditing = [](tree::TBaseDataTree&, PDataNode node, tree::TColumnIndex, bool& allowed) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    allowed = item && item->Kind() != ikSeparator && item->CanWrite(false);
  };
  // `PhraseTreeNewText`: the new name goes through the item's setter (which
  // trims it, gives an empty one the default and marks the file changed);
  // the frame shows it.
  tree_->OnNewText = [this](tree::TCustomDataStringTree&, PDataNode node, tree::TColumnIndex,
                            const std::u16string& text) {
    TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    // A name the setter does not take leaves the frame and the actions as they are.
    if (!item || !item->SetDescription(text)) return;
    // Only the description is loaded again, so that other fields of the frame which are typed but
    // not yet stored keep their text.
    if (item == editedItem_) LoadData(node, true);
    UpdateActions();
  };

  // `ListTree`: the quick search's results in the tree's place, with the
  // same texts and pictures; its nodes point to the same items.
  auto& results = panel1_->Add<TResultList>();
  listTree_ = &results;
  listTree_->SetName(L"ListTree");
  listTree_->SetImages(images_.get());
  // The handlers can be shared because they get the tree as a parameter or, as `TreeKey` does,
  // look at `treeMode_` themselves.
  listTree_->OnGetText = tree_->OnGetText;
  listTree_->OnGetImageIndex = tree_->OnGetImageIndex;
  // The result list has no press and release handling like the phrase tree's, so a focused result
  // shows in the frame as soon as the focus moves.
  listTree_->OnFocusChanged = [this](tree::TBaseDataTree&, PDataNode, tree::TColumnIndex) {
    ShowSelectedIn(*listTree_);
  };
  listTree_->OnGetPopupMenu = tree_->OnGetPopupMenu;
  listTree_->OnKeyAction = tree_->OnKeyAction;
  // `ListTreeGetHint`: where a result lies; `ListTreeDblClick`: back to the
  // phrase tree, on the item shown.
  listTree_->OnGetHint = [](tree::TCustomDataStringTree&, PDataNode node, tree::TColumnIndex, int&,
                            std::u16string& hint) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    hint = item ? GetItemLocationText(*item, u" \u00BB ") : std::u16string();
  };
  results.OnDblClick = [this] {
    // Read before `EndFindAll`, because going back to the phrase tree selects and shows an item
    // there and so can change `editedItem_`.
    TCustomQymData* shown = editedItem_;
    quickSearch_->EndFindAll();
    if (shown && shown->TreeNode()) {
      SelectItem(shown);
      ShowSelectedItem();
    }
  };
  listTree_->SetVisible(false);
  InstallDrops();

  quickSearch_ = std::make_unique<TQuickSearch>(*panel1_, settings_, search_);
  // The quick search keeps no main file of its own but asks for it when it needs it, so a main
  // file set later is found, and none at all gives null and a count of 0.
  quickSearch_->Root = [this]() -> TCustomQymData* { return mainFile_; };
  quickSearch_->ItemCount = [this] { return mainFile_ ? int(mainFile_->ItemCount()) : 0; };
  quickSearch_->ShowHit = [this](const TSearchMatch& hit) { ShowSearchHit(hit); };
  // `SetTreeMode(1)` returns at once when the list is already up, so new results of a second
  // search have to be filled in directly. From the phrase tree the switch itself fills the list.
  quickSearch_->ShowResults = [this](bool) {
    if (treeMode_ == 1)
      FillResultList();
    else
      SetTreeMode(1);
  };
  quickSearch_->ShowTree = [this] { ShowPhraseTree(); };
  // `Layout` takes the height of the search panel off the tree's height, so a panel that opens or
  // closes needs a new layout.
  quickSearch_->PanelChanged = [this] { Layout(); };

  oldPanel_ = &panel1_->Add<TUniPanel>();
  oldPanel_->SetName(L"OldPanel");
  oldPanel_->SetBevelOuter(bvNone);

  splitter_ = &form_.Add<TSplitterBar>();
  splitter_->SetName(L"Splitter1");
  splitter_->SetBevelOuter(bvNone);
  splitter_->SetVisible(false);
  splitter_->OnMoved = [this](int left) { SplitterMoved(left); };

  panel2_ = &form_.Add<TKeyPanel>();
  panel2_->SetName(L"Panel2");
  panel2_->SetBevelOuter(bvNone);
  panel2_->SetVisible(false);
  panel2_->OnDialogKey = [this](const MSG& key) { return ShortcutKey(key); };
  oldFilePanel_ = &panel2_->Add<TUniPanel>();
  oldFilePanel_->SetName(L"OldFilePanel");
  oldFilePanel_->SetBevelOuter(bvNone);
  okBtn_ = &oldFilePanel_->Add<TUniButton>();
  okBtn_->SetCaption(LangText(700, L"&OK"));
  okBtn_->SetName(L"OkBtn");
  okBtn_->SetTabStop(true);
  okBtn_->OnClick = [this](TUniWinControl&) { OkBtnClick(); };
  // Has no click handler here: its action does not exist yet, and `BuildCommands` ties the button
  // to it at its end.
  cancelBtn_ = &oldFilePanel_->Add<TUniButton>();
  cancelBtn_->SetCaption(LangText(701, L"&Cancel"));
  cancelBtn_->SetName(L"CancelBtn");
  cancelBtn_->SetTabStop(true);
  helpBtn_ = &oldFilePanel_->Add<TUniButton>();
  helpBtn_->SetCaption(LangText(702, L"&Help"));
  helpBtn_->SetName(L"HelpBtn");
  helpBtn_->SetTabStop(true);
  helpBtn_->OnClick = [this](TUniWinControl&) { host_.RunHostCommand(TEditorHostCommand::Manual); };

  statusBar_ = &form_.Add<TUniStatusBar>();
  statusBar_->SetName(L"StatusBar");
  statusBar_->SetVisible(false);
  // Three panels, reached by index elsewhere: 0 takes the "Read only" notice of `UpdateActions`,
  // and 2 the savings text of `ShowSavings`. A panel put in between would shift both, and the
  // click test in `HandleMessage` too.
  statusBar_->Panels().Add();
  statusBar_->Panels().Add();
  statusBar_->Panels().Add();
}

// The frames are made when an item of their kind is first shown, so that a
// program that never opens the editor holds none of their windows.
TDetailFrame* TPhraseEditor::EnsureFrame(int slot) {
  // A slot is the kind of the item, from 1 to 7, and indexes `frames_` directly. 0 stands for no
  // frame in `shownFrameKind_` and gives null here, as does anything above 7. A frame made once is
  // used again for every later item of its kind.
  if (slot < 1 || slot > 7) return nullptr;
  if (TDetailFrame* frame = frames_[size_t(slot)]) return frame;
  TDetailFrame* frame = nullptr;
  if (slot == 6) {
    frame = &panel2_->Add<TSepFrame>();
  } else if (slot == ikPhrase) {
    auto& phrase = panel2_->Add<TPhraseFrame>(settings_, TPhraseFrameOptions{options_.Hidden, options_.EditHtml,
                                                                             options_.FormMacros});
    // Passed on to the host, so that the program learns of phrases whose content the user wrote in
    // the frame.
    phrase.OnContentWritten = [this](TQymPhrase& p) { host_.PhraseWrittenByUser(p); };
    InstallMemoDrop(phrase);
    InstallViewDrops(phrase);
    frame = &phrase;
  } else {
    frame = &panel2_->Add<TTriggerFrame>(slot, settings_);
  }
  // A frame made late has missed earlier calls of `ApplySimpleMode`, so it takes the present mode
  // here.
  frame->SetExpertMode(!settings_.SimpleMode);
  frame->SetHiddenFeatures(options_.Hidden);
  frame->OnDescExit = [this](TDetailFrame& f) { DescEditExit(f); };
  frame->OnToggleSimpleMode = [this] { ToggleSimpleMode(); };
  frames_[size_t(slot)] = frame;
  // `frameArea_` is what the last `Layout` left for the frames. It starts at 0,0, so its right and
  // bottom serve as width and height.
  frame->SetBoundsInPixels(frameArea_.left, frameArea_.top, frameArea_.right, frameArea_.bottom);
  // Asking for the handle makes the window now. `Prepare` below comes after it, when the frame has
  // a window to work with.
  frame->Handle();
  if (auto* triggers = dynamic_cast<TTriggerFrame*>(frame)) triggers->Prepare();
  return frame;
}

// Registers one command under a name. `actions_` owns the action and `actionByName_` only points
// to it; the reference returned stays valid while more are added, because the vector moves the
// owning pointers and not the actions. The caller can chain `SetShortCut` on it. An exception from
// `run` is logged here with code 40 and goes no further, so a failing command does not end the
// message loop.
TUniAction& TPhraseEditor::Command(const wchar_t* name, int number, const wchar_t* english, std::function<void()> run) {
  auto action = std::make_unique<TUniAction>();
  action->SetCaption(FromW(LangText(number, english)));
  action->OnExecute = [this, run = std::move(run)](TUniAction&) {
    try {
      run();
    } catch (const std::exception& e) {
      LogError(e, u" in an editor command", 40);
    }
  };
  TUniAction& added = *action;
  actionByName_[name] = &added;
  actions_.push_back(std::move(action));
  return added;
}

// Fills the table that the menus, buttons and `UpdateActions` look in by name. Shortcuts given
// here are found by `ShortcutKey`, which walks the actions in this order and stops at the first
// match, so two commands with the same keys would leave the second out of reach.
void TPhraseEditor::BuildCommands() {
  Command(L"NewFolderAct", 251, L"New &Folder", [this] { NewItem(ikFolder); });
  Command(L"NewPhraseAct", 252, L"New &Phrase", [this] { NewItem(ikPhrase); }).SetShortCut(scCtrl | 'N');
  Command(L"NewBmpPhraseAct", 272, L"New &Bitmap Phrase", [this] { NewPicturePhrase(); });
  Command(L"NewVarAct", 253, L"New &Variable", [this] { NewItem(ikVariable); });
  Command(L"NewSepAct", 254, L"New &Separator", [this] { NewItem(ikSeparator); });
  // The two deletions differ in where the selection is read and in what is selected afterwards, so
  // the command picks by the tree that shows. The plain Delete key takes the same choice in
  // `TreeKey`; Ctrl+Delete works from the frame as well.
  Command(L"DelAct", 258, L"&Delete", [this] {
    if (treeMode_ == 1)
      DeleteInResultList();
    else
      DeleteSelection();
  }).SetShortCut(scCtrl | VK_DELETE);
  Command(L"DuplicateAct", 259, L"Dupli&cate", [this] { DuplicateSelection(); }).SetShortCut(scCtrl | 'D');
  // The tree's clipboard commands; their keys (Ctrl+X, Ctrl+C, Ctrl+V) are
  // the tree's own, so that the frame's edits keep theirs.
  // Their letters are the ones the context menu leaves free.
  Command(L"CutAct", 0, L"C&ut", [this] { CutOrCopyItems(true); });
  Command(L"CopyAct", 0, L"Cop&y", [this] { CutOrCopyItems(false); });
  Command(L"PasteAct", 0, L"Past&e", [this] { PasteItems(); });
  // `MoveSelection` looks at the Ctrl key itself, so nothing more than the direction is passed.
  Command(L"UpAct", 16, L"&Up", [this] { MoveSelection(true); });
  Command(L"DownAct", 17, L"Do&wn", [this] { MoveSelection(false); });
  Command(L"ActiveAct", 205, L"&Active", [this] { ToggleActive(); });
  Command(L"ShowInPopupAct", 83, L"Show in p&opup", [this] { ToggleShowInPopup(); });
  Command(L"PrivateAllAct", 206, L"All", [this] { AccessPreset(TAccessPreset::All); });
  Command(L"PrivateMeAct", 207, L"Only me", [this] { AccessPreset(TAccessPreset::OnlyMe); });
  Command(L"PrivateGroupAct", 208, L"Only my workgroup", [this] { AccessPreset(TAccessPreset::OnlyMyGroup); });
  Command(L"PrivateMoreAct", 209, L"More...", [this] { AccessMore(); });
  Command(L"SortAZAct", 256, L"A -> Z", [this] { SortSelection(false, false); });
  Command(L"SortZAAct", 257, L"Z -> A", [this] { SortSelection(true, false); });
  Command(L"SortAutotextAZAct", 256, L"A -> Z", [this] { SortSelection(false, true); });
  Command(L"SortAutotextZAAct", 257, L"Z -> A", [this] { SortSelection(true, true); });
  Command(L"HiddenAct", 0, L"&Hidden Options", [this] { HiddenOptions(); });
  Command(L"PropsAct", 248, L"P&roperties", [this] { FileProperties(); });
  Command(L"TextAddAct", 57, L"Text addition", [this] { TextAddition(); });
  Command(L"FindDetAct", 26, L"&Search", [this] { quickSearch_->ToggleFull(); }).SetShortCut(scCtrl | 'F');
  Command(L"CancelAct", 556, L"&Cancel changes", [this] { CancelActExecute(); });
  Command(L"NewFileAct", 550, L"&New", [this] { exchange_->NewFile(); });
  Command(L"OpenAct", 552, L"&Open...", [this] { exchange_->OpenFile(); });
  Command(L"SaveAsAct", 555, L"Save &as...", [this] { exchange_->SaveFileAs(); });
  Command(L"URLAct", 553, L"Open &URL...", [this] { exchange_->OpenUrl(); });
  Command(L"ServerAct", 554, L"Connect to server...", [this] { exchange_->ConnectServer(); });
  Command(L"AddLocalFileAct", 287, L"Local", [this] { exchange_->AddLocalFile(); });
  Command(L"AddNetworkFileAct", 288, L"Network", [this] { exchange_->AddNetworkFile(); });
  Command(L"AddURLFileAct", 289, L"URL", [this] { exchange_->AddUrlFile(); });
  Command(L"ImportAct", 229, L"From phrase file...", [this] { exchange_->ImportPhraseFileCommand(); })
      .SetShortCut(scCtrl | 'I');
  Command(L"ExportAct", 233, L"Export to &phrase file", [this] { exchange_->ExportPhraseFileCommand(); })
      .SetShortCut(scCtrl | 'E');
  Command(L"ImportWordAct", 230, L"Import from MS Word &AutoCorrect", [this] { exchange_->ImportWordAutoCorrect(); });
  Command(L"ImportWordTextAct", 231, L"Import from MS Word Auto&Text", [this] { exchange_->ImportWordAutoText(); });
  Command(L"ImportAHKAct", 232, L"Import from Auto&Hotkey", [this] { exchange_->ImportAutoHotkey(); });
  Command(L"GhostAct", 241, L"Import from &GhostTyper", [this] { exchange_->ImportGhostTyper(); });
  Command(L"ImportDAAct", 204, L"Import from &Direct Access", [this] { exchange_->ImportDirectAccess(); });
  Command(L"ImpWizAct", 249, L"Import &Wizard", [this] { exchange_->RunImportWizard(); });
  Command(L"CSVAct", 234, L"Export to &CSV", [this] { exchange_->ExportCsv(); });
  Command(L"HTMLExpAct", 244, L"Export to &HTML", [this] { exchange_->ExportHtml(); });
  // The text commands register through the same `Command`, so they land in the same name table and
  // shortcut list and get the same exception handling. They have to be there before `BuildMenus`
  // runs.
  text_->BuildCommands([this](const wchar_t* name, int number, const wchar_t* english,
                              std::function<void()> run) -> TUniAction& {
    return Command(name, number, english, std::move(run));
  });
  cancelBtn_->SetAction(actionByName_[L"CancelAct"]);
  // Set after the action, which brings its longer caption "Cancel changes" along. In the other
  // order the button would lose its short word.
  cancelBtn_->SetCaption(LangText(701, L"&Cancel"));
}

// Adds an entry that is carried out by the program around the editor. What is typed in the frame
// is stored before the host runs, so that it works with the current values. Whether the command
// can run is asked once, here; of these entries only the download one is kept by pointer and asked
// again in `UpdateActions`.
TUniMenuItem& TPhraseEditor::HostCommand(TUniMenuItem& menu, int number, const wchar_t* english,
                                         TEditorHostCommand command) {
  TUniMenuItem& item = menu.Add(LangText(number, english), scNone, [this, command](TUniMenuItem&) {
    CommitFrame(false, false);
    host_.RunHostCommand(command);
  });
  item.SetEnabled(host_.CanRunHostCommand(command));
  return item;
}

// Builds the context menu, the menu of the automatic lists, the main menu, the button row and the
// tool bar from the registered actions. Menus that occur several times are made by lambdas which
// also note them in vectors such as `accessMenus_` and `exportMenus_`; `UpdateActions` walks these
// to show or enable every copy alike. A new copy that is not noted there would keep its first
// state.
void TPhraseEditor::BuildMenus() {
  // Kept in a member because `ApplySimpleMode`, `ShowPanels` and `UpdateActions` read it later, so
  // the menus have to be built before any of them runs.
  layout_ = EditorLayoutFor(options_.NewStyle, options_.Hidden);
  auto add = [this](TUniMenuItem& menu, const wchar_t* action) {
    // The caption starts empty and comes from the action set on the next line. A misspelt name
    // makes `at()` throw while the editor is being built.
    TUniMenuItem& item = menu.Add(L"");
    item.SetAction(actionByName_.at(action));
    return &item;
  };
  // "Access rights": the three presets and the dialog.
  auto accessMenu = [&](TUniMenuItem& parent) {
    TUniMenuItem& menu = parent.Add(LangText(262, L"&Access rights"));
    for (const wchar_t* name : {L"PrivateAllAct", L"PrivateMeAct", L"PrivateGroupAct"}) add(menu, name);
    menu.AddSeparator();
    add(menu, L"PrivateMoreAct");
    accessMenus_.push_back(&menu);
  };
  auto sortMenu = [&](TUniMenuItem& parent) -> TUniMenuItem& {
    TUniMenuItem& sort = parent.Add(LangText(255, L"S&ort"));
    TUniMenuItem& byDescription = sort.Add(LangText(242, L"By &description"));
    add(byDescription, L"SortAZAct");
    add(byDescription, L"SortZAAct");
    TUniMenuItem& byAutotext = sort.Add(LangText(243, L"By &autotext"));
    add(byAutotext, L"SortAutotextAZAct");
    add(byAutotext, L"SortAutotextZAAct");
    return sort;
  };
  treePopup_ = std::make_unique<tree::TPopupMenu>();
  TUniMenuItem& tree = treePopup_->Items();
  // Noted first and then filled through `back()`, so the three entries go into the menu just
  // added.
  addFileMenus_.push_back(&tree.Add(LangText(250, L"Add File")));
  for (const wchar_t* name : {L"AddLocalFileAct", L"AddNetworkFileAct", L"AddURLFileAct"}) add(*addFileMenus_.back(), name);
  addFileSeparator_ = &tree.AddSeparator();
  for (const wchar_t* name : {L"NewFolderAct", L"NewPhraseAct", L"NewBmpPhraseAct", L"NewVarAct", L"NewSepAct"})
    add(tree, name);
  tree.AddSeparator();
  add(tree, L"DelAct");
  add(tree, L"DuplicateAct");
  tree.AddSeparator();
  for (const wchar_t* name : {L"CutAct", L"CopyAct", L"PasteAct"}) add(tree, name);
  tree.AddSeparator();
  add(tree, L"ActiveAct");
  add(tree, L"ShowInPopupAct");
  accessSeparators_.push_back(&tree.AddSeparator());
  accessMenu(tree);
  extendedSeparator_ = &tree.AddSeparator();
  // "Extended functions", ending in the text addition ("-textadd").
  extendedContext_ = &text_->AddExtendedMenu(tree);
  add(*extendedContext_, L"TextAddAct");
  TUniMenuItem& sortSeparator = tree.AddSeparator();
  TUniMenuItem& sort = sortMenu(tree);
  // The separator follows the menu it introduces, so that hiding the sort menu does not leave two
  // lines next to each other.
  sortSeparator.SetVisible(layout_.ContextSort);
  sort.SetVisible(layout_.ContextSort);
  add(tree, L"FindRepAct");
  // Import and Export: the context menus and the File menu.
  auto importMenu = [&](TUniMenuItem& parent) {
    TUniMenuItem& menu = parent.Add(LangText(263, L"&Import"));
    add(menu, L"ImportAct");
    menu.AddSeparator();
    add(menu, L"ImportWordAct");
    add(menu, L"ImportWordTextAct");
    menu.AddSeparator();
    add(menu, L"ImportAHKAct");
    add(menu, L"GhostAct");
    add(menu, L"ImportDAAct");
    menu.AddSeparator();
    add(menu, L"ImpWizAct");
    importMenus_.push_back(&menu);
  };
  auto exportMenu = [&](TUniMenuItem& parent) {
    TUniMenuItem& menu = parent.Add(LangText(264, L"E&xport"));
    add(menu, L"ExportAct");
    exportSeparators_.push_back(&menu.AddSeparator());
    add(menu, L"CSVAct");
    add(menu, L"HTMLExpAct");
    exportMenus_.push_back(&menu);
  };
  tree.AddSeparator();
  importMenu(tree);
  exportMenu(tree);
  propsSeparators_.push_back(&tree.AddSeparator());
  add(tree, L"PropsAct");
  TUniMenuItem& hiddenSeparator = tree.AddSeparator();
  add(tree, L"HiddenAct");
  hiddenSeparator.SetVisible(layout_.HiddenOptions);
  // The permission test of "-hidden".
  TUniMenuItem& testSeparator = tree.AddSeparator();
  testSeparator.SetVisible(options_.Hidden);
  // Makes two entries, first "Can read", then "Can write". `write` is captured by value, since the
  // loop variable is gone when an entry is clicked.
  for (const bool write : {false, true}) {
    tree.Add(write ? L"Can write" : L"Can read", scNone, [this, write](TUniMenuItem&) {
          TCustomQymData* item = TPhraseTreeControl::ItemOf(VisibleTree().FocusedNode());
          if (item) TestItemPermission(form_.Handle(), *item, write);
        })
        .SetVisible(options_.Hidden);
  }

  // The automatic lists' menu: an entry is deleted; the list itself is
  // switched off, emptied at exit or exported.
  listPopup_ = std::make_unique<tree::TPopupMenu>();
  // The pointer to this entry is kept so that `UpdateActions` can hide it in this menu alone.
  // Hiding the shared action `DelAct` would take the command out of the other menus and the
  // buttons too.
  listDelete_ = add(listPopup_->Items(), L"DelAct");
  listDeactivate_ = &listPopup_->Items().Add(LangText(238, L"&Deactivate"), scNone, [this](TUniMenuItem&) {
    // The cast gives null when no list is selected, and the click then does nothing.
    if (const auto* list = dynamic_cast<const TExtendedFile*>(states_.SelectedList))
      host_.SwitchList(list->ListKind(), false);
  });
  listClearOnExit_ = &listPopup_->Items().Add(LangText(236, L"&Clear on exit"), scNone, [this](TUniMenuItem&) {
    if (auto* list = dynamic_cast<TExtendedFile*>(states_.SelectedList)) {
      list->SetClearOnExit(!list->ClearOnExit());
      // When the frame is showing this very list it is loaded again, so that it agrees with the
      // value just changed from the menu.
      if (TDetailFrame* frame = Frame(ikExtendedFile); frame && frame->Item() == list) frame->LoadItem(list, false);
      UpdateActions();
    }
  });
  exportMenu(listPopup_->Items());

  mainMenu_ = std::make_unique<TUniMainMenu>();
  TUniMenuItem& file = mainMenu_->Items().Add(LangText(540, L"&File"));
  add(file, L"NewFileAct");
  addFileMenus_.push_back(&file.Add(LangText(250, L"Add File")));
  for (const wchar_t* name : {L"AddLocalFileAct", L"AddNetworkFileAct", L"AddURLFileAct"}) add(*addFileMenus_.back(), name);
  add(file, L"OpenAct");
  add(file, L"SaveAsAct");
  file.AddSeparator();
  add(file, L"URLAct");
  add(file, L"ServerAct");
  file.AddSeparator();
  // Kept because its enabling also depends on whether an import is possible for the selected item,
  // which `UpdateActions` works out after each change.
  downloadPhrases_ = &HostCommand(file, 228, L"Download phrases", TEditorHostCommand::DownloadPhrases);
  file.AddSeparator();
  importMenu(file);
  exportMenu(file);
  propsSeparators_.push_back(&file.AddSeparator());
  add(file, L"PropsAct");
  file.AddSeparator();
  add(file, L"CancelAct");
  // Posted and not sent, so the menu click is over before the window starts to close, and the exit
  // takes the same way as the close box.
  file.Add(LangText(557, L"E&xit"), scNone, [this](TUniMenuItem&) { PostMessageW(form_.Handle(), WM_CLOSE, 0, 0); });
  TUniMenuItem& record = mainMenu_->Items().Add(LangText(541, L"&Record"));
  TUniMenuItem& newItems = record.Add(LangText(560, L"&New"));
  for (const wchar_t* name : {L"NewPhraseAct", L"NewVarAct", L"NewFolderAct"}) add(newItems, name);
  add(record, L"DelAct");
  add(record, L"DuplicateAct");
  record.AddSeparator();
  add(record, L"UpAct");
  add(record, L"DownAct");
  accessSeparators_.push_back(&record.AddSeparator());
  accessMenu(record);
  record.SetVisible(layout_.RecordMenu);
  TUniMenuItem& tools = mainMenu_->Items().Add(LangText(542, L"&Tools"));
  sortMenu(tools).SetVisible(false);
  add(tools, L"FindRepAct")->SetVisible(layout_.ToolsFindRep);
  extendedTools_ = &text_->AddExtendedMenu(tools);
  toolsSeparator_ = &tools.AddSeparator();
  HostCommand(tools, 565, L"&Settings...", TEditorHostCommand::Settings);
  tools.AddSeparator();
  HostCommand(tools, 566, L"S&tatistics...", TEditorHostCommand::Statistics);
  TUniMenuItem& help = mainMenu_->Items().Add(LangText(543, L"&Help"));
  HostCommand(help, 570, L"&Manual", TEditorHostCommand::Manual);
  HostCommand(help, 718, L"&Forum", TEditorHostCommand::Forum);
  help.AddSeparator();
  HostCommand(help, 400, L"Check for &updates", TEditorHostCommand::CheckUpdates);
  HostCommand(help, 571, L"&About...", TEditorHostCommand::About);
  help.AddSeparator().SetVisible(options_.Hidden);
  HostCommand(help, 0, L"&Log", TEditorHostCommand::Log).SetVisible(options_.Hidden);

  // The button row under the tree, with the language library's short
  // words (its texts 21 to 23, "New folder" and the like, do not fit).
  const struct {
    const wchar_t* action;
    int number;
    const wchar_t* english;
  } buttons[] = {{L"NewFolderAct", 12, L"&Folder"}, {L"NewPhraseAct", 13, L"&Phrase"}, {L"UpAct", 16, L"&Up"},
                 {L"DownAct", 17, L"Do&wn"},         {L"DelAct", 15, L"D&elete"},     {L"FindDetAct", 26, L"&Search"}};
  for (const auto& b : buttons) {
    // The action's caption is replaced at once by the short word from the table above.
    TUniButton& button = oldPanel_->Add<TClickButton>();
    button.SetAction(actionByName_.at(b.action));
    button.SetCaption(LangText(b.number, b.english));
    button.SetTabStop(true);
    rowButtons_.push_back(&button);
  }
  // These indexes follow the order of the table above: 2 is Up, 3 is Down and 5 is Search. Putting
  // a button in or moving one there means changing them here.
  upBtn_ = rowButtons_[2];
  downBtn_ = rowButtons_[3];
  findDetBtn_ = rowButtons_[5];
  // The search button steps through the panel's states; Ctrl+click on Up
  // and Down moves the selection to the top or bottom in its order.
  findDetBtn_->SetAction(nullptr);
  // With Ctrl held it opens find and replace for the whole main file.
  static_cast<TClickButton*>(findDetBtn_)->OnRightClick = [this] { quickSearch_->ButtonRightClick(); };
  // Holding Ctrl is read at the moment of the click, and the search then covers `mainFile_`
  // instead of the selection.
  findDetBtn_->OnClick = [this](TUniWinControl&) {
    if (GetKeyState(VK_CONTROL) < 0)
      text_->ShowFindReplace(mainFile_);
    else
      quickSearch_->ButtonClick();
  };
  upBtn_->SetAction(nullptr);
  // The click runs `ButtonMouseDown`, not the action, so that Ctrl can first gather the selection
  // at the end of its folder. The action `UpAct` in the menu goes straight to `MoveSelection`.
  upBtn_->OnClick = [this](TUniWinControl&) { ButtonMouseDown(true); };
  downBtn_->SetAction(nullptr);
  downBtn_->OnClick = [this](TUniWinControl&) { ButtonMouseDown(false); };
  oldPanel_->SetVisible(layout_.ButtonRow);
  oldFilePanel_->SetVisible(layout_.ButtonRow);

  // The tool bar of the new layout: new folder, new phrase | delete |
  // down, up | search.
  toolBar_ = &form_.Add<TUniToolBar>();
  // Filled in any case but made invisible; `ShowPanels` shows it when the layout has a tool bar,
  // and `Layout` keeps room for it only while it is visible.
  toolBar_->SetName(L"MainToolBar");
  toolBar_->SetVisible(false);
  toolBar_->SetImages(MakeEditorBarImages(form_.Dpi()));
  auto tool = [this](const wchar_t* action, TEditorBarPicture picture) {
    TUniToolButton& button = toolBar_->AddButton();
    button.SetAction(actionByName_.at(action));
    button.SetImageIndex(picture);
    button.SetAutoSize(true);
  };
  // Shared by the groups below; the buttons stand in the order in which they are added.
  auto toolSeparator = [this] { toolBar_->AddButton().SetStyle(tbsSeparator); };
  tool(L"NewFolderAct", ebNewFolder);
  tool(L"NewPhraseAct", ebNewPhrase);
  toolSeparator();
  tool(L"DelAct", ebDelete);
  toolSeparator();
  tool(L"DownAct", ebDown);
  tool(L"UpAct", ebUp);
  toolSeparator();
  tool(L"FindDetAct", ebSearch);
}

// Brings the command states, the expert commands and the frames made so far into line with
// `settings_.SimpleMode`. Frames that do not exist yet are passed over, since `EnsureFrame` gives
// them the mode when it makes them. The change of the setting itself and the reload of the shown
// item belong to `ToggleSimpleMode`.
void TPhraseEditor::ApplySimpleMode() {
  // Needs the namespace: inside the class the plain name finds this member, which takes no
  // arguments, and not the function that works on `states_`.
  qym::ApplySimpleMode(settings_.SimpleMode, states_, options_.NewStyle);
  actionByName_.at(L"HiddenAct")->SetVisible(layout_.HiddenOptions);
  for (const wchar_t* name : {L"NewVarAct", L"NewSepAct", L"ShowInPopupAct", L"ActiveAct"})
    actionByName_.at(name)->SetVisible(!settings_.SimpleMode);
  for (int slot = 1; slot <= 7; ++slot) {
    if (!frames_[size_t(slot)]) continue;
    frames_[size_t(slot)]->SetExpertMode(!settings_.SimpleMode);
    if (slot != 6) frames_[size_t(slot)]->UpdateLayout();
  }
}

// Passes the setting on to the hotkey fields of the frames that exist. A frame without such a
// field answers null and is passed over.
void TPhraseEditor::ApplyHotkeyCheck() {
  for (int slot = 1; slot <= 7; ++slot)
    if (TDetailFrame* frame = frames_[size_t(slot)])
      if (TVisualHotkeyEdit* edit = frame->ShortEdit()) edit->SetRestrictHotkeys(settings_.RestrictHotkeys);
}

// Switches between simple and expert mode. The optional dialog comes only on the way out of simple
// mode, and Cancel there leaves everything as it was; the way back is taken without a question.
void TPhraseEditor::ToggleSimpleMode() {
  if (settings_.SimpleMode) {
    TWin32CheckBoxDialogs dialogs(&form_);
    if (RunOptionalDialog(4, nullptr, dialogs, TranslatorText) == mrCancel) return;
  }
  // Has to come before the switch: the reload below fills the frame from the item, so anything
  // typed and not yet stored would be lost.
  CommitFrame(false, false);
  settings_.SimpleMode = !settings_.SimpleMode;
  ApplySimpleMode();
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
}

// ---------------------------------------------------------------- layout

void TPhraseEditor::Layout() {
  // `WindowHandle` only reads the handle, where `Handle` would make the window. A layout asked for
  // too early therefore ends here without creating anything.
  HWND window = form_.WindowHandle();
  // Until the editor is first shown its panels have no windows to place.
  if (!window || !panel1_->HandleAllocated()) return;
  RECT client{};
  GetClientRect(window, &client);
  const int dpi = form_.Dpi();
  // Scales from 96 dpi with rounding: `px(4)` is 4 at 96 dpi and 6 at 144 dpi.
  auto px = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
  const int width = client.right, height = client.bottom;
  const int status = px(kStatusHeight);
  const int top = toolBar_->Visible() ? px(kToolBarHeight) : 0;
  if (toolBar_->Visible()) toolBar_->SetBoundsInPixels(0, 0, width, top);
  // The setting is a share of the window's width, so the tree panel grows and shrinks with the
  // window.
  const int treeWidth = TreePanelWidth(width, settings_.MainSplitter, dpi);
  const int body = std::max(0, height - status - top);
  panel1_->SetBoundsInPixels(0, top, treeWidth, body);
  statusBar_->SetBoundsInPixels(0, top + body, width, status);
  // The bar draws its edges by its width: all of it anew.
  if (statusBar_->HandleAllocated()) InvalidateRect(statusBar_->WindowHandle(), nullptr, TRUE);
  const int rowHeight = oldPanel_->Visible() ? px(kButtonRow) : 0;
  const int searchHeight = quickSearch_->Height();
  // What is left for the tree below the top edge. With a body of 600 pixels at 96 dpi, the button
  // row of 36 and no search panel it is 600 - 36 - 0 - 8 = 556. The 8 is 4 above the tree, 2
  // between tree and search panel and 2 below that. The lower limit 0 covers a window too low for
  // all of it.
  const int treeHeight = std::max(0, body - rowHeight - searchHeight - px(8));
  tree_->SetBoundsInPixels(px(4), px(4), std::max(0, treeWidth - px(8)), treeHeight);
  // Both trees get the same place, since only one of them is visible at a time and a switch of
  // mode then needs no new layout.
  listTree_->SetBoundsInPixels(px(4), px(4), std::max(0, treeWidth - px(8)), treeHeight);
  quickSearch_->Place(px(4), px(4) + treeHeight + px(2), std::max(0, treeWidth - px(8)));
  if (oldPanel_->Visible()) {
    oldPanel_->SetBoundsInPixels(0, body - rowHeight, treeWidth, rowHeight);
    // Each button as wide as its caption needs, the room left shared out.
    std::vector<int> captions;
    for (TUniButton* button : rowButtons_) {
      // The caption as it is drawn: the ampersand only marks the access key, and counting it would
      // make the button too wide.
      std::wstring shown;
      for (wchar_t c : button->Caption())
        if (c != L'&') shown += c;
      // Measured for 96 dpi and scaled here, in the same way as the other sizes.
      captions.push_back(px(MessageTextSize96(shown, 0, dpi).cx));
    }
    const std::vector<int> widths = ButtonRowWidths(captions, treeWidth - px(8), px(4), px(5));
    int x = px(4);
    for (size_t i = 0; i < rowButtons_.size(); ++i) {
      rowButtons_[i]->SetBoundsInPixels(x, px(5), widths[i], px(26));
      x += widths[i] + px(4);
    }
  }
  splitter_->SetBoundsInPixels(treeWidth, top, px(kSplitterWidth), body);
  const int left = treeWidth + px(kSplitterWidth);
  const int detailWidth = std::max(0, width - left);
  panel2_->SetBoundsInPixels(left, top, detailWidth, body);
  const int okHeight = oldFilePanel_->Visible() ? px(kOkRow) : 0;
  // Remembered for frames made later: `EnsureFrame` places a new one from it without running a
  // whole layout.
  frameArea_ = {0, 0, detailWidth, std::max(0, body - okHeight)};
  for (int slot = 1; slot <= 7; ++slot)
    if (frames_[size_t(slot)]) frames_[size_t(slot)]->SetBoundsInPixels(0, 0, detailWidth, frameArea_.bottom);
  if (oldFilePanel_->Visible()) {
    oldFilePanel_->SetBoundsInPixels(0, body - okHeight, detailWidth, okHeight);
    const int bw = px(80), bh = px(26), gap = px(6);
    // Placed from the right edge inwards, so the list below is in reverse and the buttons read OK,
    // Cancel, Help. With a width of 600 at 96 dpi Help starts at 512, Cancel at 426 and OK at 340.
    int x = detailWidth - px(8) - bw;
    for (TUniButton* b : {helpBtn_, cancelBtn_, okBtn_}) {
      b->SetBoundsInPixels(x, px(8), bw, bh);
      x -= bw + gap;
    }
  }
}

// `Splitter1CanResize` and `Splitter1Moved`: the bar's new place becomes
// the tree panel's width when both sides keep their smallest width.
void TPhraseEditor::SplitterMoved(int left) {
  RECT client{};
  GetClientRect(form_.Handle(), &client);
  // `left` is measured in the client area of the form, like the width it is compared with. When it
  // is refused nothing moves at all, because the bar itself is placed only by `Layout`.
  if (!SplitterMayResize(left, client.right, form_.Dpi())) return;
  // Stored as a share of the width and not in pixels, so the division survives a change of window
  // size or resolution.
  settings_.MainSplitter = SplitterPercent(left, client.right);
  Layout();
}

// Raises the smallest size that Windows proposes and never lowers it, so a larger minimum of the
// system stays in force. `HandleMessage` calls it only once the editor has been shown.
void TPhraseEditor::MinMaxInfo(MINMAXINFO& info) {
  const int dpi = form_.Dpi();
  info.ptMinTrackSize.x = std::max<LONG>(info.ptMinTrackSize.x, ScaleTo(kEditorMinWidth, dpi));
  info.ptMinTrackSize.y = std::max<LONG>(info.ptMinTrackSize.y, ScaleTo(kEditorMinHeight, dpi));
}

// Lets the user drag the bar between tree and frame. `grab_` is the distance from the bar's left
// edge to the point where it was pressed, and -1 while nothing is dragged. The bar does not move
// itself: each mouse move reports the wanted left edge through `OnMoved`, and the editor decides
// and places everything again.
LRESULT TSplitterBar::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
      // Says that the cursor is set, so that the default handling does not put the arrow back.
      return TRUE;
    case WM_LBUTTONDOWN:
      grab_ = GET_X_LPARAM(lParam);
      // With the capture the moves keep coming after the pointer has left the bar, which is only a
      // few pixels wide.
      SetCapture(WindowHandle());
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      if (grab_ >= 0 && (msg == WM_LBUTTONUP || (wParam & MK_LBUTTON))) {
        // `GET_X_LPARAM` keeps the sign, which is needed here: with the capture held the pointer
        // can be left of the bar and its coordinate negative.
        POINT p{GET_X_LPARAM(lParam), 0};
        MapWindowPoints(WindowHandle(), GetParent(WindowHandle()), &p, 1);
        // Taking the grab distance off stops the bar from jumping to the pointer at the first
        // move. Pressed 3 pixels inside the bar and moved to 303 in the parent, it asks for 300.
        const int left = p.x - grab_;
        if (msg == WM_LBUTTONUP) {
          // Ends the drag before the capture is released, since `ReleaseCapture` sends
          // `WM_CAPTURECHANGED` back into this procedure. `left` is already worked out, so the
          // last position still gets reported.
          grab_ = -1;
          ReleaseCapture();
        }
        if (OnMoved) OnMoved(left);
        return 0;
      }
      break;
    // Another window took the capture: the drag ends where the last move left it, with no further
    // report.
    case WM_CAPTURECHANGED:
      grab_ = -1;
      break;
    default:
      break;
  }
  return TUniPanel::WndProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- open and leave

bool TPhraseEditor::IsOpen() const { return form_.HandleAllocated() && form_.Visible(); }

// Makes the children's windows and shows them inside the form; the form itself may still be
// hidden, as it is when `PrepareStep` calls this. `Layout` has to come last, because it returns at
// once while the first panel has no window and because it keeps room only for a tool bar that is
// visible. Calling it again is harmless to the menu, which is set once.
void TPhraseEditor::ShowPanels() {
  if (!form_.Menu()) form_.SetMenu(mainMenu_.get());
  // Controls added to a hidden window get theirs when asked.
  panel1_->Handle();
  panel2_->Handle();
  splitter_->Handle();
  statusBar_->Handle();
  panel1_->SetVisible(true);
  splitter_->SetVisible(true);
  panel2_->SetVisible(true);
  statusBar_->SetVisible(true);
  if (layout_.ToolBar) {
    toolBar_->Handle();
    toolBar_->SetVisible(true);
  }
  Layout();
}

void TPhraseEditor::PlaceFirstTime() {
  // The first time: centred at a usual size, or where the settings file
  // put it, never smaller than the smallest window. Placed while hidden
  // already, it is placed again only for another work area or resolution.
  const int dpi = form_.Dpi();
  // These values stay in force if the system does not answer the question below.
  RECT work{0, 0, 1024, 768};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (placedDpi_ == dpi && EqualRect(&placedWork_, &work)) return;
  placedDpi_ = dpi;
  placedWork_ = work;
  // `RECT` holds edges, the bounds type holds a corner with width and height, hence the
  // subtractions.
  const TBoundsRect desktop{work.left, work.top, work.right - work.left, work.bottom - work.top};
  const int width = std::min<int>(MulDiv(900, dpi, 96), desktop.Width);
  const int height = std::min<int>(MulDiv(640, dpi, 96), desktop.Height);
  // On a work area of 1920 by 1040 at 96 dpi, the usual 900 by 640 starts at 510 and 200. The
  // width and height were cut to the work area before, so the offsets do not become negative.
  const TBoundsRect centred{desktop.Left + (desktop.Width - width) / 2, desktop.Top + (desktop.Height - height) / 2,
                            width, height};
  const TBoundsRect bounds = EditorWindowBounds({settings_.Left, settings_.Top, settings_.Width, settings_.Height},
                                                centred, desktop, dpi);
  // Neither the order of the windows nor the active one changes, because this also runs from
  // `PrepareStep` while the user is busy elsewhere.
  SetWindowPos(form_.Handle(), nullptr, bounds.Left, bounds.Top, bounds.Width, bounds.Height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Does part of the work of the first opening ahead of time, one step for each call, so that no
// single call takes long. True asks to be called again. Once the editor is open it stops, as
// `Open` does whatever is left; steps already done are cheap to repeat there.
bool TPhraseEditor::PrepareStep() {
  if (IsOpen()) return false;
  switch (prepared_++) {
    case 0:
      panel1_->Handle();
      return true;
    case 1:
      ShowPanels();
      return true;
    case 2:
      PlaceFirstTime();
      return true;
    case 3:
      // With nothing selected `Open` shows the main file first, so its frame is the one worth
      // making in advance.
      if (mainFile_) EnsureFrame(mainFile_->Kind());
      return true;
    case 4:
      if (mainFile_ && mainFile_->TreeNode()) tree_->SetExpanded(mainFile_->TreeNode(), true);
      return false;
    default:
      return false;
  }
}

// Shows the editor and brings its contents up to date. The panels come first, because placing,
// selecting and loading need their windows; the item is selected or loaded only when the form is
// visible, as `ReloadShownItem` and `ItemChanged` do nothing before that. Whatever mode the editor
// was left in, it opens on the phrase tree.
void TPhraseEditor::Open() {
  if (mainFile_) mainFile_->RequestWrite();
  ShowPanels();
  // Escape cancels, or confirms with "CancelOnEscape" off; only while the
  // editor shows, so that an Escape meant for another window of the
  // program never reaches it.
  form_.SetCancelButton(settings_.CancelOnEscape ? cancelBtn_ : okBtn_);
  HWND window = form_.Handle();
  // Only the first opening places the window and uses the stored maximized state. Later ones leave
  // it where the user last had it.
  if (!shownOnce_) {
    shownOnce_ = true;
    PlaceFirstTime();
    ShowWindow(window, settings_.Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  // Brings a minimized window back to its normal size; a maximized one is left out, since
  // restoring would shrink it.
  if (!IsZoomed(window)) ShowWindow(window, SW_RESTORE);
  form_.Show();
  SetTreeMode(0);
  form_.BringToFront();
  SetForegroundWindow(window);
  // Again, because the one in `ShowPanels` ran before the window was placed and may have used
  // another size.
  Layout();
  // Nothing is selected on the first opening, or when the selected item is gone; the main file is
  // then shown.
  if (mainFile_ && tree_->SelectionCount() == 0) {
    SelectItem(mainFile_);
    ShowSelectedItem();
  } else if (editedItem_ && editedItem_->TreeNode()) {
    // What changed while the editor was hidden shows in its frame.
    LoadData(editedItem_->TreeNode(), false);
  }
  if (mainFile_ && mainFile_->TreeNode()) tree_->SetExpanded(mainFile_->TreeNode(), true);
  tree_->SetFocus();
  UpdateActions();
}

// Ctrl+OK saves and stays. OK, the close box ("MinOnClose") and
// minimising save and leave; a save that fails is told and the editor
// stays open, so that nothing is lost.
void TPhraseEditor::OkBtnClick() {
  if (GetKeyState(VK_CONTROL) < 0) {
    // Stays open whatever comes of the save: a failure has already been told by `SaveFiles`.
    SaveFiles();
    host_.SaveSettings();
    return;
  }
  if (!SaveFiles()) return;
  // Hidden before `CloseEditor`, so that `IsOpen` already answers false to anything that runs
  // while the editor is being left.
  form_.Hide();
  form_.SetCancelButton(nullptr);
  CloseEditor();
}

// Writes the main file and tells whether the editor may be left. Without a main file there is
// nothing to lose, so the answer is true. When `Flush` throws, `EndModification` is skipped, the
// message is shown and the answer is false, on which both `OkBtnClick` and minimising keep the
// window open.
bool TPhraseEditor::SaveFiles() {
  // Comes before `TMainFileUpdate`: `CommitFrame` does nothing while the main file reports an
  // update, and the last typed values would miss the save.
  CommitFrame(false, false);
  if (!mainFile_) return true;
  try {
    TMainFileUpdate update(*mainFile_);
    mainFile_->Flush(true);
    mainFile_->EndModification();
  } catch (const std::exception& e) {
    LogError(e, u" saving the phrase files", 27);
    ShowMessageBox(form_.Handle(), UTF8ToWideString(e.what()), WText(825, u"Error"), MB_OK | MB_ICONERROR);
    return false;
  }
  return true;
}

// The common end of OK and of minimising, called when the files are saved and the form is hidden.
// Cancelling has its own ending, which leaves the settings unsaved and loads the reverted values
// into the frame.
void TPhraseEditor::CloseEditor() {
  text_->EditorClosed();
  host_.SaveSettings();
  host_.EditorClosed();
  quickSearch_->Clear();
}

// Leaves the editor and takes back what was changed in it. Unlike OK it closes even if reverting
// fails, which is only logged. It can also be reached through its action while the editor is
// hidden, and does nothing then.
void TPhraseEditor::CancelActExecute() {
  if (!IsOpen()) return;
  // Stored although it may be thrown away: otherwise text that is only in the frame would not
  // count in `HasUnsavedEdits`, and the question would not come. The second button is the default
  // there, so Enter keeps the edits.
  CommitFrame(false, false);
  // Edits are never thrown away without a word.
  if (mainFile_ && mainFile_->HasUnsavedEdits() &&
      ShowMessageBox(form_.Handle(),
                     WText(2400, u"Discard the changes made since the phrase editor was opened?"),
                     WText(840, u"Question"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  form_.Hide();
  form_.SetCancelButton(nullptr);
  if (mainFile_) {
    try {
      TMainFileUpdate update(*mainFile_);
      mainFile_->Revert();
      mainFile_->EndModification();
    } catch (const std::exception& e) {
      LogError(e, u" reverting the phrase files", 27);
    }
  }
  quickSearch_->Clear();
  text_->EditorClosed();
  // The hidden frame still holds the discarded values. Without this load a later `CommitFrame`
  // could store them into the reverted item.
  if (PDataNode node = VisibleTree().FocusedNode()) LoadData(node, false);
  host_.EditorClosed();
}

// The last chance to keep what is typed, so the frame is stored even in the middle of an update of
// the main file. It keeps its item, as nothing is shown after it.
void TPhraseEditor::ProgramEnding() { CommitFrame(false, true); }

// Copies the window's place into the settings, in the form that `PlaceFirstTime` reads back. The
// quick search stores its part in any case; the bounds are left alone when the editor was never
// shown, so that the place from an earlier run survives.
void TPhraseEditor::StoreWindowState() {
  quickSearch_->StoreSettings();
  HWND window = form_.WindowHandle();
  if (!shownOnce_ || !window) return;
  settings_.Maximized = IsZoomed(window) != FALSE;
  // A maximized or minimized window keeps the bounds it had in its
  // normal state.
  WINDOWPLACEMENT place{};
  // Windows demands the size of the structure before the call and fails without it.
  place.length = sizeof(place);
  if (!GetWindowPlacement(window, &place)) return;
  RECT r = place.rcNormalPosition;
  // A window in its normal state is measured directly, in the screen coordinates that
  // `SetWindowPos` takes when it is placed again.
  if (!IsZoomed(window) && !IsIconic(window)) GetWindowRect(window, &r);
  settings_.Left = r.left;
  settings_.Top = r.top;
  settings_.Width = r.right - r.left;
  settings_.Height = r.bottom - r.top;
}

// `HotkeyEditEnter` and `HotkeyEditExit`: while a hotkey field has the
// focus the editor's shortcuts are off (`ShortcutKey` asks); when it
// loses the focus holding a combination it refused, it is cleared and
// the warning follows.
void TPhraseEditor::OnIdle() {
  if (!IsOpen()) return;
  TVisualHotkeyEdit* focused = nullptr;
  // Walks up from the focused window, because the focus may lie in a child window inside the
  // hotkey field. No focus in this thread gives no field, so changing to another program counts as
  // leaving it.
  for (HWND w = GetFocus(); w && !focused; w = GetParent(w))
    if (auto* edit = dynamic_cast<TVisualHotkeyEdit*>(TUniWinControl::FromHandle(w))) focused = edit;
  // Runs at every idle moment, so it goes on only when the field has changed. Moving from one
  // hotkey field straight to another is such a change, and the first one gets its exit.
  if (focused == hotkeyFocus_) return;
  TVisualHotkeyEdit* left = hotkeyFocus_;
  hotkeyFocus_ = focused;
  if (left) HotkeyEditExit(*left);
}

// Handles a hotkey field that has lost the focus. The loop compares addresses only, and
// `IsBadHotkey` is asked after the field was found among the frames, so a field of some other
// window is never touched.
void TPhraseEditor::HotkeyEditExit(TVisualHotkeyEdit& edit) {
  // Only a field of a frame still on show: a frame's controls live as
  // long as the editor.
  bool known = false;
  for (int slot = 1; slot <= 7; ++slot)
    if (frames_[size_t(slot)] && frames_[size_t(slot)]->ShortEdit() == &edit) known = true;
  if (!known || !edit.IsBadHotkey()) return;
  edit.SetHotkey(0);
  // Posted, so that the warning opens from the message loop and not in the middle of the idle
  // check. The handler looks up whether the user still wants to see it.
  PostMessageW(form_.Handle(), WM_BadHotkeyWarning, 0, 0);
}

// ---------------------------------------------------------------- selection and frames

void TPhraseEditor::SelectItem(TCustomQymData* item) {
  // Selects one item in the phrase tree, and no other, and brings it into view; an item without a
  // node is passed over. The callers follow it with `ShowSelectedItem`, which returns early if the
  // frame already shows the item.
  if (!item || !item->TreeNode()) return;
  PDataNode node = item->TreeNode();
  tree_->ClearSelection();
  // A node inside a closed folder cannot be scrolled to, so its parents are opened first. The loop
  // ends at the tree's hidden root, which stands for no item.
  for (PDataNode parent = node->Parent; parent && parent != tree_->RootNode(); parent = parent->Parent)
    tree_->SetExpanded(parent, true);
  tree_->SetSelected(node, true);
  tree_->SetFocusedNode(node);
  tree_->ScrollIntoView(node, false);
}

// The items selected in the tree that shows, in the order in which the tree lists them. It is a
// copy, so commands can move or delete nodes while they walk through it. Nodes without an item are
// left out.
std::vector<TCustomQymData*> TPhraseEditor::Selection() {
  std::vector<TCustomQymData*> items;
  TPhraseTreeControl& tree = VisibleTree();
  for (PDataNode node = tree.GetFirstSelected(); node; node = tree.GetNextSelected(node))
    if (TCustomQymData* item = TPhraseTreeControl::ItemOf(node)) items.push_back(item);
  return items;
}

void TPhraseEditor::ShowSelectedItem() { ShowSelectedIn(*tree_); }

// Makes the focused item of a tree the edited one and shows it. Called from events of both trees
// and directly by commands, often twice for the same item, so it first checks whether there is
// anything to do. Exceptions end here and are logged, as the callers are mostly event handlers of
// the trees.
void TPhraseEditor::ShowSelectedIn(TPhraseTreeControl& tree) {
  try {
    PDataNode focused = tree.FocusedNode();
    TCustomQymData* item = TPhraseTreeControl::ItemOf(focused);
    // The frame already holds this item: loading it again would overwrite what is being typed.
    if (editedItem_ && item == editedItem_ && shownFrameKind_ && Frame(shownFrameKind_) &&
        Frame(shownFrameKind_)->Item() == item)
      return;
    // Compared before `editedItem_` is replaced on the next line.
    const bool same = item == editedItem_;
    editedItem_ = item && item->TreeNode() ? item : nullptr;
    if (editedItem_) {
      // `editedItem_` is already the new item, but the frame stores into the item it holds itself,
      // which is still the old one. Detaching it then makes sure that nothing is written to the
      // old item later. While the editor is hidden there is nothing typed to store.
      if (!same && IsOpen()) CommitFrame(true, false);
      LoadData(editedItem_->TreeNode(), false);
      shownFrameKind_ = editedItem_->Kind();
      if (mainFile_) {
        // The search for servers runs while a file is shown, whose frame can use its results, and
        // stops when the user moves on to another kind of item.
        if (editedItem_->IsFile())
          mainFile_->StartServerSearch();
        else
          mainFile_->StopServerSearchIfIdle();
      }
    } else {
      if (TDetailFrame* frame = Frame(shownFrameKind_)) frame->ClearItem();
      // Nothing can be shown now. The message comes back through `HandleMessage` when the tree has
      // finished its change, and selects the node that has the focus then.
      PostMessageW(form_.Handle(), WM_EditFocusedNode, 0, 0);
    }
    UpdateActions();
  } catch (const std::exception& e) {
    LogError(e, u" in PhraseTreeChange", 6);
  }
}

// Fills the frame of the item's kind from the item, making the frame if it is the first of that
// kind. It does not store what the frame held before: callers that care run `CommitFrame` first.
// With `descriptionOnly` the other fields are left alone. A failure is logged and does not reach
// the tree or the command that asked.
void TPhraseEditor::LoadData(PDataNode node, bool descriptionOnly) {
  try {
    TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (!item) return;
    TDetailFrame* frame = EnsureFrame(item->Kind());
    if (!frame) return;
    // The frame shown until now is hidden while `shownFrameKind_` still names it; after the
    // assignment below it could no longer be found. Items of the same kind share a frame, which
    // then stays visible.
    if (shownFrameKind_ != item->Kind())
      if (TDetailFrame* old = Frame(shownFrameKind_)) old->SetVisible(false);
    shownFrameKind_ = item->Kind();
    frame->LoadItem(item, descriptionOnly);
  } catch (const std::exception& e) {
    LogError(e, u"in LoadData", 20);
  }
}

// Reads the shown item into its frame again after a change made elsewhere. Nothing is stored
// first, so the item's values win over what is typed.
void TPhraseEditor::ReloadShownItem() {
  if (editedItem_ && editedItem_->TreeNode() && IsOpen()) LoadData(editedItem_->TreeNode(), false);
}

// Writes the frame's fields into the item the frame holds, which during a change of selection is
// not yet `editedItem_`. With `detach` the frame also lets go of the item. Calling it with nothing
// shown does nothing, so commands call it without checks of their own.
void TPhraseEditor::CommitFrame(bool detach, bool force) {
  if (!shownFrameKind_ || !editedItem_) return;
  // Storing would change items in the middle of an update, when the tree and the folders may be
  // half done. Only the end of the program passes over this with `force`.
  if (mainFile_ && mainFile_->IsUpdating() && !force) return;
  TDetailFrame* frame = Frame(shownFrameKind_);
  if (!frame || !frame->Item()) return;
  frame->StoreItem();
  if (detach && shownFrameKind_ != ikSeparator) frame->ClearItem();
}

// Called when an item has changed, perhaps through the frame itself. The frame is loaded again
// only if it is visible and holds this very item, since the frame of a kind serves all items of
// that kind. The actions are refreshed either way, because the item may be part of what they
// depend on.
void TPhraseEditor::ItemChanged(TCustomQymData& item) {
  // Until the editor is shown its windows are not made; opening it loads
  // the frame afresh.
  if (!IsOpen()) return;
  TDetailFrame* frame = Frame(item.Kind());
  if (frame && frame->Visible() && frame->Item() == &item) {
    // A description typed into the frame comes back here: the frame keeps
    // what is typed.
    if (!frame->DescEdit() || !frame->DescEdit()->Focused()) frame->LoadItem(&item, false);
  }
  UpdateActions();
}

// Takes an item that is going out of everything here that still points to it: the pending
// conversion, the search results, the text commands, the result list, the frames and
// `editedItem_`. It has to run before the memory of the item is freed. A new member that keeps an
// item pointer across messages needs its line here too.
void TPhraseEditor::ItemRemoved(TCustomQymData& item) {
  if (&item == convertCheckItem_) convertCheckItem_ = nullptr;
  search_.Forget(&item);
  text_->ItemRemoved(item);
  // The result list's nodes of the item go with it.
  if (listTree_->HandleAllocated() || listTree_->GetFirst()) {
    // Collected first and deleted afterwards, because deleting a node during the walk would take
    // away the link to the next one. The results are a flat list, so going through the siblings
    // reaches all of them.
    std::vector<PDataNode> gone;
    for (PDataNode node = listTree_->GetFirst(); node; node = listTree_->GetNextSibling(node))
      if (TPhraseTreeControl::ItemOf(node) == &item) gone.push_back(node);
    for (PDataNode node : gone) listTree_->DeleteNode(node);
  }
  // Cleared and not stored: the values of an item that is being removed are no longer wanted.
  for (int slot = 1; slot <= 7; ++slot)
    if (frames_[size_t(slot)] && frames_[size_t(slot)]->Item() == &item) frames_[size_t(slot)]->ClearItem();
  if (&item == editedItem_) {
    editedItem_ = nullptr;
    if (TDetailFrame* frame = Frame(shownFrameKind_)) frame->SetVisible(false);
    // With 0 here `CommitFrame` does nothing, and the next `ShowSelectedIn` loads a frame instead
    // of taking the item for one already shown.
    shownFrameKind_ = 0;
  }
}

// ---------------------------------------------------------------- commands

void TPhraseEditor::UpdateActions() {
  // The menus that show the actions are built again once, after all of
  // them are set, not once for each that changes.
  const TUniMenuUpdate holdMain(mainMenu_.get()), holdTree(treePopup_.get()), holdList(listPopup_.get());
  // Gathers what the states depend on, lets `UpdateCommandStates` work them out, and then writes
  // them to actions, menus and buttons. `states_` stays behind for `ContextMenu`, `TreeKey` and
  // `ButtonMouseDown`, so whatever changes the selection, the mode or the items has to come
  // through here before these are used.
  TCommandInputs in;
  in.Item = TPhraseTreeControl::ItemOf(VisibleTree().FocusedNode());
  in.TreeMode = treeMode_;
  in.SimpleMode = settings_.SimpleMode;
  in.LocalOnly = settings_.LocalOnly;
  in.MultipleFiles = settings_.MultipleFiles;
  in.CsvExport = options_.CsvExport || options_.Hidden;
  in.HiddenFeatures = options_.Hidden;
  in.WordProcessor8 = options_.WordProcessor8;
  UpdateCommandStates(in, states_);
  // Passes on enabled and checked, but not visible. Commands that can disappear get `SetVisible`
  // separately, here or in `ApplySimpleMode`.
  auto apply = [this](const wchar_t* name, const TCommandState& state) {
    TUniAction& action = *actionByName_.at(name);
    action.SetEnabled(state.Enabled);
    action.SetChecked(state.Checked);
  };
  apply(L"NewFolderAct", states_.NewFolder);
  apply(L"NewPhraseAct", states_.NewPhrase);
  apply(L"NewBmpPhraseAct", states_.NewBmpPhrase);
  apply(L"NewVarAct", states_.NewVar);
  apply(L"NewSepAct", states_.NewSep);
  apply(L"DelAct", states_.Delete);
  apply(L"DuplicateAct", states_.Duplicate);
  // Cut as Duplicate: items of the phrase tree that may be deleted; any
  // item but a file or list copied; a paste once items are cut or copied.
  const bool inTree = treeMode_ == 0 && states_.ContextMenu == TTreeMenu::Tree && in.Item && !in.Item->IsFile();
  actionByName_.at(L"CutAct")->SetEnabled(states_.Duplicate.Enabled);
  actionByName_.at(L"CopyAct")->SetEnabled(inTree);
  // The tree itself remembers that items are waiting, in the two pending states set by cutting and
  // copying. No copy of that knowledge is kept here.
  actionByName_.at(L"PasteAct")->SetEnabled(
      treeMode_ == 0 && in.Item && states_.ContextMenu == TTreeMenu::Tree &&
      (tree_->TreeStates().Contains(tree::tsCutPending) || tree_->TreeStates().Contains(tree::tsCopyPending)));
  apply(L"UpAct", states_.Up);
  apply(L"DownAct", states_.Down);
  apply(L"ActiveAct", states_.Active);
  apply(L"ShowInPopupAct", states_.ShowInPopup);
  for (const wchar_t* name : {L"PrivateAllAct", L"PrivateMeAct", L"PrivateGroupAct", L"PrivateMoreAct"})
    apply(name, states_.Access);
  for (TUniMenuItem* menu : accessMenus_) {
    menu->SetVisible(states_.Access.Visible);
    menu->SetEnabled(states_.Access.Enabled);
  }
  for (TUniMenuItem* separator : accessSeparators_) separator->SetVisible(states_.Access.Visible);
  for (const wchar_t* name : {L"SortAZAct", L"SortZAAct", L"SortAutotextAZAct", L"SortAutotextZAAct"})
    apply(name, states_.Sort);
  apply(L"NewFileAct", states_.NewFile);
  apply(L"OpenAct", states_.Open);
  apply(L"SaveAsAct", states_.SaveAs);
  apply(L"URLAct", states_.Url);
  // Each state is set once: a menu that shows keeps its entries.
  const bool askServer = exchange_->CanAskServer();
  actionByName_.at(L"ServerAct")->SetEnabled(states_.Server.Enabled && askServer);
  actionByName_.at(L"URLAct")->SetVisible(options_.Url);
  actionByName_.at(L"ServerAct")->SetVisible(states_.Server.Visible);
  // There is no separate enabled state for adding files, so the visible one serves for both. The
  // network command also needs the ability to ask a server.
  actionByName_.at(L"AddLocalFileAct")->SetEnabled(states_.AddFile.Visible);
  actionByName_.at(L"AddNetworkFileAct")->SetEnabled(states_.AddFile.Visible && askServer);
  actionByName_.at(L"AddURLFileAct")->SetEnabled(states_.AddFile.Visible);
  for (TUniMenuItem* menu : addFileMenus_) menu->SetVisible(states_.AddFile.Visible);
  addFileSeparator_->SetVisible(states_.AddFile.Visible);
  apply(L"ImportAct", states_.Import);
  apply(L"ExportAct", states_.Export);
  apply(L"ImportAHKAct", states_.Import);
  apply(L"GhostAct", states_.Import);
  apply(L"ImportDAAct", states_.Import);
  apply(L"ImpWizAct", states_.Import);
  apply(L"ImportWordAct", states_.ImportWord);
  apply(L"ImportWordTextAct", states_.ImportWord);
  for (const wchar_t* name : {L"CSVAct", L"HTMLExpAct"}) {
    apply(name, states_.CsvHtml);
    actionByName_.at(name)->SetVisible(states_.CsvHtml.Visible);
  }
  for (TUniMenuItem* menu : importMenus_) menu->SetEnabled(states_.Import.Enabled);
  if (downloadPhrases_)
    downloadPhrases_->SetEnabled(states_.Import.Enabled && host_.CanRunHostCommand(TEditorHostCommand::DownloadPhrases));
  // The lists' menu shows its exports for the list itself, not for an
  // entry.
  const bool listMenu = states_.ContextMenu == TTreeMenu::List;
  for (TUniMenuItem* menu : exportMenus_) {
    menu->SetEnabled(listMenu ? states_.ListExport.Visible && states_.ExportMenus.Enabled : states_.ExportMenus.Enabled);
    menu->SetVisible(!listMenu || states_.ListExport.Visible);
  }
  for (TUniMenuItem* separator : exportSeparators_) separator->SetVisible(states_.CsvHtml.Visible);
  text_->UpdateStates(states_);
  extendedSeparator_->SetVisible(states_.Extended.Visible);
  extendedContext_->SetVisible(states_.Extended.Visible);
  extendedTools_->SetVisible(states_.ToolsExtended.Visible);
  // The line is needed as long as at least one of the two groups before it shows.
  toolsSeparator_->SetVisible(layout_.ToolsFindRep || states_.ToolsExtended.Visible);
  // Without a file that can be written there can be no changes to take back.
  actionByName_.at(L"CancelAct")->SetEnabled(mainFile_ && mainFile_->HasWritableFile());
  actionByName_.at(L"HiddenAct")->SetEnabled(in.Item && in.Item->IsFolder() && in.Item->CanWrite(false));
  TUniAction& props = *actionByName_.at(L"PropsAct");
  props.SetVisible(states_.Props.Visible);
  props.SetEnabled(states_.Props.Visible);
  for (TUniMenuItem* separator : propsSeparators_) separator->SetVisible(states_.Props.Visible);
  apply(L"TextAddAct", states_.TextAdd);
  actionByName_.at(L"TextAddAct")->SetVisible(options_.TextAdd);
  // The Up and Down buttons run their own clicks (Ctrl+click), so they
  // follow the actions' states here.
  listDelete_->SetVisible(states_.ListDelete.Visible);
  listDeactivate_->SetVisible(states_.ListDeactivate.Visible);
  listClearOnExit_->SetVisible(states_.ListClearOnExit.Visible);
  listClearOnExit_->SetChecked(states_.ListClearOnExit.Checked);
  upBtn_->SetEnabled(states_.Up.Enabled);
  downBtn_->SetEnabled(states_.Down.Enabled);
  if (statusBar_->HandleAllocated() && statusBar_->Panels().Count() > 0)
    statusBar_->Panels()[0].SetText(states_.ReadOnlyNotice ? LangText(27, L"Read only") : L"");
}

// Writes a text into one panel of the status bar. A text that comes before the bar has a window,
// or for a panel that does not exist, is dropped and not kept for later.
void TPhraseEditor::SetStatusText(int panel, const std::wstring& text) {
  if (!statusBar_->HandleAllocated() || panel >= statusBar_->Panels().Count()) return;
  statusBar_->Panels()[panel].SetText(text);
}

// Runs a piece of work with the host told that the editor is busy, and takes that back on both
// ways out. The exception goes on to the caller, which for commands means the handler in
// `Command`. Results leave through variables the lambda captures by reference.
template <class Run>
void TPhraseEditor::Busy(Run run) {
  host_.EditorBusy(true);
  try {
    run();
  } catch (...) {
    host_.EditorBusy(false);
    throw;
  }
  host_.EditorBusy(false);
}

// Makes a new item at the place given by `editedItem_`, and shows it ready for its description to
// be typed. Where nothing of this kind may go, `PlaceNewItem` gives null and the selection stays.
// A separator has no description to type, so the focus stays where it is.
void TPhraseEditor::NewItem(TQymItemKind kind) {
  if (!editedItem_) return;
  CommitFrame(false, false);
  TCustomQymData* item = PlaceNewItem(editedItem_, kind);
  if (!item) return;
  SelectItem(item);
  ShowSelectedItem();
  if (kind != ikSeparator) FocusDescriptionEdit();
}

void TPhraseEditor::FocusDescriptionEdit() {
  TDetailFrame* frame = Frame(shownFrameKind_);
  if (!frame || shownFrameKind_ == ikSeparator || !frame->Visible() || !frame->Enabled()) return;
  if (TExitEdit* edit = frame->DescEdit()) {
    edit->SetFocus();
    // With everything selected the first key typed replaces the default name.
    edit->SelectAll();
  }
}

// Deletes what is selected in the phrase tree and moves the selection to a neighbour. The
// neighbour is chosen beforehand, while the links between the items are still there. When the user
// declines, or nothing was deleted, the selection is left as it was.
void TPhraseEditor::DeleteSelection() {
  if (!mainFile_ || !tree_->GetFirstSelected()) return;
  CommitFrame(false, false);
  PDataNode last = nullptr;
  for (PDataNode node = tree_->GetFirstSelected(); node; node = tree_->GetNextSelected(node)) last = node;
  // The node to select afterwards: after the last selected one, else
  // before it, else its parent.
  TCustomQymData* lastItem = TPhraseTreeControl::ItemOf(last);
  TCustomQymData* next = nullptr;
  // With A, B and C in a folder, deleting B leads to C, deleting C leads to B, and deleting the
  // only item of a folder leads to the folder.
  if (lastItem) next = lastItem->Next() ? lastItem->Next() : lastItem->Prev() ? lastItem->Prev() : lastItem->Parent();
  const std::vector<TCustomQymData*> selection = Selection();
  // The item to show next must outlive the deletion.
  for (TCustomQymData* item : selection)
    if (next && (next == item || next->IsInside(item->AsFolder()))) next = lastItem->Parent();
  TDeleteResult result;
  // `DeleteItems` is handed this editor, whose `Confirm...` and `Tell...` methods put the
  // questions and messages to the user. The items that go come back through `ItemRemoved`.
  Busy([&] { result = DeleteItems(selection, *mainFile_, *this, options_.Hidden, this); });
  if (!result.Confirmed || result.Deleted == 0) return;
  if (next && next->TreeNode()) SelectItem(next);
  tree_->SetFocus();
  ShowSelectedItem();
  // Searches again, so that the results fit the items that are left.
  quickSearch_->Search();
}

// `DelActListExecute`: the selected results that may be written are
// deleted (one question for all); the next result is selected, or the
// tree comes back when none is left.
void TPhraseEditor::DeleteInResultList() {
  if (!mainFile_ || !listTree_->GetFirstSelected()) return;
  CommitFrame(false, false);
  std::vector<TCustomQymData*> selection;
  for (PDataNode node = listTree_->GetFirstSelected(); node; node = listTree_->GetNextSelected(node))
    if (TCustomQymData* item = TPhraseTreeControl::ItemOf(node); item && item->IsWritable()) selection.push_back(item);
  // An item inside a selected folder goes with the folder.
  std::erase_if(selection, [&](TCustomQymData* item) {
    for (TCustomQymData* other : selection)
      if (other != item && other->AsFolder() && item->IsInside(other->AsFolder())) return true;
    return false;
  });
  // The result after the last one deleted, else the one before.
  PDataNode last = nullptr;
  for (PDataNode node = listTree_->GetFirstSelected(); node; node = listTree_->GetNextSelected(node)) last = node;
  TCustomQymData* next = nullptr;
  for (PDataNode node = last ? listTree_->GetNextSibling(last) : nullptr; node && !next;
       node = listTree_->GetNextSibling(node))
    if (!listTree_->GetSelected(node)) next = TPhraseTreeControl::ItemOf(node);
  TDeleteResult result;
  Busy([&] { result = DeleteItems(selection, *mainFile_, *this, options_.Hidden, this); });
  if (!result.Confirmed || result.Deleted == 0) return;
  // The nodes are made anew from the remaining results, so the one to select is looked up by its
  // item. `next` is only compared as a pointer: if it was deleted along with a folder, no node
  // matches and it is not touched.
  FillResultList();
  for (PDataNode node = listTree_->GetFirst(); node; node = listTree_->GetNextSibling(node))
    if (next && TPhraseTreeControl::ItemOf(node) == next) {
      listTree_->ClearSelection();
      listTree_->SetSelected(node, true);
      listTree_->SetFocusedNode(node);
      listTree_->SetFocus();
      ShowSelectedIn(*listTree_);
      return;
    }
  // No result to go on with: the frame lets go of its item and the phrase tree comes back.
  if (TDetailFrame* frame = Frame(shownFrameKind_)) frame->ClearItem();
  SetTreeMode(0);
}

// `NewBmpPhraseActExecute`: a picture file chosen first becomes the
// content of a new phrase; a file that cannot be read, a damaged picture
// or one too large is told and makes no phrase.
void TPhraseEditor::NewPicturePhrase() {
  if (!editedItem_) return;
  TUniOpenPictureDialog dialog;
  if (!dialog.Execute(form_.Handle())) return;
  // The file is read and checked before an item is made, so a refused picture leaves no empty
  // phrase behind.
  const TPictureIntake intake = TakeInPictureFile(dialog.FileName);
  if (!intake.Taken()) {
    ShowMessageBox(form_.Handle(), FromW(intake.error), AppName(), MB_OK | MB_ICONWARNING);
    return;
  }
  CommitFrame(false, false);
  TCustomQymData* item = PlaceNewItem(editedItem_, ikPhrase, true);
  if (!item || !item->IsPhrase()) return;
  auto& phrase = static_cast<TQymPhrase&>(*item);
  // The texts are passed empty, and the picture's bytes with their extension are the content. This
  // comes before the item is shown, so the frame loads the finished phrase.
  phrase.SetContentFromStreams(u"", u"", u"", &intake.bytes, nullptr, FromW(intake.extension), u"");
  SelectItem(item);
  ShowSelectedItem();
  FocusDescriptionEdit();
}

// `HiddenActExecute`: the hidden options of the edited folder.
void TPhraseEditor::HiddenOptions() {
  // `AsFolder` gives null for items that hold no others, and the command then does nothing.
  TCustomQymFolder* folder = editedItem_ ? editedItem_->AsFolder() : nullptr;
  if (!folder) return;
  // Stored before the dialog is filled, so that it starts from the current values; the load at the
  // end brings what it changed back into the frame.
  CommitFrame(false, false);
  THiddenDlg dialog;
  dialog.Fill(*folder);
  if (dialog.ShowModal() != mrOk) return;
  dialog.Apply(*folder);
  if (folder->TreeNode()) LoadData(folder->TreeNode(), false);
}

// Moves the selection into a folder, behind the item `after`; null puts it in front. Its order is
// kept. Afterwards the selection is set again from the items and not from nodes remembered before,
// because a move may change an item's node.
void TPhraseEditor::MoveSelectionTo(TCustomQymFolder* folder, TCustomQymData* after) {
  if (!mainFile_ || !folder) return;
  CommitFrame(false, false);
  const std::vector<TCustomQymData*> selection = Selection();
  Busy([&] { MoveItemsTo(selection, *mainFile_, folder, after); });
  tree_->ClearSelection();
  for (TCustomQymData* item : selection)
    if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
  if (folder->TreeNode()) tree_->SetExpanded(folder->TreeNode(), true);
  UpdateActions();
}

// The Up and Down buttons: with Ctrl held the selection goes to the top
// or the bottom of its folder in its order, then the move of the command
// (which leaves it there).
void TPhraseEditor::ButtonMouseDown(bool up) {
  if (GetKeyState(VK_CONTROL) < 0 && editedItem_ && editedItem_->Parent()) {
    TCustomQymFolder* parent = editedItem_->Parent();
    // `LastChild` is taken before the move. With A, B, C, D in the folder and A and C selected, Up
    // gives A, C, B, D and Down gives B, D, A, C.
    MoveSelectionTo(parent, up ? nullptr : parent->LastChild());
    // The move has refreshed `states_`, so this asks whether a step further is possible from the
    // new place.
    if (!(up ? states_.Up.Enabled : states_.Down.Enabled)) return;
  }
  MoveSelection(up);
}

// `SelectFirstSibling` and `SelectLastSibling`: Ctrl+Shift+Up and Down
// (with Alt: the whole tree).
void TPhraseEditor::SelectFirstSibling(bool wholeTree) {
  // The top of the whole tree is the main file itself. Otherwise it is the first item in the
  // folder of the focused one; the main file has no parent, so from there nothing new is selected.
  PDataNode focused = tree_->FocusedNode();
  TCustomQymData* item = TPhraseTreeControl::ItemOf(focused);
  TCustomQymData* target = nullptr;
  if (wholeTree)
    target = mainFile_;
  else if (item && item->Parent())
    target = item->Parent()->FirstChild();
  if (target) SelectItem(target);
  ShowSelectedItem();
}

void TPhraseEditor::SelectLastSibling(bool wholeTree) {
  // Over the whole tree this is the last item directly below the main file, not the deepest one
  // inside a folder that happens to stand last.
  PDataNode focused = tree_->FocusedNode();
  TCustomQymData* item = TPhraseTreeControl::ItemOf(focused);
  TCustomQymData* target = nullptr;
  if (wholeTree)
    target = mainFile_ ? mainFile_->LastChild() : nullptr;
  else if (item && item->Parent())
    target = item->Parent()->LastChild();
  if (target) SelectItem(target);
  ShowSelectedItem();
}

// `ExpandAll` and `CollapseAll`: everything below the main file; the
// main file's node keeps its state.
void TPhraseEditor::ExpandAll(bool expand) {
  // The first node is the main file's. The walk starts with its children, so the node itself is
  // not touched.
  PDataNode first = tree_->GetFirst();
  if (!first) return;
  // Holds back the repainting until all branches are done. `EndUpdate` has to follow on the way of
  // an exception too, or the tree would stay frozen.
  tree_->BeginUpdate();
  try {
    for (PDataNode child = tree_->GetFirstChild(first); child; child = tree_->GetNextSibling(child)) {
      if (expand)
        tree_->FullExpand(child);
      else
        tree_->FullCollapse(child);
    }
  } catch (...) {
    tree_->EndUpdate();
    throw;
  }
  tree_->EndUpdate();
  if (PDataNode focused = tree_->FocusedNode()) {
    // Collapsing may have hidden the focused node, so its parents are opened again. After closing
    // everything the branch with the focus is therefore still open.
    for (PDataNode parent = focused->Parent; parent && parent != tree_->RootNode(); parent = parent->Parent)
      tree_->SetExpanded(parent, true);
    tree_->ScrollIntoView(focused, true);
  }
}

// ---------------------------------------------------------------- the result list

void TPhraseEditor::SetTreeMode(int mode) {
  // Changes between the phrase tree, 0, and the result list, 1, which share one place. Asking for
  // the mode that is already on does nothing, so new results for a list on show have to go through
  // `FillResultList`.
  if (mode == treeMode_) return;
  // Set before anything is selected below, because the handlers that selecting sets off look at
  // the mode.
  treeMode_ = mode;
  if (mode == 1) {
    listTree_->Clear();
    listTree_->SetVisible(true);
    tree_->SetVisible(false);
    FillResultList();
  } else if (mode == 0) {
    listTree_->SetVisible(false);
    tree_->SetVisible(true);
    // Read before the list is cleared further down: the result last looked at becomes the selected
    // item of the tree. If there is none, or it has no node, the main file is selected instead.
    TCustomQymData* result = TPhraseTreeControl::ItemOf(listTree_->FocusedNode());
    if (result && result->TreeNode())
      SelectItem(result);
    else if (mainFile_)
      SelectItem(mainFile_);
    listTree_->Clear();
    ShowSelectedItem();
  }
  if (mode == 0 || mode == 1) UpdateActions();
}

// Shows the present results as a flat list, each node pointing to the same item as in the phrase
// tree. An empty result is passed over. The first entry is selected and shown; with no entries the
// frame keeps what it had.
void TPhraseEditor::FillResultList() {
  listTree_->BeginUpdate();
  listTree_->Clear();
  for (int i = 0; i < search_.ResultCount(); ++i)
    if (TCustomQymData* item = search_.Result(i)) listTree_->AddChild(nullptr, item);
  listTree_->EndUpdate();
  if (PDataNode first = listTree_->GetFirst()) {
    listTree_->SetSelected(first, true);
    listTree_->SetFocusedNode(first);
    ShowSelectedIn(*listTree_);
  }
}

void TPhraseEditor::ShowPhraseTree() {
  // Takes the marks of the last hit out of the frame before the tree returns.
  if (TDetailFrame* frame = Frame(shownFrameKind_); frame && frame->Visible() && frame->Enabled())
    frame->ClearSelection();
  SetTreeMode(0);
}

// `ShowSearchHit`: the hit's item selected in the tree and the found
// characters marked in the field of its frame that holds them.
void TPhraseEditor::ShowSearchHit(const TSearchMatch& hit) {
  // A hit without an item means that there is nothing more to show, so the search is cleared and
  // the plain tree comes back.
  if (!hit.Item) {
    search_.ClearSearch();
    ShowPhraseTree();
    return;
  }
  if (!hit.Item->TreeNode()) return;
  // The item has to be loaded into its frame before `SelectHit`, since position and length refer
  // to the text in the frame's field. Older marks are cleared first, as the new hit may lie in
  // another field.
  SelectItem(hit.Item);
  ShowSelectedItem();
  TDetailFrame* frame = Frame(shownFrameKind_);
  if (!frame || !frame->Visible() || !frame->Enabled()) return;
  frame->ClearSelection();
  frame->SelectHit(hit.Field, hit.Position, hit.Length);
}

// The phrases that insert an item about to be deleted, listed by the
// quick search; optional dialog 16 says why.
void TPhraseEditor::ListInsertingPhrases(const std::u16string& searchText) {
  // The list comes first, so the user sees the phrases behind the dialog that explains them. With
  // the dialog switched off the list alone remains.
  quickSearch_->ListInserts(searchText);
  if (!IsOptionalDialogEnabled(16)) return;
  TWin32CheckBoxDialogs dialogs(&form_);
  RunOptionalDialog(16, nullptr, dialogs, TranslatorText);
}

void TPhraseEditor::DuplicateSelection() {
  if (!mainFile_) return;
  // Stored first, so the copies contain what is typed at the moment.
  CommitFrame(false, false);
  const std::vector<TCustomQymData*> selection = Selection();
  Busy([&] { DuplicateItems(selection, *mainFile_); });
  UpdateActions();
}

void TPhraseEditor::MoveSelection(bool up) {
  if (!mainFile_) return;
  // Read here and not by the callers, so the menu command and the button both move to the end of
  // the folder when Ctrl is held.
  const bool toEnd = GetKeyState(VK_CONTROL) < 0;
  // What the frame holds goes in first: moving reloads the item's frame.
  CommitFrame(false, false);
  const std::vector<TCustomQymData*> selection = Selection();
  Busy([&] { MoveItems(selection, *mainFile_, up, toEnd); });
  // Set again from the items, so the same items can be moved another step at once.
  tree_->ClearSelection();
  for (TCustomQymData* item : selection)
    if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
  UpdateActions();
}

// Sorts by description or by autotext, in either direction. The values in the frame go into the
// item first, since an edited description or autotext decides its place.
void TPhraseEditor::SortSelection(bool descending, bool byAutotext) {
  if (!mainFile_) return;
  const std::vector<TCustomQymData*> selection = Selection();
  if (selection.empty()) return;
  CommitFrame(false, false);
  Busy([&] { SortItems(selection, *mainFile_, descending, byAutotext); });
  // The folder to open is taken from the first selected item: the item itself if it is a folder,
  // else the one it lies in. Opened, it shows the new order.
  TCustomQymFolder* sorted = selection.front()->AsFolder() ? selection.front()->AsFolder() : selection.front()->Parent();
  if (sorted && sorted->TreeNode()) tree_->SetExpanded(sorted->TreeNode(), true);
  ShowSelectedItem();
}

void TPhraseEditor::ToggleActive() {
  const std::vector<TCustomQymData*> selection = Selection();
  // If the edited item is among those switched, its frame is stored first; the load below would
  // otherwise replace what is typed with the item's older values.
  if (editedItem_ && std::find(selection.begin(), selection.end(), editedItem_) != selection.end())
    CommitFrame(false, false);
  ToggleFolderTriggers(selection);
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
}

void TPhraseEditor::ToggleShowInPopup() {
  const std::vector<TCustomQymData*> selection = Selection();
  if (editedItem_ && std::find(selection.begin(), selection.end(), editedItem_) != selection.end())
    CommitFrame(false, false);
  // Qualified because the member function of the same name hides the free one that changes the
  // items.
  qym::ToggleShowInPopup(selection);
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
}

// `PrivateAllActExecute`, `PrivateMeActExecute`, `PrivateGroupActExecute`:
// the preset on every selected folder, file and list; the folders whose
// rights the user may not change are named once, after the others.
void TPhraseEditor::AccessPreset(TAccessPreset preset) {
  if (!mainFile_) return;
  const std::vector<TCustomQymData*> selection = Selection();
  if (editedItem_ && std::find(selection.begin(), selection.end(), editedItem_) != selection.end())
    CommitFrame(false, false);
  // Works through the whole selection and gives back the items it had to leave alone, so one
  // refusal does not stop the others.
  const std::vector<TCustomQymData*> refused = ApplyAccessPresetToAll(selection, mainFile_->UserIdentity(), preset);
  for (TCustomQymData* item : selection) item->RepaintNode();
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
  if (refused.empty()) return;
  std::u16string names;
  // One name on each line below the sentence: "Letters" and "Forms" add a line break and
  // "Letters", then a line break and "Forms".
  for (const TCustomQymData* item : refused) names += u"\n" + item->Description();
  ShowMessageBox(form_.Handle(),
                 WText(0, u"You may not change the access rights of:") + names,
                 WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
}

// `PrivateMoreActExecute`: the access dialog on the first selected
// folder, file or list.
void TPhraseEditor::AccessMore() {
  if (!mainFile_) return;
  // Stops at the first item that has access rights, whether the dialog is confirmed or cancelled;
  // the rest of the selection is not touched. Items without such rights are skipped on the way.
  for (TCustomQymData* item : Selection()) {
    if (!HasAccessRights(*item)) continue;
    if (item == editedItem_) CommitFrame(false, false);
    if (!ShowSecurityDialog(form_.Handle(), *item, mainFile_->UserIdentity())) return;
    item->RepaintNode();
    if (item == editedItem_ && item->TreeNode()) LoadData(item->TreeNode(), false);
    UpdateActions();
    return;
  }
}

// `PhraseTreeContextPopup`: the item under the menu is shown first, and
// the menu follows its kind.
tree::TPopupMenu* TPhraseEditor::ContextMenu() {
  ShowSelectedIn(VisibleTree());
  // Works out `states_.ContextMenu` for the item just shown, so it has to run before the choice
  // below.
  UpdateActions();
  return states_.ContextMenu == TTreeMenu::List ? listPopup_.get() : treePopup_.get();
}

// Handles a key pressed in either tree and answers whether it was used; the caller then keeps it
// from the tree. Cutting, pasting and the moves with Ctrl+Shift belong to the phrase tree alone,
// while Delete works in both.
bool TPhraseEditor::TreeKey(uint16_t key, tree::TShiftState shift) {
  const bool ctrl = shift.Contains(tree::ssCtrl);
  // Wants Ctrl alone. Windows reports the AltGr key as Ctrl with Alt, so characters typed with it
  // do not cut or paste by accident.
  if (ctrl && !shift.Contains(tree::ssShift) && !shift.Contains(tree::ssAlt) && treeMode_ == 0) {
    switch (key) {
      case 'X':
        CutOrCopyItems(true);
        return true;
      case 'C':
        CutOrCopyItems(false);
        return true;
      case 'V':
        PasteItems();
        return true;
    }
  }
  if (ctrl && shift.Contains(tree::ssShift) && treeMode_ == 0) {
    // Alt widens Up and Down from the folder to the whole tree, and makes no difference for Left
    // and Right.
    const bool alt = shift.Contains(tree::ssAlt);
    switch (key) {
      case VK_RIGHT:
        ExpandAll(true);
        return true;
      case VK_LEFT:
        ExpandAll(false);
        return true;
      case VK_UP:
        SelectFirstSibling(alt);
        return true;
      case VK_DOWN:
        SelectLastSibling(alt);
        return true;
      default:
        break;
    }
  }
  switch (key) {
    case VK_DELETE:
      if (treeMode_ == 1)
        DeleteInResultList();
      else
        DeleteSelection();
      return true;
    case 'N':
      // Only where a new phrase may go (never into the result list or an
      // automatic list).
      if (!ctrl) return false;
      // Answers true even where no phrase may go, so that the tree does not take the key for
      // something of its own.
      if (states_.NewPhrase.Enabled) NewItem(ikPhrase);
      return true;
    case 'D':
      if (!ctrl) return false;
      if (states_.Duplicate.Enabled) DuplicateSelection();
      return true;
    default:
      return false;
  }
}

// The editor's shortcuts, offered every key pressed in its panels; off
// while a hotkey field has the focus (the keys are the field's) and in a
// tree's in-place editor.
bool TPhraseEditor::ShortcutKey(const MSG& key) {
  // Looks for an action that fits the key and runs it. Combinations with Alt arrive as
  // `WM_SYSKEYDOWN`, so both messages are taken. False leaves the key to the control that has the
  // focus.
  if (key.message != WM_KEYDOWN && key.message != WM_SYSKEYDOWN) return false;
  for (HWND w = GetFocus(); w; w = GetParent(w)) {
    TUniWinControl* control = TUniWinControl::FromHandle(w);
    if (dynamic_cast<TVisualHotkeyEdit*>(control) || dynamic_cast<TExHotkeyEdit*>(control)) return false;
    // The tree as a parent of the focused window means that its in-place editor is open. With the
    // focus on the tree itself the shortcuts stay on.
    if (w != GetFocus() && (control == tree_ || control == listTree_)) return false;
  }
  // Built in the form in which the actions hold their shortcuts, with the key in the low byte and
  // the modifiers as bits above it. Ctrl with N gives `scCtrl | 'N'`, the value set for
  // `NewPhraseAct`. An additional Shift makes it a different value, so nothing fires.
  TShortCut pressed = TShortCut(key.wParam & 0xFF);
  if (GetKeyState(VK_CONTROL) < 0) pressed |= scCtrl;
  if (GetKeyState(VK_SHIFT) < 0) pressed |= scShift;
  if (GetKeyState(VK_MENU) < 0) pressed |= 0x8000;
  for (const auto& action : actions_)
    if (action->ShortCut() == pressed && action->ShortCut() != scNone) {
      // A command that is off does not swallow its key: the focused control may have its own use
      // for it.
      if (!action->Enabled() || !action->Visible()) return false;
      action->Execute();
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- questions

bool TPhraseEditor::ConfirmFolderDelete() {
  // The second button is the default, so a quick Enter does not delete anything.
  return ShowMessageBox(form_.Handle(), WText(821, u"Do you really want to delete the selected items?"),
                        WText(824, u"Delete"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// `asked` tells the caller whether a question was put at all. With the optional dialog switched
// off the deletion counts as confirmed and `asked` is false, so the caller can tell that apart
// from a real Yes.
bool TPhraseEditor::ConfirmItemDelete(bool& asked) {
  asked = IsOptionalDialogEnabled(1);
  if (!asked) return true;
  TWin32CheckBoxDialogs dialogs(&form_);
  return RunOptionalDialog(1, nullptr, dialogs, TranslatorText) == mrYes;
}

void TPhraseEditor::TellListDelete(const std::u16string& text) {
  ShowMessageBox(form_.Handle(), text, WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
}

// True means that the item stays and the phrases inserting it are shown. The sense is opposite to
// the `Confirm...` methods, where true lets the deletion go on.
bool TPhraseEditor::KeepReferencedItems() {
  return ShowMessageBox(form_.Handle(),
                        WText(929, u"Other phrases insert this item. Do you want to see them instead of deleting it?"),
                        WText(840, u"Question"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------- description conversion and hotkeys

void TPhraseEditor::DescEditExit(TDetailFrame& frame) {
  // Notes the text and the item now and leaves the rest to a posted message. The conversion can
  // delete the item and clear the frame, which must not happen while the field is still losing the
  // focus. By the time the message arrives another item may be selected, hence the copies.
  if (!editedItem_ || !frame.DescEdit()) return;
  convertCheckText_ = FromW(frame.DescEdit()->Text());
  convertCheckItem_ = editedItem_;
  PostMessageW(form_.Handle(), WM_ConvertNewItem, 0, 0);
}

void TPhraseEditor::WMConvertNewItem() {
  // May be null by now: `ItemRemoved` resets it when the item goes away between the post and this
  // message.
  TCustomQymData* item = convertCheckItem_;
  if (!item || convertCheckText_.empty() || item->Kind() != ikPhrase || !mainFile_) return;
  const bool separator = IsSeparatorText(convertCheckText_);
  // A text that makes a separator is not tested as a number as well. A separator is converted
  // without a question, a number only after a Yes; any other text leaves the phrase alone.
  const std::optional<int32_t> number = separator ? std::nullopt : IntegerTextValue(convertCheckText_);
  if (!separator && !number) return;
  if (number && ShowMessageBox(form_.Handle(),
                               WText(851, u"Do you want to turn this phrase into a numeric variable?"),
                               WText(840, u"Question"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The previous sibling, else the parent, takes the selection; the new
  // item goes after it (or first into it when it is the parent folder).
  TCustomQymData* anchor = item->Prev() ? item->Prev() : item->Parent();
  if (!anchor) return;
  if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), false);
  // Reset before the item is deleted, as is the frame on the next line. Otherwise showing the
  // anchor would store the frame's values into an item that no longer exists.
  convertCheckItem_ = nullptr;
  if (TDetailFrame* frame = Frame(ikPhrase)) frame->ClearItem();
  if (!item->Delete()) return;
  // Makes the anchor the edited item, which is where `NewItem` below puts the separator. A
  // description that reads as 42 goes the other way, to a new variable with the value 42 placed by
  // the same anchor.
  SelectItem(anchor);
  ShowSelectedItem();
  if (separator) {
    NewItem(ikSeparator);
  } else if (TCustomQymData* variable = NewVariable(anchor, *number, 1)) {
    SelectItem(variable);
    ShowSelectedItem();
  }
}

// Offers a registered hotkey first to the text commands and, if they do not want it, to the shown
// frame. Separators have no hotkey, so their frame is left out.
void TPhraseEditor::PassHotkeyToEditor(TExShortcut hotkey) {
  if (text_->TakeHotkey(hotkey)) return;
  if (TDetailFrame* frame = Frame(shownFrameKind_); frame && shownFrameKind_ != ikSeparator) frame->TakeHotkey(hotkey);
}

// The editor's share of the form's messages. True means that the message is dealt with and
// `result` is its answer; with false the form goes on with its own handling, as it must after
// `WM_SIZE`. The messages with names of this program are posted by methods above to finish their
// work later.
bool TPhraseEditor::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (msg) {
    case WM_SYSCOMMAND:
      // Minimising leaves the editor as OK does.
      if ((wParam & 0xFFF0) != SC_MINIMIZE || !IsOpen()) return false;
      // After a save that failed the message still counts as handled: the window is neither
      // minimized nor hidden and stays with its unsaved edits.
      if (SaveFiles()) {
        form_.Hide();
        form_.SetCancelButton(nullptr);
        CloseEditor();
      }
      result = 0;
      return true;
    case WM_NOTIFY: {
      // A click on the savings, right of the first two panels and more
      // than 25 pixels before the bar's end, opens the statistics.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || !statusBar_->HandleAllocated() || header->hwndFrom != statusBar_->Handle() ||
          header->code != NM_CLICK || !savingsOpen_ ||
          !host_.CanRunHostCommand(TEditorHostCommand::Statistics))
        return false;
      const auto* mouse = reinterpret_cast<const NMMOUSE*>(lParam);
      // The bar reports the panel's index in `dwItemSpec`, or `SB_SIMPLEID` for its simple mode,
      // which is a large number and has to be ruled out separately. The 25 pixels are scaled, so
      // they become 50 at 192 dpi.
      RECT bar{};
      GetClientRect(statusBar_->Handle(), &bar);
      if (mouse->dwItemSpec >= 2 && mouse->dwItemSpec != SB_SIMPLEID &&
          mouse->pt.x < bar.right - MulDiv(25, statusBar_->Dpi(), 96))
        host_.RunHostCommand(TEditorHostCommand::Statistics);
      return false;
    }
    case WM_ConvertNewItem:
      WMConvertNewItem();
      result = 0;
      return true;
    case WM_EditFocusedNode:
      // The late half of `ShowSelectedIn` for the case that nothing could be shown: the node with
      // the focus is selected again, if there is one.
      if (PDataNode node = VisibleTree().FocusedNode()) VisibleTree().SetSelected(node, true);
      result = 0;
      return true;
    case WM_SIZE:
      Layout();
      return false;
    case WM_GETMINMAXINFO:
      // While the window has not been shown it is placed without this limit.
      if (!shownOnce_) return false;
      MinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
      result = 0;
      return true;
    case WM_BadHotkeyWarning: {
      TWin32CheckBoxDialogs dialogs(&form_);
      if (IsOptionalDialogEnabled(5)) RunOptionalDialog(5, nullptr, dialogs, TranslatorText);
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

// Puts the savings into the third panel and notes whether a click there opens the statistics;
// `HandleMessage` asks for that before it acts.
void TPhraseEditor::ShowSavings(const std::u16string& text, bool opensStatistics) {
  savingsOpen_ = opensStatistics;
  if (statusBar_->Panels().Count() > 2) statusBar_->Panels()[2].SetText(ToW(text));
}

}  // namespace qym
