// Sorting through the application's comparison, moving and copying nodes,
// and the cut and copy marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// A tree whose nodes hold an integer key as user data.
class KeyedTree : public TestTree {
 public:
  // The data size is set before any node is added, because Key writes an int straight into each
  // node's user data. The handler logs every call, which lets a test tell a sort that compared
  // nothing from one that compared and found the order right. A test that assigns its own
  // OnCompareNodes switches this logging off.
  KeyedTree() {
    SetNodeDataSize(sizeof(int));
    OnCompareNodes = [this](TBaseDataTree&, PDataNode a, PDataNode b, TColumnIndex column, int& result) {
      columns.push_back(column);
      ++comparisons;
      result = Key(a) < Key(b) ? -1 : Key(a) > Key(b) ? 1 : 0;
    };
  }
  // Returns a reference into the node's own storage, so assigning through it stores the key.
  int& Key(PDataNode n) { return *GetNodeData<int>(n); }
  // The key is written only after AddChild returns, so an event raised during the insertion does
  // not see it yet.
  PDataNode Add(PDataNode parent, int key) {
    PDataNode n = AddChild(parent);
    Key(n) = key;
    return n;
  }
  // Lists direct children only, in sibling order. A null parent stands for the hidden root, which
  // gives the top level.
  std::vector<int> Keys(PDataNode parent) {
    std::vector<int> keys;
    for (PDataNode n = (parent ? parent : RootNode())->FirstChild; n; n = n->NextSibling) keys.push_back(Key(n));
    return keys;
  }
  std::vector<TColumnIndex> columns;
  int comparisons = 0;
};

TEST(TreeSort, EqualKeysKeepTheirOrderInBothDirections) {
  KeyedTree tree;
  std::vector<PDataNode> nodes;
  for (int key : {2, 1, 2, 3, 1}) nodes.push_back(tree.Add(nullptr, key));
  tree.Sort(nullptr, 0, sdAscending);
  std::vector<PDataNode> order = AllNodes(tree);
  // By insertion index the keys are 2, 1, 2, 3, 1. Ascending puts the two 1s first (nodes 1 and
  // 4), then the two 2s (0 and 2), then the 3 (node 3).
  EXPECT_EQ(order, (std::vector<PDataNode>{nodes[1], nodes[4], nodes[0], nodes[2], nodes[3]}));
  tree.Sort(nullptr, 0, sdDescending);
  order = AllNodes(tree);
  // Descending is not the ascending list reversed. Node 0 still precedes node 2 and node 1 still
  // precedes node 4; a plain reversal would give 3, 2, 0, 4, 1.
  EXPECT_EQ(order, (std::vector<PDataNode>{nodes[3], nodes[0], nodes[2], nodes[1], nodes[4]}));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeSort, WithoutAHandlerNothingMoves) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> before = AllNodes(tree);
  tree.Sort(nullptr, 0, sdDescending);
  EXPECT_EQ(AllNodes(tree), before);
}

