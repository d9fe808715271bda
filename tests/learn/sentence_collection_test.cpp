// Collecting the sentences of a learning run: how a text is cut, counted
// and ordered, the filter, the proposed minimum count and the sorting; and
// the one-pass collection against a plain model that cuts the text as a
// reader would, one sentence at a time, taking every repeat out of it.
#include <gtest/gtest.h>

#include <random>

#include "base/text_convert.h"
#include "learn/sentence_collection.h"

namespace qym::learn {
namespace {

using TRows = std::vector<std::pair<std::string, int>>;

// Compares collected sentences as pairs of text and count, in the order the collection holds them.
// Fixed texts with written results cover the cutting rules, and hand-added sentences cover the
// filter, the proposal and the sorting without any cutting. At the end random texts go both
// through Collect and through a slow model that cuts and counts by itself. The model still stores
// its results with AddSentence, so one-word sentences and the order of equal counts are treated
// alike on both sides.
TRows Rows(const TSentenceCollection& c) {
  TRows rows;
  for (const TCollectedSentence& s : c.Sentences()) rows.emplace_back(WideStringToUTF8(s.Text), s.Count);
  return rows;
}

TRows Collected(std::u16string_view text, bool oneWord = false) {
  TSentenceCollection c;
  c.AllowOneWord = oneWord;
  const TLearnDelimiters d;
  // Without a progress callback nothing can cancel, so collecting must report that it finished,
  // even for an empty text.
  EXPECT_TRUE(c.Collect(text, d));
  return Rows(c);
}

TEST(SentenceCollection, CutsCountsAndOrdersTheSentences) {
  struct Row {
    const char* name;
    const char16_t* text;
    bool oneWord;
    TRows rows;
  } rows[] = {
      {"repeats at word starts count once each",
       u"We meet at noon. Bring the plan. We meet at noon. Call me.\r\nWe meet at noon.", false,
       {{"We meet at noon. ", 3}, {"Bring the plan. ", 1}, {"Call me. ", 1}}},
      {"ends within five characters are no sentences", u"Hi. Yes. No way. Fine by me. ", false,
       {{"No way. ", 1}, {"Fine by me. ", 1}}},
      {"text after the last end is dropped", u"First one here. and the rest of it", false,
       {{"First one here. ", 1}}},
      {"one-word sentences need the file source", u"Wonderful! Really great! ", false,
       {{"Really great! ", 1}}},
      {"one-word sentences from a file", u"Wonderful! Really great! ", true,
       {{"Wonderful! ", 1}, {"Really great! ", 1}}},
      {"a line break ends a sentence and becomes a blank", u"Line one of it\r\nLine two of it\n", false,
       {{"Line one of it  ", 1}, {"Line two of it  ", 1}}},
      {"the largest count first, equals in the order found",
       u"Aaa bbb. Ccc ddd. Eee fff. Ccc ddd. Eee fff. Ggg hhh. Eee fff. ", false,
       {{"Eee fff. ", 3}, {"Ccc ddd. ", 2}, {"Aaa bbb. ", 1}, {"Ggg hhh. ", 1}}},
      // Only a whole sentence is a repeat: one that ends another sentence
      // is not cut out of it (that would glue its start to the next one).
      {"a sentence at the end of another is no repeat",
       u"We meet at noon. Then I said We meet at noon. Bye for now. ", false,
       {{"We meet at noon. ", 1}, {"Then I said We meet at noon. ", 1}, {"Bye for now. ", 1}}},
      {"a delimiter inside a word is no end", u"Version 2.5 is out. ", false, {{"Version 2.5 is out. ", 1}}},
      {"nothing but delimiters", u"  .  ;  !  \r\n", false, {}},
      {"empty", u"", false, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(Collected(r.text, r.oneWord), r.rows) << r.name;
}

TEST(SentenceCollection, CancellingLeavesTheListEmpty) {
  std::u16string text;
  // The text is long enough for at least three progress reports, which the cancelling below needs.
  for (int i = 0; i < 20000; ++i) text += u"Sentence number " + UTF8ToWideString(std::to_string(i)) + u" is here. ";
  TSentenceCollection c;
  const TLearnDelimiters d;
  size_t calls = 0, lastDone = 0;
  EXPECT_FALSE(c.Collect(text, d, [&](size_t done, size_t total) {
    EXPECT_EQ(total, text.size());
    EXPECT_GT(done, lastDone);
    lastDone = done;
    // The third report returns false and must be the last one; the sentences found up to then are
    // thrown away.
    return ++calls < 3;
  }));
  EXPECT_EQ(calls, 3u);
  EXPECT_TRUE(c.Sentences().empty());
  EXPECT_EQ(c.CountSum(), 0);
  // Not cancelled, the progress ends at the whole.
  EXPECT_TRUE(c.Collect(text, d, [&](size_t done, size_t total) {
    lastDone = done;
    // This is true at every report, so the run goes to its end while still checking the total.
    return total == text.size();
  }));
  EXPECT_EQ(lastDone, text.size());
  EXPECT_EQ(c.Sentences().size(), 20000u);
}

TEST(SentenceCollection, FilterKeepsLongerSentencesThatRecurOftenEnough) {
  TSentenceCollection c;
  c.AddSentence(u"Ab cd", 1);         // 6 with the blank
  c.AddSentence(u"Abc def", 4);       // 8
  c.AddSentence(u"Abcd efghij", 2);   // 12
  c.AddSentence(u"Single", 9);        // one word: skipped
  c.AddSentence(u"Trailing ", 9);     // its only blank at its end: skipped
  struct Row {
    int minLength, minCount;
    std::vector<std::string> shown;
  } rows[] = {
      {5, 1, {"Abc def ", "Abcd efghij ", "Ab cd "}},
      {6, 1, {"Abc def ", "Abcd efghij "}},
      {7, 2, {"Abc def ", "Abcd efghij "}},
      {8, 1, {"Abcd efghij "}},
      {5, 3, {"Abc def "}},
      {12, 1, {}},
  };
  for (const Row& r : rows) {
    // The length must be greater than the minimum, but the count may equal it: "Abc def " with 8
    // characters is shown at 7 and not at 8, and "Abcd efghij " with count 2 passes a minimum of
    // 2.
    c.Filter(r.minLength, r.minCount);
    std::vector<std::string> shown;
    for (const TCollectedSentence* s : c.ShownSentences()) shown.push_back(WideStringToUTF8(s->Text));
    EXPECT_EQ(shown, r.shown) << r.minLength << " " << r.minCount;
  }
  // The sum is 4 + 2 + 1 = 7 although the last filter shows nothing: it covers the whole list,
  // without the two sentences that were skipped.
  EXPECT_EQ(c.CountSum(), 7);
  EXPECT_FALSE(c.AllCountsOne());
}

TEST(SentenceCollection, ProposedMinimumCount) {
  struct Row {
    std::vector<int32_t> counts;
    int32_t value;
    bool enabled;
  } rows[] = {
      {{}, 1, false},
      {{1, 1, 1}, 1, false},
      {{50}, 50, false},
      // Average 2: 30 % of the way from 1 is 1.3, raised to 10.
      {{3, 1, 1, 3}, 10, true},
      // Average 61: 1 + 60 x 0.3 = 19.
      {{100, 100, 40, 1, 1, 124}, 19, true},
  };
  for (const Row& r : rows) {
    TSentenceCollection c;
    // It starts as true because an empty list is expected to report that all its counts are one.
    bool allOne = true;
    for (int32_t count : r.counts) {
      // Adding the same text again makes a further entry and does not merge the counts. The
      // average of 2 for 3, 1, 1, 3 depends on four separate entries.
      c.AddSentence(u"Two words", count);
      allOne &= count == 1;
    }
    const TMinCountProposal p = c.ProposeMinCount();
    EXPECT_EQ(p.Value, r.value) << ::testing::PrintToString(r.counts);
    EXPECT_EQ(p.Enabled, r.enabled) << ::testing::PrintToString(r.counts);
    EXPECT_EQ(c.AllCountsOne(), allOne);
  }
}

TEST(SentenceCollection, SortsByEitherColumnBothWays) {
  TSentenceCollection c;
  c.AddSentence(u"banana split", 2);
  c.AddSentence(u"Apple pie", 5);
  c.AddSentence(u"cherry tart", 1);
  auto order = [&] {
    std::vector<std::string> texts;
    for (const auto& s : c.Sentences()) texts.push_back(WideStringToUTF8(s.Text));
    return texts;
  };
  // Adding already keeps the largest count first, so 5, 2, 1 is the order before any sorting.
  EXPECT_EQ(order(), (std::vector<std::string>{"Apple pie ", "banana split ", "cherry tart "}));
  // Column 1 is the count and column 0 the text; true sorts upwards, so the count of 1 puts
  // "cherry tart " first.
  c.Sort(1, true);
  EXPECT_EQ(order(), (std::vector<std::string>{"cherry tart ", "banana split ", "Apple pie "}));
  c.Sort(0, false);
  EXPECT_EQ(order(), (std::vector<std::string>{"cherry tart ", "banana split ", "Apple pie "}));
  c.Sort(0, true);
  EXPECT_EQ(order(), (std::vector<std::string>{"Apple pie ", "banana split ", "cherry tart "}));
  c.Sort(1, false);
  EXPECT_EQ(order(), (std::vector<std::string>{"Apple pie ", "banana split ", "cherry tart "}));
}

// The plain model: the first sentence is cut from the text, every
// occurrence of it at a word start is counted and taken out, and so on.
TRows ModelCollect(std::u16string text, bool oneWord) {
  const TLearnDelimiters d;
  TSentenceCollection out;
  out.AllowOneWord = oneWord;
  while (!text.empty()) {
    size_t e = 0;
    // A line break ends a sentence whatever follows it, but another delimiter does so only before
    // a word delimiter or at the end of the text. The full stop in "2.5" is followed by a digit
    // and is passed over.
    for (; e < text.size(); ++e)
      if (d.IsSentenceDelimiter(text[e]) && (e + 1 == text.size() || text[e] == u'\r' || text[e] == u'\n' ||
                                             d.IsWordDelimiter(text[e + 1])))
        break;
    // What remains has no sentence end and is dropped.
    if (e == text.size()) break;
    // The length includes the blanks in front, which are taken off only below. After "Hi." is cut,
    // " Yes." has exactly 5 characters and goes, while " No way." has 8 and stays. Gaps left by
    // repeats already removed count as well.
    if (e + 1 <= 5) {
      text.erase(0, e + 1);
      continue;
    }
    size_t lead = 0;
    while (lead <= e && d.IsWordDelimiter(text[lead])) ++lead;
    // A longer piece may still consist of delimiters alone; it is cut off without being counted.
    if (lead > e) {
      text.erase(0, e + 1);
      continue;
    }
    // With the leading delimiters gone the candidate stands at position 0, so the loop below finds
    // it at least once. The text therefore gets shorter in every round and the outer loop ends.
    text.erase(0, lead);
    const std::u16string candidate = text.substr(0, e + 1 - lead);
    std::u16string rest;
    int32_t count = 0;
    for (size_t i = 0; i < text.size();) {
      // The character before is looked up in the uncut text, not in what has been kept. A repeat
      // thus needs a real word start, even when the sentence before it has just been taken out.
      if (text.compare(i, candidate.size(), candidate) == 0 && (i == 0 || d.IsWordDelimiter(text[i - 1]))) {
        ++count;
        i += candidate.size();
      } else {
        rest += text[i++];
      }
    }
    // The gaps around the removed sentences stay in the text and stand in front of the next
    // candidate.
    text = rest;
    out.AddSentence(candidate, count);
  }
  return Rows(out);
}

TEST(SentenceCollection, AgreesWithThePlainModel) {
  // Sentences of three words each: none is the tail of another.
  const std::vector<std::u16string> pool = {u"We meet at noon.", u"Bring the plan!", u"Call me back?",
                                            u"Send it today;",   u"Thanks a lot.",   u"See you soon.",
                                            u"Sure thing friend.", u"Ok."};
  const std::vector<std::u16string> gaps = {u" ", u"  ", u"\r\n", u"\t", u" \r\n ", u"\n\n"};
  // The fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(52);
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    const int pieces = 1 + int(random() % 30);
    for (int p = 0; p < pieces; ++p) {
      text += pool[random() % pool.size()];
      text += gaps[random() % gaps.size()];
    }
    // About a third of the texts end without a sentence end, which both sides must drop.
    if (random() % 3 == 0) text += u"unfinished words";
    const bool oneWord = random() % 2;
    EXPECT_EQ(Collected(text, oneWord), ModelCollect(text, oneWord)) << WideStringToUTF8(text);
  }
}

}  // namespace
}  // namespace qym::learn
