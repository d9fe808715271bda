// The tree's mouse: hit testing, the click rules of single and multiple
// selection, toggling, the rubber band, hot tracking, the cursor and the
// popup menus asked of the application.
#include <algorithm>
#include <cstdlib>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

namespace {

// Translates a button into the tree state that marks it as held. For any other button it returns
// false and leaves the state argument untouched.
bool ButtonState(TMouseButton button, TDataTreeState& state) {
  switch (button) {
    case mbLeft:
      state = tsLeftButtonDown;
      return true;
    case mbRight:
      state = tsRightButtonDown;
      return true;
    case mbMiddle:
      state = tsMiddleButtonDown;
      return true;
  }
  return false;
}

// The header counts as busy as long as its state set holds anything at all; right and middle
// clicks are then ignored by the tree.
bool HeaderBusy(const TDTHeader& header) { return !header.States().Empty(); }

}  // namespace

// ---- Hit testing ----

void TBaseDataTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo) {
  // The test narrows down step by step: outside the area, then node, column, and finally the zones
  // of the cell from its leading edge inwards. Each zone that matches returns at once, so the
  // order of the checks below is the order of the zones on screen.
  HitInfo = THitInfo{};
  const int width = std::max(ClientWidth(), rangeX_);
  const int height = std::max(ClientHeight(), rangeY_);
  // The horizontal and vertical tests are independent, so one point can be both left of and above
  // the client area. Both use the coordinates as passed in, before any scroll offset is taken off.
  if (X < 0)
    HitInfo.HitPositions = HitInfo.HitPositions + hpLeftOfClient;
  else if (X > width)
    HitInfo.HitPositions = HitInfo.HitPositions + hpRightOfClient;
  if (Y < 0)
    HitInfo.HitPositions = HitInfo.HitPositions + hpAbove;
  else if (Y > height)
    HitInfo.HitPositions = HitInfo.HitPositions + hpBelow;
  // Turns client coordinates into tree coordinates. With offsetY_ at -100, a click at Y 20 becomes
  // 120. Points over the fixed columns keep their X, because those columns do not move with
  // horizontal scrolling.
  if (Relative) {
    if (X >= header_->Columns().FixedColumnsWidth()) X -= offsetX_;
    Y -= offsetY_;
  }
  if (!HitInfo.HitPositions.Empty()) return;

  int nodeTop = 0;
  HitInfo.HitNode = GetNodeAt(X, Y, false, nodeTop);
  if (!HitInfo.HitNode) {
    HitInfo.HitPositions = HitInfo.HitPositions + hpNowhere;
    return;
  }
  // The flags and check type of the node are read below, so it has to be initialized before that.
  EnsureInitialized(HitInfo.HitNode);
  PDataNode node = HitInfo.HitNode;

  TDataTreeColumns& columns = header_->Columns();
  int cellLeft = 0, cellRight = std::max(ClientWidth(), rangeX_);
  TAlignment alignment = alignment_;
  bool rtl = biDiMode_ != bdLeftToRight;
  if (columns.Count() > 0) {
    HitInfo.HitColumn = columns.ColumnAndBoundsAt(X, 0, cellLeft, cellRight, false);
    if (AutoOptions().Contains(toAutoSpanColumns)) {
      // An empty cell belongs to the nearest filled column on its left, whose text may run across
      // it. If no visible column is left to step to, the walk stops and the leftmost one takes the
      // hit although it is empty.
      while (HitInfo.HitColumn >= 0 && ColumnIsEmpty(node, HitInfo.HitColumn)) {
        const TColumnIndex previous = columns.PreviousVisibleColumn(HitInfo.HitColumn);
        if (previous < 0) break;
        HitInfo.HitColumn = previous;
        cellLeft -= columns[previous].Width();
      }
      if (HitInfo.HitColumn >= 0) {
        for (TColumnIndex next = columns.NextVisibleColumn(HitInfo.HitColumn);
             next >= 0 && ColumnIsEmpty(node, next); next = columns.NextVisibleColumn(next))
          cellRight += columns[next].Width();
      }
    }
    if (HitInfo.HitColumn >= 0) {
      alignment = columns[HitInfo.HitColumn].Alignment();
      rtl = columns[HitInfo.HitColumn].BiDiMode() != bdLeftToRight;
    }
  }
  // The point is on a row but beside all columns. HitNode stays set here, so callers have to look
  // at the positions and not only at the node.
  if (HitInfo.HitColumn == InvalidColumn) {
    HitInfo.HitPositions = HitInfo.HitPositions + hpNowhere;
    return;
  }
  // From here on every result contains hpOnItem; the more exact zones are added to it. A caller
  // that tests for hpOnItem therefore accepts any place within the cell.
  HitInfo.HitPositions = THitPositions{hpOnItem};
  const int cellWidth = cellRight - cellLeft;
  int x = X - cellLeft;
  if (rtl) {
    // Everything is measured from the cell's right edge.
    x = cellWidth - x;
    // The coordinate is mirrored now, so the alignment must be swapped as well; otherwise the
    // label test at the end would look for the text on the wrong side.
    if (alignment == taLeftJustify)
      alignment = taRightJustify;
    else if (alignment == taRightJustify)
      alignment = taLeftJustify;
  }
  const bool mainColumn = HitInfo.HitColumn == NoColumn || HitInfo.HitColumn == header_->MainColumn();
  int indentation = 0;
  if (mainColumn) {
    // One indent for each ancestor below the hidden root, so top-level nodes get none unless
    // toShowRoot adds one. With indent_ 18, a node two levels down and toShowRoot set, this gives
    // 2 * 18 + 18 = 54.
    for (PDataNode p = node->Parent; p != root_; p = p->Parent) indentation += static_cast<int>(indent_);
    if (PaintOptions().Contains(toShowRoot)) indentation += static_cast<int>(indent_);
  }
  if (x < indentation) {
    // The button takes the last indent before the content: with an indentation of 54 and indent_
    // 18 that is x from 36 to 53. Further left, or on a node without children, the hit remains a
    // bare hpOnItem.
    if (PaintOptions().Contains(toShowButtons) && (node->States & vsHasChildren) &&
        x >= indentation - static_cast<int>(indent_))
      HitInfo.HitPositions = HitInfo.HitPositions + hpOnButton;
    return;
  }
  // In report mode the cells beside the main column have no label zone, so a click there does not
  // count as a click on the text.
  if (!mainColumn && MiscOptions().Contains(toReportMode)) return;
  int offset = indentation + margin_;
  // offset is the right end of the zone being tested and grows with each one. With indentation 54,
  // margin 4 and a check image 16 wide it becomes 54 + 4 + 16 + 2 = 76, so the margin and the gap
  // of 2 also count as check box.
  if (mainColumn && MiscOptions().Contains(toCheckSupport) && checkImages_ && node->CheckType != ctNone) {
    offset += checkImages_->Width() + 2;
    if (x < offset) {
      HitInfo.HitPositions = HitInfo.HitPositions + hpOnCheckBox;
      return;
    }
  }
  if (stateImages_ && HasImage(node, ikState, HitInfo.HitColumn)) {
    offset += stateImages_->Width() + 2;
    if (x < offset) {
      HitInfo.HitPositions = HitInfo.HitPositions + hpOnStateImage;
      return;
    }
  } else if (images_ && HasImage(node, ikNormal, HitInfo.HitColumn)) {
    offset += images_->Width() + 2;
    if (x < offset) {
      HitInfo.HitPositions = HitInfo.HitPositions + hpOnNormalImage;
      return;
    }
  }
  const int nodeWidth = DoGetNodeWidth(node, HitInfo.HitColumn, nullptr);
  // Only if the text is narrower than the room left, or just fits, can there be space beside it.
  // Text that is too wide fills the cell, and the hit is on the label whatever the alignment.
  const int free = cellWidth - offset;
  THitPosition where = hpOnLabel;
  if (free >= nodeWidth) {
    switch (alignment) {
      case taLeftJustify:
        where = x < offset + nodeWidth ? hpOnLabel : hpRightOfLabel;
        break;
      case taRightJustify:
        where = x < cellWidth - nodeWidth ? hpLeftOfLabel : hpOnLabel;
        break;
      case taCenter: {
        // Centres the text between offset and the cell's end. With a cell 200 wide, offset 40 and
        // text 60 wide, textLeft is (200 + 40 - 60) / 2 = 90, and x from 90 to 149 is on the
        // label.
        const int textLeft = (cellWidth + offset - nodeWidth) / 2;
        where = x < textLeft ? hpLeftOfLabel : x < textLeft + nodeWidth ? hpOnLabel : hpRightOfLabel;
        break;
      }
    }
  }
  HitInfo.HitPositions = HitInfo.HitPositions + where;
}

