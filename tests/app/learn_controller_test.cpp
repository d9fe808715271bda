// Auto-learn in the main window: the typing monitor with the real engine
// behind it, suggestions shown at the caret, chosen and deleted, automatic
// precision, learning from output, corrections, learning runs and the
// store at start and shutdown.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <iterator>

#include "app/learn_controller.h"
#include "base/file_system.h"
#include "support/temp_folder.h"
#include "learn/sentence_collection.h"
#include "learn/word_store.h"
#include "services/program_messages.h"
#include "support/typing_fakes.h"

namespace qym {
namespace {

using apptest::TypingWorld;
using learn::TAutoLearnEngine;

// The main window's side as auto-learn sees it; the suggestion menu is the
// typing world's phrase menu at the caret.
class FakeLearnHost final : public ILearnHost {
 public:
  // Shares the typing world's host, so that menuOpen is one flag: the monitor and the controller
  // see the same menu open or closed.
  explicit FakeLearnHost(apptest::RecordingHost& host) : typing_(host) {}

  bool CanShowMenus() override { return canShow; }
  bool MenuOpen() override { return typing_.menuOpen; }
  // The texts stay after the menu is closed, because closing touches just the flag. They go when
  // ClearMenuEntries is called or another menu is shown.
  std::vector<std::u16string> MenuTexts() override {
    std::vector<std::u16string> texts;
    for (const TSuggestionEntry& e : entries) texts.push_back(e.Text);
    return texts;
  }
  // Keeps what the controller passed and marks the menu open on the shared host. The menus counter
  // tells a menu shown again from one left as it was, which the entries alone could not.
  void ShowSuggestionMenu(const std::vector<TSuggestionEntry>& shown, const macros::TRect& caret,
                          const TSuggestionLook& look) override {
    entries = shown;
    at = caret;
    this->look = look;
    typing_.menuOpen = true;
    ++menus;
  }
  void ClearMenuEntries() override {
    entries.clear();
    ++clears;
  }
  macros::TRect CaretRect() override { return caret; }
  void ProcessMessages() override {}
  // The id becomes part of the text, so a test can tell which string was asked for: 708 gives
  // "Text 708".
  std::u16string GetString(int id) override { return u"Text " + Widen(std::to_string(id)); }
  // Records the count first and then runs onSend, so the hook in a test sees the state at the
  // moment the output begins. A count of 0 is recorded too.
  void SendBackspaces(int32_t count) override {
    backspaces.push_back(count);
    if (onSend) onSend();
  }
  void TypeText(const std::u16string& text) override { typed.push_back(WideStringToUTF8(text)); }
  void IncPasteCount() override { ++pasteCount; }
  void ClearCancelOutput() override { ++cancelClears; }
  // Answers at once with the values a test has set; asked shows whether the question was put at
  // all.
  int AskDeleteSuggestion(bool& switchOff) override {
    ++asked;
    switchOff = tick;
    return answer;
  }
  void TellAutoLearnOff() override { ++toldOff; }
  // Both calls write to one list, so a test can check the order in which the windows came to the
  // front.
  void BringOwnWindowToFront() override { fronts.push_back("own"); }
  void BringTargetToFront() override { fronts.push_back("target"); }
  // Joined as "mistyped -> corrected", the reverse of the parameter order.
  void AddCorrection(const std::u16string& text, const std::u16string& autotext) override {
    corrections.push_back(WideStringToUTF8(autotext) + " -> " + WideStringToUTF8(text));
  }
  void OfferLearnedText(const std::u16string& text) override { learned.push_back(WideStringToUTF8(text)); }
  void ReportStoreProblem(const std::u16string& text) override { problems.push_back(WideStringToUTF8(text)); }

  bool canShow = true, tick = false;
  // The answer 6 lets a deletion go ahead; the table of the deletion test uses 7 for "no".
  int answer = 6;
  int menus = 0, clears = 0, pasteCount = 0, cancelClears = 0, asked = 0, toldOff = 0;
  std::vector<TSuggestionEntry> entries;
  macros::TRect at, caret{10, 20, 12, 38};
  TSuggestionLook look;
  std::vector<int32_t> backspaces;
  std::vector<std::string> typed, fronts, corrections, learned, problems;
  // The suggestion's first keys are sent.
  std::function<void()> onSend;

 private:
  apptest::RecordingHost& typing_;
};

// The typing monitor with the controller and the real engine as its
// learner, the store in a folder of its own.
struct LearnWorld {
  // The engine must exist before Engine() or ApplySettings is used, so CreateEngine comes first.
  // The monitor gets its learner last, when the controller is ready to be asked.
  LearnWorld() : learnHost(world.host), controller(world.monitor, world.hook, learnHost, world.log) {
    controller.CreateEngine(dir.File(u"words.pal"));
    controller.Engine().SetProgramVersion(u"6.0.155");
    controller.ApplySettings(TAutoLearnSettings{});
    world.monitor.SetLearner(&controller);
  }
  TAutoLearnEngine& Engine() { return controller.Engine(); }
  // Reads the entries of the last menu shown, whether it is still open or not. A test that needs
  // to know if a new menu came must look at learnHost.menus or clear the entries first.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const TSuggestionEntry& e : learnHost.entries) texts.push_back(WideStringToUTF8(e.Text));
    return texts;
  }
  // A menu closed by the user.
  void CloseMenu() {
    // The flag belongs to the host and the popup state to the monitor. Both have to be put back,
    // or the monitor would go on treating typed letters as typed into a menu.
    world.host.menuOpen = false;
    world.monitor.ResetPopupState();
  }

