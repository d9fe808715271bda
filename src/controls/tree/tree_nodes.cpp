// The node records: creation, on-demand initialisation, attaching and
// detaching, deletion, clearing and the upkeep of the subtree totals.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

namespace {

// Rounds v up to a multiple of a, which must be a power of two for the mask to work. AlignUp(13,
// 8) is 20 with the low three bits cleared, so 16; a value that is already a multiple stays as it
// is.
constexpr uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

// The root record keeps a pointer to its tree behind the internal area.
constexpr size_t kTreePointerSize = sizeof(TBaseDataTree*);

// A node record full of zeros. Records come from operator new, as the
// program's other small objects do (its own heap of small blocks), and go
// back through FreeNodeRecord.
void* ZeroedNodeRecord(size_t size) {
  // This form of operator new throws when memory runs out, so record is not null in the memset.
  // The zeros give null links and empty states, which is why CreateNodeRecord sets just the fields
  // that start with another value.
  void* record = ::operator new(size);
  std::memset(record, 0, size);
  return record;
}

}  // namespace

// ---- Construction and destruction ----

TBaseDataTree::TBaseDataTree() { Construct(nullptr); }

TBaseDataTree::TBaseDataTree(TOptionsFactory OptionsFactory) { Construct(OptionsFactory); }

// Runs inside the base constructor, where virtual calls do not reach a descendant; a different
// options class can come in through OptionsFactory instead. The factory is called before
// InitRootNode has made the root, so it must not touch any nodes.
void TBaseDataTree::Construct(TOptionsFactory OptionsFactory) {
  InitializeTreeGlobals();
  scrollBarOptions_ = std::make_unique<TScrollBarOptions>(*this);
  header_ = std::make_unique<TDTHeader>(*this);
  colors_ = std::make_unique<TDTColors>(*this);
  clipboardFormats_ = std::make_unique<TClipboardFormats>(*this);
  options_ = OptionsFactory ? OptionsFactory(*this) : std::make_unique<TCustomDataTreeOptions>(*this);
  checkImages_ = GetCheckImageListFor(checkImageKind_);
  PrepareBitmaps(true, true);
  InitRootNode();
}

TBaseDataTree::~TBaseDataTree() {
  // While the tree goes, only OnFreeNode still reaches the application (it
  // must release what the nodes' data points to). Clearing must work
  // whatever the options say.
  componentState_.Include(csDestroying);
  // Clear makes an exception for a tree being destroyed, but DeleteChildren and DeleteNode return
  // early whenever the tree is read-only. With the option left on, the node records would not be
  // freed.
  options_->miscOptions_.Exclude(toReadOnly);
  // A descendant that hands the worker its state changes has let it go in
  // its own destructor already; this covers the rest.
  ReleaseValidationWorker();
  DequeueValidation();
  CancelEditNode();
  Clear();
  header_.reset();
  // The root record goes after Clear, which still writes to it through DeleteChildren. It is freed
  // directly and not through DoFreeNode, so OnFreeNode is not raised for it.
  FreeNodeRecord(root_);
  root_ = nullptr;
}

// A record holds the fixed part, then the internal area, then padding, then the user data. With
// 8-byte pointers, 92 bytes of the first two put the user data at 96. The offset depends on
// internalDataSize_, so that size must not change while nodes exist.
uint32_t TBaseDataTree::UserDataOffset() const {
  return AlignUp(static_cast<uint32_t>(sizeof(TDataNode)) + internalDataSize_, alignof(void*));
}

// Builds the root for the first time or replaces it by a larger one when the internal area grows.
// OldSize is the full size of the previous record, tree pointer included. Pointers to the old root
// are invalid afterwards.
void TBaseDataTree::InitRootNode(uint32_t OldSize) {
  uint32_t size = UserDataOffset() + static_cast<uint32_t>(kTreePointerSize);
  auto* record = static_cast<uint8_t*>(ZeroedNodeRecord(size));
  if (root_) {
    // Fixed part and old internal area; the old tree pointer is not kept.
    uint32_t keep = OldSize > kTreePointerSize ? OldSize - static_cast<uint32_t>(kTreePointerSize) : 0;
    // With an old size of 104 and a pointer of 8 bytes, 96 bytes are copied. The rest of the new
    // record stays zero, and min keeps the copy inside it.
    std::memcpy(record, root_, std::min(keep, size));
    FreeNodeRecord(root_);
  }
  root_ = reinterpret_cast<PDataNode>(record);
  rootRecordSize_ = size;
  // The root has no siblings, so its Index holds the offset of the pointer to
  // its tree, which follows the internal area.
  TBaseDataTree* self = this;
  std::memcpy(record + UserDataOffset(), &self, kTreePointerSize);
  root_->Index = UserDataOffset();
  // Being its own sibling is the mark by which TreeOfNode recognises a root. Code that follows
  // sibling links has to test for root_ first, or it will take the root for a node.
  root_->PrevSibling = root_;
  root_->NextSibling = root_;
  root_->Parent = nullptr;
  // The root has to stay expanded and visible: AdjustTotalHeight stops at a collapsed parent, so
  // without vsExpanded the changes of the top-level nodes would not reach the total of the tree.
  root_->States = vsInitialized | vsExpanded | vsHasChildren | vsVisible;
  // The totals include the node itself, so an empty tree has a TotalCount of 1 and a TotalHeight
  // of one default node height.
  root_->TotalCount = 1;
  root_->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  root_->TotalHeight = defaultNodeHeight_;
  root_->Align = 50;
}

