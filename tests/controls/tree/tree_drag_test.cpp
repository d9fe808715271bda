// Drag and drop and the clipboard, the tree's side: the effect a drop
// gets, the drop mode under the mouse, the target's enter, over, leave and
// drop steps with auto-scroll and auto-expand, the end of a drag of the
// selection, and the nodes a paste or drop moves or copies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/dragdrop/drag_effects.h"
#include "tree_test_support.h"
#include "tree_window_fake.h"

namespace qym::tree::testing {
namespace {

using dragdrop::kDropEffectCopy;
using dragdrop::kDropEffectLink;
using dragdrop::kDropEffectMove;
using dragdrop::kDropEffectNone;
using dragdrop::kDropEffectScroll;
constexpr uint32_t kAll = kDropEffectCopy | kDropEffectMove | kDropEffectLink;

// A tree with a window whose drag loop a test plays, and which names its
// nodes "1", "1.1"... and notes its timers.
class DragTree : public WindowTree {
 public:
  DragTree() {
    TreeOptions().SetSelectionOptions({toMultiSelect});
    OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
      std::u16string name;
      for (PDataNode n = node; n != t.RootNode(); n = n->Parent)
        name = Widen(std::to_string(n->Index + 1)) + (name.empty() ? u"" : u"." + name);
      text = name;
    };
    SetBounds(200, 180);
  }
  using TBaseDataTree::BeginDrag;
  using TBaseDataTree::DoDragging;
  using TBaseDataTree::IsDragTargetActive;
  void StartPendingDrag() override {
    ++dragStarts;
    WindowTree::StartPendingDrag();
  }
  void SetTimer(unsigned Id, unsigned Milliseconds) override { timers[Id] = Milliseconds; }
  void KillTimer(unsigned Id) override { timers.erase(Id); }
  uint32_t RunDragLoop(TPoint, uint32_t AllowedEffects) override {
    allowed = AllowedEffects;
    return dragLoop ? dragLoop() : kDropEffectNone;
  }
  std::map<unsigned, unsigned> timers;
  std::function<uint32_t()> dragLoop;
  uint32_t allowed = 0;
  int dragStarts = 0;
};

// The texts of the top-level nodes and their children, "1(1.1 1.2) 2".
std::string Shape(DragTree& tree, PDataNode parent = nullptr) {
  std::string out;
  for (PDataNode n = tree.GetFirstChild(parent); n; n = tree.GetNextSibling(n)) {
    if (!out.empty()) out += ' ';
    out += Narrow(tree.GetText(n, NoColumn));
    if (n->ChildCount) out += "(" + Shape(tree, n) + ")";
  }
  return out;
}

// Names nodes by a tag kept in their data, so moved nodes keep their names.
struct Tagged {
  explicit Tagged(DragTree& tree) : tree(tree) {
    tree.SetNodeDataSize(sizeof(int));
    tree.OnGetText = [](TCustomDataStringTree& t, PDataNode node, TColumnIndex, TDSTTextType, std::u16string& text) {
      text = Widen(std::string(1, char(*t.GetNodeData<int>(node))));
    };
  }
  PDataNode Add(PDataNode parent, char tag) {
    PDataNode n = tree.AddChild(parent);
    *tree.GetNodeData<int>(n) = tag;
    if (parent) tree.SetExpanded(parent, true);
    return n;
  }
  DragTree& tree;
};

TEST(DragEffect, TheTreeProposesByItsRulesAndTheKeys) {
  DragTree tree, other;
  struct Case {
    TBaseDataTree* source;
    TShiftState shift;
    uint32_t allowed;
    uint32_t expected;
  };
  const Case cases[] = {
      {&tree, {}, kAll, kDropEffectMove},                       // within the tree: a move
      {&other, {}, kAll, kDropEffectCopy},                      // from elsewhere: a copy
      {nullptr, {}, kAll, kDropEffectCopy},                     // from another program
      {&tree, {}, kDropEffectCopy, kDropEffectCopy},            // a move not allowed
      {&tree, {}, kDropEffectLink, kDropEffectLink},            // neither: what is allowed
      {&tree, {ssCtrl}, kAll, kDropEffectCopy},                 // Ctrl copies
      {&tree, {ssCtrl, ssShift}, kAll, kDropEffectLink},        // Ctrl+Shift links
      {&tree, {ssCtrl, ssShift}, kDropEffectCopy | kDropEffectMove, kDropEffectMove},  // unless not allowed
      {&other, {ssShift}, kAll, kDropEffectMove},               // Shift moves
      {&other, {ssShift}, kDropEffectCopy, kDropEffectCopy},    // unless not allowed
      {&other, {ssAlt}, kAll, kDropEffectLink},                 // Alt links
      {&tree, {ssCtrl}, kDropEffectMove, kDropEffectMove},      // no copy allowed: the base
  };
  for (const Case& c : cases)
    EXPECT_EQ(tree.ProposeDropEffect(c.source, c.shift, {0, 0}, c.allowed), c.expected)
        << "source " << (c.source == &tree ? "tree" : c.source ? "other" : "none") << ", shift "
        << int(c.shift.Bits()) << ", allowed " << c.allowed;
}

TEST(DragEffect, KeyStatesBecomeShiftStates) {
  EXPECT_EQ(ShiftOfKeyState(kKeyShift | kKeyControl | kKeyLeftButton), (TShiftState{ssShift, ssCtrl, ssLeft}));
  EXPECT_EQ(ShiftOfKeyState(kKeyAlt | kKeyRightButton | kKeyMiddleButton), (TShiftState{ssAlt, ssRight, ssMiddle}));
  EXPECT_EQ(ShiftOfKeyState(0), TShiftState{});
}

// Rows of 18 pixels: the second node's row spans 18 to 36.
TEST(DropMode, OnTheLabelOnTheNodeElseAboveOrBelowByTheRowsHalf) {
  DragTree tree;
  tree.SetRootNodeCount(3);
  PDataNode second = tree.GetFirst()->NextSibling;
  struct Case {
    THitPositions positions;
    int y;
    bool dropMark;
    TDTDropMode expected;
  };
  const Case cases[] = {
      {{hpOnItem, hpOnLabel}, 19, true, dmOnNode},         {{hpOnItem, hpOnNormalImage}, 35, true, dmOnNode},
      {{hpOnItem, hpOnStateImage}, 35, true, dmOnNode},    {{hpOnItem, hpRightOfLabel}, 20, true, dmAbove},
      {{hpOnItem, hpRightOfLabel}, 26, true, dmAbove},     {{hpOnItem, hpRightOfLabel}, 27, true, dmBelow},
      {{hpOnItem, hpLeftOfLabel}, 34, true, dmBelow},      {{hpOnItem, hpRightOfLabel}, 20, false, dmOnNode},
      {{hpOnItem, hpOnButton}, 35, false, dmOnNode},
  };
  for (const Case& c : cases) {
    tree.TreeOptions().SetPaintOptions(c.dropMark ? tree.PaintOptions() + toShowDropmark
                                                  : tree.PaintOptions() - toShowDropmark);
    THitInfo hit;
    hit.HitNode = second;
    hit.HitPositions = c.positions;
    EXPECT_EQ(tree.DropModeAt(hit, {150, c.y}), c.expected) << "y " << c.y << ", drop mark " << c.dropMark;
  }
  EXPECT_EQ(tree.DropModeAt(THitInfo{}, {5, 5}), dmNowhere);
}

// A drag over the tree: the handler's answer decides the effect; the node
// and the drop mode follow the mouse; leaving clears them; the handler
// hears every step.
TEST(DropTarget, EnterOverAndLeaveFollowTheMouseAndAskTheHandler) {
  DragTree tree, source;
  tree.SetRootNodeCount(4);
  std::vector<std::pair<TDragState, TDTDropMode>> heard;
  bool accept = true;
  tree.OnDragOver = [&](TBaseDataTree&, TBaseDataTree* from, TShiftState, TDragState state, TPoint, TDTDropMode mode,
                        uint32_t& effect, bool& accepted) {
    heard.push_back({state, mode});
    accepted = accept && (state == dsDragLeave || from == &source);
  };
  uint32_t effect = kAll;
  ASSERT_TRUE(tree.DragEnter(&source, kKeyLeftButton, {30, 20}, effect));
  EXPECT_EQ(effect, kDropEffectCopy);
  EXPECT_EQ(tree.DropTargetNode(), tree.GetFirst()->NextSibling);
  EXPECT_TRUE(tree.IsDragTargetActive());
  effect = kAll;
  ASSERT_TRUE(tree.DragOver(&source, kKeyLeftButton | kKeyShift, dsDragMove, {150, 66}, effect));
  EXPECT_EQ(effect, kDropEffectMove);
  PDataNode fourth = tree.GetLast();
  EXPECT_EQ(tree.DropTargetNode(), fourth);
  EXPECT_EQ(tree.DropMode(), dmBelow);
  accept = false;
  effect = kAll;
  ASSERT_TRUE(tree.DragOver(&source, kKeyLeftButton, dsDragMove, {150, 56}, effect));
  EXPECT_EQ(effect, kDropEffectNone) << "a refused drop shows no effect";
  EXPECT_EQ(tree.DropMode(), dmAbove);
  tree.DragLeave(&source);
  EXPECT_EQ(tree.DropTargetNode(), nullptr);
  EXPECT_FALSE(tree.IsDragTargetActive());
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[0].first, dsDragEnter);
  EXPECT_EQ(heard[1].first, dsDragMove);
  EXPECT_EQ(heard[1].second, dmBelow);
  EXPECT_EQ(heard[3].first, dsDragLeave);
}

