#include "editor/win32/phrase_editor.h"

#include <algorithm>

#include "base/text_convert.h"
#include "controls/unicode/message_forms.h"
#include "editor/description_conversion.h"
#include "editor/win32/phrase_frame.h"
#include "services/hotkeys.h"
#include "services/logger.h"
#include "services/message_dialogs.h"
#include "services/program_messages.h"
#include "services/translator.h"
#include "store/extended_file.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

namespace qym {

using tree::PDataNode;

namespace {

std::wstring LangText(int number, const wchar_t* english) {
  return ToW(Translator().GetStringDef(number, FromW(english)));
}
std::u16string WText(int number, const char16_t* english) { return Translator().GetStringDef(number, english); }

// Sizes at 96 dpi.
constexpr int kMinTreePanel = 330;
constexpr int kMinDetail = 400;
constexpr int kSplitterWidth = 4;
constexpr int kButtonRow = 36;
constexpr int kOkRow = 42;
constexpr int kStatusHeight = 22;

void LogError(const std::exception& e, const char16_t* where, int code) {
  Logger().Log(UTF8ToWideString(e.what()) + where + u"\r\nErrorCode: #" + Widen(std::to_string(code)), true,
               lcExceptions);
}

}  // namespace

TPhraseEditor::TPhraseEditor(TUniForm& form, IEditorHost& host, TEditorSettings& settings,
                             const TEditorOptions& options)
    : form_(form), host_(host), settings_(settings), options_(options) {
  BuildControls();
  view_ = std::make_unique<TPhraseTreeView>(*tree_);
  BuildCommands();
  BuildMenus();
  ApplySimpleMode();
  UpdateActions();
}

TPhraseEditor::~TPhraseEditor() = default;

// ---------------------------------------------------------------- building

void TPhraseEditor::BuildControls() {
  panel1_ = &form_.Add<TUniPanel>();
  panel1_->SetName(L"Panel1");
  panel1_->SetBevelOuter(bvNone);
  panel1_->SetVisible(false);
  tree_ = &panel1_->Add<TPhraseTreeControl>();
  tree_->SetName(L"PhraseTree");
  images_ = MakeTreeImages();
  tree_->SetImages(images_.get());
  tree_->OnGetText = [](tree::TCustomDataStringTree& t, PDataNode node, tree::TColumnIndex, tree::TDSTTextType type,
                        std::u16string& text) {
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
      if (image >= 0) index = image;
    }
  };
  tree_->OnCollapsing = [](tree::TBaseDataTree&, PDataNode node, bool& allowed) {
    const TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (item && item->Kind() == ikMainFile) allowed = false;
  };
  tree_->OnFocusChanged = [this](tree::TBaseDataTree&, PDataNode, tree::TColumnIndex) { ShowSelectedItem(); };
  tree_->OnContextMenu = [this](int x, int y) { ShowContextMenu(x, y); };
  tree_->OnTreeKey = [this](UINT key) { return TreeKey(key); };

  oldPanel_ = &panel1_->Add<TUniPanel>();
  oldPanel_->SetName(L"OldPanel");
  oldPanel_->SetBevelOuter(bvNone);

  panel2_ = &form_.Add<TUniPanel>();
  panel2_->SetName(L"Panel2");
  panel2_->SetBevelOuter(bvNone);
  panel2_->SetVisible(false);
  oldFilePanel_ = &panel2_->Add<TUniPanel>();
  oldFilePanel_->SetName(L"OldFilePanel");
  oldFilePanel_->SetBevelOuter(bvNone);
  okBtn_ = &oldFilePanel_->Add<TUniButton>();
  okBtn_->SetCaption(LangText(700, L"&OK"));
  okBtn_->SetName(L"OkBtn");
  okBtn_->SetTabStop(true);
  okBtn_->OnClick = [this](TUniWinControl&) { OkBtnClick(); };
  cancelBtn_ = &oldFilePanel_->Add<TUniButton>();
  cancelBtn_->SetCaption(LangText(701, L"&Cancel"));
  cancelBtn_->SetName(L"CancelBtn");
  cancelBtn_->SetTabStop(true);
  helpBtn_ = &oldFilePanel_->Add<TUniButton>();
  helpBtn_->SetCaption(LangText(702, L"&Help"));
  helpBtn_->SetName(L"HelpBtn");
  helpBtn_->SetTabStop(true);
  helpBtn_->SetEnabled(false);

