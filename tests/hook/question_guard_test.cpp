// Which of the user's key presses go to a question the program asks during
// an output, and which wait for the output's target: a sentence typed on
// through the question's appearance never reaches it; a pause, Escape, an
// Alt chord or a click turns the keys to it.
#include "hook/question_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qym::hook {
namespace {

constexpr std::uint64_t kGuardPause = QuestionGuard::kTypingPause;

// A press: when it arrives, the question showing then (0: none), whether
// a window of the program is in front, whether it is deliberate, and
// where it must go ('q' the question, 't' the target).
struct GuardPress {
  std::uint64_t at;
  std::uint64_t asking;
  bool inFront;
  bool deliberate;
  char goes;
};

struct GuardRun {
  const char *name;
  std::vector<GuardPress> presses;
};

class QuestionGuardCases : public testing::TestWithParam<GuardRun> {};

TEST_P(QuestionGuardCases, EachPressGoesWhereTheUserMeantIt) {
  QuestionGuard guard;
  std::string seen, wanted;
  for (const GuardPress& p : GetParam().presses) {
    seen += guard.Press(p.asking, p.inFront, p.deliberate, p.at) ? 'q' : 't';
    wanted += p.goes;
  }
  EXPECT_EQ(seen, wanted) << GetParam().name;
}

// The question begins at 1000; the user typed every 80 ms before it.
const GuardRun kGuardRuns[] = {
    // Typed on through the appearance: every key waits for the target,
    // however long the run lasts.
    GuardRun{"typed through",
         {{920, 0, false, false, 't'},
          {1000, 1000, false, false, 't'},
          {1080, 1000, true, false, 't'},
          {1160, 1000, true, false, 't'},
          {1240 + kGuardPause - 100, 1000, true, false, 't'},
          {5000, 1000, true, false, 'q'}}},
    // A pause after the run: the next key is the question's, and so is
    // every key after it, however fast.
    GuardRun{"after a pause",
         {{1080, 1000, true, false, 't'},
          {1080 + kGuardPause, 1000, true, false, 'q'},
          {1090 + kGuardPause, 1000, true, false, 'q'}}},
    // The user had stopped before the question showed: the pause still
    // counts from its appearance.
    GuardRun{"stopped before",
         {{100, 0, false, false, 't'}, {1010, 1000, true, false, 't'}, {1020 + kGuardPause, 1000, true, false, 'q'}}},
    // Escape or an Alt chord in the middle of the run is meant for it.
    GuardRun{"deliberate", {{1080, 1000, true, false, 't'}, {1100, 1000, true, true, 'q'}, {1120, 1000, true, false, 'q'}}},
    // A new question is guarded anew, whatever the last one was told.
    GuardRun{"next question",
         {{1100, 1000, true, true, 'q'}, {3000, 2990, true, false, 't'}, {3000 + kGuardPause, 2990, true, false, 'q'}}},
    // No question of this kind (an input window): keys go to the window
    // in front; no window of the program: they wait as before.
    GuardRun{"no question", {{1000, 0, true, false, 'q'}, {1010, 0, false, false, 't'}, {1020, 1000, false, true, 't'}}},
    // A question begun a moment after the press was read is no pause.
    GuardRun{"clock order", {{990, 1000, true, false, 't'}, {1000, 1000, true, false, 't'}}},
};

INSTANTIATE_TEST_SUITE_P(Runs, QuestionGuardCases, testing::ValuesIn(kGuardRuns),
                         [](const testing::TestParamInfo<GuardRun>& info) {
                           std::string name = info.param.name;
                           for (char &c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(QuestionGuard, AClickIntoTheQuestionTurnsTheKeysToIt) {
  QuestionGuard guard;
  EXPECT_FALSE(guard.Press(1000, true, false, 1010));
  guard.Attended(1000);
  EXPECT_TRUE(guard.Press(1000, true, false, 1030));
  // The next question is not answered by it.
  EXPECT_FALSE(guard.Press(2000, true, false, 2010));
}

}  // namespace
}  // namespace qym::hook
