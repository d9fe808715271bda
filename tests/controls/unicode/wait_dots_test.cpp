// The wait window's running dots apart from the window.
#include "controls/unicode/wait_dots.h"

#include <gtest/gtest.h>

#include <vector>

namespace qym {
namespace {

// A window shows 20 dots; its ticks then show none (only the very first
// time after the start), 1, 2, ... 20, 1, 2, ...; the count goes on from
// one showing to the next.
TEST(WaitDots, RunFromOneToTwentyAndRoundAgainAfterAFirstTickOfNone) {
  TWaitDots dots;
  std::vector<int> shown;
  for (int tick = 0; tick < 24; ++tick) shown.push_back(dots.Tick());
  std::vector<int> expected = {0};
  for (int n = 1; n <= 20; ++n) expected.push_back(n);
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(dots.Count(), 4) << "the next showing goes on from here";
  EXPECT_EQ(TWaitDots::kShown, 20);
}

TEST(WaitDots, DotsAreFullStops) {
  EXPECT_EQ(Dots(0), u"");
  EXPECT_EQ(Dots(3), u"...");
  EXPECT_EQ(Dots(-2), u"");
  EXPECT_EQ(Dots(TWaitDots::kShown).size(), 20u);
}

}  // namespace
}  // namespace qym
