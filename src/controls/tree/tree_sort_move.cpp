// Sorting children through the application's comparison, moving nodes
// within and between trees, and the marks of a pending cut or copy.
#include <vector>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"

namespace qym::tree {

void TBaseDataTree::Sort(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  InterruptValidation();
  // A pending edit is called off, whereas a running one has to end properly; if it refuses,
  // nothing is sorted.
  if (states_.Contains(tsEditPending)) {
    StopTimer(EditTimer);
    DoStateChange({}, {tsEditPending});
  }
  if (states_.Contains(tsEditing) && !EndEditNode()) return;
  Node = Resolve(Node);
  if (!(Node->States & vsHasChildren)) return;
  // Children are created and initialised before the first comparison, so the comparison does not
  // meet uninitialised nodes.
  if (DoInit) {
    if (Node->ChildCount == 0) InitChildren(Node);
    InitChildNodes(Outside(Node), false);
  }
  if (Node->ChildCount > 1 && Node->FirstChild) {
    std::vector<PDataNode> nodes;
    nodes.reserve(Node->ChildCount);
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling) nodes.push_back(c);
    // One buffer serves all levels of the recursion, since a merge fills it from index 0 and
    // copies it back before returning.
    std::vector<PDataNode> buffer(nodes.size());
    bool descending = Direction == sdDescending;
    // A stable top-down merge sort over a copy of the sibling list, comparing
    // exactly as a merge sort of the list itself: the first n div 2 nodes,
    // then the remaining (n + 1) div 2, then a merge that always hands the
    // earlier run's node to the comparison first. Working on a copy keeps
    // the siblings intact when a comparison handler throws.
    auto sortRange = [&](auto& self, size_t lo, size_t n) -> void {
      if (n < 2) return;
      size_t first = n / 2;
      self(self, lo, first);
      self(self, lo + first, n - first);
      size_t a = lo, aEnd = lo + first, b = aEnd, bEnd = lo + n, out = 0;
      while (a < aEnd && b < bEnd) {
        int r = DoCompare(nodes[a], nodes[b], Column);
        // On a tie the earlier node is taken in both directions, so equal nodes keep their order
        // in a descending sort as well. Descending, a result of -1 means the second node is larger
        // and goes first.
        bool takeSecond = descending ? r < 0 : r > 0;
        buffer[out++] = takeSecond ? nodes[b++] : nodes[a++];
      }
      while (a < aEnd) buffer[out++] = nodes[a++];
      while (b < bEnd) buffer[out++] = nodes[b++];
      std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(out),
                nodes.begin() + static_cast<std::ptrdiff_t>(lo));
    };
    sortRange(sortRange, 0, nodes.size());
    PDataNode prev = nullptr;
    uint32_t index = 0;
    // Rebuilds the sibling links and numbers Index from 0 in the new order. The comparisons are
    // over by now, so no handler sees a half-linked list.
    for (PDataNode n : nodes) {
      n->PrevSibling = prev;
      n->NextSibling = nullptr;
      if (prev) prev->NextSibling = n;
      n->Index = index++;
      prev = n;
    }
    Node->FirstChild = nodes.front();
    Node->LastChild = nodes.back();
    InvalidateCache();
  }
  // Inside an update block, as in SortTree, this is left to whoever ends the block.
  if (updateCount_ == 0) {
    ValidateCache();
    Invalidate();
  }
}

void TBaseDataTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit) {
  // The raised counter keeps the single Sort calls from validating and repainting after every
  // parent; that happens once at the end.
  ++updateCount_;
  try {
    if (Column > InvalidColumn) {
      Sort(nullptr, Column, Direction, DoInit);
      // In tree order: the children of every node that is initialised (with
      // DoInit every node is, as each sort initialises the children).
      for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
        if (run->States & vsInitialized) Sort(run, Column, Direction, DoInit);
    }
  } catch (...) {
    // The counter has to come down on this path too, or the tree would stay in its update state
    // after a failed comparison.
    if (--updateCount_ == 0) {
      ValidateCache();
      Invalidate();
    }
    throw;
  }
  InvalidateCache();
  if (--updateCount_ == 0) {
    ValidateCache();
    Invalidate();
  }
}