// ---- Messages ----

void TBaseDataTree::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TDataTreeState buttonState{};
  ButtonState(Button, buttonState);
  // The button is recorded before any of the returns below, and MouseUp takes it back before its
  // own returns, so presses the tree ignores do not leave a button marked as held.
  DoStateChange({buttonState});
  if (Button != mbLeft && HeaderBusy(*header_)) return;
  if (Button == mbRight && !SelectionOptions().Contains(toRightClickSelect)) return;
  if (Button == mbMiddle && !SelectionOptions().Contains(toMiddleClickSelect)) return;
  THitInfo hit;
  GetHitTestInfoAt(X, Y, true, hit);
  // Kept in client coordinates and set before HandleMouseDown, which reads it for the popup menu
  // query and the start of the rubber band. MouseMove later measures the drag distance from it.
  lastClickPos_ = {X, Y};
  HandleMouseDown(Button, Shift, hit);
}

void TBaseDataTree::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TDataTreeState buttonState{};
  ButtonState(Button, buttonState);
  DoStateChange({}, {buttonState});
  if (Button == mbRight) {
    DoStateChange({}, {tsPopupMenuShown});
    if (HeaderBusy(*header_)) return;
    CancelHint();
    // A popup menu assigned to the tree ends a rubber band begun with the right button, and the
    // repaint removes its frame.
    if ((states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting)) && popupMenu_) {
      DoStateChange({}, {tsDrawSelPending, tsDrawSelecting});
      Invalidate();
    }
    // The release asks for the context menu before the tree handles it: a
    // selection change waiting for the release is dropped, so a right click
    // on one of several selected nodes keeps them all for the menu.
    ContextMenuRequested();
    THitInfo hit;
    GetHitTestInfoAt(X, Y, true, hit);
    // Without toRightClickSelect the press was not handled either, so only the menu part of the
    // release applies.
    if (SelectionOptions().Contains(toRightClickSelect)) HandleMouseUp(Button, Shift, hit);
    // The application is asked through OnGetPopupMenu only when the tree has no menu of its own
    // assigned.
    if (!popupMenu_) DoPopupMenu(hit.HitNode, hit.HitColumn, {X, Y});
    return;
  }
  if (Button == mbMiddle) {
    if (HeaderBusy(*header_) || !SelectionOptions().Contains(toMiddleClickSelect)) return;
  }
  THitInfo hit;
  GetHitTestInfoAt(X, Y, true, hit);
  HandleMouseUp(Button, Shift, hit);
}

