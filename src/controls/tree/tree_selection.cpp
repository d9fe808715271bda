// Selection and focus. The selected nodes are kept in one array sorted by
// node address; whether a node is selected is a flag on the node. Inside
// update blocks an entry leaves lazily: its flag is cleared and its stored
// address marked in bit 0, and the array is packed once at the end.
#include <algorithm>
#include <cstring>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

namespace {

// Comparing unrelated pointers with < has no specified result in C++, so addresses are ordered as
// unsigned integers. The integer form also leaves bit 0 free to carry the mark.
inline uintptr_t Address(PDataNode n) { return reinterpret_cast<uintptr_t>(n); }
// Takes unmarked values only; with bit 0 set the result would point one byte into the node.
// Callers test Marked or compact the array first.
inline PDataNode NodeAt(uintptr_t a) { return reinterpret_cast<PDataNode>(a); }
inline bool Marked(uintptr_t a) { return (a & 1) != 0; }

// Removes the marked entries, keeping the order; entries before the first
// marked one stay where they are. Answers the new count, -1 for no entries.
int CompactNodeArray(std::vector<uintptr_t>& items, int count) {
  // The -1 keeps an empty array apart from one whose entries were all marked, which answers 0.
  if (count <= 0) return -1;
  int w = 0;
  while (w < count && !Marked(items[static_cast<size_t>(w)])) ++w;
  // Starts at the first marked entry, so w stays at or behind r and no unread entry is
  // overwritten. Entries 10, 21, 30, 41, 50 become 10, 30, 50 and the answer is 3.
  for (int r = w; r < count; ++r)
    if (!Marked(items[static_cast<size_t>(r)])) items[static_cast<size_t>(w++)] = items[static_cast<size_t>(r)];
  return w;
}

// Quick sort of addresses in ascending unsigned order, middle element as
// pivot, recursing on the left part and looping on the right.
void SortAddresses(uintptr_t* a, int l, int r) {
  while (l < r) {
    int i = l, j = r;
    uintptr_t pivot = a[(l + r) / 2];
    // Both scans stop at values equal to the pivot, which keeps them inside the part. For 30, 10,
    // 20 the pivot is 10: i stays on 30, j walks down to 10, and the swap gives 10, 30, 20 with i
    // = 1 and j = 0. The left part is then done and the loop goes on with 30, 20.
    while (i <= j) {
      while (a[i] < pivot) ++i;
      while (a[j] > pivot) --j;
      // Equality counts too: when i and j meet, both must still step on, or the loop would not
      // end.
      if (i <= j) {
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    }
    if (l < j) SortAddresses(a, l, j);
    l = i;
  }
}

}  // namespace

void TBaseDataTree::SetSelected(PDataNode Node, bool Value) {
  if (!Node || Node == root_ || GetSelected(Node) == Value) return;
  if (Value) {
    // The first node selected becomes the anchor from which later ranges and the sibling
    // constraint are measured.
    if (selectionCount_ == 0) {
      rangeAnchor_ = Node;
    } else if (!SelectionOptions().Contains(toMultiSelect)) {
      ClearSelection();
      // A single selection starts afresh at the node, so the sibling and
      // level constraints measure it against itself, not the focused node.
      rangeAnchor_ = Node;
      lastSelectionLevel_ = -1;
    }
    AddToSelection(Node);
    TDataTreeColumns& columns = header_->Columns();
    TColumnIndex main = header_->MainColumn();
    // A selection needs a usable focused column. If the current one is unset, out of range or
    // hidden, the main column takes its place, or the first visible column when the main one is
    // hidden too.
    if ((focusedColumn_ < 0 || !columns.IsColumnIndex(focusedColumn_) ||
         !columns[focusedColumn_].Options().Contains(coVisible)) &&
        main >= 0) {
      if (columns[main].Options().Contains(coVisible))
        focusedColumn_ = main;
      else
        focusedColumn_ = columns.FirstVisibleColumn();
    }
    // The anchor can still be null here, since ResetRangeAnchor copies the focused node and there
    // may be none.
    if (!rangeAnchor_) rangeAnchor_ = Node;
  } else {
    RemoveFromSelection(Node);
    if (selectionCount_ == 0) ResetRangeAnchor();
  }
  if (FullyVisible(Node)) InvalidateNode(Node);
}

void TBaseDataTree::ClearSelection() {
  if (selectionCount_ == 0 || IsDestroying()) return;
  // Repaints just the selected nodes inside the window, and must run before the flags are cleared
  // because it finds them by flag. The walk ends at the window's lower edge or once as many
  // selected nodes were met as the selection holds.
  if (updateCount_ == 0 && HandleAllocated() && visibleCount_ > 0) {
    int top = 0;
    PDataNode run = GetNodeAt(0, 0, true, top);
    int32_t left = selectionCount_;
    int64_t y = top;
    while (run && left > 0 && y <= ClientHeight()) {
      if (run->States & vsSelected) {
        InvalidateNode(run);
        --left;
      }
      y += run->NodeHeight;
      run = GetNextVisibleNoInit(run);
    }
  }
  InternalClearSelection();
  Change(nullptr);
}

// Reaches the nodes through the array instead of walking the tree, and neither repaints nor calls
// Change; that is left to the caller. It also moves the range anchor to the focused node, so a
// caller that needs the old anchor must save it first, as SelectNodes does.
void TBaseDataTree::InternalClearSelection() {
  if (updateCount_ > 0) PackSelection();
  for (int i = selectionCount_ - 1; i >= 0; --i) {
    uintptr_t a = selection_[static_cast<size_t>(i)];
    // A marked entry lost its flag when it was marked, and its stored value is no longer a usable
    // pointer.
    if (!Marked(a)) NodeAt(a)->States &= static_cast<uint16_t>(~vsSelected);
  }
  selectionCount_ = 0;
  ResetRangeAnchor();
  selection_.clear();
  DoStateChange({}, {tsClearPending});
}

PDataNode TBaseDataTree::GetFirstSelected() { return GetNextSelected(nullptr); }

// Walks the tree rather than the array, because the array is ordered by address and would give the
// nodes in an arbitrary order. Null or the root starts at the first node; passing the previous
// result continues after it.
PDataNode TBaseDataTree::GetNextSelected(PDataNode Node) {
  if (selectionCount_ <= 0) return nullptr;
  PDataNode run = (!Node || Node == root_) ? GetFirstNoInit() : GetNextNoInit(Node);
  while (run && !(run->States & vsSelected)) run = GetNextNoInit(run);
  if (run) EnsureInitialized(run);
  return run;
}

std::vector<PDataNode> TBaseDataTree::GetSortedSelection(bool Resolve) const {
  if (selectionCount_ <= 0) return {};
  std::vector<PDataNode> result = NodesWithState(vsSelected, Resolve);
  return result;
}

// Collects nodes in tree order. One matching bit of State is enough for a node to qualify.
std::vector<PDataNode> TBaseDataTree::NodesWithState(uint16_t State, bool Resolve) const {
  std::vector<PDataNode> result;
  PDataNode run = GetFirstNoInit();
  while (run) {
    if (run->States & State) {
      result.push_back(run);
      if (Resolve) {
        // Skip the subtree: its marked nodes are covered by this one.
        while (run != root_ && !run->NextSibling) run = run->Parent;
        // With no sibling left the climb went up to the nearest ancestor that has one; reaching
        // the root means the walk is over. If A is taken and has a child B and a next sibling C,
        // the walk goes from A straight to C.
        run = run == root_ ? nullptr : run->NextSibling;
        continue;
      }
    }
    run = GetNextNoInit(run);
  }
  return result;
}

void TBaseDataTree::SetFocusedNode(PDataNode Value) {
  PDataNode was = focusedNode_;
  DoFocusNode(Value, true);
  // The change is announced only if the focus really moved; a refused request leaves focusedNode_
  // as it was.
  if (focusedNode_ != was) DoFocusChange(focusedNode_, focusedColumn_);
}

// Moves the focus without announcing the change, which is up to the callers. Answers false if a
// running edit would not end or the application refused. With Ask false the application is not
// consulted.
bool TBaseDataTree::DoFocusNode(PDataNode Node, bool Ask) {
  if (states_.Contains(tsEditing) && !EndEditNode()) return false;
  if (Node == root_) Node = nullptr;
  bool allowed = true;
  if (Node != focusedNode_ && Ask) allowed = DoFocusChanging(focusedNode_, Node, focusedColumn_, focusedColumn_);
  if (allowed && Node != focusedNode_) {
    if (focusedNode_) {
      // With auto expansion, moving to a sibling collapses the expanded node that loses the focus;
      // the new node is expanded further down. For a move to another parent the old node is merely
      // repainted.
      if (AutoOptions().Contains(toAutoExpand) && Node && focusedNode_->Parent == Node->Parent &&
          (focusedNode_->States & vsExpanded))
        ToggleNode(focusedNode_);
      else
        InvalidateNode(focusedNode_);
    }
    focusedNode_ = Node;
  }
  if (focusedNode_) {
    int columnCount = header_->Columns().Count();
    if (columnCount > 0 && (focusedColumn_ < 0 || focusedColumn_ >= columnCount)) focusedColumn_ = 0;
    if (AutoOptions().Contains(toAutoExpand) && !(focusedNode_->States & vsExpanded)) ToggleNode(focusedNode_);
    InvalidateNode(focusedNode_);
    // Inside an update block the view is not scrolled.
    if (updateCount_ == 0)
      ScrollIntoView(focusedNode_, SelectionOptions().Contains(toCenterScrollIntoView) && !AnyMouseButtonDown(),
                     !AutoOptions().Contains(toDisableAutoscrollOnFocus));
  }
  // With nothing selected the anchor follows the focus, so the next range starts at the focused
  // node.
  if (selectionCount_ == 0) ResetRangeAnchor();
  return allowed;
}

bool TBaseDataTree::AnyMouseButtonDown() const {
  return states_.Contains(tsLeftButtonDown) || states_.Contains(tsMiddleButtonDown) ||
         states_.Contains(tsRightButtonDown);
}

void TBaseDataTree::SetFocusedColumn(TColumnIndex Value) {
  if (focusedColumn_ == Value) return;
  // Asked before the edit is cancelled, so a refusal leaves both the edit and the column
  // untouched.
  if (!DoFocusChanging(focusedNode_, focusedNode_, focusedColumn_, Value)) return;
  CancelEditNode();
  focusedColumn_ = Value;
  if (focusedNode_) {
    ScrollIntoView(focusedNode_, SelectionOptions().Contains(toCenterScrollIntoView),
                   !AutoOptions().Contains(toDisableAutoscrollOnFocus));
    InvalidateNode(focusedNode_);
  }
  if (dropTargetNode_) InvalidateNode(dropTargetNode_);
  DoFocusChange(focusedNode_, focusedColumn_);
}

void TBaseDataTree::FocusNodeAndColumn(PDataNode Node, TColumnIndex Column) {
  if (Node == root_) Node = nullptr;
  // Must be worked out before the fields change, as afterwards both would compare equal.
  bool differ = Node != focusedNode_ || Column != focusedColumn_;
  TColumnIndex oldColumn = focusedColumn_;
  // The column is in place before DoFocusNode scrolls to and repaints the node; it is put back
  // below if the focus did not reach Node.
  focusedColumn_ = Column;
  DoFocusNode(Node, true);
  if (focusedNode_ == Node) {
    CancelEditNode();
    if (differ) DoFocusChange(focusedNode_, focusedColumn_);
  } else {
    focusedColumn_ = oldColumn;
  }
}

void TBaseDataTree::AddToSelection(PDataNode Node) {
  TreeAssert(Node != nullptr, "Node must not be nil!");
  std::vector<PDataNode> items{Node};
  if (InternalAddToSelection(items, false)) {
    InvalidateNode(Node);
    Change(Node);
  }
}

void TBaseDataTree::AddToSelection(const PDataNode* NewItems, int NewLength, bool ForceInsert) {
  if (NewLength <= 0) return;
  std::vector<PDataNode> items(NewItems, NewItems + NewLength);
  if (InternalAddToSelection(items, ForceInsert)) {
    // InternalAddToSelection has cut items down to the nodes it accepted. If three nodes are
    // passed and two were selected already, one is left, and that one alone is repainted and
    // reported.
    if (items.size() == 1) {
      InvalidateNode(items[0]);
      Change(items[0]);
    } else {
      Invalidate();
      Change(nullptr);
    }
  }
}

void TBaseDataTree::InternalAddToSelection(PDataNode Node, bool ForceInsert) {
  std::vector<PDataNode> items{Node};
  InternalAddToSelection(items, ForceInsert);
}

// Sets the flags, then merges the accepted nodes into the sorted array. On return NewItems holds
// just the accepted nodes, in the order given; the answer is false if there were none. Repainting
// and Change are left to the caller.
bool TBaseDataTree::InternalAddToSelection(std::vector<PDataNode>& NewItems, bool ForceInsert) {
  if (NewItems.empty()) return false;
  std::vector<uintptr_t> added(NewItems.size());
  for (size_t i = 0; i < NewItems.size(); ++i) added[i] = Address(NewItems[i]);
  // Forced nodes skip the tests for selected, disabled and constrained nodes. The merge does not
  // filter duplicates, so they must not be in the array yet.
  if (ForceInsert) {
    for (PDataNode n : NewItems) n->States |= vsSelected;
  } else {
    TDTSelectionOptions options = SelectionOptions();
    bool levelConstraint = options.Contains(toLevelSelectConstraint);
    bool siblingConstraint = options.Contains(toSiblingSelectConstraint);
    // The first node offered fixes the level. If it lies on level 2, nodes on level 3 are turned
    // down until ResetRangeAnchor sets the level back to -1.
    if (levelConstraint && lastSelectionLevel_ < 0)
      lastSelectionLevel_ = static_cast<int32_t>(GetNodeLevel(NewItems[0]));
    if (siblingConstraint && !rangeAnchor_) rangeAnchor_ = NewItems[0];
    for (size_t i = 0; i < NewItems.size(); ++i) {
      PDataNode n = NewItems[i];
      // Since the flag is set as the loop goes, a node listed twice is dropped the second time.
      bool drop = (n->States & (vsSelected | vsDisabled)) != 0 ||
                  (levelConstraint && static_cast<int32_t>(GetNodeLevel(n)) != lastSelectionLevel_) ||
                  (siblingConstraint && n->Parent != rangeAnchor_->Parent);
      if (drop)
        added[i] |= 1;
      else
        n->States |= vsSelected;
    }
  }
  int count = CompactNodeArray(added, static_cast<int>(added.size()));
  if (count <= 0) {
    NewItems.clear();
    return false;
  }
  added.resize(static_cast<size_t>(count));
  NewItems.resize(added.size());
  // Copied back before sorting, so callers see the nodes in their own order and not by address.
  for (size_t i = 0; i < added.size(); ++i) NewItems[i] = NodeAt(added[i]);
  if (count > 1) SortAddresses(added.data(), 0, count - 1);
  // Merge from the back: the new entries are sorted, the old ones are; runs
  // of old entries move up in one block each.
  size_t needed = static_cast<size_t>(selectionCount_) + added.size();
  if (selection_.size() < needed) selection_.resize(needed);
  int i = count - 1;
  int j = selectionCount_ - 1;
  uintptr_t* sel = selection_.data();
  // Here i + j + 1 is the last free slot. Merging 24, 50 into 10, 20, 30, 40: 50 goes to slot 5;
  // 24 belongs at index 2, so 30 and 40 move to slots 3 and 4 and j becomes 1; then 24 is above 20
  // and goes to slot 2.
  while (i >= 0) {
    // No old entries are left, so the remaining new ones fill the front as they are.
    if (j < 0) {
      std::memcpy(sel, added.data(), static_cast<size_t>(i + 1) * sizeof(uintptr_t));
      break;
    }
    if (added[static_cast<size_t>(i)] > sel[j]) {
      sel[i + j + 1] = added[static_cast<size_t>(i)];
      --i;
    } else {
      // Insertion point among the old entries 0..j.
      int lo = 0, hi = j;
      uintptr_t v = added[static_cast<size_t>(i)];
      while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (sel[mid] < v)
          lo = mid + 1;
        else
          hi = mid - 1;
      }
      std::memmove(sel + lo + i + 1, sel + lo, static_cast<size_t>(j - lo + 1) * sizeof(uintptr_t));
      j = lo - 1;
    }
  }
  selectionCount_ += count;
  return true;
}