TEST(DropTarget, ADropAsksTheLastPositionAndNeedsAnEffect) {
  DragTree tree;
  tree.SetRootNodeCount(3);
  bool accept = true;
  tree.OnDragOver = [&](TBaseDataTree&, TBaseDataTree*, TShiftState, TDragState, TPoint, TDTDropMode, uint32_t&,
                        bool& accepted) { accepted = accept; };
  for (bool accepted : {true, false}) {
    accept = accepted;
    uint32_t effect = kAll;
    ASSERT_TRUE(tree.DragEnter(&tree, kKeyLeftButton, {30, 5}, effect));
    effect = kAll;
    TShiftState shift;
    TPoint client;
    EXPECT_EQ(tree.BeginDrop(&tree, kKeyControl, {40, 40}, effect, shift, client), accepted);
    if (accepted) {
      EXPECT_EQ(effect, kDropEffectCopy);
      EXPECT_EQ(shift, TShiftState{ssCtrl});
      EXPECT_EQ(client, (TPoint{40, 40}));
      EXPECT_EQ(tree.DropTargetNode(), tree.GetLast());
    }
    tree.EndDrop();
    EXPECT_EQ(tree.DropTargetNode(), nullptr);
  }
}

TEST(DropTarget, HoveringACollapsedNodeWithChildrenExpandsItAfterTheDelay) {
  DragTree tree;
  tree.SetRootNodeCount(3);
  PDataNode first = tree.GetFirst();
  tree.SetChildCount(first, 2);
  tree.SetAutoExpandDelay(700);
  tree.OnDragOver = [](TBaseDataTree&, TBaseDataTree*, TShiftState, TDragState, TPoint, TDTDropMode, uint32_t&,
                       bool& accepted) { accepted = true; };
  uint32_t effect = kAll;
  tree.DragEnter(nullptr, kKeyLeftButton, {150, 40}, effect);
  tree.DragOver(nullptr, kKeyLeftButton, dsDragMove, {20, 5}, effect);
  ASSERT_EQ(tree.timers.count(ExpandTimer), 1u);
  EXPECT_EQ(tree.timers[ExpandTimer], 700u);
  tree.ExpandTimerExpired();
  EXPECT_TRUE(tree.GetExpanded(first));
  EXPECT_EQ(tree.timers.count(ExpandTimer), 0u);
  // A node without children starts no timer.
  tree.DragOver(nullptr, kKeyLeftButton, dsDragMove, {20, 3 * 18 + 5}, effect);
  EXPECT_EQ(tree.DropTargetNode(), first->NextSibling);
  EXPECT_EQ(tree.timers.count(ExpandTimer), 0u);
}