void TBaseDataTree::MouseDblClick(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbRight && !SelectionOptions().Contains(toRightClickSelect)) return;
  if (Button == mbMiddle && !SelectionOptions().Contains(toMiddleClickSelect)) return;
  THitInfo hit;
  GetHitTestInfoAt(X, Y, true, hit);
  HandleMouseDblClick(Button, Shift, hit);
}

// Drops whatever a press left waiting for its release or for the edit timer, so nothing changes
// selection or starts editing under the menu. The result is false while a menu is already marked
// as shown.
bool TBaseDataTree::ContextMenuRequested() {
  DoStateChange({}, {tsClearPending, tsEditPending, tsOLEDragPending, tsVCLDragPending});
  StopTimer(EditTimer);
  return !states_.Contains(tsPopupMenuShown);
}

// ---- Press ----

void TBaseDataTree::HandleMouseDown(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo) {
  // A click during wheel panning or scrolling just ends that mode; it neither selects nor focuses
  // anything.
  if (states_.Contains(tsWheelPanning) || states_.Contains(tsWheelScrolling)) {
    StopWheelPanning();
    return;
  }
  if (states_.Contains(tsEditPending)) {
    StopTimer(EditTimer);
    DoStateChange({}, {tsEditPending});
  }
  // If the running edit refuses to end, the whole click is dropped and the focus stays where it
  // is.
  if (states_.Contains(tsEditing) && !DoEndEdit()) return;
  if (!Focused()) TakeFocus();
  // Remembered for the release, where OnColumnClick fires only if the button comes up over the
  // same column.
  header_->Columns().ClickedIndex = HitInfo.HitColumn;

  const TDTSelectionOptions selection = SelectionOptions();
  const TDTMiscOptions misc = MiscOptions();
  const bool multi = selection.Contains(toMultiSelect);
  const bool fullRowDrag = misc.Contains(toFullRowDrag);
  TColumnIndex newColumn;
  bool columnChanged;
  if (HitInfo.HitPositions.Contains(hpOnLabel) || selection.Contains(toFullRowSelect) ||
      misc.Contains(toGridExtensions)) {
    newColumn = HitInfo.HitColumn;
    if (newColumn == header_->MainColumn() && !selection.Contains(toExtendedFocus)) newColumn = focusedColumn_;
    columnChanged = newColumn != focusedColumn_;
  } else {
    // Clicks beside the label leave the focused column alone unless full row selection or grid
    // extensions make the whole cell count.
    newColumn = focusedColumn_;
    columnChanged = false;
  }
  const bool nodeChanged = HitInfo.HitNode != focusedNode_;

  // Mouse buttons and other flags are masked out, then Alt is split off. Alt alone thus leaves
  // shift empty, but it also switches off label and cell hits, so an Alt click reaches none of the
  // steps that need isAnyHit.
  TShiftState shift = Shift * TShiftState{ssShift, ssAlt, ssCtrl};
  const bool altPressed = shift.Contains(ssAlt);
  shift = shift - ssAlt;
  const bool isLabelHit =
      !altPressed && (HitInfo.HitPositions.Contains(hpOnLabel) || HitInfo.HitPositions.Contains(hpOnNormalImage));
  const bool isCellHit = !altPressed && !isLabelHit && HitInfo.HitNode &&
                         !HitInfo.HitPositions.Contains(hpOnButton) && !HitInfo.HitPositions.Contains(hpOnCheckBox) &&
                         (selection.Contains(toFullRowSelect) || misc.Contains(toGridExtensions));
  const bool isAnyHit = isLabelHit || isCellHit;
  // HitNode may be read without a null check: the hit test sets hpOnLabel and hpOnNormalImage only
  // after it found a node, and isCellHit tests for one itself.
  const bool nodeSelected = isAnyHit && (HitInfo.HitNode->States & vsSelected);
  const bool shiftEmpty = shift.Empty();

  bool autoDrag = (dragMode_ == dmAutomatic || states_.Contains(tsOLEDragPending) ||
                   states_.Contains(tsOLEDragging)) &&
                  (!isCellHit || fullRowDrag);
  // In manual mode the application decides, and its answer replaces the value computed above.
  // Without a handler, allowed stays false and no drag starts from here.
  if (dragMode_ == dmManual && HitInfo.HitNode) {
    bool allowed = false;
    if (OnDragAllowed) OnDragAllowed(*this, HitInfo.HitNode, newColumn, allowed);
    autoDrag = allowed && (!isCellHit || fullRowDrag);
  }

  // Buttons and check boxes are dealt with before selection and focus, so using them leaves both
  // as they were.
  if (HitInfo.HitPositions.Contains(hpOnButton) && HitInfo.HitNode && (HitInfo.HitNode->States & vsHasChildren)) {
    ToggleNode(HitInfo.HitNode);
    return;
  }
  if (HitInfo.HitPositions.Contains(hpOnCheckBox)) {
    if (StartPendingCheck(HitInfo.HitNode, tsMouseCheckPending)) InvalidateNode(HitInfo.HitNode);
    return;
  }

  if ((root_->ChildCount > 0 && shiftEmpty) || selectionCount_ == 0) {
    PDataNode levelNode = HitInfo.HitNode ? HitInfo.HitNode : GetLastVisible();
    if (levelNode) lastSelectionLevel_ = static_cast<int32_t>(GetNodeLevel(levelNode));
  }
  // The pressed node is part of the selection and might be the start of a drag, so clearing now
  // would lose the other nodes to be dragged. The clearing waits for HandleMouseUp, which knows
  // that it was just a click.
  if (multi && shiftEmpty && isAnyHit && autoDrag && nodeSelected) DoStateChange({tsClearPending});

  // Asks for a menu only to learn whether there is one; the release asks again through
  // DoPopupMenu. A handler of OnGetPopupMenu can thus run on both press and release of one right
  // click.
  const bool rightWithMenu = Button == mbRight && isAnyHit &&
                             (popupMenu_ || DoGetPopupMenu(HitInfo.HitNode, HitInfo.HitColumn, lastClickPos_));
  // Two cases clear at once: a plain press beside any hit in a multi-select tree, and a press on a
  // node that needs no waiting. A selected node waits if it may be dragged or has a menu. Ctrl or
  // Shift in a multi-select tree prevents clearing, since HandleClickSelection then works with the
  // existing selection.
  const bool clearNow =
      (!isAnyHit && !fullRowDrag && multi && shiftEmpty) ||
      (isAnyHit && (!nodeSelected || (nodeSelected && !autoDrag && !rightWithMenu)) && (shiftEmpty || !multi));
  if (clearNow) {
    // Within one press both cannot apply: tsClearPending needs a hit on a selected node with
    // autoDrag, while clearNow for a selected node needs autoDrag to be off.
    TreeAssert(!states_.Contains(tsClearPending), "Pending and direct clearance are mutual exclusive!");
    const bool mainColumnAlt =
        altPressed && HitInfo.HitNode && (HitInfo.HitColumn == NoColumn || HitInfo.HitColumn == header_->MainColumn());
    if (nodeSelected || mainColumnAlt) {
      // The node stays selected, every other one goes.
      PDataNode keep = HitInfo.HitNode;
      // Read before the selection is emptied, because afterwards the count no longer tells whether
      // other nodes were in it.
      const bool several = selectionCount_ > 1;
      InternalClearSelection();
      InternalAddToSelection(keep, true);
      if (several) {
        Invalidate();
        DoChange(nullptr);
      } else {
        InvalidateNode(keep);
      }
    } else {
      ClearSelection();
    }
  }

  // Click-and-wait editing belongs to trees whose options make nodes
  // editable; a tree that lets its OnEditing allow edits alone is renamed
  // by F2 only.
  if (Focused() && misc.Contains(toEditable) && (HitInfo.HitPositions.Contains(hpOnLabel) ||
                    (misc.Contains(toGridExtensions) && HitInfo.HitPositions.Contains(hpOnItem))) &&
      nodeSelected && !columnChanged && shiftEmpty)
    DoStateChange({tsEditPending});

  // A press off the label may grow into a rubber band. The capture keeps the moves coming when the
  // mouse leaves the window, and MouseMove decides by the distance whether the band really starts.
  if (!selection.Contains(toDisableDrawSelection) && !isLabelHit && !fullRowDrag && multi) {
    SetMouseCapture(true);
    DoStateChange({tsDrawSelPending});
    drawSelShiftState_ = shift;
    // The band is held in tree coordinates, so its start stays on the same content when the tree
    // scrolls. A press at client Y 20 with offsetY_ -100 starts at 120.
    const TPoint p{lastClickPos_.X - offsetX_, lastClickPos_.Y - offsetY_};
    selectRect_ = {p.X, p.Y, p.X, p.Y};
    // All zero means that no band was drawn yet; CollectSelectedNodes takes it as a rectangle with
    // no nodes inside.
    oldSelectRect_ = {};
    // Off any cell there is nothing to focus or select. On a cell the press goes on as a normal
    // click while the band stays pending.
    if (!isCellHit) return;
  }

  // DoFocusChanging can refuse, and then focus, range anchor and selection are not touched by this
  // block.
  if (isAnyHit && DoFocusChanging(focusedNode_, HitInfo.HitNode, focusedColumn_, newColumn)) {
    if (columnChanged) {
      InvalidateColumn(focusedColumn_);
      InvalidateColumn(newColumn);
      focusedColumn_ = newColumn;
    }
    PDataNode lastFocused = focusedNode_;
    if (nodeChanged || columnChanged) DoFocusNode(HitInfo.HitNode, false);
    if (!multi || shiftEmpty) {
      // A plain click sets the node from which a later Shift click extends its range. In a
      // single-selection tree a click with Ctrl or Shift selects too, but leaves the anchor alone.
      if (shiftEmpty) rangeAnchor_ = HitInfo.HitNode;
      if (!(HitInfo.HitNode->States & vsSelected)) AddToSelection(HitInfo.HitNode);
    } else {
      HandleClickSelection(lastFocused, HitInfo.HitNode, autoDrag, shift);
    }
    // Reported last, so that handlers find the new focus and the new selection together.
    if (nodeChanged || columnChanged) DoFocusChange(focusedNode_, focusedColumn_);
  }

  // Handlers have run by now, so a drag is prepared only if a button is still down.
  if (autoDrag && isAnyHit && AnyMouseButtonDown()) BeginDrag(false, DragThreshold().Width);
}

