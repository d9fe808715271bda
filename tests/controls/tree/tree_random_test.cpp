// Long random sequences of structural changes, after each of which every
// total, the visible count, the indexes and the row lookup must equal a
// recount from scratch.
#include <gtest/gtest.h>

#include <random>

#include "tree_test_support.h"

namespace qym::tree::testing {
namespace {

class RandomTreeWork {
 public:
  explicit RandomTreeWork(uint32_t seed) : random_(seed) {
    for (TestTree* t : {&a_, &b_}) {
      t->TreeOptions().SetSelectionOptions({toMultiSelect});
      t->SetNodeDataSize(sizeof(void*));
    }
  }

  PDataNode Pick(TestTree& tree, bool allowNil) {
    std::vector<PDataNode> nodes = AllNodes(tree);
    if (nodes.empty() || (allowNil && random_() % 10 == 0)) return nullptr;
    return nodes[random_() % nodes.size()];
  }

  TDTNodeAttachMode Mode() {
    static constexpr TDTNodeAttachMode modes[] = {amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast};
    return modes[random_() % 4];
  }

  // One random operation on one of the trees (moves may cross).
  void Step() {
    TestTree& tree = random_() % 4 == 0 ? b_ : a_;
    TestTree& other = &tree == &a_ ? b_ : a_;
    switch (random_() % 13) {
      case 0:
        tree.AddChild(Pick(tree, true));
        break;
      case 1:
        tree.InsertNode(Pick(tree, true), Mode());
        break;
      case 2:
        if (PDataNode n = Pick(tree, true))
          tree.SetChildCount(n, random_() % 5);
        else if (&tree == &a_ && tree.TotalCount() < 2600)
          tree.SetChildCount(nullptr, tree.RootNodeCount() + 200 + random_() % 400);
        break;
      case 3:
        tree.DeleteNode(Pick(tree, false), true);
        break;
      case 4:
        // Now and then the whole tree goes.
        tree.DeleteChildren(random_() % 40 == 0 ? nullptr : Pick(tree, false));
        break;
      case 5:
      case 6: {
        PDataNode source = Pick(tree, false);
        PDataNode target = Pick(tree, true);
        if (source && target && (target == source || tree.HasAsParent(target, source))) break;
        tree.MoveTo(source, target, Mode(), random_() % 5 == 0 && target != source);
        break;
      }
      case 7: {
        PDataNode source = Pick(tree, false);
        PDataNode target = Pick(other, false);
        if (source && target) tree.MoveTo(source, target, Mode(), false);
        break;
      }
      case 8:
      case 9:
        if (PDataNode n = Pick(tree, false)) tree.ToggleNode(n);
        break;
      case 10:
        if (random_() % 8 == 0)
          tree.FullExpand(Pick(tree, true));
        else if (random_() % 2 == 0)
          tree.FullCollapse(Pick(tree, true));
        break;
      case 11:
        if (PDataNode n = Pick(tree, false)) tree.SetNodeHeight(n, random_() % 60);
        if (random_() % 30 == 0) tree.SetDefaultNodeHeight(10 + random_() % 20);
        break;
      case 12:
        if (PDataNode n = Pick(tree, false)) tree.SetSelected(n, !tree.GetSelected(n));
        break;
    }
  }

  void Run(int steps) {
    // A large flat start, so the position cache is built and used.
    a_.SetRootNodeCount(2500);
    for (int i = 0; i < steps; ++i) {
      bool block = random_() % 10 == 0;
      if (block) a_.BeginUpdate();
      int burst = block ? 1 + static_cast<int>(random_() % 6) : 1;
      for (int k = 0; k < burst; ++k) Step();
      if (block) a_.EndUpdate();
      cacheUsed_ |= !a_.PositionCache().empty();
      if (a_.TotalCount() < 1500) a_.SetChildCount(nullptr, a_.RootNodeCount() + 1000);
      for (TestTree* t : {&a_, &b_}) {
        std::string error = CheckTreeInvariants(*t, true, 24, static_cast<uint32_t>(i));
        ASSERT_EQ(error, "") << "step " << i << (t == &a_ ? " in the first tree" : " in the second tree");
      }
    }
    EXPECT_TRUE(cacheUsed_) << "the cache took part";
  }

 private:
  std::mt19937 random_;
  TestTree a_, b_;
  bool cacheUsed_ = false;
};

class TreeRandomInvariants : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TreeRandomInvariants, TotalsCountsIndexesAndLookupsMatchARecount) {
  RandomTreeWork work(GetParam());
  work.Run(1500);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TreeRandomInvariants, ::testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

}  // namespace
}  // namespace qym::tree::testing
