// Selection under its constraints, ranges, and the focus.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// Checks which nodes end up selected or focused, and which events fire, when single nodes, batches
// and ranges are selected under different options. Each test builds its own tree, changes it
// through the public calls and compares the resulting selection, in tree order where order
// matters. ChangeLog takes over the tree's OnChange and collects the nodes it reports; tests
// create it after their preparing selections, so only the later changes are logged. Its handler
// captures the log object itself, so a log must not be copied or moved.
struct ChangeLog {
  explicit ChangeLog(TBaseDataTree& tree) {
    tree.OnChange = [this](TBaseDataTree&, PDataNode n) { nodes.push_back(n); };
  }
  std::vector<PDataNode> nodes;
};

// Multi-selection is not turned on here, so selecting b has to drop a without any explicit call to
// clear it.
TEST(TreeSelection, SingleSelectionReplacesThePreviousNode) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  PDataNode a = tree.GetFirstNoInit(), b = a->NextSibling;
  tree.SetSelected(a, true);
  tree.SetSelected(b, true);
  EXPECT_FALSE(tree.GetSelected(a));
  EXPECT_EQ(tree.GetFirstSelected(), b);
  EXPECT_EQ(tree.SelectionCount(), 1);
}

// The first selected node fixes the parent. c2 lies under p2 and is refused silently, without an
// exception, while c1b shares p1 with c1 and brings the count to 2.
TEST(TreeSelection, SiblingConstraintRefusesAnotherParent) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect, toSiblingSelectConstraint});
  PDataNode p1 = tree.AddChild(nullptr), p2 = tree.AddChild(nullptr);
  PDataNode c1 = tree.AddChild(p1), c2 = tree.AddChild(p2), c1b = tree.AddChild(p1);
  tree.SetSelected(c1, true);
  tree.SetSelected(c2, true);
  EXPECT_FALSE(tree.GetSelected(c2));
  EXPECT_EQ(tree.SelectionCount(), 1);
  tree.SetSelected(c1b, true);
  EXPECT_EQ(tree.SelectionCount(), 2);
}

// Without multi-selection a new selection starts at the node itself, so the
// sibling constraint does not compare it with a focused node elsewhere.
TEST(TreeSelection, SingleSelectionWithSiblingConstraintFollowsTheClick) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toSiblingSelectConstraint});
  PDataNode p1 = tree.AddChild(nullptr), p2 = tree.AddChild(nullptr);
  PDataNode c1 = tree.AddChild(p1), c2 = tree.AddChild(p2);
  // The focus is put on c1 so that there is a focused node under another parent when c2 is
  // selected.
  tree.SetFocusedNode(c1);
  tree.SetSelected(c1, true);
  tree.SetSelected(c2, true);
  EXPECT_TRUE(tree.GetSelected(c2));
  EXPECT_FALSE(tree.GetSelected(c1));
  EXPECT_EQ(tree.SelectionCount(), 1);
}

// The first selected node fixes the level: top is at level 0, so child at level 1 is refused and
// top2 is accepted. Clearing resets the level to -1, meaning none, and the next node selected may
// then fix it at 1.
TEST(TreeSelection, LevelConstraintIsFixedAgainAfterTheSelectionEmpties) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect, toLevelSelectConstraint});
  PDataNode top = tree.AddChild(nullptr), top2 = tree.AddChild(nullptr);
  PDataNode child = tree.AddChild(top);
  tree.SetSelected(top, true);
  tree.SetSelected(child, true);
  EXPECT_FALSE(tree.GetSelected(child));
  tree.SetSelected(top2, true);
  EXPECT_EQ(tree.SelectionCount(), 2);
  tree.ClearSelection();
  EXPECT_EQ(tree.LastSelectionLevel(), -1);
  tree.SetSelected(child, true);
  EXPECT_TRUE(tree.GetSelected(child));
  EXPECT_EQ(tree.LastSelectionLevel(), 1);
}

TEST(TreeSelection, AddingSelectedOrDisabledNodesChangesNothing) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode n, TDataNodeInitStates& s) {
    if (n->Index == 2) s.Include(ivsDisabled);
  };
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> nodes;
  // Walking with GetFirst and GetNext initializes the nodes, which runs OnInitNode. Node 2 is
  // therefore already disabled when the batch is added.
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNext(n)) nodes.push_back(n);
  tree.SetSelected(nodes[0], true);
  tree.SetSelected(nodes[1], true);
  ChangeLog log(tree);
  // Two of the three nodes are selected already and the third is disabled, so nothing is added and
  // no change may be announced.
  tree.AddToSelection(nodes.data(), 3, false);
  EXPECT_TRUE(log.nodes.empty());
  EXPECT_FALSE(tree.GetSelected(nodes[2]));
  EXPECT_EQ(tree.SelectionCount(), 2);
  EXPECT_THROW(tree.AddToSelection(nullptr), EAssertionFailed);
  EXPECT_THROW(tree.RemoveFromSelection(nullptr), EAssertionFailed);
}