// Takes the entry out of the array at once, unlike InternalRemoveFromSelection, and reports the
// change.
void TBaseDataTree::RemoveFromSelection(PDataNode Node) {
  TreeAssert(Node != nullptr, "Node must not be nil!");
  if (!(Node->States & vsSelected)) return;
  Node->States &= static_cast<uint16_t>(~vsSelected);
  int index = 0;
  if (FindNodeInSelection(Node, index, -1, -1)) {
    selection_.erase(selection_.begin() + index);
    --selectionCount_;
  }
  selection_.resize(static_cast<size_t>(selectionCount_));
  if (selectionCount_ == 0) ResetRangeAnchor();
  Change(Node);
}

// Marks the entry instead of erasing it, which saves moving the rest for each node of a range.
// Setting bit 0 of an even address keeps the order: 40 becomes 41, still below 50. The entry
// counts in selectionCount_ until the caller runs PackSelection.
bool TBaseDataTree::InternalRemoveFromSelection(PDataNode Node) {
  int index = 0;
  bool found = FindNodeInSelection(Node, index, -1, -1);
  if (found) {
    Node->States &= static_cast<uint16_t>(~vsSelected);
    selection_[static_cast<size_t>(index)] |= 1;
  }
  return found;
}

// Binary search; a negative bound stands for that end of the array. If the node is missing, Index
// is the place where it would go: looking for 24 in 10, 20, 30 gives 2. A marked entry differs
// from its node's address and so is not found.
bool TBaseDataTree::FindNodeInSelection(PDataNode P, int& Index, int LowBound, int HighBound) const {
  int lo = LowBound < 0 ? 0 : LowBound;
  int hi = HighBound < 0 ? selectionCount_ - 1 : HighBound;
  uintptr_t v = Address(P);
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    uintptr_t a = selection_[static_cast<size_t>(mid)];
    if (a < v) {
      lo = mid + 1;
    } else if (a > v) {
      hi = mid - 1;
    } else {
      Index = mid;
      return true;
    }
  }
  Index = lo;
  return false;
}

