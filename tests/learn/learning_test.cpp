// Learning: pending words, counting, sentence ends, refused words,
// corrections and ageing.
#include <gtest/gtest.h>

#include "learn/autolearn_engine.h"
#include "learn_fixtures.h"

namespace qym::learn {
namespace {

using namespace learntest;

// Follows words from typing to storage and out again. Typed words join the running sentence, where
// known ones may be counted at once and new ones stay pending until the sentence ends; the tests
// read both the sentence and the dictionary between those steps. Taking a word back feeds the
// correction records, which have links, counts and ages of their own. The ageing tests set ages
// and counts by hand and then step the engine, so a test needs only a few steps to reach a limit.
TEST(Learning, AKnownWordAfterANewOneWaitsForTheSentenceEndAndIsThenConnectedToIt) {
  TAutoLearnEngine e;
  TypeSentence(e, u"the cat sat on the mat.");
  ASSERT_EQ(Find(e, u"sat ")->Count, 1);
  TypeWords(e, u"the dog sat ");
  // "the " stands twice in the first sentence, which makes 2, and typing it once more makes 3
  // before the new sentence has ended.
  EXPECT_EQ(Find(e, u"the ")->Count, 3) << "a known word before any new one is counted at once";
  EXPECT_EQ(Find(e, u"sat ")->Count, 1) << "after a pending word it waits";
  EXPECT_EQ(Find(e, u"dog "), nullptr);
  EXPECT_EQ(SentenceTexts(e), (std::vector<std::string>{"the ", "dog ", "sat "}));
  // Only "the " is held as a counted word; "dog " is pending and "sat " waits behind it, though
  // all three texts are kept.
  EXPECT_EQ(e.SentenceWords().size(), 1u);
  TypeWords(e, u"down today.");
  // The weight reaches the words that waited: "sat " goes from 1 to 1 + 3 = 4, and both
  // connections around "dog " start at 3.
  e.EndSentence(3);
  ASSERT_NE(Find(e, u"dog "), nullptr);
  EXPECT_EQ(Find(e, u"dog ")->Count, 3) << "created with the sentence's weight";
  EXPECT_EQ(Find(e, u"sat ")->Count, 4);
  EXPECT_EQ(WeightOf(e, u"the ", u"dog "), 3);
  EXPECT_EQ(WeightOf(e, u"dog ", u"sat "), 3);
  EXPECT_TRUE(Find(e, u"today.")->EndAt(Find(e, u"today.")->Index));
}

TEST(Learning, ASentenceShorterThanTheSuggestionLengthCommitsNothingAndRecordsNoEnd) {
  TAutoLearnEngine e;
  TypeSentence(e, u"hi there you.");  // 13 characters
  EXPECT_EQ(e.WordCount(), 0);
  TypeSentence(e, u"hi there you all.");  // 17
  EXPECT_EQ(e.WordCount(), 4);
  // Known words are counted as they are typed; the short sentence's new
  // word and its end are not learned.
  int sentenceEnds = 0;
  // The callback is set only now, so the ends of the two earlier sentences cannot enter the count.
  e.OnSentenceEnd = [&] { ++sentenceEnds; };
  TypeSentence(e, u"hi there.");
  EXPECT_EQ(Find(e, u"there."), nullptr);
  EXPECT_EQ(Find(e, u"hi ")->Count, 2);
  EXPECT_EQ(sentenceEnds, 0);
}

TEST(Learning, AWordCountGrowsOnlyWhileBelowThirty) {
  struct Row {
    int32_t count, weight, after;
  } rows[] = {{29, 3, 32}, {30, 3, 30}, {31, 1, 31}, {1, 1, 2}};
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    TypeSentence(e, u"counted words here.");
    // The count is set directly to stand just below, at or above the limit. The limit looks at the
    // count before adding, so 29 + 3 gives 32 while 30 stays 30.
    const_cast<TALWord*>(Find(e, u"counted "))->Count = r.count;
    e.AddWord(u"counted ", r.weight);
    EXPECT_EQ(Find(e, u"counted ")->Count, r.after) << r.count << " + " << r.weight;
  }
}

TEST(Learning, TheIgnoreListBlocksEqualWordsAndWithAStarEveryWordThatBeginsSo) {
  struct Row {
    const char16_t* list;
    const char16_t* word;
    bool ignored;
  } rows[] = {
      {u"abc*", u"abcdef ", true},  {u"abc*", u"abc.", true},    {u"abc*", u"ab ", false},
      {u"abc*", u"xabc ", false},   {u"abc*", u"Abcd ", false},  {u"abc", u"abc ", true},
      {u"abc", u"abc!", true},      {u"abc", u"abcd ", false},   {u"abc", u"ABC ", false},
      {u"\"abc  \"", u"abc ", true},  // trailing blanks of an entry do not count
      {u"one,two*", u"twofold ", true}, {u"one,two*", u"one ", true}, {u"one,two*", u"on ", false},
  };
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    // Entries are separated by commas and may be quoted. The word's own delimiter does not take
    // part in the comparison, so "abc" blocks both "abc " and "abc!", but case does.
    e.SetIgnoreList(r.list);
    EXPECT_EQ(e.IsIgnored(r.word), r.ignored) << WideStringToUTF8(r.list) << " / " << WideStringToUTF8(r.word);
  }
}