PDataNode TBaseDataTree::CreateNodeRecord() {
  // A size of -1 means not known yet: DoGetNodeDataSize is asked when a record is needed and its
  // answer is kept. Answers below -1 are stored as -1, so the question is put again for the next
  // record.
  if (nodeDataSize_ == -1) {
    int32_t size = DoGetNodeDataSize();
    nodeDataSize_ = size < -1 ? -1 : size;
  }
  // The user data area is left out in design mode and for a size of 0 or less. The record comes
  // back without links; the caller attaches it and updates the parent's totals.
  size_t userSize = IsDesigning() || nodeDataSize_ <= 0 ? 0 : static_cast<size_t>(nodeDataSize_);
  auto* node = static_cast<PDataNode>(ZeroedNodeRecord(UserDataOffset() + userSize));
  node->TotalCount = 1;
  node->NodeHeight = static_cast<uint16_t>(defaultNodeHeight_);
  node->TotalHeight = defaultNodeHeight_;
  node->States = vsVisible;
  node->Align = 50;
  return node;
}

void TBaseDataTree::FreeNodeRecord(PDataNode Node) { ::operator delete(Node); }

// Reserves Size bytes in each later node record and returns their offset from the start of the
// record. Sizes are rounded up to 4: after a first request of 6 bytes, the second area starts 8
// bytes behind the first.
uint32_t TBaseDataTree::AllocateInternalDataArea(uint32_t Size) {
  // The internal area lies in front of the user data, so enlarging it would shift the user data of
  // records that already exist. The root is the one record that is rebuilt here.
  TreeAssert(root_->FirstChild == nullptr && root_->ChildCount == 0,
             "Internal data allocation must be done before any node is created.");
  uint32_t offset = static_cast<uint32_t>(sizeof(TDataNode)) + internalDataSize_;
  internalDataSize_ += AlignUp(Size, 4);
  InitRootNode(rootRecordSize_);
  return offset;
}

// Climbs to the root, the node that is its own next sibling, and reads the tree pointer stored
// there at the offset held in Index. Node must be attached: a fresh record has no Parent to climb
// to.
TBaseDataTree* TBaseDataTree::TreeOfNode(PDataNode Node) {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  while (Node->NextSibling != Node) Node = Node->Parent;
  TBaseDataTree* tree = nullptr;
  std::memcpy(&tree, reinterpret_cast<const uint8_t*>(Node) + Node->Index, kTreePointerSize);
  return tree;
}

// ---- Node data, levels, ancestry ----

void* TBaseDataTree::GetNodeData(PDataNode Node) const {
  // The size can still be -1 before the first record is created, and then this assertion fails
  // even for a null Node.
  TreeAssert(nodeDataSize_ > 0, "NodeDataSize not initialized.");
  // The root has no user data. At that offset its record holds the pointer to the tree, which must
  // not be handed out as data.
  if (!Node || Node == root_) return nullptr;
  return reinterpret_cast<uint8_t*>(Node) + UserDataOffset();
}

// Top-level nodes are at level 0, their children at 1 and so on. Null and the root also give 0, so
// the result does not tell them from a top-level node.
uint32_t TBaseDataTree::GetNodeLevel(PDataNode Node) const {
  if (!Node || Node == root_) return 0;
  uint32_t level = 0;
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent) ++level;
  return level;
}

// Checks all ancestors, not just the direct parent. The loop runs until Parent is null, so the
// root counts as an ancestor of each attached node. A node is not its own parent.
bool TBaseDataTree::HasAsParent(PDataNode Node, PDataNode PotentialParent) const {
  if (!Node || !PotentialParent || Node == PotentialParent) return false;
  for (PDataNode p = Node->Parent; p; p = p->Parent)
    if (p == PotentialParent) return true;
  return false;
}

