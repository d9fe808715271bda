// The hook's reports on their way through the program: the numbers the
// hook puts into them, the answers the program gives, and the typing
// monitor handling them in order, keeping them while an output waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/typed_ahead.h"
#include "support/typing_fakes.h"
#include "base/text_convert.h"
#include "services/program_messages.h"

namespace qym {
namespace {

intptr_t Report(uint16_t seq, bool waits, intptr_t key = 0x41) {
  return key | intptr_t(seq) << kHookReportSeqShift | (waits ? intptr_t(kHookReportWaitsBit) : 0);
}

TEST(TypedAhead, TheReportsFieldsAsTheHookPutsThem) {
  const struct {
    intptr_t lParam;
    uint16_t seq;
    bool waits;
  } cases[] = {
      {0x41, 0, false},
      {0x141, 0, false},       // the extended byte is no part of them
      {0xFFFF0041, 0, false},  // nor what else the hook says in the low half
      {Report(1, false), 1, false},
      {Report(0x7FFF, true, 0x1DD), 0x7FFF, true},
      {Report(0, true), 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportSequence(c.lParam), c.seq) << c.lParam;
    EXPECT_EQ(ReportWaits(c.lParam), c.waits) << c.lParam;
  }
}

TEST(TypedAhead, TheHookIsToldOfEachHandledReportOnce) {
  TTypedAhead typed;
  EXPECT_EQ(typed.TakeClearance(), 0);
  typed.Handled(Report(5, false));
  typed.Handled(Report(6, false));
  EXPECT_EQ(typed.TakeClearance(), 6);
  EXPECT_EQ(typed.TakeClearance(), 0);
  // A report without a number (a modifier key) changes nothing.
  typed.Handled(Report(0, false));
  EXPECT_EQ(typed.TakeClearance(), 0);
  EXPECT_EQ(typed.LastHandled(), 6);
}

TEST(TypedAhead, AnAnswerIsNeededOnlyAfterAWaitingKey) {
  TTypedAhead typed;
  typed.Handled(Report(1, false));
  EXPECT_FALSE(typed.AnswerNeeded());
  typed.Handled(Report(2, true));
  EXPECT_TRUE(typed.AnswerNeeded());
  const uint32_t first = typed.Ask();
  EXPECT_FALSE(typed.AnswerNeeded());
  EXPECT_FALSE(typed.IsAnswered(first));
  typed.Handled(Report(3, true));
  const uint32_t second = typed.Ask();
  typed.Answered(first);
  EXPECT_TRUE(typed.IsAnswered(first));
  EXPECT_FALSE(typed.IsAnswered(second));
  // A late answer to an older request takes nothing back.
  typed.Answered(second);
  typed.Answered(first);
  EXPECT_TRUE(typed.IsAnswered(second));
}

// The monitor with the hook's reports: a sure match makes the reports
// after it wait, and the hook hears of a handled report only when no
// output waits.
class ReportOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { world.Phrase(u"By the way", u"btw"); }
  void Type(std::u16string_view text) {
    for (char16_t c : text) world.monitor.HookReport(true, c, Report(++seq, false, apptest::TypingWorld::LParamOf(c)));
  }
  std::vector<uintptr_t> Cleared() const {
    std::vector<uintptr_t> out;
    for (auto [msg, w] : world.hook.posts)
      if (msg == HM_KeysHandled) out.push_back(w);
    return out;
  }