TEST(Learning, AnIgnoredWordOrANumberWithNumbersOffStartsTheSentenceAgain) {
  struct Row {
    const char16_t* words;
    bool doNumbers;
    size_t texts;
  } rows[] = {
      {u"one two secret three ", true, 1},  // after the ignored word only "three "
      {u"one two 42 three ", true, 4},
      {u"one two 42 three ", false, 1},
      {u"one two $1F three ", false, 1},
      {u"one two 4x2 three ", false, 4},
  };
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetIgnoreList(u"secret");
    e.SetDoNumbers(r.doNumbers);
    // The words are all new, so the number of texts shows where the sentence began again: a
    // refused "42" leaves only "three ". "$1F" is refused as a hexadecimal number, while "4x2" is
    // an ordinary word.
    TypeWords(e, r.words);
    EXPECT_EQ(e.SentenceTexts().size(), r.texts) << WideStringToUTF8(r.words);
  }
}

TEST(Learning, ANewWordJoinsTheSentenceOnlyWhenPendingWordsAreWanted) {
  TAutoLearnEngine e;
  TSuggestionList list;
  // The last argument decides whether a new word may join the sentence. The call succeeds either
  // way; only an empty word makes it return false.
  EXPECT_TRUE(e.GetNextWords(u"fresh ", list, false));
  EXPECT_TRUE(e.SentenceTexts().empty());
  EXPECT_TRUE(e.GetNextWords(u"fresh ", list, true));
  EXPECT_EQ(SentenceTexts(e), std::vector<std::string>{"fresh "});
  EXPECT_FALSE(e.GetNextWords(u"", list, true));
}

TEST(Learning, TakingAWordBackUncountsItAndKeepsItAsTheWrongHalfOfACorrection) {
  TAutoLearnEngine e;
  TypeSentence(e, u"we walked home slowly.");
  TypeWords(e, u"we walked ");
  ASSERT_EQ(Find(e, u"walked ")->Count, 2);
  // True keeps the removed word as a possible wrong half, and false clears whatever was kept. In
  // both cases the word leaves the sentence, and the count falls back from 2 to 1.
  e.RemoveLastWord(true);
  EXPECT_EQ(Find(e, u"walked ")->Count, 1);
  EXPECT_EQ(e.LastRemovedWord(), u"walked ");
  EXPECT_EQ(SentenceTexts(e), std::vector<std::string>{"we "});
  e.RemoveLastWord(false);
  EXPECT_EQ(e.LastRemovedWord(), u"");
  EXPECT_TRUE(e.SentenceTexts().empty());
  e.RemoveLastWord(true);  // nothing left: nothing happens
  EXPECT_EQ(e.LastRemovedWord(), u"");
}

