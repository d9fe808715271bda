// Expanding, heights, the visible count and the position cache.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// With exactly CacheThreshold visible nodes a lookup still finds its node but leaves the position
// cache empty and tsUseCache off. One node more and the next lookup builds the cache, with one
// entry at the top and one 2000 nodes further down.
TEST(TreeCache, NoCacheUpToTheThresholdTwoEntriesJustAbove) {
  TestTree tree;
  tree.SetRootNodeCount(CacheThreshold);
  EXPECT_EQ(tree.GetNodeAt(0, 5), tree.GetFirstNoInit());
  EXPECT_TRUE(tree.PositionCache().empty());
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));

  tree.AddChild(nullptr);  // 2001 visible nodes
  // Different heights, so the second entry's position is a real sum.
  uint64_t sum = 0;
  uint32_t i = 0;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling, ++i) {
    tree.SetNodeHeight(n, 10 + i % 7);
    // The sum stops before index 2000, so it is the top edge of that node. Heights cycle through
    // 10 to 16: 285 full rounds of 91 plus 10 + 11 + 12 + 13 + 14 give 25995. With equal heights a
    // wrong node could go unnoticed.
    if (i < CacheThreshold) sum += n->NodeHeight;
  }
  // With 2001 nodes the last child has index 2000, where the second cache entry is expected.
  PDataNode node2000 = tree.RootNode()->LastChild;
  // This lookup makes the tree build the cache, so it has to come before the entries are
  // inspected.
  EXPECT_EQ(tree.GetNodeAt(0, 0), tree.GetFirstNoInit());
  ASSERT_EQ(tree.PositionCache().size(), 2u);
  EXPECT_TRUE(tree.TreeStates().Contains(tsUseCache));
  EXPECT_EQ(tree.PositionCache()[0].Node, tree.GetFirstNoInit());
  EXPECT_EQ(tree.PositionCache()[0].AbsoluteTop, 0u);
  EXPECT_EQ(tree.PositionCache()[1].Node, node2000);
  EXPECT_EQ(tree.PositionCache()[1].AbsoluteTop, sum);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeCache, LookupOutsideTheRows) {
  TestTree tree;
  tree.SetRootNodeCount(5);
  int top = -1;
  // Five rows of 18 cover y = 0 to 89, so 90 is the first position below the last node.
  EXPECT_EQ(tree.GetNodeAt(0, 5 * 18, false, top), nullptr);
  EXPECT_EQ(top, -1) << "no node leaves NodeTop alone";
  // A position above the rows is answered with the first node and its top, 0, rather than with
  // null.
  EXPECT_EQ(tree.GetNodeAt(0, -40, false, top), tree.GetFirstNoInit());
  EXPECT_EQ(top, 0);
  TestTree empty;
  EXPECT_EQ(empty.GetNodeAt(0, 0), nullptr);
}

TEST(TreeCache, RelativeLookupRemovesAndRestoresTheScrollOffset) {
  TestTree tree;
  tree.SetRootNodeCount(10);
  tree.SetOffsets(0, -36);  // scrolled down by two rows
  int top = 0;
  // A relative y has the scroll offset taken out first: 0 - (-36) = 36, the top of the third row.
  // The reported top goes back the other way, 36 - 36 = 0.
  PDataNode node = tree.GetNodeAt(0, 0, true, top);
  EXPECT_EQ(node, tree.GetFirstNoInit()->NextSibling->NextSibling);
  EXPECT_EQ(top, 0);
  // Without the relative flag the offset plays no part: y = 20 lies in the second row, 18 to 35,
  // and its absolute top 18 is reported.
  node = tree.GetNodeAt(0, 20, false, top);
  EXPECT_EQ(node, tree.GetFirstNoInit()->NextSibling);
  EXPECT_EQ(top, 18);
}

