// Suggestions: the walk along learned sentences, the variance limit, the
// modes, scores, completions and the monitor's verdicts.
#include <gtest/gtest.h>

#include "learn/autolearn_engine.h"
#include "learn_fixtures.h"

namespace qym::learn {
namespace {

using namespace learntest;

// A word is stored with the space or full stop typed after it, so this makes five: "The ", "quick
// ", "brown ", "fox " and "jumps.". Once "The " is typed, four are left to offer, and the expected
// scores below come from those four.
constexpr char16_t kSentence[] = u"The quick brown fox jumps.";

TEST(Suggestions, ASentenceTypedTwiceIsOfferedWhenItsFirstWordStartsTheNextOne) {
  TAutoLearnEngine e;
  TypeSentence(e, kSentence);
  TSuggestionList after;
  TypeWords(e, u"The ", &after);
  EXPECT_TRUE(after.empty()) << "typed once: counts and weights of 1 offer nothing";
  // Drops the sentence begun by the lone "The ", so that the second full typing starts at a
  // sentence start and not behind another "The ".
  e.ResetSentence();
  TypeSentence(e, kSentence);  // the second time, begun above
  TypeWords(e, u"The ", &after);
  EXPECT_EQ(Texts(after), std::vector<std::string>{"quick brown fox jumps."});
  // Four offered words seen twice give a count sum of 8, and the four connections leading to them,
  // of weight 2 each, a weight sum of 8. The third argument is one less than the number of words
  // offered, 4 - 1 = 3. "The " itself adds to neither sum.
  EXPECT_EQ(after[0].Score, e.Score(8, 8, 3));
}

TEST(Suggestions, TheSameWordInsideAnotherSentenceOffersNothing) {
  TAutoLearnEngine e;
  for (int i = 0; i < 2; ++i) {
    TypeSentence(e, kSentence);
    TypeSentence(e, u"Yesterday we saw it all.");
  }
  TSuggestionList after;
  TypeWords(e, u"Yesterday The ", &after);
  EXPECT_TRUE(after.empty());
  // The control for the check above: at a sentence start the same word gets an answer, so the
  // silence came from its place behind "Yesterday ", not from a chain that was not learned.
  e.ResetSentence();
  TypeWords(e, u"The ", &after);
  EXPECT_FALSE(after.empty());
}

// "Start " followed by n different learned sentences: more accepted
// continuations than the variance allows give nothing at all.
TEST(Suggestions, MoreContinuationsThanTheVarianceAllowsGiveNothing) {
  struct Row {
    int continuations;
    bool offered;
  } rows[] = {{7, true}, {8, false}};
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetLevel(4);
    ASSERT_EQ(e.MaxVariance(), 7);
    LogLines log(e);
    for (int i = 0; i < r.continuations; ++i) {
      const std::u16string tail = Widen("w" + std::to_string(i));
      // The prefix is glued to the words, as in "Start w0alpha w0beta w0gamma.", so the chains
      // share nothing but "Start ". Typed once they would offer nothing anyway, and the limit
      // would not be tested.
      for (int twice = 0; twice < 2; ++twice) TypeSentence(e, u"Start " + tail + u"alpha " + tail + u"beta " + tail + u"gamma.");
    }
    TSuggestionList after;
    TypeWords(e, u"Start ", &after);
    EXPECT_EQ(!after.empty(), r.offered) << r.continuations;
    // Ties the empty answer to the limit: without the log line, a list left empty for another
    // reason would pass as well.
    EXPECT_EQ(log.CountStarting("Bad variance score: ") > 0, !r.offered) << r.continuations;
  }
}

// "report " goes on in two ways and never ended a sentence itself.
TEST(Suggestions, OnlyWithoutTheNeedOfASentenceEndIsAChainOfferedThatGoesOn) {
  struct Row {
    int32_t mode;
    bool partOffered;
  } rows[] = {{2, true}, {4, false}};
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetMode(r.mode);
    for (int i = 0; i < 2; ++i) {
      TypeSentence(e, u"Please send me the report today.");
      TypeSentence(e, u"Please send me the report by Friday.");
    }
    TSuggestionList after;
    TypeWords(e, u"Please ", &after);
    const std::vector<std::string> texts = Texts(after);
    auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_EQ(has("send me the report "), r.partOffered) << "mode " << r.mode;
    EXPECT_TRUE(has("send me the report today.")) << "mode " << r.mode;
    EXPECT_TRUE(has("send me the report by Friday.")) << "mode " << r.mode;
  }
}

