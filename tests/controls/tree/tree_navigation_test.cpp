// Walking the tree: every order, visible or not, initialising or not.
#include <gtest/gtest.h>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

// With both parents open, tree order is simply a to g. Each test gets a fixture of its own, so a
// test may collapse nodes without affecting the others.
class TreeWalks : public ::testing::Test {
 protected:
  // A(B, C(D), E) F G, with C expanded, A expanded.
  void SetUp() override {
    // A null parent adds a top-level node, and each new node becomes the last child of its parent.
    a = tree.AddChild(nullptr);
    b = tree.AddChild(a);
    c = tree.AddChild(a);
    d = tree.AddChild(c);
    e = tree.AddChild(a);
    f = tree.AddChild(nullptr);
    g = tree.AddChild(nullptr);
    tree.SetExpanded(a, true);
    tree.SetExpanded(c, true);
  }
  TestTree tree;
  PDataNode a, b, c, d, e, f, g;
};

TEST_F(TreeWalks, TreeOrderForwardAndBackward) {
  std::vector<PDataNode> forward;
  for (PDataNode n = tree.GetFirst(); n; n = tree.GetNext(n)) forward.push_back(n);
  EXPECT_EQ(forward, (std::vector<PDataNode>{a, b, c, d, e, f, g}));
  std::vector<PDataNode> backward;
  for (PDataNode n = tree.GetLast(); n; n = tree.GetPrevious(n)) backward.push_back(n);
  EXPECT_EQ(backward, (std::vector<PDataNode>{g, f, e, d, c, b, a}));
  // The nodes already exist here, so the walk without initialising must meet the same ones in the
  // same order.
  std::vector<PDataNode> noInit;
  for (PDataNode n = tree.GetLastNoInit(); n; n = tree.GetPreviousNoInit(n)) noInit.push_back(n);
  EXPECT_EQ(noInit, backward);
  // With a node given, the search stays inside its branch: e is the last node below a, and b has
  // nothing below it, which gives null.
  EXPECT_EQ(tree.GetLast(a), e);
  EXPECT_EQ(tree.GetLast(b), nullptr);
}

TEST_F(TreeWalks, VisibleOrderSkipsCollapsedChildren) {
  tree.SetExpanded(c, false);
  std::vector<PDataNode> shown;
  for (PDataNode n = tree.GetFirstVisible(); n; n = tree.GetNextVisible(n)) shown.push_back(n);
  EXPECT_EQ(shown, (std::vector<PDataNode>{a, b, c, e, f, g}));
  std::vector<PDataNode> back;
  for (PDataNode n = tree.GetLastVisible(); n; n = tree.GetPreviousVisible(n)) back.push_back(n);
  EXPECT_EQ(back, (std::vector<PDataNode>{g, f, e, c, b, a}));
  // From a node that is not shown the walk goes on after its shown parent.
  EXPECT_EQ(tree.GetNextVisible(d), b);
  EXPECT_EQ(tree.GetPreviousVisible(d), e);
  EXPECT_EQ(tree.GetLastVisibleChild(a), e);
  // The node c does have a child, but while c is collapsed that child is not shown and does not
  // count.
  EXPECT_EQ(tree.GetLastVisibleChild(c), nullptr);
}

TEST_F(TreeWalks, SiblingsAndLevels) {
  EXPECT_EQ(tree.GetNextSibling(b), c);
  EXPECT_EQ(tree.GetPreviousSibling(b), nullptr);
  EXPECT_EQ(tree.GetNextVisibleSibling(c), e);
  EXPECT_EQ(tree.GetPreviousVisibleSibling(e), c);
  EXPECT_EQ(tree.GetFirstVisibleChild(a), b);
  EXPECT_EQ(tree.GetVisibleParent(d), c);
  // The result is the level of the second node minus that of the first: d is at level 2 and a at
  // 0, so the sign turns when they are swapped.
  EXPECT_EQ(tree.CountLevelDifference(a, d), 2);
  EXPECT_EQ(tree.CountLevelDifference(d, a), -2);
  EXPECT_THROW(tree.GetNextVisibleSibling(nullptr), EAssertionFailed);
  EXPECT_THROW(tree.CountLevelDifference(nullptr, a), EAssertionFailed);
}

// Positions are compared in tree order, not by level: a parent comes before its descendants, and d
// comes before e although it lies deeper.
TEST_F(TreeWalks, ComparePositions) {
  EXPECT_EQ(tree.ComparePositions(a, a), 0);
  EXPECT_EQ(tree.ComparePositions(a, d), -1);
  EXPECT_EQ(tree.ComparePositions(d, a), 1);
  EXPECT_LT(tree.ComparePositions(d, e), 0);
  EXPECT_GT(tree.ComparePositions(g, d), 0);
  EXPECT_THROW(tree.ComparePositions(nullptr, a), EAssertionFailed);
}

