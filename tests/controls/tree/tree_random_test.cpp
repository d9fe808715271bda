// Long random sequences of structural changes, after each of which every
// total, the visible count, the indexes and the row lookup must equal a
// recount from scratch.
#include <gtest/gtest.h>

#include "tree_random_steps.h"

namespace qym::tree::testing {
namespace {

class RandomTreeWork : public RandomTreeSteps<TestTree> {
 public:
  using RandomTreeSteps::RandomTreeSteps;

  void Run(int steps) {
    TestTree& a = First();
    // A large flat start, so the position cache is built and used.
    a.SetRootNodeCount(2500);
    for (int i = 0; i < steps; ++i) {
      bool block = Random()() % 10 == 0;
      if (block) a.BeginUpdate();
      int burst = block ? 1 + static_cast<int>(Random()() % 6) : 1;
      for (int k = 0; k < burst; ++k) Step();
      if (block) a.EndUpdate();
      cacheUsed_ |= !a.PositionCache().empty();
      if (a.TotalCount() < 1500) a.SetChildCount(nullptr, a.RootNodeCount() + 1000);
      for (TestTree* t : {&First(), &Second()}) {
        std::string error = CheckTreeInvariants(*t, true, 24, static_cast<uint32_t>(i));
        ASSERT_EQ(error, "") << "step " << i << (t == &a ? " in the first tree" : " in the second tree");
      }
    }
    EXPECT_TRUE(cacheUsed_) << "the cache took part";
  }

 private:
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
