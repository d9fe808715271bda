// The node records: creation, user data, deletion, totals, reset.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// The root counts itself in its own TotalCount, so one child gives 2 there, while the tree's
// TotalCount leaves the root out and gives 1. Mixing up the two counts is an easy off-by-one when
// changing the bookkeeping.
TEST(TreeNodes, AddChildToEmptyTreeGivesFirstTopLevelNode) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Index, 0u);
  EXPECT_EQ(node->Parent, tree.RootNode());
  EXPECT_EQ(tree.RootNodeCount(), 1u);
  EXPECT_EQ(tree.RootNode()->TotalCount, 2u);
  EXPECT_EQ(tree.TotalCount(), 1u);
  EXPECT_EQ(tree.RootNode()->States, 0x00E1);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeNodes, InitialUserDataIsPointerSizedAndFreedNodesAreReported) {
  TestTree tree;
  // The pointer handed to AddChild is stored in the node's user data area, so the area must be at
  // least one pointer wide before the call.
  tree.SetNodeDataSize(sizeof(void*));
  int item = 42;
  std::vector<PDataNode> freed;
  tree.OnFreeNode = [&](TBaseDataTree&, PDataNode n) { freed.push_back(n); };
  PDataNode node = tree.AddChild(nullptr, &item);
  EXPECT_EQ(*tree.GetNodeData<int*>(node), &item);
  // Initial user data and initialization are separate flags. Storing the pointer marks the node as
  // having something to release, though its init handler has not run, and this flag alone is
  // enough for OnFreeNode to be called.
  EXPECT_TRUE(node->States & vsInitialUserData);
  EXPECT_FALSE(node->States & vsInitialized);
  tree.AddChild(nullptr);  // never seen by the application: freed silently
  tree.Clear();
  ASSERT_EQ(freed.size(), 1u);
  EXPECT_EQ(freed[0], node);
}

TEST(TreeNodes, InitialUserDataNeedsRoomForAPointer) {
  // Zero and one byte less than a pointer (7 where pointers take 8 bytes) are the two ends of the
  // range that is too small.
  for (int32_t size : {0, static_cast<int32_t>(sizeof(void*)) - 1}) {
    TestTree tree;
    tree.SetNodeDataSize(size);
    int item = 1;
    // A try block is used in place of EXPECT_THROW because the help context and the exact message
    // are compared too. FAIL returns from the test when no exception comes.
    try {
      tree.AddChild(nullptr, &item);
      FAIL() << "no error for size " << size;
    } catch (const EDataTreeError& e) {
      EXPECT_EQ(e.HelpContext(), 2008);
      EXPECT_STREQ(e.what(), "Cannot set initial user data because there is not enough user data space allocated.");
    }
    // The node is linked in before the size check throws, so a caller that catches the error still
    // finds one node, without its data.
    EXPECT_EQ(tree.RootNodeCount(), 1u) << "the node stays in the tree";
  }
}

TEST(TreeNodes, GetNodeDataNeedsASizeAndAnswersNilForTheRoot) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  tree.SetNodeDataSize(0);
  EXPECT_THROW(tree.GetNodeData(node), EAssertionFailed);
  TestTree sized;
  sized.SetNodeDataSize(16);
  PDataNode n = sized.AddChild(nullptr);
  // Null and the root are accepted and answered with null, unlike a missing data size, which is an
  // assertion failure.
  EXPECT_EQ(sized.GetNodeData(nullptr), nullptr);
  EXPECT_EQ(sized.GetNodeData(sized.RootNode()), nullptr);
  auto* data = sized.GetNodeData<uint8_t>(n);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(void*), 0u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data[i], 0) << "user data starts zero-filled";
}

