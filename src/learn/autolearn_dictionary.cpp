// The dictionary of the auto-learn engine: settings, look-ups, new entries,
// connections and maintenance.
#include <algorithm>

#include "base/file_system.h"
#include "base/wide_case.h"
#include "learn/autolearn_engine.h"
#include "store/trigger_items.h"

namespace qym::learn {

namespace {

// Growth stops at these; a value that reached them stays where it is.
constexpr int32_t kMaxWeight = 40;
// Indexed by level - 1, so level 1 gives 1, level 5 gives 3 and level 10 gives 5.
constexpr int32_t kMinContextMatchByLevel[10] = {1, 2, 2, 2, 3, 3, 3, 3, 3, 5};

// Binary search; the list must be sorted by CompareWords. On a miss, index is where the text has
// to be inserted to keep that order: looking for "b" in "a", "c" gives 1, and an empty list gives
// 0.
template <class List>
bool Bisect(const List& list, std::u16string_view text, int32_t& index) {
  size_t lo = 0;
  size_t hi = list.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int r = CompareWords(list[mid]->Word, text);
    if (r == 0) {
      index = int32_t(mid);
      return true;
    }
    if (r < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  index = int32_t(lo);
  return false;
}


}  // namespace

// The limits and mode flags are derived values, so they are worked out once here from the initial
// level and mode.
TAutoLearnEngine::TAutoLearnEngine(std::u16string fileName) : fileName_(std::move(fileName)) {
  DeriveLevelParameters();
  SetMode(mode_);
}

TAutoLearnEngine::~TAutoLearnEngine() = default;

// Keeps a sorted index of the words at the nearest distance with their columns, adding only the
// columns that came since the last call. Empty columns get no entry but still count as indexed.
void TALWord::IndexColumns() const {
  const TWordArray& nearest = BackGroups[0];
  // Fewer columns than were indexed means some were removed and the stored column numbers may be
  // wrong, so the index starts again.
  if (indexedColumns_ > nearest.size()) {
    columnIndex_.clear();
    indexedColumns_ = 0;
  }
  if (indexedColumns_ == nearest.size()) return;
  // Entries before this point are already sorted, which the upper_bound below relies on.
  const size_t before = columnIndex_.size();
  for (size_t c = indexedColumns_; c < nearest.size(); ++c)
    if (nearest[c]) columnIndex_.emplace_back(nearest[c], int32_t(c));
  indexedColumns_ = nearest.size();
  if (columnIndex_.size() - before == 1) {
    // One new column, the usual case: moved to its place.
    std::rotate(std::upper_bound(columnIndex_.begin(), columnIndex_.begin() + long(before), columnIndex_.back()),
                columnIndex_.end() - 1, columnIndex_.end());
  } else {
    std::sort(columnIndex_.begin(), columnIndex_.end());
  }
}

// ------------------------------------------------------------------ settings

void TAutoLearnEngine::DeriveLevelParameters() {
  // Falls as the level rises, from 10 at level 1 to 1 at level 10, unless the suggestion count is
  // larger: level 8 gives 3, but with 5 suggestions it becomes 6.
  maxVariance_ = 11 - level_;
  if (maxSuggestCount_ > maxVariance_) maxVariance_ = maxSuggestCount_ + 1;
  maxContextDepth_ = level_ + 6;
  maxChainWords_ = level_ + 20;
  // Stays at 3 up to level 6, is 4 from level 7 and 5 from level 9.
  minCompletionLength_ = std::max(3, (level_ + 1) / 2);
  minSentenceWords_ = level_ / 5 + 1;
  minContextMatch_ = kMinContextMatchByLevel[level_ - 1];
}

// A value outside 1 to 10 is ignored and the old level stays; the table look-up by level - 1
// depends on this range.
void TAutoLearnEngine::SetLevel(int32_t value) {
  if (value < 1 || value > 10) return;
  level_ = value;
  DeriveLevelParameters();
}

// Mode 1 is limited to single words, modes 1 to 3 offer words, and modes 3 and 4 need a sentence
// end.
void TAutoLearnEngine::SetMode(int32_t value) {
  if (value < 1 || value > 4) return;
  mode_ = value;
  singleWordsOnly_ = value == 1;
  offerWords_ = value != 4;
  needSentenceEnd_ = value >= 3;
}

void TAutoLearnEngine::SetScoreVariant(int32_t value) {
  if (value >= 1 && value <= 5) scoreVariant_ = value;
}

void TAutoLearnEngine::SetMaxSuggestCount(int32_t value) {
  if (value <= 0) return;
  maxSuggestCount_ = value;
  // The variance limit depends on the suggestion count, so it has to be derived again.
  DeriveLevelParameters();
}

void TAutoLearnEngine::SetMaxLife(int32_t value) {
  if (value >= 0 && value <= 365) maxLife_ = value;
}

void TAutoLearnEngine::SetMaxSize(int32_t value) {
  if (value > 0) maxSize_ = value;
}

bool TAutoLearnEngine::IsAppAllowed(std::u16string_view programFile) const {
  return ProgramAllowedBy(allowedApps_, declinedApps_, programFile);
}

// ------------------------------------------------------------------ look-ups

bool TAutoLearnEngine::FindWord(std::u16string_view text, int32_t& index) const { return Bisect(words_, text, index); }

bool TAutoLearnEngine::FindCorrection(std::u16string_view text, int32_t& index) const {
  return Bisect(corrections_, text, index);
}

std::u16string TAutoLearnEngine::WordEntry(int32_t index, bool detailed) const {
  if (index < 0 || index >= WordCount()) return {};
  const TALWord& w = *words_[size_t(index)];
  std::u16string entry = w.Word;
  if (detailed) {
    // Pads short words to 15 characters so the figures line up: a 3-letter word gets 12 spaces.
    if (entry.size() < 15) entry.append(15 - entry.size(), u' ');
    entry += u" (" + DecimalText(w.Count) + u")[" + DecimalText(w.Age) + u"]";
  }
  return entry;
}

// The object slot of each item carries the word's count as a plain number, negative counts as 0,
// so it must not be used or freed as an object.
void TAutoLearnEngine::ListWords(TUniStrings& list, bool detailed) const {
  for (int32_t i = 0; i < WordCount(); ++i)
    list.AddObject(WordEntry(i, detailed),
                   reinterpret_cast<TListObject>(intptr_t(std::max(words_[size_t(i)]->Count, 0))));
}

// ------------------------------------------------------------- new entries

bool TAutoLearnEngine::AddWordEntry(const std::u16string& text, int32_t index, int32_t count) {
  // A full dictionary refuses the word and changes nothing. Otherwise index must be the insertion
  // point FindWord gave for this text, because nothing here sorts and later searches need the
  // order.
  if (int32_t(words_.size()) >= maxSize_) return false;
  auto word = std::make_unique<TALWord>();
  word->Count = count;
  word->Word = text;
  TALWord& w = words_.insert(size_t(index), std::move(word));
  // Done before the word joins the sentence, while the last sentence word is still the one that
  // came before it.
  Connect(w, sentenceWords_.empty() ? nullptr : sentenceWords_.back(), count);
  JoinSentence(w, false);
  if (OnWordAdded) OnWordAdded(text, index);
  return true;
}

// The link is stored in the previous word and points forward. A word that opens a sentence has no
// previous word and gets no link.
void TAutoLearnEngine::Connect(TALWord& word, TALWord* previous, int32_t weight) {
  if (!previous) return;
  for (TALConnection& c : previous->Connections)
    if (c.Target == &word) {
      // The limit is tested before adding, so 39 plus 5 gives 44 and then stays there. Seeing the
      // pair again resets its age either way.
      if (c.Weight < kMaxWeight) c.Weight += weight;
      c.Age = 0;
      return;
    }
  previous->Connections.push_back({weight, 0, &word});
}

bool TAutoLearnEngine::AddCorrectedWord(const std::u16string& text, int32_t index, int32_t count) {
  // As with words, index must come from FindCorrection for the same text.
  if (int32_t(corrections_.size()) >= MaxCorrections) return false;
  auto word = std::make_unique<TCorrectedWord>();
  word->Count = count;
  word->Word = text;
  corrections_.insert(corrections_.begin() + index, std::move(word));
  Log(u"Correction added: ", text);
  return true;
}

// ------------------------------------------------------------- maintenance

namespace {

// Every entry that refers to a dropped word becomes nil, and so does every
// entry whose neighbour at the next smaller distance is nil or missing: a
// context is cut at its first gap.
template <class Gone>
void ClearBackReferences(TALWord& v, const Gone& gone) {
  // Distances go from nearest outwards, so an entry cleared at one distance is seen as a gap at
  // the next: losing column 3 at the nearest distance clears column 3 at all further ones in one
  // pass.
  for (size_t d = 0; d < v.BackGroups.size(); ++d) {
    TWordArray& group = v.BackGroups[d];
    for (size_t c = 0; c < group.size(); ++c) {
      if (d > 0) {
        const TWordArray& nearer = v.BackGroups[d - 1];
        if (c >= nearer.size() || !nearer[c]) {
          group[c] = nullptr;
          continue;
        }
      }
      if (group[c] && gone(group[c])) group[c] = nullptr;
    }
  }
}

}  // namespace

bool TAutoLearnEngine::SentenceHoldsMarked() const {
  return std::any_of(sentenceWords_.begin(), sentenceWords_.end(), [](const TALWord* w) { return w->Mark != 0; });
}

// Removes every word whose Mark is set. The caller sets the marks and must have cleared old ones.
// References are cut first and the words erased last, because the test reads Mark through the very
// pointers being cut.
void TAutoLearnEngine::DropMarkedWords() {
  auto gone = [](const TALWord* w) { return w->Mark != 0; };
  for (auto& v : words_) {
    // A marked word goes away itself, so its own references need no cleaning.
    if (v->Mark) continue;
    std::erase_if(v->Connections, [&](const TALConnection& c) { return gone(c.Target); });
    ClearBackReferences(*v, gone);
  }
  // The sentence never keeps a word that is gone.
  if (SentenceHoldsMarked()) ResetSentence();
  words_.erase_if(gone);
}

void TAutoLearnEngine::DropMarkedCorrections() {
  for (auto& v : corrections_) {
    if (v->Mark) continue;
    // Links go before the corrections are erased, as the test reads the target.
    std::erase_if(v->Links, [](const TCorrectionLink& l) { return l.Target->Mark != 0; });
  }
  std::erase_if(corrections_, [](const std::unique_ptr<TCorrectedWord>& w) { return w->Mark != 0; });
}

void TAutoLearnEngine::DeleteWordAt(int32_t index) {
  if (index < 0 || index >= int32_t(words_.size())) return;
  // Marks left from earlier work would take other words along.
  for (auto& v : words_) v->Mark = 0;
  words_[size_t(index)]->Mark = 1;
  DropMarkedWords();
  modified_ = true;
}

void TAutoLearnEngine::DeleteWord(std::u16string_view text) {
  int32_t index = 0;
  if (FindWord(text, index)) DeleteWordAt(index);
}

// Removes only the link leading from the first word to the second; one in the other direction
// stays. Unknown words, or the same word twice, change nothing.
void TAutoLearnEngine::RemoveConnection(std::u16string_view fromText, std::u16string_view toText) {
  int32_t from = 0;
  int32_t to = 0;
  if (!FindWord(fromText, from) || !FindWord(toText, to) || from == to) return;
  const TALWord* target = words_[size_t(to)];
  std::erase_if(words_[size_t(from)]->Connections, [&](const TALConnection& c) { return c.Target == target; });
  modified_ = true;
}

void TAutoLearnEngine::Clear() {
  // Clearing also deletes the stored dictionary file, not just the entries in memory.
  if (!fileName_.empty() && WideFileExists(fileName_)) WideDeleteFile(fileName_);
  // The sentence holds plain pointers into the word list, so it is emptied first.
  sentenceWords_.clear();
  sentenceTexts_.clear();
  words_.clear();
  corrections_.clear();
  modified_ = true;
}

// Restores the order the binary searches need and then removes repeated entries from both lists.
void TAutoLearnEngine::SortAfterLoading() {
  auto before = [](const auto& a, const auto& b) { return CompareWords(a->Word, b->Word) < 0; };
  // A stable sort keeps equal words in their earlier order, so the first one survives below.
  words_.stable_sort(before);
  if (!std::is_sorted(corrections_.begin(), corrections_.end(), before))
    std::stable_sort(corrections_.begin(), corrections_.end(), before);
  bool twice = false;
  for (auto& w : words_) w->Mark = 0;
  // Each word is compared with its left neighbour even if that one is marked, so of three copies
  // the second and third go.
  for (size_t i = 1; i < words_.size(); ++i)
    if (words_[i]->Word == words_[i - 1]->Word) words_[i]->Mark = twice = true;
  if (twice) DropMarkedWords();
  twice = false;
  for (auto& w : corrections_) w->Mark = 0;
  for (size_t i = 1; i < corrections_.size(); ++i)
    if (corrections_[i]->Word == corrections_[i - 1]->Word) corrections_[i]->Mark = twice = true;
  if (twice) DropMarkedCorrections();
}

// -------------------------------------------------------------- ignore list

std::u16string TAutoLearnEngine::GetIgnoreList() const { return ignoreList_.DelimitedText(); }

void TAutoLearnEngine::SetIgnoreList(std::u16string_view text) { ignoreList_.SetDelimitedText(text); }

bool TAutoLearnEngine::IsIgnored(std::u16string_view text) const {
  // Delimiters are stripped before matching, so a word typed with one attached still meets its
  // ignore entry.
  const std::u16string word = StripDelimiters(text, delimiters_);
  for (int i = 0; i < ignoreList_.Count(); ++i)
    if (IgnoreEntryMatches(ignoreList_[i], word)) return true;
  return false;
}

// Only whether the stripped text converts matters; the number itself is discarded.
bool TAutoLearnEngine::IsNumberWord(std::u16string_view text) const {
  int32_t value = 0;
  return TryStrToInt(StripDelimiters(text, delimiters_), value);
}

}  // namespace qym::learn