  // The order of these members matters. The host needs the world and the controller needs both, so
  // they are built in this order; destruction runs backwards, so the controller can still write
  // its store into the folder before the folder goes.
  testing_support::TempFolder dir;
  TypingWorld world;
  FakeLearnHost learnHost;
  TLearnController controller;
};

// Five words. The blank at the end belongs to it: a full stop alone leaves the sentence open, and
// the blank behind it ends the sentence.
constexpr char16_t kSentence[] = u"The quick brown fox jumps. ";

// Two typings bring no menu, even though the second repeats the first. The third start is answered
// after "The ", and the suggestion holds what follows that word, not the word itself.
TEST(AutoLearn, ASentenceTypedTwiceIsOfferedAtTheCaretAndChosenItIsTyped) {
  LearnWorld w;
  w.world.Type(kSentence);
  w.world.Type(kSentence);
  EXPECT_EQ(w.learnHost.menus, 0);
  w.world.Type(u"The ");
  ASSERT_EQ(w.Shown(), std::vector<std::string>{"quick brown fox jumps."});
  EXPECT_EQ(w.learnHost.at, w.world.host.caret);
  EXPECT_EQ(w.learnHost.look.InfoMessage, u"Text 708");
  EXPECT_EQ(w.learnHost.look.MaxCaptionLength, 128);
  EXPECT_EQ(w.world.monitor.PopupState(), psSuggestions);
  // The blank has finished the word, so there is no typed beginning to replace. That is why the
  // click further down sends 0 backspaces.
  EXPECT_EQ(w.world.monitor.SuggestionPrefix(), u"");
  // A shown menu counts as declined from the start; choosing from it sets the count back to 0.
  EXPECT_EQ(w.controller.DeclinedCount, 1);
  EXPECT_EQ(w.controller.NoSuggestionCount, 0);
  // Drops the posts made while typing, so that the comparison at the end holds just those of the
  // click: the hook is suspended before the output and released after it.
  w.world.hook.posts.clear();
  w.controller.SuggestionClick(w.learnHost.entries[0].Text);
  EXPECT_EQ(w.learnHost.typed, std::vector<std::string>{"quick brown fox jumps."});
  EXPECT_EQ(w.learnHost.backspaces, std::vector<int32_t>{0});
  EXPECT_EQ(w.learnHost.pasteCount, 1);
  EXPECT_EQ(w.controller.DeclinedCount, 0);
  EXPECT_FALSE(w.world.monitor.OutputActive());
  EXPECT_EQ(w.world.hook.posts,
            (std::vector<std::pair<unsigned, uintptr_t>>{{HM_Suspend, 1}, {HM_Suspend, 0}}));
}

// The suggestion is chosen while keys typed before the key that chose it
// still wait in the hook: the hook has sent them on, and said so, before
// the suggestion's first key goes out.
TEST(AutoLearn, AChosenSuggestionGoesOutBehindTheKeysTypedBefore) {
  LearnWorld w;
  w.world.Type(kSentence);
  w.world.Type(kSentence);
  // With the fake hook running, the monitor has someone to wait for; onPost below plays the hook's
  // side of that exchange.
  w.world.hook.running = true;
  std::vector<uintptr_t> answered;
  // Answers a HM_KeysHandled post as the hook would, by handing its lParam back to the monitor.
  // Posts with an lParam of 0 are passed over and not recorded.
  w.world.hook.onPost = [&](unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg != HM_KeysHandled || lParam == 0) return;
    answered.push_back(wParam);
    w.world.monitor.WMHookKeysSent(uintptr_t(lParam));
  };
  // "The qu" as the hook reports it, each key waiting in it.
  uint16_t seq = 0;
  // Each key gets the next sequence number, shifted into its place in lParam, and the bit that
  // says it waits. The six keys of "The qu" are numbered 1 to 6, so seq ends at 6.
  for (char16_t c : std::u16string_view(u"The qu"))
    w.world.monitor.HookReport(true, c,
                               TypingWorld::LParamOf(c) | intptr_t(++seq) << kHookReportSeqShift |
                                   intptr_t(kHookReportWaitsBit));
  ASSERT_EQ(w.learnHost.menus, 1);
  std::vector<uintptr_t> answeredBeforeSending;
  // Copies the answers at the moment the backspaces are sent. Looking at answered after the click
  // would not show which came first.
  w.learnHost.onSend = [&] { answeredBeforeSending = answered; };
  w.controller.SuggestionClick(w.learnHost.entries[0].Text);
  ASSERT_EQ(w.learnHost.backspaces, std::vector<int32_t>{2});
  // One answer is expected, for number 6: the last key stands for the five before it.
  EXPECT_EQ(answeredBeforeSending, std::vector<uintptr_t>{seq});
}

// The controller is called directly with the list it already holds. While the menu is open with
// the same texts, neither the menu counter nor the declined counter may move, or one offer would
// be counted as declined twice.
TEST(AutoLearn, TheSameSuggestionsShownAgainLeaveTheOpenMenuAsItIs) {
  LearnWorld w;
  w.world.Type(kSentence);
  w.world.Type(kSentence);
  w.world.Type(u"The ");
  ASSERT_EQ(w.learnHost.menus, 1);
  w.controller.ShowSuggestionPopup(w.controller.Suggestions(), w.learnHost.caret);
  EXPECT_EQ(w.learnHost.menus, 1);
  EXPECT_EQ(w.controller.DeclinedCount, 1);
  // Closed, the same list opens it again.
  w.CloseMenu();
  // The entries are still the same here; what differs is that the menu is closed. So the call
  // shows it anew and the declined count goes from 1 to 2.
  w.controller.ShowSuggestionPopup(w.controller.Suggestions(), w.learnHost.caret);
  EXPECT_EQ(w.learnHost.menus, 2);
  EXPECT_EQ(w.controller.DeclinedCount, 2);
}

