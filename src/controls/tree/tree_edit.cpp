// Editing a cell in place: when an edit may start, the states it passes
// through, the edit link placed over the cell, and what ends it.
#include <algorithm>

#include "controls/tree/base_data_tree.h"

namespace qym::tree {

// The preset answer needs all three conditions. A read-only tree stays closed whatever OnEditing
// says, because EditNode and DoEdit test ReadOnly themselves.
bool TBaseDataTree::CanEdit(PDataNode Node, TColumnIndex Column) {
  return DoEditing(Node, Column, MiscOptions().Contains(toEditable) && enabled_ && !ReadOnly());
}

bool TBaseDataTree::DoEditing(PDataNode Node, TColumnIndex Column, bool Allowed) {
  if (OnEditing) OnEditing(*this, Outside(Node), Column, Allowed);
  return Allowed;
}

void TBaseDataTree::DoEdited(PDataNode Node, TColumnIndex Column) {
  if (OnEdited) OnEdited(*this, Outside(Node), Column);
}

void TBaseDataTree::DoEditCancelled(TColumnIndex Column) {
  if (OnEditCancelled) OnEditCancelled(*this, Column);
}

// With a handler installed the default link is not used as a fallback: a handler that leaves the
// link empty causes an exception.
TDTEditLinkRef TBaseDataTree::DoCreateEditor(PDataNode Node, TColumnIndex Column) {
  if (!OnCreateEditor) return CreateDefaultEditLink(Node, Column);
  TDTEditLinkRef link;
  OnCreateEditor(*this, Node, Column, link);
  if (!link) throw EDataTreeError("Edit link must not be nil.", hcTFEditLinkIsNil);
  return link;
}

bool TBaseDataTree::EditNode(PDataNode Node, TColumnIndex Column) {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  TreeAssert(Column >= NoColumn && Column < header_->Columns().Count(),
             "Column must be a valid column index (-1 if no header is shown).");
  // While an edit is running, a request for another cell changes nothing: focus, editColumn_ and
  // the link stay as they are.
  if (states_.Contains(tsEditing) || ReadOnly()) return IsEditing();
  SetFocusedNode(Node);
  // Focus is checked again because DoEdit works on focusedNode_, not on Node; if the focus did not
  // land on Node, the wrong cell would be edited.
  if (focusedNode_ != Node || !CanEdit(Node, Column)) return false;
  editColumn_ = Column;
  EnsureInitialized(Node);
  DoEdit();
  return IsEditing();
}

// Starts the edit for focusedNode_ and editColumn_, so both must be set beforehand. It is reached
// from EditNode directly or from the edit timer.
void TBaseDataTree::DoEdit() {
  CancelHint();
  StopTimer(ScrollTimer);
  StopTimer(EditTimer);
  DoStateChange({}, {tsEditPending});
  // An existing link blocks a second start. The pending state is already cleared by now, so a
  // refused start leaves no edit waiting.
  if (!focusedNode_ || (focusedNode_->States & vsDisabled) || ReadOnly() || editLink_) return;
  editLink_ = DoCreateEditor(focusedNode_, editColumn_);
  if (!editLink_) return;
  // tsEditing has to be set before the link is prepared, since UpdateEditBounds returns at once
  // without it. The mouse, drag and scroll states are dropped so that they do not continue under
  // the editor.
  DoStateChange({tsEditing}, {tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsDrawSelecting,
                              tsMouseCheckPending, tsOLEDragging, tsOLEDragPending, tsScrolling, tsScrollPending});
  editNode_ = focusedNode_;
  ScrollIntoView(focusedNode_, SelectionOptions().Contains(toCenterScrollIntoView),
                 !AutoOptions().Contains(toDisableAutoscrollOnEdit));
  // The link may end the edit while it starts: it is held here meanwhile.
  TDTEditLinkRef link = editLink_;
  if (link->PrepareEdit(*this, focusedNode_, editColumn_)) {
    UpdateEditBounds();
    InvalidateNode(focusedNode_);
    if (!link->BeginEdit()) DoStateChange({}, {tsEditing});
  } else {
    DoStateChange({}, {tsEditing});
  }
  // Covers a failed PrepareEdit, a failed BeginEdit and a link that ended the edit while starting;
  // in each case the link and node are released.
  if (!states_.Contains(tsEditing)) {
    editLink_.reset();
    editNode_ = nullptr;
  }
}

void TBaseDataTree::EditTimerExpired() {
  StopTimer(EditTimer);
  DoEdit();
}

// Asks the link to accept the edit. If the link refuses, the result is false and tsEditing, the
// link and the node stay, so the edit goes on; the pending state is cleared either way.
bool TBaseDataTree::DoEndEdit() {
  StopTimer(EditTimer);
  bool result = false;
  if (states_.Contains(tsEditing) && editLink_) {
    // The local reference keeps the link alive through its own EndEdit call, even if editLink_ is
    // reset meanwhile.
    TDTEditLinkRef link = editLink_;
    result = link->EndEdit();
    if (result) {
      DoStateChange({}, {tsEditing});
      // The node is copied and the members are cleared before DoEdited runs, so a handler finds no
      // edit active and can start the next one.
      PDataNode node = editNode_ ? editNode_ : focusedNode_;
      editLink_.reset();
      editNode_ = nullptr;
      InvalidateNode(node);
      DoEdited(node, editColumn_);
    }
  }
  DoStateChange({}, {tsEditPending});
  return result;
}

// As in DoEndEdit, the link may refuse, and the edit then continues. Here OnEditCancelled is
// called while editLink_ is still set, though tsEditing and editNode_ are already cleared.
bool TBaseDataTree::DoCancelEdit() {
  StopTimer(EditTimer);
  DoStateChange({}, {tsEditPending});
  bool result = false;
  if (states_.Contains(tsEditing) && editLink_) {
    TDTEditLinkRef link = editLink_;
    result = link->CancelEdit();
    if (result) {
      DoStateChange({}, {tsEditing});
      PDataNode node = editNode_;
      editNode_ = nullptr;
      DoEditCancelled(editColumn_);
      if (!IsDestroying()) editLink_.reset();
      InvalidateNode(node);
    }
  }
  return result;
}

bool TBaseDataTree::EndEditNode() {
  if (states_.Contains(tsEditing) || states_.Contains(tsEditPending)) return DoEndEdit();
  return true;
}

bool TBaseDataTree::CancelEditNode() {
  if (states_.Contains(tsEditing) || states_.Contains(tsEditPending)) {
    // A pending edit has no link to ask, so stopping the timer and clearing the state is enough.
    if (!states_.Contains(tsEditing)) {
      StopTimer(EditTimer);
      DoStateChange({}, {tsEditPending});
      return true;
    }
    // Without a window handle the link is not asked, and the result is false because tsEditing is
    // still set.
    if (!HandleAllocated()) return !states_.Contains(tsEditing);
    return DoCancelEdit();
  }
  return true;
}

void TBaseDataTree::UpdateEditBounds() {
  if (!states_.Contains(tsEditing) || !editLink_ || !focusedNode_) return;
  PDataNode node = focusedNode_;
  const bool multiline = (node->States & vsMultiline) != 0;
  TRect r = GetDisplayRect(node, editColumn_, true, !multiline);
  if (MiscOptions().Contains(toGridExtensions)) {
    TAlignment alignment = alignment_;
    bool rtl = biDiMode_ != bdLeftToRight;
    // Without a column the cell spans the client width. Otherwise the column bounds are shifted by
    // offsetX_: 120..220 with an offset of -20 becomes 100..200.
    int left = 0, right = ClientWidth();
    if (editColumn_ >= 0) {
      const TDataTreeColumn& column = header_->Columns()[editColumn_];
      alignment = column.Alignment();
      rtl = column.BiDiMode() != bdLeftToRight;
      header_->Columns().ColumnBounds(editColumn_, left, right);
      left += offsetX_;
      right += offsetX_;
    }
    // Right-to-left reading swaps left and right alignment; centred text is unaffected.
    if (rtl && alignment != taCenter) alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // Only the side the text can grow towards is stretched to the column edge. In a column at
    // 100..200, left-aligned text at 110..150 gets 110..200, and right-aligned text at 150..180
    // gets 100..180.
    if (alignment == taLeftJustify)
      r.Right = right;
    else
      r.Left = left;
  }
  // Leaves the lowest pixel row to the horizontal grid line.
  if (PaintOptions().Contains(toShowHorzGridLines)) --r.Bottom;
  editLink_->SetBounds(r);
}

}  // namespace qym::tree
