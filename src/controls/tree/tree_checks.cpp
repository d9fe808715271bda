// Check boxes, tri-state boxes, radio buttons and push buttons on nodes,
// with the propagation between tri-state parents and their children.
#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree {

namespace {

// Propagation counts and changes children of these two types; radio buttons and push buttons among
// them are passed over.
bool IsCheckBoxLike(TCheckType t) { return t == ctTriStateCheckBox || t == ctCheckBox; }

bool IsChecked(TCheckState s) { return s == csCheckedNormal || s == csCheckedPressed; }

}  // namespace

// The table is indexed by the state's numeric value, so it depends on the order of TCheckState.
// Normal and pressed forms of one state map to the same pressed form, and a value past
// csMixedPressed comes back unchanged instead of reading beyond the six entries.
TCheckState TBaseDataTree::PressedCheckState(TCheckState State) {
  static constexpr TCheckState map[6] = {csUncheckedPressed, csUncheckedPressed, csCheckedPressed,
                                         csCheckedPressed,   csMixedPressed,     csMixedPressed};
  return State <= csMixedPressed ? map[State] : State;
}

TCheckState TBaseDataTree::UnpressedCheckState(TCheckState State) {
  static constexpr TCheckState map[6] = {csUncheckedNormal, csUncheckedNormal, csCheckedNormal,
                                         csCheckedNormal,   csMixedNormal,     csMixedNormal};
  return State <= csMixedPressed ? map[State] : State;
}

// Only csCheckedNormal turns a box off, so a mixed box becomes checked first. A radio button can't
// be switched off by its own click; that happens when a sibling is checked.
TCheckState TBaseDataTree::NextCheckStateFor(TCheckType CheckType, TCheckState CheckState) const {
  switch (CheckType) {
    case ctTriStateCheckBox:
    case ctCheckBox:
      return CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton:
      return csCheckedNormal;
    case ctButton:
      return csUncheckedNormal;
    default:
      return csMixedNormal;
  }
}

// A read-only tree refuses before the handler is asked. NewCheckState is a reference, and the
// callers here go on with whatever value it holds afterwards.
bool TBaseDataTree::DoChecking(PDataNode Node, TCheckState& NewCheckState) {
  if (ReadOnly()) return false;
  bool allowed = true;
  if (OnChecking) OnChecking(*this, Node, NewCheckState, allowed);
  return allowed;
}

void TBaseDataTree::DoChecked(PDataNode Node) {
  if (OnChecked) OnChecked(*this, Node);
}

void TBaseDataTree::DoCheckClick(PDataNode Node, TCheckState NewCheckState) {
  if (ChangeCheckState(Node, NewCheckState)) DoChecked(Node);
}

// Disabled children keep their state, and a child that already has the value raises no events.
void TBaseDataTree::SetChildCheckState(PDataNode Node, TCheckState Value) {
  if (Node->CheckState == Value || (Node->States & vsDisabled)) return;
  if (DoChecking(Node, Value)) DoCheckClick(Node, Value);
}

// A parent marked vsChecking is itself handing its state down, so its children must not report
// back up to it; this ends the mutual recursion.
bool TBaseDataTree::CheckParentCheckStateIsTriState(PDataNode Parent) const {
  return Parent != root_ && !(Parent->States & (vsChecking | vsDisabled)) && Parent->CheckType == ctTriStateCheckBox;
}

bool TBaseDataTree::ChangeCheckState(PDataNode Node, TCheckState Value) {
  if (!Node || Node == root_ || (Node->States & vsChecking)) return false;
  Node->States |= vsChecking;
  bool result = true;
  // Shared by the normal and the throwing exit: a vsChecking flag left set would make the node
  // refuse each later change.
  auto leave = [&]() {
    InvalidateNode(Node);
    Node->States &= static_cast<uint16_t>(~vsChecking);
    if (--checkPropagationCount_ == 0) DoStateChange({}, {tsCheckPropagation});
  };
  try {
    EnsureInitialized(Node);
    // Nested calls for children and parents share this counter, so only the outermost one enters
    // tsCheckPropagation.
    if (checkPropagationCount_++ == 0) DoStateChange({tsCheckPropagation});
    bool tracking = AutoOptions().Contains(toAutoTristateTracking);
    if (Node->CheckType == ctTriStateCheckBox && tracking) {
      if ((Value == csUncheckedNormal || Value == csCheckedNormal) && Node->FirstChild) {
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
          if (IsCheckBoxLike(c->CheckType)) SetChildCheckState(c, Value);
        // The children are read again because a disabled one, or one whose change was refused,
        // keeps its old state. Checking a node with two enabled children and one disabled,
        // unchecked child gives two checked and one unchecked, so the node itself becomes mixed.
        bool anyMixed = false, anyChecked = false, anyUnchecked = false;
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling) {
          if (!IsCheckBoxLike(c->CheckType)) continue;
          if (c->CheckState == csMixedNormal || c->CheckState == csMixedPressed)
            anyMixed = true;
          else if (IsChecked(c->CheckState))
            anyChecked = true;
          else
            anyUnchecked = true;
        }
        if (anyMixed || (anyChecked && anyUnchecked))
          Value = csMixedNormal;
        else if (anyChecked)
          Value = csCheckedNormal;
      }
    }
    // Radio siblings are cleared directly, without OnChecking or OnChecked. The loop clears Node
    // too, so its own state has to be stored after it.
    if (Node->CheckType == ctRadioButton && Value == csCheckedNormal) {
      for (PDataNode s = Node->Parent->FirstChild; s; s = s->NextSibling)
        if (s->CheckType == ctRadioButton) s->CheckState = csUncheckedNormal;
      Invalidate();
    }
    Node->CheckState = Value;
    PDataNode parent = Node->Parent;
    if (parent != root_) EnsureInitialized(parent);
    if (tracking && IsCheckBoxLike(Node->CheckType) && CheckParentCheckStateIsTriState(parent))
      result = CheckParentCheckState(Node, Value);
  } catch (...) {
    leave();
    throw;
  }
  leave();
  return result;
}