  statusBar_ = &form_.Add<TUniStatusBar>();
  statusBar_->SetName(L"StatusBar");
  statusBar_->SetVisible(false);
  statusBar_->Panels().Add();
  statusBar_->Panels().Add();
  statusBar_->Panels().Add();
}

// The frames are made when an item of their kind is first shown, so that a
// program that never opens the editor holds none of their windows.
TDetailFrame* TPhraseEditor::EnsureFrame(int slot) {
  if (slot < 1 || slot > 7) return nullptr;
  if (TDetailFrame* frame = frames_[size_t(slot)]) return frame;
  TDetailFrame* frame = nullptr;
  if (slot == 6)
    frame = &panel2_->Add<TSepFrame>();
  else if (slot == ikPhrase)
    frame = &panel2_->Add<TPhraseFrame>(settings_, TPhraseFrameOptions{options_.Hidden, options_.EditHtml,
                                                                       options_.FormMacros});
  else
    frame = &panel2_->Add<TTriggerFrame>(slot, settings_);
  frame->SetExpertMode(!settings_.SimpleMode);
  frame->SetHiddenFeatures(options_.Hidden);
  frame->OnDescExit = [this](TDetailFrame& f) { DescEditExit(f); };
  frame->OnToggleSimpleMode = [this] { ToggleSimpleMode(); };
  frames_[size_t(slot)] = frame;
  frame->SetBoundsInPixels(frameArea_.left, frameArea_.top, frameArea_.right, frameArea_.bottom);
  frame->Handle();
  if (auto* triggers = dynamic_cast<TTriggerFrame*>(frame)) triggers->Prepare();
  return frame;
}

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

void TPhraseEditor::BuildCommands() {
  Command(L"NewFolderAct", 251, L"New &Folder", [this] { NewItem(ikFolder); });
  Command(L"NewPhraseAct", 252, L"New &Phrase", [this] { NewItem(ikPhrase); });
  Command(L"NewVarAct", 253, L"New &Variable", [this] { NewItem(ikVariable); });
  Command(L"NewSepAct", 254, L"New &Separator", [this] { NewItem(ikSeparator); });
  Command(L"DelAct", 258, L"&Delete", [this] { DeleteSelection(); });
  Command(L"DuplicateAct", 259, L"Dupli&cate", [this] { DuplicateSelection(); });
  Command(L"UpAct", 16, L"&Up", [this] { MoveSelection(true); });
  Command(L"DownAct", 17, L"Do&wn", [this] { MoveSelection(false); });
  Command(L"ActiveAct", 205, L"&Active", [this] { ToggleActive(); });
  Command(L"ShowInPopupAct", 83, L"Show in p&opup", [this] { ToggleShowInPopup(); });
  Command(L"SortAZAct", 256, L"A -> Z", [this] { SortSelection(false, false); });
  Command(L"SortZAAct", 257, L"Z -> A", [this] { SortSelection(true, false); });
  Command(L"SortAutotextAZAct", 256, L"A -> Z", [this] { SortSelection(false, true); });
  Command(L"SortAutotextZAAct", 257, L"Z -> A", [this] { SortSelection(true, true); });
  Command(L"CancelAct", 556, L"&Cancel changes", [this] { CancelActExecute(); });
  cancelBtn_->SetAction(actionByName_[L"CancelAct"]);
  cancelBtn_->SetCaption(LangText(701, L"&Cancel"));
}