// The suggestion is typed from its first letter, so the letters already there must go first: "qui"
// costs 3 backspaces, and then the whole "quick brown fox jumps." follows.
TEST(AutoLearn, ChoosingACompletionRemovesTheTypedLettersFirst) {
  LearnWorld w;
  w.world.Type(kSentence);
  w.world.Type(kSentence);
  w.world.Type(u"The ");
  w.CloseMenu();
  w.world.Type(u"qui");
  ASSERT_EQ(w.Shown(), std::vector<std::string>{"quick brown fox jumps."});
  EXPECT_EQ(w.world.monitor.SuggestionPrefix(), u"qui");
  w.controller.SuggestionClick(w.learnHost.entries[0].Text);
  EXPECT_EQ(w.learnHost.backspaces, std::vector<int32_t>{3});
  EXPECT_EQ(w.learnHost.typed, std::vector<std::string>{"quick brown fox jumps."});
  EXPECT_EQ(w.world.monitor.SuggestionPrefix(), u"");
  // The prefix must also leave the monitor's own text. Had it stayed, the text would end in "qui"
  // and no longer match the target window.
  EXPECT_EQ(w.world.Text().substr(w.world.Text().size() - 4), u"The ");
}

// Here the menu after "The " is not closed. "q" and "u" lengthen the prefix while the one menu
// stays, and the click takes back both letters.
TEST(AutoLearn, LettersTypedIntoTheOpenMenuAreTakenBackWithIt) {
  LearnWorld w;
  w.world.Type(kSentence);
  w.world.Type(kSentence);
  w.world.Type(u"The qu");
  ASSERT_EQ(w.learnHost.menus, 1);
  EXPECT_EQ(w.world.monitor.SuggestionPrefix(), u"qu");
  w.controller.SuggestionClick(w.learnHost.entries[0].Text);
  EXPECT_EQ(w.learnHost.backspaces, std::vector<int32_t>{2});
}

TEST(AutoLearn, AutomaticPrecisionFallsAfter451WordsWithoutASuggestionButNeverBelowFive) {
  // The 451st word without a suggestion lowers the level by one and sets the counter to 0. So 902
  // words, twice 451, take level 7 to 5. At level 5 the counter still starts again but the level
  // stays, and without automatic precision the counter simply runs on.
  struct Row {
    int32_t level;
    bool automatic;
    int words;
    int32_t levelAfter, counterAfter;
  } rows[] = {
      {7, true, 450, 7, 450}, {7, true, 451, 6, 0}, {5, true, 451, 5, 0}, {7, false, 451, 7, 451}, {7, true, 902, 5, 0},
  };
  for (const Row& r : rows) {
    LearnWorld w;
    w.controller.SetPrecision(r.level);
    w.controller.AutoPrecision = r.automatic;
    for (int i = 0; i < r.words; ++i) w.controller.NoSuggestion();
    EXPECT_EQ(w.Engine().Level(), r.levelAfter) << r.level << " " << r.words;
    EXPECT_EQ(w.controller.NoSuggestionCount, r.counterAfter) << r.level << " " << r.words;
  }
  // Typing where nothing is known counts every character that asked.
  LearnWorld w;
  // The text has 14 characters, blanks included (4 + 4 + 6), and each one asked the engine in
  // vain.
  w.world.Type(u"one two three ");
  EXPECT_EQ(w.controller.NoSuggestionCount, 14);
}

// Going above ten declined menus sets the count to 0: 11 becomes 0 while 10 stays. At level 10, or
// with automatic precision off, 11 stays as well. The level is the same afterwards in each of
// these rows.
TEST(AutoLearn, ManyDeclinedMenusStartTheCountAgain) {
  struct Row {
    bool automatic;
    int32_t level, value, after;
  } rows[] = {{true, 7, 11, 0}, {true, 7, 10, 10}, {true, 10, 11, 11}, {false, 7, 11, 11}};
  for (const Row& r : rows) {
    LearnWorld w;
    w.controller.AutoPrecision = r.automatic;
    w.controller.SetPrecision(r.level);
    w.controller.SetDeclinedCount(r.value);
    EXPECT_EQ(w.controller.DeclinedCount, r.after);
    EXPECT_EQ(w.Engine().Level(), r.level);
  }
}

TEST(AutoLearn, TextTheProgramOutputIsLearnedSentenceBySentence) {
  // A word counts once a delimiter follows it, so "wor" and "unfinished" are left out while
  // "words." is taken. The sentence ends when a blank or a line break follows the full stop; after
  // the break, "And " already opens the next one.
  struct Row {
    const char16_t* output;
    std::vector<std::string> openSentence;
    int ends;
  } rows[] = {
      {u"perfectly fine words. ", {}, 1},
      {u"perfectly fine words.", {"perfectly ", "fine ", "words."}, 0},
      {u"perfectly fine wor", {"perfectly ", "fine "}, 0},
      {u"perfectly fine words.\r\nAnd more", {"And "}, 1},
      {u"unfinished", {}, 0},
  };
  for (const Row& r : rows) {
    LearnWorld w;
    int ends = 0;
    // Set on the engine itself, so the sentence ends are counted where they happen and not through
    // the controller.
    w.Engine().OnSentenceEnd = [&] { ++ends; };
    w.controller.LearnOutputText(r.output, 1);
    std::vector<std::string> open;
    for (const std::u16string& t : w.Engine().SentenceTexts()) open.push_back(WideStringToUTF8(t));
    EXPECT_EQ(open, r.openSentence) << WideStringToUTF8(r.output);
    EXPECT_EQ(ends, r.ends) << WideStringToUTF8(r.output);
    // The words enter the dictionary at the end of their sentence: three in the rows that have an
    // end, none in the others, even where the open sentence holds words.
    EXPECT_EQ(w.Engine().WordCount(), r.ends ? 3 : 0) << WideStringToUTF8(r.output);
  }
}

