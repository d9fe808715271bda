// The engine's dictionary: its settings and the parameters they derive,
// words, connections, maintenance and the program filter.
#include <gtest/gtest.h>

#include "learn/autolearn_engine.h"
#include "learn_fixtures.h"

namespace qym::learn {
namespace {

using namespace learntest;

// Drives the engine through its public calls and reads back what it stored. The settings tests run
// tables of rows against a fresh engine each, so no row inherits a setting from the one before.
// The word tests fill the dictionary by typing whole sentences or by adding entries directly, then
// look words up by their exact text, delimiter included. Several of them keep pointers to words
// while others are deleted, and so rely on the remaining words staying at their addresses.
TEST(Dictionary, TheLevelDerivesTheWalksParameters) {
  struct Row {
    int32_t level, variance, depth, chain, completion, sentence, context;
  } rows[] = {
      {1, 10, 7, 21, 3, 1, 1},  {2, 9, 8, 22, 3, 1, 2},   {3, 8, 9, 23, 3, 1, 2},  {4, 7, 10, 24, 3, 1, 2},
      {5, 6, 11, 25, 3, 2, 3},  {6, 5, 12, 26, 3, 2, 3},  {7, 6, 13, 27, 4, 2, 3}, {8, 6, 14, 28, 4, 2, 3},
      {9, 6, 15, 29, 5, 2, 3},  {10, 6, 16, 30, 5, 3, 5},
  };
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetLevel(r.level);
    EXPECT_EQ(e.MaxVariance(), r.variance) << "level " << r.level;
    EXPECT_EQ(e.MaxContextDepth(), r.depth) << "level " << r.level;
    EXPECT_EQ(e.MaxChainWords(), r.chain) << "level " << r.level;
    EXPECT_EQ(e.MinCompletionLength(), r.completion) << "level " << r.level;
    EXPECT_EQ(e.MinSentenceWords(), r.sentence) << "level " << r.level;
    EXPECT_EQ(e.MinContextMatch(), r.context) << "level " << r.level;
  }
  // More suggestions than the level's variance allow raise it.
  TAutoLearnEngine e;
  // Level 9 alone gives a variance of 6, so the 9 read back can only come from the suggestion
  // count of 8.
  e.SetLevel(9);
  e.SetMaxSuggestCount(8);
  EXPECT_EQ(e.MaxVariance(), 9);
}

TEST(Dictionary, TheModeSetsItsThreeSwitches) {
  struct Row {
    int32_t mode;
    bool singleWords, offerWords, needEnd;
  } rows[] = {{1, true, true, false}, {2, false, true, false}, {3, false, true, true}, {4, false, false, true}};
  // Single words belong to mode 1 alone, mode 4 alone stops offering words, and modes 3 and 4 both
  // need a sentence end.
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetMode(r.mode);
    EXPECT_EQ(e.SingleWordsOnly(), r.singleWords) << r.mode;
    EXPECT_EQ(e.OfferWords(), r.offerWords) << r.mode;
    EXPECT_EQ(e.NeedSentenceEnd(), r.needEnd) << r.mode;
  }
}

TEST(Dictionary, SettersIgnoreValuesOutsideTheirRange) {
  TAutoLearnEngine e;
  struct Row {
    const char* name;
    // Member pointers let one loop drive unrelated settings, which works because these setters and
    // getters share one signature.
    void (TAutoLearnEngine::*set)(int32_t);
    int32_t (TAutoLearnEngine::*get)() const;
    int32_t refused, accepted;
  } rows[] = {
      {"level 0", &TAutoLearnEngine::SetLevel, &TAutoLearnEngine::Level, 0, 10},
      {"level 11", &TAutoLearnEngine::SetLevel, &TAutoLearnEngine::Level, 11, 2},
      {"mode 5", &TAutoLearnEngine::SetMode, &TAutoLearnEngine::Mode, 5, 1},
      {"variant 6", &TAutoLearnEngine::SetScoreVariant, &TAutoLearnEngine::ScoreVariant, 6, 5},
      {"suggestions 0", &TAutoLearnEngine::SetMaxSuggestCount, &TAutoLearnEngine::MaxSuggestCount, 0, 1},
      {"life 400", &TAutoLearnEngine::SetMaxLife, &TAutoLearnEngine::MaxLife, 400, 0},
      {"life -1", &TAutoLearnEngine::SetMaxLife, &TAutoLearnEngine::MaxLife, -1, 365},
      {"size 0", &TAutoLearnEngine::SetMaxSize, &TAutoLearnEngine::MaxSize, 0, 7},
  };
  for (const Row& r : rows) {
    // The value is read from the engine rather than written into the table, so the rows hold
    // whatever the defaults are. Setting an accepted value afterwards shows that the setter does
    // not simply refuse everything.
    const int32_t before = (e.*r.get)();
    (e.*r.set)(r.refused);
    EXPECT_EQ((e.*r.get)(), before) << r.name;
    (e.*r.set)(r.accepted);
    EXPECT_EQ((e.*r.get)(), r.accepted) << r.name;
  }
}