TEST(TreeSort, MatchesAStableSortAndComparesEarlierNodeFirst) {
  KeyedTree tree;
  // A fixed seed gives the same keys on each run. With 300 nodes and only 20 possible keys, ties
  // are certain, and ties are what show whether the sort is stable.
  std::mt19937 random(3);
  std::vector<std::pair<int, PDataNode>> expected;
  for (int i = 0; i < 300; ++i) {
    int key = static_cast<int>(random() % 20);
    expected.push_back({key, tree.Add(nullptr, key)});
  }
  // Each comparison must see the node that came first before the sort first.
  std::map<PDataNode, uint32_t> original;
  // Positions are copied before sorting, so the handler checks against the starting order whatever
  // happens to Index during the sort.
  for (PDataNode n : AllNodes(tree)) original[n] = n->Index;
  tree.OnCompareNodes = [&](TBaseDataTree&, PDataNode a, PDataNode b, TColumnIndex, int& result) {
    EXPECT_LT(original[a], original[b]);
    // Keys lie between 0 and 19, so the subtraction cannot overflow.
    result = tree.Key(a) - tree.Key(b);
  };
  tree.Sort(nullptr, 0, sdAscending);
  // Compares the key alone. Comparing whole pairs would settle ties by pointer value and lose the
  // insertion order that the tree is measured against.
  std::stable_sort(expected.begin(), expected.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::vector<PDataNode> want;
  for (auto& e : expected) want.push_back(e.second);
  EXPECT_EQ(AllNodes(tree), want);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeSort, OneChildNeedsNoComparisonButStillRepaints) {
  KeyedTree tree;
  PDataNode parent = tree.Add(nullptr, 1);
  tree.Add(parent, 5);
  // Adding the nodes may already have caused repaints, so the test looks for growth beyond this
  // count instead of a fixed number.
  int before = tree.invalidations;
  tree.Sort(parent, 0, sdAscending);
  EXPECT_EQ(tree.comparisons, 0);
  EXPECT_GT(tree.invalidations, before);
}

TEST(TreeSort, SortTreeColumns) {
  KeyedTree tree;
  PDataNode parent = tree.Add(nullptr, 9);
  tree.Add(nullptr, 1);
  tree.Add(parent, 3);
  tree.Add(parent, 2);
  // InvalidColumn turns the call into a sort without a single comparison, while NoColumn below
  // does sort and hands column -1 to the handler. The two are not interchangeable.
  tree.SortTree(InvalidColumn, sdAscending);
  EXPECT_EQ(tree.comparisons, 0);
  tree.SortTree(NoColumn, sdAscending);
  EXPECT_EQ(tree.Keys(nullptr), (std::vector<int>{1, 9}));
  // The children of the node with key 9 are ordered too, so SortTree works below the top level and
  // not just on it.
  EXPECT_EQ(tree.Keys(parent), (std::vector<int>{2, 3}));
  // std::all_of is true for an empty range, so without this check the next line would pass even if
  // nothing had been compared.
  ASSERT_FALSE(tree.columns.empty());
  EXPECT_TRUE(std::all_of(tree.columns.begin(), tree.columns.end(), [](TColumnIndex c) { return c == -1; }));
}

// A comparison that fails leaves the children as they were.
TEST(TreeSort, AFailingComparisonLeavesTheSiblingsIntact) {
  KeyedTree tree;
  for (int key : {4, 3, 2, 1}) tree.Add(nullptr, key);
  int calls = 0;
  tree.OnCompareNodes = [&](TBaseDataTree&, PDataNode, PDataNode, TColumnIndex, int& result) {
    // Two answers have been given by the time the third call throws, so the sort is interrupted
    // midway. Ordering four nodes takes at least three comparisons, which guarantees that the
    // throw is reached.
    if (++calls == 3) throw std::runtime_error("comparison failed");
    result = 1;
  };
  EXPECT_THROW(tree.Sort(nullptr, 0, sdAscending), std::runtime_error);
  EXPECT_EQ(tree.Keys(nullptr), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeSort, AutoSortKeepsChildrenInOrderAsTheyAreAdded) {
  KeyedTree tree;
  tree.TreeOptions().SetAutoOptions(tree.AutoOptions() + toAutoSort);
  tree.SetRootNodeCount(0);
  for (int key : {5, 2, 8}) {
    PDataNode n = tree.InsertNode(nullptr, amAddChildLast);
    tree.Key(n) = key;
    // The key is stored after InsertNode has returned, so a sort made during the insertion could
    // not have used it. The explicit call sorts with the real key and leaves 2, 5, 8 after the
    // loop.
    tree.Sort(nullptr, NoColumn, sdAscending);
  }
  tree.BeginUpdate();
  // The 7 goes in at the front and no Sort call follows. Its key has to be in place before
  // EndUpdate, whose sort moves it between 5 and 8.
  tree.Key(tree.InsertNode(nullptr, amAddChildFirst)) = 7;
  tree.EndUpdate();  // the end of an update block sorts the whole tree
  EXPECT_EQ(tree.Keys(nullptr), (std::vector<int>{2, 5, 7, 8}));
}

TEST(TreeMove, NilTargetMeansFirstTopLevelNode) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> n = AllNodes(tree);
  // With a null target the node lands in front of the first top-level node, even though the mode
  // asks for the last child.
  tree.MoveTo(n[2], nullptr, amAddChildLast, false);
  EXPECT_EQ(tree.GetFirstNoInit(), n[2]);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeMove, IntoItsOwnSubtreeIsRefused) {
  TestTree tree;
  PDataNode a = tree.AddChild(nullptr);
  PDataNode child = tree.AddChild(a);
  // The target lies inside the subtree being moved, so carrying out the move would hang the node
  // below itself. A try block is used because both the help context and the text of the exception
  // are checked.
  try {
    tree.MoveTo(a, child, amInsertAfter, false);
    FAIL();
  } catch (const EDataTreeError& e) {
    EXPECT_EQ(e.HelpContext(), 2001);
    EXPECT_STREQ(e.what(), "Target node cannot be a child node of the node to be moved.");
  }
  // Both parent links are as before, so the refusal leaves nothing detached.
  EXPECT_EQ(child->Parent, a);
  EXPECT_EQ(a->Parent, tree.RootNode());
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

struct ChildrenMoveCase {
  TDTNodeAttachMode mode;
  std::vector<int> order;  // the top level afterwards: -1 is the source
};

class TreeMoveChildren : public ::testing::TestWithParam<ChildrenMoveCase> {};

TEST_P(TreeMoveChildren, MovingOnlyTheChildrenNextToTheirParent) {
  KeyedTree tree;
  PDataNode a = tree.Add(nullptr, -1);
  for (int k : {1, 2, 3}) tree.Add(a, k);
  // The node is source and target at once, and the last argument limits the move to its children.
  // Placing them one by one directly before it keeps their order: 1, 2, 3, -1. Placing each
  // directly after it reverses them: -1, 1 becomes -1, 2, 1 and then -1, 3, 2, 1.
  tree.MoveTo(a, a, GetParam().mode, true);
  EXPECT_EQ(tree.Keys(nullptr), GetParam().order);
  EXPECT_EQ(a->ChildCount, 0u);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TreeMoveChildren,
                         ::testing::Values(ChildrenMoveCase{amInsertBefore, {1, 2, 3, -1}},
                                           ChildrenMoveCase{amInsertAfter, {-1, 3, 2, 1}}),
                         [](const auto& info) { return info.param.mode == amInsertBefore ? "Before" : "After"; });

TEST(TreeMove, RefusedMoveStillReportsTheStructure) {
  TestTree tree;
  tree.SetRootNodeCount(2);
  std::vector<PDataNode> n = AllNodes(tree);
  tree.OnNodeMoving = [](TBaseDataTree&, PDataNode, PDataNode, bool& allowed) { allowed = false; };
  std::vector<TChangeReason> reasons;
  tree.OnStructureChange = [&](TBaseDataTree&, PDataNode, TChangeReason r) { reasons.push_back(r); };
  tree.MoveTo(n[0], n[1], amAddChildLast, false);
  EXPECT_EQ(n[0]->Parent, tree.RootNode());
  // The reason crNodeMoved arrives once although the node stayed where it was, so a listener
  // cannot take it as proof that something moved.
  EXPECT_EQ(reasons, (std::vector<TChangeReason>{crNodeMoved}));
}

TEST(TreeMove, BetweenTreesWithUserDataIntoADeeperTarget) {
  KeyedTree source, target;
  // User data crosses between trees through these two handlers, so both must agree on the format,
  // here one int32_t per node. The null check lets them be called without a node.
  auto save = [](TBaseDataTree& t, PDataNode n, TStream& s) {
    if (n) WriteValue<int32_t>(s, *t.GetNodeData<int>(n));
  };
  auto load = [](TBaseDataTree& t, PDataNode n, TStream& s) {
    if (n) *t.GetNodeData<int>(n) = ReadValue<int32_t>(s);
  };
  source.OnSaveNode = save;
  target.OnLoadNode = load;
  PDataNode moving = source.Add(nullptr, 10);
  source.Add(moving, 11);
  source.Add(moving, 12);
  source.SetExpanded(moving, true);
  // The inner Add runs first: key 1 becomes a top-level node and key 2 its child, which is the
  // target.
  PDataNode deep = target.Add(target.Add(nullptr, 1), 2);
  target.SetExpanded(deep->Parent, true);
  std::vector<PDataNode> reported;
  source.OnNodeMoved = [&](TBaseDataTree&, PDataNode n) { reported.push_back(n); };
  source.MoveTo(moving, deep, amAddChildLast, false);
  EXPECT_EQ(source.TotalCount(), 0u);
  ASSERT_EQ(deep->ChildCount, 1u);
  PDataNode arrived = deep->FirstChild;
  // The source tree raises the event, but with the node as it exists in the target, and once for
  // the whole subtree, not for each child.
  EXPECT_EQ(reported, (std::vector<PDataNode>{arrived}));
  EXPECT_EQ(target.Key(arrived), 10);
  EXPECT_EQ(target.Keys(arrived), (std::vector<int>{11, 12}));
  EXPECT_EQ(target.VisibleCount(), 2u) << "the target had no children, so it is still collapsed";
  EXPECT_EQ(CheckTreeInvariants(target, true), "");
  target.SetExpanded(deep, true);
  // The moved node kept its expanded state, so opening the target alone reveals 10, 11 and 12
  // beside 1 and 2.
  EXPECT_EQ(target.VisibleCount(), 5u);
  EXPECT_EQ(CheckTreeInvariants(target, true), "");
  EXPECT_EQ(CheckTreeInvariants(source, true), "");
}

TEST(TreeMove, SelectedNodesStaySelectedInAMultiSelectTree) {
  // The source allows multiple selection in both rounds; only the target differs. The selection
  // survives where the target allows several selected nodes and is dropped otherwise, and the
  // source's count falls to 0 either way.
  for (bool multi : {true, false}) {
    TestTree source, target;
    source.TreeOptions().SetSelectionOptions({toMultiSelect});
    if (multi) target.TreeOptions().SetSelectionOptions({toMultiSelect});
    PDataNode node = source.AddChild(nullptr);
    source.SetSelected(node, true);
    PDataNode anchor = target.AddChild(nullptr);
    source.MoveTo(node, anchor, amInsertAfter, false);
    PDataNode arrived = anchor->NextSibling;
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(target.GetSelected(arrived), multi);
    EXPECT_EQ(target.SelectionCount(), multi ? 1 : 0);
    EXPECT_EQ(source.SelectionCount(), 0);
  }
}

TEST(TreeCutCopy, MarksCountOnlyWhileACutOrCopyIsPending) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(3);
  std::vector<PDataNode> n = AllNodes(tree);
  tree.SetSelected(n[0], true);
  tree.SetSelected(n[2], true);
  tree.MarkCutCopyNodes();
  EXPECT_TRUE(n[2]->States & vsCutOrCopy);
  // The marks are already on the nodes, but the search ignores them until the tree is in a pending
  // cut or copy state.
  EXPECT_EQ(tree.GetFirstCutCopy(), nullptr) << "nothing pending";
  tree.DoStateChange({tsCopyPending});
  EXPECT_EQ(tree.GetFirstCutCopy(), n[0]);
  EXPECT_EQ(tree.GetNextCutCopy(n[0]), n[2]);
  // Cancelling clears both halves, the flag on the nodes and the pending state of the tree.
  tree.CancelCutOrCopy();
  EXPECT_FALSE(n[2]->States & vsCutOrCopy);
  EXPECT_FALSE(tree.TreeStates().Contains(tsCopyPending));
}

}  // namespace
}  // namespace qym::tree::testing