  apptest::TypingWorld world;
  uint16_t seq = 0;
};

TEST_F(ReportOrderTest, ReportsAfterASureMatchWaitForItsOutput) {
  Type(u"btw ok");
  EXPECT_EQ(world.host.pastePosts, 1);
  EXPECT_EQ(WideStringToUTF8(world.Text()), "btw ");
  EXPECT_EQ(world.monitor.WaitingReports(), 2u);
  // The trigger's key stays in the hook until the output begins.
  EXPECT_EQ(Cleared(), (std::vector<uintptr_t>{1, 2, 3}));
  // The output is over: the waiting reports are handled, and the hook hears
  // of the last.
  world.monitor.PendingOutputDone(world.monitor.PendingPhrase());
  world.monitor.DrainReports();
  EXPECT_EQ(WideStringToUTF8(world.Text()), "btw ok");
  EXPECT_EQ(world.monitor.WaitingReports(), 0u);
  EXPECT_EQ(Cleared(), (std::vector<uintptr_t>{1, 2, 3, 6}));
}

// The keys typed behind an output wait for all of it, also while a window
// of the phrase asks the user (what the user types into that window is
// never reported): they are the target's, after the output.
TEST_F(ReportOrderTest, KeysTypedWhileAnOutputRunsWaitForAllOfIt) {
  world.monitor.SetOutputActive(true);
  Type(u"ab");
  world.monitor.DrainReports();
  EXPECT_EQ(world.monitor.WaitingReports(), 2u);
  EXPECT_EQ(Cleared(), (std::vector<uintptr_t>{}));
  world.monitor.SetOutputActive(false);
  world.monitor.DrainReports();
  EXPECT_EQ(world.monitor.WaitingReports(), 0u);
  EXPECT_EQ(Cleared(), (std::vector<uintptr_t>{2}));
  EXPECT_EQ(WideStringToUTF8(world.Text()), "ab");
}

TEST_F(ReportOrderTest, EscapeStopsARunningOutputAtOnceAndWaitsItsTurn) {
  world.monitor.SetOutputActive(true);
  Type(u"a");
  world.monitor.HookReport(false, 0x1B, Report(++seq, true, 0));
  EXPECT_EQ(world.host.cancels, 1);
  EXPECT_EQ(world.monitor.WaitingReports(), 2u);
  // A key that is not Escape stops nothing.
  Type(u"b");
  EXPECT_EQ(world.host.cancels, 1);
}

TEST_F(ReportOrderTest, BeforeItsOwnKeysTheProgramWaitsForTheHookToSendTheWaitingOnes) {
  std::vector<std::pair<uintptr_t, intptr_t>> asked;
  world.hook.running = true;
  world.hook.onPost = [&](unsigned msg, uintptr_t w, intptr_t l) {
    if (msg != HM_KeysHandled) return;
    asked.push_back({w, l});
    if (l) world.monitor.WMHookKeysSent(uintptr_t(l));
  };
  world.monitor.HookReport(true, u'a', Report(1, false));
  // Nothing waited: no answer is needed.
  EXPECT_TRUE(world.monitor.KeysReachTarget());
  world.monitor.HookReport(true, u'b', Report(2, true));
  EXPECT_TRUE(world.monitor.KeysReachTarget());
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0], (std::pair<uintptr_t, intptr_t>{1, 0}));
  EXPECT_EQ(asked[1], (std::pair<uintptr_t, intptr_t>{2, 0}));
  EXPECT_EQ(asked[2].first, 2u);
  EXPECT_NE(asked[2].second, 0);
}

// The keys the hook sends on while the program waits for its answer are
// left queued for whatever loop owns them: an open menu or a dialog of the
// program's takes them in their turn, ahead of the program's own keys.
TEST_F(ReportOrderTest, WaitingForTheHookLeavesTheKeysItSendsQueued) {
  world.hook.running = true;
  int answerAfter = 3;
  intptr_t request = 0;
  world.hook.onPost = [&](unsigned msg, uintptr_t, intptr_t l) {
    if (msg == HM_KeysHandled && l) request = l;
  };
  world.monitor.HookReport(true, u'a', Report(1, true));
  world.host.pumps = 0;
  world.host.onPump = [&] {
    if (request && --answerAfter == 0) world.monitor.WMHookKeysSent(uintptr_t(request));
  };
  EXPECT_TRUE(world.monitor.KeysReachTarget());
  EXPECT_EQ(world.host.pumpsLeavingInput, 3);
  EXPECT_EQ(world.host.pumps, 0) << "a pass that takes the input would hand the keys past an open menu";
}

TEST_F(ReportOrderTest, AHookThatNeverAnswersDoesNotHoldTheProgram) {
  world.hook.running = true;
  world.monitor.SetOutputActive(true);
  world.monitor.HookReport(true, u'a', Report(1, true));
  world.monitor.SetOutputActive(false);
  world.monitor.DrainReports();
  // The pump of the wait moves the clock on.
  world.host.onPump = [&] { world.clock.now += 10; };
  EXPECT_FALSE(world.monitor.KeysReachTarget());
}

}  // namespace
}  // namespace qym