TEST(AutoLearn, ACorrectionSeenTheThirdTimeBecomesAnAutocorrectEntryAndLeavesTheEngine) {
  LearnWorld w;
  TAutoLearnSettings settings;
  // Switched on explicitly, so the test does not depend on the default for learning corrections.
  settings.LearnCorrections = true;
  w.controller.ApplySettings(settings);
  for (int time = 1; time <= 3; ++time) {
    // The blank finishes "wnet" as a word and the backspace takes the blank away. Four more
    // backspaces on the next line remove the four letters before "went" is typed in their place.
    w.world.Type(u"Today I wnet \b");
    w.world.Type(u"\b\b\b\bwent home. ");
  }
  // Three rounds give one entry, so the first two were only counted by the engine.
  EXPECT_EQ(w.learnHost.corrections, std::vector<std::string>{"wnet -> went"});
  int32_t index = 0;
  // The mistyped word itself can still be found in the engine. What is gone are its links, so the
  // same correction is not kept in two places.
  ASSERT_TRUE(w.Engine().FindCorrection(u"wnet", index));
  EXPECT_TRUE(w.Engine().CorrectionAt(index).Links.empty());
}

TEST(AutoLearn, DeletingASuggestionAsksThenRemovesTheWordOrTheChainsConnections) {
  // A single word is removed from the dictionary, also when the suggestion lacks its closing full
  // stop. For a chain the words stay and the connections are cut. The tick deletes and switches
  // auto-learn off as well, and a read-only store is refused before any question.
  struct Row {
    const char* name;
    int answer;
    bool tick, readOnly;
    const char16_t* suggestion;
    bool wordGone, chainCut, off;
  } rows[] = {
      {"one word", 6, false, false, u"extraordinarily.", true, false, false},
      {"a completion without its delimiter", 6, false, false, u"extraordinarily", true, false, false},
      {"a chain", 6, false, false, u"quick brown fox jumps.", false, true, false},
      {"no", 7, false, false, u"quick brown fox jumps.", false, false, false},
      {"switched off", 6, true, false, u"extraordinarily.", true, false, true},
      {"read-only store", 6, false, true, u"quick brown fox jumps.", false, false, false},
  };
  for (const Row& r : rows) {
    LearnWorld w;
    // Each round learns the chain and the long word, which makes both available to every row.
    for (int i = 0; i < 2; ++i) {
      w.world.Type(kSentence);
      w.world.Type(u"Thanks extraordinarily. ");
    }
    w.learnHost.answer = r.answer;
    w.learnHost.tick = r.tick;
    w.Engine().SetReadOnly(r.readOnly);
    bool handled = false;
    w.controller.SuggestionDelete(r.suggestion, true, handled);
    EXPECT_EQ(handled, !r.readOnly) << r.name;
    EXPECT_EQ(w.learnHost.asked, r.readOnly ? 0 : 1) << r.name;
    int32_t index = 0;
    EXPECT_EQ(!w.Engine().FindWord(u"extraordinarily.", index), r.wordGone) << r.name;
    // The word must still be there in each row, and the index must be valid before WordAt uses it;
    // index has just been through a search that may have failed.
    ASSERT_TRUE(w.Engine().FindWord(u"quick ", index));
    EXPECT_EQ(w.Engine().WordAt(index).Connections.empty(), r.chainCut) << r.name;
    EXPECT_EQ(!w.Engine().Active(), r.off) << r.name;
    EXPECT_EQ(w.learnHost.toldOff, r.off ? 1 : 0) << r.name;
    // The own window comes forward for the question and the target gets the focus back afterwards,
    // also when the answer was "no". Without a question neither moves.
    EXPECT_EQ(w.learnHost.fronts,
              r.readOnly ? std::vector<std::string>{} : (std::vector<std::string>{"own", "target"}))
        << r.name;
  }
  LearnWorld w;
  bool handled = false;
  // With false as the second argument the deletion is left unhandled, though the engine is
  // writable.
  w.controller.SuggestionDelete(u"anything ", false, handled);
  EXPECT_FALSE(handled);
}

TEST(AutoLearn, SuggestionsAfterAnOutputContinueTheSentence) {
  LearnWorld w;
  const std::u16string sentence = u"The quick brown fox jumps over the lazy dog. ";
  w.world.Type(sentence);
  w.world.Type(sentence);
  w.world.Type(u"The ");
  w.CloseMenu();
  w.world.Type(u"quick ");
  w.CloseMenu();
  // Set by hand to show that the call after the output throws an old prefix away. Left in place,
  // it would make the next click send backspaces for letters nobody typed.
  w.world.monitor.SetSuggestionPrefix(u"leftover");
  // The output typed "brown " into the target: the monitor's buffer and the
  // engine have it.
  w.Engine().AddWord(u"brown ", 1);
  // Both places must be fed: the engine chooses by its open sentence and the monitor by its
  // buffer.
  w.world.Buffer()->InsertAtCaret(u"brown ");
  // Typing has already opened menus, so the checks below count from here.
  const int before = w.learnHost.menus;
  w.controller.ShowSuggestionsAfterOutput();
  EXPECT_EQ(w.learnHost.menus, before + 1);
  EXPECT_EQ(w.Shown(), std::vector<std::string>{"fox jumps over the lazy dog."});
  EXPECT_EQ(w.world.monitor.SuggestionPrefix(), u"");
  EXPECT_EQ(w.controller.NoSuggestionCount, 0);
  // Nothing follows the end of the sentence: the counter rises.
  w.CloseMenu();
  // Walks to the last word without the blank behind it, so the sentence is still open when
  // suggestions are asked for and there is simply nothing left to offer.
  for (const char16_t* word : {u"fox ", u"jumps ", u"over ", u"the ", u"lazy ", u"dog."}) {
    w.Engine().AddWord(word, 1);
    w.world.Buffer()->InsertAtCaret(word);
  }
  w.controller.ShowSuggestionsAfterOutput();
  EXPECT_EQ(w.controller.NoSuggestionCount, 1);
  // The failed search raised the counter but opened no menu.
  EXPECT_EQ(w.learnHost.menus, before + 1);
}

