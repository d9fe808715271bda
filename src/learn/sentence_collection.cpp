/*
 * Cuts a text into sentences, counts repeats and keeps the result as a list that can be filtered
 * and sorted. Collecting first gathers views into the caller's text, then copies the kept ones
 * into the list, most frequent first. The count sum and the all-ones flag are updated with each
 * appended sentence and reset with the list, and the proposed minimum count is worked out from
 * them and the list. Filtering only marks entries, so it can be repeated with other limits.
 */
#include "learn/sentence_collection.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qym::learn {

namespace {

// Pieces ending within this many characters are no sentences.
constexpr size_t kShortestEnd = 5;
// How often collecting reports its progress, in characters.
constexpr size_t kProgressStep = 1 << 16;

}  // namespace

void TSentenceCollection::Clear() {
  sentences_.clear();
  sum_ = 0;
  allCountsOne_ = true;
}

// A blank that is the last character does not count: "hello " is one word, "hello you" is not.
// Empty text is skipped too.
bool TSentenceCollection::OneWordSkipped(std::u16string_view text) const {
  if (AllowOneWord) return false;
  const size_t blank = text.find(u' ');
  return blank == std::u16string_view::npos || blank == text.size() - 1;
}

void TSentenceCollection::Append(std::u16string_view text, int32_t count) {
  TCollectedSentence s;
  s.Text = BreaksToBlanks(text);
  s.Text += u' ';
  s.Count = count;
  if (count > 1) allCountsOne_ = false;
  sum_ += count;
  sentences_.push_back(std::move(s));
}

// Needs the list in descending order of count, as `Collect` leaves it; after a sort by text the
// binary search has no valid order to work on.
void TSentenceCollection::AddSentence(std::u16string_view text, int32_t count) {
  if (OneWordSkipped(text)) return;
  Append(text, count);
  // Its place by count, after its equals.
  const auto at = std::upper_bound(sentences_.begin(), sentences_.end() - 1, count,
                                   [](int32_t c, const TCollectedSentence& s) { return c > s.Count; });
  // Moves the entry just appended to its place: adding 3 to the counts 5, 3, 1 gives 5, 3, 3, 1.
  std::rotate(at, sentences_.end() - 1, sentences_.end());
}

bool TSentenceCollection::Collect(std::u16string_view text, const TLearnDelimiters& d,
                                  const TCollectProgress& progress) {
  Clear();
  // The distinct sentences in the order they were first found, and where
  // each stands in it.
  struct TFound {
    std::u16string_view text;
    int32_t count;
  };
  std::vector<TFound> found;
  std::unordered_map<std::u16string_view, size_t> index;
  const size_t n = text.size();
  size_t start = 0, nextReport = kProgressStep;
  // The delimiters left before the next piece where repeats were taken
  // out: they belong to it, and one of them may end a piece of its own.
  std::u16string pending;
  // A full stop inside "3.5" ends nothing, since no word delimiter follows it.
  auto isEnd = [&d](char16_t c, char16_t next) {
    return d.IsSentenceDelimiter(c) && (c == u'\r' || c == u'\n' || d.IsWordDelimiter(next));
  };
  for (size_t i = 0; i < n; ++i) {
    if (i >= nextReport) {
      nextReport += kProgressStep;
      if (progress && !progress(i, n)) {
        Clear();
        return false;
      }
    }
    // The end of the text counts as a blank, so a final delimiter closes its sentence. Text after
    // the last end is not collected.
    if (!isEnd(text[i], i + 1 < n ? text[i + 1] : u' ')) continue;
    // The piece up to and including this end.
    const std::u16string_view piece = text.substr(start, i + 1 - start);
    start = i + 1;
    if (!pending.empty()) {
      // Pieces of delimiters alone are never sentences.
      size_t from = 0;
      for (size_t k = 0; k < pending.size(); ++k)
        if (isEnd(pending[k], k + 1 < pending.size() ? pending[k + 1] : piece[0])) from = k + 1;
      pending.erase(0, from);
    }
    const size_t end = pending.size() + piece.size();
    size_t lead = 0;
    while (lead < piece.size() && d.IsWordDelimiter(piece[lead])) ++lead;
    const std::u16string_view sentence = piece.substr(lead);
    // Looked up before the length test, so a known sentence counts as a repeat even where its
    // piece is short. Its leading delimiters pass to the next piece.
    if (!sentence.empty())
      if (const auto at = index.find(sentence); at != index.end()) {
        ++found[at->second].count;
        pending += piece.substr(0, lead);
        continue;
      }
    pending.clear();
    // The length includes leading and pending delimiters: " Yes!" has 5 characters and is dropped,
    // but with one pending blank it has 6 and is kept as "Yes!".
    if (end <= kShortestEnd || sentence.empty()) continue;
    index.emplace(sentence, found.size());
    found.push_back({sentence, 1});
  }
  if (progress && !progress(n, n)) {
    Clear();
    return false;
  }
  sentences_.reserve(found.size());
  for (const TFound& f : found)
    if (!OneWordSkipped(f.text)) Append(f.text, f.count);
  // A stable sort, so equal counts stay in the order they were found.
  std::stable_sort(sentences_.begin(), sentences_.end(),
                   [](const TCollectedSentence& a, const TCollectedSentence& b) { return a.Count > b.Count; });
  return true;
}

// The average is a whole number, rounded down: counts 2, 1, 1 give 1 and a disabled edit. Counts
// 43, 10, 10 give an average of 21, and 10 + 11 * 0.3 = 13.3 is rounded up to 14.
TMinCountProposal TSentenceCollection::ProposeMinCount() const {
  const int64_t average = sentences_.empty() ? 1 : sum_ / int64_t(sentences_.size());
  if (average == 1 || sentences_.size() < 2) return {int32_t(average), false};
  int32_t smallest = sentences_.front().Count;
  for (const TCollectedSentence& s : sentences_) smallest = std::min(smallest, s.Count);
  const double proposed = std::ceil(double(smallest) + double(average - smallest) * 0.3);
  return {std::max<int32_t>(10, int32_t(proposed)), true};
}

void TSentenceCollection::Filter(int32_t minLength, int32_t minCount) {
  for (TCollectedSentence& s : sentences_) s.Shown = s.Length() > minLength && s.Count >= minCount;
}

// The pointers lead into the list itself, so use them before it is next cleared, added to or
// sorted.
std::vector<const TCollectedSentence*> TSentenceCollection::ShownSentences() const {
  std::vector<const TCollectedSentence*> shown;
  for (const TCollectedSentence& s : sentences_)
    if (s.Shown) shown.push_back(&s);
  return shown;
}

// Any column but 1 sorts by text. Equal entries keep their order, so sorting by text and then by
// count leaves equal counts in text order.
void TSentenceCollection::Sort(int column, bool ascending) {
  if (column == 1)
    std::stable_sort(sentences_.begin(), sentences_.end(), [ascending](const auto& a, const auto& b) {
      return ascending ? a.Count < b.Count : a.Count > b.Count;
    });
  else
    std::stable_sort(sentences_.begin(), sentences_.end(), [ascending](const auto& a, const auto& b) {
      const int r = CompareWords(a.Text, b.Text);
      return ascending ? r < 0 : r > 0;
    });
}

}  // namespace qym::learn
