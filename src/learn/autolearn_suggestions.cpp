// Suggestions: the walk along the learned connections, the context tests,
// the scores, completions of a partial word and the monitor's verdicts.
#include <algorithm>
#include <cmath>

#include "base/text_convert.h"
#include "learn/autolearn_engine.h"

namespace qym::learn {

namespace {

// Characters a single completion word loses at its end.
constexpr std::u16string_view kTrailingSigns = u"()[]{}\",<>:-+=";
// A suggestion never adds more than this many characters.
constexpr int32_t kMaxGain = 512;


// Takes the word and its text back off the walk when a level is done.
struct TChainStep {
  std::vector<TALWord*>& chain;
  std::u16string& text;
  size_t chainSize;
  size_t textSize;
  ~TChainStep() {
    chain.resize(chainSize);
    text.resize(textSize);
  }
};

}  // namespace

// Turns the summed counts and connection weights into one number. `words` is the number of chain
// words before the scored one, so the first word of a suggestion keeps the raw sum and nothing is
// divided by zero. With the default variant, a count sum of 3, a weight sum of 5 and 2 words give
// 3 / 0.5 * 50 = 300 plus 5 / 0.5 * 100 = 1000, so 1300.
int32_t TAutoLearnEngine::Score(int32_t countSum, int32_t weightSum, int32_t words) const {
  if (words == 0) return countSum + weightSum;
  const long double n = words;
  auto scaled = [&](long double x) -> long double {
    switch (scoreVariant_) {
      case 1: return x / (n * 1.6L);
      case 2: return x / (n * 1.2L);
      case 4: return x * (n / 1.5L);
      case 5: return x * (n * 1.5L);
      default: return x / (n / 4.0L);
    }
  };
  return int32_t(std::ceil(scaled(countSum) * 50.0L) + std::ceil(scaled(weightSum) * 100.0L));
}

// Keeps the list in ascending order of score; the callers rely on it when they drop `front()` as
// the lowest. A new entry goes before its equals, so it is dropped before them.
void TAutoLearnEngine::InsertByScore(TSuggestionList& list, std::u16string text, int32_t score) const {
  const auto at = std::lower_bound(list.begin(), list.end(), score,
                                   [](const TSuggestion& s, int32_t value) { return s.Score < value; });
  list.insert(at, TSuggestion{std::move(text), score});
}

// ------------------------------------------------------------- context tests

bool TAutoLearnEngine::ContextFitsAt(const TALWord& c, int32_t k, size_t start, const std::vector<TALWord*>& ws,
                                     bool requireStart) const {
  // `groups[distance][k]` is the word remembered at `distance` in context `k`, with 0 the nearest.
  // `ws` is read from its end: with `start` 1 and `ws` holding A, B, the column must have B at
  // distance 1 and A at distance 2.
  const std::vector<TWordArray>& groups = c.BackGroups;
  if (ws.empty() || start >= groups.size()) return true;
  size_t distance = start;
  for (size_t i = ws.size(); i-- > 0; ++distance) {
    // Past the context depth or the remembered groups nothing is left to compare, so what matched
    // so far is enough.
    if (distance > size_t(maxContextDepth_) || distance >= groups.size()) return true;
    const TWordArray& group = groups[distance];
    if (size_t(k) >= group.size() || group[size_t(k)] != ws[i]) return false;
  }
  // The remembered context must not reach back beyond the sentence start.
  if (requireStart && distance < groups.size() && size_t(k) < groups[distance].size() &&
      groups[distance][size_t(k)])
    return false;
  return true;
}

// Returns a column of the candidate's contexts that agrees with both the walk and the typed
// sentence, or -1. The chain takes the nearest distances and the sentence continues at
// `chain.size()`; contexts with fewer groups than the two need together are refused.
int32_t TAutoLearnEngine::ContextFits(const TALWord& c, const std::vector<TALWord*>& chain) const {
  const std::vector<TALWord*>& s = sentenceWords_;
  if (chain.empty() && s.empty() && c.BackGroups.empty()) return 0;
  if (c.BackGroups.empty() || c.BackGroups.size() < s.size() + chain.size() || c.BackGroups[0].empty()) return -1;
  auto fits = [&](int32_t k) {
    return ContextFitsAt(c, k, 0, chain, s.empty()) && ContextFitsAt(c, k, chain.size(), s, true);
  };
  // The word just before the candidate must stand nearest in its context.
  const TALWord* previous = !chain.empty() ? chain.back() : !s.empty() ? s.back() : nullptr;
  if (previous) return c.FirstColumnAfter(previous, fits);
  return fits(0) ? 0 : -1;
}

// Looser than `ContextFits`: each typed word must occur in the group at its distance, but the
// matches may come from different columns.
bool TAutoLearnEngine::CompletionContextFits(const TALWord& c) const {
  if (!singleContext_) return true;
  const std::vector<TALWord*>& s = sentenceWords_;
  const size_t n = s.size();
  if (n == 0 || int32_t(n) < minContextMatch_ || int32_t(c.BackGroups.size()) < minContextMatch_) return false;
  for (size_t d = 0; d < n; ++d) {
    // A distance the word's contexts do not reach cannot be compared: no fit.
    if (d >= c.BackGroups.size()) return false;
    const TWordArray& group = c.BackGroups[d];
    if (std::find(group.begin(), group.end(), s[n - 1 - d]) == group.end()) return false;
  }
  return true;
}

// ------------------------------------------------------------------- walks

int32_t TAutoLearnEngine::JoinWalk(TWalk& walk, TALWord& w, int32_t& countSum) const {
  // Tested before anything is appended, so a refused word leaves chain, text and count as they
  // were.
  const int32_t k = ContextFits(w, walk.Chain);
  if (k < 0) return -1;
  walk.Text += w.Word;
  countSum += w.Count;
  walk.Chain.push_back(&w);
  return k;
}

TAutoLearnEngine::TChildren TAutoLearnEngine::WalkChildren(TWalk& walk, TALWord& w, TWalkStep step, int32_t weightSum,
                                                           int32_t countSum) {
  TChildren children;
  const int32_t gain = int32_t(walk.Text.size()) - walk.BaseLength;
  // A joined word has a count of at least 2, so with `singleWordsOnly_` the walk stops after the
  // first one. The limits on gain and chain length also end walks through words that connect in a
  // circle.
  if ((singleWordsOnly_ && countSum >= 1) || gain >= kMaxGain || int32_t(walk.Chain.size()) >= maxChainWords_)
    return children;
  for (size_t i = 0; i < w.Connections.size() && walk.Variance <= maxVariance_; ++i) {
    const TALConnection& n = w.Connections[i];
    if (n.Target == &w) continue;
    if (n.Weight < 2) {
      ++children.Weak;
      continue;
    }
    bool childRejected = false;
    // The sums go down by value, so siblings do not add to each other, while `walk.Variance` is
    // shared by the whole walk. A child that returns false without setting the flag, as when its
    // context does not fit, is counted nowhere.
    if ((this->*step)(walk, n.Target, childRejected, false, weightSum + n.Weight, countSum)) {
      ++children.Accepted;
      ++walk.Variance;
    } else if (childRejected) {
      ++children.Rejected;
    }
  }
  return children;
}

// Joins `w`, lets its children offer their longer texts, then offers the text that ends with `w`.
// True means the word took part, even if its text was not listed. With `nextWordManner` the word
// is already in the sentence, so it is neither tested nor appended.
bool TAutoLearnEngine::WalkSuggestions(TWalk& walk, TALWord* w, bool& rejected, bool nextWordManner,
                                       int32_t weightSum, int32_t countSum) {
  if (!w) return false;
  if (walk.Variance > maxVariance_ || w->Count < 2) {
    Log(u"Bad score: ", w->Word);
    rejected = true;
    return false;
  }
  const size_t chainBefore = walk.Chain.size();
  // Must stand before `JoinWalk`, as it holds the sizes to go back to on every return below.
  TChainStep step{walk.Chain, walk.Text, chainBefore, walk.Text.size()};
  int32_t k = 0;
  if (!nextWordManner && (k = JoinWalk(walk, *w, countSum)) < 0) {
    Log(u"Bad context: ", w->Word);
    return false;
  }
  const int32_t gain = int32_t(walk.Text.size()) - walk.BaseLength;
  const TChildren children = WalkChildren(walk, *w, &TAutoLearnEngine::WalkSuggestions, weightSum, countSum);
  const int32_t accepted = children.Accepted;
  const int32_t weak = children.Weak;
  // Refused children where no sentence ended with this word in its context.
  const int32_t openEnds = w->EndAt(k) ? 0 : children.Rejected;
  // Takes back one of the steps the children added, so only branching costs: a word with one
  // accepted leaf ends at 0, one with two such leaves at 1.
  if (walk.Variance > 0 && accepted > 0 && walk.Variance <= maxVariance_) --walk.Variance;
  if (walk.Variance > maxVariance_) {
    Log(u"Bad variance score: ", walk.Text);
    // The callers up the chain see the same variance and give up too, so a walk that branches too
    // much leaves no suggestions, including those already in the list.
    walk.List->clear();
    return false;
  }
  // When a sentence end is needed, the text must stop where nothing usable follows, or where a
  // learned sentence ended in this context.
  const bool candidate = !needSentenceEnd_ || (accepted == 0 && weak == 0 && openEnds == 0) || w->EndAt(k);
  const bool longEnough = gain >= suggestionLength_;
  if (candidate && countSum > 0 && longEnough && !walk.Chain.empty()) {
    const int32_t score = Score(countSum, weightSum, int32_t(chainBefore));
    TSuggestionList& list = *walk.List;
    if (int32_t(list.size()) >= maxSuggestCount_) {
      // A full list takes a new text only for a strictly higher score than its lowest; the test
      // for an empty list covers a maximum of 0.
      if (!list.empty() && list.front().Score < score) {
        list.erase(list.begin());
        InsertByScore(list, walk.Text, score);
      } else {
        Log(u"Low score: ", walk.Text);
      }
    } else {
      InsertByScore(list, walk.Text, score);
    }
  } else if (!longEnough) {
    Log(u"Too short: ", walk.Text);
  } else if (accepted == 1) {
    Log(u"Subsetntence: ", walk.Text);
  } else if (weak > 0) {
    Log(u"Connection count low: ", walk.Text);
  } else if (walk.Chain.empty()) {
    Log(u"0 words result: ", walk.Text);
  } else {
    Log(u"Unknow error: ", walk.Text);
  }
  return true;
}

// The same walk as `WalkSuggestions`, but it records why each text was taken or refused, and too
// much variance does not clear the list.
bool TAutoLearnEngine::WalkVerdicts(TWalk& walk, TALWord* w, bool& rejected, bool nextWordManner, int32_t weightSum,
                                    int32_t countSum) {
  if (!w) return false;
  TVerdictList& list = *walk.Verdicts;
  if (w->Count < 2) {
    list.push_back({w->Word + u" - Bad word score - " + DecimalText(w->Count), 1});
    rejected = true;
    return false;
  }
  if (walk.Variance > maxVariance_) {
    list.push_back({walk.Text + w->Word + u" - Bad variance score - " + DecimalText(walk.Variance), 3});
    rejected = true;
    return false;
  }
  const size_t chainBefore = walk.Chain.size();
  TChainStep step{walk.Chain, walk.Text, chainBefore, walk.Text.size()};
  if (!nextWordManner && JoinWalk(walk, *w, countSum) < 0) {
    list.push_back({walk.Text + w->Word, 5});
    return false;
  }
  const int32_t gain = int32_t(walk.Text.size()) - walk.BaseLength;
  const TChildren children = WalkChildren(walk, *w, &TAutoLearnEngine::WalkVerdicts, weightSum, countSum);
  const int32_t accepted = children.Accepted;
  // The monitor counts refused children with the weak connections.
  const int32_t weak = children.Weak + children.Rejected;
  if (walk.Variance > 0 && accepted > 0 && walk.Variance <= maxVariance_) --walk.Variance;
  if (walk.Variance > maxVariance_) {
    list.push_back({walk.Text + u" - Bad variance score - " + DecimalText(walk.Variance), 3});
    return false;
  }
  const bool longEnough = gain >= suggestionLength_;
  // Stricter than the suggestions: a word with exactly one accepted child gets no score here, and
  // remembered sentence ends are not consulted.
  if (((accepted > 1 && !needSentenceEnd_) || (accepted == 0 && weak == 0)) && countSum > 0 && longEnough &&
      !walk.Chain.empty()) {
    list.push_back({walk.Text + u" - " + DecimalText(Score(countSum, weightSum, int32_t(chainBefore))), 0});
  } else if (!walk.Text.empty()) {
    // These tests are independent, so one text can get several verdicts.
    if (!longEnough) list.push_back({walk.Text + u" - Too short", 6});
    if (accepted == 1) list.push_back({walk.Text, 4});
    if (weak > 0) list.push_back({walk.Text + u" - Connection count low", 2});
    if (walk.Chain.empty()) list.push_back({u"0 words result", 7});
  }
  return true;
}

// ------------------------------------------------------------ entry points

bool TAutoLearnEngine::GetSuggestions(TSuggestionList& list) {
  // False means the sentence is not ready for a walk; true does not promise that anything was
  // added.
  if (int32_t(sentenceWords_.size()) < minSentenceWords_ || HasPending() || sentenceWords_.empty()) return false;
  TALWord* last = sentenceWords_.back();
  TWalk walk;
  walk.List = &list;
  walk.BaseLength = int32_t(last->Word.size());
  bool rejected = false;
  WalkSuggestions(walk, last, rejected, true, 0, 0);
  return true;
}

void TAutoLearnEngine::GetCompletions(std::u16string_view prefix, TSuggestionList& list) {
  if (!active_ || int32_t(prefix.size()) < minCompletionLength_ || wholeWordsOnly_) return;
  if (int32_t(sentenceWords_.size()) < minSentenceWords_ && !offerWords_) return;
  const bool wholeDictionary = offerWords_ && !singleContext_;
  if (HasPending() && !wholeDictionary) return;
  auto offer = [&](TALWord* c) {
    // Compares code units, so the prefix must match in case as well.
    if (c->Count < 2 || std::u16string_view(c->Word).substr(0, prefix.size()) != prefix) return;
    bool walked = false;
    if (int32_t(sentenceWords_.size()) >= minSentenceWords_) {
      TWalk walk;
      walk.List = &list;
      walk.BaseLength = int32_t(prefix.size());
      bool rejected = false;
      walked = WalkSuggestions(walk, c, rejected, false, 0, 0);
    }
    // The single word is tried when no walk was made, the walk refused the word, or the list is
    // still empty.
    if (walked && !list.empty()) return;
    AddWordCompletion(*c, prefix, list);
  };
  if (wholeDictionary) {
    int32_t at = 0;
    // The dictionary stands in locale order but the prefix is compared by code units, so matches
    // need not follow `at` in one run. The two loops go up and then down from there and offer each
    // word once.
    FindWord(prefix, at);
    for (size_t i = size_t(at); i < words_.size(); ++i) offer(words_[i]);
    for (size_t i = size_t(at); i-- > 0;) offer(words_[i]);
  } else if (!sentenceWords_.empty()) {
    // Without the whole dictionary, only words that have followed the last typed one are offered.
    const TALWord* last = sentenceWords_.back();
    for (size_t i = 0; i < last->Connections.size(); ++i) offer(last->Connections[i].Target);
  }
}

void TAutoLearnEngine::AddWordCompletion(const TALWord& c, std::u16string_view prefix, TSuggestionList& list) const {
  if (!offerWords_) return;
  // The word still carries its ending delimiter, hence the strict comparison: "hello " after "he"
  // gains 4, which passes a `suggestionLength_` of 3, the length of "llo".
  if (int64_t(c.Word.size()) - int64_t(prefix.size()) <= suggestionLength_) return;
  if (!CompletionContextFits(c)) return;
  // Drops the delimiter, then closing signs down to two characters: "name), " becomes "name".
  std::u16string text = c.Word.substr(0, c.Word.size() - 1);
  while (text.size() > 2 && kTrailingSigns.find(text.back()) != std::u16string_view::npos) text.pop_back();
  // Different words can shrink to the same text; the one offered first stays.
  if (std::any_of(list.begin(), list.end(), [&](const TSuggestion& s) { return s.Text == text; })) return;
  const int32_t score = c.Count * 2;
  if (int32_t(list.size()) >= maxSuggestCount_) {
    // Unlike in the walk, an equal score replaces the lowest entry.
    if (list.empty() || score < list.front().Score) return;
    list.erase(list.begin());
  }
  InsertByScore(list, std::move(text), score);
}

void TAutoLearnEngine::GetVerdicts(TVerdictList& list) {
  if (!sentenceWords_.empty() && !HasPending()) {
    TWalk walk;
    walk.Verdicts = &list;
    bool rejected = false;
    WalkVerdicts(walk, sentenceWords_.back(), rejected, true, 0, 0);
  }
  // The caller gets at least one line, even when no walk was possible.
  if (list.empty()) list.push_back({u"Nothing found", 7});
}

}  // namespace qym::learn