TEST(TreeSelection, DeletingASelectedNodeInsideAnUpdateBlockIsCountedAtTheEnd) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(4);
  std::vector<PDataNode> nodes = AllNodes(tree);
  for (PDataNode n : nodes) tree.SetSelected(n, true);
  tree.BeginUpdate();
  tree.DeleteNode(nodes[1]);
  // Inside the update block the count still includes the deleted node. Code that runs before
  // EndUpdate must not take SelectionCount for the number of selected nodes that still exist.
  EXPECT_EQ(tree.SelectionCount(), 4);
  tree.EndUpdate();
  EXPECT_EQ(tree.SelectionCount(), 3);
  EXPECT_EQ(tree.GetSortedSelection(false), (std::vector<PDataNode>{nodes[0], nodes[2], nodes[3]}));
  int index = 0;
  // The lookup has to find each remaining node after the gap left by the deleted one is closed.
  for (PDataNode n : {nodes[0], nodes[2], nodes[3]}) EXPECT_TRUE(tree.FindNodeInSelection(n, index, -1, -1));
}

// The range covers visible nodes from one end to the other, both included: three root nodes, the
// expanded one and its two children, six in all. top[4] lies behind the end. Swapping the ends
// must give the same list, and a null end raises an assertion.
TEST(TreeSelection, RangesSelectTheSameNodesInEitherDirection) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(5);
  std::vector<PDataNode> top = AllNodes(tree);
  tree.SetChildCount(top[1], 3);  // collapsed: its children are not in the range
  PDataNode open = top[3];
  tree.SetChildCount(open, 2);
  tree.SetExpanded(open, true);
  tree.SelectNodes(top[0], open->LastChild, false);
  std::vector<PDataNode> forward = tree.GetSortedSelection(false);
  tree.SelectNodes(open->LastChild, top[0], false);
  EXPECT_EQ(tree.GetSortedSelection(false), forward);
  EXPECT_EQ(forward, (std::vector<PDataNode>{top[0], top[1], top[2], open, open->FirstChild, open->LastChild}));
  EXPECT_THROW(tree.SelectNodes(top[0], nullptr, false), EAssertionFailed);
}

TEST(TreeSelection, ToggleAndUnselectRanges) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(6);
  std::vector<PDataNode> n = AllNodes(tree);
  tree.SetSelected(n[2], true);  // the range anchor
  tree.SetSelected(n[4], true);
  // Created after the two preparing selections, so their notices are not in the log.
  ChangeLog log(tree);
  tree.ToggleSelection(n[2], n[5]);
  // The anchor stays, n[3] and n[5] are added, n[4] is flipped off.
  EXPECT_EQ(tree.GetSortedSelection(false), (std::vector<PDataNode>{n[2], n[3], n[5]}));
  EXPECT_FALSE(log.nodes.empty());
  log.nodes.clear();
  tree.ToggleSelection(n[2], n[3]);  // only removes n[3]
  EXPECT_EQ(tree.GetSortedSelection(false), (std::vector<PDataNode>{n[2], n[5]}));
  EXPECT_EQ(log.nodes.size(), 1u) << "a pure removal is announced too";
  // Unselecting a range has no exception for the anchor: n[2] goes as well, and nothing stays
  // selected.
  tree.UnselectNodes(n[0], n[5]);
  EXPECT_EQ(tree.SelectionCount(), 0);
}

// Inserting first and then middle before last gives the tree order first, middle, last, while the
// nodes are created and selected in other orders. GetNextSelected must follow the tree.
TEST(TreeSelection, NextSelectedFollowsTreeOrderNotAddresses) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  // Nodes made in an order that differs from their tree order.
  PDataNode last = tree.AddChild(nullptr);
  PDataNode first = tree.InsertNode(last, amInsertBefore);
  PDataNode middle = tree.InsertNode(last, amInsertBefore);
  for (PDataNode n : {last, middle, first}) tree.SetSelected(n, true);
  std::vector<PDataNode> order;
  for (PDataNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n)) order.push_back(n);
  EXPECT_EQ(order, (std::vector<PDataNode>{first, middle, last}));
}

// Compares the selection with a std::set after 20 batches of 30 random picks from 500 nodes.
// Batches can hold the same node twice or nodes selected in earlier rounds, and these must not be
// counted again. The fixed seed repeats the same picks on each run.
TEST(TreeSelection, BulkAdditionsKeepTheArraySorted) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(500);
  std::vector<PDataNode> nodes = AllNodes(tree);
  std::mt19937 random(7);
  std::set<PDataNode> expected;
  for (int round = 0; round < 20; ++round) {
    std::vector<PDataNode> batch;
    for (int i = 0; i < 30; ++i) batch.push_back(nodes[random() % nodes.size()]);
    tree.AddToSelection(batch.data(), static_cast<int>(batch.size()), false);
    expected.insert(batch.begin(), batch.end());
    if (round % 3 == 0) {
      // The set is ordered by pointer, so this takes the node with the lowest address. It happens
      // in rounds 0, 3 and so on up to 18, seven times, and a later batch may select the node
      // again.
      PDataNode gone = *expected.begin();
      tree.RemoveFromSelection(gone);
      expected.erase(gone);
    }
  }
  EXPECT_EQ(tree.SelectionCount(), static_cast<int32_t>(expected.size()));
  int index = 0;
  for (PDataNode n : nodes) {
    bool want = expected.count(n) > 0;
    EXPECT_EQ(tree.GetSelected(n), want);
    // Nodes that are not selected are looked up too, so the search must also fail where it should.
    // Both the node's own state and the search in the selection have to agree with the set.
    EXPECT_EQ(tree.FindNodeInSelection(n, index, -1, -1), want);
  }
}