TEST(Dictionary, TheSameLettersBeforeABlankAndBeforeAFullStopAreTwoWords) {
  TAutoLearnEngine e;
  // The two sentences swap the places of "noon" and "home", so each is typed once before a blank
  // and once before a full stop.
  TypeSentence(e, u"we met at noon and went home.");
  TypeSentence(e, u"they came home at noon.");
  ASSERT_NE(Find(e, u"noon "), nullptr);
  ASSERT_NE(Find(e, u"noon."), nullptr);
  EXPECT_NE(Find(e, u"noon "), Find(e, u"noon."));
  // The list stays sorted with no two equal.
  for (int32_t i = 1; i < e.WordCount(); ++i) EXPECT_LT(CompareWords(e.WordAt(i - 1).Word, e.WordAt(i).Word), 0);
}

TEST(Dictionary, AConnectionGrowsWhileBelowFortyAndMayEndAboveIt) {
  TAutoLearnEngine e;
  // Adding "b " right after "a " already connects the two, which is why one connection is expected
  // below before Connect is called.
  ASSERT_TRUE(e.AddWordEntry(u"a ", 0, 1));
  ASSERT_TRUE(e.AddWordEntry(u"b ", 1, 1));
  e.ResetSentence();
  TALWord& a = e.WordAt(0);
  TALWord& b = e.WordAt(1);
  ASSERT_EQ(a.Connections.size(), 1u);
  // 39 is the last weight that still grows: 39 + 3 = 42 passes forty, and the second call then
  // leaves 42 alone. The age of 5 is set so that its return to 0 can be seen.
  a.Connections[0].Weight = 39;
  a.Connections[0].Age = 5;
  // The first argument is the word that follows and the second the word before it, whose list
  // holds the connection.
  e.Connect(b, &a, 3);
  EXPECT_EQ(a.Connections[0].Weight, 42);
  EXPECT_EQ(a.Connections[0].Age, 0);
  e.Connect(b, &a, 3);
  EXPECT_EQ(a.Connections[0].Weight, 42);
  e.Connect(a, nullptr, 3);  // nothing before the first word
  EXPECT_TRUE(b.Connections.empty());
}

TEST(Dictionary, NewWordsStopAtTheMaximumSizeWhileKnownOnesAreStillCounted) {
  TAutoLearnEngine e;
  e.SetMaxSize(3);
  // Only three of the five new words find room. The second sentence brings more new words to a
  // full dictionary, yet "one " is still counted once more.
  TypeSentence(e, u"one two three four five.");
  EXPECT_EQ(e.WordCount(), 3);
  const int32_t before = Find(e, u"one ")->Count;
  TypeSentence(e, u"one two three six seven.");
  EXPECT_EQ(e.WordCount(), 3);
  EXPECT_EQ(Find(e, u"one ")->Count, before + 1);
}

TEST(Dictionary, DeletingAWordCutsEveryContextThatRanThroughIt) {
  TAutoLearnEngine e;
  TypeSentence(e, u"a b c d e f g h.");
  // The pointers are fetched before the deletion because the checks afterwards read "f " and "b "
  // through them.
  TALWord* a = const_cast<TALWord*>(Find(e, u"a "));
  TALWord* b = const_cast<TALWord*>(Find(e, u"b "));
  TALWord* c = const_cast<TALWord*>(Find(e, u"c "));
  TALWord* f = const_cast<TALWord*>(Find(e, u"f "));
  ASSERT_TRUE(a && b && c && f);
  // "f " remembers "e d c b a" at distances 0 to 4.
  ASSERT_EQ(f->BackGroups.size(), 5u);
  ASSERT_EQ(f->BackGroups[2][0], c);
  e.DeleteWord(u"c ");
  EXPECT_EQ(Find(e, u"c "), nullptr);
  // Distance 2 held "c ": it and everything beyond it are gone.
  EXPECT_NE(f->BackGroups[1][0], nullptr);
  // A context is an unbroken run of preceding words. With "c " gone from distance 2, "b " and "a "
  // at distances 3 and 4 no longer join on to "f " and are emptied too.
  for (size_t d = 2; d < 5; ++d) EXPECT_EQ(f->BackGroups[d][0], nullptr) << d;
  EXPECT_TRUE(b->Connections.empty()) << "b's only connection went to c";
  EXPECT_TRUE(e.Modified());
}

