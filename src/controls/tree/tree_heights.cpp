// Expanding and collapsing, row heights and subtree heights, the visible
// count, and the position cache that turns a pixel position into a node.
#include <algorithm>
#include <chrono>

#include "controls/tree/base_data_tree.h"
#include "controls/tree/tree_header.h"
#include "controls/tree/tree_validation.h"

namespace qym::tree {

namespace {

int64_t MillisecondsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TDataTreeStates StatesFromBits(uint32_t bits) {
  TDataTreeStates s;
  if (bits & kStateBitStopValidation) s.Include(tsStopValidation);
  if (bits & kStateBitUseCache) s.Include(tsUseCache);
  if (bits & kStateBitValidating) s.Include(tsValidating);
  if (bits & kStateBitValidationNeeded) s.Include(tsValidationNeeded);
  return s;
}

}  // namespace

// ---- Expanding and collapsing ----

void TBaseDataTree::SetExpanded(PDataNode Node, bool Value) {
  if (!Node || Node == root_) return;
  if (((Node->States & vsExpanded) != 0) != Value) ToggleNode(Node);
}

void TBaseDataTree::ToggleNode(PDataNode Node) {
  TreeAssert(Node != nullptr, "Node must not be nil.");
  if (Node == root_ || (Node->States & (vsToggling | vsDeleting))) return;
  Node->States |= vsToggling;
  try {
    PDataNode lastTopNode = nullptr;
    bool haveWindow = HandleAllocated();
    if (updateCount_ == 0 && haveWindow) lastTopNode = TopNode();
    bool changed = false;
    if (Node->States & vsExpanded) {
      if (DoCollapsing(Node)) {
        changed = true;
        if (updateCount_ == 0 && AnimationOptions().Contains(toAnimatedToggle) && !states_.Contains(tsCollapsing))
          AnimateToggle(Node, false, Node->TotalHeight - Node->NodeHeight);
        bool fully = FullyVisible(Node);
        uint32_t descendants = fully ? CountVisibleChildren(Node) : 0;
        InterruptValidation();
        AdjustTotalHeight(Node, Node->NodeHeight, false);
        if (fully) visibleCount_ -= descendants;
        Node->States &= static_cast<uint16_t>(~vsExpanded);
        DoCollapsed(Node);
        if (AutoOptions().Contains(toAutoFreeOnCollapse) && Node->ChildCount > 0) {
          DeleteChildren(Node, false);
          Node->States |= vsHasChildren;
        }
      }
    } else if (DoExpanding(Node)) {
      changed = true;
      EnsureInitialized(Node);
      if ((Node->States & vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
      if (Node->ChildCount > 0 && !(Node->States & vsExpanded)) {
        uint64_t heightDelta = 0;
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
          if (c->States & vsVisible) heightDelta += c->TotalHeight;
        if (updateCount_ == 0 && !states_.Contains(tsExpanding) && !states_.Contains(tsPainting) &&
            AnimationOptions().Contains(toAnimatedToggle))
          AnimateToggle(Node, true, static_cast<uint32_t>(heightDelta));
        InterruptValidation();
        Node->States |= vsExpanded;
        AdjustTotalHeight(Node, static_cast<int64_t>(heightDelta), true);
        if (FullyVisible(Node)) visibleCount_ += CountVisibleChildren(Node);
        DoExpanded(Node);
      }
    }
    if (changed) {
      InvalidateCache();
      if (updateCount_ == 0) {
        ValidateCache();
        if (Node->ChildCount > 0) {
          UpdateScrollBars(true);
          if (haveWindow && AutoOptions().Contains(toAutoScrollOnExpand) && (Node->States & vsExpanded)) {
            if (static_cast<int64_t>(Node->TotalHeight) > ClientHeight()) {
              for (PDataNode p = Node->Parent; p != root_; p = p->Parent)
                if (!(p->States & vsExpanded)) ToggleNode(p);
              ScrollNodeToTop(Node);
            } else {
              ScrollIntoView(Node->LastChild, SelectionOptions().Contains(toCenterScrollIntoView), false);
            }
          }
          if (haveWindow && TopNode() == lastTopNode)
            InvalidateToBottom(Node);
          else
            Invalidate();
        } else {
          InvalidateNode(Node);
        }
      }
    }
  } catch (...) {
    Node->States &= static_cast<uint16_t>(~vsToggling);
    throw;
  }
  Node->States &= static_cast<uint16_t>(~vsToggling);
}

void TBaseDataTree::FullExpand(PDataNode Node) {
  if (root_->TotalCount < 2) return;
  DoStateChange({tsExpanding});
  BeginUpdate();
  try {
    PDataNode run;
    PDataNode stop = nullptr;
    if (!Node || Node == root_) {
      run = GetFirst();
    } else {
      run = Node;
      EnsureInitialized(run);
      for (PDataNode p = Node; p != root_; p = p->Parent)
        if (p->NextSibling) {
          stop = p->NextSibling;
          break;
        }
    }
    while (run && run != stop) {
      if (!(run->States & vsExpanded)) ToggleNode(run);
      run = GetNext(run);
    }
  } catch (...) {
    EndUpdate();
    DoStateChange({}, {tsExpanding});
    throw;
  }
  EndUpdate();
  DoStateChange({}, {tsExpanding});
}

void TBaseDataTree::FullCollapse(PDataNode Node) {
  if (root_->TotalCount < 2) return;
  Node = Resolve(Node);
  DoStateChange({tsCollapsing});
  BeginUpdate();
  try {
    PDataNode run = GetLastNoInit(Outside(Node));
    if (!run && Node != root_) run = Node;
    while (run) {
      if ((run->States & (vsExpanded | vsHasChildren)) == (vsExpanded | vsHasChildren)) ToggleNode(run);
      if (run == Node) break;
      run = GetPreviousNoInit(run);
    }
  } catch (...) {
    EndUpdate();
    DoStateChange({}, {tsCollapsing});
    throw;
  }
  EndUpdate();
  DoStateChange({}, {tsCollapsing});
}

// ---- Heights ----

void TBaseDataTree::MeasureItemHeight(PDataNode Node) {
  if (!Node || Node == root_ || (Node->States & vsHeightMeasured)) return;
  Node->States |= vsHeightMeasured;
  int height = Node->NodeHeight;
  DoMeasureItem(Node, height);
  height = std::clamp(height, 0, 65535);
  if (height != Node->NodeHeight) SetNodeHeight(Node, static_cast<uint32_t>(height));
}

uint32_t TBaseDataTree::GetNodeHeight(PDataNode Node) {
  if (!Node || Node == root_) return 0;
  if (MiscOptions().Contains(toVariableNodeHeight)) MeasureItemHeight(Node);
  return Node->NodeHeight;
}

void TBaseDataTree::SetNodeHeight(PDataNode Node, uint32_t Value) {
  if (!Node || Node == root_ || ReadOnly()) return;
  if (Value > 65535) Value = 65535;
  if (Value == Node->NodeHeight) return;
  // A build that runs or waits reads the heights: it is stopped before they
  // change, and what it built would be out of date anyway.
  const bool stopped = StopBackgroundBuild();
  int64_t diff = static_cast<int64_t>(Value) - Node->NodeHeight;
  Node->NodeHeight = static_cast<uint16_t>(Value);
  AdjustTotalHeight(Node, diff, true);
  if (states_.Contains(tsEditing)) UpdateEditBounds();
  const bool shown = FullyVisible(Node);
  if (shown || stopped) {
    InvalidateCache();
    if (updateCount_ == 0) {
      ValidateCache();
      if (shown) {
        InvalidateToBottom(Node);
        UpdateScrollBars(true);
      }
    }
  }
}

bool TBaseDataTree::StopBackgroundBuild() {
  TValidationWorker* worker = usesWorker_ ? TValidationWorker::Current() : nullptr;
  if (!worker || !worker->Involves(this)) return false;
  InterruptValidation();
  return true;
}

void TBaseDataTree::SetDefaultNodeHeight(uint32_t Value) {
  if (Value == 0) Value = 18;
  if (Value > 65535) Value = 65535;
  if (Value == defaultNodeHeight_) return;
  DoStateChange({tsNeedScale});
  int64_t diff = static_cast<int64_t>(Value) - defaultNodeHeight_;
  root_->TotalHeight = static_cast<uint32_t>(root_->TotalHeight + diff);
  root_->NodeHeight = static_cast<uint16_t>(Value);
  defaultNodeHeight_ = Value;
  InvalidateCache();
  if (updateCount_ == 0 && HandleAllocated() && !IsLoading()) {
    ValidateCache();
    UpdateScrollBars(true);
    ScrollIntoView(focusedNode_, SelectionOptions().Contains(toCenterScrollIntoView), true);
    Invalidate();
  }
}

void TBaseDataTree::SetAnimationDuration(uint32_t Value) {
  animationDuration_ = Value;
  TDTAnimationOptions o = options_->AnimationOptions();
  if (Value == 0)
    o.Exclude(toAnimatedToggle);
  else
    o.Include(toAnimatedToggle);
  options_->SetAnimationOptions(o);
}

bool TBaseDataTree::FullyVisible(PDataNode Node) const {
  TreeAssert(Node != nullptr, "Invalid parameter.");
  return (Node->States & vsVisible) && (Node == root_ || VisiblePath(Node));
}

bool TBaseDataTree::VisiblePath(PDataNode Node) const {
  TreeAssert(Node != nullptr && Node != root_, "Invalid parameters.");
  for (PDataNode p = Node->Parent; p != root_; p = p->Parent)
    if ((p->States & (vsExpanded | vsVisible)) != (vsExpanded | vsVisible)) return false;
  return true;
}

uint32_t TBaseDataTree::CountVisibleChildren(PDataNode Node) const {
  // A walk over the shown part of the subtree that needs no stack: down into
  // expanded visible nodes, along siblings, back up through the parents.
  if (!(Node->States & vsExpanded)) return 0;
  uint32_t count = 0;
  PDataNode run = Node->FirstChild;
  while (run) {
    if (run->States & vsVisible) {
      ++count;
      if ((run->States & vsExpanded) && run->FirstChild) {
        run = run->FirstChild;
        continue;
      }
    }
    while (run != Node && !run->NextSibling) run = run->Parent;
    if (run == Node) break;
    run = run->NextSibling;
  }
  return count;
}

// ---- The position cache ----

void TBaseDataTree::InvalidateCache() { DoStateChange({tsValidationNeeded}, {tsUseCache}); }

void TBaseDataTree::ValidateCache() {
  InterruptValidation();
  if (states_.Contains(tsValidationNeeded)) QueueValidation();
}

void TBaseDataTree::InterruptValidation() {
  DoStateChange({tsStopValidation}, {tsUseCache});
  // Nothing was queued since the tree was last taken out: the worker can
  // neither be on it nor take it. (Each node added in an update comes
  // here; the worker's lock is taken once per update, not once per node.)
  if (validationWithdrawn_) return;
  TValidationWorker* worker = usesWorker_ ? TValidationWorker::Current() : nullptr;
  if (!worker) {
    DequeueValidation();
    validationWithdrawn_ = true;
    return;
  }
  if (worker->Withdraw(this)) {
    validationWithdrawn_ = true;
    return;
  }
  // The worker is on this tree. Inside one of its state changes it waits
  // for this thread and sees the stop request once the change is made, so
  // there is nothing to wait for; otherwise wait until it has left.
  if (!inStateMessage_) WaitForValidation();
  DoStateChange({tsValidationNeeded});
}

void TBaseDataTree::WaitForValidation() {
  TValidationWorker* worker = usesWorker_ ? TValidationWorker::Current() : nullptr;
  if (!worker) return;
  for (;;) {
    PumpStateMessages();
    if (worker->WaitWhileActive(this, std::chrono::milliseconds(1))) break;
  }
}

void TBaseDataTree::QueueValidation() {
  DoStateChange({}, {tsStopValidation});
  validationWithdrawn_ = false;
  TValidationWorker* worker = usesWorker_ ? TValidationWorker::Current() : nullptr;
  if (!worker) {
    lazyValidationQueued_ = true;
    return;
  }
  if (IsDestroying()) return;
  worker->QueueTree(this);
  worker->Wake();
}

void TBaseDataTree::DequeueValidation() {
  lazyValidationQueued_ = false;
  if (TValidationWorker* worker = usesWorker_ ? TValidationWorker::Current() : nullptr) worker->DequeueTree(this);
}

void TBaseDataTree::UseValidationWorker() {
  if (usesWorker_) return;
  TValidationWorker::Acquire();
  usesWorker_ = true;
  lazyValidationQueued_ = false;
  validationWithdrawn_ = false;
}

void TBaseDataTree::ReleaseValidationWorker() {
  if (!usesWorker_) return;
  TValidationWorker::Release(*this);
  usesWorker_ = false;
}

void TBaseDataTree::HandleTreeStateMessage(uint32_t EnterBits, uint32_t LeaveBits) {
  const bool nested = inStateMessage_;
  inStateMessage_ = true;
  try {
    DoStateChange(StatesFromBits(EnterBits), StatesFromBits(LeaveBits));
  } catch (...) {
    inStateMessage_ = nested;
    throw;
  }
  inStateMessage_ = nested;
  // A complete cache of rows of their own heights: the scroll bars follow
  // here, on the tree's thread (the worker never touches the window).
  if ((EnterBits & kStateBitUseCache) && MiscOptions().Contains(toVariableNodeHeight)) UpdateScrollBars(true);
}

// Without a worker the tree builds its cache itself, with the same state
// changes the worker would report, the first time a position is looked up.
void TBaseDataTree::BuildCacheNow() {
  lazyValidationQueued_ = false;
  DoStateChange({tsValidating}, {tsUseCache});
  bool complete = false;
  try {
    if (!states_.Contains(tsStopValidation)) complete = DoValidateCache();
  } catch (...) {
    DoStateChange({}, {tsStopValidation, tsValidating});
    throw;
  }
  if (complete) {
    DoStateChange({tsUseCache}, {tsStopValidation, tsValidating, tsValidationNeeded});
    if (MiscOptions().Contains(toVariableNodeHeight)) UpdateScrollBars(true);
  } else {
    DoStateChange({}, {tsStopValidation, tsValidating});
  }
}

// The walk reads only what the tree's thread leaves alone while a build
// may run: links, visibility, expansion and the row heights as they are.
// Rows are not measured here (measuring asks the application and may change
// heights); a row measured later changes its height and the cache is built
// anew.
bool TBaseDataTree::DoValidateCache() {
  if (ValidationStopRequested()) return false;
  positionCache_.clear();
  if (visibleCount_ <= CacheThreshold) return false;
  size_t length = (static_cast<size_t>(visibleCount_) + CacheThreshold - 1) / CacheThreshold;
  positionCache_.resize(length);
  PDataNode node = GetFirstVisibleNoInit();
  uint64_t position = 0;
  size_t entry = 0;
  uint32_t n = 0;
  bool stopped = false;
  while (node) {
    if (ValidationStopRequested()) {
      stopped = true;
      break;
    }
    if (n % CacheThreshold == 0) positionCache_[entry++] = {node, static_cast<uint32_t>(position)};
    position += node->NodeHeight;
    node = GetNextVisibleNoInit(node);
    if (!node || entry >= length) break;
    ++n;
  }
  if (!stopped && entry < length) {
    positionCache_.resize(entry + 1);
    positionCache_[entry] = {node, static_cast<uint32_t>(position)};
  }
  return !stopped && n > 0;
}

// ---- Node at a position ----

PDataNode TBaseDataTree::GetNodeAt(int X, int Y) {
  int top = 0;
  return GetNodeAt(X, Y, true, top);
}

// Forward from a node whose top is known, skipping whole subtrees by their
// totals.
PDataNode TBaseDataTree::FindNodeAtWalkForward(PDataNode Node, int64_t Position, int64_t Y,
                                               int64_t& NodeTop) const {
  while (Node && Node != root_) {
    if (Node->States & vsVisible) {
      if (Y < Position + Node->TotalHeight) {
        if (Y < Position + Node->NodeHeight || !Node->FirstChild || !(Node->States & vsExpanded)) {
          NodeTop = Position;
          return Node;
        }
        Position += Node->NodeHeight;
        Node = Node->FirstChild;
        continue;
      }
      Position += Node->TotalHeight;
    }
    while (Node != root_ && !Node->NextSibling) Node = Node->Parent;
    if (Node == root_) break;
    Node = Node->NextSibling;
  }
  return nullptr;
}

// Backward from a visible node whose top is known (Y lies above it): the
// mirror image of the forward walk, giving the same answer from the other
// side. Position is the top of Node.
PDataNode TBaseDataTree::FindNodeAtWalkBackward(PDataNode Node, int64_t Position, int64_t Y,
                                                int64_t& NodeTop) const {
  PDataNode found = nullptr;
  int64_t foundTop = 0;
  // Climb and step back until the subtree that holds Y is found.
  for (;;) {
    PDataNode s = Node->PrevSibling;
    while (s && !(s->States & vsVisible)) s = s->PrevSibling;
    if (s) {
      int64_t top = Position - s->TotalHeight;
      if (Y >= top) {
        found = s;
        foundTop = top;
        break;
      }
      Position = top;
      Node = s;
    } else {
      PDataNode parent = Node->Parent;
      if (parent == root_) return nullptr;
      int64_t top = Position - parent->NodeHeight;
      if (Y >= top) {
        NodeTop = top;
        return parent;
      }
      Position = top;
      Node = parent;
    }
  }
  return DescendBackward(found, foundTop, Y, NodeTop);
}

// Y lies inside the subtree of Node (whose row starts at Position): the node
// that holds Y, found from the subtree's end.
PDataNode TBaseDataTree::DescendBackward(PDataNode Node, int64_t Position, int64_t Y, int64_t& NodeTop) const {
  for (;;) {
    if (Y < Position + Node->NodeHeight || !Node->FirstChild || !(Node->States & vsExpanded)) break;
    int64_t end = Position + Node->TotalHeight;
    PDataNode next = nullptr;
    for (PDataNode c = Node->LastChild; c; c = c->PrevSibling) {
      if (!(c->States & vsVisible)) continue;
      int64_t top = end - c->TotalHeight;
      if (Y >= top) {
        next = c;
        Position = top;
        break;
      }
      end = top;
    }
    if (!next) break;
    Node = next;
  }
  NodeTop = Position;
  return Node;
}

PDataNode TBaseDataTree::GetNodeAt(int X, int Y, bool Relative, int& NodeTop) {
  (void)X;
  int64_t y = Y < 0 ? 0 : Y;
  if (Relative) y -= offsetY_;
  if (!states_.Contains(tsUseCache) && lazyValidationQueued_ && !HasValidationWorker()) BuildCacheNow();
  int64_t total = static_cast<int64_t>(root_->TotalHeight) - root_->NodeHeight;
  if (y >= total) return nullptr;
  int64_t top = 0;
  PDataNode found = nullptr;
  // The answer is the same from either side; walk from the nearer known
  // position: a cache entry before Y, the one after it, or the end.
  int64_t startTop = 0;
  PDataNode start = root_->FirstChild;
  PDataNode back = nullptr;  // a node whose top is known and lies below Y; nullptr = the end
  int64_t backTop = total;
  if (states_.Contains(tsUseCache) && !positionCache_.empty() && y >= 0) {
    auto it = std::upper_bound(positionCache_.begin(), positionCache_.end(), y,
                               [](int64_t v, const TCacheEntry& e) { return v < static_cast<int64_t>(e.AbsoluteTop); });
    size_t k = static_cast<size_t>(it - positionCache_.begin()) - 1;
    start = positionCache_[k].Node;
    startTop = positionCache_[k].AbsoluteTop;
    if (k + 1 < positionCache_.size() && positionCache_[k + 1].Node) {
      back = positionCache_[k + 1].Node;
      backTop = positionCache_[k + 1].AbsoluteTop;
    }
  }
  if (y >= 0 && backTop - y < y - startTop) {
    if (back) {
      found = FindNodeAtWalkBackward(back, backTop, y, top);
    } else if (root_->LastChild) {
      // From the end: the subtree of the last shown top-level node and back.
      PDataNode last = root_->LastChild;
      while (last && !(last->States & vsVisible)) last = last->PrevSibling;
      if (last) {
        int64_t lastTop = total - last->TotalHeight;
        if (y >= lastTop) {
          found = DescendBackward(last, lastTop, y, top);
        } else {
          found = FindNodeAtWalkBackward(last, lastTop, y, top);
        }
      }
    }
  } else {
    found = FindNodeAtWalkForward(start, startTop, y, top);
  }
  if (found) NodeTop = static_cast<int>(Relative ? top + offsetY_ : top);
  return found;
}

// ---- Animation ----

void TBaseDataTree::Animate(uint32_t Steps, uint32_t Duration, const TDTAnimationCallback& Callback, void* Data) {
  if (states_.Contains(tsInAnimation) || Duration == 0) return;
  DoStateChange({tsInAnimation});
  try {
    double quotient = static_cast<double>(Steps) / Duration;
    if (quotient < 1) quotient = 1;
    int64_t stepSize = static_cast<int64_t>(quotient + 0.5);
    int64_t remainingSteps = static_cast<int64_t>(Steps) / stepSize;
    int64_t remainingTime = Duration;
    int64_t step = 0;
    while (remainingSteps > 0 && remainingTime > 0 && !IsApplicationTerminating()) {
      int64_t start = MillisecondsNow();
      int64_t deadline = start + remainingTime / remainingSteps;
      if (!Callback(static_cast<int>(step), static_cast<int>(stepSize), Data)) break;
      while (MillisecondsNow() < deadline) {
      }
      int64_t elapsed = MillisecondsNow() - start;
      if (elapsed <= remainingTime) {
        remainingTime -= elapsed;
        --remainingSteps;
      } else {
        remainingTime = 0;
        remainingSteps = 0;
      }
      while (remainingSteps > 0 && remainingTime / remainingSteps == 0) {
        ++stepSize;
        remainingSteps = remainingTime / stepSize;
      }
      step = static_cast<int64_t>(Steps) - remainingSteps;
    }
    if (!IsApplicationTerminating()) Callback(0, 0, Data);
  } catch (...) {
    DoStateChange({}, {tsInAnimation});
    throw;
  }
  DoStateChange({}, {tsInAnimation});
}

}  // namespace qym::tree