void TBaseDataTree::HandleClickSelection(PDataNode LastFocused, PDataNode NewNode, bool DragPending,
                                         TShiftState Shift) {
  (void)LastFocused;
  // Ctrl with Shift and Shift alone both take the range from the anchor to the node and differ in
  // the last argument of SelectNodes. Ctrl alone flips a single node.
  const bool ctrl = Shift.Contains(ssCtrl), shift = Shift.Contains(ssShift);
  if (ctrl && shift) {
    SelectNodes(rangeAnchor_, NewNode, true);
    Invalidate();
  } else if (ctrl) {
    if (!SelectionOptions().Contains(toSiblingSelectConstraint)) rangeAnchor_ = NewNode;
    // With a drag possible, the flip waits for HandleMouseUp; otherwise a Ctrl press on a selected
    // node would take it out of the selection about to be dragged.
    if (DragPending) {
      DoStateChange({tsToggleFocusedSelection});
    } else if (NewNode->States & vsSelected) {
      RemoveFromSelection(NewNode);
    } else {
      AddToSelection(NewNode);
    }
  } else if (shift) {
    if (!rangeAnchor_) rangeAnchor_ = GetFirst();
    SelectNodes(rangeAnchor_, NewNode, false);
    Invalidate();
  } else {
    if (!(NewNode->States & vsSelected)) {
      AddToSelection(NewNode);
      InvalidateNode(NewNode);
    }
    rangeAnchor_ = NewNode;
  }
}

