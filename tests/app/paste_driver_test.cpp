// The phrase output on the typing monitor's match: the typed autotext
// deleted, the phrase typed or pasted, the clipboard kept, the caret moved
// back to the cursor mark, the hook suspended around it all, and the keys
// the user typed meanwhile kept in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/macro_clipboard.h"
#include "app/paste_fakes.h"
#include "services/program_messages.h"
#include "store/folders.h"

namespace qym::apptest {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

class PasteDriverTest : public ::testing::Test {
 protected:
  // "btw" and "asap", pasted through the clipboard.
  static void TwoPastedPhrases(PasteWorld& w) {
    StoreValues().TakeClbFrom = 1;
    w.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
    w.Phrase(u"As soon as possible", u"asap")->SetContent(u"as soon as possible", {}, {}, nullptr, nullptr, {}, {});
  }
  void TwoPastedPhrases() { TwoPastedPhrases(world); }

  PasteWorld world;
};

TEST_F(PasteDriverTest, TypedAutotextBecomesThePhraseKeyByKey) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  ASSERT_TRUE(phrase->PlainOutput());
  world.TypeAndRun(u"I said btw ");
  EXPECT_EQ(U8(world.edit.text), "I said by the way ");
  EXPECT_EQ(world.edit.pastes, 0);
  EXPECT_EQ(U8(world.Text()), "I said by the way ");
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_TRUE(world.monitor.MatchedText().empty());
  EXPECT_EQ(world.monitor.LastExpandedItem(), phrase);
  EXPECT_EQ(world.monitor.OutputCharCount(), 11);
  EXPECT_EQ(world.monitor.OutputLengthLevel(), 5);
  EXPECT_EQ(world.driver.Stats().PhrasesTotal, 1u);
  EXPECT_EQ(world.driver.Stats().CharsTotal, 11u);
  EXPECT_EQ(world.outputHost.pasteCount, 1);
}

TEST_F(PasteDriverTest, TheOutputFollowsTheUsersCapitals) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"Btw ");
  EXPECT_EQ(U8(world.edit.text), "By the way ");
  world.TypeAndRun(u"BTW ");
  EXPECT_EQ(U8(world.edit.text), "By the way BY THE WAY ");
}

struct EscapeCase {
  const char* name;
  bool clipboard;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapedMacroTest : public PasteDriverTest, public ::testing::WithParamInterface<EscapeCase> {};

TEST_P(EscapedMacroTest, ThreeBackslashesMakeTheMacroSignsText) {
  if (GetParam().clipboard) StoreValues().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"Sample", u"smp");
  phrase->SetContent(u"a \\\\\\{#date\\\\\\} b", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"smp ");
  EXPECT_EQ(U8(world.edit.text), "a {#date} b ");
}

INSTANTIATE_TEST_SUITE_P(Modes, EscapedMacroTest,
                         ::testing::Values(EscapeCase{"Typed", false}, EscapeCase{"Pasted", true}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST_F(PasteDriverTest, TheHookIsSuspendedAroundTheOutput) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  size_t postsAtFirstKey = 0;
  bool activeAtFirstKey = false;
  world.onKey = [&](const macros::TKeyEvent&) {
    if (postsAtFirstKey) return;
    postsAtFirstKey = world.hook.posts.size();
    activeAtFirstKey = world.monitor.OutputActive();
  };
  world.TypeAndRun(u"btw ");
  ASSERT_GT(postsAtFirstKey, 0u);
  EXPECT_TRUE(activeAtFirstKey);
  EXPECT_EQ(world.hook.Count(HM_Suspend, 1), 1u);
  EXPECT_EQ(world.hook.Count(HM_Suspend, 0), 1u);
  // Suspended before the first key, resumed last.
  EXPECT_EQ(world.HookPosts().front(), std::to_string(HM_Suspend) + ":1");
  EXPECT_EQ(world.HookPosts().back(), std::to_string(HM_Suspend) + ":0");
}

// However an output ends, the hook is told once that it is over, and told
// last: a failed save of a read-only file, Escape in the middle, a dialog
// of the phrase that took the keyboard for a while.
TEST_F(PasteDriverTest, TheHookIsResumedOnceWhateverEndsTheOutput) {
  struct Ending {
    const char* name;
    std::function<void(PasteWorld&)> arrange;
  };
  const Ending endings[] = {
      {"Plain", [](PasteWorld&) {}},
      {"TheSaveFails", [](PasteWorld& w) { w.outputHost.onFlush = [] { throw Error("the phrase file is read-only"); }; }},
      {"EscapeInTheMiddle",
       [](PasteWorld& w) {
         w.onKey = [&w](const macros::TKeyEvent&) {
           w.driver.SetCancelOutput(true);
           w.onKey = nullptr;
         };
       }},
      {"AQuestionTookTheKeyboard",
       [](PasteWorld& w) {
         w.onKey = [&w](const macros::TKeyEvent&) {
           w.onKey = nullptr;
           w.driver.QuestionWindow(true);
           w.driver.QuestionWindow(false);
           w.driver.ActivateTarget(100);
         };
       }},
  };
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  for (const Ending& e : endings) {
    world.hook.posts.clear();
    e.arrange(world);
    world.TypeAndRun(u" btw ");
    world.onKey = nullptr;
    world.outputHost.onFlush = nullptr;
    EXPECT_FALSE(world.monitor.OutputActive()) << e.name;
    EXPECT_EQ(world.hook.Count(HM_Suspend, 1), world.hook.Count(HM_Suspend, 0)) << e.name;
    EXPECT_GE(world.hook.Count(HM_Suspend, 0), 1u) << e.name;
    EXPECT_EQ(world.HookPosts().back(), std::to_string(HM_Suspend) + ":0") << e.name;
  }
}

TEST_F(PasteDriverTest, AFailingOutputNeverLeavesTheOutputActive) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.onKey = [](const macros::TKeyEvent& e) {
    if (e.Unicode) throw std::runtime_error("no input");
  };
  world.TypeAndRun(u"btw ");
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_EQ(world.HookPosts().back(), std::to_string(HM_Suspend) + ":0");
  // Typing goes on as before.
  world.onKey = nullptr;
  world.TypeAndRun(u"x");
  EXPECT_EQ(U8(world.Text()).back(), 'x');
}

TEST_F(PasteDriverTest, ByClipboardThePhraseIsPastedWithCtrlV) {
  StoreValues().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  ASSERT_FALSE(phrase->PlainOutput());
  world.clipboard.Copy(u"the user's");
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(world.edit.pastes, 1);
  // Without "ClipboardBackup" the phrase stays on the clipboard.
  EXPECT_EQ(U8(world.clipboard.Text()), "by the way ");
  // The delays: (50 + 100) div 10 before setting the clipboard, 50 before Ctrl+V.
  EXPECT_GE(world.macroClock.slept, 65u);
}

TEST_F(PasteDriverTest, ASlowTargetPastesEachPhraseItself) {
  TwoPastedPhrases();
  // The target takes every key 200 ms late: its Ctrl+V must find the
  // phrase it belongs to on the clipboard.
  world.lagMs = 200;
  world.TypeAndRun(u"btw asap ");
  world.CatchUp(true);
  EXPECT_EQ(U8(world.edit.text), "by the way as soon as possible ");
  EXPECT_EQ(world.edit.pastes, 2);
}

TEST_F(PasteDriverTest, ATargetFarBehindStillPastesEachPhraseItself) {
  TwoPastedPhrases();
  // Seconds behind, but working: it takes 60 ms for each key event, and its
  // caret keeps moving through the keys before each Ctrl+V, so the program
  // waits for it to paste.
  world.msPerEvent = 60;
  world.TypeAndRun(u"btw asap ");
  world.CatchUp(true);
  EXPECT_EQ(U8(world.edit.text), "by the way as soon as possible ");
  EXPECT_EQ(world.edit.pastes, 2);
}

TEST_F(PasteDriverTest, ATargetALoadedSystemKeepsFromRunningStillPastesEachPhraseItself) {
  TwoPastedPhrases();
  // The target gets no time for a second and a half at each phrase: its
  // caret stands still and it answers no message until it takes the keys,
  // and the Ctrl+V must still find the phrase it belongs to.
  world.lagMs = 1500;
  world.windowSystem.busy = [&] { return !world.lagging.empty(); };
  world.TypeAndRun(u"btw asap ");
  world.CatchUp(true);
  EXPECT_EQ(U8(world.edit.text), "by the way as soon as possible ");
  EXPECT_EQ(world.edit.pastes, 2);
}