// Within DefaultNodeHeight pixels of the top the tree scrolls up by one
// increment once the delay has passed, and the effect says so.
TEST(DropTarget, NearTheTopEdgeTheTreeScrollsAndTheEffectSaysSo) {
  DragTree tree;
  tree.SetRootNodeCount(50);
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoScroll);
  tree.SetAutoScrollDelay(0);
  tree.ScrollBarOptions().SetVerticalIncrement(20);
  tree.OnDragOver = [](TBaseDataTree&, TBaseDataTree*, TShiftState, TDragState, TPoint, TDTDropMode, uint32_t&,
                       bool& accepted) { accepted = true; };
  tree.SetOffsetY(-100);
  uint32_t effect = kAll;
  tree.DragEnter(nullptr, kKeyLeftButton, {50, 90}, effect);
  effect = kAll;
  tree.DragOver(nullptr, kKeyLeftButton, dsDragMove, {50, 10}, effect);
  EXPECT_EQ(tree.OffsetY(), -80);
  EXPECT_EQ(effect, kDropEffectCopy | kDropEffectScroll);
  effect = kAll;
  tree.DragOver(nullptr, kKeyLeftButton, dsDragMove, {50, 90}, effect);
  EXPECT_EQ(tree.OffsetY(), -80) << "away from the edge nothing scrolls";
  EXPECT_EQ(effect, kDropEffectCopy);
}