// An OLE drag, or a drag among the trees of this program (dtVCL); each
// waits for the threshold unless Immediate.
void TBaseDataTree::BeginDrag(bool Immediate, int Threshold) {
  const TDataTreeState pending = dragType_ == dtOLE ? tsOLEDragPending : tsVCLDragPending;
  // One drag at a time: a request is ignored while another is pending or running.
  if (states_.Contains(tsOLEDragPending) || states_.Contains(tsOLEDragging) || states_.Contains(tsVCLDragPending) ||
      states_.Contains(tsVCLDragging))
    return;
  // A negative threshold stands for the default distance. Zero is kept, and then the next move
  // starts the drag, because MouseMove compares with >=.
  dragThreshold_ = Threshold < 0 ? DragThreshold().Width : Threshold;
  DoStateChange({pending});
  if (Immediate) StartPendingDrag();
}

bool TBaseDataTree::StartPendingCheck(PDataNode Node, TDataTreeState Pending) {
  // Refuses a missing node, a disabled one, and a second check while one is pending by mouse or
  // key, since checkNode_ and pendingCheckState_ hold just one.
  if (!Node || states_.Contains(tsKeyCheckPending) || states_.Contains(tsMouseCheckPending) ||
      (Node->States & vsDisabled))
    return false;
  TCheckState newState = NextCheckStateFor(Node->CheckType, Node->CheckState);
  if (!DoChecking(Node, newState)) return false;
  DoStateChange({Pending});
  checkNode_ = Node;
  pendingCheckState_ = newState;
  // The node shows its pressed look until the release. The target state was worked out before
  // this, from the unpressed state, and is stored apart so the release can apply it or go back.
  Node->CheckState = PressedCheckState(Node->CheckState);
  return true;
}

// ---- Release ----

void TBaseDataTree::HandleMouseUp(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo) {
  (void)Button;
  SetMouseCapture(false);
  // A drag that never passed its threshold was a click.
  DoStateChange({}, {tsVCLDragPending});
  // The band has already set the selection during the moves, so a flip that still waits from the
  // press is discarded with it.
  if (states_.Contains(tsDrawSelPending) || states_.Contains(tsDrawSelecting)) {
    DoStateChange({}, {tsToggleFocusedSelection, tsDrawSelPending, tsDrawSelecting});
    Invalidate();
  }
  if (states_.Contains(tsClearPending)) {
    // This was a click on a selected node, not a drag: all others go and the focused node is put
    // back. Whether it was selected has to be read before clearing.
    PDataNode focused = focusedNode_;
    const bool wasSelected = focused && (focused->States & vsSelected);
    ClearSelection();
    if (wasSelected) AddToSelection(focused);
  }
  // The deferred Ctrl flip applies only if the button comes up over the focused node; moving off
  // it before the release cancels the flip.
  if (states_.Contains(tsToggleFocusedSelection) && HitInfo.HitNode == focusedNode_ && focusedNode_) {
    if (focusedNode_->States & vsSelected)
      RemoveFromSelection(focusedNode_);
    else
      AddToSelection(focusedNode_);
    InvalidateNode(focusedNode_);
  }
  DoStateChange({}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsOLEDragging, tsOLEDragPending,
                     tsScrolling, tsScrollPending});
  StopTimer(ScrollTimer);
  if (states_.Contains(tsMouseCheckPending)) {
    DoStateChange({}, {tsMouseCheckPending});
    // Taken into a local and reset before DoCheckClick, so the tree no longer refers to the node
    // while the check is carried out.
    PDataNode node = checkNode_;
    checkNode_ = nullptr;
    if (node) {
      // Any place in a cell of the same node will do, not just the check box. Released elsewhere,
      // the node returns to its unpressed look without a change.
      if (node == HitInfo.HitNode && HitInfo.HitPositions.Contains(hpOnItem))
        DoCheckClick(node, pendingCheckState_);
      else
        node->CheckState = UnpressedCheckState(node->CheckState);
      InvalidateNode(node);
    }
  }
  TDataTreeColumns& columns = header_->Columns();
  if (columns.ClickedIndex >= 0 && columns.ClickedIndex == HitInfo.HitColumn && OnColumnClick)
    OnColumnClick(*this, HitInfo.HitColumn, Shift);
  // Editing starts only after editDelay_, which gives a double click the time to cancel it.
  // tsEditPending stays set until then, and the next press or double click stops the timer.
  if (states_.Contains(tsEditPending)) {
    if (HitInfo.HitNode && HitInfo.HitNode == focusedNode_ && HitInfo.HitPositions.Contains(hpOnItem) &&
        CanEdit(focusedNode_, HitInfo.HitColumn)) {
      editColumn_ = focusedColumn_;
      SetTimer(EditTimer, editDelay_);
    } else {
      DoStateChange({}, {tsEditPending});
    }
  }
}