// The handler receives 0 and its answer of 12 is kept by the tree, so creating three nodes in one
// call asks once. All nodes share this one size.
TEST(TreeNodes, NodeDataSizeIsAskedForOnceWhenUnknown) {
  TestTree tree;
  int asked = 0;
  tree.OnGetNodeDataSize = [&](TBaseDataTree&, int32_t& size) {
    EXPECT_EQ(size, 0);
    ++asked;
    size = 12;
  };
  tree.SetRootNodeCount(3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(tree.NodeDataSize(), 12);
}

TEST(TreeNodes, InsertNodeModes) {
  TestTree tree;
  PDataNode a = tree.AddChild(nullptr);
  // The root has no siblings, so a null or root reference with "before" or "after" means the first
  // or the last top-level place. The list grows from a to first, a, last and then to first,
  // before, a, after, last.
  PDataNode first = tree.InsertNode(nullptr, amInsertBefore);
  EXPECT_EQ(tree.GetFirstNoInit(), first);
  PDataNode last = tree.InsertNode(tree.RootNode(), amInsertAfter);
  EXPECT_EQ(tree.RootNode()->LastChild, last);
  PDataNode before = tree.InsertNode(a, amInsertBefore);
  PDataNode after = tree.InsertNode(a, amInsertAfter);
  // Adding the first child and then the last to an empty parent yields two different nodes, so
  // FirstChild and LastChild are told apart below.
  PDataNode childFirst = tree.InsertNode(a, amAddChildFirst);
  PDataNode childLast = tree.InsertNode(a, amAddChildLast);
  std::vector<PDataNode> top;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) top.push_back(n);
  EXPECT_EQ(top, (std::vector<PDataNode>{first, before, a, after, last}));
  EXPECT_EQ(a->FirstChild, childFirst);
  EXPECT_EQ(a->LastChild, childLast);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");

  // amNoWhere creates nothing: the result is null and the total taken just before is unchanged.
  uint32_t total = tree.TotalCount();
  EXPECT_EQ(tree.InsertNode(a, amNoWhere), nullptr);
  EXPECT_EQ(tree.TotalCount(), total);
}

// The indexes expected after the middle one of three top-level nodes, 0, 1 and 2, is deleted with
// or without renumbering.
struct ReindexCase {
  bool reindex;
  std::vector<uint32_t> indexes;
};

class TreeDeleteReindex : public ::testing::TestWithParam<ReindexCase> {};

TEST_P(TreeDeleteReindex, DeletingTheMiddleChild) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  // The second argument decides whether later siblings are renumbered. Without it the survivors
  // keep 0 and 2, with it the last one moves down to 1.
  tree.DeleteNode(tree.GetFirstNoInit()->NextSibling, GetParam().reindex);
  std::vector<uint32_t> indexes;
  for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling) indexes.push_back(n->Index);
  EXPECT_EQ(indexes, GetParam().indexes);
  // One of the two cases leaves a gap in the indexes on purpose, so the check is called here with
  // false, unlike in the tests that expect dense indexes.
  EXPECT_EQ(CheckTreeInvariants(tree, false), "");
}

INSTANTIATE_TEST_SUITE_P(Reindex, TreeDeleteReindex,
                         ::testing::Values(ReindexCase{false, {0, 2}}, ReindexCase{true, {0, 1}}),
                         [](const auto& info) { return info.param.reindex ? "Reindex" : "KeepGap"; });