// The user types a word, takes it back with Backspace and types another:
// the third time the same correction is seen, the main window accepts it
// and the link goes.
TEST(Learning, ACorrectionIsRecordedEachTimeAndGoesWhenAccepted) {
  TAutoLearnEngine e;
  e.SetLearnCorrections(true);
  std::vector<int32_t> seen;
  e.OnCorrection = [&](const std::u16string& wrong, const std::u16string& correct, bool& accept, int32_t count) {
    EXPECT_EQ(wrong, u"wnet");
    EXPECT_EQ(correct, u"went");
    seen.push_back(count);
    // The first sighting makes no call, so the counts seen are 2 and 3, and only the third is
    // accepted.
    accept = count > 2;
  };
  for (int time = 1; time <= 3; ++time) {
    TypeWords(e, u"I wnet ");
    e.RemoveLastWord(true);
    TypeWords(e, u"went ");
    // The sentence is dropped without being ended, so every round starts with the same state of
    // the sentence.
    e.ResetSentence();
    int32_t wrong = 0;
    // The records are looked up after typing because the first round creates them only then.
    ASSERT_TRUE(e.FindCorrection(u"wnet", wrong));
    int32_t correct = 0;
    ASSERT_TRUE(e.FindCorrection(u"went", correct));
    const TCorrectedWord& w = e.CorrectionAt(wrong);
    if (time < 3) {
      ASSERT_EQ(w.Links.size(), 1u);
      EXPECT_EQ(w.Links[0].Count, time);
      EXPECT_EQ(w.Links[0].Target, &e.CorrectionAt(correct));
    } else {
      // Accepting removes the link alone; both records can still be found.
      EXPECT_TRUE(w.Links.empty());
    }
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(e.LastRemovedWord(), u"");
}

TEST(Learning, NoCorrectionIsRecordedWhenTheWordsAreEqualIgnoredNumbersOrOff) {
  struct Row {
    const char16_t* wrong;
    const char16_t* correct;
    bool on;
    int32_t records;
  } rows[] = {
      {u"wnet ", u"went ", true, 2},  {u"wnet ", u"went ", false, 0}, {u"went ", u"went.", true, 0},
      {u"secret ", u"went ", true, 0}, {u"12 ", u"13 ", true, 2},
  };
  // One correction makes two records, one for each word. "went " and "went." differ only in their
  // delimiter and so make none.
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetLearnCorrections(r.on);
    e.SetIgnoreList(u"secret");
    TypeWords(e, r.wrong);
    e.RemoveLastWord(true);
    TypeWords(e, r.correct);
    EXPECT_EQ(e.CorrectionCount(), r.records) << WideStringToUTF8(r.wrong) << " -> " << WideStringToUTF8(r.correct);
  }
  TAutoLearnEngine e;
  e.SetLearnCorrections(true);
  e.SetDoNumbers(false);
  // The correct word comes first and the wrong one second, the reverse of the order in which they
  // are typed.
  e.AddCorrection(u"13 ", u"12 ");
  EXPECT_EQ(e.CorrectionCount(), 0);
}

TEST(Learning, AnEditedSentenceIsLearnedAgainAndItsChangedWordsAreCorrections) {
  TAutoLearnEngine e;
  e.SetLearnCorrections(true);
  TypeSentence(e, u"I went home early today.");
  TypeWords(e, u"I wnet home ");
  // The edited words are passed last first, as SplitWords returns them. "wnet " and "went " stand
  // at the same place in the two versions, which makes them a correction.
  e.SyncSentenceWords(SplitWords(u"I went home ", e.Delimiters()));
  EXPECT_EQ(SentenceTexts(e), (std::vector<std::string>{"I ", "went ", "home "}));
  // The first sentence taught all three words, so with the misspelling gone none of them is
  // pending any more.
  EXPECT_EQ(e.SentenceWords().size(), 3u);
  int32_t index = 0;
  ASSERT_TRUE(e.FindCorrection(u"wnet", index));
  ASSERT_EQ(e.CorrectionAt(index).Links.size(), 1u);
  EXPECT_EQ(e.CorrectionAt(index).Links[0].Target->Word, u"went");
}