void TBaseDataTree::HandleMouseDblClick(TMouseButton Button, TShiftState Shift, THitInfo& HitInfo) {
  (void)Button;
  if (states_.Contains(tsEditPending)) {
    StopTimer(EditTimer);
    DoStateChange({}, {tsEditPending});
  }
  if (states_.Contains(tsEditing) && !DoEndEdit()) return;
  if (HitInfo.HitColumn == header_->Columns().ClickedIndex && OnColumnDblClick)
    OnColumnDblClick(*this, HitInfo.HitColumn, Shift);
  // The second press of a double click on a check box starts another pending check, which the next
  // release completes as for a single click.
  if (HitInfo.HitPositions.Contains(hpOnCheckBox)) {
    if (StartPendingCheck(HitInfo.HitNode, tsMouseCheckPending)) InvalidateNode(HitInfo.HitNode);
    return;
  }
  if (!HitInfo.HitNode) return;
  const THitPositions p = HitInfo.HitPositions;
  const bool onNode =
      p.Contains(hpOnLabel) || p.Contains(hpOnButton) || p.Contains(hpOnNormalImage) || p.Contains(hpOnStateImage);
  // A double click on the button toggles regardless of options; elsewhere on the node
  // toToggleOnDblClick is needed, and with full row selection the whole row counts.
  if (p.Contains(hpOnButton) ||
      (MiscOptions().Contains(toToggleOnDblClick) && (onNode || SelectionOptions().Contains(toFullRowSelect))))
    ToggleNode(HitInfo.HitNode);
}

// ---- Moves ----

void TBaseDataTree::MouseMove(TShiftState Shift, int X, int Y) {
  (void)Shift;
  const TSize threshold = DragThreshold();
  if (!states_.Contains(tsDrawSelPending)) {
    if (states_.Contains(tsOLEDragPending) || states_.Contains(tsVCLDragPending)) {
      // Either direction is enough. With a threshold of 4 and a press at (100, 50), a move to
      // (103, 53) does nothing, while (104, 50) starts the drag.
      if (std::abs(X - lastClickPos_.X) >= dragThreshold_ || std::abs(Y - lastClickPos_.Y) >= dragThreshold_) {
        StartPendingDrag();
        return;
      }
    }
    if (states_.Contains(tsDrawSelecting)) {
      // While the tree scrolls by itself the band is not updated from here.
      if (!states_.Contains(tsScrolling) && UpdateSelectionRect(X, Y)) {
        const bool changed = HandleDrawSelection(X, Y);
        if (!changed) {
          // No node changed, so it is enough to repaint the area covered by the old and the new
          // band, moved back to client coordinates and widened by 1 for the frame. If nodes did
          // change, they can lie anywhere and everything is repainted.
          TRect a = NormalizedRect(oldSelectRect_), b = NormalizedRect(selectRect_);
          TRect u{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                  std::max(a.Bottom, b.Bottom)};
          u = u.Offset(offsetX_, offsetY_).Inflated(1, 1);
          InvalidateRect(&u);
        } else {
          InvalidateRect(nullptr);
        }
        UpdateWindow();
      }
      return;
    }
    if (AutoOptions().Contains(toAutoScroll) && AnyMouseButtonDown()) DoScrollCheck(X, Y);
    HandleHotTrack(X, Y);
    return;
  }
  if (UpdateSelectionRect(X, Y)) {
    TRect r = NormalizedRect(selectRect_).Offset(offsetX_, offsetY_).Inflated(1, 1);
    InvalidateRect(&r);
    UpdateWindow();
  }
  const TRect band = NormalizedRect(selectRect_);
  // Exceeding the threshold in one direction turns the pending band into a real one. Until then
  // the press still counts as a click on release.
  if (band.Width() > threshold.Width || band.Height() > threshold.Height) {
    if (states_.Contains(tsClearPending)) {
      DoStateChange({}, {tsClearPending});
      ClearSelection();
    }
    // The state has to change before HandleDrawSelection is called, which does nothing unless
    // tsDrawSelecting is set.
    DoStateChange({tsDrawSelecting}, {tsDrawSelPending});
    if (header_->Columns().Count() > 0) focusedColumn_ = header_->MainColumn();
    if (HandleDrawSelection(X, Y)) InvalidateRect(nullptr);
  }
}

bool TBaseDataTree::UpdateSelectionRect(int X, int Y) {
  // The old rectangle is saved only once the band is running. During the pending phase it stays
  // all zero, so the first selection pass treats all nodes under the band as new.
  if (states_.Contains(tsDrawSelecting)) oldSelectRect_ = selectRect_;
  const TRect before = states_.Contains(tsDrawSelecting) ? oldSelectRect_ : selectRect_;
  const int maxX = std::max(ClientWidth(), rangeX_), maxY = std::max(ClientHeight(), rangeY_);
  // Only the moving corner is updated; Left and Top keep the point of the press, so the rectangle
  // can be turned around and has to be normalized before use. Clamping keeps it within the content
  // when the mouse is dragged outside.
  selectRect_.Right = std::clamp(X - offsetX_, 0, maxX);
  selectRect_.Bottom = std::clamp(Y - offsetY_, 0, maxY);
  return !(selectRect_ == before);
}

