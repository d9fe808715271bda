// Drag and drop and the clipboard, the tree's side: the drag of the
// selection, the drop target's rules (the node and the drop mode under the
// mouse, the effect, auto-scroll and auto-expand while dragging), the nodes
// a transfer carries and what a paste or drop does with them. The
// platform's objects (the data object, the drag loop, the clipboard) are
// the window part's; the core decides.
#include <algorithm>
#include <unordered_set>

#include "controls/dragdrop/drag_effects.h"
#include "controls/tree/base_data_tree.h"

namespace qym::tree {

using dragdrop::kDropEffectCopy;
using dragdrop::kDropEffectLink;
using dragdrop::kDropEffectMove;
using dragdrop::kDropEffectNone;
using dragdrop::kDropEffectScroll;

TShiftState ShiftOfKeyState(uint32_t KeyState) {
  TShiftState shift;
  if (KeyState & kKeyShift) shift.Include(ssShift);
  if (KeyState & kKeyControl) shift.Include(ssCtrl);
  if (KeyState & kKeyAlt) shift.Include(ssAlt);
  if (KeyState & kKeyLeftButton) shift.Include(ssLeft);
  if (KeyState & kKeyRightButton) shift.Include(ssRight);
  if (KeyState & kKeyMiddleButton) shift.Include(ssMiddle);
  return shift;
}

bool TBaseDataTree::Dragging() const {
  return states_.Contains(tsOLEDragPending) || states_.Contains(tsOLEDragging) || states_.Contains(tsVCLDragging) ||
         states_.Contains(tsVCLDragPending);
}

// ---- The drag of the selection ----

void TBaseDataTree::DoStartDrag() {
  if (OnStartDrag) OnStartDrag(*this);
}

void TBaseDataTree::DoEndDrag(int X, int Y) {
  if (OnEndDrag) OnEndDrag(*this, X, Y);
}

void TBaseDataTree::DoDragging(TPoint P) {
  DoCancelEdit();
  if (hotNode_) {
    InvalidateNode(hotNode_);
    hotNode_ = nullptr;
  }
  if (focusedNode_ && !(focusedNode_->States & vsSelected)) {
    AddToSelection(focusedNode_);
    InvalidateNode(focusedNode_);
  }
  UpdateWindow();
  dragSelection_ = GetSortedSelection(true);
  dragMovedByTarget_ = false;
  DoStateChange({tsOLEDragging}, {tsClearPending, tsOLEDragPending});
  uint32_t effect = kDropEffectNone;
  try {
    DoStartDrag();
    uint32_t allowed = 0;
    if (dragOperations_.Contains(doCopy)) allowed |= kDropEffectCopy;
    if (dragOperations_.Contains(doMove)) allowed |= kDropEffectMove;
    if (dragOperations_.Contains(doLink)) allowed |= kDropEffectLink;
    if (allowed == 0) allowed = kDropEffectCopy | kDropEffectMove | kDropEffectLink;
    dropMode_ = dmOnNode;
    effect = RunDragLoop(P, allowed);
  } catch (...) {
    dragSelection_.clear();
    DoStateChange({}, {tsOLEDragging});
    throw;
  }
  // A move out of the tree leaves the dragged nodes behind for the source to
  // remove. A target that moved them itself (a drop into this very tree)
  // has them in their new place: they stay. So do nodes that went while the
  // drag ran.
  if (effect == kDropEffectMove && AutoOptions().Contains(toAutoDeleteMovedNodes) && !dragMovedByTarget_ &&
      !dragSelection_.empty()) {
    std::unordered_set<PDataNode> dragged(dragSelection_.begin(), dragSelection_.end());
    std::vector<PDataNode> alive;
    for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
      if (dragged.count(n)) alive.push_back(n);
    BeginUpdate();
    try {
      // Deepest last in tree order: deleting from the end never meets a
      // node whose ancestor went before it (the set holds no descendants).
      for (auto it = alive.rbegin(); it != alive.rend(); ++it) DeleteNode(*it, true);
    } catch (...) {
      EndUpdate();
      dragSelection_.clear();
      DoStateChange({}, {tsOLEDragging});
      throw;
    }
    EndUpdate();
  }
  dragSelection_.clear();
  dragMovedByTarget_ = false;
  DoStateChange({}, {tsOLEDragging});
}

// ---- The drop target ----

uint32_t TBaseDataTree::ProposeDropEffect(TBaseDataTree* Source, TShiftState Shift, TPoint, uint32_t AllowedEffects) {
  uint32_t base = AllowedEffects;
  if (Source == this && (AllowedEffects & kDropEffectMove))
    base = kDropEffectMove;
  else if (AllowedEffects & kDropEffectCopy)
    base = kDropEffectCopy;
  auto allowedOr = [&](uint32_t effect) { return (AllowedEffects & effect) ? effect : base; };
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  if (ctrl && shift) return allowedOr(kDropEffectLink);
  if (ctrl) return allowedOr(kDropEffectCopy);
  if (shift) return allowedOr(kDropEffectMove);
  if (Shift.Contains(ssAlt)) return allowedOr(kDropEffectLink);
  return base;
}

TDTDropMode TBaseDataTree::DropModeAt(const THitInfo& Hit, TPoint ClientPt) {
  if (!Hit.HitNode) return dmNowhere;
  const THitPositions p = Hit.HitPositions;
  const bool onContent = p.Contains(hpOnLabel) || p.Contains(hpOnNormalImage) || p.Contains(hpOnStateImage);
  if (onContent || !PaintOptions().Contains(toShowDropmark)) return dmOnNode;
  const TRect row = GetDisplayRect(Hit.HitNode, NoColumn, false);
  return ClientPt.Y < (row.Top + row.Bottom) / 2 ? dmAbove : dmBelow;
}

bool TBaseDataTree::DoDragOver(TBaseDataTree* Source, TShiftState Shift, TDragState State, TPoint Pt,
                               TDTDropMode Mode, uint32_t& Effect) {
  bool accept = false;
  if (OnDragOver) OnDragOver(*this, Source, Shift, State, Pt, Mode, Effect, accept);
  return accept;
}

void TBaseDataTree::DoDragDrop(TBaseDataTree* Source, IDataObject* DataObject, const std::vector<uint16_t>& Formats,
                               TShiftState Shift, TPoint Pt, uint32_t& Effect, TDTDropMode Mode) {
  if (OnDragDrop) OnDragDrop(*this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

namespace {

// The drag's keys and buttons, with the buttons the tree itself holds down.
TShiftState DragShift(uint32_t keyState, TDataTreeStates states) {
  TShiftState shift = ShiftOfKeyState(keyState);
  if (states.Contains(tsLeftButtonDown)) shift.Include(ssLeft);
  if (states.Contains(tsMiddleButtonDown)) shift.Include(ssMiddle);
  if (states.Contains(tsRightButtonDown)) shift.Include(ssRight);
  return shift;
}

}  // namespace

bool TBaseDataTree::DragEnter(TBaseDataTree* Source, uint32_t KeyState, TPoint Pt, uint32_t& Effect) {
  try {
    dragTargetActive_ = true;
    dropSource_ = Source;
    scrollStartKnown_ = false;
    const TShiftState shift = DragShift(KeyState, states_);
    const TPoint client = ScreenToClient(Pt);
    Effect = ProposeDropEffect(Source, shift, client, Effect);
    if (DoDragOver(Source, shift, dsDragEnter, client, dropMode_, Effect)) {
      THitInfo hit;
      GetHitTestInfoAt(client.X, client.Y, true, hit);
      dropTargetNode_ = hit.HitNode;
      dropMode_ = DropModeAt(hit, client);
      if (dropTargetNode_) InvalidateNode(dropTargetNode_);
    } else {
      Effect = kDropEffectNone;
    }
    // The source's own picture follows the mouse over this tree. (It is
    // shown whatever helper the system offers: a picture handed to the
    // system's helper is not the tree's own, and shows nothing here.)
    if (Source) Source->ShowOwnDragImage(true);
    return true;
  } catch (...) {
    return false;
  }
}

bool TBaseDataTree::DragOver(TBaseDataTree* Source, uint32_t KeyState, TDragState State, TPoint Pt,
                             uint32_t& Effect) {
  try {
    // A source whose own picture floats over this tree: the client area is
    // repainted around it instead of being scrolled under it.
    const bool floating = Source && Source->OwnDragImageVisible();
    const TPoint client = ScreenToClient(Pt);
    const TRect clientRect{0, 0, ClientWidth(), ClientHeight()};
    bool scrolled = false;
    const TScrollDirections directions = DetermineScrollDirections(client.X, client.Y);
    if (!directions.Empty()) {
      int deltaX = 0, deltaY = 0;
      const int lineY = std::min<int>(ScrollBarOptions().VerticalIncrement(), ClientHeight());
      const int lineX = ScrollBarOptions().HorizontalIncrement();
      if (directions.Contains(sdUp) && offsetY_ != 0) deltaY = lineY;
      if (directions.Contains(sdDown) && offsetY_ != ClientHeight() - rangeY_) deltaY = -lineY;
      if (directions.Contains(sdLeft) && offsetX_ != 0) deltaX = lineX;
      if (directions.Contains(sdRight) && offsetX_ != ClientWidth() - rangeX_) deltaX = -lineX;
      if (deltaX || deltaY) {
        const TScrollUpdateOptions options =
            floating ? TScrollUpdateOptions{suUpdateScrollBars} : DefaultScrollUpdateFlags;
        scrolled = DoSetOffsetXY({offsetX_ + deltaX, offsetY_ + deltaY}, options);
      }
    }
    const TShiftState shift = DragShift(KeyState, states_);
    THitInfo hit;
    GetHitTestInfoAt(client.X, client.Y, true, hit);
    if (MiscOptions().Contains(toReportMode)) {
      const THitPositions p = hit.HitPositions;
      const bool content = p.Contains(hpOnLabel) || p.Contains(hpOnNormalImage) || p.Contains(hpOnStateImage);
      if (hit.HitColumn != header_->MainColumn() || !content) hit.HitNode = nullptr;
    }
    const TDTDropMode mode = DropModeAt(hit, client);
    auto repaint = [&](const TRect& r) {
      if (r.IsEmpty()) return;
      if (floating)
        UpdateWindowAndDragImage(*Source, r, false, true);
      else
        InvalidateRect(&r);
    };
    if (hit.HitNode != dropTargetNode_ || mode != dropMode_) {
      dropMode_ = mode;
      if (hit.HitNode == dropTargetNode_) {
        repaint(scrolled ? clientRect : GetDisplayRect(dropTargetNode_, NoColumn, false));
      } else {
        StopTimer(ExpandTimer);
        const TRect before = dropTargetNode_ ? GetDisplayRect(dropTargetNode_, NoColumn, false) : TRect{};
        dropTargetNode_ = hit.HitNode;
        if (focusedColumn_ == NoColumn) focusedColumn_ = header_->MainColumn();
        const TRect after = dropTargetNode_ ? GetDisplayRect(dropTargetNode_, NoColumn, false) : TRect{};
        repaint(scrolled ? clientRect : UnionRects(before, after));
        if (dropTargetNode_ && AutoOptions().Contains(toAutoDropExpand) &&
            ((dropTargetNode_->States & vsHasChildren) || dropTargetNode_->ChildCount > 0))
          SetTimer(ExpandTimer, autoExpandDelay_);
      }
    } else if (scrolled && floating) {
      repaint(clientRect);
    }
    UpdateWindow();
    if (Source && Source->OwnDragImageWillMove(Pt)) Source->MoveOwnDragImage(Pt);
    Effect = ProposeDropEffect(Source, shift, client, Effect);
    if (!DoDragOver(Source, shift, State, client, dropMode_, Effect)) Effect = kDropEffectNone;
    if (scrolled) Effect |= kDropEffectScroll;
    return true;
  } catch (...) {
    return false;
  }
}

void TBaseDataTree::DragLeave(TBaseDataTree* Source) {
  StopTimer(ExpandTimer);
  if (Source) Source->ShowOwnDragImage(false);
  if (dropTargetNode_) InvalidateNode(dropTargetNode_);
  dropTargetNode_ = nullptr;
  UpdateWindow();
  uint32_t effect = kDropEffectNone;
  DoDragOver(nullptr, {}, dsDragLeave, {0, 0}, dropMode_, effect);
  dragTargetActive_ = false;
  dropSource_ = nullptr;
}

bool TBaseDataTree::BeginDrop(TBaseDataTree* Source, uint32_t KeyState, TPoint Pt, uint32_t& Effect,
                              TShiftState& Shift, TPoint& ClientPt) {
  StopTimer(ExpandTimer);
  StopTimer(ScrollTimer);
  DoStateChange({}, {tsScrolling, tsScrollPending});
  if (!DragOver(Source, KeyState, dsDragMove, Pt, Effect)) return false;
  if ((Effect & ~kDropEffectScroll) == kDropEffectNone) return false;
  Shift = DragShift(KeyState, states_);
  ClientPt = ScreenToClient(Pt);
  return true;
}

void TBaseDataTree::EndDrop() {
  if (dropTargetNode_) InvalidateNode(dropTargetNode_);
  dropTargetNode_ = nullptr;
  dragTargetActive_ = false;
  dropSource_ = nullptr;
}

void TBaseDataTree::ExpandTimerExpired() {
  StopTimer(ExpandTimer);
  PDataNode node = dropTargetNode_;
  if (!node || (node->States & vsExpanded)) return;
  if (!(node->States & vsHasChildren) && node->ChildCount == 0) return;
  TBaseDataTree* source = dropSource_;
  const bool picture = source && source->OwnDragImageVisible();
  if (picture) source->ShowOwnDragImage(false);
  ToggleNode(node);
  UpdateWindow();
  if (picture) source->ShowOwnDragImage(true);
}

// ---- What a transfer carries ----

std::vector<PDataNode> TBaseDataTree::GetSortedCutCopySet(bool Resolved) {
  if (!states_.Contains(tsCutPending) && !states_.Contains(tsCopyPending)) return {};
  return NodesWithState(vsCutOrCopy, Resolved);
}

std::string TBaseDataTree::TransferNodeChunks(bool ForClipboard) {
  const std::vector<PDataNode> nodes =
      ForClipboard ? GetSortedCutCopySet(true) : (dragSelection_.empty() ? GetSortedSelection(true) : dragSelection_);
  TMemoryStream stream;
  for (PDataNode node : nodes) WriteNode(stream, node);
  return std::string(stream.View());
}

void TBaseDataTree::MoveTransferredNodes(TBaseDataTree& Source, PDataNode TargetNode, TDTNodeAttachMode Mode) {
  PDataNode target = Resolve(TargetNode);
  if (target == root_) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  std::vector<PDataNode> nodes = Source.states_.Contains(tsOLEDragging) ? Source.dragSelection_
                                                                         : Source.GetSortedCutCopySet(true);
  // Inserted right after the target or as its first child, each node lands
  // before the one moved earlier: taken last to first, they keep their order.
  if (Mode == amInsertAfter || Mode == amAddChildFirst) std::reverse(nodes.begin(), nodes.end());
  BeginUpdate();
  try {
    for (PDataNode node : nodes) {
      if (node == target || (target != root_ && HasAsParent(target, node))) continue;
      Source.MoveTo(node, Outside(target), Mode, false);
      if (Source.states_.Contains(tsOLEDragging)) Source.dragMovedByTarget_ = true;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseDataTree::FinishPasteFrom(TBaseDataTree* Source) {
  if (!Source) return;
  if (Source == this) {
    CancelCutOrCopy();
    DoStateChange({}, {tsCutPending, tsCopyPending});
    Invalidate();
    return;
  }
  if (!Source->states_.Contains(tsCutPending)) return;
  // The cut nodes left in the other tree go (those moved here are no
  // longer marked there).
  std::vector<PDataNode> cut = Source->GetSortedCutCopySet(true);
  Source->BeginUpdate();
  try {
    for (auto it = cut.rbegin(); it != cut.rend(); ++it) Source->DeleteNode(*it, true);
  } catch (...) {
    Source->EndUpdate();
    throw;
  }
  Source->EndUpdate();
  Source->DoStateChange({}, {tsCutPending});
}

void TBaseDataTree::NoteCutOrCopy(bool Cut) {
  CancelCutOrCopy();  // an earlier cut or copy is over
  MarkCutCopyNodes();
  if (Cut)
    DoStateChange({tsCutPending}, {tsCopyPending});
  else
    DoStateChange({tsCopyPending}, {tsCutPending});
  Invalidate();
}

}  // namespace qym::tree