TEST(TreeCache, ChangesInvalidateAndTheNextLookupRebuilds) {
  TestTree tree;
  tree.SetRootNodeCount(5000);
  tree.GetNodeAt(0, 0);
  EXPECT_TRUE(tree.TreeStates().Contains(tsUseCache));
  // One entry per 2000 nodes: 5000 nodes give entries at indexes 0, 2000 and 4000.
  EXPECT_EQ(tree.PositionCache().size(), 3u);
  tree.DeleteNode(tree.GetFirstNoInit());
  // Read the flag before CheckTreeInvariants runs, because that call brings the cache back, as the
  // expectation after it shows.
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  EXPECT_TRUE(tree.TreeStates().Contains(tsUseCache));
  // Inside an update block nothing is rebuilt, but lookups stay right.
  tree.BeginUpdate();
  tree.SetChildCount(tree.GetFirstNoInit(), 3);
  tree.SetExpanded(tree.GetFirstNoInit(), true);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  EXPECT_FALSE(tree.TreeStates().Contains(tsUseCache));
  tree.EndUpdate();
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// Inserting and moving nodes changes the rows below: the cache must not
// answer from before the change.
TEST(TreeCache, InsertedAndMovedNodesAreFoundAtOnce) {
  TestTree tree;
  tree.SetRootNodeCount(4500);
  // Every row is 18 high, so this is the node with index 3000.
  PDataNode old = tree.GetNodeAt(0, 3000 * 18);
  PDataNode inserted = tree.InsertNode(tree.GetFirstNoInit(), amInsertBefore);
  EXPECT_EQ(tree.GetNodeAt(0, 0), inserted);
  // The new first row pushes `old` down to 3001 * 18. Positions from before the insertion would
  // give the node after `old` here.
  EXPECT_EQ(tree.GetNodeAt(0, 3001 * 18), old);
  EXPECT_TRUE(tree.TreeStates().Contains(tsUseCache)) << "rebuilt, not just bypassed";
  // A null target stands for the invisible root, so `old` becomes the very first row.
  tree.MoveTo(old, nullptr, amAddChildFirst, false);
  EXPECT_EQ(tree.GetNodeAt(0, 0), old);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeCache, WorkerStateMessageBits) {
  TestTree tree;
  std::vector<std::pair<uint64_t, uint64_t>> seen;
  tree.OnStateChange = [&](TBaseDataTree&, TDataTreeStates e, TDataTreeStates l) { seen.push_back({e.Bits(), l.Bits()}); };
  // The first argument holds the states to enter, the second those to leave. The extra 0x10 must
  // not reach the tree or the event, and one message raises a single event carrying both sets.
  tree.HandleTreeStateMessage(kStateBitValidating | 0x10, kStateBitUseCache);
  EXPECT_TRUE(tree.TreeStates().Contains(tsValidating));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, TDataTreeStates{tsValidating}.Bits()) << "other bits are ignored";
  tree.HandleTreeStateMessage(kStateBitUseCache,
                              kStateBitStopValidation | kStateBitValidating | kStateBitValidationNeeded);
  EXPECT_TRUE(tree.TreeStates().Contains(tsUseCache));
  EXPECT_FALSE(tree.TreeStates().Contains(tsValidating));
}

TEST(TreeExpand, AutoFreeOnCollapseKeepsTheButtonAndAsksAgain) {
  TestTree tree;
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoFreeOnCollapse);
  int asked = 0;
  tree.OnInitNode = [](TBaseDataTree&, PDataNode p, PDataNode, TDataNodeInitStates& s) {
    // Only top-level nodes, which have no parent, get the button. The three children stay leaves,
    // so the expanded tree shows 1 + 3 = 4 rows.
    if (!p) s.Include(ivsHasChildren);
  };
  tree.OnInitChildren = [&](TBaseDataTree&, PDataNode, uint32_t& count) {
    ++asked;
    count = 3;
  };
  tree.SetRootNodeCount(1);
  PDataNode node = tree.GetFirst();
  tree.SetExpanded(node, true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(tree.VisibleCount(), 4u);
  tree.SetExpanded(node, false);
  // Collapsing frees the children but vsHasChildren stays set, and that is why the next expand
  // calls OnInitChildren a second time.
  EXPECT_EQ(node->ChildCount, 0u);
  EXPECT_TRUE(node->States & vsHasChildren);
  EXPECT_EQ(tree.VisibleCount(), 1u);
  tree.SetExpanded(node, true);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// The node claims to have children, but OnInitChildren then supplies none. The expand comes to
// nothing, and OnExpanded must not fire for it.
TEST(TreeExpand, ExpandingANodeWithoutChildrenLeavesItCollapsed) {
  TestTree tree;
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode, TDataNodeInitStates& s) { s.Include(ivsHasChildren); };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& count) { count = 0; };
  int expanded = 0;
  tree.OnExpanded = [&](TBaseDataTree&, PDataNode) { ++expanded; };
  PDataNode node = tree.AddChild(nullptr);
  tree.SetExpanded(node, true);
  EXPECT_FALSE(tree.GetExpanded(node));
  EXPECT_EQ(node->ChildCount, 0u);
  EXPECT_EQ(expanded, 0);
}