bool TBaseDataTree::HandleDrawSelection(int X, int Y) {
  (void)X;
  (void)Y;
  if (TotalCount() <= 1 || !states_.Contains(tsDrawSelecting)) return false;
  const TRect newRect = NormalizedRect(selectRect_);
  const TRect oldRect = NormalizedRect(oldSelectRect_);
  TDataTreeColumns& columns = header_->Columns();
  TColumnIndex main = NoColumn;
  TAlignment alignment = alignment_;
  bool rtl = biDiMode_ != bdLeftToRight;
  int nodeLeft = 0, maxRight = ClientWidth();
  if (columns.Count() > 0) {
    // The band is compared with the text in the main column; without columns the client width is
    // the cell.
    main = header_->MainColumn();
    if (main >= 0) {
      columns.ColumnBounds(main, nodeLeft, maxRight);
      alignment = columns[main].Alignment();
      rtl = columns[main].BiDiMode() != bdLeftToRight;
    }
  }
  return CollectSelectedNodes(main, nodeLeft, newRect, oldRect, alignment, maxRight, rtl);
}

bool TBaseDataTree::CollectSelectedNodes(TColumnIndex MainColumn, int NodeLeft, const TRect& NewRect,
                                         const TRect& OldRect, TAlignment Alignment, int MaxRight,
                                         bool RightToLeft) {
  // The first call of a band has no old rectangle (all zero): nothing was
  // inside it, so the nodes the band covers from its start are taken.
  const bool toggle = drawSelShiftState_.Contains(ssCtrl);
  const bool simple = SelectionOptions().Contains(toSimpleDrawSelection);
  // Rows touched by either rectangle must be visited, since a node changes by entering or by
  // leaving the band. On the first pass the old top is 0, so the walk begins at the top of the
  // tree.
  const int top = std::min(OldRect.Top, NewRect.Top), bottom = std::max(OldRect.Bottom, NewRect.Bottom);
  int nodeTop = 0;
  PDataNode run = GetNodeAt(0, top, false, nodeTop);
  bool changed = false;
  std::vector<PDataNode> toAdd;
  // Horizontal measures from the cell's leading edge: mirrored for right to
  // left, the rectangles are mirrored inside the cell too.
  const auto mirrorX = [&](int x) { return RightToLeft ? NodeLeft + MaxRight - x : x; };
  // The mirrored edges swap places to keep Left below Right. With NodeLeft 0 and MaxRight 200, a
  // band from 20 to 50 becomes 150 to 180.
  const TRect newR = RightToLeft ? TRect{mirrorX(NewRect.Right), NewRect.Top, mirrorX(NewRect.Left), NewRect.Bottom}
                                 : NewRect;
  const TRect oldR = RightToLeft ? TRect{mirrorX(OldRect.Right), OldRect.Top, mirrorX(OldRect.Left), OldRect.Bottom}
                                 : OldRect;
  if (RightToLeft && Alignment != taCenter) Alignment = Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
  while (run && nodeTop <= bottom) {
    const int level = static_cast<int>(GetNodeLevel(run)) + (PaintOptions().Contains(toShowRoot) ? 1 : 0);
    int textLeft = NodeLeft + margin_ + level * static_cast<int>(indent_);
    if (MiscOptions().Contains(toCheckSupport) && checkImages_ && run->CheckType != ctNone)
      textLeft += checkImages_->Width() + 2;
    if (images_ && HasImage(run, ikNormal, MainColumn)) textLeft += images_->Width() + 2;
    if (stateImages_ && HasImage(run, ikState, MainColumn)) textLeft += stateImages_->Width() + 2;
    // The height is read right below and must be measured first; a wrong one would shift all rows
    // after it.
    MeasureItemHeight(run);
    const int rowTop = nodeTop, rowBottom = nodeTop + static_cast<int>(run->NodeHeight);
    auto inside = [&](const TRect& r) {
      if (r.IsEmpty() && r.Width() == 0 && r.Height() == 0) return false;
      // Rows that only touch the band do not count: a row from 20 to 40 is outside a band whose
      // bottom is 20.
      const bool vertical = rowTop < r.Bottom && rowBottom > r.Top;
      if (simple) return vertical;
      int limit = MaxRight;
      if (AutoOptions().Contains(toAutoSpanColumns) && header_->Columns().Count() > 0 && MainColumn >= 0) {
        for (TColumnIndex next = header_->Columns().NextVisibleColumn(MainColumn);
             next >= 0 && ColumnIsEmpty(run, next); next = header_->Columns().NextVisibleColumn(next))
          limit += header_->Columns()[next].Width();
      }
      const int nodeWidth = DoGetNodeWidth(run, MainColumn, nullptr);
      int boxLeft, boxRight;
      // Here the text's leading edge is used up to the cell's end, either because the band begins
      // left of it, so the right edge makes no difference, or because the text fills the room and
      // alignment has no effect.
      if ((textLeft >= r.Left && Alignment == taLeftJustify) || nodeWidth >= limit - textLeft) {
        boxLeft = textLeft;
        boxRight = limit;
      } else if (Alignment == taLeftJustify) {
        boxLeft = textLeft;
        boxRight = textLeft + nodeWidth;
      } else if (Alignment == taCenter) {
        boxLeft = (textLeft + limit - nodeWidth) / 2;
        boxRight = boxLeft + nodeWidth;
      } else {
        boxRight = limit;
        boxLeft = limit - nodeWidth;
      }
      return vertical && boxLeft <= r.Right && boxRight >= r.Left;
    };
    const bool inOld = inside(oldR), inNew = inside(newR);
    // Only nodes that crossed the band's edge since the last pass are changed. With Ctrl each
    // crossing flips the node, so a selected node is deselected on entering and selected again on
    // leaving. Without Ctrl, entering selects and leaving deselects.
    if (inOld != inNew) {
      if (toggle) {
        if (run->States & vsSelected) {
          InternalRemoveFromSelection(run);
        } else {
          toAdd.push_back(run);
        }
      } else if (inNew) {
        if (!(run->States & vsSelected)) toAdd.push_back(run);
      } else if (run->States & vsSelected) {
        InternalRemoveFromSelection(run);
      }
      changed = true;
    }
    nodeTop = rowBottom;
    run = GetNextVisibleNoInit(run);
  }
  if (changed) {
    // Removals were made during the walk, additions were gathered in toAdd. They follow in one
    // step after packing, and a single DoChange covers the whole pass.
    PackSelection();
    if (!toAdd.empty()) InternalAddToSelection(toAdd, false);
    DoChange(nullptr);
  }
  return changed;
}