void TPhraseEditor::BuildMenus() {
  auto add = [this](TUniMenuItem& menu, const wchar_t* action) {
    TUniMenuItem& item = menu.Add(L"");
    item.SetAction(actionByName_.at(action));
    return &item;
  };
  treePopup_ = std::make_unique<TUniPopupMenu>();
  TUniMenuItem& tree = treePopup_->Items();
  for (const wchar_t* name : {L"NewFolderAct", L"NewPhraseAct", L"NewVarAct", L"NewSepAct"}) add(tree, name);
  tree.AddSeparator();
  add(tree, L"DelAct");
  add(tree, L"DuplicateAct");
  tree.AddSeparator();
  add(tree, L"ActiveAct");
  add(tree, L"ShowInPopupAct");
  tree.AddSeparator();
  TUniMenuItem& sort = tree.Add(LangText(255, L"S&ort"));
  TUniMenuItem& byDescription = sort.Add(LangText(242, L"By &description"));
  add(byDescription, L"SortAZAct");
  add(byDescription, L"SortZAAct");
  TUniMenuItem& byAutotext = sort.Add(LangText(243, L"By &autotext"));
  add(byAutotext, L"SortAutotextAZAct");
  add(byAutotext, L"SortAutotextZAAct");

  listPopup_ = std::make_unique<TUniPopupMenu>();
  add(listPopup_->Items(), L"DelAct");

  mainMenu_ = std::make_unique<TUniMainMenu>();
  TUniMenuItem& file = mainMenu_->Items().Add(LangText(540, L"&File"));
  add(file, L"CancelAct");
  file.Add(LangText(557, L"E&xit"), scNone, [this](TUniMenuItem&) { PostMessageW(form_.Handle(), WM_CLOSE, 0, 0); });
  TUniMenuItem& record = mainMenu_->Items().Add(LangText(541, L"&Record"));
  TUniMenuItem& newItems = record.Add(LangText(560, L"&New"));
  for (const wchar_t* name : {L"NewPhraseAct", L"NewVarAct", L"NewFolderAct"}) add(newItems, name);
  add(record, L"DelAct");
  add(record, L"DuplicateAct");
  record.AddSeparator();
  add(record, L"UpAct");
  add(record, L"DownAct");
  record.SetVisible(options_.NewStyle);

  // The button row under the tree.
  const struct {
    const wchar_t* action;
    int number;
    const wchar_t* english;
  } buttons[] = {{L"NewFolderAct", 21, L"&Folder"}, {L"NewPhraseAct", 22, L"&Phrase"}, {L"UpAct", 16, L"&Up"},
                 {L"DownAct", 17, L"Do&wn"},         {L"DelAct", 23, L"D&elete"}};
  for (const auto& b : buttons) {
    TUniButton& button = oldPanel_->Add<TUniButton>();
    button.SetAction(actionByName_.at(b.action));
    button.SetCaption(LangText(b.number, b.english));
    button.SetTabStop(true);
    rowButtons_.push_back(&button);
  }
  oldPanel_->SetVisible(!options_.NewStyle);
  oldFilePanel_->SetVisible(!options_.NewStyle);
}

void TPhraseEditor::ApplySimpleMode() {
  qym::ApplySimpleMode(settings_.SimpleMode, states_);
  for (const wchar_t* name : {L"NewVarAct", L"NewSepAct", L"ShowInPopupAct", L"ActiveAct"})
    actionByName_.at(name)->SetVisible(!settings_.SimpleMode);
  for (int slot = 1; slot <= 7; ++slot) {
    if (!frames_[size_t(slot)]) continue;
    frames_[size_t(slot)]->SetExpertMode(!settings_.SimpleMode);
    if (slot != 6) frames_[size_t(slot)]->UpdateLayout();
  }
}

void TPhraseEditor::ToggleSimpleMode() {
  if (settings_.SimpleMode) {
    TWin32CheckBoxDialogs dialogs(&form_);
    if (RunOptionalDialog(4, nullptr, dialogs, TranslatorText) == mrCancel) return;
  }
  CommitFrame(false, false);
  settings_.SimpleMode = !settings_.SimpleMode;
  ApplySimpleMode();
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
}

// ---------------------------------------------------------------- layout