// Works together with InitRecursive: this one goes along the children, the other initialises one
// node and, if Recursive, comes back here for its children. A node without children ends the
// descent.
void TBaseDataTree::InitChildNodes(PDataNode Node, bool Recursive) {
  Node = Resolve(Node);
  if ((Node->States & vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  for (PDataNode child = Node->FirstChild; child;) {
    PDataNode next = child->NextSibling;
    InitRecursive(child, Recursive);
    child = next;
  }
}

void TBaseDataTree::InitRecursive(PDataNode Node, bool Recursive) {
  Node = Resolve(Node);
  if (Node != root_) EnsureInitialized(Node);
  if (Recursive) InitChildNodes(Outside(Node), true);
}

void TBaseDataTree::MoveTo(PDataNode Source, PDataNode Target, TDTNodeAttachMode Mode, bool ChildrenOnly) {
  if (Source && Source != root_) TreeAssert(TreeOfNode(Source) == this, "The source tree must contain the source node.");
  // Source may be its own target only when its children are to be placed before or after it, which
  // lifts them to its own level.
  bool doMove = (Target != Source || (ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter))) &&
                Mode != amNoWhere && Source && Source != root_ && !ReadOnly();
  if (!doMove) return;
  TBaseDataTree* targetTree = this;
  if (!Target) {
    Target = root_;
    Mode = amAddChildFirst;
  } else {
    targetTree = TreeOfNode(Target);
    // The root has no siblings, so before and after it turn into its first and last child.
    if (Target == targetTree->root_) {
      if (Mode == amInsertBefore) Mode = amAddChildFirst;
      if (Mode == amInsertAfter) Mode = amAddChildLast;
    }
  }
  // The target is initialised before anything is attached, as this may create children of its own,
  // among which the moved nodes then take their place.
  if (Target != targetTree->root_) {
    if (!(Target->States & vsInitialized))
      targetTree->InitNode(Target);
    else if ((Target->States & vsHasChildren) && Target->ChildCount == 0)
      targetTree->InitChildren(Target);
  }
  bool moved = DoNodeMoving(Source, Target == targetTree->root_ ? nullptr : Target);
  if (moved) {
    if (targetTree == this) {
      // Attaching a node below itself would cut the branch off from the root and close it into a
      // loop.
      if (HasAsParent(Target, Source))
        throw EDataTreeError("Target node cannot be a child node of the node to be moved.", hcTFWrongMoveError);
      if (!ChildrenOnly) {
        InternalDisconnectNode(Source, true, true);
        InternalConnectNode(Source, Target, Mode, *this);
        DoNodeMoved(Source);
      } else {
        // As first child, each node lands in front of the one before, so the walk runs from the
        // last child: C, B, A are attached and the order A, B, C is kept.
        bool backwards = Mode == amAddChildFirst;
        PDataNode child = backwards ? Source->LastChild : Source->FirstChild;
        while (child) {
          // Read before the child is moved, because disconnecting and connecting rewrite its
          // sibling links.
          PDataNode next = backwards ? child->PrevSibling : child->NextSibling;
          InternalDisconnectNode(child, true, false);
          InternalConnectNode(child, Target, Mode, *this);
          DoNodeMoved(child);
          child = next;
        }
      }
    } else {
      // Between trees nodes are not relinked but written to a stream and rebuilt as new records in
      // the target tree, after which the originals are deleted. Pointers to the old nodes must not
      // be used afterwards.
      TMemoryStream stream;
      if (!ChildrenOnly) {
        WriteNode(stream, Source);
      } else {
        for (PDataNode child = Source->FirstChild; child; child = child->NextSibling) WriteNode(stream, child);
      }
      stream.SetPosition(0);
      targetTree->BeginUpdate();
      try {
        while (stream.Position() < stream.Size()) {
          PDataNode node = targetTree->CreateNodeRecord();
          InternalConnectNode(node, Target, Mode, *targetTree);
          targetTree->InternalAddFromStream(stream, TreeStreamVersion, node);
          DoNodeMoved(node);
        }
      } catch (...) {
        targetTree->EndUpdate();
        throw;
      }
      targetTree->EndUpdate();
      // Deletion waits until the whole stream has been read, so an exception while reading leaves
      // the source nodes in place.
      BeginUpdate();
      try {
        if (ChildrenOnly)
          DeleteChildren(Source, false);
        else
          DeleteNode(Source, true);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    }
  }
  InvalidateCache();
  if (moved && updateCount_ == 0) {
    ValidateCache();
    UpdateScrollBars(true);
    Invalidate();
    if (targetTree != this) targetTree->Invalidate();
  }
  // Source is named only when it was itself the node to move within this tree; after a move to
  // another tree it may be deleted already.
  StructureChange(ChildrenOnly || targetTree != this ? nullptr : Source, crNodeMoved);
}

// ---- Cut and copy marks ----

void TBaseDataTree::MarkCutCopyNodes() {
  if (selectionCount_ <= 0) return;
  for (int i = 0; i < selectionCount_; ++i) {
    uintptr_t a = selection_[static_cast<size_t>(i)];
    // With bit 0 set the value is not a valid node pointer, and the node is no longer selected.
    if (a & 1) continue;
    auto* n = reinterpret_cast<PDataNode>(a);
    if (!(n->States & vsDisabled)) n->States |= vsCutOrCopy;
  }
}

// Visits every node rather than the selection, which may have changed since the marks were set.
void TBaseDataTree::CancelCutOrCopy() {
  if (!states_.Contains(tsCutPending) && !states_.Contains(tsCopyPending)) return;
  for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
    run->States &= static_cast<uint16_t>(~vsCutOrCopy);
  DoStateChange({}, {tsCutPending, tsCopyPending});
}

PDataNode TBaseDataTree::GetFirstCutCopy() { return GetNextCutCopy(nullptr); }

// Answers nodes in tree order, starting after Node, or at the first node for null or the root.
// Without a pending cut or copy there is no result, whatever the flags say.
PDataNode TBaseDataTree::GetNextCutCopy(PDataNode Node) {
  if (!states_.Contains(tsCutPending) && !states_.Contains(tsCopyPending)) return nullptr;
  PDataNode run = (!Node || Node == root_) ? GetFirstNoInit() : GetNextNoInit(Node);
  while (run && !(run->States & vsCutOrCopy)) run = GetNextNoInit(run);
  if (run) EnsureInitialized(run);
  return run;
}

}  // namespace qym::tree