// A target that never pastes is waited for a bounded time at each
// phrase: a second of standing still while it answers, at once when it is
// gone, ten seconds without a sign of it when it answers nothing.
TEST_F(PasteDriverTest, ATargetThatNeverPastesIsNotWaitedForLong) {
  struct Case {
    const char* name;
    bool answers;
    bool closes;  // after the Ctrl+V
    uint64_t atLeastMs, belowMs;
  };
  const Case cases[] = {
      {"StandsStill", true, false, 0, 5000},
      {"IsClosed", false, true, 0, 5000},
      {"Hangs", false, false, 10000, 25000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    TwoPastedPhrases(w);
    w.lagMs = 1000000;
    if (!c.answers) w.windowSystem.busy = [] { return true; };
    w.onKey = [&](const macros::TKeyEvent& e) {
      if (e.Vk == 'V' && c.closes) w.windowSystem.windows.erase(PasteWorld::kTarget);
    };
    w.TypeAndRun(u"btw asap ");
    EXPECT_EQ(w.edit.pastes, 0);
    EXPECT_GE(w.macroClock.slept, c.atLeastMs);
    EXPECT_LT(w.macroClock.slept, c.belowMs);
  }
}

// The clipboard delay is waited between putting a piece on the clipboard
// and its Ctrl+V, and only then: a piece typed because the clipboard still
// keeps the last one, untaken, goes without it.
TEST_F(PasteDriverTest, APieceTypedInsteadOfPastedDoesNotWaitTheClipboardDelay) {
  TwoPastedPhrases();
  // A delay longer than every other wait of the output together.
  world.driver.Settings().ClbDelay = 20000;
  // The target answers at once but never pastes.
  world.lagMs = 1000000;
  world.TypeAndRun(u"btw asap ");
  EXPECT_EQ(world.edit.pastes, 0);
  // The first phrase was pasted after the whole delay; the second typed
  // without it (a tenth of the delay before each piece).
  EXPECT_GE(world.macroClock.slept, 20000u + 2 * 2010u);
  EXPECT_LT(world.macroClock.slept, 2 * 20000u);
}

// On a loaded system the program's own hook may let the keys it sends pass
// seconds late, while the target's thread answers every message at once and
// its caret stands still: until the hook has let the Ctrl+V pass the target
// has not got it, and the clipboard keeps the piece that Ctrl+V pastes. A
// phrase of two pieces with a key between them shows it: the second piece
// must not be on the clipboard before the target read the first.
TEST(PasteDriverHook, TheClipboardKeepsEachPieceUntilTheTargetGotItsCtrlV) {
  struct Case {
    const char* name;
    uint64_t hookLagMs;
    uint64_t targetLagMs;  // after the hook let a key pass
    const char* shown;     // once everything sent has arrived
    int pastesRead;        // by the time the output ended
    uint64_t atLeastMs, belowMs;
  };
  const Case cases[] = {
      {"the target reads at once", 0, 0, "end\r\nnext ", 2, 0, 1000},
      {"the hook lets the keys pass late", 3000, 0, "end\r\nnext ", 1, 3000, 5000},
      {"the target never reads", 0, 1000000, "", 0, 1000, 5000},
      {"the hook never lets the keys pass", 1000000, 0, "", 0, 10000, 25000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.Phrase(u"End and next", u"qen")->SetContent(u"end{#ENTER}next", {}, {}, nullptr, nullptr, {}, {});
    w.hookLagMs = c.hookLagMs;
    w.lagMs = c.targetLagMs;
    w.TypeAndRun(u"qen ");
    EXPECT_EQ(w.edit.pastes, c.pastesRead);
    EXPECT_GE(w.macroClock.slept, c.atLeastMs);
    EXPECT_LT(w.macroClock.slept, c.belowMs);
    if (c.targetLagMs > 10000 || c.hookLagMs > 10000) continue;
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), c.shown) << "clipboard " << U8(w.clipboard.Text());
  }
}

// Each Ctrl+V pastes its own piece, however late the target reads it or
// the program hears of the keys the hook let pass: a wait for the target
// that ends early lets the next piece onto the clipboard, and the late
// Ctrl+V pastes that one instead (every piece then one place off).
TEST(PasteDriverHook, EachCtrlVPastesItsOwnPieceHoweverLateTheTargetReadsIt) {
  struct Case {
    const char* name;
    uint64_t hookLagMs;
    uint64_t traceLagMs;  // the hook's traces after the key went on
    uint64_t targetLagMs;
    bool busyWhileBehind;  // the target answers no message meanwhile
    int pastes;            // the Ctrl+V the target read in the end
  };
  const Case cases[] = {
      // The trace of the last output's Ctrl+V comes after the next Ctrl+V
      // was sent, while that one still waits in the hook.
      {"the hook's trace of a key comes late", 3000, 1500, 0, false, 4},
      // The target reads the first Ctrl+V only after the wait for it gave
      // up: the clipboard still holds its piece, and the rest is typed
      // behind it until the target has read it.
      {"the target reads after the wait gave up", 0, 0, 12000, true, 1},
      {"both", 3000, 1500, 12000, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.Phrase(u"End and next", u"qen")->SetContent(u"end{#ENTER}next", {}, {}, nullptr, nullptr, {}, {});
    w.hookLagMs = c.hookLagMs;
    w.traceLagMs = c.traceLagMs;
    w.lagMs = c.targetLagMs;
    if (c.busyWhileBehind) w.windowSystem.busy = [&w] { return !w.lagging.empty(); };
    w.TypeAndRun(u"qen qen ");
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), "end\r\nnext end\r\nnext ") << "clipboard " << U8(w.clipboard.Text());
    EXPECT_EQ(w.edit.pastes, c.pastes);
  }
}

// A Ctrl+V the target drops (it reads its keys but does not paste) keeps
// the clipboard only until the target shows that it will not read it: it
// stood still, answering, and painted with every key read. The phrase
// after it is pasted again, and the user's clipboard comes back.
TEST(PasteDriverHook, AfterACtrlVTheTargetDroppedTheClipboardIsFreeOnceTheTargetReadItsKeys) {
  PasteWorld w;
  StoreValues().TakeClbFrom = 1;
  w.driver.Settings().ClipboardBackup = true;
  w.Phrase(u"End and next", u"qen")->SetContent(u"end{#ENTER}next", {}, {}, nullptr, nullptr, {}, {});
  w.clipboard.Copy(u"the user's");
  w.edit.dropPastes = 1;
  w.TypeAndRun(u"qen qen ");
  // The first piece never came; everything after it did, in its place.
  EXPECT_EQ(U8(w.edit.text), "\r\nnext end\r\nnext ");
  EXPECT_EQ(w.edit.pastes, 3);
  EXPECT_EQ(U8(w.clipboard.Text()), "the user's");
  EXPECT_LT(w.macroClock.slept, 10000u);
}

// A restore that had to wait for a piece the target read only after the
// wait gave up is not lost: the user's content comes back after the next
// output, unless the user copied something newer meanwhile.
TEST(PasteDriverHook, TheUsersClipboardComesBackAfterTheNextOutputWhenTheTargetReadTheLastPieceLate) {
  for (const bool copiedMeanwhile : {false, true}) {
    SCOPED_TRACE(copiedMeanwhile ? "the user copied meanwhile" : "nothing copied meanwhile");
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.driver.Settings().ClipboardBackup = true;
    w.Phrase(u"End and next", u"qen")->SetContent(u"end{#ENTER}next", {}, {}, nullptr, nullptr, {}, {});
    w.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
    w.clipboard.Copy(u"the user's");
    w.lagMs = 12000;
    w.windowSystem.busy = [&w] { return !w.lagging.empty(); };
    w.TypeAndRun(u"qen ");
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), "end\r\nnext ");
    if (copiedMeanwhile) w.clipboard.Copy(u"newer");
    w.lagMs = 0;
    w.TypeAndRun(u"btw ");
    EXPECT_EQ(U8(w.edit.text), "end\r\nnext by the way ");
    EXPECT_EQ(U8(w.clipboard.Text()), copiedMeanwhile ? "newer" : "the user's");
  }
}

// The program ends before another output: the user's content it still
// owes comes back at the close, unless the user copied something newer.
TEST(PasteDriverHook, TheUsersClipboardComesBackAtTheCloseWhenTheTargetReadTheLastPieceLate) {
  struct Case {
    const char* name;
    bool copiedMeanwhile, targetReads;
    const char* clipboard;
  };
  const Case cases[] = {{"nothing copied meanwhile", false, true, "the user's"},
                        {"the user copied meanwhile", true, true, "newer"},
                        // It read every key after its Ctrl+V without asking: it never will.
                        {"the target dropped its Ctrl+V", false, false, "the user's"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.driver.Settings().ClipboardBackup = true;
    w.Phrase(u"End and next", u"qen")->SetContent(u"end{#ENTER}next", {}, {}, nullptr, nullptr, {}, {});
    w.clipboard.Copy(u"the user's");
    w.lagMs = 12000;
    w.windowSystem.busy = [&w] { return !w.lagging.empty(); };
    if (!c.targetReads) w.edit.dropPastes = 1;
    w.TypeAndRun(u"qen ");
    w.CatchUp(true);
    // The first piece, which the target read after the output gave up
    // waiting for it (the rest was typed behind it).
    ASSERT_EQ(U8(w.clipboard.Text()), "end");
    if (c.copiedMeanwhile) w.clipboard.Copy(u"newer");
    w.lagMs = 0;
    w.driver.ProgramEnds();
    EXPECT_EQ(U8(w.clipboard.Text()), c.clipboard);
    EXPECT_EQ(U8(w.edit.text), c.targetReads ? "end\r\nnext " : "\r\nnext ");
  }
}

// The user's clipboard comes back once the target has read the phrase: at
// once from a target that pastes at once (the keys typed meanwhile wait for
// no fixed time), later from one that reads its keys late.
TEST_F(PasteDriverTest, TheUsersClipboardIsBackAfterTheOutput) {
  struct Case {
    const char* name;
    uint64_t lagMs;        // the target takes each key this late
    uint64_t sleptBelow;   // the output's waits together
  };
  const Case cases[] = {
      {"TargetAtOnce", 0, 500},
      {"TargetLate", 1500, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.driver.Settings().ClipboardBackup = true;
    TQymPhrase* phrase = w.Phrase(u"By the way", u"btw");
    phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
    w.clipboard.Copy(u"the user's");
    const uint32_t custom = w.clipboard.Registered(u"Custom");
    w.clipboard.Write({custom, TClipboardKind::Memory, "abc"});
    w.lagMs = c.lagMs;
    w.TypeAndRun(u"btw ");
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), "by the way ");
    EXPECT_EQ(w.edit.pastes, 1);
    EXPECT_EQ(U8(w.clipboard.Text()), "the user's");
    ASSERT_NE(w.clipboard.Find(custom), nullptr);
    EXPECT_EQ(w.clipboard.Find(custom)->Bytes, "abc");
    EXPECT_LT(w.macroClock.slept, c.sleptBelow);
  }
}