void TBaseDataTree::PackSelection() {
  int count = CompactNodeArray(selection_, selectionCount_);
  if (count >= 0) selectionCount_ = count;
  selection_.resize(static_cast<size_t>(selectionCount_));
}

void TBaseDataTree::AddToTempCache(PDataNode Node) {
  if (tempNodeCount_ >= static_cast<int>(tempNodeCache_.size()))
    tempNodeCache_.resize(tempNodeCache_.empty() ? 100 : tempNodeCache_.size() + tempNodeCache_.size() / 10);
  tempNodeCache_[static_cast<size_t>(tempNodeCount_++)] = Node;
}

void TBaseDataTree::ResetRangeAnchor() {
  rangeAnchor_ = focusedNode_;
  // A negative level lets the next constrained selection take its level from its first node.
  lastSelectionLevel_ = -1;
}

namespace {

// The start of a range: a nil start, or a hidden one without a visible
// predecessor, becomes the first top-level node; another hidden start its
// previous visible node.
PDataNode NormalizeRangeStart(TBaseDataTree& tree, PDataNode start) {
  if (!start) return tree.GetFirstNoInit();
  if (!tree.FullyVisible(start)) {
    PDataNode prev = tree.GetPreviousVisible(start);
    return prev ? prev : tree.GetFirstNoInit();
  }
  return start;
}

}  // namespace