// ---- The end of a drag of the selection ----

TEST(DragSource, AMoveOutOfTheTreeRemovesTheDraggedNodesUnlessTheTargetMovedThem) {
  struct Case {
    const char* name;
    bool autoDelete;
    bool targetMoves;  // the drop went into this tree, which moved the nodes
    uint32_t effect;
    const char* shapeAfter;
  };
  const Case cases[] = {
      {"moved out", true, false, kDropEffectMove, "A(C) D"},
      {"moved out, left to the handler", false, false, kDropEffectMove, "A(B C) D"},
      {"copied out", true, false, kDropEffectCopy, "A(B C) D"},
      {"moved within", true, true, kDropEffectMove, "A(C) D(B)"},
  };
  for (const Case& c : cases) {
    DragTree tree;
    Tagged tags(tree);
    PDataNode a = tags.Add(nullptr, 'A');
    PDataNode b = tags.Add(a, 'B');
    tags.Add(a, 'C');
    PDataNode d = tags.Add(nullptr, 'D');
    tree.TreeOptions().SetAutoOptions(c.autoDelete ? tree.AutoOptions() + toAutoDeleteMovedNodes
                                                   : tree.AutoOptions() - toAutoDeleteMovedNodes);
    tree.SetSelected(b, true);
    tree.dragLoop = [&] {
      EXPECT_EQ(tree.DragSelection(), std::vector<PDataNode>{b});
      EXPECT_TRUE(tree.TreeStates().Contains(tsOLEDragging));
      if (c.targetMoves) tree.MoveTransferredNodes(tree, d, amAddChildLast);
      return c.effect;
    };
    tree.DoDragging({10, 25});
    EXPECT_EQ(tree.allowed, kDropEffectCopy | kDropEffectMove) << "the default drag operations";
    tree.SetExpanded(d, true);
    EXPECT_EQ(Shape(tree), c.shapeAfter) << c.name;
    EXPECT_TRUE(tree.DragSelection().empty());
    EXPECT_FALSE(tree.TreeStates().Contains(tsOLEDragging));
    EXPECT_EQ(CheckTreeInvariants(tree, true), "") << c.name;
  }
}