TEST_F(TreeWalks, TheRootIsNeverAWalkStart) {
  EXPECT_THROW(tree.GetNext(tree.RootNode()), EAssertionFailed);
  EXPECT_THROW(tree.GetPrevious(tree.RootNode()), EAssertionFailed);
  EXPECT_THROW(tree.GetNextVisible(tree.RootNode()), EAssertionFailed);
  try {
    tree.GetNextNoInit(tree.RootNode());
  } catch (const EAssertionFailed& ex) {
    EXPECT_STREQ(ex.what(), "Node must not be the hidden root node.");
  }
  // Walking past either end gives null, which ends the loops above. A null start is also accepted
  // here, while the hidden root is an error.
  EXPECT_EQ(tree.GetNext(g), nullptr);
  EXPECT_EQ(tree.GetPrevious(a), nullptr);
  EXPECT_EQ(tree.GetNext(nullptr), nullptr);
}

// Only a stream can hide a node: A B(hidden, with child) C, all shown
// otherwise and B expanded.
TEST(TreeWalk, HiddenNodesAndTheirSubtreesAreSkipped) {
  TestTree tree;
  NodeShape hidden;
  // The states are listed in full and none of them makes the node shown. It is marked as expanded
  // so that its child is skipped because of the hidden parent and not because the parent is
  // closed.
  hidden.states = vsInitialized | vsExpanded | vsHasChildren;
  hidden.children = {NodeShape{}};
  std::vector<uint8_t> bytes = TreeStream({NodeShape{}, hidden, NodeShape{}});
  BytesStream stream(bytes);
  tree.LoadFromStream(stream);
  // The nodes are reached through their sibling links, as the visible walks under test would pass
  // over b.
  PDataNode a = tree.GetFirstNoInit(), b = a->NextSibling, c = b->NextSibling;
  EXPECT_EQ(tree.GetNextVisible(a), c);
  EXPECT_EQ(tree.GetPreviousVisible(c), a);
  // Only a and c count; neither b nor its child does.
  EXPECT_EQ(tree.VisibleCount(), 2u);
  EXPECT_EQ(tree.GetPreviousVisibleSibling(c), a);
  EXPECT_EQ(tree.GetNextVisibleSibling(a), c);
  EXPECT_FALSE(tree.IsVisible(b));
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

TEST(TreeWalk, EmptyTree) {
  TestTree tree;
  EXPECT_EQ(tree.GetFirst(), nullptr);
  EXPECT_EQ(tree.GetFirstVisible(), nullptr);
  EXPECT_EQ(tree.GetLast(), nullptr);
  EXPECT_EQ(tree.GetLastVisible(), nullptr);
  EXPECT_EQ(tree.GetFirstInitialized(), nullptr);
}

// Shows when a walk creates and initialises nodes, and that the NoInit walks do neither.
TEST(TreeWalk, WalkingInitialisesAndCreatesChildren) {
  TestTree tree;
  std::vector<PDataNode> initialised;
  tree.OnInitNode = [&](TBaseDataTree& t, PDataNode, PDataNode n, TDataNodeInitStates& s) {
    initialised.push_back(n);
    // Only top-level nodes announce children. Without this check each new child would announce
    // three more and the tree would grow with every step down.
    if (t.GetNodeLevel(n) == 0) s.Include(ivsHasChildren);
  };
  tree.OnInitChildren = [](TBaseDataTree&, PDataNode, uint32_t& count) { count = 3; };
  tree.SetRootNodeCount(2);
  PDataNode top = tree.GetFirstNoInit();
  EXPECT_FALSE(top->States & vsInitialized);
  EXPECT_EQ(tree.GetFirstInitialized(), nullptr);
  // This one call initialises top, creates its three children and initialises the first of them.
  PDataNode child = tree.GetFirstChild(top);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(top->ChildCount, 3u);
  EXPECT_TRUE(child->States & vsInitialized);
  EXPECT_EQ(child->Index, 0u);
  EXPECT_EQ(tree.GetFirstChild(nullptr), top);
  EXPECT_EQ(tree.GetFirstInitialized(), top);
  EXPECT_EQ(tree.GetNextInitialized(top), child);
  // The NoInit walks leave the second top-level node alone.
  PDataNode second = top->NextSibling;
  // First the walk that must not initialise, then the one that does: in the other order the second
  // node would already be initialised and the first check would fail.
  EXPECT_EQ(tree.GetNextNoInit(top->LastChild), second);
  EXPECT_FALSE(second->States & vsInitialized);
  EXPECT_EQ(tree.GetNext(top->LastChild), second);
  EXPECT_TRUE(second->States & vsInitialized);
  EXPECT_EQ(CheckTreeInvariants(tree, true), "");
}

}  // namespace
}  // namespace qym::tree::testing