TEST_F(PasteDriverTest, ANewerCopyOfTheUserStaysOnTheClipboard) {
  StoreValues().TakeClbFrom = 1;
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"old");
  // Right after the paste the user copies something else.
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (e.KeyUp && e.Vk == 'V') world.clipboard.Copy(u"newer");
  };
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(U8(world.clipboard.Text()), "newer");
}

// A target slow to paste: the user's clipboard comes back once it has
// taken the phrase, and a copy the user makes in that moment, after the
// output's own wait, stays.
TEST_F(PasteDriverTest, ACopyMadeWhileTheRestoreWaitsForTheTargetStays) {
  StoreValues().TakeClbFrom = 1;
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"old");
  world.lagMs = 1500;
  bool copied = false;
  world.macroClock.onSleep = [&] {
    world.CatchUp();
    // Right after the target pasted, before the program takes the
    // clipboard back.
    if (!copied && world.clipboard.requests > 0) {
      world.clipboard.Copy(u"newer");
      copied = true;
    }
  };
  world.TypeAndRun(u"btw ");
  world.CatchUp(true);
  ASSERT_TRUE(copied) << "the target never pasted";
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(U8(world.clipboard.Text()), "newer");
}

TEST_F(PasteDriverTest, TypedOutputLeavesTheClipboardAlone) {
  world.driver.Settings().ClipboardBackup = true;
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.clipboard.Copy(u"the user's");
  const uint32_t sequence = world.clipboard.sequence;
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "by the way ");
  EXPECT_EQ(world.clipboard.sequence, sequence);
  EXPECT_LT(world.macroClock.slept, 500u);
}

struct CursorCase {
  const char* name;
  const char16_t* text;
  bool clipboard;
  size_t caret;  // where the caret ends, in UTF-16 units
  int lefts;     // Left presses
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMarkTest : public PasteDriverTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMarkTest, TheCaretGoesBackToTheMark) {
  const CursorCase& c = GetParam();
  if (c.clipboard) StoreValues().TakeClbFrom = 1;
  TQymPhrase* phrase = world.Phrase(u"Letter", u"dear");
  phrase->SetContent(c.text, {}, {}, nullptr, nullptr, {}, {});
  int lefts = 0;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (!e.KeyUp && e.Vk == macros::vkLeft) ++lefts;
  };
  world.TypeAndRun(u"dear ");
  EXPECT_EQ(world.edit.caret, c.caret) << U8(world.edit.text);
  EXPECT_EQ(lefts, c.lefts);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CursorMarkTest,
    ::testing::Values(CursorCase{"PlainTyped", u"Dear {#cursor}, bye", false, 5, 6},
                    CursorCase{"PlainPasted", u"Dear {#cursor}, bye", true, 5, 6},
                    // A line break and a character beyond the first plane are
                    // one position each.
                    CursorCase{"LineBreakTyped", u"a{#cursor}b\r\nc\U0001F600", false, 1, 5},
                    CursorCase{"LineBreakPasted", u"a{#cursor}b\r\nc\U0001F600", true, 1, 5},
                    // The blank that ended the autotext follows the mark.
                    CursorCase{"MarkAtTheEnd", u"abc{#cursor}", false, 3, 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

TEST(CaretPositionCount, PairsAreOnePosition) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"", 0}, {u"abc", 3}, {u"a\r\nb", 3}, {u"\r\r\n\n", 3}, {u"\U0001F600x", 2}, {u"\xD83D", 1}, {u"\xDE00\xD83D", 2}};
  for (auto [text, count] : cases) EXPECT_EQ(macros::CaretPositionCount(text), count) << U8(text);
}