TEST(Learning, AWordUnusedLongerThanItsLifeGoesAndContextsThroughItAreCut) {
  TAutoLearnEngine e;
  e.SetMaxLife(2);
  TypeSentence(e, u"a b c d e f g h.");
  TALWord* f = const_cast<TALWord*>(Find(e, u"f "));
  // Three steps cannot bring an age of -10 near the life of 2, so only "d ", put back to 0, can
  // run out. It survives two steps and goes at the third.
  for (int32_t i = 0; i < e.WordCount(); ++i) e.WordAt(i).Age = -10;  // all in use but one
  const_cast<TALWord*>(Find(e, u"d "))->Age = 0;
  e.AgeWords();
  e.AgeWords();
  ASSERT_NE(Find(e, u"d "), nullptr) << "still within its life";
  e.AgeWords();
  EXPECT_EQ(Find(e, u"d "), nullptr);
  EXPECT_EQ(e.WordCount(), 7);
  // "f " remembered "e d c b a": cut after "e ".
  EXPECT_NE(f->BackGroups[0][0], nullptr);
  for (size_t d = 1; d < f->BackGroups.size(); ++d) EXPECT_EQ(f->BackGroups[d][0], nullptr) << d;
  // The gap is not bridged: "c " loses its only connection and gains none to "e ".
  EXPECT_EQ(WeightOf(e, u"c ", u"e "), 0);
  EXPECT_TRUE(Find(e, u"c ")->Connections.empty());
}

TEST(Learning, AgeingWeakensUnusedConnectionsAndCountsStepByStep) {
  TAutoLearnEngine e;
  TypeSentence(e, u"first second third.");
  TALWord* first = const_cast<TALWord*>(Find(e, u"first "));
  first->Connections[0].Weight = 3;
  first->Count = 5;
  std::vector<int32_t> weights;
  std::vector<int32_t> counts;
  // No life is set here, so the default must outlast six steps for the pointer to "first " to stay
  // valid.
  for (int step = 0; step < 6; ++step) {
    e.AgeWords();
    weights.push_back(first->Connections[0].Weight);
    counts.push_back(first->Count);
  }
  // The weight falls by 2 at the third step and the count by 2 at the fourth and fifth. Both stop
  // at 1, so ageing alone does not wear a word in use down to nothing.
  EXPECT_EQ(weights, (std::vector<int32_t>{3, 3, 1, 1, 1, 1}));
  EXPECT_EQ(counts, (std::vector<int32_t>{5, 5, 5, 3, 1, 1}));
  // Using the connection again makes it young.
  TypeWords(e, u"first second ");
  EXPECT_EQ(first->Connections[0].Age, 0);
  EXPECT_EQ(first->Age, 0);
}

TEST(Learning, AgeingCorrectionsRemovesOldRecordsWithTheLinksToThem) {
  TAutoLearnEngine e;
  e.SetLearnCorrections(true);
  e.SetMaxLife(1);
  // Recording the same pair twice adds no second link but raises the count of the one link to 2.
  e.AddCorrection(u"went", u"wnet");
  e.AddCorrection(u"went", u"wnet");
  int32_t index = 0;
  ASSERT_TRUE(e.FindCorrection(u"wnet", index));
  e.AgeCorrections();
  EXPECT_EQ(e.CorrectionCount(), 2);
  // "wnet" stays in use, "went" runs out of life and the link to it goes.
  ASSERT_TRUE(e.FindCorrection(u"wnet", index));
  // With a life of 1 both records survive the first step. The negative age keeps "wnet" through
  // the second, so that its link can be seen to go with "went".
  const_cast<TCorrectedWord&>(e.CorrectionAt(index)).Age = -5;
  ASSERT_EQ(e.CorrectionAt(index).Links.size(), 1u);
  EXPECT_EQ(e.CorrectionAt(index).Links[0].Count, 2);
  e.AgeCorrections();
  ASSERT_EQ(e.CorrectionCount(), 1);
  EXPECT_EQ(e.CorrectionAt(0).Word, u"wnet");
  EXPECT_TRUE(e.CorrectionAt(0).Links.empty());
  EXPECT_TRUE(e.Modified());
}

}  // namespace
}  // namespace qym::learn