// The child is selected before its parent, so leaving it out cannot depend on the order of
// selecting. With true, child is dropped because its parent a is in the list; with false, all
// three come back in tree order.
TEST(TreeSelection, ResolvedSelectionLeavesOutSelectedDescendants) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  PDataNode a = tree.AddChild(nullptr);
  PDataNode child = tree.AddChild(a);
  PDataNode b = tree.AddChild(nullptr);
  for (PDataNode n : {child, b, a}) tree.SetSelected(n, true);
  EXPECT_EQ(tree.GetSortedSelection(true), (std::vector<PDataNode>{a, b}));
  EXPECT_EQ(tree.GetSortedSelection(false), (std::vector<PDataNode>{a, child, b}));
}

TEST(TreeSelection, InitialSelectionFromInitNodeFiresNoChange) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode, TDataNodeInitStates& s) { s.Include(ivsSelected); };
  tree.SetRootNodeCount(3);
  ChangeLog log(tree);
  // The loop needs no body: stepping through the nodes initializes them, and that is what selects
  // them.
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
  }
  EXPECT_EQ(tree.SelectionCount(), 3);
  EXPECT_TRUE(log.nodes.empty());
}

TEST(TreeFocus, RefusedFocusChangesNothing) {
  TestTree tree;
  tree.SetRootNodeCount(2);
  PDataNode a = tree.GetFirstNoInit(), b = a->NextSibling;
  tree.SetFocusedNode(a);
  int changed = 0;
  tree.OnFocusChanged = [&](TBaseDataTree&, PDataNode, TColumnIndex) { ++changed; };
  // One handler refuses both kinds of change. The node stays a and the column stays at -1, its
  // value before any column has been focused, and OnFocusChanged is not fired for the refused
  // node.
  tree.OnFocusChanging = [](TBaseDataTree&, PDataNode, PDataNode, TColumnIndex, TColumnIndex, bool& allowed) {
    allowed = false;
  };
  tree.SetFocusedNode(b);
  EXPECT_EQ(tree.FocusedNode(), a);
  EXPECT_EQ(changed, 0);
  tree.SetFocusedColumn(3);
  EXPECT_EQ(tree.FocusedColumn(), -1);
}

// Focusing a twice gives one notice, since the second call changes nothing. Focusing the hidden
// root means no focus: FocusedNode becomes null and the notice carries null, so the list is a,
// then null.
TEST(TreeFocus, FocusEventsAndTheRoot) {
  TestTree tree;
  tree.SetRootNodeCount(2);
  PDataNode a = tree.GetFirstNoInit();
  std::vector<PDataNode> changes;
  tree.OnFocusChanged = [&](TBaseDataTree&, PDataNode n, TColumnIndex) { changes.push_back(n); };
  tree.SetFocusedNode(a);
  tree.SetFocusedNode(a);
  tree.SetFocusedNode(tree.RootNode());
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_EQ(changes, (std::vector<PDataNode>{a, nullptr}));
  tree.FocusNodeAndColumn(a, 0);
  EXPECT_EQ(tree.FocusedNode(), a);
  EXPECT_EQ(tree.FocusedColumn(), 0);
  // Deleting the focused node takes the focus away with a notice.
  changes.clear();
  tree.DeleteNode(a);
  EXPECT_EQ(changes, (std::vector<PDataNode>{nullptr}));
  EXPECT_EQ(tree.FocusedNode(), nullptr);
}

// Both root nodes get a child so that there is something to expand. Moving the focus from a to b
// expands b and collapses a, and the recount at the end checks that these automatic changes kept
// the tree's totals right.
TEST(TreeFocus, AutoExpandFollowsTheFocus) {
  TestTree tree;
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoExpand);
  PDataNode a = tree.AddChild(nullptr), b = tree.AddChild(nullptr);
  tree.AddChild(a);
  tree.AddChild(b);
  tree.SetFocusedNode(a);
  EXPECT_TRUE(tree.GetExpanded(a));
  tree.SetFocusedNode(b);
  EXPECT_FALSE(tree.GetExpanded(a)) << "the sibling left behind collapses";
  EXPECT_TRUE(tree.GetExpanded(b));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

}  // namespace
}  // namespace qym::tree::testing
