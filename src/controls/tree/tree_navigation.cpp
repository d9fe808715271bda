// Walking the nodes: first, last, next and previous in tree order, among
// siblings, among the visible nodes only, initialising on the way or not.
#include "controls/tree/base_data_tree.h"

namespace qym::tree {

namespace {
constexpr const char* kRootMessage = "Node must not be the hidden root node.";
}

PDataNode TBaseDataTree::GetFirst() { return GetFirstChild(nullptr); }

// Follows the bare link and creates nothing, so it returns null for an empty tree and may return a
// node that has not been initialised yet.
PDataNode TBaseDataTree::GetFirstNoInit() const { return root_->FirstChild; }

// A null Node stands for the root, which is how GetFirst uses it. The method may change the tree:
// Node is initialised, its children are created on demand, and the child returned is initialised
// too.
PDataNode TBaseDataTree::GetFirstChild(PDataNode Node) {
  Node = Resolve(Node);
  EnsureInitialized(Node);
  if (!(Node->States & vsHasChildren)) return nullptr;
  // vsHasChildren with a ChildCount of 0 means that children are announced but have no records
  // yet. InitChildren may still end with none and take the flag away, in which case FirstChild is
  // null and so is the result.
  if (Node->ChildCount == 0) InitChildren(Node);
  PDataNode result = Node->FirstChild;
  if (result) EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetFirstVisible() {
  if (!(root_->States & vsHasChildren)) return nullptr;
  PDataNode result = GetFirstChild(nullptr);
  // When the first top-level node is hidden, GetNextVisible starts again from the root, meets the
  // same hidden child and goes on along its siblings. With A hidden and B visible the result is B.
  if (result && !(result->States & vsVisible)) result = GetNextVisible(result);
  return result;
}

PDataNode TBaseDataTree::GetFirstVisibleNoInit() const {
  if (!(root_->States & vsHasChildren)) return nullptr;
  PDataNode result = root_->FirstChild;
  if (result && !(result->States & vsVisible)) result = GetNextVisibleNoInit(result);
  return result;
}

PDataNode TBaseDataTree::GetFirstVisibleChild(PDataNode Node) {
  PDataNode result = GetFirstChild(Node);
  if (result && !(result->States & vsVisible)) result = GetNextVisibleSibling(result);
  return result;
}

// Goes from last child to last child until a node has none. The result is null, not Node itself,
// when Node has no children, so callers such as GetPrevious supply their own fallback. Each level
// passed is initialised and its announced children are created.
PDataNode TBaseDataTree::GetLast(PDataNode Node) {
  PDataNode result = nullptr;
  for (PDataNode next = GetLastChild(Node); next; next = GetLastChild(next)) result = next;
  return result;
}

PDataNode TBaseDataTree::GetLastNoInit(PDataNode Node) const {
  PDataNode result = nullptr;
  for (PDataNode next = GetLastChildNoInit(Node); next; next = GetLastChildNoInit(next)) result = next;
  return result;
}

PDataNode TBaseDataTree::GetLastChild(PDataNode Node) {
  Node = Resolve(Node);
  EnsureInitialized(Node);
  if ((Node->States & vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  PDataNode result = Node->LastChild;
  if (result) EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetLastChildNoInit(PDataNode Node) const {
  Node = Resolve(Node);
  return (Node->States & vsHasChildren) ? Node->LastChild : nullptr;
}

PDataNode TBaseDataTree::GetLastVisibleChild(PDataNode Node) {
  Node = Resolve(Node);
  // Children count as shown when Node is fully visible and expanded. The root is let through
  // without that test. GetLastVisible relies on the null returned here to stop its descent at a
  // collapsed node.
  if (Node != root_ && !(FullyVisible(Node) && (Node->States & vsExpanded))) return nullptr;
  PDataNode result = GetLastChild(Outside(Node));
  if (result && !(result->States & vsVisible)) result = GetPreviousVisibleSibling(result);
  return result;
}

PDataNode TBaseDataTree::GetLastVisibleChildNoInit(PDataNode Node) const {
  Node = Resolve(Node);
  if (Node != root_ && !(FullyVisible(Node) && (Node->States & vsExpanded))) return nullptr;
  PDataNode result = GetLastChildNoInit(Outside(Node));
  if (result && !(result->States & vsVisible)) result = GetPreviousVisibleSiblingNoInit(result);
  return result;
}

PDataNode TBaseDataTree::GetLastVisible(PDataNode Node) {
  PDataNode result = nullptr;
  for (PDataNode next = GetLastVisibleChild(Node); next; next = GetLastVisibleChild(next)) result = next;
  return result;
}

PDataNode TBaseDataTree::GetLastVisibleNoInit(PDataNode Node) const {
  PDataNode result = nullptr;
  for (PDataNode next = GetLastVisibleChildNoInit(Node); next; next = GetLastVisibleChildNoInit(next)) result = next;
  return result;
}

PDataNode TBaseDataTree::GetNext(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  // Tree order puts a node before its children, so the children have to exist before FirstChild
  // can answer what comes next.
  if ((Node->States & vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  PDataNode result = Node->FirstChild;
  if (!result) {
    // Without children the next node is the next sibling of Node or of its nearest ancestor that
    // has one. With A holding A1, and B following A, the step from A1 climbs to A and returns B.
    PDataNode run = Node;
    while (run != root_ && !run->NextSibling) run = run->Parent;
    // The root's NextSibling points to the root itself, so without this test the end of the tree
    // would hand out the root as an ordinary node.
    if (run == root_) return nullptr;
    result = run->NextSibling;
  }
  EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetNextNoInit(PDataNode Node) const {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  // Looks at the links alone and ignores vsHasChildren: children that are announced but not
  // created are stepped over.
  if (Node->FirstChild) return Node->FirstChild;
  PDataNode run = Node;
  while (run != root_ && !run->NextSibling) run = run->Parent;
  return run == root_ ? nullptr : run->NextSibling;
}

PDataNode TBaseDataTree::GetNextSibling(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = Node->NextSibling;
  if (result) EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetNextVisible(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = FullyVisible(Node) ? Node : GetVisibleParent(Node);
  if (result->States & vsExpanded) {
    if ((result->States & vsHasChildren) && result->ChildCount == 0) InitChildren(result);
    // InitChildren may have left the node without children, so the link is tested again before it
    // is followed. A hidden first child becomes the starting point of the sibling search below.
    if (result->FirstChild) {
      result = result->FirstChild;
      EnsureInitialized(result);
      if (result->States & vsVisible) return result;
    }
  }
  for (;;) {
    // This has to come before the sibling loop. The root is visible and is its own next sibling,
    // so the loop would otherwise return it as a result.
    if (result == root_) return nullptr;
    for (PDataNode next = result->NextSibling; next; next = next->NextSibling) {
      // The sibling is initialised before its vsVisible flag is read, so that the test sees the
      // initialised state. Hidden siblings are skipped together with their subtrees.
      EnsureInitialized(next);
      if (next->States & vsVisible) return next;
    }
    result = result->Parent;
  }
}

PDataNode TBaseDataTree::GetNextVisibleNoInit(PDataNode Node) const {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = FullyVisible(Node) ? Node : GetVisibleParent(Node);
  if ((result->States & vsExpanded) && result->FirstChild) {
    result = result->FirstChild;
    if (result->States & vsVisible) return result;
  }
  for (;;) {
    if (result == root_) return nullptr;
    for (PDataNode next = result->NextSibling; next; next = next->NextSibling)
      if (next->States & vsVisible) return next;
    result = result->Parent;
  }
}

// Tests the vsVisible flag of the siblings alone. Whether the parents are expanded plays no part,
// so the result may lie inside a collapsed branch.
PDataNode TBaseDataTree::GetNextVisibleSibling(PDataNode Node) {
  TreeAssert(Node != nullptr && Node != root_, "Invalid parameter.");
  for (PDataNode run = Node->NextSibling; run; run = run->NextSibling) {
    EnsureInitialized(run);
    if (run->States & vsVisible) return run;
  }
  return nullptr;
}

// The reverse of GetNext: the node before is the deepest last descendant of the previous sibling,
// that sibling itself if it has no children, or the parent if there is no previous sibling. The
// first top-level node gives null.
PDataNode TBaseDataTree::GetPrevious(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = Node->PrevSibling;
  if (result) {
    if (PDataNode last = GetLast(result)) result = last;
  } else {
    result = Node->Parent;
    if (result == root_) return nullptr;
  }
  EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetPreviousNoInit(PDataNode Node) const {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = Node->PrevSibling;
  if (result) {
    if (PDataNode last = GetLastNoInit(result)) result = last;
    return result;
  }
  result = Node->Parent;
  return result == root_ ? nullptr : result;
}

PDataNode TBaseDataTree::GetPreviousSibling(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  PDataNode result = Node->PrevSibling;
  if (result) EnsureInitialized(result);
  return result;
}

PDataNode TBaseDataTree::GetPreviousVisible(PDataNode Node) {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  if (!FullyVisible(Node)) {
    PDataNode parent = GetVisibleParent(Node);
    PDataNode result = GetLastVisible(Outside(parent));
    if (!result) result = Outside(parent);
    if (result) EnsureInitialized(result);
    return result;
  }
  PDataNode run = Node;
  for (;;) {
    PDataNode prev = run->PrevSibling;
    // No sibling is left in front, so the parent comes next. Node was fully visible, hence its
    // parent is shown as well. Outside turns the root into null, which marks the start of the
    // tree.
    if (!prev) {
      PDataNode parent = Outside(run->Parent);
      if (parent) EnsureInitialized(parent);
      return parent;
    }
    if (!(prev->States & vsVisible)) {
      run = prev;
      continue;
    }
    // Null here means that prev shows no children, because it is collapsed, has none or has only
    // hidden ones. Then prev itself is the row directly above.
    PDataNode result = GetLastVisible(prev);
    if (!result) result = prev;
    EnsureInitialized(result);
    return result;
  }
}

PDataNode TBaseDataTree::GetPreviousVisibleNoInit(PDataNode Node) const {
  TreeAssert(Node != root_, kRootMessage);
  if (!Node) return nullptr;
  if (!FullyVisible(Node)) {
    PDataNode parent = GetVisibleParent(Node);
    PDataNode result = GetLastVisibleNoInit(Outside(parent));
    return result ? result : Outside(parent);
  }
  PDataNode run = Node;
  for (;;) {
    PDataNode prev = run->PrevSibling;
    if (!prev) return Outside(run->Parent);
    if (!(prev->States & vsVisible)) {
      run = prev;
      continue;
    }
    PDataNode result = GetLastVisibleNoInit(prev);
    return result ? result : prev;
  }
}

PDataNode TBaseDataTree::GetPreviousVisibleSibling(PDataNode Node) {
  TreeAssert(Node != nullptr && Node != root_, "Invalid parameter.");
  for (PDataNode run = Node->PrevSibling; run; run = run->PrevSibling) {
    EnsureInitialized(run);
    if (run->States & vsVisible) return run;
  }
  return nullptr;
}

PDataNode TBaseDataTree::GetPreviousVisibleSiblingNoInit(PDataNode Node) const {
  TreeAssert(Node != nullptr && Node != root_, "Invalid parameter.");
  for (PDataNode run = Node->PrevSibling; run; run = run->PrevSibling)
    if (run->States & vsVisible) return run;
  return nullptr;
}

PDataNode TBaseDataTree::GetFirstInitialized() const {
  PDataNode result = GetFirstNoInit();
  if (result && !(result->States & vsInitialized)) result = GetNextInitialized(result);
  return result;
}

// The step comes before the test so that Node itself is not returned. Uninitialised nodes are
// passed over, but their existing children are still examined. A null Node gives null, since
// GetNextNoInit returns null for it.
PDataNode TBaseDataTree::GetNextInitialized(PDataNode Node) const {
  PDataNode result = Node;
  do {
    result = GetNextNoInit(result);
  } while (result && !(result->States & vsInitialized));
  return result;
}

// Reports the node's own flag after initialising it. A node under a collapsed parent can therefore
// yield true; FullyVisible is the test that the walks above use for nodes actually shown.
bool TBaseDataTree::IsVisible(PDataNode Node) {
  Node = Resolve(Node);
  EnsureInitialized(Node);
  return (Node->States & vsVisible) != 0;
}

// Finds the nearest ancestor that is fully visible and also expanded. For a child of a collapsed
// top-level node that node is passed over and root_ itself is returned, not null, so callers must
// be ready for the root.
PDataNode TBaseDataTree::GetVisibleParent(PDataNode Node) const {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  PDataNode result = Node->Parent;
  while (result != root_ && !(FullyVisible(result) && (result->States & vsExpanded))) result = result->Parent;
  return result;
}

// Returns -1 when Node1 comes first in tree order, 1 when it comes later and 0 for the same node.
// It rests on Index rising along the siblings, which the attaching and detaching code maintains.
int TBaseDataTree::ComparePositions(PDataNode Node1, PDataNode Node2) const {
  TreeAssert(Node1 != nullptr && Node2 != nullptr, "Nodes must never be nil.");
  if (Node1 == Node2) return 0;
  // An ancestor comes before its descendants. These two cases must be settled first: the levelling
  // below would turn both pointers into the same node and the result would be 0.
  if (HasAsParent(Node1, Node2)) return 1;
  if (HasAsParent(Node2, Node1)) return -1;
  uint32_t level1 = GetNodeLevel(Node1), level2 = GetNodeLevel(Node2);
  for (; level1 > level2; --level1) Node1 = Node1->Parent;
  for (; level2 > level1; --level2) Node2 = Node2->Parent;
  // Both nodes are now on one level and climb together until they are siblings. A node at level 2
  // below the second top-level node, compared with the first top-level node, ends as Index 1
  // against 0 and gives 1.
  while (Node1->Parent != Node2->Parent) {
    Node1 = Node1->Parent;
    Node2 = Node2->Parent;
  }
  return Node1->Index < Node2->Index ? -1 : Node1->Index > Node2->Index ? 1 : 0;
}

int TBaseDataTree::CountLevelDifference(PDataNode Node1, PDataNode Node2) const {
  TreeAssert(Node1 != nullptr && Node2 != nullptr, "Both nodes must be Assigned.");
  // Positive when Node2 lies deeper. The levels are unsigned, so they are converted before
  // subtracting: level 3 for Node1 and 1 for Node2 gives -2 instead of a wrapped value.
  return static_cast<int>(GetNodeLevel(Node2)) - static_cast<int>(GetNodeLevel(Node1));
}

}  // namespace qym::tree
