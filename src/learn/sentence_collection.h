// The sentences of a learning run: a text (a file, the phrases, sent mail)
// cut into sentences, each counted by how often it recurs, then filtered by
// a minimum length and a minimum count before the main window learns them.
//
// Collecting is one pass over the text: it is cut at every sentence end (a
// sentence delimiter that ends the text, is a line break, or is followed by
// a word delimiter), each piece without its leading delimiters, and a piece
// equal to one seen before counts as a repeat of it. A piece that ends
// within its first five characters is too short to be a sentence. A 5 MB
// text is collected in well under a second (benchmark `learn_collect`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "learn/learn_text.h"

namespace qym::learn {

struct TCollectedSentence {
  // With one blank appended; line breaks inside became blanks.
  std::u16string Text;
  int32_t Count = 1;
  // Passes the filter.
  bool Shown = true;
  int32_t Length() const { return int32_t(Text.size()); }
};

// What the minimum-count edit proposes after collecting.
struct TMinCountProposal {
  int32_t Value = 1;
  bool Enabled = false;
};

// Sees the characters consumed of the whole; false cancels.
using TCollectProgress = std::function<bool(size_t done, size_t total)>;

class TSentenceCollection {
 public:
  // One-word sentences are kept (a text file); else a sentence needs a
  // blank before its end.
  bool AllowOneWord = false;

  void Clear();
  // Replaces the list with the sentences of `text`, most frequent first,
  // the first found first among equals. False, with an empty list, when
  // `progress` cancelled.
  bool Collect(std::u16string_view text, const TLearnDelimiters& d, const TCollectProgress& progress = {});
  // One sentence with its count, at its place by count (after its equals);
  // skipped when it is one word and those are not allowed.
  void AddSentence(std::u16string_view text, int32_t count);

  const std::vector<TCollectedSentence>& Sentences() const { return sentences_; }
  int64_t CountSum() const { return sum_; }
  bool AllCountsOne() const { return allCountsOne_; }

  // The average count (1 without sentences); with an average of 1 or fewer
  // than two sentences the edit shows it disabled, else it proposes 30 % of
  // the way from the smallest count to the average, at least 10.
  TMinCountProposal ProposeMinCount() const;
  // Marks the sentences longer than `minLength` (with the blank) whose
  // count reaches `minCount`.
  void Filter(int32_t minLength, int32_t minCount);
  // The shown sentences in list order.
  std::vector<const TCollectedSentence*> ShownSentences() const;
  // Column 0 sorts by text (the locale's order with case), 1 by count.
  void Sort(int column, bool ascending);

 private:
  bool OneWordSkipped(std::u16string_view text) const;
  void Append(std::u16string_view text, int32_t count);

  std::vector<TCollectedSentence> sentences_;
  int64_t sum_ = 0;
  bool allCountsOne_ = true;
};

}  // namespace qym::learn