// Keys typed faster than the program handles them: they wait in the hook
// library and reach the target after the output, in order.
struct BurstCase {
  const char* name;
  const char16_t* typed;
  bool blockEnter;
  const char16_t* shown;   // the target afterwards
  const char16_t* buffer;  // the typed-text buffer afterwards
  int outputs;
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class BurstTest : public ::testing::TestWithParam<BurstCase> {};

TEST_P(BurstTest, KeysTypedAheadFollowEachOutputInOrder) {
  const BurstCase& c = GetParam();
  PasteWorld world;
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.Phrase(u"\u00E9t\u00E9 \U0001F600", u"ete")->SetContent(u"\u00E9t\u00E9 \U0001F600", {}, {}, nullptr,
                                                                  nullptr, {}, {});
  world.monitor.Settings().BlockEnter = c.blockEnter;
  world.UserTypes(c.typed);
  // Only the first key got through before the program handled it.
  EXPECT_EQ(world.edit.text.size(), 1u) << U8(world.edit.text);
  world.RunProgram();
  EXPECT_EQ(U8(world.edit.text), U8(c.shown));
  EXPECT_EQ(U8(world.Text()), U8(c.buffer));
  EXPECT_EQ(world.host.pastePosts, c.outputs);
  EXPECT_FALSE(world.gate->Holding());
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, BurstTest,
    ::testing::Values(
        BurstCase{"OneAutotext", u"btw ok", false, u"by the way ok", u"by the way ok", 1},
        BurstCase{"TwoInARow", u"btw btw ", false, u"by the way by the way ", u"by the way by the way ", 2},
        // A trigger typed during the first output is matched against the
        // text as it stands after it.
        BurstCase{"BeyondTheFirstPlane", u"ete ete.", false, u"\u00E9t\u00E9 \U0001F600 \u00E9t\u00E9 \U0001F600.",
                  u"\u00E9t\u00E9 \U0001F600 \u00E9t\u00E9 \U0001F600.", 2},
        // Enter held back by the hook is sent on by the program, in its place.
        BurstCase{"HeldBackEnter", u"btw ok\rx", true, u"by the way ok\r\nx", u"by the way ok\rx", 1},
        BurstCase{"EnterAsTrigger", u"x\rbtw\ry", true, u"x\r\nby the way\r\ny", u"x\rby the way\ry", 1}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

TEST_F(PasteDriverTest, KeysTypedWhileTheOutputRunsWaitUntilItEnds) {
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  // The user types on while the phrase is being typed into the target.
  bool typedDuring = false;
  world.onKey = [&](const macros::TKeyEvent&) {
    if (typedDuring) return;
    typedDuring = true;
    world.UserTypes(u"and btw ");
    // Nothing of it has reached the target yet.
    EXPECT_EQ(world.edit.text.find(u"and"), std::u16string::npos);
  };
  world.TypeAndRun(u"btw ");
  ASSERT_TRUE(typedDuring);
  EXPECT_EQ(U8(world.edit.text), "by the way and by the way ");
  EXPECT_EQ(world.host.pastePosts, 2);
  EXPECT_EQ(U8(world.Text()), "by the way and by the way ");
}

// A slow target works through the keys it got long after they were sent.
// The output never gets more than a few keys ahead of it: stopped by
// Escape, it leaves next to nothing queued, and sends nothing more.
TEST_F(PasteDriverTest, AStoppedOutputLeavesNextToNothingQueuedInASlowTarget) {
  world.Phrase(u"Long", u"lng")->SetContent(u"{#loop abcdefghij -count 1000}", {}, {}, nullptr, nullptr, {}, {});
  world.msPerEvent = 5;
  size_t sentAtEscape = 0, queuedAtEscape = 0;
  world.onKey = [&](const macros::TKeyEvent&) {
    if (sentAtEscape || world.input.events.size() < 600) return;
    sentAtEscape = world.input.events.size();
    queuedAtEscape = world.lagging.size();
    world.driver.SetCancelOutput(true);  // what Escape does
  };
  world.TypeAndRun(u"lng ");
  ASSERT_GT(sentAtEscape, 0u);
  // Two events a character: at most a few dozen characters queued.
  EXPECT_LE(queuedAtEscape, 2u * 40);
  EXPECT_EQ(world.input.events.size(), sentAtEscape);
  world.CatchUp(true);
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_LE(world.edit.text.size(), sentAtEscape / 2);
}

// A loaded target reads its keys with pauses far longer than a moment in
// the middle of its backlog (its caret stands still meanwhile). The output
// waits after each round of keys until the target painted when asked (it
// paints only once no key waits for it): the keys of one round at most are
// ever queued.
TEST_F(PasteDriverTest, TheOutputNeverSendsTheNextRoundBeforeTheTargetReadTheLast) {
  struct Case {
    const char* name;
    uint64_t lagMs, msPerEvent;
  };
  const Case cases[] = {
      {"takes each key event 100 ms after the one before", 0, 100},
      {"takes every key 300 ms late", 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    w.Phrase(u"Long", u"lng")->SetContent(u"{#loop abcdefghij -count 20}", {}, {}, nullptr, nullptr, {}, {});
    w.lagMs = c.lagMs;
    w.msPerEvent = c.msPerEvent;
    size_t mostQueued = 0;
    // From the second round on (the first, within the first 100 events
    // sent, also carries the keys the user typed and the deletion of the
    // autotext).
    w.onKey = [&](const macros::TKeyEvent&) {
      if (w.input.events.size() > 100) mostQueued = std::max(mostQueued, w.lagging.size());
    };
    w.TypeAndRun(u"lng ");
    w.CatchUp(true);
    EXPECT_EQ(w.edit.text.size(), 201u);
    EXPECT_EQ(U8(w.edit.text.substr(190)), "abcdefghij ");
    // Two events a character, a round of 32 characters.
    EXPECT_GT(mostQueued, 0u);
    EXPECT_LE(mostQueued, 2u * 33) << "key events the target had not read when the output sent another";
  }
}

// A target whose keys cannot be followed by its painting still gets the
// whole output, within a bounded wait after each round; Escape during such
// a wait stops the output at once.
TEST_F(PasteDriverTest, ATargetThatDoesNotTellItReadItsKeysDoesNotStallTheOutput) {
  struct Case {
    const char* name;
    bool showsCaret, canBeAsked, paints, escape;
    uint64_t belowMs;  // the whole output's wait
  };
  // Seven rounds of 32 characters: with the caret's standing still
  // instead, a second and a little more each.
  const Case cases[] = {
      {"has no caret", false, true, true, false, 1000},
      {"cannot be asked to paint", true, false, false, false, 7 * 1200},
      {"never paints", true, true, false, false, 7 * 1200},
      {"never paints, has no caret", false, true, false, false, 7 * 1200},
      {"never paints, Escape pressed during the wait", true, true, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    w.Phrase(u"Long", u"lng")->SetContent(u"{#loop abcdefghij -count 20}", {}, {}, nullptr, nullptr, {}, {});
    w.showsCaret = c.showsCaret;
    w.windowSystem.threadCaret.reset();
    w.windowSystem.paints = c.canBeAsked;
    if (!c.paints) w.windowSystem.keysUnread = [] { return true; };
    size_t sentAtEscape = 0;
    uint64_t escapedAt = 0;
    if (c.escape) {
      const std::function<void()> step = w.macroClock.onSleep;
      w.macroClock.onSleep = [&] {
        if (!sentAtEscape && w.input.events.size() >= 100) {
          sentAtEscape = w.input.events.size();
          escapedAt = w.macroClock.now;
          w.driver.SetCancelOutput(true);  // what Escape does
        }
        step();
      };
    }
    const uint64_t start = w.macroClock.now;
    w.TypeAndRun(u"lng ");
    EXPECT_FALSE(w.monitor.OutputActive());
    if (c.escape) {
      ASSERT_GT(sentAtEscape, 0u);
      EXPECT_EQ(w.input.events.size(), sentAtEscape) << "keys sent after Escape";
      EXPECT_LE(w.macroClock.now - escapedAt, 50u) << "the output went on waiting after Escape";
      continue;
    }
    EXPECT_EQ(w.edit.text.size(), 201u);
    EXPECT_LT(w.macroClock.now - start, c.belowMs);
  }
}

// The user goes to another window while a phrase is typed: the output
// stops at once, and the program does not take the window back.
TEST_F(PasteDriverTest, AnOutputStopsWhenTheUserGoesToAnotherWindow) {
  world.Phrase(u"Long", u"lng")->SetContent(u"{#loop abcdefghij -count 100}{#calc 1}more", {}, {}, nullptr, nullptr, {},
                                            {});
  constexpr WindowHandle kOther = 0x300;
  size_t sentAtSwitch = 0;
  world.onKey = [&](const macros::TKeyEvent&) {
    if (sentAtSwitch || world.input.events.size() < 100) return;
    sentAtSwitch = world.input.events.size();
    world.windowSystem.foreground.push_back(kOther);
  };
  world.TypeAndRun(u"lng ");
  ASSERT_GT(sentAtSwitch, 0u);
  EXPECT_EQ(world.input.events.size(), sentAtSwitch);
  EXPECT_EQ(world.windowSystem.foreground.back(), kOther);
  EXPECT_FALSE(world.monitor.OutputActive());
}

// The output pauses now and then until the target has worked through its
// keys; the user goes to another window during such a pause: no key
// follows.
TEST_F(PasteDriverTest, AnOutputStopsWhenTheUserGoesToAnotherWindowWhileItPauses) {
  world.Phrase(u"Long", u"lng")->SetContent(u"{#loop abcdefghij -count 100}{#calc 1}more", {}, {}, nullptr, nullptr, {},
                                            {});
  // The target takes a moment for each key: the output waits for it.
  world.msPerEvent = 1;
  constexpr WindowHandle kOther = 0x300;
  size_t sentAtSwitch = 0;
  const std::function<void()> step = world.macroClock.onSleep;
  world.macroClock.onSleep = [&] {
    if (!sentAtSwitch && world.input.events.size() >= 100) {
      sentAtSwitch = world.input.events.size();
      world.windowSystem.foreground.push_back(kOther);
    }
    step();
  };
  world.TypeAndRun(u"lng ");
  ASSERT_GT(sentAtSwitch, 0u);
  EXPECT_EQ(world.input.events.size(), sentAtSwitch) << "keys went to the window the user went to";
  EXPECT_EQ(world.windowSystem.foreground.back(), kOther);
  EXPECT_FALSE(world.monitor.OutputActive());
}

// An action of the phrase brings another window to the front: the rest of
// the output goes there, and the target comes back there after a value.
TEST_F(PasteDriverTest, AfterAnActionTheOutputFollowsTheWindowItBroughtToTheFront) {
  constexpr WindowHandle kStarted = 0x300;
  size_t focused = 0;
  world.driver.Handlers().Register(u"focus", [&](macros::TMacroCall&) {
    world.windows.OpenProgram(kStarted, u"started.exe");
    world.windowSystem.foreground.push_back(kStarted);
    world.windowSystem.activeForeign = kStarted;
    focused = world.windowSystem.foreground.size();
    return true;
  });
  world.driver.Handlers().Register(u"calc", [](macros::TMacroCall& call) {
    call.SetResult(u"2");
    return true;
  });
  world.Phrase(u"Go", u"go")->SetContent(u"one {#focus x}two {#calc 1+1} three", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"go ");
  EXPECT_EQ(U8(world.edit.text), "one two 2 three ");
  EXPECT_FALSE(world.driver.IsOutputCancelled());
  // The value's activation brought the started program's window back.
  const std::vector<WindowHandle>& activated = world.windowSystem.foreground;
  ASSERT_GT(activated.size(), focused);
  EXPECT_EQ(std::count(activated.begin() + ptrdiff_t(focused), activated.end(), kStarted),
            ptrdiff_t(activated.size() - focused));
  EXPECT_EQ(world.monitor.GetTargetWindow(), kStarted);
}

// The hook keeps the output's keys from a window the user goes to only if
// it knows the output's target: every key the output presses is sent with
// the hook told the window it goes to, also after an action of the phrase
// brought another program's window to the front and the output followed it.
TEST_F(PasteDriverTest, EveryKeyOfAnOutputGoesOutWithTheHookToldItsWindow) {
  constexpr WindowHandle kStarted = 0x300;
  world.driver.Handlers().Register(u"focus", [&](macros::TMacroCall&) {
    world.windows.OpenProgram(kStarted, u"started.exe");
    world.windowSystem.foreground.push_back(kStarted);
    world.windowSystem.activeForeign = kStarted;
    return true;
  });
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.Phrase(u"Go", u"go")->SetContent(u"one {#focus x}two", {}, {}, nullptr, nullptr, {}, {});
  WindowHandle told = 0;
  const auto hook = world.hook.onPost;
  world.hook.onPost = [&](unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == HM_OutputTarget) told = WindowHandle(wParam);
    hook(msg, wParam, lParam);
  };
  struct Case {
    const char16_t* typed;
    const char* shown;
    WindowHandle lastWindow;
  };
  const Case cases[] = {{u"btw ", "by the way ", PasteWorld::kTarget}, {u"go ", "one two ", kStarted}};
  for (const Case& c : cases) {
    const size_t before = world.edit.text.size();
    told = 0;
    std::vector<std::string> wrong;
    size_t presses = 0;
    world.onKey = [&](const macros::TKeyEvent& e) {
      if (e.KeyUp || !world.monitor.OutputActive()) return;
      ++presses;
      const WindowHandle front = world.windowSystem.ForegroundWindow();
      if (told != front) wrong.push_back(std::to_string(front) + " told " + std::to_string(told));
    };
    world.TypeAndRun(c.typed);
    EXPECT_EQ(U8(world.edit.text.substr(before)), c.shown) << U8(c.typed);
    EXPECT_GT(presses, 0u);
    EXPECT_TRUE(wrong.empty()) << U8(c.typed) << ": a key went out to a window the hook was not told: "
                               << wrong.front();
    EXPECT_EQ(told, c.lastWindow) << U8(c.typed);
  }
}

TEST_F(PasteDriverTest, TheOutputWaitsUntilTheKeysBeforeItAreSent) {
  world.Phrase(u"By the way", u"btw")->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.UserTypes(u"btw ");
  // The hook answers only once the keys up to the trigger are sent: the
  // backspaces find the whole autotext in the target.
  size_t shownAtFirstBackspace = 0;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (e.Vk == 0x08 && !e.KeyUp && !shownAtFirstBackspace) shownAtFirstBackspace = world.edit.text.size();
  };
  world.RunProgram();
  EXPECT_EQ(shownAtFirstBackspace, 4u);
  EXPECT_EQ(U8(world.edit.text), "by the way ");
}

TEST_F(PasteDriverTest, ASkippedAutotextStaysAndExpandsTheNextTime) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  phrase->SetSkipNextTime(true);
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "btw ");
  EXPECT_FALSE(phrase->SkipNextTime());
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_TRUE(world.HookPosts().empty());
  world.TypeAndRun(u"btw ");
  EXPECT_EQ(U8(world.edit.text), "btw by the way ");
}

TEST_F(PasteDriverTest, ATemporaryPhraseIsAlwaysOutput) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  world.edit.Type(u"x");
  world.ExecuteText(u"from the command line");
  EXPECT_EQ(U8(world.edit.text), "xfrom the command line");
  // A match waiting for its output is still there.
  for (char16_t c : std::u16string(u" btw ")) {
    world.edit.Type(std::u16string(1, c));
    world.monitor.WMHookChar(c, world.LParamOf(c));
  }
  ASSERT_EQ(world.monitor.PendingPhrase(), phrase);
  // The typed match goes first.
  world.ExecuteText(u"!");
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_EQ(U8(world.edit.text), "xfrom the command line by the way !");
}