TEST(AutoLearn, EndingTheSentenceOfABufferMovesItsLearnStart) {
  LearnWorld w;
  AutoWordRec buffer;
  buffer.Text = u"some text";
  buffer.CaretPos = 4;
  buffer.Edited = true;
  // Gives the engine an open sentence, so that its being empty afterwards proves something.
  w.Engine().AddWord(u"words ", 1);
  w.controller.FinishLearnSentence(buffer, false);
  // Learning goes on behind the caret: CaretPos 4 gives a start of 5, so the text before it is not
  // learned a second time.
  EXPECT_EQ(buffer.LearnStart, 5);
  EXPECT_FALSE(buffer.Edited);
  EXPECT_TRUE(w.Engine().SentenceTexts().empty());
  EXPECT_EQ(w.learnHost.clears, 1) << "the closed menu loses its entries";
  w.world.host.menuOpen = true;
  w.controller.FinishLearnSentence(buffer, true);
  // While the menu is open its entries are kept, as the user can still choose one of them; the
  // count stays at 1.
  EXPECT_EQ(w.learnHost.clears, 1);
}

TEST(AutoLearn, ALearningRunLearnsEverySentenceWithAWeightOfAtLeastThreeAndWritesTheStore) {
  LearnWorld w;
  std::vector<size_t> shown;
  // The first weight, 1, is raised to 3 and the second, 7, is kept. The callback gets the index of
  // each sentence in turn.
  w.controller.RunLearning({{u"Collected sentences are learned.", 1}, {u"The common one comes often", 7}},
                           [&](size_t i) { shown.push_back(i); });
  EXPECT_EQ(shown, (std::vector<size_t>{0, 1}));
  // Gives -1 for an unknown word, so a missing word cannot be mistaken for one with a low count.
  auto count = [&](const char16_t* word) {
    int32_t index = 0;
    return w.Engine().FindWord(word, index) ? w.Engine().WordAt(index).Count : -1;
  };
  EXPECT_EQ(count(u"Collected "), 3);
  // The sentence had no delimiter at its end, yet its last word is learned as "often ", with a
  // blank.
  EXPECT_EQ(count(u"often "), 7);
  EXPECT_TRUE(WideFileExists(w.dir.File(u"words.pal")));
  // After the run has written the file, nothing is left to save.
  EXPECT_FALSE(w.Engine().Modified());
  // Each learned sentence is offered to the auto-learn list.
  EXPECT_NE(std::find(w.learnHost.learned.begin(), w.learnHost.learned.end(), "Collected sentences are learned."),
            w.learnHost.learned.end());
  EXPECT_NE(std::find(w.learnHost.learned.begin(), w.learnHost.learned.end(), "The common one comes often "),
            w.learnHost.learned.end());
}

