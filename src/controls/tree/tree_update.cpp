// Update blocks, the change and structure-change notices, tree states,
// component life (form loading, copying), the published properties with
// their setters, and the event dispatchers.
#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

// ---- Update blocks ----

void TBaseDataTree::BeginUpdate() {
  // While the tree is being destroyed only the counter and tsUpdating change: no OnUpdating event
  // goes out and drawing is not switched.
  if (!IsDestroying()) {
    // The outermost call reports usBegin and stops drawing. For two nested blocks OnUpdating hears
    // usBegin, usUpdate, then usUpdate from the inner EndUpdate and usEnd from the outer one.
    if (updateCount_ > 0) {
      DoUpdating(usUpdate);
    } else {
      DoUpdating(usBegin);
      if (HandleAllocated() && IsControlVisible()) SetWindowRedraw(false);
    }
  }
  // Counted during destruction too, so that every BeginUpdate still pairs with an EndUpdate.
  ++updateCount_;
  DoStateChange({tsUpdating});
}

void TBaseDataTree::EndUpdate() {
  // A call without a matching BeginUpdate leaves the counter at zero.
  if (updateCount_ > 0) --updateCount_;
  if (IsDestroying()) return;
  if (updateCount_ == 0 && states_.Contains(tsUpdating)) {
    // Hidden-children flags put off during the block are worked out here in one pass, while
    // tsUpdating is still set.
    if (states_.Contains(tsUpdateHiddenChildrenNeeded)) {
      DetermineHiddenChildrenFlagAllNodes();
      DoStateChange({}, {tsUpdateHiddenChildrenNeeded});
    }
    // From here the counter is zero and tsUpdating is off, so the steps below, and the handlers
    // they call, run outside the update block.
    DoStateChange({}, {tsUpdating});
    PackSelection();
    ValidateCache();
    if (HandleAllocated()) UpdateScrollBars(false);
    // Change and StructureChange return early inside a block and leave only their pending flags,
    // the last node and the reason. The events are made up for here, the structure notice first.
    if (states_.Contains(tsStructureChangePending))
      DoStructureChange(lastStructureChangedNode_, lastStructureChangeReason_);
    if (states_.Contains(tsChangePending)) DoChange(lastChangedNode_);
    // The sort follows both notices, so it also takes in what their handlers changed in the tree.
    if (AutoOptions().Contains(toAutoSort)) SortTree(header_->SortColumn(), header_->SortDirection(), true);
    if (HandleAllocated()) {
      // Drawing comes back only after all the work above. What changed meanwhile was not drawn, so
      // the whole window is invalidated once.
      SetWindowRedraw(true);
      Invalidate();
    }
    if (IsDesigning()) UpdateDesigner();
  }
  DoUpdating(updateCount_ == 0 ? usEnd : usUpdate);
}

// ---- Change notification ----

void TBaseDataTree::NoteChangeEvent(bool IsStructureChange, PDataNode Node, TChangeReason Reason) {
  // A notice still waiting for its timer is merged with the new one: its timer is stopped, and the
  // caller then fires at once, starts the timer anew or leaves the notice to EndUpdate. A quick
  // run of changes so ends in one event.
  if (IsStructureChange) {
    if (states_.Contains(tsStructureChangePending))
      StopTimer(StructureChangeTimer);
    else
      DoStateChange({tsStructureChangePending});
    lastStructureChangedNode_ = Node;
    // crIgnore stands for no reason noted yet. The first reason is kept, a second one turns it
    // into crAccumulated even when both are equal, and an incoming crIgnore leaves a noted reason
    // alone.
    if (lastStructureChangeReason_ == crIgnore)
      lastStructureChangeReason_ = Reason;
    else if (Reason != crIgnore)
      lastStructureChangeReason_ = crAccumulated;
  } else {
    if (states_.Contains(tsChangePending))
      StopTimer(ChangeTimer);
    else
      DoStateChange({tsChangePending});
    // Just the latest node is kept: after changes to A and then B the delayed event names B.
    lastChangedNode_ = Node;
  }
}

// Notes the change, then chooses when OnChange is called: in an update block EndUpdate sees to it;
// without a delay, or in tsSynchMode, it is called now; otherwise ChangeTimer is started with
// changeDelay_ milliseconds.
void TBaseDataTree::Change(PDataNode Node) {
  NoteChangeEvent(false, Node, crIgnore);
  if (updateCount_ > 0) return;
  if (changeDelay_ == 0 || states_.Contains(tsSynchMode))
    DoChange(Node);
  else
    SetTimer(ChangeTimer, changeDelay_);
}