TEST(Suggestions, AChainScoringNoMoreThanTheWeakestOfAFullListIsNotTaken) {
  struct Row {
    // The score of the list's first entry against the chain's: -1 puts it one below, 0 is a tie,
    // and a tie goes to the entry already there.
    int32_t weakest;
    bool taken;
  } rows[] = {{-1, true}, {0, false}, {1, false}};
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    LogLines log(e);
    TypeSentence(e, kSentence);
    TypeSentence(e, kSentence);
    const int32_t score = e.Score(8, 8, 3);
    TSuggestionList list;
    // Five entries in rising order make the list full. With -1 they run from score - 1 to score +
    // 3, and since the size must stay 5, the chain gets in only by pushing one out.
    for (int i = 0; i < 5; ++i) list.push_back({u"kept " + Widen(std::to_string(i)), score + r.weakest + i});
    e.GetNextWords(u"The ", list, true);
    ASSERT_EQ(list.size(), 5u);
    const bool taken = std::any_of(list.begin(), list.end(), [](const TSuggestion& s) { return s.Text == u"quick brown fox jumps."; });
    EXPECT_EQ(taken, r.taken) << r.weakest;
    EXPECT_EQ(log.CountStarting("Low score: "), r.taken ? 0u : 1u) << r.weakest;
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const TSuggestion& a, const TSuggestion& b) { return a.Score < b.Score; }));
  }
}

// A word learned in a sentence of its own, completed from its first
// letters with the whole dictionary as candidates.
TEST(Suggestions, ASingleCompletionWordIsTakenOnAnEqualScoreButNeverWhenSeenOnce) {
  // Here a tie goes to the new word, unlike for chains. In the last row the entries score -8 to -4
  // and the word 2, yet it is refused: a word seen once fails on its count, whatever its score.
  struct Row {
    int times;
    int32_t weakest;  // the full list's weakest score against the word's
    bool taken;
  } rows[] = {{2, 0, true}, {2, 1, false}, {1, -10, false}};
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    // Mode 4 completes only inside a sentence, and "matters." has closed the last one, so the
    // default would give nothing here.
    e.SetMode(2);
    e.SetSingleContext(false);
    for (int i = 0; i < r.times; ++i) TypeSentence(e, u"internationalization matters.");
    const int32_t score = 2 * r.times;
    TSuggestionList list;
    for (int i = 0; i < 5; ++i) list.push_back({u"kept " + Widen(std::to_string(i)), score + r.weakest + i});
    e.GetCompletions(u"inte", list);
    const bool taken =
        std::any_of(list.begin(), list.end(), [](const TSuggestion& s) { return s.Text == u"internationalization"; });
    EXPECT_EQ(taken, r.taken) << r.times << " / " << r.weakest;
    EXPECT_EQ(list.size(), 5u);
  }
}

TEST(Suggestions, ACompletionOfAPartialWordCarriesTheUsualContinuation) {
  TAutoLearnEngine e;
  TypeSentence(e, kSentence);
  TypeSentence(e, kSentence);
  TSuggestionList list;
  e.GetCompletions(u"qui", list);
  EXPECT_TRUE(list.empty()) << "mode 4 completes only inside a sentence";
  TypeWords(e, u"The ");
  e.GetCompletions(u"qu", list);
  EXPECT_TRUE(list.empty()) << "shorter than the fewest letters completed";
  e.GetCompletions(u"qui", list);
  EXPECT_EQ(Texts(list), std::vector<std::string>{"quick brown fox jumps."});
  // The engine adds to the list it is handed, so the earlier hit has to go before an empty list
  // can show what whole words only does.
  list.clear();
  e.SetWholeWordsOnly(true);
  e.GetCompletions(u"qui", list);
  EXPECT_TRUE(list.empty());
}