TEST(TreeNodes, SetChildCountGrowsAndShrinks) {
  TestTree tree;
  PDataNode parent = tree.AddChild(nullptr);
  tree.SetChildCount(parent, 3);
  EXPECT_TRUE(parent->States & vsHasChildren);
  std::vector<uint32_t> indexes;
  for (PDataNode n = parent->FirstChild; n; n = n->NextSibling) indexes.push_back(n->Index);
  EXPECT_EQ(indexes, (std::vector<uint32_t>{0, 1, 2}));
  // Growing from 3 to 5 appends two children, and shrinking to 2 removes three from the end. The
  // first two are remembered by address to show that the same records survive, not merely the same
  // number of them.
  tree.SetChildCount(parent, 5);
  PDataNode keep0 = parent->FirstChild, keep1 = keep0->NextSibling;
  tree.SetChildCount(parent, 2);
  EXPECT_EQ(parent->ChildCount, 2u);
  EXPECT_EQ(parent->FirstChild, keep0);
  EXPECT_EQ(parent->LastChild, keep1);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// The init handler claims children, so the node has a button until somebody asks for them.
// GetFirstChild then requests the count, and an answer of zero withdraws the claim: the result is
// null and vsHasChildren is cleared.
TEST(TreeNodes, InitChildrenAnsweringZeroRemovesTheButton) {
  TestTree tree;
  tree.OnInitNode = [](TBaseDataTree&, PDataNode, PDataNode, TDataNodeInitStates& s) { s.Include(ivsHasChildren); };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& count) { count = 0; };
  PDataNode node = tree.AddChild(nullptr);
  EXPECT_EQ(tree.GetFirstChild(node), nullptr);
  EXPECT_FALSE(node->States & vsHasChildren);
}

TEST(TreeNodes, ChangingNodeDataSizeKeepsTheCountButDropsTheNodes) {
  TestTree tree;
  tree.SetNodeDataSize(sizeof(void*));
  int item = 7;
  PDataNode old = tree.AddChild(nullptr, &item);
  tree.AddChild(nullptr, &item);
  // The handler is installed after the nodes exist but before the size changes. Both nodes carry
  // initial user data, so both releases are reported.
  int freed = 0;
  tree.OnFreeNode = [&](TBaseDataTree&, PDataNode) { ++freed; };
  // A record's length depends on the data size, so existing records cannot be kept. The two nodes
  // are freed and two blank ones take their place, which makes every older PDataNode invalid.
  tree.SetNodeDataSize(32);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(tree.RootNodeCount(), 2u);
  PDataNode fresh = tree.GetFirstNoInit();
  EXPECT_FALSE(fresh->States & vsInitialUserData);
  // The new area is zero-filled, so reading it as a pointer gives null and not the item stored
  // before.
  EXPECT_EQ(*tree.GetNodeData<void*>(fresh), nullptr);
  (void)old;
}

// With rows of 18 pixels, a collapsed parent of four is 18 high, and expanding it gives 5 * 18 =
// 90. Raising one child to 30 gives 4 * 18 + 30 = 102, and collapsing it brings back the parent's
// own height.
TEST(TreeNodes, TotalHeightCountsOnlyShownChildren) {
  TestTree tree;
  PDataNode parent = tree.AddChild(nullptr);
  tree.SetChildCount(parent, 4);
  EXPECT_EQ(parent->TotalHeight, 18u);
  tree.SetExpanded(parent, true);
  EXPECT_EQ(parent->TotalHeight, 5u * 18);
  tree.SetNodeHeight(parent->FirstChild, 30);
  EXPECT_EQ(parent->TotalHeight, 4u * 18 + 30);
  tree.SetExpanded(parent, false);
  EXPECT_EQ(parent->TotalHeight, parent->NodeHeight);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeNodes, ReadOnlyIgnoresStructuralChanges) {
  TestTree tree;
  // The nodes are created before toReadOnly is set, because afterwards the tree refuses to add
  // any.
  tree.SetRootNodeCount(2);
  PDataNode first = tree.GetFirstNoInit();
  tree.TreeOptions().SetMiscOptions(tree.MiscOptions() + toReadOnly);
  EXPECT_EQ(tree.AddChild(nullptr), nullptr);
  EXPECT_EQ(tree.InsertNode(first, amInsertAfter), nullptr);
  // The deleting calls return nothing and are silently ignored. The pointer in first therefore
  // stays valid and may still be read at the end of the test.
  tree.DeleteNode(first);
  tree.DeleteChildren(nullptr);
  tree.SetChildCount(first, 4);
  tree.Clear();
  EXPECT_EQ(tree.TotalCount(), 2u);
  EXPECT_EQ(first->ChildCount, 0u);
}