// The output works from the match it is handed, not from what the monitor
// holds by the time it runs, and tells the monitor that the match is used.
TEST_F(PasteDriverTest, TheOutputWorksFromTheMatchItIsHanded) {
  TQymPhrase* phrase = world.Phrase(u"By the way", u"btw");
  phrase->SetContent(u"by the way", {}, {}, nullptr, nullptr, {}, {});
  for (char16_t c : std::u16string(u"so btw ")) {
    world.edit.Type(std::u16string(1, c));
    world.monitor.WMHookChar(c, world.LParamOf(c));
  }
  ASSERT_EQ(world.monitor.PendingPhrase(), phrase);
  const TPhraseMatch match = world.monitor.PendingMatch();
  EXPECT_EQ(match.Phrase, phrase);
  EXPECT_EQ(U8(match.MatchedText), "so btw ");
  EXPECT_EQ(U8(match.TriggerChar), " ");
  EXPECT_EQ(match.Window, PasteWorld::kTarget);
  // The tray menu opens meanwhile: the monitor forgets the typed match.
  world.monitor.TrayMenuStarts();
  ASSERT_TRUE(world.monitor.MatchedText().empty());
  world.driver.WMPastePending(match);
  EXPECT_EQ(U8(world.edit.text), "so by the way ");
  EXPECT_EQ(world.monitor.PendingPhrase(), nullptr);
  EXPECT_EQ(world.monitor.PopupOrigin(), 0);
  EXPECT_EQ(world.monitor.LastExpandedItem(), phrase);
}

TEST_F(PasteDriverTest, AVariableOutputsItsValueAndSteps) {
  auto* variable = static_cast<TQymVariable*>(
      world.store.main->InsertNew(world.store.main->LastChild(), ikVariable, u"Counter", u""));
  variable->SetAutotext(u"cnt");
  variable->SetValue(41);
  world.TypeAndRun(u"cnt ");
  EXPECT_EQ(U8(world.edit.text), "41 ");
  EXPECT_EQ(variable->Value(), 42);
}

TEST_F(PasteDriverTest, APhraseWithoutContentDeletesTheAutotextOnly) {
  world.Phrase(u"Empty", u"emp");
  world.TypeAndRun(u"emp ");
  // The autotext goes, the blank the user typed stays.
  EXPECT_EQ(U8(world.edit.text), " ");
  EXPECT_FALSE(world.monitor.OutputActive());
  EXPECT_EQ(std::count(world.outputHost.calls.begin(), world.outputHost.calls.end(), "suggestions"), 0);
}

TEST_F(PasteDriverTest, AnOutputCancelledBeforeItOutputAnythingLeavesTheTypedAutotext) {
  // The input window closed with Escape.
  world.driver.Handlers().Register(u"input", [](macros::TMacroCall& call) {
    call.SetError(macros::meUserCancelled);
    return false;
  });
  world.Phrase(u"Ask", u"ask")->SetContent(u"{#input Name} and more", {}, {}, nullptr, nullptr, {}, {});
  world.Phrase(u"Dear", u"dr")->SetContent(u"Dear {#input Name}!", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"say ask ");
  EXPECT_EQ(U8(world.edit.text), "say ask ");
  EXPECT_EQ(U8(world.Text()), "say ask ");
  EXPECT_FALSE(world.monitor.OutputActive());
  // Text output before the cancel stays, and the autotext is gone.
  world.TypeAndRun(u"dr ");
  EXPECT_EQ(U8(world.edit.text), "say ask Dear ");
}

// The phrase "dr" asks in the middle; its question notes the target's
// text when it opens, and is answered "Ann".
void PhraseThatAsks(PasteWorld& w, std::u16string& whenAsked) {
  w.driver.Handlers().Register(u"input", [&w, &whenAsked](macros::TMacroCall& call) {
    w.driver.QuestionWindow(true);
    whenAsked = w.edit.text;
    w.driver.QuestionWindow(false);
    call.SetResult(u"Ann");
    return true;
  });
  w.Phrase(u"Dear", u"dr")->SetContent(u"Dear Mr and Mrs {#input Name}, more", {}, {}, nullptr, nullptr, {}, {});
}

TEST_F(PasteDriverTest, AQuestionOpensOnceATargetALoadedSystemKeepsFromRunningTookTheKeysBeforeIt) {
  // The target takes every key 400 ms late and answers no message
  // meanwhile; when the window asks, the text before it is whole.
  std::u16string whenAsked;
  PhraseThatAsks(world, whenAsked);
  world.lagMs = 400;
  world.windowSystem.busy = [&] { return !world.lagging.empty(); };
  world.TypeAndRun(u"dr ");
  world.CatchUp(true);
  EXPECT_EQ(U8(whenAsked), "Dear Mr and Mrs ");
  EXPECT_EQ(U8(world.edit.text), "Dear Mr and Mrs Ann, more ");
}

TEST(PasteDriverQuestion, OpensOnlyOnceATargetThatAnswersAtOnceButTypesSlowlyReadAllKeysBeforeIt) {
  // The target's thread answers every message at once but takes each key
  // event 50 ms after the one before: its caret stands still between a
  // press and the next one longer than it takes to answer. When the window
  // asks, the text before it is whole, whether the target's window can be
  // asked to paint (it paints once it has read its keys) or not.
  struct Case {
    const char* name;
    bool paints;
  };
  for (const Case& c : {Case{"the window paints when asked", true}, Case{"the window cannot be asked", false}}) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    std::u16string whenAsked;
    PhraseThatAsks(w, whenAsked);
    w.msPerEvent = 50;
    w.windowSystem.paints = c.paints;
    w.TypeAndRun(u"dr ");
    w.CatchUp(true);
    EXPECT_EQ(U8(whenAsked), "Dear Mr and Mrs ");
    EXPECT_EQ(U8(w.edit.text), "Dear Mr and Mrs Ann, more ");
  }
}

// Keys typed fast wait in the gate and the hook sends them on; on a loaded
// system they may come back through the hook seconds later (a slow hook of
// another program is asked first), while the hook thread's timer runs on
// past the gate's bound for them. Each is still known for what it is: it
// reaches the target once, before the output's deletions, and the program
// hears of it once. Taken for a key typed anew, the autotext and its blank
// waited behind the output that they had begun, and the output deleted
// three characters of the text before them ("see by the wOK ").
TEST(PasteDriverLateKeys, KeysSentOnThatComeBackLateArriveOnceBeforeTheOutput) {
  for (const uint64_t lagMs : {0, 500, 2500, 6000}) {
    SCOPED_TRACE(std::to_string(lagMs) + " ms through the hook");
    PasteWorld w;
    w.Phrase(u"OK", u"qk")->SetContent(u"OK", {}, {}, nullptr, nullptr, {}, {});
    w.replaysThroughHook = true;
    w.hookLagMs = lagMs;
    w.TypeAndRun(u"see by the way");
    w.UserTypes(u" qk more ");
    w.RunProgram();
    w.RunUntilKeysSettle();
    EXPECT_EQ(U8(w.edit.text), "see by the way OK more ");
    EXPECT_EQ(w.replaysUnknown, 0);
    EXPECT_EQ(w.monitor.ReportsArrived(), std::u16string(u"see by the way qk more ").size());
  }
}