void TPhraseEditor::Layout() {
  HWND window = form_.WindowHandle();
  // Until the editor is first shown its panels have no windows to place.
  if (!window || !panel1_->HandleAllocated()) return;
  RECT client{};
  GetClientRect(window, &client);
  const int dpi = form_.Dpi();
  auto px = [dpi](int at96) { return MulDiv(at96, dpi, 96); };
  const int width = client.right, height = client.bottom;
  const int status = px(kStatusHeight);
  int treeWidth = static_cast<int>(width * settings_.MainSplitter / 100.0);
  treeWidth = std::max(treeWidth, px(kMinTreePanel));
  if (width - treeWidth < px(kMinDetail)) treeWidth = std::max(px(kMinTreePanel), width - px(kMinDetail));
  const int body = std::max(0, height - status);
  panel1_->SetBoundsInPixels(0, 0, treeWidth, body);
  statusBar_->SetBoundsInPixels(0, body, width, status);
  const int rowHeight = oldPanel_->Visible() ? px(kButtonRow) : 0;
  tree_->SetBoundsInPixels(px(4), px(4), std::max(0, treeWidth - px(8)), std::max(0, body - rowHeight - px(8)));
  if (oldPanel_->Visible()) {
    oldPanel_->SetBoundsInPixels(0, body - rowHeight, treeWidth, rowHeight);
    const int gap = px(4);
    const int count = static_cast<int>(rowButtons_.size());
    const int buttonWidth = (treeWidth - px(8) - gap * (count - 1)) / count;
    for (int i = 0; i < count; ++i)
      rowButtons_[size_t(i)]->SetBoundsInPixels(px(4) + i * (buttonWidth + gap), px(5), buttonWidth, px(26));
  }
  const int left = treeWidth + px(kSplitterWidth);
  const int detailWidth = std::max(0, width - left);
  panel2_->SetBoundsInPixels(left, 0, detailWidth, body);
  const int okHeight = oldFilePanel_->Visible() ? px(kOkRow) : 0;
  frameArea_ = {0, 0, detailWidth, std::max(0, body - okHeight)};
  for (int slot = 1; slot <= 7; ++slot)
    if (frames_[size_t(slot)]) frames_[size_t(slot)]->SetBoundsInPixels(0, 0, detailWidth, frameArea_.bottom);
  if (oldFilePanel_->Visible()) {
    oldFilePanel_->SetBoundsInPixels(0, body - okHeight, detailWidth, okHeight);
    const int bw = px(80), bh = px(26), gap = px(6);
    int x = detailWidth - px(8) - bw;
    for (TUniButton* b : {helpBtn_, cancelBtn_, okBtn_}) {
      b->SetBoundsInPixels(x, px(8), bw, bh);
      x -= bw + gap;
    }
  }
}

// ---------------------------------------------------------------- open and leave

bool TPhraseEditor::IsOpen() const { return form_.HandleAllocated() && form_.Visible(); }

void TPhraseEditor::ShowPanels() {
  if (!form_.Menu()) form_.SetMenu(mainMenu_.get());
  // Controls added to a hidden window get theirs when asked.
  panel1_->Handle();
  panel2_->Handle();
  statusBar_->Handle();
  panel1_->SetVisible(true);
  panel2_->SetVisible(true);
  statusBar_->SetVisible(true);
  Layout();
}