TEST(Dictionary, DeletingAWordTheSentenceHoldsStartsTheSentenceAgain) {
  TAutoLearnEngine e;
  TypeSentence(e, u"the sentence that was typed.");
  TypeWords(e, u"the sentence ");
  ASSERT_EQ(e.SentenceWords().size(), 2u);
  // Both lists of the running sentence must be emptied, or learning would go on from a word that
  // no longer exists.
  e.DeleteWord(u"sentence ");
  EXPECT_TRUE(e.SentenceWords().empty());
  EXPECT_TRUE(e.SentenceTexts().empty());
  // Learning goes on without touching what was deleted.
  TypeWords(e, u"that was ");
  // "that " and "was " are known from the first sentence, so they count here at once; a new word
  // would show only among the texts.
  EXPECT_EQ(e.SentenceWords().size(), 2u);
}

TEST(Dictionary, RemovingAConnectionAndClearing) {
  TAutoLearnEngine e;
  TypeSentence(e, u"alpha beta gamma delta.");
  ASSERT_EQ(WeightOf(e, u"alpha ", u"beta "), 1);
  e.RemoveConnection(u"alpha ", u"beta ");
  EXPECT_EQ(WeightOf(e, u"alpha ", u"beta "), 0);
  EXPECT_EQ(WeightOf(e, u"beta ", u"gamma "), 1);
  // The flag is lowered first so that the final check sees the change made by Clear and not the
  // one left by typing.
  e.SetModified(false);
  e.Clear();
  EXPECT_EQ(e.WordCount(), 0);
  EXPECT_TRUE(e.Modified());
}

TEST(Dictionary, ListingWordsPlainAndDetailed) {
  TAutoLearnEngine e;
  TypeSentence(e, u"a longer sentence here.");
  TypeSentence(e, u"a longer sentence here.");
  TUniStringList plain;
  e.ListWords(plain, false);
  ASSERT_EQ(plain.Count(), 4);
  EXPECT_EQ(plain[0], u"a ");
  // The list's object slot carries the word's count as a plain integer, not a pointer to anything.
  // It is 2 because the sentence was typed twice.
  EXPECT_EQ(reinterpret_cast<intptr_t>(plain.GetObject(0)), 2);
  TUniStringList detailed;
  e.WordAt(0).Age = 4;
  e.ListWords(detailed, true);
  // The word is padded to 15 characters, here 2 of its own and 13 blanks, before the count in
  // parentheses and the age in brackets.
  EXPECT_EQ(detailed[0], u"a " + std::u16string(13, u' ') + u" (2)[4]");
  const TALWord& longWord = e.WordAt(e.WordCount() - 1);
  // At 22 characters this word is beyond the padded width, so it is neither cut nor padded: its
  // own blank and the separating one give the two blanks expected.
  e.WordAt(e.WordCount() - 1).Word = u"averyveryverylongword ";
  TUniStringList again;
  e.ListWords(again, true);
  EXPECT_EQ(again[again.Count() - 1], u"averyveryverylongword  (" + Widen(std::to_string(longWord.Count)) + u")[0]");
}

TEST(Dictionary, TheProgramFilterTakesWholeEntriesWithoutRegardToCase) {
  struct Row {
    const char16_t* allowed;
    const char16_t* declined;
    const char16_t* program;
    bool ok;
  } rows[] = {
      {u"", u"", u"notepad.exe", true},
      {u"", u"", u"", true},
      {u"NOTEPAD.EXE", u"", u"notepad.exe", true},
      {u"winword.exe|notepad.exe", u"", u"Notepad.exe", true},
      {u"winword.exe", u"", u"notepad.exe", false},
      // Whole entries, not any piece of the list's text.
      {u"notepad.exe|winword.exe", u"", u"pad", false},
      {u"notepad.exe|winword.exe", u"", u"exe|win", false},
      {u"", u"Notepad.exe", u"notepad.exe", false},
      {u"", u"winword.exe", u"notepad.exe", true},
      {u"notepad.exe", u"notepad.exe", u"notepad.exe", true},
  };
  // An empty allowed list leaves the decision to the declined list. A program named in both is
  // allowed, as the last row shows.
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetAllowedApps(r.allowed);
    e.SetDeclinedApps(r.declined);
    EXPECT_EQ(e.IsAppAllowed(r.program), r.ok)
        << WideStringToUTF8(r.allowed) << " / " << WideStringToUTF8(r.declined) << " / " << WideStringToUTF8(r.program);
  }
}

}  // namespace
}  // namespace qym::learn