// On a loaded system the program's own hook may let the keys of the
// output pass seconds late: until then they are in no window, and the
// target, with nothing to read, paints at once when asked. The window that
// asks must not open before they have passed, or it would take them. A
// hook that works its way through them slowly is waited for as long as it
// does; one that lets nothing pass, within the bound of every wait for a
// target; with no hook running, no mark goes out and nothing changes.
TEST(PasteDriverQuestion, OpensOnlyOnceTheKeysBeforeItPassedTheHook) {
  struct Case {
    const char* name;
    bool hookRuns;
    uint64_t hookLagMs, hookMsPerEvent;
    const char* whenAsked;
    uint64_t atLeastMs, belowMs;  // from the trigger to the question
  };
  const Case cases[] = {
      {"the hook lets them pass at once", true, 0, 0, "Dear Mr and Mrs ", 0, 1000},
      {"the hook lets them pass 3 s late", true, 3000, 0, "Dear Mr and Mrs ", 3000, 5000},
      {"the hook lets an event pass every 300 ms", true, 0, 300, "Dear Mr and Mrs ", 10000, 25000},
      {"the hook lets nothing pass", true, 1000000, 0, "", 10000, 12000},
      {"no hook runs", false, 0, 0, "Dear Mr and Mrs ", 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PasteWorld w;
    std::u16string whenAsked;
    uint64_t askedAt = 0;
    w.driver.Handlers().Register(u"input", [&](macros::TMacroCall& call) {
      w.driver.QuestionWindow(true);
      whenAsked = w.edit.text;
      askedAt = w.macroClock.now;
      w.driver.QuestionWindow(false);
      call.SetResult(u"Ann");
      return true;
    });
    w.Phrase(u"Dear", u"dr")->SetContent(u"Dear Mr and Mrs {#input Name}, more", {}, {}, nullptr, nullptr, {}, {});
    w.hook.running = c.hookRuns;
    w.hookLagMs = c.hookLagMs;
    w.hookMsPerEvent = c.hookMsPerEvent;
    const uint64_t start = w.macroClock.now;
    w.TypeAndRun(u"dr ");
    EXPECT_EQ(U8(whenAsked), c.whenAsked);
    EXPECT_GE(askedAt - start, c.atLeastMs);
    EXPECT_LT(askedAt - start, c.belowMs);
    EXPECT_EQ(w.hook.marks.empty(), !c.hookRuns);
    // Every key reaches the target once, in order.
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), "Dear Mr and Mrs Ann, more ");
  }
}

// After a question, no window is in front until the target, which a
// loaded system keeps from running, takes the front seconds late: the rest
// of the phrase waits for it and goes there. A target that does not come
// back within the bound of every wait for a target stops the output.
TEST(PasteDriverQuestion, TheRestOfThePhraseWaitsForATargetThatComesBackLate) {
  struct Case {
    uint64_t lateMs;
    const char* shown;
  };
  for (const Case c : {Case{0, "Dear Mr and Mrs Ann, more "}, Case{3000, "Dear Mr and Mrs Ann, more "},
                       Case{30000, "Dear Mr and Mrs "}}) {
    SCOPED_TRACE(std::to_string(c.lateMs) + " ms late");
    PasteWorld w;
    w.driver.Handlers().Register(u"input", [&w, &c](macros::TMacroCall& call) {
      w.driver.QuestionWindow(true);
      const uint64_t answered = w.macroClock.now;
      w.windowSystem.front = [&w, &c, answered]() -> std::optional<WindowHandle> {
        if (w.macroClock.now < answered + c.lateMs) return WindowHandle(0);
        return std::nullopt;
      };
      w.driver.QuestionWindow(false);
      call.SetResult(u"Ann");
      return true;
    });
    w.Phrase(u"Dear", u"dr")->SetContent(u"Dear Mr and Mrs {#input Name}, more", {}, {}, nullptr, nullptr, {}, {});
    w.TypeAndRun(u"dr ");
    w.CatchUp(true);
    EXPECT_EQ(U8(w.edit.text), c.shown);
    EXPECT_FALSE(w.monitor.OutputActive());
  }
}

TEST_F(PasteDriverTest, AnOutputCancelledFromOutsideClosesTheWindowThatAsks) {
  // The output is cancelled (the editor opens) while the input window asks;
  // the window closes as if Cancel were pressed.
  world.driver.Handlers().Register(u"input", [this](macros::TMacroCall& call) {
    world.driver.CancelPhraseExecution();
    call.SetError(macros::meUserCancelled);
    return false;
  });
  world.Phrase(u"Dear", u"dr")->SetContent(u"Dear {#input Name}, more", {}, {}, nullptr, nullptr, {}, {});
  world.TypeAndRun(u"dr ");
  EXPECT_EQ(std::count(world.outputHost.calls.begin(), world.outputHost.calls.end(), "close dialogs"), 1);
  EXPECT_EQ(U8(world.edit.text), "Dear ");
  EXPECT_FALSE(world.monitor.OutputActive());
}

TEST_F(PasteDriverTest, WhileAnOutputPastesMacrosSeeTheUsersClipboardAndTheirOwnTextStays) {
  // The output pastes piece by piece; the phrase reads the clipboard the
  // user had, and what it put there is on the clipboard afterwards, with
  // and without the backup of the user's clipboard.
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with backup" : "without backup");
    PasteWorld w;
    StoreValues().TakeClbFrom = 1;
    w.driver.Settings().ClipboardBackup = backup;
    TMacroClipboard macroClipboard(w.driver, w.clipboard);
    w.driver.Handlers().Register(u"insertclipboard", [&](macros::TMacroCall& call) {
      call.SetResult(macroClipboard.ReadText().value_or(u"<none>"));
      return true;
    });
    w.driver.Handlers().Register(u"setclipboard", [&](macros::TMacroCall& call) {
      return macroClipboard.WriteText(call.Params());
    });
    w.Phrase(u"Clip", u"cl")
        ->SetContent(u"A[{#insertclipboard}]B{#setclipboard mine}C[{#insertclipboard}]D", {}, {}, nullptr, nullptr,
                     {}, {});
    w.clipboard.Copy(u"the user's");
    w.TypeAndRun(u"cl ");
    EXPECT_EQ(U8(w.edit.text), "A[the user's]BC[mine]D ");
    EXPECT_GT(w.edit.pastes, 1);
    EXPECT_EQ(U8(w.clipboard.Text()), "mine");
    // The next output starts afresh.
    w.clipboard.Copy(u"later");
    w.TypeAndRun(u"cl ");
    EXPECT_EQ(U8(w.edit.text), "A[the user's]BC[mine]D A[later]BC[mine]D ");
    // What the target copies during the output is read.
    w.onKey = [&](const macros::TKeyEvent& e) {
      if (e.KeyUp && e.Vk == 'C') w.clipboard.Copy(u"selected");
    };
    w.Phrase(u"Copy", u"cp")->SetContent(u"E{#CTRL -chars c}[{#insertclipboard}]", {}, {}, nullptr, nullptr, {}, {});
    w.TypeAndRun(u"cp ");
    EXPECT_EQ(U8(w.edit.text), "A[the user's]BC[mine]D A[later]BC[mine]D E[selected] ");
  }
}

TEST_F(PasteDriverTest, MacrosReadAndSetTheClipboardsText) {
  TMacroClipboard macroClipboard(world.driver, world.clipboard);
  EXPECT_EQ(macroClipboard.ReadText(), std::nullopt);
  world.clipboard.Copy(u"\u00c4rger \u263a");
  EXPECT_EQ(macroClipboard.ReadText(), u"\u00c4rger \u263a");
  // 8-bit text only: read in the system's code page.
  world.clipboard.Empty();
  world.clipboard.Write({cfText, TClipboardKind::Memory, std::string("caf\xE9\0", 5)});
  EXPECT_EQ(macroClipboard.ReadText(), u"caf\u00e9");
  // Set as Unicode text, nothing lost.
  EXPECT_TRUE(macroClipboard.WriteText(u"\u65b0 \U0001F600"));
  EXPECT_EQ(world.clipboard.Text(), u"\u65b0 \U0001F600");
  EXPECT_FALSE(world.clipboard.open);
  // Held open by another program for good: nothing is read or set.
  world.clipboard.heldByOther = true;
  EXPECT_EQ(macroClipboard.ReadText(), std::nullopt);
  EXPECT_FALSE(macroClipboard.WriteText(u"x"));
}

TEST_F(PasteDriverTest, AFolderOpensItsMenuAtTheCaret) {
  TQymFolder* folder = world.store.Folder(world.store.main.get(), u"Greetings");
  folder->SetAutotext(u"gr");
  world.TypeAndRun(u"gr ");
  EXPECT_EQ(world.monitor.PopupState(), psFolder);
  EXPECT_EQ(world.monitor.PopupFolder(), folder);
  ASSERT_FALSE(world.outputHost.calls.empty());
  EXPECT_EQ(world.outputHost.calls.back(), "folder:1");
  EXPECT_EQ(U8(world.edit.text), "gr ");
}