TEST(TreeNodes, InternalDataAreaIsReservedBeforeTheFirstNode) {
  TestTree tree;
  // The first area starts right behind the node record. Its 6 bytes are rounded up to 8, which is
  // why the second starts 8 bytes later, and with its 4 bytes the reservations total 12.
  uint32_t offset = tree.AllocateInternalDataArea(6);
  EXPECT_EQ(offset, sizeof(TDataNode));
  uint32_t second = tree.AllocateInternalDataArea(4);
  EXPECT_EQ(second, sizeof(TDataNode) + 8) << "reservations are rounded up to 4 bytes";
  tree.SetNodeDataSize(sizeof(void*));
  int item = 0;
  PDataNode node = tree.AddChild(nullptr, &item);
  auto* internal = static_cast<uint8_t*>(TBaseDataTree::InternalData(node, offset));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(internal[i], 0);
  // User data comes after all internal areas. Storing the item pointer must not spill into the 12
  // internal bytes, and the pointer must still be found at the shifted place.
  EXPECT_GE(static_cast<uint8_t*>(tree.GetNodeData(node)), internal + 12);
  EXPECT_EQ(*tree.GetNodeData<int*>(node), &item);
  EXPECT_EQ(TBaseDataTree::TreeOfNode(node), &tree);
  // Once a node exists its layout is fixed, so a later reservation is an assertion failure.
  EXPECT_THROW(tree.AllocateInternalDataArea(4), EAssertionFailed);
}

TEST(TreeNodes, TreeOfNodeFindsTheOwner) {
  TestTree a, b;
  // The inner call runs first and its result becomes the parent, so the lookup starts two levels
  // below the root of a.
  PDataNode na = a.AddChild(a.AddChild(nullptr));
  PDataNode nb = b.AddChild(nullptr);
  EXPECT_EQ(TBaseDataTree::TreeOfNode(na), &a);
  EXPECT_EQ(TBaseDataTree::TreeOfNode(nb), &b);
  EXPECT_EQ(TBaseDataTree::TreeOfNode(a.RootNode()), &a);
  EXPECT_THROW(TBaseDataTree::TreeOfNode(nullptr), EAssertionFailed);
}