// A pending drag starts once the mouse has moved as far as the threshold
// from the press (the system's when none is given), an OLE drag and a drag
// among the program's own trees alike; a second request while one is
// pending changes nothing.
TEST(DragSource, APendingDragStartsAtItsThresholdOnce) {
  struct Case {
    const char* name;
    TDTDragType type;
    bool immediate;
    int threshold;
    int secondThreshold;  // asked again while pending (0: not asked)
    int startsAt;         // the first move (x and y) that starts it; 0: none
  };
  // The fake's system threshold is 4.
  const Case cases[] = {
      {"given threshold", dtOLE, false, 7, 0, 7},
      {"the system's", dtOLE, false, -1, 0, 4},
      {"a second request is ignored", dtOLE, false, 7, 2, 7},
      {"at once", dtOLE, true, 7, 0, -1},
      {"the other kind", dtVCL, false, 7, 0, 7},
      {"the other kind, the system's", dtVCL, false, -1, 2, 4},
  };
  for (const Case& c : cases) {
    DragTree tree;
    tree.SetDragType(c.type);
    tree.BeginDrag(c.immediate, c.threshold);
    if (c.secondThreshold) tree.BeginDrag(false, c.secondThreshold);
    if (c.startsAt < 0) {
      EXPECT_EQ(tree.dragStarts, 1) << c.name;
      EXPECT_FALSE(tree.TreeStates().Contains(tsOLEDragPending)) << c.name;
      continue;
    }
    const TDataTreeState pending = c.type == dtOLE ? tsOLEDragPending : tsVCLDragPending;
    EXPECT_EQ(tree.TreeStates().Contains(pending), c.startsAt > 0) << c.name;
    for (int d = 1; d <= 10; ++d) {
      tree.MouseMove({ssLeft}, tree.LastClickPos().X + (d % 2 ? d : 0), tree.LastClickPos().Y + (d % 2 ? 0 : d));
      const int expected = c.startsAt > 0 && d >= c.startsAt ? 1 : 0;
      ASSERT_EQ(tree.dragStarts, expected) << c.name << ", moved " << d;
    }
  }
}

TEST(DragSource, AReleaseBeforeTheThresholdEndsAPendingDragAmongTheTrees) {
  DragTree tree;
  tree.SetDragType(dtVCL);
  tree.BeginDrag(false, 7);
  ASSERT_TRUE(tree.TreeStates().Contains(tsVCLDragPending));
  tree.MouseUp(mbLeft, {}, tree.LastClickPos().X, tree.LastClickPos().Y);
  EXPECT_FALSE(tree.TreeStates().Contains(tsVCLDragPending));
  tree.MouseMove({}, tree.LastClickPos().X + 10, tree.LastClickPos().Y);
  EXPECT_EQ(tree.dragStarts, 0) << "a move after the click starts nothing";
}

// Moved nodes keep their order whatever the attach mode.
TEST(Transfer, MovedNodesKeepTheirOrderInEveryMode) {
  struct Case {
    TDTNodeAttachMode mode;
    const char* shapeAfter;
  };
  const Case cases[] = {
      {amInsertBefore, "P X Y Z T(u)"},
      {amInsertAfter, "P T(u) X Y Z"},
      {amAddChildFirst, "P T(X Y Z u)"},
      {amAddChildLast, "P T(u X Y Z)"},
  };
  for (const Case& c : cases) {
    DragTree tree;
    Tagged tags(tree);
    PDataNode p = tags.Add(nullptr, 'P');
    std::vector<PDataNode> moved = {tags.Add(p, 'X'), tags.Add(p, 'Y'), tags.Add(p, 'Z')};
    PDataNode t = tags.Add(nullptr, 'T');
    tags.Add(t, 'u');
    for (PDataNode n : moved) tree.SetSelected(n, true);
    tree.NoteCutOrCopy(true);
    tree.MoveTransferredNodes(tree, t, c.mode);
    tree.SetExpanded(t, true);
    EXPECT_EQ(Shape(tree), c.shapeAfter) << "mode " << c.mode;
  }
}