// ---- Totals ----

void TBaseDataTree::AdjustTotalCount(PDataNode Node, int64_t Value, bool Relative) {
  // With Relative set, Value is the change itself; otherwise it is the wanted total and the change
  // is worked out from it. Signed 64-bit arithmetic lets the change be negative although the
  // totals are unsigned.
  int64_t diff = Relative ? Value : Value - static_cast<int64_t>(Node->TotalCount);
  if (diff == 0) return;
  for (PDataNode run = Node; run; run = run->Parent)
    run->TotalCount = static_cast<uint32_t>(static_cast<int64_t>(run->TotalCount) + diff);
}

// Unlike the count, the height travels up only as far as it is shown. A parent's TotalHeight
// includes its visible children while it is expanded, so the climb ends at a hidden node or below
// a collapsed parent.
void TBaseDataTree::AdjustTotalHeight(PDataNode Node, int64_t Value, bool Relative) {
  int64_t diff = Relative ? Value : Value - static_cast<int64_t>(Node->TotalHeight);
  if (diff == 0) return;
  PDataNode run = Node;
  for (;;) {
    // The starting node is updated in any case. If it grows by 20 below a collapsed parent, its
    // own total rises by 20 and the parent's total stays as it was.
    run->TotalHeight = static_cast<uint32_t>(static_cast<int64_t>(run->TotalHeight) + diff);
    if (!(run->States & vsVisible) || run == root_) break;
    PDataNode parent = run->Parent;
    if (!(parent->States & vsExpanded)) break;
    run = parent;
  }
}

// Without child records the flag depends on vsHasChildren: children that are announced but not
// created count as not hidden, while a node with no children at all gets the flag.
void TBaseDataTree::DetermineHiddenChildrenFlag(PDataNode Node) {
  bool hidden;
  if (Node->FirstChild) {
    hidden = true;
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
      if (c->States & vsVisible) {
        hidden = false;
        break;
      }
  } else {
    hidden = !(Node->States & vsHasChildren);
  }
  if (hidden)
    Node->States |= vsAllChildrenHidden;
  else
    Node->States &= static_cast<uint16_t>(~vsAllChildrenHidden);
}

void TBaseDataTree::DetermineHiddenChildrenFlagAllNodes() {
  for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run)) DetermineHiddenChildrenFlag(run);
}

// ---- Initialisation ----

void TBaseDataTree::InitNode(PDataNode Node) {
  // Marked before DoInitNode runs, so that code called from there which walks to this node finds
  // it initialised and does not start the initialisation again.
  Node->States |= vsInitialized;
  TDataNodeInitStates initStates;
  DoInitNode(Outside(Node->Parent), Node, initStates);
  // The reported states are added to the flags. A state that is not reported does not clear a flag
  // set earlier, which matters when ReinitNode runs this again.
  if (initStates.Contains(ivsDisabled)) Node->States |= vsDisabled;
  if (initStates.Contains(ivsHasChildren)) Node->States |= vsHasChildren;
  if (initStates.Contains(ivsSelected)) InternalAddToSelection(Node, false);
  if (initStates.Contains(ivsMultiline)) Node->States |= vsMultiline;
  bool expanded = (Node->States & vsExpanded) != 0;
  if (initStates.Contains(ivsExpanded) != expanded) {
    if (initStates.Contains(ivsExpanded))
      ToggleNode(Node);
    else if (Node->States & vsHasChildren)
      InitChildren(Node);
  }
}

void TBaseDataTree::InitChildren(PDataNode Node) {
  if (!Node || Node == root_ || !(Node->States & vsHasChildren)) return;
  // The count starts at the present number of children. If DoInitChildren leaves it unchanged,
  // SetChildCount finds nothing to do and the existing children stay.
  uint32_t count = Node->ChildCount;
  DoInitChildren(Node, count);
  if (count == 0) {
    DeleteChildren(Node, false);
    // Cleared separately because DeleteChildren returns at once when there are no child records.
    // If the flag stayed, the walks would ask for the children again each time.
    Node->States &= static_cast<uint16_t>(~vsHasChildren);
  } else {
    SetChildCount(Node, count);
  }
}

// Takes the node back to its state before initialisation: its children are deleted, while the node
// stays in place and flags such as vsVisible are kept. Null or the root clears the whole tree.
void TBaseDataTree::ResetNode(PDataNode Node) {
  CancelEditNode();
  if (!Node || Node == root_) {
    Clear();
    return;
  }
  DoReset(Node);
  DeleteChildren(Node, false);
  Node->States &= static_cast<uint16_t>(~(vsInitialized | vsChecking | vsCutOrCopy | vsDeleting | vsExpanded |
                                          vsHasChildren | vsHeightMeasured));
  InvalidateNode(Node);
}