// Derives the parent's state from its box children and climbs while the ancestors are tri-state.
// With three boxes, two checked gives mixed (2 < 3), three gives checked, and one mixed beside two
// unchecked also gives mixed. A refusal at the parent ends the climb with false.
bool TBaseDataTree::CheckParentCheckState(PDataNode Node, TCheckState NewCheckState) {
  PDataNode parent = Node->Parent;
  uint32_t count = 0, checked = 0;
  bool mixed = false;
  for (PDataNode s = parent->FirstChild; s; s = s->NextSibling) {
    if (!IsCheckBoxLike(s->CheckType)) continue;
    // Node counts with the state passed in, whatever is stored in it.
    TCheckState state = s == Node ? NewCheckState : s->CheckState;
    ++count;
    if (IsChecked(state)) ++checked;
    if (state == csMixedNormal) mixed = true;
  }
  TCheckState newState;
  if (checked == 0 && !mixed)
    newState = csUncheckedNormal;
  else if (checked < count)
    newState = csMixedNormal;
  else
    newState = csCheckedNormal;
  if (!DoChecking(parent, newState)) return false;
  DoCheckClick(parent, newState);
  PDataNode grandParent = parent->Parent;
  if (grandParent != root_) EnsureInitialized(grandParent);
  if (CheckParentCheckStateIsTriState(grandParent)) return CheckParentCheckState(parent, newState);
  return true;
}

int TBaseDataTree::GetCheckImage(PDataNode Node) const {
  if (!Node || Node == root_ || Node->CheckType == ctNone) return -1;
  bool enabled = !(Node->States & vsDisabled) && enabled_;
  bool hot = Node == hotNode_;
  TCheckState state = Node->CheckState;
  bool pressed = state == csUncheckedPressed || state == csCheckedPressed || state == csMixedPressed;
  // Base index of the normal, enabled image of each row; +1 hot, +2 pressed,
  // +3 disabled.
  int base;
  // Mixed is tested before the check type, so it uses the same images for each type except ctNone.
  if (state == csMixedNormal || state == csMixedPressed) {
    base = 17;
  } else {
    bool checked = IsChecked(state);
    switch (Node->CheckType) {
      case ctTriStateCheckBox:
      case ctCheckBox:
        base = checked ? 13 : 9;
        break;
      case ctRadioButton:
        base = checked ? 5 : 1;
        break;
      case ctButton:
        base = 21;
        break;
      default:
        return -1;
    }
  }
  // Disabled wins over pressed, and pressed over hot: a checked box (base 13) gives 16 when
  // disabled, 15 when pressed and 14 when hot.
  if (!enabled) return base + 3;
  if (pressed) return base + 2;
  return hot ? base + 1 : base;
}

TCustomImageList* TBaseDataTree::GetCheckImageListFor(TCheckImageKind Kind) const {
  // The process-wide lists belong to the platform; ckCustom has none.
  return Kind == ckCustom ? nullptr : TreePlatform().CheckImages(Kind);
}

void TBaseDataTree::SetCheckImageKind(TCheckImageKind Value) {
  if (checkImageKind_ == Value) return;
  checkImageKind_ = Value;
  TCustomImageList* list = GetCheckImageListFor(Value);
  checkImages_ = list ? list : (Value == ckCustom ? customCheckImages_ : nullptr);
  if (HandleAllocated() && updateCount_ == 0 && !IsLoading()) InvalidateClientNoErase();
}

void TBaseDataTree::SetCustomCheckImages(TCustomImageList* Value) {
  if (customCheckImages_ == Value) return;
  // Drops the old list from checkImages_ before it is replaced, so no pointer to it stays behind.
  if (customCheckImages_ && checkImages_ == customCheckImages_) checkImages_ = nullptr;
  customCheckImages_ = Value;
  // Under another kind the list is only remembered, until SetCheckImageKind switches to ckCustom.
  if (checkImageKind_ == ckCustom) checkImages_ = Value;
  if (!IsLoading()) Invalidate();
}

}  // namespace qym::tree