// Takes the same three ways as Change. A notice fired at once carries this call's own Reason;
// EndUpdate passes on the merged one, so two insertions in one block arrive as crAccumulated.
void TBaseDataTree::StructureChange(PDataNode Node, TChangeReason Reason) {
  NoteChangeEvent(true, Node, Reason);
  if (updateCount_ > 0) return;
  if (changeDelay_ == 0 || states_.Contains(tsSynchMode))
    DoStructureChange(Node, Reason);
  else
    SetTimer(StructureChangeTimer, changeDelay_);
}

// Stopping the timer first keeps a notice that EndUpdate delivers from coming a second time
// through its timer. The node is forgotten afterwards, so no pointer to it is held once the event
// is over.
void TBaseDataTree::DoChange(PDataNode Node) {
  StopTimer(ChangeTimer);
  if (OnChange) OnChange(*this, Node);
  DoStateChange({}, {tsChangePending});
  lastChangedNode_ = nullptr;
}

// Works as DoChange does. Setting the reason back to crIgnore lets the next structure change start
// with its own reason instead of counting as accumulated.
void TBaseDataTree::DoStructureChange(PDataNode Node, TChangeReason Reason) {
  StopTimer(StructureChangeTimer);
  if (OnStructureChange) OnStructureChange(*this, Node, Reason);
  DoStateChange({}, {tsStructureChangePending});
  lastStructureChangedNode_ = nullptr;
  lastStructureChangeReason_ = crIgnore;
}

// OnStateChange is called before states_ changes, and only when something would change: Enter -
// states_ is what would be added, states_ * Leave what would go. With states {A, B}, entering A
// and leaving C gives two empty sets and no event.
void TBaseDataTree::DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave) {
  if (OnStateChange && !IsDestroying() && !((Enter - states_) + (states_ * Leave)).Empty())
    OnStateChange(*this, Enter, Leave);
  // Leave is taken off last, so a state named in both sets ends up off.
  states_ = (states_ + Enter) - Leave;
  // The stop request is mirrored in an atomic, because the validation worker needs it on its own
  // thread while states_ changes on the tree's thread.
  stopValidation_.store(states_.Contains(tsStopValidation), std::memory_order_release);
}

void TBaseDataTree::DoUpdating(TUpdateState State) {
  if (OnUpdating) OnUpdating(*this, State);
}

// ---- Component life ----

void TBaseDataTree::BeginLoading() { componentState_.Include(csLoading); }

// Ends loading and makes the root nodes whose number was only noted while the form was read.
void TBaseDataTree::Loaded() {
  componentState_.Exclude(csLoading);
  componentState_.Exclude(csReading);
  if (states_.Contains(tsNeedRootCountUpdate) && root_->ChildCount != 0) {
    DoStateChange({}, {tsNeedRootCountUpdate});
    bool readOnly = ReadOnly();
    // toReadOnly is lifted so that the nodes can be made in a read-only tree, and put back on both
    // ways out.
    options_->miscOptions_.Exclude(toReadOnly);
    uint32_t count = root_->ChildCount;
    // The noted count is taken out first, so that SetChildCount sees a growth: a stored 5 becomes
    // 0 and is then set from 0 to 5.
    root_->ChildCount = 0;
    BeginUpdate();
    try {
      SetChildCount(root_, count);
    } catch (...) {
      // Without this the counter would stay above zero after a failure, and later notices and
      // drawing would wait for good.
      EndUpdate();
      if (readOnly) options_->miscOptions_.Include(toReadOnly);
      throw;
    }
    EndUpdate();
    if (readOnly) options_->miscOptions_.Include(toReadOnly);
  } else if (states_.Contains(tsNeedRootCountUpdate)) {
    // A noted count of zero needs no nodes, so just the flag goes.
    DoStateChange({}, {tsNeedRootCountUpdate});
  }
  header_->FinishLoading();
}