// The hotkey of a folder pressed right behind some letters: the letters
// wait in the hook until the program has handled them, and a loaded hook
// lets them on late. The folder's menu takes the keyboard only once the
// target has read them: they would go to the menu.
TEST_F(PasteDriverTest, TheMenuOfAFolderHotkeyTakesTheKeyboardOnlyOnceTheTargetReadTheKeysTypedBefore) {
  TQymFolder* folder = world.store.Folder(world.store.main.get(), u"Mail");
  world.hookLagMs = 40;
  world.lagMs = 15;
  std::string atMenu = "no menu";
  world.outputHost.onFolderPopup = [&] { atMenu = U8(world.edit.text); };
  world.UserTypes(u"word");
  world.RunProgram();
  // The hotkey's message comes behind the reports of the letters.
  world.monitor.HotkeyMenuStarts();
  world.monitor.FollowForeground();
  world.driver.PasteMatch(world.monitor.MatchOf(folder));
  EXPECT_EQ(atMenu, "word");
  ASSERT_FALSE(world.outputHost.calls.empty());
  EXPECT_EQ(world.outputHost.calls.back(), "folder:2+new");
}

TEST_F(PasteDriverTest, FormattedPhrasesPutEveryFormOnTheClipboard) {
  TQymPhrase* phrase = world.Phrase(u"Rich", u"rch");
  phrase->SetContent(u"bold", u"{\\rtf1 {\\b bold}}", u"<b>bold</b>", nullptr, nullptr, {}, {});
  world.TypeAndRun(u"rch ");
  const TClipboardFormatData* rtf = world.clipboard.Find(world.clipboard.Registered(u"Rich Text Format"));
  const TClipboardFormatData* html = world.clipboard.Find(world.clipboard.Registered(u"HTML Format"));
  ASSERT_NE(rtf, nullptr);
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(rtf->Bytes, std::string("{\\rtf1 {\\b bold}}") + '\0');
  EXPECT_EQ(html->Bytes.substr(269, 11), "<b>bold</b>");
  EXPECT_EQ(U8(world.clipboard.Text()), "bold");
  EXPECT_EQ(world.edit.pastes, 1);
  // The trigger is typed behind the pasted content; the rich delay applies.
  EXPECT_EQ(U8(world.edit.text), "bold ");
  EXPECT_GE(world.macroClock.slept, 450u);
}

// Characters beyond ASCII reach the clipboard's HTML as UTF-8, as its
// header announces, with the offsets counted in bytes.
TEST_F(PasteDriverTest, AnHtmlPhraseGoesToTheClipboardAsUtf8) {
  TQymPhrase* phrase = world.Phrase(u"Cafe", u"cf");
  phrase->SetContent(u"caf\u00E9 \u20AC", {}, u"<p>caf\u00E9 \u20AC</p>", nullptr, nullptr, {}, {});
  world.TypeAndRun(u"cf ");
  const TClipboardFormatData* html = world.clipboard.Find(world.clipboard.Registered(u"HTML Format"));
  ASSERT_NE(html, nullptr);
  const std::string fragment = "<p>caf\xC3\xA9 \xE2\x82\xAC</p>";  // 16 bytes
  EXPECT_EQ(html->Bytes.substr(269, fragment.size()), fragment);
  EXPECT_NE(html->Bytes.find("EndFragment:00000285\r\n"), std::string::npos);
  EXPECT_EQ(html->Bytes.substr(285, 18), "<!--EndFragment-->");
}

TEST_F(PasteDriverTest, APicturePhraseIsPastedAsAMetafile) {
  TQymPhrase* phrase = world.Phrase(u"Logo", u"logo");
  const std::string bytes = "BM..";
  phrase->SetContentFromStreams({}, {}, {}, &bytes, nullptr, u".bmp", u"logo.bmp");
  world.TypeAndRun(u"logo ");
  const TClipboardFormatData* metafile = world.clipboard.Find(cfEnhMetafile);
  ASSERT_NE(metafile, nullptr);
  EXPECT_EQ(metafile->Bytes, "EMF");
  EXPECT_EQ(world.edit.pastes, 1);
}

// What a phrase dragged out of a menu offers, by its content: a picture
// alone goes as a picture (its text is not taken), everything else as its
// text forms with the display-time macros expanded.
TEST_F(PasteDriverTest, APhraseDraggedOutOffersItsPictureOrItsTexts) {
  const std::string bytes = "BM..";
  TQymPhrase* picture = world.Phrase(u"Logo", u"logo");
  picture->SetContentFromStreams({}, {}, {}, &bytes, nullptr, u".bmp", u"logo.bmp");
  TQymPhrase* plain = world.Phrase(u"Plain", u"pl");
  plain->SetContent(u"plain words", {}, {}, nullptr, nullptr, {}, {});
  TQymPhrase* rich = world.Phrase(u"Rich", u"ri");
  rich->SetContent(u"bold", u"{\\rtf1 {\\b bold}}", {}, nullptr, nullptr, {}, {});
  TQymPhrase* pictureAndText = world.Phrase(u"Captioned", u"cap");
  pictureAndText->SetContentFromStreams(u"caption", u"{\\rtf1 caption}", {}, &bytes, nullptr, u".bmp", u"c.bmp");
  struct Case {
    TQymPhrase* phrase;
    uint8_t kind;
    std::u16string text, rtf;
  };
  const Case cases[] = {
      {picture, ckPicture, u"", u""},
      {plain, ckPlain, u"plain words", u""},
      {rich, ckRtf, u"bold", u"{\\rtf1 {\\b bold}}"},
      {pictureAndText, ckRtf, u"caption", u"{\\rtf1 caption}"},
  };
  for (const Case& c : cases) {
    TClipboardPiece piece;
    ASSERT_TRUE(world.driver.DragContent(*c.phrase, piece)) << U8(c.phrase->Description());
    EXPECT_EQ(int(piece.Kind), int(c.kind)) << U8(c.phrase->Description());
    EXPECT_EQ(U8(piece.Text), U8(c.text)) << U8(c.phrase->Description());
    EXPECT_EQ(U8(piece.Rtf), U8(c.rtf)) << U8(c.phrase->Description());
  }
  TQymPhrase* empty = world.Phrase(u"Empty", u"em");
  empty->SetContent(u"", {}, {}, nullptr, nullptr, {}, {});
  TClipboardPiece piece;
  EXPECT_FALSE(world.driver.DragContent(*empty, piece)) << "an empty phrase offers nothing";
}

TEST_F(PasteDriverTest, APictureInWordPadIsFollowedByOneRightArrow) {
  world.windows.OpenProgram(world.kTarget, u"WordPad.exe");
  TQymPhrase* phrase = world.Phrase(u"Logo", u"logo");
  const std::string bytes = "BM..";
  phrase->SetContentFromStreams({}, {}, {}, &bytes, nullptr, u".bmp", u"logo.bmp");
  int rights = 0;
  world.onKey = [&](const macros::TKeyEvent& e) {
    if (!e.KeyUp && e.Vk == 0x27) ++rights;
  };
  world.TypeAndRun(u"logo ");
  EXPECT_EQ(rights, 1);
}

TEST_F(PasteDriverTest, ADocumentItsProgramCannotCopyPastesNothing) {
  TQymPhrase* phrase = world.Phrase(u"Report", u"rep");
  const std::string document = "a storage";
  phrase->SetContentFromStreams(u"the report", {}, {}, nullptr, &document, {}, {});
  world.clipboard.Copy(u"the user's");
  world.TypeAndRun(u"rep ");
  EXPECT_EQ(world.edit.pastes, 0);
  EXPECT_EQ(U8(world.edit.text), " ");
  EXPECT_EQ(U8(world.clipboard.Text()), "the user's");
  // Counted all the same.
  EXPECT_EQ(world.driver.Stats().CharsTotal, 10u);
}

TEST(SelectBackupFormats, SkipsFormatsTheSystemMakesAndHandlesOfUnknownMeaning) {
  const uint32_t custom = 0xC123;
  EXPECT_EQ(SelectBackupFormats({cfUnicodeText, cfLocale, cfText, cfOemText, custom}),
            (std::vector<uint32_t>{cfUnicodeText, cfLocale, custom}));
  EXPECT_EQ(SelectBackupFormats({cfText, cfUnicodeText}), (std::vector<uint32_t>{cfText}));
  EXPECT_EQ(SelectBackupFormats({cfDib, cfBitmap, cfDibV5, cfPalette}), (std::vector<uint32_t>{cfDib, cfPalette}));
  EXPECT_EQ(SelectBackupFormats({cfEnhMetafile, cfMetafilePict}), (std::vector<uint32_t>{cfEnhMetafile}));
  EXPECT_EQ(SelectBackupFormats({cfOwnerDisplay, 0x200, 0x2FF, 0x300, 0x3FF, 0x400}),
            (std::vector<uint32_t>{0x400}));
  EXPECT_EQ(ClipboardFormatKind(cfBitmap), TClipboardKind::Bitmap);
  EXPECT_EQ(ClipboardFormatKind(cfPalette), TClipboardKind::Palette);
  EXPECT_EQ(ClipboardFormatKind(cfEnhMetafile), TClipboardKind::EnhMetafile);
  EXPECT_EQ(ClipboardFormatKind(cfMetafilePict), TClipboardKind::MetafilePict);
  EXPECT_EQ(ClipboardFormatKind(cfDib), TClipboardKind::Memory);
}