TEST(TreeNodes, DeletingWhileIteratingIsAProgrammingError) {
  TestTree tree;
  PDataNode node = tree.AddChild(nullptr);
  // The first argument of DoStateChange lists states to enter and the second those to leave.
  // tsIterating is set by hand here in place of running a real iteration.
  tree.DoStateChange({tsIterating});
  // The assertion fires before anything is unlinked, so the node is intact and the same pointer
  // can be deleted once the state is left.
  EXPECT_THROW(tree.DeleteNode(node), EAssertionFailed);
  tree.DoStateChange({}, {tsIterating});
  tree.DeleteNode(node);
  EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(TreeNodes, LevelsAndAncestors) {
  TestTree tree;
  PDataNode a = tree.AddChild(nullptr);
  PDataNode b = tree.AddChild(a);
  PDataNode c = tree.AddChild(b);
  // Top-level nodes are level 0, so c, under b under a, is level 2. Null also answers 0, which a
  // caller cannot tell from a top-level node.
  EXPECT_EQ(tree.GetNodeLevel(a), 0u);
  EXPECT_EQ(tree.GetNodeLevel(c), 2u);
  EXPECT_EQ(tree.GetNodeLevel(nullptr), 0u);
  EXPECT_TRUE(tree.HasAsParent(c, a));
  EXPECT_FALSE(tree.HasAsParent(a, c));
  // A node is not its own ancestor, and a null node has none.
  EXPECT_FALSE(tree.HasAsParent(a, a));
  EXPECT_FALSE(tree.HasAsParent(nullptr, a));
}

TEST(TreeNodes, ResetAndReinit) {
  TestTree tree;
  int inits = 0;
  tree.OnInitNode = [&](TBaseDataTree&, PDataNode, PDataNode, TDataNodeInitStates& s) {
    ++inits;
    s.Include(ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& count) { count = 2; };
  int resets = 0;
  tree.OnResetNode = [&](TBaseDataTree&, PDataNode) { ++resets; };
  tree.SetRootNodeCount(1);
  PDataNode node = tree.GetFirst();
  // Expanding needs the children, so OnInitChildren is asked and the two it announces are created.
  tree.SetExpanded(node, true);
  EXPECT_EQ(node->ChildCount, 2u);
  // The earlier calls have already run the init handler, so the count is compared with a snapshot.
  // The false argument keeps the call to this one node: the count rises by 1, although there are
  // two children.
  int before = inits;
  tree.ReinitNode(node, false);
  EXPECT_EQ(inits, before + 1);
  // A reset goes further than a reinit: the children are deleted and the node returns to its
  // uninitialized, collapsed state without a button. OnResetNode comes once, for the node itself
  // and not for the children that go with it.
  tree.ResetNode(node);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(node->ChildCount, 0u);
  EXPECT_FALSE(node->States & (vsInitialized | vsExpanded | vsHasChildren));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
  // Null stands for the whole tree here, and resetting that leaves no nodes at all.
  tree.ResetNode(nullptr);
  EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(TreeNodes, DeleteSelectedNodesKeepsIndexesDense) {
  TestTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  tree.SetRootNodeCount(6);
  std::vector<PDataNode> nodes = AllNodes(tree);
  PDataNode child = tree.AddChild(nodes[1]);
  // The selection holds a parent together with its own child. Deleting nodes[1] takes the child
  // along, so the deletion must not touch that record a second time. Three of six top-level nodes
  // remain, renumbered without gaps.
  for (PDataNode n : {nodes[1], child, nodes[3], nodes[5]}) tree.SetSelected(n, true);
  tree.DeleteSelectedNodes();
  EXPECT_EQ(tree.RootNodeCount(), 3u);
  EXPECT_EQ(tree.SelectionCount(), 0);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

// Focus, selection and range anchor all refer to node records, so each must be dropped when the
// records go, or it would point to released memory.
TEST(TreeNodes, ClearForgetsFocusSelectionAndOffsets) {
  TestTree tree;
  tree.SetRootNodeCount(3);
  PDataNode node = tree.GetFirst();
  tree.SetFocusedNode(node);
  tree.SetSelected(node, true);
  tree.Clear();
  EXPECT_EQ(tree.FocusedNode(), nullptr);
  EXPECT_EQ(tree.SelectionCount(), 0);
  EXPECT_EQ(tree.VisibleCount(), 0u);
  EXPECT_EQ(tree.RangeAnchor(), nullptr);
  EXPECT_FALSE(tree.RootNode()->States & vsHasChildren);
}

// A pending notice must never hand the application a record that is gone.
TEST(TreeNodes, PendingNoticesNeverNameAFreedNode) {
  TestTree tree;
  PDataNode parent = tree.AddChild(nullptr);
  PDataNode victim = tree.AddChild(parent);
  tree.AddChild(victim);
  std::vector<PDataNode> structureNodes, changeNodes;
  tree.OnStructureChange = [&](TBaseDataTree&, PDataNode n, TChangeReason) { structureNodes.push_back(n); };
  tree.OnChange = [&](TBaseDataTree&, PDataNode n) { changeNodes.push_back(n); };
  // Notices are held back until EndUpdate. By then the victim and its child are gone, so the
  // structure notice names the surviving parent and the change notice names null, and each arrives
  // once.
  tree.BeginUpdate();
  tree.SetSelected(victim, true);
  tree.DeleteNode(victim);
  tree.EndUpdate();
  ASSERT_EQ(structureNodes.size(), 1u);
  EXPECT_EQ(structureNodes[0], parent);
  ASSERT_EQ(changeNodes.size(), 1u);
  EXPECT_EQ(changeNodes[0], nullptr);
}

}  // namespace
}  // namespace qym::tree::testing