// Copies settings, not nodes: the root count is taken over, the contents of the source's nodes are
// not. A read-only target stays as it is.
void TBaseDataTree::Assign(const TBaseDataTree& Source) {
  if (&Source == this || ReadOnly()) return;
  SetAutoScrollDelay(Source.AutoScrollDelay());
  SetAutoScrollInterval(Source.AutoScrollInterval());
  SetBiDiMode(Source.BiDiMode());
  SetBorderStyle(Source.BorderStyle());
  SetChangeDelay(Source.ChangeDelay());
  SetCheckImageKind(Source.CheckImageKind());
  SetColor(Source.Color());
  SetColors(Source.Colors());
  SetDefaultNodeHeight(Source.DefaultNodeHeight());
  SetDefaultPasteMode(Source.DefaultPasteMode());
  SetDragImageKind(Source.DragImageKind());
  SetEnabled(Source.Enabled());
  SetHeader(Source.Header());
  SetHintAnimation(Source.HintAnimation());
  SetHintMode(Source.HintMode());
  SetHotCursor(Source.HotCursor());
  SetImages(Source.Images());
  SetIndent(Source.Indent());
  SetMargin(Source.Margin());
  SetNodeAlignment(Source.NodeAlignment());
  // Set ahead of the root count below, so that the data size is in place when root nodes are made.
  SetNodeDataSize(Source.NodeDataSize());
  SetTreeOptions(Source.TreeOptions());
  SetPopupMenu(Source.PopupMenu());
  SetRootNodeCount(Source.RootNodeCount());
  SetScrollBarOptions(Source.ScrollBarOptions());
  SetStateImages(Source.StateImages());
  SetSelectionCurveRadius(Source.SelectionCurveRadius());
  SetSelectionBlendFactor(Source.SelectionBlendFactor());
}

void TBaseDataTree::MainColumnChanged() { CancelEditNode(); }

// Drops the tree's pointers to a component that is being removed, before they dangle. The tests
// are independent because one component may serve in several places, such as one image list for
// both images_ and stateImages_.
void TBaseDataTree::Notification(const void* Component, TOperation Operation) {
  if (Operation != opRemove || Component == this || !Component) return;
  bool repaint = false;
  if (Component == images_) {
    images_ = nullptr;
    repaint = true;
  }
  if (Component == stateImages_) {
    stateImages_ = nullptr;
    repaint = true;
  }
  if (Component == customCheckImages_) {
    // When the custom check images go, the tree falls back to the ckLightCheck list, so
    // checkImages_ does not keep pointing at the removed one.
    if (checkImages_ == customCheckImages_) checkImages_ = nullptr;
    customCheckImages_ = nullptr;
    checkImageKind_ = ckLightCheck;
    checkImages_ = GetCheckImageListFor(ckLightCheck);
    repaint = true;
  }
  if (repaint && !IsDestroying()) Invalidate();
  if (Component == popupMenu_) popupMenu_ = nullptr;
  if (Component == header_->Images()) header_->SetImages(nullptr);
  if (Component == header_->PopupMenu()) header_->SetPopupMenu(nullptr);
}

void TBaseDataTree::ReadOldOptions(const std::vector<std::string>& OldNames) {
  options_->ApplyOldOptionNames(OldNames);
}

void TBaseDataTree::SetClipboardFormats(const TClipboardFormats& Value) {
  std::vector<std::string> strings = Value.Strings();  // Value may be our own list
  clipboardFormats_->Clear();
  for (const std::string& s : strings) clipboardFormats_->Add(s);
}

void TBaseDataTree::SetHeader(const TDTHeader& Value) { header_->Assign(Value); }

TFormatEtcArray TBaseDataTree::GetNativeClipboardFormats() const {
  // Stays empty when there is no format list.
  TFormatEtcArray formats;
  if (const TClipboardFormatList* list = ClipboardFormatList())
    list->ListFormatsFor(ClassType(), formats, clipboardFormats_.get());
  return formats;
}

// ---- The window seam's core answers ----

void TBaseDataTree::GetHeaderRect(int& Left, int& Top, int& Right, int& Bottom) const {
  // Here the header lies along the top of the client area, with no height while it is hidden.
  // TDataStringTree overrides this with a band outside the client area.
  Left = 0;
  Top = 0;
  Right = ClientWidth();
  Bottom = header_->Options().Contains(hoVisible) ? static_cast<int>(header_->Height()) : 0;
}

// ---- Published properties ----

void TBaseDataTree::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  if (!IsLoading()) Invalidate();
}

void TBaseDataTree::SetBackgroundOffsetX(int Value) {
  if (backgroundOffsetX_ == Value) return;
  backgroundOffsetX_ = Value;
  Invalidate();
}