// ---- Hot tracking, leaving, cursor ----

void TBaseDataTree::DoHotChange(PDataNode Old, PDataNode New) {
  if (OnHotChange) OnHotChange(*this, Old, New);
}

void TBaseDataTree::HandleHotTrack(int X, int Y) {
  THitInfo hit;
  GetHitTestInfoAt(X, Y, true, hit);
  PDataNode newHot = hit.HitNode;
  // Being on the row is not enough to be hot: the mouse must be over the label or the check box,
  // unless full row selection is on.
  if (!(hit.HitPositions.Contains(hpOnLabel) || hit.HitPositions.Contains(hpOnCheckBox) ||
        SelectionOptions().Contains(toFullRowSelect)))
    newHot = nullptr;
  if (newHot == hotNode_) return;
  PDataNode old = hotNode_;
  // The event comes before hotNode_ is updated, so during the handler the tree still holds the old
  // hot node.
  DoHotChange(old, newHot);
  hotNode_ = newHot;
  if (PaintOptions().Contains(toHotTrack) || MiscOptions().Contains(toCheckSupport)) {
    InvalidateNode(old);
    InvalidateNode(newHot);
  }
}

void TBaseDataTree::MouseLeave() {
  if (hintData_.HintTree) hintData_.HintTree->lastHintRect_ = {};
  lastHintRect_ = {};
  DoStateChange({}, {tsHint});
  // Wheel panning and scrolling go on outside the window, so their timer and states are left
  // running.
  if (!states_.Contains(tsWheelPanning) && !states_.Contains(tsWheelScrolling)) {
    StopTimer(ScrollTimer);
    DoStateChange({}, {tsScrolling, tsScrollPending});
  }
  if (hotNode_) {
    PDataNode old = hotNode_;
    DoHotChange(old, nullptr);
    hotNode_ = nullptr;
    InvalidateNode(old);
  }
  header_->Columns().HotIndex = NoColumn;
  header_->Columns().PressedIndex = NoColumn;
}

int TBaseDataTree::CurrentCursor() {
  int cursor = cursor_;
  // A hotCursor_ of 0 means that none is set. OnGetCursor is asked last and can override either
  // choice.
  if (PaintOptions().Contains(toHotTrack) && hotNode_ && hotCursor_ != 0) cursor = hotCursor_;
  if (OnGetCursor) OnGetCursor(*this, cursor);
  return cursor;
}

// ---- Popup menus ----

TPopupMenu* TBaseDataTree::DoGetPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position) {
  if (!OnGetPopupMenu) return nullptr;
  TPopupMenu* menu = nullptr;
  bool askParent = true;
  if (!Node) {
    OnGetPopupMenu(*this, nullptr, NoColumn, Position, askParent, menu);
    return menu;
  }
  // Asks for the node first and then for its ancestors, until a handler supplies a menu or clears
  // askParent; the hidden root is not asked about. A click on no node is a single question with
  // NoColumn.
  for (PDataNode run = Node; run && run != root_ && !menu && askParent; run = run->Parent)
    OnGetPopupMenu(*this, run, Column, Position, askParent, menu);
  return menu;
}

void TBaseDataTree::PopupMenuAtFocusedNode() {
  if (!focusedNode_) return;
  const TRect r = GetDisplayRect(focusedNode_, focusedColumn_, true);
  int w = DoGetNodeWidth(focusedNode_, focusedColumn_, nullptr);
  TDataTreeColumns& columns = header_->Columns();
  // The menu opens at the middle of the text, but long text is cut to the column width so that the
  // point stays within the cell. With the text at 40, 60 wide, and a row from 100 to 120, that is
  // (70, 110).
  w = std::min(w, focusedColumn_ >= 0 && columns.Count() > 0 ? columns[focusedColumn_].Width() : ClientWidth());
  DoPopupMenu(focusedNode_, focusedColumn_, {r.Left + w / 2, (r.Top + r.Bottom) / 2});
  // No right-button release follows a menu of the keyboard's, and the menu
  // took the key's release itself: the next request is a new one.
  DoStateChange({}, {tsPopupMenuShown});
}

void TBaseDataTree::DoPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position) {
  TPopupMenu* menu = DoGetPopupMenu(Node, Column, Position);
  if (!menu) return;
  // Marked before the menu opens, so that ContextMenuRequested returns false for as long as the
  // mark stands. The next right-button release or the end of PopupMenuAtFocusedNode removes it.
  DoStateChange({tsPopupMenuShown});
  StopTimer(EditTimer);
  ShowPopupMenu(menu, Position);
}

}  // namespace qym::tree