// Runs the initialisation again without first deleting the children, unlike ResetNode. The
// children are visited as well if Recursive is set.
void TBaseDataTree::ReinitNode(PDataNode Node, bool Recursive) {
  if (!Node || Node == root_) return;
  Node->States &= static_cast<uint16_t>(~(vsChecking | vsCutOrCopy | vsDeleting | vsHeightMeasured));
  InitNode(Node);
  if (Recursive) ReinitChildren(Node, true);
}

void TBaseDataTree::ReinitChildren(PDataNode Node, bool Recursive) {
  Node = Resolve(Node);
  InitChildren(Node);
  for (PDataNode child = Node->FirstChild; child;) {
    // The next sibling is read before the child is initialised again, so the loop does not depend
    // on the child's links afterwards.
    PDataNode next = child->NextSibling;
    ReinitNode(child, Recursive);
    child = next;
  }
}

// ---- Creating nodes ----

PDataNode TBaseDataTree::AddChild(PDataNode Parent, void* UserData) {
  if (ReadOnly()) return nullptr;
  CancelEditNode();
  Parent = Resolve(Parent);
  EnsureInitialized(Parent);
  // Holds back the sorting and repainting in SetChildCount until the user data is stored. It also
  // ensures that the new node is still the last child when it is fetched from LastChild below; a
  // sort could have moved it.
  ++updateCount_;
  try {
    SetChildCount(Parent, Parent->ChildCount + 1);
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  Parent->States &= static_cast<uint16_t>(~vsAllChildrenHidden);
  PDataNode result = Parent->LastChild;
  if (UserData) SetInitialUserData(result, UserData);
  if (updateCount_ == 0) {
    ValidateCache();
    if (states_.Contains(tsStructureChangePending)) DoStructureChange(Outside(Parent), crChildAdded);
    // Sorting waits until here so that a comparison can already use the user data of the new node.
    if (AutoOptions().Contains(toAutoSort) && header_->SortColumn() > InvalidColumn)
      Sort(Outside(Parent), header_->SortColumn(), header_->SortDirection(), true);
    InvalidateToBottom(Outside(Parent));
    UpdateScrollBars(true);
  }
  return result;
}

void TBaseDataTree::SetInitialUserData(PDataNode node, void* UserData) {
  // The size is compared as a signed number. Against an unsigned sizeof, a size of -1 would turn
  // into a huge value and pass the test.
  if (nodeDataSize_ < static_cast<int32_t>(sizeof(void*)))
    throw EDataTreeError("Cannot set initial user data because there is not enough user data space allocated.",
                         hcTFCannotSetUserData);
  // The pointer itself is stored in the data area, not what it points to. The flag set next makes
  // DoFreeNode raise OnFreeNode even if the node is never initialised.
  std::memcpy(GetNodeData(node), &UserData, sizeof(void*));
  node->States |= vsInitialUserData;
}

// Sets the links and Index but neither ChildCount nor the totals; SetChildCount adds those for the
// whole batch. The child must be a fresh record, since its NextSibling is expected to be null
// already.
void TBaseDataTree::LinkLastChild(PDataNode parent, PDataNode child, uint32_t index) {
  PDataNode last = parent->LastChild;
  child->Index = index;
  child->Parent = parent;
  child->PrevSibling = last;
  if (last)
    last->NextSibling = child;
  else
    parent->FirstChild = child;
  parent->LastChild = child;
}

PDataNode TBaseDataTree::InsertNode(PDataNode Node, TDTNodeAttachMode Mode, void* UserData) {
  if (Mode == amNoWhere || ReadOnly()) return nullptr;
  CancelEditNode();
  Node = Resolve(Node);
  // The root has no siblings, so inserting before or after it becomes adding the first or last
  // top-level node.
  if (Node == root_) {
    if (Mode == amInsertBefore) Mode = amAddChildFirst;
    if (Mode == amInsertAfter) Mode = amAddChildLast;
  }
  bool childMode = Mode == amAddChildFirst || Mode == amAddChildLast;
  if (childMode) EnsureInitialized(Node);
  PDataNode result = CreateNodeRecord();
  InternalConnectNode(result, Node, Mode, *this);
  if (UserData) SetInitialUserData(result, UserData);
  if (updateCount_ == 0) {
    if (AutoOptions().Contains(toAutoSort) && header_->SortColumn() > InvalidColumn)
      Sort(Outside(childMode ? Node : result->Parent), header_->SortColumn(), header_->SortDirection(), true);
    ValidateCache();
    UpdateScrollBars(true);
    InvalidateToBottom(Mode == amInsertBefore ? result : Outside(Node));
  }
  StructureChange(result, crNodeAdded);
  return result;
}

void TBaseDataTree::SetChildCount(PDataNode Node, uint32_t NewChildCount) {
  if (ReadOnly()) return;
  Node = Resolve(Node);
  if (NewChildCount == 0) {
    DeleteChildren(Node, false);
    return;
  }
  // Reached after the case of 0, so the children are kept when the number already fits. A smaller
  // number deletes from the end, a larger one appends, and the existing nodes keep their Index
  // either way.
  if (NewChildCount == Node->ChildCount) return;
  InterruptValidation();
  if (NewChildCount < Node->ChildCount) {
    while (Node->ChildCount > NewChildCount && Node->LastChild) DeleteNode(Node->LastChild, true);
  } else {
    uint32_t wanted = NewChildCount - Node->ChildCount;
    uint32_t created = 0;
    uint64_t heightSum = 0;
    PDataNode last = Node->LastChild;
    // Numbering goes on after the last child: if its Index is 4, the new nodes get 5, 6 and so on.
    uint32_t index = last ? last->Index + 1 : 0;
    if (!last) Node->States |= vsHasChildren;
    bool variable = MiscOptions().Contains(toVariableNodeHeight);
    // The totals are brought up to date for every record created, also when
    // a measuring handler or the allocation fails half-way.
    auto commit = [&]() {
      if (created == 0) return;
      Node->States &= static_cast<uint16_t>(~vsAllChildrenHidden);
      // New nodes are visible and have no children, so each adds one to visibleCount_ when Node is
      // shown expanded. Three nodes of height 18 raise TotalHeight by 54. Under a collapsed node
      // just the counts change.
      if (Node->States & vsExpanded) {
        AdjustTotalHeight(Node, static_cast<int64_t>(heightSum), true);
        if (FullyVisible(Node)) visibleCount_ += created;
      }
      AdjustTotalCount(Node, created, true);
      Node->ChildCount += created;
    };
    try {
      while (created < wanted) {
        PDataNode child = CreateNodeRecord();
        // Linked before it is measured, so that DoMeasureItem gets a node whose Parent and Index
        // are already valid.
        LinkLastChild(Node, child, index++);
        last = child;
        ++created;
        if (variable) {
          child->States |= vsHeightMeasured;
          int height = child->NodeHeight;
          DoMeasureItem(child, height);
          // NodeHeight has 16 bits. A measured height of 70000 becomes 65535 and a negative one
          // becomes 0 instead of wrapping.
          height = std::clamp(height, 0, 65535);
          child->NodeHeight = static_cast<uint16_t>(height);
          child->TotalHeight = static_cast<uint32_t>(height);
        }
        heightSum += child->NodeHeight;
      }
    } catch (...) {
      commit();
      InvalidateCache();
      throw;
    }
    commit();
    if (updateCount_ == 0 && AutoOptions().Contains(toAutoSort) && header_->SortColumn() > InvalidColumn)
      Sort(Outside(Node), header_->SortColumn(), header_->SortDirection(), true);
    InvalidateCache();
  }
  if (updateCount_ == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    Invalidate();
  }
  StructureChange(Outside(Node), crChildAdded);
}

void TBaseDataTree::SetRootNodeCount(uint32_t Value) {
  if (IsLoading()) {
    // While loading, the number is just noted in ChildCount and no records are made. ChildCount
    // can therefore be above 0 with a null FirstChild, which is why DeleteChildren looks at both.
    root_->ChildCount = Value;
    DoStateChange({tsNeedRootCountUpdate});
    return;
  }
  if (Value == root_->ChildCount) return;
  BeginUpdate();
  try {
    InterruptValidation();
    SetChildCount(root_, Value);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseDataTree::SetNodeDataSize(int32_t Value) {
  if (Value < -1) Value = -1;
  if (Value == nodeDataSize_) return;
  nodeDataSize_ = Value;
  if (IsLoading() || IsDesigning()) return;
  // Existing records were allocated with the old data size and cannot grow in place. The tree is
  // emptied and the same number of top-level nodes is created anew; deeper nodes and the old node
  // data are lost, so the number is read before Clear.
  uint32_t last = RootNodeCount();
  Clear();
  SetRootNodeCount(last);
}

// ---- Attaching and detaching ----

void TBaseDataTree::InternalConnectNode(PDataNode Node, PDataNode Destination, TDTNodeAttachMode Mode,
                                        TBaseDataTree& TargetTree) {
  if (Mode == amNoWhere) return;
  // The validation worker walks the links: it is kept out before they change.
  TargetTree.InterruptValidation();
  PDataNode parent = nullptr;
  switch (Mode) {
    case amInsertBefore: {
      parent = Destination->Parent;
      Node->Parent = parent;
      Node->PrevSibling = Destination->PrevSibling;
      Node->NextSibling = Destination;
      // Node takes over the Index of Destination, and all nodes from Destination on move up by
      // one. Inserting before Index 2 gives Node 2 and Destination 3.
      Node->Index = Destination->Index;
      if (Node->PrevSibling)
        Node->PrevSibling->NextSibling = Node;
      else
        parent->FirstChild = Node;
      Destination->PrevSibling = Node;
      for (PDataNode run = Destination; run; run = run->NextSibling) ++run->Index;
      break;
    }
    case amInsertAfter: {
      parent = Destination->Parent;
      Node->Parent = parent;
      Node->PrevSibling = Destination;
      Node->NextSibling = Destination->NextSibling;
      Node->Index = Destination->Index + 1;
      Destination->NextSibling = Node;
      if (Node->NextSibling)
        Node->NextSibling->PrevSibling = Node;
      else
        parent->LastChild = Node;
      for (PDataNode run = Node->NextSibling; run; run = run->NextSibling) ++run->Index;
      break;
    }
    case amAddChildFirst: {
      parent = Destination;
      Node->Parent = parent;
      Node->PrevSibling = nullptr;
      Node->NextSibling = parent->FirstChild;
      Node->Index = 0;
      if (parent->FirstChild) {
        parent->FirstChild->PrevSibling = Node;
        for (PDataNode run = parent->FirstChild; run; run = run->NextSibling) ++run->Index;
      } else {
        parent->LastChild = Node;
      }
      parent->FirstChild = Node;
      break;
    }
    case amAddChildLast: {
      parent = Destination;
      Node->Parent = parent;
      Node->NextSibling = nullptr;
      Node->PrevSibling = parent->LastChild;
      Node->Index = parent->LastChild ? parent->LastChild->Index + 1 : 0;
      if (parent->LastChild)
        parent->LastChild->NextSibling = Node;
      else
        parent->FirstChild = Node;
      parent->LastChild = Node;
      break;
    }
    case amNoWhere:
      return;
  }
  ++parent->ChildCount;
  parent->States |= vsHasChildren;
  // Node may bring a whole subtree with it. Its TotalCount includes itself, so a node with three
  // descendants adds 4 to the parent and to each ancestor above.
  TargetTree.AdjustTotalCount(parent, Node->TotalCount, true);
  if ((parent->States & vsExpanded) && (Node->States & vsVisible))
    TargetTree.AdjustTotalHeight(parent, Node->TotalHeight, true);
  // Has to follow the linking, because whether Node is fully visible depends on its new parents.
  // The 1 stands for Node, the rest for the descendants shown below it.
  if (TargetTree.FullyVisible(Node)) TargetTree.visibleCount_ += 1 + TargetTree.CountVisibleChildren(Node);
  Node->States &= static_cast<uint16_t>(~(vsChecking | vsCutOrCopy | vsDeleting | vsClearing));
  if (parent != TargetTree.root_) {
    if (Node->States & vsVisible)
      parent->States &= static_cast<uint16_t>(~vsAllChildrenHidden);
    else if (parent->ChildCount == 1)
      parent->States |= vsAllChildrenHidden;
  }
  TargetTree.InvalidateCache();
}

void TBaseDataTree::InternalDisconnectNode(PDataNode Node, bool KeepFocus, bool Reindex) {
  TreeAssert(Node && Node != root_, "Node must neither be nil nor the root node.");
  if (Node == focusedNode_ && !KeepFocus) {
    DoFocusNode(nullptr, false);
    DoFocusChange(focusedNode_, focusedColumn_);
  }
  if (Node == rangeAnchor_) ResetRangeAnchor();
  PDataNode parent = Node->Parent;
  bool parentClearing = (parent->States & vsClearing) != 0;
  // DeleteChildren has already taken such a node out of the links and sets the parent's totals
  // itself. Going on would subtract the node twice.
  if (Node->States & vsDeleting) return;  // the parent is being emptied as a whole
  InterruptValidation();
  Node->States &= static_cast<uint16_t>(~vsChecking);
  // These values are taken while Node is still linked and the flags of the parent are unchanged;
  // the removal below subtracts exactly the share that Node had in the totals.
  bool wasFullyVisible = FullyVisible(Node);
  uint32_t visibleDescendants = wasFullyVisible ? CountVisibleChildren(Node) : 0;
  bool heightCounted = (Node->States & vsVisible) && (parent->States & vsExpanded);
  AdjustTotalCount(parent, -static_cast<int64_t>(Node->TotalCount), true);
  if (heightCounted) AdjustTotalHeight(parent, -static_cast<int64_t>(Node->TotalHeight), true);
  if (wasFullyVisible) visibleCount_ -= 1 + visibleDescendants;
  --parent->ChildCount;
  if (Node->PrevSibling)
    Node->PrevSibling->NextSibling = Node->NextSibling;
  else
    parent->FirstChild = Node->NextSibling;
  if (Node->NextSibling)
    Node->NextSibling->PrevSibling = Node->PrevSibling;
  else
    parent->LastChild = Node->PrevSibling;
  // The followers are renumbered from Node's own Index, so after removing 2 the old 3 becomes 2. A
  // caller removing several siblings from back to front can leave this to the last removal, as
  // DeleteSelectedNodes does.
  if (Reindex) {
    uint32_t index = Node->Index;
    for (PDataNode run = Node->NextSibling; run; run = run->NextSibling) run->Index = index++;
  }
  Node->PrevSibling = nullptr;
  Node->NextSibling = nullptr;
  // With its last child gone the parent counts as childless and collapsed. The root keeps
  // vsExpanded, which the height totals need.
  if (parent->ChildCount == 0) {
    parent->States &= static_cast<uint16_t>(~(vsAllChildrenHidden | vsHasChildren));
    if (parent != root_) parent->States &= static_cast<uint16_t>(~vsExpanded);
  }
  if (parent != root_ && !parentClearing) {
    if (updateCount_ > 0)
      DoStateChange({tsUpdateHiddenChildrenNeeded});
    else
      DetermineHiddenChildrenFlag(parent);
  }
  InvalidateCache();
}

// ---- Deleting ----

void TBaseDataTree::DoFreeNode(PDataNode Node) {
  if (Node == hotNode_) hotNode_ = nullptr;
  // Nothing may keep pointing at a freed record: a pending change names the
  // parent instead, the other references are dropped.
  if (Node == lastChangedNode_) lastChangedNode_ = nullptr;
  if (Node == lastStructureChangedNode_) lastStructureChangedNode_ = Outside(Node->Parent);
  if (Node == dropTargetNode_) dropTargetNode_ = nullptr;
  if (Node == checkNode_) checkNode_ = nullptr;
  if (Node == lastSearchNode_) lastSearchNode_ = nullptr;
  // OnFreeNode is raised while the record and its data still exist. A node that was neither
  // initialised nor given initial user data is freed without the event.
  if (Node->States & (vsInitialized | vsInitialUserData)) {
    if (OnFreeNode) OnFreeNode(*this, Node);
  }
  FreeNodeRecord(Node);
}

void TBaseDataTree::DeleteNode(PDataNode Node, bool Reindex) {
  if (!Node || Node == root_ || ReadOnly()) return;
  TreeAssert(!states_.Contains(tsIterating), "Deleting nodes during tree iteration leads to invalid pointers.");
  PDataNode parent = Node->Parent;
  // While DeleteChildren empties the parent, the notification, repaint and flag updates for single
  // children are skipped here; the parent handles them once at the end.
  bool parentClearing = (parent->States & vsClearing) != 0;
  if (!parentClearing) StructureChange(Outside(parent), crChildDeleted);
  int lastX = offsetX_, lastY = offsetY_;
  if (!(Node->States & vsSelected)) {
    if (!parentClearing) InvalidateToBottom(Outside(parent));
  } else if (updateCount_ > 0) {
    InternalRemoveFromSelection(Node);
  } else {
    DoStateChange({tsSynchMode});
    try {
      RemoveFromSelection(Node);
    } catch (...) {
      DoStateChange({}, {tsSynchMode});
      throw;
    }
    DoStateChange({}, {tsSynchMode});
    InvalidateToBottom(Outside(parent));
  }
  if (states_.Contains(tsHint)) {
    CancelHint();
    DoStateChange({}, {tsHint});
  }
  // The descendants go first, each through DeleteNode again, so the recursion is as deep as the
  // subtree. Node must remain linked meanwhile, because the totals of its ancestors are corrected
  // through its Parent; it is detached and freed afterwards.
  DeleteChildren(Node, false);
  InternalDisconnectNode(Node, false, Reindex);
  DoFreeNode(Node);
  if (parentClearing) return;
  DetermineHiddenChildrenFlag(parent);
  InvalidateCache();
  if (updateCount_ == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    if (lastX != offsetX_ || lastY != offsetY_) Invalidate();
  }
}

void TBaseDataTree::DeleteChildren(PDataNode Node, bool ResetHasChildren) {
  Node = Resolve(Node);
  if ((Node->ChildCount == 0 && !Node->FirstChild) || ReadOnly()) return;
  TreeAssert(!states_.Contains(tsIterating), "Deleting nodes during tree iteration leads to invalid pointers.");
  int lastX = offsetX_, lastY = offsetY_;
  // Keeps the nested DeleteNode calls from updating scroll bars and repainting for each child. The
  // catch block lowers the counter again, so the count stays balanced after an exception.
  ++updateCount_;
  try {
    InterruptValidation();
    // Determined before vsExpanded is cleared. It decides whether the children are part of
    // visibleCount_; each child subtracts itself in the loop, and its own descendants are
    // subtracted by the nested call.
    bool shown = Node == root_ || (FullyVisible(Node) && (Node->States & vsExpanded));
    Node->States |= vsClearing;
    PDataNode child = Node->LastChild;
    while (child) {
      if (shown && (child->States & vsVisible)) --visibleCount_;
      // Tells InternalDisconnectNode to leave links and totals alone. The child is cut from the
      // end of the list here, and prev is fetched before DeleteNode frees the record.
      child->States |= vsDeleting;
      PDataNode prev = child->PrevSibling;
      if (prev) prev->NextSibling = nullptr;
      Node->LastChild = prev;
      if (!prev) Node->FirstChild = nullptr;
      DeleteNode(child, true);
      child = prev;
    }
    Node->States &= static_cast<uint16_t>(~vsClearing);
    if (ResetHasChildren) Node->States &= static_cast<uint16_t>(~vsHasChildren);
    if (Node != root_) Node->States &= static_cast<uint16_t>(~vsExpanded);
    Node->ChildCount = 0;
    if (Node == root_) {
      Node->TotalHeight = defaultNodeHeight_;
      Node->TotalCount = 1;
    } else if (Node->States & vsDeleting) {
      Node->TotalHeight = Node->NodeHeight;
      Node->TotalCount = 1;
    } else {
      // The totals of the emptied node are set as absolute values and the difference goes up to
      // the ancestors. A TotalHeight of 100 with a NodeHeight of 20 passes on -80, as far as the
      // branch is shown.
      AdjustTotalHeight(Node, Node->NodeHeight, false);
      AdjustTotalCount(Node, 1, false);
    }
    Node->FirstChild = nullptr;
    Node->LastChild = nullptr;
  } catch (...) {
    --updateCount_;
    throw;
  }
  --updateCount_;
  InvalidateCache();
  if (updateCount_ == 0) {
    PackSelection();
    ValidateCache();
    UpdateScrollBars(true);
    if (lastX != offsetX_ || lastY != offsetY_)
      Invalidate();
    else
      InvalidateToBottom(Outside(Node));
  }
  StructureChange(Outside(Node), crChildDeleted);
}

void TBaseDataTree::DeleteSelectedNodes() {
  if (selectionCount_ == 0 || ReadOnly()) return;
  BeginUpdate();
  try {
    std::vector<PDataNode> nodes = GetSortedSelection(true);
    // Going from back to front, siblings are renumbered once, when the next node to delete has
    // another parent. For siblings with Index 1 and 3, 3 is removed without renumbering, then 1
    // with it.
    for (size_t i = nodes.size(); i-- > 1;) DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
    if (!nodes.empty()) DeleteNode(nodes[0], true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TBaseDataTree::Clear() {
  if (ReadOnly() && !IsDestroying()) return;
  BeginUpdate();
  try {
    InterruptValidation();
    CancelEditNode();
    if (states_.Contains(tsCutPending) || states_.Contains(tsCopyPending)) {
      OleClearClipboard();
      DoStateChange({}, {tsCopyPending, tsCutPending});
    }
    ClearSelection();
    // Dropped before the nodes are deleted, so that InternalDisconnectNode does not find the
    // focused node or the range anchor and start a focus change or anchor reset in the middle of
    // clearing.
    focusedNode_ = nullptr;
    hotNode_ = nullptr;
    dropTargetNode_ = nullptr;
    lastChangedNode_ = nullptr;
    rangeAnchor_ = nullptr;
    checkNode_ = nullptr;
    lastSearchNode_ = nullptr;
    // Passing true also removes vsHasChildren from the root, the flag that GetFirstVisible and
    // GetFirstChild test before looking for nodes.
    DeleteChildren(root_, true);
    visibleCount_ = 0;
    offsetX_ = 0;
    offsetY_ = 0;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace qym::tree