void TBaseDataTree::SetBackgroundOffsetY(int Value) {
  if (backgroundOffsetY_ == Value) return;
  backgroundOffsetY_ = Value;
  Invalidate();
}

void TBaseDataTree::SetBorderStyle(TFormBorderStyle Value) {
  if (borderStyle_ == Value) return;
  borderStyle_ = Value;
  // The border is part of the window's creation styles, so the window has to be made anew.
  RecreateWnd();
}

void TBaseDataTree::SetButtonFillMode(TDTButtonFillMode Value) {
  if (buttonFillMode_ == Value) return;
  buttonFillMode_ = Value;
  if (!IsLoading()) {
    // The fill mode is drawn into the button bitmaps, so they are made again before the repaint.
    PrepareBitmaps(true, false);
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseDataTree::SetButtonStyle(TDTButtonStyle Value) {
  if (buttonStyle_ == Value) return;
  buttonStyle_ = Value;
  if (!IsLoading()) {
    PrepareBitmaps(true, false);
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseDataTree::SetImages(TCustomImageList* Value) {
  if (images_ == Value) return;
  images_ = Value;
  if (!IsLoading()) Invalidate();
}

void TBaseDataTree::SetStateImages(TCustomImageList* Value) {
  if (stateImages_ == Value) return;
  stateImages_ = Value;
  if (HandleAllocated() && !IsLoading()) Invalidate();
}

void TBaseDataTree::SetIncrementalSearch(TDTIncrementalSearch Value) {
  if (incrementalSearch_ == Value) return;
  incrementalSearch_ = Value;
  // Switching the search off also drops the typed text and the timer, so nothing of the old search
  // carries over when it is switched on again.
  if (Value == isNone) {
    StopTimer(SearchTimer);
    searchBuffer_.clear();
    lastSearchNode_ = nullptr;
  }
}

void TBaseDataTree::SetIndent(uint32_t Value) {
  if (indent_ == Value) return;
  indent_ = Value;
  // Inside an update block nothing is done here, since EndUpdate refreshes the scroll bars and
  // repaints.
  if (!IsLoading() && updateCount_ == 0 && HandleAllocated()) {
    UpdateScrollBars(true);
    Invalidate();
  }
}

void TBaseDataTree::SetLineMode(TDTLineMode Value) {
  if (lineMode_ == Value) return;
  lineMode_ = Value;
  if (HandleAllocated() && !IsLoading()) Invalidate();
}

void TBaseDataTree::SetLineStyle(TDTLineStyle Value) {
  if (lineStyle_ == Value) return;
  lineStyle_ = Value;
  if (!IsLoading()) {
    PrepareLinePattern();
    if (HandleAllocated()) Invalidate();
  }
}

void TBaseDataTree::SetMargin(int Value) {
  if (margin_ == Value) return;
  margin_ = Value;
  if (HandleAllocated() && !IsLoading()) Invalidate();
}

void TBaseDataTree::SetSelectionCurveRadius(int Value) {
  if (selectionCurveRadius_ == Value) return;
  selectionCurveRadius_ = Value;
  if (HandleAllocated() && !IsLoading()) Invalidate();
}

void TBaseDataTree::SetNodeAlignment(TDTNodeAlignment Value) {
  if (nodeAlignment_ == Value) return;
  nodeAlignment_ = Value;
  if (HandleAllocated() && !componentState_.Contains(csReading)) Invalidate();
}

void TBaseDataTree::SetTextMargin(int Value) {
  if (textMargin_ == Value) return;
  textMargin_ = Value;
  TextMarginChanged();
  if (!IsLoading()) Invalidate();
}

void TBaseDataTree::SetColor(TColor Value) {
  if (color_ == Value) return;
  color_ = Value;
  TDataTreeColumns& columns = header_->Columns();
  // The columns are told even while loading; the bitmaps and the repaint are left out then.
  for (int i = 0; i < columns.Count(); ++i) columns[i].FollowTreeColor();
  if (IsLoading()) return;
  PrepareBitmaps(true, false);
  if (HandleAllocated()) Invalidate();
}

void TBaseDataTree::SetBiDiMode(TBiDiMode Value) {
  if (biDiMode_ == Value) return;
  biDiMode_ = Value;
  TDataTreeColumns& columns = header_->Columns();
  for (int i = 0; i < columns.Count(); ++i) columns[i].FollowTreeBiDiMode();
  RecreateWnd();
}

void TBaseDataTree::SetEnabled(bool Value) {
  if (enabled_ == Value) return;
  enabled_ = Value;
  Invalidate();
}

// Records the size without moving a window; TDataStringTree calls it with the size it measured.
void TBaseDataTree::SetBounds(int Width, int Height) {
  width_ = Width;
  height_ = Height;
}

// ---- Event dispatchers ----

void TBaseDataTree::DoInitNode(PDataNode Parent, PDataNode Node, TDataNodeInitStates& InitStates) {
  if (OnInitNode) OnInitNode(*this, Parent, Node, InitStates);
}

void TBaseDataTree::DoInitChildren(PDataNode Node, uint32_t& ChildCount) {
  if (OnInitChildren) OnInitChildren(*this, Node, ChildCount);
}

void TBaseDataTree::DoReset(PDataNode Node) {
  if (OnResetNode) OnResetNode(*this, Node);
}

int32_t TBaseDataTree::DoGetNodeDataSize() {
  // Without a handler the answer is zero.
  int32_t size = 0;
  if (OnGetNodeDataSize) OnGetNodeDataSize(*this, size);
  return size;
}

// Allowed unless the handler clears the flag. The other asking events, for collapsing, focus
// changes, moving and copying, work the same way.
bool TBaseDataTree::DoExpanding(PDataNode Node) {
  bool allowed = true;
  if (OnExpanding) OnExpanding(*this, Node, allowed);
  return allowed;
}

bool TBaseDataTree::DoCollapsing(PDataNode Node) {
  bool allowed = true;
  if (OnCollapsing) OnCollapsing(*this, Node, allowed);
  return allowed;
}

void TBaseDataTree::DoExpanded(PDataNode Node) {
  if (OnExpanded) OnExpanded(*this, Node);
}

void TBaseDataTree::DoCollapsed(PDataNode Node) {
  if (OnCollapsed) OnCollapsed(*this, Node);
}

// NodeHeight goes in and out: without a handler the caller's height stands.
void TBaseDataTree::DoMeasureItem(PDataNode Node, int& NodeHeight) {
  if (OnMeasureItem) OnMeasureItem(*this, Node, NodeHeight);
}

bool TBaseDataTree::DoFocusChanging(PDataNode OldNode, PDataNode NewNode, TColumnIndex OldColumn,
                                    TColumnIndex NewColumn) {
  bool allowed = true;
  if (OnFocusChanging) OnFocusChanging(*this, OldNode, NewNode, OldColumn, NewColumn, allowed);
  return allowed;
}

void TBaseDataTree::DoFocusChange(PDataNode Node, TColumnIndex Column) {
  if (OnFocusChanged) OnFocusChanged(*this, Node, Column);
}

int TBaseDataTree::DoCompare(PDataNode Node1, PDataNode Node2, TColumnIndex Column) {
  // Without a handler any two nodes compare as equal.
  int result = 0;
  if (OnCompareNodes) OnCompareNodes(*this, Node1, Node2, Column, result);
  return result;
}

bool TBaseDataTree::DoNodeMoving(PDataNode Node, PDataNode Target) {
  bool allowed = true;
  if (OnNodeMoving) OnNodeMoving(*this, Node, Target, allowed);
  return allowed;
}

void TBaseDataTree::DoNodeMoved(PDataNode Node) {
  if (OnNodeMoved) OnNodeMoved(*this, Node);
}

bool TBaseDataTree::DoNodeCopying(PDataNode Node, PDataNode Target) {
  bool allowed = true;
  if (OnNodeCopying) OnNodeCopying(*this, Node, Target, allowed);
  return allowed;
}

void TBaseDataTree::DoNodeCopied(PDataNode Node) {
  if (OnNodeCopied) OnNodeCopied(*this, Node);
}

// Answers whether the handler read anything, judged by the stream position: 120 before and 136
// after gives true, no handler or no reading gives false.
bool TBaseDataTree::DoLoadUserData(PDataNode Node, TStream& Stream) {
  int64_t before = Stream.Position();
  if (OnLoadNode) OnLoadNode(*this, Node, Stream);
  return Stream.Position() != before;
}

void TBaseDataTree::DoSaveUserData(PDataNode Node, TStream& Stream) {
  if (OnSaveNode) OnSaveNode(*this, Node, Stream);
}

}  // namespace qym::tree