void TPhraseEditor::Open() {
  if (mainFile_) mainFile_->RequestWrite();
  ShowPanels();
  // Escape cancels, or confirms with "CancelOnEscape" off; only while the
  // editor shows, so that an Escape meant for another window of the
  // program never reaches it.
  form_.SetCancelButton(settings_.CancelOnEscape ? cancelBtn_ : okBtn_);
  HWND window = form_.Handle();
  if (!shownOnce_) {
    shownOnce_ = true;
    // The smallest window at the screen's dpi, centred the first time.
    const int dpi = form_.Dpi();
    RECT work{0, 0, 1024, 768};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    SetWindowPos(window, nullptr, 0, 0, std::min<int>(MulDiv(900, dpi, 96), work.right - work.left),
                 std::min<int>(MulDiv(640, dpi, 96), work.bottom - work.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    form_.CenterOnScreen();
    ShowWindow(window, settings_.Maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  }
  ShowWindow(window, SW_RESTORE);
  form_.Show();
  form_.BringToFront();
  SetForegroundWindow(window);
  Layout();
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

void TPhraseEditor::OkBtnClick() {
  if (GetKeyState(VK_CONTROL) < 0) {
    CommitFrame(false, false);
    if (mainFile_) {
      mainFile_->BeginUpdate();
      mainFile_->Flush(true);
      mainFile_->EndModification();
      mainFile_->EndUpdate();
    }
    host_.SaveSettings();
    return;
  }
  form_.Hide();
  form_.SetCancelButton(nullptr);
  CloseEditor();
}

void TPhraseEditor::CloseEditor() {
  CommitFrame(false, false);
  if (mainFile_) {
    mainFile_->BeginUpdate();
    try {
      mainFile_->Flush(true);
      mainFile_->EndModification();
    } catch (...) {
      mainFile_->EndUpdate();
      throw;
    }
    mainFile_->EndUpdate();
  }
  host_.SaveSettings();
  host_.EditorClosed();
}

void TPhraseEditor::CancelActExecute() {
  if (!IsOpen()) return;
  form_.Hide();
  form_.SetCancelButton(nullptr);
  CommitFrame(false, false);
  if (mainFile_) {
    mainFile_->BeginUpdate();
    mainFile_->Revert();
    mainFile_->EndModification();
    mainFile_->EndUpdate();
  }
  if (PDataNode node = tree_->FocusedNode()) LoadData(node, false);
  host_.EditorClosed();
}

void TPhraseEditor::ProgramEnding() { CommitFrame(false, true); }

// ---------------------------------------------------------------- selection and frames

void TPhraseEditor::SelectItem(TCustomQymData* item) {
  if (!item || !item->TreeNode()) return;
  PDataNode node = item->TreeNode();
  tree_->ClearSelection();
  for (PDataNode parent = node->Parent; parent && parent != tree_->RootNode(); parent = parent->Parent)
    tree_->SetExpanded(parent, true);
  tree_->SetSelected(node, true);
  tree_->SetFocusedNode(node);
  tree_->ScrollIntoView(node, false);
}

std::vector<TCustomQymData*> TPhraseEditor::Selection() {
  std::vector<TCustomQymData*> items;
  for (PDataNode node = tree_->GetFirstSelected(); node; node = tree_->GetNextSelected(node))
    if (TCustomQymData* item = TPhraseTreeControl::ItemOf(node)) items.push_back(item);
  return items;
}

void TPhraseEditor::ShowSelectedItem() {
  try {
    PDataNode focused = tree_->FocusedNode();
    if (editedItem_ && editedItem_->TreeNode() == focused && shownFrameKind_) return;
    TCustomQymData* item = TPhraseTreeControl::ItemOf(focused);
    const bool same = item == editedItem_;
    editedItem_ = item && item->TreeNode() ? item : nullptr;
    if (editedItem_) {
      if (!same && IsOpen()) CommitFrame(true, false);
      LoadData(editedItem_->TreeNode(), false);
      shownFrameKind_ = editedItem_->Kind();
      if (mainFile_) {
        if (editedItem_->IsFile())
          mainFile_->StartServerSearch();
        else
          mainFile_->StopServerSearchIfIdle();
      }
    } else {
      if (TDetailFrame* frame = Frame(shownFrameKind_)) frame->ClearItem();
      PostMessageW(form_.Handle(), WM_EditFocusedNode, 0, 0);
    }
    UpdateActions();
  } catch (const std::exception& e) {
    LogError(e, u" in PhraseTreeChange", 6);
  }
}

void TPhraseEditor::LoadData(PDataNode node, bool descriptionOnly) {
  try {
    TCustomQymData* item = TPhraseTreeControl::ItemOf(node);
    if (!item) return;
    TDetailFrame* frame = EnsureFrame(item->Kind());
    if (!frame) return;
    if (shownFrameKind_ != item->Kind())
      if (TDetailFrame* old = Frame(shownFrameKind_)) old->SetVisible(false);
    shownFrameKind_ = item->Kind();
    frame->LoadItem(item, descriptionOnly);
  } catch (const std::exception& e) {
    LogError(e, u"in LoadData", 20);
  }
}

void TPhraseEditor::CommitFrame(bool detach, bool force) {
  if (!shownFrameKind_ || !editedItem_) return;
  if (mainFile_ && mainFile_->IsUpdating() && !force) return;
  TDetailFrame* frame = Frame(shownFrameKind_);
  if (!frame || !frame->Item()) return;
  frame->StoreItem();
  if (detach && shownFrameKind_ != ikSeparator) frame->ClearItem();
}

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

void TPhraseEditor::ItemRemoved(TCustomQymData& item) {
  if (&item == convertCheckItem_) convertCheckItem_ = nullptr;
  for (int slot = 1; slot <= 7; ++slot)
    if (frames_[size_t(slot)] && frames_[size_t(slot)]->Item() == &item) frames_[size_t(slot)]->ClearItem();
  if (&item == editedItem_) {
    editedItem_ = nullptr;
    if (TDetailFrame* frame = Frame(shownFrameKind_)) frame->SetVisible(false);
    shownFrameKind_ = 0;
  }
}

// ---------------------------------------------------------------- commands

void TPhraseEditor::UpdateActions() {
  TCommandInputs in;
  in.Item = TPhraseTreeControl::ItemOf(tree_->FocusedNode());
  in.SimpleMode = settings_.SimpleMode;
  in.LocalOnly = settings_.LocalOnly;
  in.MultipleFiles = settings_.MultipleFiles;
  in.CsvExport = options_.CsvExport || options_.Hidden;
  in.HiddenFeatures = options_.Hidden;
  UpdateCommandStates(in, states_);
  auto apply = [this](const wchar_t* name, const TCommandState& state) {
    TUniAction& action = *actionByName_.at(name);
    action.SetEnabled(state.Enabled);
    action.SetChecked(state.Checked);
  };
  apply(L"NewFolderAct", states_.NewFolder);
  apply(L"NewPhraseAct", states_.NewPhrase);
  apply(L"NewVarAct", states_.NewVar);
  apply(L"NewSepAct", states_.NewSep);
  apply(L"DelAct", states_.Delete);
  apply(L"DuplicateAct", states_.Duplicate);
  apply(L"UpAct", states_.Up);
  apply(L"DownAct", states_.Down);
  apply(L"ActiveAct", states_.Active);
  apply(L"ShowInPopupAct", states_.ShowInPopup);
  for (const wchar_t* name : {L"SortAZAct", L"SortZAAct", L"SortAutotextAZAct", L"SortAutotextZAAct"})
    apply(name, states_.Sort);
  actionByName_.at(L"CancelAct")->SetEnabled(mainFile_ && mainFile_->HasWritableFile());
  if (statusBar_->HandleAllocated() && statusBar_->Panels().Count() > 0)
    statusBar_->Panels()[0].SetText(states_.ReadOnlyNotice ? LangText(27, L"Read only") : L"");
}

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

void TPhraseEditor::NewItem(TQymItemKind kind) {
  if (!editedItem_) return;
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
    edit->SelectAll();
  }
}

void TPhraseEditor::DeleteSelection() {
  if (!mainFile_ || !tree_->GetFirstSelected()) return;
  PDataNode last = nullptr;
  for (PDataNode node = tree_->GetFirstSelected(); node; node = tree_->GetNextSelected(node)) last = node;
  // The node to select afterwards: after the last selected one, else
  // before it, else its parent.
  TCustomQymData* lastItem = TPhraseTreeControl::ItemOf(last);
  TCustomQymData* next = nullptr;
  if (lastItem) next = lastItem->Next() ? lastItem->Next() : lastItem->Prev() ? lastItem->Prev() : lastItem->Parent();
  const std::vector<TCustomQymData*> selection = Selection();
  // The item to show next must outlive the deletion.
  for (TCustomQymData* item : selection)
    if (next && (next == item || next->IsInside(item->AsFolder()))) next = lastItem->Parent();
  TDeleteResult result;
  Busy([&] { result = DeleteItems(selection, *mainFile_, *this, options_.Hidden, nullptr); });
  if (!result.Confirmed || result.Deleted == 0) return;
  if (next && next->TreeNode()) SelectItem(next);
  tree_->SetFocus();
  ShowSelectedItem();
}

void TPhraseEditor::DuplicateSelection() {
  if (!mainFile_) return;
  CommitFrame(false, false);
  const std::vector<TCustomQymData*> selection = Selection();
  Busy([&] { DuplicateItems(selection, *mainFile_); });
  UpdateActions();
}

void TPhraseEditor::MoveSelection(bool up) {
  if (!mainFile_) return;
  const bool toEnd = GetKeyState(VK_CONTROL) < 0;
  const std::vector<TCustomQymData*> selection = Selection();
  Busy([&] { MoveItems(selection, *mainFile_, up, toEnd); });
  tree_->ClearSelection();
  for (TCustomQymData* item : selection)
    if (item->TreeNode()) tree_->SetSelected(item->TreeNode(), true);
  UpdateActions();
}

void TPhraseEditor::SortSelection(bool descending, bool byAutotext) {
  if (!mainFile_) return;
  const std::vector<TCustomQymData*> selection = Selection();
  if (selection.empty()) return;
  Busy([&] { SortItems(selection, *mainFile_, descending, byAutotext); });
  TCustomQymFolder* sorted = selection.front()->AsFolder() ? selection.front()->AsFolder() : selection.front()->Parent();
  if (sorted && sorted->TreeNode()) tree_->SetExpanded(sorted->TreeNode(), true);
  ShowSelectedItem();
}

void TPhraseEditor::ToggleActive() {
  const std::vector<TCustomQymData*> selection = Selection();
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
  qym::ToggleShowInPopup(selection);
  if (editedItem_ && editedItem_->TreeNode()) LoadData(editedItem_->TreeNode(), false);
  UpdateActions();
}

void TPhraseEditor::ShowContextMenu(int x, int y) {
  ShowSelectedItem();
  UpdateActions();
  TUniPopupMenu& menu = states_.ContextMenu == TTreeMenu::List ? *listPopup_ : *treePopup_;
  menu.Popup(x, y);
}

bool TPhraseEditor::TreeKey(UINT key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_DELETE:
      DeleteSelection();
      return true;
    case 'N':
      if (!ctrl) return false;
      NewItem(ikPhrase);
      return true;
    case 'D':
      if (!ctrl) return false;
      if (states_.Duplicate.Enabled) DuplicateSelection();
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- questions

bool TPhraseEditor::ConfirmFolderDelete() {
  return ShowMessageBox(form_.Handle(), WText(821, u"Do you really want to delete the selected items?"),
                        WText(824, u"Delete"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool TPhraseEditor::ConfirmItemDelete(bool& asked) {
  asked = IsOptionalDialogEnabled(1);
  if (!asked) return true;
  TWin32CheckBoxDialogs dialogs(&form_);
  return RunOptionalDialog(1, nullptr, dialogs, TranslatorText) == mrYes;
}

void TPhraseEditor::TellListDelete(const std::u16string& text) {
  ShowMessageBox(form_.Handle(), text, WText(837, u"Information"), MB_OK | MB_ICONINFORMATION);
}

bool TPhraseEditor::KeepReferencedItems() {
  return ShowMessageBox(form_.Handle(),
                        WText(929, u"Other phrases insert this item. Do you want to see them instead of deleting it?"),
                        WText(840, u"Question"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// ---------------------------------------------------------------- description conversion and hotkeys

void TPhraseEditor::DescEditExit(TDetailFrame& frame) {
  if (!editedItem_ || !frame.DescEdit()) return;
  convertCheckText_ = FromW(frame.DescEdit()->Text());
  convertCheckItem_ = editedItem_;
  PostMessageW(form_.Handle(), WM_ConvertNewItem, 0, 0);
}

void TPhraseEditor::WMConvertNewItem() {
  TCustomQymData* item = convertCheckItem_;
  if (!item || convertCheckText_.empty() || item->Kind() != ikPhrase || !mainFile_) return;
  const bool separator = IsSeparatorText(convertCheckText_);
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
  convertCheckItem_ = nullptr;
  if (TDetailFrame* frame = Frame(ikPhrase)) frame->ClearItem();
  if (!item->Delete()) return;
  SelectItem(anchor);
  ShowSelectedItem();
  if (separator) {
    NewItem(ikSeparator);
  } else if (TCustomQymData* variable = NewVariable(anchor, *number, 1)) {
    SelectItem(variable);
    ShowSelectedItem();
  }
}

void TPhraseEditor::PassHotkeyToEditor(TExShortcut hotkey) {
  if (TDetailFrame* frame = Frame(shownFrameKind_); frame && shownFrameKind_ != ikSeparator) frame->TakeHotkey(hotkey);
}

bool TPhraseEditor::HandleMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_ConvertNewItem:
      WMConvertNewItem();
      result = 0;
      return true;
    case WM_EditFocusedNode:
      if (PDataNode node = tree_->FocusedNode()) tree_->SetSelected(node, true);
      result = 0;
      return true;
    case WM_SIZE:
      Layout();
      return false;
    default:
      return false;
  }
}

}  // namespace qym