TEST(Transfer, ANodeHoldingTheTargetStaysWhereItIs) {
  DragTree tree;
  Tagged tags(tree);
  PDataNode a = tags.Add(nullptr, 'A');
  PDataNode b = tags.Add(a, 'B');
  PDataNode c = tags.Add(nullptr, 'C');
  tree.SetSelected(a, true);
  tree.SetSelected(c, true);
  tree.NoteCutOrCopy(true);
  tree.MoveTransferredNodes(tree, b, amAddChildLast);
  tree.SetExpanded(b, true);
  EXPECT_EQ(Shape(tree), "A(B(C))");
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(Transfer, TheCutOrCopySetIsInTreeOrderAndResolvedOnRequest) {
  DragTree tree;
  Tagged tags(tree);
  PDataNode a = tags.Add(nullptr, 'A');
  PDataNode b = tags.Add(a, 'B');
  PDataNode c = tags.Add(nullptr, 'C');
  EXPECT_TRUE(tree.GetSortedCutCopySet(false).empty()) << "no cut or copy pending";
  for (PDataNode n : {c, b, a}) tree.SetSelected(n, true);
  tree.NoteCutOrCopy(false);
  EXPECT_TRUE(tree.TreeStates().Contains(tsCopyPending));
  EXPECT_EQ(tree.GetSortedCutCopySet(false), (std::vector<PDataNode>{a, b, c}));
  EXPECT_EQ(tree.GetSortedCutCopySet(true), (std::vector<PDataNode>{a, c}));
  // A new copy replaces the marks of the last one.
  tree.ClearSelection();
  tree.SetSelected(b, true);
  tree.NoteCutOrCopy(true);
  EXPECT_TRUE(tree.TreeStates().Contains(tsCutPending));
  EXPECT_FALSE(tree.TreeStates().Contains(tsCopyPending));
  EXPECT_EQ(tree.GetSortedCutCopySet(false), std::vector<PDataNode>{b});
}

// Copy and paste through the node chunks duplicates the nodes under the
// target; a cut pasted into another tree leaves the source without them.
TEST(Transfer, ChunksPastedIntoATreeCopyAndACutEndsInTheSource) {
  DragTree source, target;
  Tagged from(source), to(target);
  PDataNode a = from.Add(nullptr, 'A');
  from.Add(a, 'B');
  PDataNode c = from.Add(nullptr, 'C');
  PDataNode t = to.Add(nullptr, 'T');
  source.SetSelected(a, true);
  source.SetSelected(c, true);
  source.OnSaveNode = [](TBaseDataTree& tree, PDataNode node, TStream& stream) {
    const int tag = *tree.GetNodeData<int>(node);
    stream.Write(&tag, sizeof tag);
  };
  target.OnLoadNode = [](TBaseDataTree& tree, PDataNode node, TStream& stream) {
    stream.Read(tree.GetNodeData<int>(node), sizeof(int));
  };
  source.NoteCutOrCopy(true);
  const std::string chunks = source.TransferNodeChunks(true);
  TReadOnlyMemoryStream stream(chunks.data(), chunks.size());
  ASSERT_TRUE(target.AddNodesFromStream(stream, t, amAddChildLast, false));
  target.FinishPasteFrom(&source);
  target.SetExpanded(t, true);
  target.FullExpand();
  EXPECT_EQ(Shape(target), "T(A(B) C)");
  EXPECT_EQ(source.TotalCount(), 0u) << "the cut nodes went";
  EXPECT_FALSE(source.TreeStates().Contains(tsCutPending));
  EXPECT_EQ(CheckTreeInvariants(target, true), "");
}

}  // namespace
}  // namespace qym::tree::testing