// The word list dialog's rules over the real dictionary.
TEST(AutoLearnWordList, FindSelectsTheFirstWordBeginningWithTheTextInLowerCase) {
  LearnWorld w;
  w.world.Type(u"Zebra zone zoo. ");
  TRemWordsModel model(w.controller);
  model.Load();
  std::vector<std::string> words;
  for (const TListedWord& word : model.Words()) words.push_back(WideStringToUTF8(word.Text));
  // Turns the index from Find into the word listed there; a negative index means that nothing
  // begins with the text.
  auto found = [&](const char16_t* text) {
    const int32_t i = model.Find(text);
    return i < 0 ? std::string("none") : words[size_t(i)];
  };
  // The comparison ignores case on both sides: "z" finds "Zebra " and "ZO" finds "zone ". Blocking
  // needs no match, as "zoos" shows, but it is refused for the texts of one and two letters, which
  // would be too short a rule.
  struct Row {
    const char16_t* text;
    std::string word;
    bool blockable;
  } rows[] = {
      {u"z", "Zebra ", false}, {u"ZO", "zone ", false}, {u"zoo", "zoo.", true},
      {u"zoos", "none", true}, {u"", "none", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(found(r.text), r.word) << WideStringToUTF8(r.text);
    EXPECT_EQ(model.BlockEnabled(r.text), r.blockable) << WideStringToUTF8(r.text);
  }
  // The count takes the place of %d. When the dictionary is empty the whole part in brackets falls
  // away and just the colon is left.
  EXPECT_EQ(WideStringToUTF8(model.DictionaryCaption(u"Dictionary", u" (%d words):")), "Dictionary (3 words):");
  model.ClearDictionary();
  EXPECT_EQ(w.Engine().WordCount(), 0);
  EXPECT_EQ(WideStringToUTF8(model.DictionaryCaption(u"Dictionary", u" (%d words):")), "Dictionary:");
}

TEST(AutoLearnWordList, BlockingTakesTheWordOrTheTypedText) {
  // With select set, Find gives the index to block; otherwise the index is -1 and the typed text
  // counts. "qu*" takes the words that begin so, and "wolf" is noted as a rule although no word
  // leaves.
  struct Row {
    const char* name;
    const char16_t* find;
    bool select;
    std::vector<std::string> blocked;
    // The words that leave the dictionary.
    std::set<std::string> gone;
  } rows[] = {
      // Every form of the word leaves with it.
      {"a selected word", u"fox", true, {"fox"}, {"fox ", "fox."}},
      {"a typed rule for the words that begin so", u"qu*", false, {"qu*"}, {"quick ", "quiet "}},
      {"a typed word that is not learned", u"wolf", false, {"wolf"}, {}},
      {"nothing selected and nothing typed", u"", false, {}, {}},
  };
  for (const Row& r : rows) {
    LearnWorld w;
    // The second sentence brings "fox." beside "fox " and "quiet " beside "quick ", so that a word
    // has two forms and the rule two matches.
    for (int i = 0; i < 2; ++i) w.world.Type(u"The quick brown fox jumps. A quiet day for a fox. ");
    std::vector<std::string> before;
    for (int32_t i = 0; i < w.Engine().WordCount(); ++i) before.push_back(WideStringToUTF8(w.Engine().WordAt(i).Word));
    // Makes sure the words were learned in the first place; otherwise their absence later would
    // prove nothing.
    for (const std::string& word : r.gone) ASSERT_NE(std::find(before.begin(), before.end(), word), before.end()) << word;
    TRemWordsModel model(w.controller);
    model.Load();
    // Block reports whether anything was blocked, so with no selection and no text it must return
    // false.
    EXPECT_EQ(model.Block(r.select ? model.Find(r.find) : -1, r.find), !r.blocked.empty()) << r.name;
    std::vector<std::string> blocked, left, listed, expected;
    for (const std::u16string& b : model.Blocked()) blocked.push_back(WideStringToUTF8(b));
    for (int32_t i = 0; i < w.Engine().WordCount(); ++i) left.push_back(WideStringToUTF8(w.Engine().WordAt(i).Word));
    for (const TListedWord& word : model.Words()) listed.push_back(WideStringToUTF8(word.Text));
    // Built in the order of before, so the comparisons check that the remaining words keep their
    // order, both in the engine and in the model's list.
    for (const std::string& word : before)
      if (!r.gone.count(word)) expected.push_back(word);
    EXPECT_EQ(blocked, r.blocked) << r.name;
    EXPECT_EQ(left, expected) << r.name;
    EXPECT_EQ(listed, expected) << r.name;
  }
}

TEST(AutoLearnWordList, ABlockedWordIsNeverOfferedAgainAlsoAfterARestart) {
  testing_support::TempFolder dir;
  const std::u16string path = dir.File(u"words.pal");
  TAutoLearnSettings kept;
  {
    LearnWorld w;
    // Moves the store out of the world's own folder, which goes away with it, into the outer one
    // that both worlds can reach.
    w.controller.CreateEngine(path);
    w.world.Type(kSentence);
    w.world.Type(kSentence);
    w.world.Type(u"The ");
    ASSERT_EQ(w.Shown(), std::vector<std::string>{"quick brown fox jumps."});
    w.CloseMenu();
    // Ends the sentence begun with "The ", so the typing further down starts a fresh one.
    w.world.Type(u". ");
    TRemWordsModel model(w.controller);
    // The model starts from the lines already blocked. They are handed back as a whole later, so
    // lines not loaded here would be lost.
    model.SetBlockedLines(w.controller.BlockedWordLines());
    model.Load();
    ASSERT_TRUE(model.Block(model.Find(u"fox"), u"fox"));
    // "Close" hands the blocked words back.
    w.controller.SetBlockedWordLines(model.BlockedLines());
    // The blocked words travel in the settings and not in the store, so they are carried over to
    // the second world separately.
    kept = w.controller.CurrentSettings();
    EXPECT_EQ(kept.IgnoreList, u"fox");
    // Typed again, the word is not learned, and no suggestion holds it.
    for (int i = 0; i < 3; ++i) w.world.Type(kSentence);
    int32_t index = 0;
    EXPECT_FALSE(w.Engine().FindWord(u"fox ", index));
    // Shown() would otherwise still return the suggestion from before the blocking, which holds
    // "fox", if no new menu appears.
    w.learnHost.entries.clear();
    w.world.Type(u"The ");
    for (const std::string& shown : w.Shown()) EXPECT_EQ(shown.find("fox"), std::string::npos) << shown;
    w.CloseMenu();
  }  // shutdown writes the store
  LearnWorld w;
  w.controller.CreateEngine(path);
  // Stands before LoadStore, as at a start: the ignore list is in force by the time the learned
  // words come in.
  w.controller.ApplySettings(kept);
  w.controller.LoadStore(0, 0);
  EXPECT_EQ(w.controller.BlockedWordLines(), u"fox");
  for (int i = 0; i < 3; ++i) w.world.Type(kSentence);
  for (int32_t i = 0; i < w.Engine().WordCount(); ++i)
    EXPECT_EQ(w.Engine().WordAt(i).Word.find(u"fox"), std::u16string::npos);
  w.world.Type(u"The ");
  for (const std::string& shown : w.Shown()) EXPECT_EQ(shown.find("fox"), std::string::npos) << shown;
}

// A text collected into sentences (each with a blank after its end) and
// learned by a learning run: one of its sentences is offered when its
// first word starts a sentence.
TEST(AutoLearn, ASentenceOfALearnedTextIsOfferedFromItsFirstWord) {
  LearnWorld w;
  std::u16string text = u"Yesterday the caf\u00e9 served cr\u00e8me br\u00fbl\u00e9e to everyone.\r\n";
  // The running number makes each of the 199 sentences different, so none is merged with another
  // and counted twice.
  for (int i = 1; i < 200; ++i)
    text += u"Order " + Widen(std::to_string(i)) + u" leaves the warehouse on day " + Widen(std::to_string(i % 7 + 1)) +
            u". ";
  learn::TSentenceCollection collected;
  collected.AllowOneWord = true;
  // Uses the engine's own delimiters, so that the collection cuts the text where the engine would
  // end a sentence.
  ASSERT_TRUE(collected.Collect(text, w.Engine().Delimiters()));
  collected.Filter(15, 1);
  std::vector<TLearnSentence> sentences;
  for (const learn::TCollectedSentence* s : collected.ShownSentences()) sentences.push_back({s->Text, s->Count});
  // One sentence about yesterday and 199 orders: the filter has dropped none of them.
  ASSERT_EQ(sentences.size(), 200u);
  // The empty callback is allowed; the run then reports no progress.
  w.controller.RunLearning(sentences, {});
  w.world.Type(u"Yesterday ");
  // The literal is split before the last "e" because a hex escape takes in as many hex digits as
  // follow, and "e" is one.
  EXPECT_EQ(w.Shown(), std::vector<std::string>{"the caf\xC3\xA9 served cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e to everyone."});
}

// The auto-learn tool bar as the controller feeds it.
class RecordingView final : public IAutoLearnView {
 public:
  // Goes into the common list of calls, so the test can check how additions, debug lines and
  // history follow one another.
  void WordAdded(const std::u16string& entry, int32_t index) override {
    calls.push_back("word " + std::to_string(index) + " " + WideStringToUTF8(entry));
  }
  void WordDeleted(int32_t index) override { calls.push_back("deleted " + std::to_string(index)); }
  void WordsCleared() override { calls.push_back("cleared"); }
  // Overwrites the last value and is not put on the list, as the sentence changes again and again
  // while it is typed.
  void SentenceChanged(const std::u16string& sentence) override { sentence_ = WideStringToUTF8(sentence); }
  void SentenceEnded(const std::u16string& sentence) override {
    calls.push_back("history " + WideStringToUTF8(sentence));
  }
  void DebugLine(const std::u16string& line) override { calls.push_back("debug " + WideStringToUTF8(line)); }
  void TextChanged(const std::u16string& text) override { text_ = WideStringToUTF8(text); }
  // The order is declined first, then nothing found: "3/9" means three declined menus.
  void CountersChanged(int32_t declined, int32_t nothingFound) override {
    counters = std::to_string(declined) + "/" + std::to_string(nothingFound);
  }
  void SettingsChanged(int32_t level, bool insideWords, int32_t maxSuggestCount) override {
    settings = std::to_string(level) + (insideWords ? " inside " : " whole ") + std::to_string(maxSuggestCount);
  }
  std::vector<std::string> calls;
  std::string sentence_, text_, counters, settings;
};

TEST(AutoLearn, TheToolBarFollowsTheEngine) {
  LearnWorld w;
  RecordingView view;
  w.controller.SetView(&view);
  // Setting the view is enough to fill it: settings and counters arrive before anything is typed.
  EXPECT_EQ(view.settings, "1 inside 5");
  EXPECT_EQ(view.counters, "0/0");
  w.world.Type(u"Green tea ");
  EXPECT_EQ(view.sentence_, "Green tea ");
  // The index is the word's place in the sorted list at that moment, with case ignored: "Green "
  // goes to 0, "tea " behind it to 1, and "cools." in front of both to 0 again.
  w.world.Type(u"cools. ");
  // New words reach the list (with their details) and the debug view when
  // the sentence ends; the sentence goes to the history.
  EXPECT_EQ(view.calls, (std::vector<std::string>{
                            "word 0 Green           (1)[0]", "debug Learned word: Green ",
                            "word 1 tea             (1)[0]", "debug Learned word: tea ",
                            "word 0 cools.          (1)[0]", "debug Learned word: cools.",
                            "history Green tea cools.",
                        }));
  // The text keeps the blank that ended the sentence, while the history entry is written without
  // it.
  EXPECT_EQ(view.text_, "Green tea cools. ");
  view.calls.clear();
  w.controller.SetPrecision(4);
  w.controller.SetInsideWords(false);
  w.controller.ChangeMaxSuggestCount(7);
  EXPECT_EQ(view.settings, "4 whole 7");
  w.controller.SetDeclinedCount(3);
  w.controller.SetNoSuggestionCount(9);
  EXPECT_EQ(view.counters, "3/9");
  // The list now reads "cools.", "Green ", "tea ", so index 1 is "Green ". The view is given the
  // same index to take out its own line.
  w.controller.DeleteLearnedWord(1);
  w.controller.ClearDictionary();
  EXPECT_EQ(view.calls, (std::vector<std::string>{"deleted 1", "cleared"}));
  // A lone carriage return counts as a break, and a text without a break comes back whole.
  EXPECT_EQ(TextAfterLastBreak(u"first line\rsecond"), u"second");
  EXPECT_EQ(TextAfterLastBreak(u"one line"), u"one line");
  // A null view detaches the tool bar. Typing goes on being learned, but the controller may no
  // longer touch the view.
  w.controller.SetView(nullptr);
  view.calls.clear();
  w.world.Type(u"More text ");
  EXPECT_EQ(view.sentence_, "") << "no view, nothing shown";
  EXPECT_TRUE(view.calls.empty());
}

// The monitor is handed the verdicts on every change of the sentence, and
// sorts them into its lists by code.
TEST(AutoLearn, TheMonitorSeesTheVerdictsOfEverySentenceChange) {
  struct Monitor final : IAutoLearnMonitor {
    void ShowVerdicts(const learn::TVerdictList& verdicts) override {
      ++shown;
      // Keeps a copy, so the verdicts can be compared after the call has returned.
      last = verdicts;
    }
    int shown = 0;
    learn::TVerdictList last;
  } monitor;
  LearnWorld w;
  w.world.Type(kSentence);
  // Attached after the sentence is learned, so the calls counted come from the new sentence.
  w.controller.SetMonitor(&monitor);
  w.world.Type(u"The ");
  EXPECT_GT(monitor.shown, 0);
  // The verdicts of the sentence as it stands.
  learn::TVerdictList now;
  w.Engine().GetVerdicts(now);
  ASSERT_FALSE(now.empty());
  // The loop uses one index for both lists, so it must not run when the sizes differ.
  ASSERT_EQ(monitor.last.size(), now.size());
  for (size_t i = 0; i < now.size(); ++i) {
    EXPECT_EQ(monitor.last[i].Text, now[i].Text);
    EXPECT_EQ(monitor.last[i].Code, now[i].Code);
  }
  // Remembers the count, to show that a detached monitor gets no further call while the sentence
  // still changes.
  const int before = monitor.shown;
  w.controller.SetMonitor(nullptr);
  w.world.Type(u"quick ");
  EXPECT_EQ(monitor.shown, before);
  // Codes 1 to 3 share list 1, code 4 has list 2, code 5 goes to list 0, and codes 6 and 7 share
  // list 3. Code 0 belongs to no list and gives -1.
  struct Row {
    int32_t code;
    int list;
  } rows[] = {{0, -1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 0}, {6, 3}, {7, 3}};
  for (const Row& r : rows) EXPECT_EQ(VerdictList(r.code), r.list) << r.code;
}

TEST(AutoLearn, TheStoreIsLoadedAtStartAgedAfterADayAndWrittenAtShutdown) {
  // A TDateTime counts days, with the time of day as the fraction, so taking 1.0 away means
  // exactly one day earlier.
  const TDateTime now = 45000.5;
  struct Row {
    TDateTime compareDate;
    int32_t age;
  } rows[] = {{0, 0}, {now - 0.9, 0}, {now - 1.0, 1}, {now - 30, 1}};
  // A date of 0 ages nothing, and neither does 0.9 of a day. From a full day on the words age by
  // one step, and by one step only, even after 30 days.
  for (const Row& r : rows) {
    testing_support::TempFolder dir;
    const std::u16string path = dir.File(u"words.pal");
    {
      LearnWorld w;
      w.controller.CreateEngine(path);
      w.world.Type(kSentence);
    }  // shutdown writes the store
    LearnWorld w;
    w.controller.CreateEngine(path);
    // A leftover value, to show that loading the store starts the count of declined menus at 0.
    w.controller.DeclinedCount = 3;
    w.controller.LoadStore(r.compareDate, now);
    EXPECT_EQ(w.controller.DeclinedCount, 0);
    ASSERT_EQ(w.Engine().WordCount(), 5);
    EXPECT_EQ(w.Engine().WordAt(0).Age, r.age) << r.compareDate;
    // Ageing changes the store, so it has to be written again; a plain load leaves it unmodified.
    EXPECT_EQ(w.Engine().Modified(), r.age == 1) << r.compareDate;
  }
}

TEST(AutoLearn, AStoreThatCannotBeReadIsReported) {
  LearnWorld w;
  {
    // The block closes the stream before LoadStore opens the same file.
    TUniFileStream out(w.dir.File(u"words.pal"), fmCreate);
    out.WriteBuffer("PK garbage", 10);
  }
  w.controller.LoadStore(0, 0);
  ASSERT_EQ(w.learnHost.problems.size(), 1u);
  // The report must say what went wrong and also name the ".damaged" file, so the user knows where
  // to look for the old words.
  EXPECT_NE(w.learnHost.problems[0].find("could not be read"), std::string::npos) << w.learnHost.problems[0];
  EXPECT_NE(w.learnHost.problems[0].find("words.pal.damaged"), std::string::npos) << w.learnHost.problems[0];
}

TEST(AutoLearn, TheSettingsReachTheEngineAndComeBack) {
  LearnWorld w;
  TAutoLearnSettings s;
  s.Active = false;
  s.InsideWords = false;
  s.Precision = 4;
  s.WordsVsSentences = 2;
  s.UsageVsLength = 5;
  s.MaxSuggestCount = 7;
  s.MaxLife = 30;
  s.MaxSize = 500;
  s.DoNumbers = false;
  s.IgnoreList = u"abc*,def";
  s.AutoPrecision = false;
  s.SuggestionLength = 20;
  s.SingleContext = false;
  s.PopupDescLength = 64;
  s.AllowedApps = u"notepad.exe";
  s.DeclinedApps = u"calc.exe";
  s.LearnCorrections = true;
  s.SentenceDelimiters = u".!";
  w.controller.ApplySettings(s);
  const TAutoLearnSettings back = w.controller.CurrentSettings();
  EXPECT_EQ(back.Active, false);
  EXPECT_EQ(back.InsideWords, false);
  // The engine holds this setting the other way round, so inside words off has to appear there as
  // whole words on.
  EXPECT_TRUE(w.Engine().WholeWordsOnly());
  EXPECT_EQ(back.Precision, 4);
  EXPECT_EQ(back.WordsVsSentences, 2);
  EXPECT_EQ(back.UsageVsLength, 5);
  EXPECT_EQ(back.MaxSuggestCount, 7);
  EXPECT_EQ(back.MaxLife, 30);
  EXPECT_EQ(back.MaxSize, 500);
  EXPECT_EQ(back.DoNumbers, false);
  EXPECT_EQ(back.IgnoreList, u"abc*,def");
  EXPECT_EQ(back.AutoPrecision, false);
  EXPECT_EQ(back.SuggestionLength, 20);
  EXPECT_EQ(back.SingleContext, false);
  EXPECT_EQ(back.PopupDescLength, 64);
  EXPECT_EQ(back.AllowedApps, u"notepad.exe");
  EXPECT_EQ(back.DeclinedApps, u"calc.exe");
  EXPECT_EQ(back.LearnCorrections, true);
  EXPECT_EQ(back.SentenceDelimiters, u".!");
  // The engine's own defaults are the settings' defaults.
  LearnWorld fresh;
  // LearnWorld has already applied a default set of settings, so what comes back below has passed
  // through the engine once.
  const TAutoLearnSettings defaults;
  const TAutoLearnSettings engine = fresh.controller.CurrentSettings();
  EXPECT_EQ(engine.Precision, defaults.Precision);
  EXPECT_EQ(engine.WordsVsSentences, defaults.WordsVsSentences);
  EXPECT_EQ(engine.InsideWords, defaults.InsideWords);
}

TEST(AutoLearn, TheDiagnosticLogNeverHoldsTypedText) {
  LearnWorld w;
  const std::u16string logFile = w.dir.File(u"debug.txt");
  w.world.logger.SetLogFile(logFile);
  w.world.logger.SetEnabled(true);
  // The log and the controller each have a debug switch of their own; both are on, so that as much
  // as possible is written.
  w.world.log.SetDebug(true);
  w.controller.SetDebug(true);
  w.world.Type(u"Confidential words typed here. ");
  w.world.Type(u"Confidential words typed here. ");
  // Asks for suggestions after the sentence was learned twice, so the log also covers the search
  // and not just the learning.
  w.world.Type(u"Confidential ");
  std::ifstream in(NativePath(logFile), std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Proves that the learning side did write to this file. Without it, an empty log would pass the
  // next check.
  EXPECT_NE(log.find("Too short: "), std::string::npos) << log;
  // The first letter is left out, so the word is found whether it was logged with a capital or in
  // lower case.
  EXPECT_EQ(log.find("onfidential"), std::string::npos) << log;
}

}  // namespace
}  // namespace qym
