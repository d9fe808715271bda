// Learning: the current sentence with its pending words, the counting of
// words and connections, the context columns, sentence ends, corrections
// and ageing.
#include <algorithm>

#include "learn/autolearn_engine.h"

namespace qym::learn {

namespace {

// A word's count grows only below this; a connection's weight and a
// correction link's count only below 40.
constexpr int32_t kMaxCount = 30;
constexpr int32_t kMaxLinkCount = 40;

// True for an empty text as well, since all_of holds over an empty range; AddWord turns away empty
// input through this test.
bool OnlyBlanks(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

}  // namespace

bool TAutoLearnEngine::Refused(const std::u16string& word) const {
  return (!doNumbers_ && IsNumberWord(word)) || IsIgnored(word);
}

void TAutoLearnEngine::AddWord(std::u16string_view text, int32_t weight) {
  const std::u16string word = BreaksToBlanks(text);
  // A refused word breaks the context: the sentence is emptied, so the next word gets no
  // connection to what stood before the refusal.
  if (OnlyBlanks(word) || Refused(word)) {
    ResetSentence();
    return;
  }
  modified_ = true;
  int32_t index = 0;
  // Once one word is pending, those after it go pending too, known or not. This keeps
  // sentenceWords_ a leading part of sentenceTexts_, so that equal positions in both mean the same
  // word.
  if (HasPending() || !FindWord(word, index))
    AddPendingWord(word);
  else
    LearnKnown(*words_[size_t(index)], weight, true);
}

bool TAutoLearnEngine::GetNextWords(std::u16string_view text, TSuggestionList& list, bool addPending) {
  const std::u16string word = BreaksToBlanks(text);
  if (word.empty() || Refused(word)) {
    ResetSentence();
    return false;
  }
  modified_ = true;
  int32_t index = 0;
  // Without addPending the word stays out of the sentence, yet the answer is still true; false is
  // kept for refused words.
  if (HasPending() || !FindWord(word, index)) {
    if (addPending) AddPendingWord(word);
    return true;
  }
  TALWord& w = *words_[size_t(index)];
  // Learning comes first, so w is already the sentence's last record when the size is tested and
  // the walk starts from it.
  LearnKnown(w, 1, true);
  if (int32_t(sentenceWords_.size()) >= minSentenceWords_) {
    TWalk walk;
    walk.List = &list;
    bool rejected = false;
    WalkSuggestions(walk, &w, rejected, true, 0, 0);
  }
  return true;
}

void TAutoLearnEngine::LearnKnown(TALWord& word, int32_t weight, bool withText) {
  // The limit is tested before adding, so a count of 29 with weight 5 becomes 34 and then grows no
  // further.
  if (word.Count < kMaxCount) word.Count += weight;
  word.Age = 0;
  // Must run before JoinSentence, which appends this word: afterwards back() would be the word
  // itself and it would be connected to itself.
  Connect(word, sentenceWords_.empty() ? nullptr : sentenceWords_.back(), weight);
  JoinSentence(word, withText);
}

void TAutoLearnEngine::AddPendingWord(const std::u16string& text) {
  sentenceTexts_.push_back(text);
  CorrectionCheck(text);
  if (OnSentenceChanged) OnSentenceChanged();
}

void TAutoLearnEngine::JoinSentence(TALWord& r, bool withText) {
  const std::vector<TALWord*>& s = sentenceWords_;
  const size_t n = s.size();
  std::vector<TWordArray>& groups = r.BackGroups;
  // The first remembered context that the sentence continues: without a
  // sentence the first column; else a column whose words before this one
  // are the sentence's, as far as both reach.
  const size_t columns = groups.empty() ? 0 : groups[0].size();
  // Starts one past the last column, so a context that fits none opens a new column at the end, as
  // the column index of TALWord requires.
  size_t column = columns;
  if (n == 0) {
    column = 0;
  } else {
    // FirstColumnAfter compares group 0 itself, hence d starts at 1. Running out of groups or of
    // sentence counts as a fit: in the sentence A B, a word whose one group holds B fits there,
    // and the loop below then extends that column by A.
    const int32_t fit = r.FirstColumnAfter(s[n - 1], [&](int32_t c) {
      for (size_t d = 1;; ++d) {
        if (d >= groups.size() || size_t(c) >= groups[d].size() || d >= n) return true;
        if (groups[d][size_t(c)] != s[n - 1 - d]) return false;
      }
    });
    if (fit >= 0) column = size_t(fit);
  }
  if (groups.size() < n) groups.resize(n);
  // Writes the sentence backwards: after A B C, group 0 gets C, group 1 B and group 2 A. Groups
  // too short for the column are filled up with nil.
  for (size_t d = 0; d < n; ++d) {
    if (groups[d].size() < column + 1) groups[d].resize(column + 1, nullptr);
    groups[d][column] = s[n - 1 - d];
  }
  // Grown even for a word that opens a sentence and writes no back groups, so NoteSentenceEnd
  // finds a flag at Index.
  if (r.Ends.size() < column + 1) r.Ends.resize(column + 1, false);
  r.Index = int32_t(column);
  sentenceWords_.push_back(&r);
  if (withText) sentenceTexts_.push_back(r.Word);
  CorrectionCheck(r.Word);
  if (OnSentenceChanged) OnSentenceChanged();
}

void TAutoLearnEngine::CorrectionCheck(const std::u16string& newWord) {
  if (!learnCorrections_ || lastRemovedWord_.empty() || lastRemovedWord_ == newWord) return;
  const std::u16string wrong = lastRemovedWord_;
  AddCorrection(newWord, wrong);
  lastRemovedWord_.clear();
}

void TAutoLearnEngine::EndSentence(int32_t weight) {
  // Cleared before the commit: pending words had their correction check when typed, and
  // JoinSentence would otherwise run it again.
  lastRemovedWord_.clear();
  if (int32_t(GetSentenceText().size()) < suggestionLength_) return;
  if (!singleWordsOnly_ && !offerWords_ && int32_t(sentenceTexts_.size()) < minSentenceWords_) return;
  // With 2 records and 5 texts, this commits texts 2, 3 and 4. A new word that occurs twice is
  // added the first time and found the second. The texts are in the sentence already, hence
  // withText is false.
  for (size_t i = sentenceWords_.size(); i < sentenceTexts_.size(); ++i) {
    const std::u16string text = sentenceTexts_[i];
    int32_t index = 0;
    if (FindWord(text, index))
      LearnKnown(*words_[size_t(index)], weight, false);
    else
      AddWordEntry(text, index, weight);
    modified_ = true;
  }
  NoteSentenceEnd();
}

void TAutoLearnEngine::NoteSentenceEnd() {
  TALWord* last = sentenceWords_.empty() ? nullptr : sentenceWords_.back();
  if (!last || last->Index < 0 || size_t(last->Index) >= last->Ends.size()) return;
  last->Ends[size_t(last->Index)] = true;
  modified_ = true;
  if (OnSentenceEnd) OnSentenceEnd();
}

void TAutoLearnEngine::ResetSentence() {
  sentenceWords_.clear();
  sentenceTexts_.clear();
  if (OnSentenceChanged) OnSentenceChanged();
}

void TAutoLearnEngine::RemoveLastWord(bool keepAsRemoved) {
  if (sentenceTexts_.empty()) return;
  lastRemovedWord_ = std::move(sentenceTexts_.back());
  sentenceTexts_.pop_back();
  // Fewer texts than records means the removed word was a known one, so its record goes too and
  // its use is taken back. A pending word has just its text to lose. The connection and context
  // column learned with a known word stay.
  if (sentenceTexts_.size() < sentenceWords_.size()) {
    TALWord* w = sentenceWords_.back();
    sentenceWords_.pop_back();
    --w->Count;
    lastRemovedWord_ = w->Word;
  }
  if (!keepAsRemoved) lastRemovedWord_.clear();
}

std::u16string TAutoLearnEngine::GetSentenceText() const {
  std::u16string text;
  for (const std::u16string& t : sentenceTexts_) text += t;
  return text;
}

// ------------------------------------------------------------- corrections

TCorrectedWord* TAutoLearnEngine::FindOrAddCorrected(const std::u16string& text) {
  int32_t index = 0;
  // On a miss FindCorrection leaves the insertion position in index, so the same index reaches the
  // record whether it was found or added.
  if (!FindCorrection(text, index) && !AddCorrectedWord(text, index, 1)) return nullptr;
  return corrections_[size_t(index)].get();
}

void TAutoLearnEngine::AddCorrection(std::u16string_view correctText, std::u16string_view wrongText) {
  const std::u16string correct = TrimWordEnd(BreaksToBlanks(correctText), delimiters_);
  const std::u16string wrong = TrimWordEnd(BreaksToBlanks(wrongText), delimiters_);
  if (correct.empty() || wrong.empty() || correct == wrong || Refused(correct) || Refused(wrong)) return;
  modified_ = true;
  TCorrectedWord* target = FindOrAddCorrected(correct);
  if (!target) return;
  // Adding this record may shift the list, but target stays valid because the list holds owning
  // pointers, not the records.
  TCorrectedWord* source = FindOrAddCorrected(wrong);
  if (!source) return;
  for (TCorrectionLink& link : source->Links) {
    if (link.Target != target) continue;
    if (link.Count < kMaxLinkCount) ++link.Count;
    link.Age = 0;
    bool accept = false;
    // Not raised for the first sighting, which just appends a link with count 1 below; the first
    // call reports 2.
    if (OnCorrection) OnCorrection(wrong, correct, accept, link.Count);
    // Erasing invalidates the loop's iterators, so the return right after it is needed.
    if (accept) std::erase_if(source->Links, [&](const TCorrectionLink& l) { return l.Target == target; });
    return;
  }
  source->Links.push_back({1, 0, target});
}

void TAutoLearnEngine::SyncSentenceWords(const TWordsArW& words) {
  // Positions are compared one to one from the sentence start, so a text more than one word longer
  // is not compared: 3 sentence words allow up to 4 new ones.
  if (learnCorrections_ && sentenceTexts_.size() + 1 >= words.size()) {
    // Typing order: the last of `words` is the first word.
    size_t k = words.size();
    for (size_t i = 0; i < sentenceTexts_.size() && k > 0; ++i) {
      --k;
      const std::u16string& was = i < sentenceWords_.size() ? sentenceWords_[i]->Word : sentenceTexts_[i];
      if (words[k] != was) AddCorrection(words[k], was);
    }
  }
  ResetSentence();
  // Relearns from the first word on, raising counts again; a refused word empties the sentence,
  // leaving those after it.
  for (size_t k = words.size(); k-- > 0;) AddWord(words[k], 1);
  if (OnSentenceChanged) OnSentenceChanged();
}

// ------------------------------------------------------------------ ageing

namespace {

// One ageing step of a connection or link: its age grows, and from the
// third step on its weight drops by 2 while above 2.
template <class Link>
void AgeLink(Link& link, int32_t& weight) {
  ++link.Age;
  // A weight of 7 stays through two steps, then falls to 5, 3 and 1; an even weight stops at 2.
  if (link.Age >= 3 && weight > 2) weight -= 2;
}

// One ageing step over a list of words or corrected words, last first: an
// entry unused longer than `maxLife` steps is marked to go (true when any
// is); the others age their links and lose 2 of their count after their
// third step while above 2.
template <class List, class AgeLinks>
bool AgeEntries(List& list, int32_t maxLife, const AgeLinks& ageLinks) {
  bool anyGone = false;
  for (size_t i = list.size(); i-- > 0;) {
    auto& w = *list[i];
    // Clears what another pass may have left, since the drop that follows goes by Mark.
    w.Mark = 0;
    ++w.Age;
    // Age has just grown, so with maxLife 14 an entry goes at its fifteenth step without use, and
    // with 0 at its first.
    if (w.Age > maxLife) {
      w.Mark = 1;
      anyGone = true;
      continue;
    }
    ageLinks(w);
    if (w.Age > 3 && w.Count > 2) w.Count -= 2;
  }
  return anyGone;
}

}  // namespace

void TAutoLearnEngine::AgeWords() {
  modified_ = true;
  // Words are dropped after the whole pass, so the list does not change while AgeEntries walks it.
  if (AgeEntries(words_, maxLife_, [](TALWord& w) {
        for (TALConnection& c : w.Connections) AgeLink(c, c.Weight);
      }))
    DropMarkedWords();
}

void TAutoLearnEngine::AgeCorrections() {
  modified_ = true;
  if (AgeEntries(corrections_, maxLife_, [](TCorrectedWord& w) {
        for (TCorrectionLink& l : w.Links) AgeLink(l, l.Count);
      }))
    DropMarkedCorrections();
}

}  // namespace qym::learn