void TBaseDataTree::SelectNodes(PDataNode StartNode, PDataNode EndNode, bool AddOnly) {
  TreeAssert(EndNode != nullptr, "EndNode must not be nil!");
  ClearTempCache();
  StartNode = NormalizeRangeStart(*this, StartNode);
  if (!StartNode) return;
  if (ComparePositions(StartNode, EndNode) > 0) std::swap(StartNode, EndNode);
  // Saved because InternalClearSelection resets the anchor; it is restored at the end if it is
  // still selected.
  PDataNode anchor = rangeAnchor_;
  if (!AddOnly) InternalClearSelection();
  for (PDataNode run = StartNode; run; run = GetNextVisible(run)) {
    // A hidden EndNode is not met by the visible walk, so the position check ends the loop once it
    // has been passed.
    if (run != EndNode && ComparePositions(run, EndNode) > 0) break;
    AddToTempCache(run);
    if (run == EndNode) break;
  }
  AddToSelection(tempNodeCache_.data(), tempNodeCount_, false);
  ClearTempCache();
  if (anchor && (anchor->States & vsSelected)) rangeAnchor_ = anchor;
}

// Moves the end of a range by flipping the nodes between its old and new end, leaving the anchor
// selected. With the anchor at row 5 and the end going from 8 to 6, rows 7 and 8 flip off. Going
// from 3 to 7, rows 3 and 4 flip off and 6 and 7 flip on.
void TBaseDataTree::ToggleSelection(PDataNode StartNode, PDataNode EndNode) {
  TreeAssert(EndNode != nullptr, "EndNode must not be nil!");
  StartNode = NormalizeRangeStart(*this, StartNode);
  if (!StartNode || ComparePositions(StartNode, EndNode) == 0) return;
  ClearTempCache();
  if (ComparePositions(StartNode, EndNode) > 0) std::swap(StartNode, EndNode);
  bool firstBeforeAnchor = rangeAnchor_ && ComparePositions(StartNode, rangeAnchor_) < 0;
  bool lastAfterAnchor = rangeAnchor_ && ComparePositions(EndNode, rangeAnchor_) > 0;
  bool removed = false;
  for (PDataNode run = StartNode; run; run = GetNextVisible(run)) {
    if (run != EndNode && ComparePositions(run, EndNode) > 0) break;
    bool flip = run != rangeAnchor_;
    // The end nearer to the anchor belongs to the old and the new range alike and keeps its state,
    // like row 6 when the end goes from 8 to 6.
    if (run == StartNode && !firstBeforeAnchor) flip = false;
    if (run == EndNode && !lastAfterAnchor) flip = false;
    if (flip) {
      if (run->States & vsSelected)
        removed |= InternalRemoveFromSelection(run);
      else
        AddToTempCache(run);
    }
    if (run == EndNode) break;
  }
  // Must come before the nodes are added: the merge counts on selectionCount_ and would carry
  // marked entries along. The count taken below also has to be free of them.
  PackSelection();
  if (rangeAnchor_ && !(rangeAnchor_->States & vsSelected)) AddToTempCache(rangeAnchor_);
  int32_t before = selectionCount_;
  AddToSelection(tempNodeCache_.data(), tempNodeCount_, false);
  ClearTempCache();
  // Nodes that only left the selection are announced as well.
  if (removed && selectionCount_ == before) {
    Invalidate();
    Change(nullptr);
  }
}