TEST(Suggestions, AOneWordSuggestionScoresItsCountAndWeightWhateverTheVariant) {
  for (int32_t variant = 1; variant <= 5; ++variant) {
    TAutoLearnEngine e;
    e.SetScoreVariant(variant);
    TypeSentence(e, u"Thanks extraordinarily.");
    TypeSentence(e, u"Thanks extraordinarily.");
    TSuggestionList after;
    TypeWords(e, u"Thanks ", &after);
    ASSERT_EQ(Texts(after), std::vector<std::string>{"extraordinarily."}) << variant;
    // Count 2 plus weight 2. For one word the third argument of the score is 0, and then the plain
    // sum is left, as in the row 8 + 8 = 16 of the next test.
    EXPECT_EQ(after[0].Score, 4) << variant;
  }
}

TEST(Suggestions, TheScoreVariants) {
  struct Row {
    int32_t variant, countSum, weightSum, words, score;
  } rows[] = {
      {1, 8, 8, 3, 251}, {2, 8, 8, 3, 335}, {3, 8, 8, 3, 1601}, {4, 8, 8, 3, 2400},
      {5, 8, 8, 3, 5400}, {5, 8, 8, 0, 16}, {3, 2, 3, 2, 800},
  };
  for (const Row& r : rows) {
    TAutoLearnEngine e;
    e.SetScoreVariant(r.variant);
    EXPECT_EQ(e.Score(r.countSum, r.weightSum, r.words), r.score) << r.variant << " " << r.words;
  }
}

TEST(Suggestions, NoSuggestionsWhileTheSentenceHasPendingWords) {
  TAutoLearnEngine e;
  TypeSentence(e, kSentence);
  TypeSentence(e, kSentence);
  TSuggestionList list;
  TypeWords(e, u"The ");
  EXPECT_TRUE(e.GetSuggestions(list));
  EXPECT_EQ(Texts(list), std::vector<std::string>{"quick brown fox jumps."});
  list.clear();
  TypeWords(e, u"unheard ");
  // "unheard " is in no learned sentence and leaves the sentence pending. The call then returns
  // false and adds nothing, where it offered a chain one word earlier.
  EXPECT_FALSE(e.GetSuggestions(list));
  EXPECT_TRUE(list.empty());
}

TEST(Suggestions, TheMonitorNamesEveryVerdictOfTheWalk) {
  TAutoLearnEngine e;
  TVerdictList verdicts;
  e.GetVerdicts(verdicts);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].Text, u"Nothing found");
  EXPECT_EQ(verdicts[0].Code, 7);
  TypeSentence(e, kSentence);
  TypeSentence(e, kSentence);
  TypeWords(e, u"The ");
  verdicts.clear();
  e.GetVerdicts(verdicts);
  std::vector<int32_t> codes;
  for (const TVerdict& v : verdicts) codes.push_back(v.Code);
  // The full chain comes first with code 0 and its score, then the shorter ones. The two spaces in
  // "quick brown  - Too short" are right: one belongs to the word, the other to the " - " behind
  // it.
  EXPECT_EQ(codes, (std::vector<int32_t>{0, 4, 6, 4, 6, 4}));
  EXPECT_EQ(verdicts[0].Text, u"quick brown fox jumps. - " + Widen(std::to_string(e.Score(8, 8, 3))));
  EXPECT_EQ(verdicts[1].Text, u"quick brown fox ");
  EXPECT_EQ(verdicts[2].Text, u"quick brown  - Too short");
}

}  // namespace
}  // namespace qym::learn