TEST(ClipboardBackup, ASkippedSaveRestoresNothing) {
  FakeClipboard clipboard;
  clipboard.Copy(u"first");
  TClipboardBackup backup;
  ASSERT_TRUE(clipboard.Open());
  backup.Save(clipboard);
  clipboard.Close();
  backup.NoteOwnContent(clipboard.sequence);
  EXPECT_TRUE(backup.RestoreDue(clipboard.sequence));
  EXPECT_FALSE(backup.RestoreDue(clipboard.sequence + 1));
  backup.Invalidate();
  backup.NoteOwnContent(clipboard.sequence);
  EXPECT_FALSE(backup.RestoreDue(clipboard.sequence));
}

}  // namespace
}  // namespace qym::apptest

namespace qym::apptest {
namespace {

// A key event of the user reaches the hook: a press is reported (a
// modifier's only told, its report not awaited), a release waits only
// behind its press. A press an open menu at the caret takes is held back
// (never goes on) and reported as a key for the program to steer the menu
// with; its release is held back too.
void UserKeyEvent(PasteWorld& w, uint16_t vk, bool up, char16_t ch) {
  // While the program blocks the user's input the system drops it.
  if (!w.input.blocks.empty() && w.input.blocks.back()) return;
  hook::GateKey key;
  key.vk = vk;
  key.scan = vk;
  key.up = up;
  const bool modifier = hook::ModifierBits(vk) != 0;
  if (vk == 0xA0) w.userShift = !up;
  if (up && w.heldBack.erase(vk)) return;
  const bool captured = !up && w.popupKeys.Captures(uint8_t(vk), hook::PopupKeys::Modifiers{w.userShift});
  if (captured) {
    w.heldBack.insert(vk);
    ++w.menuTook;
  }
  const auto kind = up ? (modifier ? hook::KeyGate::Kind::kFree : hook::KeyGate::Kind::kRelease)
                       : captured ? hook::KeyGate::Kind::kSwallowed
                                  : hook::KeyGate::Kind::kReported;
  hook::KeyGate::Ticket ticket;
  const bool passes = w.gate->Arrive(key, kind, w.gateClock, ticket);
  if (passes) w.ToTarget(key);
  if (up) return;
  if (modifier) {
    w.gate->Settle(ticket, false);
    return;
  }
  const uint16_t seq = w.gate->Settle(ticket, true);
  intptr_t lParam = (captured ? intptr_t(vk) : PasteWorld::LParamOf(ch)) | intptr_t(seq) << kHookReportSeqShift;
  if (!passes && !captured) lParam |= intptr_t(kHookReportWaitsBit);
  w.reports.push_back({ch, lParam, !captured, uint8_t(vk)});
}

// How late each part of the road is.
struct Lags {
  const char* name;
  uint64_t hookLagMs, traceLagMs, targetLagMs;
};
constexpr Lags kLags[] = {{"at once", 0, 0, 0},
                          {"the hook late", 300, 0, 0},
                          {"the target late", 0, 0, 300},
                          {"the hook, its traces and the target late", 300, 200, 300}};

// A menu at the caret around the output: none, or the suggestions shown
// as the trigger is typed or right after the output (the program offers
// them once the phrase is out, with the keys typed meanwhile still
// waiting); `arrowUsed`: an arrow moved its selection (Enter is the
// menu's); `arrowTyped`: the user presses Down right before Shift.
struct MenuCase {
  const char* name;
  bool shown = false;
  bool beforeTrigger = false;
  hook::PopupKeys::Mode mode = hook::PopupKeys::Mode::kNone;
  bool arrowUsed = false;
  bool arrowTyped = false;
};

// The user holds Shift for the capital after a phrase whose trigger, an
// Enter, the program sends on itself, while the output begins by letting
// go of Shift: pressed before the program handles the trigger, or at any
// key of the output, with its letter then or keys later, the letter
// comes as a capital; with a menu at the caret as `menu` has it.
// Returns how many presses the menu took over the sweep.
int ShiftSweep(const Lags& c, const MenuCase& menu) {
  int took = 0;
  const auto capital = [](PasteWorld& w) {
    UserKeyEvent(w, 'D', false, u'D');
    UserKeyEvent(w, 'D', true, 0);
    UserKeyEvent(w, 0xA0, true, 0);
    UserKeyEvent(w, 'O', false, u'o');
    UserKeyEvent(w, 'O', true, 0);
  };
  // -1: both before the program handles the trigger; beyond the output's
  // keys: after it.
  for (int shiftAt = -1; shiftAt < 36; ++shiftAt) {
    for (int letterAt = shiftAt; letterAt < shiftAt + 8; ++letterAt) {
      PasteWorld w;
      StoreValues().TakeClbFrom = 1;
      w.monitor.Settings().BlockEnter = true;
      w.hook.PostHookMessage(HM_SetExecKey, 0x09, 0);
      w.Phrase(u"Day", u"qdb")->SetContent(u"12.12.2026 was", {}, {}, nullptr, nullptr, {}, {});
      w.TypeAndRun(u"next qdb");
      // The menu shows as the program shows it: the hook hears which keys
      // it takes, the monitor that it offers suggestions.
      const auto showMenu = [&] {
        w.host.menuOpen = true;
        w.monitor.SuggestionMenuShown();
        w.monitor.SetPopupKeyMode(int(menu.mode) - 1);
        if (menu.arrowUsed) w.hook.PostHookMessage(HM_PopupKeyUsed, 1, 0);
      };
      if (menu.shown && menu.beforeTrigger) showMenu();
      if (menu.shown && !menu.beforeTrigger) w.outputHost.onSuggestions = showMenu;
      w.hookLagMs = c.hookLagMs;
      w.traceLagMs = c.traceLagMs;
      w.lagMs = c.targetLagMs;
      w.UserTypes(u"\r");
      int own = 0;
      bool shifted = false, typed = false;
      const auto userAt = [&](int at) {
        if (!shifted && shiftAt <= at) {
          shifted = true;
          if (menu.arrowTyped) {
            UserKeyEvent(w, 0x28, false, 0);
            UserKeyEvent(w, 0x28, true, 0);
          }
          UserKeyEvent(w, 0xA0, false, 0);
        }
        if (!typed && letterAt <= at) {
          typed = true;
          capital(w);
        }
      };
      userAt(-1);
      w.onKey = [&](const macros::TKeyEvent&) { userAt(own++); };
      w.RunProgram();
      w.onKey = nullptr;
      userAt(1000);
      for (int i = 0; i < 3; ++i) {
        w.RunProgram();
        w.CatchUp(true);
        w.ReleaseFromGate();
      }
      EXPECT_EQ(U8(w.edit.text), "next 12.12.2026 was\r\nDo")
          << c.name << ", " << menu.name << ": Shift at key " << shiftAt << " and its letter at key " << letterAt
          << " of " << own;
      took += w.menuTook;
    }
  }
  return took;
}

// The program takes its target back (after a question of its own, a
// phrase menu, a hotkey) by letting go of every modifier, also outside an
// output: a capital the user types meanwhile, with Shift held from before,
// reaches the target once, as a capital, whichever release it comes at.
TEST(PasteDriverHook, ACapitalTypedWhileTheProgramTakesItsTargetBackReachesIt) {
  // At each of the releases the program sends (Shift's two at least).
  for (int at = 0, releases = 2; at < releases; ++at) {
    PasteWorld w;
    UserKeyEvent(w, 0xA0, false, 0);
    int own = 0;
    w.onKey = [&](const macros::TKeyEvent&) {
      if (own++ != at) return;
      UserKeyEvent(w, 'D', false, u'D');
      UserKeyEvent(w, 'D', true, 0);
    };
    w.target.ActivateTargetWindow(PasteWorld::kTarget, 0, false);
    w.onKey = nullptr;
    releases = std::max(releases, own);
    UserKeyEvent(w, 0xA0, true, 0);
    for (int i = 0; i < 3; ++i) {
      w.RunProgram();
      w.CatchUp(true);
      w.ReleaseFromGate();
    }
    EXPECT_EQ(U8(w.edit.text), "D") << "typed at release " << at << " of " << own;
  }
}

TEST(PasteDriverHook, AShiftPressedDuringTheOutputStaysWithTheLetterTypedWithIt) {
  for (const Lags& c : kLags) ShiftSweep(c, MenuCase{"no menu"});
}

// The suggestions at the caret take the keys they are steered with from
// the user (held back in the hook, outside the gate's queue); none of that
// parts the capital from its Shift.
TEST(PasteDriverHook, ASuggestionMenuAtTheCaretLeavesTheCapitalWithItsShift) {
  using Mode = hook::PopupKeys::Mode;
  const MenuCase menus[] = {
      {"one suggestion after the output", true, false, Mode::kNone},
      {"a list after the output, its arrow used", true, false, Mode::kUpDown, true},
      {"a list after the output, Down pressed before Shift", true, false, Mode::kUpDown, false, true},
      {"a menu with submenus after the output, Down pressed", true, false, Mode::kAll, false, true},
      {"one suggestion as the trigger is typed", true, true, Mode::kNone},
      {"a list as the trigger is typed, Down pressed", true, true, Mode::kUpDown, false, true},
  };
  for (const Lags& c : kLags)
    for (const MenuCase& menu : menus) {
      const int took = ShiftSweep(c, menu);
      // Down pressed while the menu shows is the menu's.
      if (menu.arrowTyped) EXPECT_GT(took, 0) << c.name << ", " << menu.name;
    }
}

}  // namespace
}  // namespace qym::apptest