void TBaseDataTree::UnselectNodes(PDataNode StartNode, PDataNode EndNode) {
  TreeAssert(EndNode != nullptr, "EndNode must not be nil!");
  StartNode = NormalizeRangeStart(*this, StartNode);
  if (!StartNode) return;
  if (ComparePositions(StartNode, EndNode) > 0) std::swap(StartNode, EndNode);
  bool removed = false;
  for (PDataNode run = StartNode; run; run = GetNextVisible(run)) {
    if (run != EndNode && ComparePositions(run, EndNode) > 0) break;
    if (run->States & vsSelected) removed |= InternalRemoveFromSelection(run);
    if (run == EndNode) break;
  }
  // Packed before Change, so that handlers find an array and a count without the nodes that left.
  PackSelection();
  if (removed) {
    Invalidate();
    Change(nullptr);
  }
}

void TBaseDataTree::SelectAll(bool VisibleOnly) {
  if (!SelectionOptions().Contains(toMultiSelect)) return;
  std::vector<PDataNode> add;
  for (PDataNode n = VisibleOnly ? GetFirstVisible() : GetFirst(); n; n = VisibleOnly ? GetNextVisible(n) : GetNext(n))
    if (!(n->States & vsSelected)) add.push_back(n);
  // Added in one call, so the array is merged once and Change runs once. Disabled nodes in the
  // list are dropped there.
  if (!add.empty()) AddToSelection(add.data(), static_cast<int>(add.size()));
  Invalidate();
}

}  // namespace qym::tree