TEST(TreeExpand, RefusedCollapseChangesNothing) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  tree.SetChildCount(node, 2);
  tree.SetExpanded(node, true);
  int collapsed = 0;
  // OnCollapsing can veto through `allowed`. After a veto OnCollapsed stays silent and the 1 + 2
  // rows remain visible.
  tree.OnCollapsing = [](TBaseDataTree&, PDataNode, bool& allowed) { allowed = false; };
  tree.OnCollapsed = [&](TBaseDataTree&, PDataNode) { ++collapsed; };
  tree.SetExpanded(node, false);
  EXPECT_TRUE(tree.GetExpanded(node));
  EXPECT_EQ(collapsed, 0);
  EXPECT_EQ(tree.VisibleCount(), 3u);
}

TEST(TreeExpand, ExpandingInsideACollapsedParentCountsNoRows) {
  TestTree tree;
  PDataNode parent = tree.AddChild(nullptr);
  PDataNode child = tree.AddChild(parent);
  tree.SetChildCount(child, 4);
  tree.SetExpanded(child, true);
  // The child is expanded, yet its four children lie under a collapsed parent and add nothing to
  // the count. Opening the parent brings in the whole branch at once: 1 + 1 + 4 = 6.
  EXPECT_EQ(tree.VisibleCount(), 1u);
  tree.SetExpanded(parent, true);
  EXPECT_EQ(tree.VisibleCount(), 6u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeExpand, FullExpandAndFullCollapse) {
  TestTree tree;
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode n, TDataNodeInitStates& s) {
    // The level test ends the expansion. Levels 0 and 1 get three children each, level 2 gets
    // none, giving 2 + 6 + 18 = 26 nodes. Without it each new node would ask for three more and
    // FullExpand would not finish.
    if (TBaseDataTree::TreeOfNode(n)->GetNodeLevel(n) < 2) s.Include(ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& count) { count = 3; };
  tree.SetRootNodeCount(2);
  std::vector<TUpdateState> updates;
  // Attached after SetRootNodeCount, so the first and last recorded states belong to FullExpand.
  tree.OnUpdating = [&](TBaseDataTree&, TUpdateState s) { updates.push_back(s); };
  tree.FullExpand();
  EXPECT_EQ(tree.TotalCount(), 2u + 6 + 18);
  EXPECT_EQ(tree.VisibleCount(), tree.TotalCount());
  EXPECT_EQ(updates.front(), usBegin);
  EXPECT_EQ(updates.back(), usEnd);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  PDataNode first = tree.GetFirstNoInit();
  // With a node given, its whole branch is collapsed, including the expanded nodes inside it,
  // while its sibling stays open.
  tree.FullCollapse(first);
  EXPECT_FALSE(tree.GetExpanded(first));
  EXPECT_FALSE(tree.GetExpanded(first->FirstChild));
  EXPECT_TRUE(tree.GetExpanded(first->NextSibling));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  tree.FullCollapse();
  EXPECT_EQ(tree.VisibleCount(), 2u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeExpand, FullExpandOfASingleLeafChangesNothing) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  uint16_t states = node->States;
  tree.FullExpand();
  // vsInitialized is masked out because FullExpand may initialise the node on its way; the other
  // state bits must be unchanged.
  EXPECT_EQ(node->States & ~vsInitialized, states & ~vsInitialized);
  EXPECT_EQ(tree.VisibleCount(), 1u);
}

TEST(TreeHeights, DefaultNodeHeight) {
  TestTree tree;
  PDataNode old = tree.AddChild(nullptr);
  // Zero is not taken as a height; the default remains 18.
  tree.SetDefaultNodeHeight(0);
  EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
  tree.SetDefaultNodeHeight(25);
  PDataNode fresh = tree.AddChild(nullptr);
  // A new default applies to nodes added afterwards. Existing nodes keep the height they have.
  EXPECT_EQ(old->NodeHeight, 18);
  EXPECT_EQ(fresh->NodeHeight, 25);
  EXPECT_TRUE(tree.TreeStates().Contains(tsNeedScale));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeHeights, NodeHeightIsClampedAndIgnoredForTheRoot) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  tree.SetNodeHeight(node, 70000);
  // Heights stop at 65535. Cutting 70000 to 16 bits would instead give 70000 - 65536 = 4464.
  EXPECT_EQ(node->NodeHeight, 65535);
  // Null stands for the invisible root: setting its height has no effect and reading it gives 0.
  tree.SetNodeHeight(nullptr, 5);
  EXPECT_EQ(tree.GetNodeHeight(nullptr), 0u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeHeights, VariableHeightsAreMeasuredOnce) {
  TestTree tree;
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toVariableNodeHeight);
  int measured = 0;
  tree.OnMeasureItem = [&](TBaseDataTree&, PDataNode, int& height) {
    ++measured;
    height = 30;
  };
  tree.SetRootNodeCount(4);
  // The nodes are already measured when SetRootNodeCount returns, so reading a height later must
  // not raise the count.
  EXPECT_EQ(measured, 4);
  EXPECT_EQ(tree.GetNodeHeight(tree.GetFirstNoInit()), 30u);
  EXPECT_EQ(measured, 4);
  // The root's total includes its own default height of 18 besides the four rows: 18 + 120 = 138.
  EXPECT_EQ(tree.RootNode()->TotalHeight, 18u + 4 * 30);
  PDataNode added = tree.InsertNode(nullptr, amAddChildLast);
  EXPECT_EQ(tree.GetNodeHeight(added), 30u);
  EXPECT_EQ(measured, 5);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeHeights, MisuseIsReported) {
  TestTree tree;
  EXPECT_THROW(tree.FullyVisible(nullptr), EAssertionFailed);
  EXPECT_THROW(tree.VisiblePath(tree.RootNode()), EAssertionFailed);
  EXPECT_THROW(tree.ToggleNode(nullptr), EAssertionFailed);
}

TEST(TreeHeights, AnimationDurationSwitchesTheAnimatedToggle) {
  TestTree tree;
  tree.SetAnimationDuration(0);
  EXPECT_FALSE(tree.AnimationOptions().Contains(toAnimatedToggle));
  tree.SetAnimationDuration(150);
  EXPECT_TRUE(tree.AnimationOptions().Contains(toAnimatedToggle));
}

TEST(TreeHeights, AnimateEndsWithAClosingCall) {
  TestTree tree;
  std::vector<std::pair<int, int>> calls;
  auto callback = [&](int step, int size, void*) {
    calls.push_back({step, size});
    return true;
  };
  tree.Animate(10, 0, callback, nullptr);
  EXPECT_TRUE(calls.empty()) << "no duration, no animation";
  tree.Animate(4, 1, callback, nullptr);
  // The number of steps in between is left open. Only the opening call (0, 4) and the closing call
  // (0, 0) are fixed, so two calls are the minimum.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 4));
  EXPECT_EQ(calls.back(), std::make_pair(0, 0));
  EXPECT_FALSE(tree.TreeStates().Contains(tsInAnimation));
}

}  // namespace
}  // namespace qym::tree::testing
