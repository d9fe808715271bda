// The auto-learn engine `TAutoLearnEngine`: it watches the words the user
// types, remembers which word follows which and in which context, offers
// the continuation of a sentence typed before, and records corrections.
//
// The dictionary: words (`TALWord`) sorted by `CompareWords`, each with its
// connections to the words that followed it, its back groups (one column
// per remembered context: group d holds, per column, the word that stood
// d + 1 places before it) and its sentence-end flags per column; corrected
// words with their links to the words that replaced them; the current
// sentence (the records of its leading known words and the texts of all its
// words, the later ones pending until the sentence ends).
//
// The engine runs on the user-interface thread only. The word store it
// survives in between runs is word_store.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/string_list.h"
#include "learn/learn_text.h"

namespace qym::learn {

struct TALWord;
// References to words; nil entries are allowed.
using TWordArray = std::vector<TALWord*>;

// A connection to a word that followed.
struct TALConnection {
  int32_t Weight = 0;
  int32_t Age = 0;
  TALWord* Target = nullptr;
};

struct TALWord {
  // How often the word was used; a new word starts with the weight it was
  // learned with.
  int32_t Count = 0;
  // Ageing steps since the word was last used.
  int32_t Age = 0;
  // The context column the word occupies in the current sentence; -1 for
  // a word just created.
  int32_t Index = -1;
  // The word with its ending delimiter.
  std::u16string Word;
  std::vector<TALConnection> Connections;
  // [distance][column].
  std::vector<TWordArray> BackGroups;
  // Per column: a sentence ended with this word in that context.
  std::vector<bool> Ends;

  // The end flag at `column` (false when there is none).
  bool EndAt(int32_t column) const { return column >= 0 && size_t(column) < Ends.size() && Ends[size_t(column)]; }
  // Scratch mark of the dictionary's own passes (store positions, words set
  // aside while ageing).
  int32_t Mark = 0;

  // The first column, ascending, whose nearest remembered word (group 0)
  // is `previous` and for which `fits` holds; -1 when there is none. A
  // column holding another word there can never fit a context that ends
  // in `previous`, so only the columns holding it are tried.
  template <class Fits>
  int32_t FirstColumnAfter(const TALWord* previous, const Fits& fits) const;

 private:
  // Words with many contexts keep their columns by the word of group 0:
  // (word, column) pairs in that order, covering the first
  // `indexedColumns_` columns. Columns only ever grow at the end, and an
  // entry that became nil since is passed over when tried.
  static constexpr size_t kIndexFrom = 16;
  void IndexColumns() const;
  mutable std::vector<std::pair<const TALWord*, int32_t>> columnIndex_;
  mutable size_t indexedColumns_ = 0;
};

template <class Fits>
int32_t TALWord::FirstColumnAfter(const TALWord* previous, const Fits& fits) const {
  if (BackGroups.empty()) return -1;
  const TWordArray& nearest = BackGroups[0];
  if (nearest.size() < kIndexFrom) {
    for (size_t c = 0; c < nearest.size(); ++c)
      if (nearest[c] == previous && fits(int32_t(c))) return int32_t(c);
    return -1;
  }
  IndexColumns();
  auto at = std::lower_bound(columnIndex_.begin(), columnIndex_.end(), std::pair<const TALWord*, int32_t>(previous, -1));
  for (; at != columnIndex_.end() && at->first == previous; ++at)
    if (size_t(at->second) < nearest.size() && nearest[size_t(at->second)] == previous && fits(at->second))
      return at->second;
  return -1;
}

// The dictionary's words in their order. The order is a vector of plain
// pointers, so that a word inserted among 100,000 moves them as one block
// of memory; the records are owned apart, in no order, and never move.
class TWordList {
 public:
  using const_iterator = std::vector<TALWord*>::const_iterator;
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  TALWord* operator[](size_t index) const { return order_[index]; }
  const_iterator begin() const { return order_.begin(); }
  const_iterator end() const { return order_.end(); }
  void reserve(size_t count) {
    order_.reserve(count);
    owned_.reserve(count);
  }
  // Takes the record at `index` of the order.
  TALWord& insert(size_t index, std::unique_ptr<TALWord> word) {
    TALWord* w = word.get();
    owned_.push_back(std::move(word));
    order_.insert(order_.begin() + long(index), w);
    return *w;
  }
  void push_back(std::unique_ptr<TALWord> word) { insert(order_.size(), std::move(word)); }
  // Frees every record for which `gone` holds.
  template <class Gone>
  void erase_if(const Gone& gone) {
    std::erase_if(order_, gone);
    std::erase_if(owned_, [&](const std::unique_ptr<TALWord>& w) { return gone(w.get()); });
  }
  void clear() {
    order_.clear();
    owned_.clear();
  }
  // A list in order already (as a stored one is read) is only looked over.
  template <class Less>
  void stable_sort(const Less& less) {
    if (!std::is_sorted(order_.begin(), order_.end(), less)) std::stable_sort(order_.begin(), order_.end(), less);
  }

 private:
  std::vector<TALWord*> order_;
  std::vector<std::unique_ptr<TALWord>> owned_;
};

struct TCorrectedWord;

// How often the word of a record was corrected into the target.
struct TCorrectionLink {
  int32_t Count = 0;
  int32_t Age = 0;
  TCorrectedWord* Target = nullptr;
};

struct TCorrectedWord {
  int32_t Count = 0;
  int32_t Age = 0;
  std::u16string Word;
  std::vector<TCorrectionLink> Links;
  int32_t Mark = 0;
};

// One suggestion and its score.
struct TSuggestion {
  std::u16string Text;
  int32_t Score = 0;
};
// The suggestion list, ascending by score: entry 0 is the weakest; the menu
// shows it from its last entry to its first.
using TSuggestionList = std::vector<TSuggestion>;

// One line of the monitor list with its verdict code (0 offered, 1 bad word
// score, 2 connection count low, 3 bad variance, 4 sub-sentence, 5 bad
// context, 6 too short, 7 nothing found).
struct TVerdict {
  std::u16string Text;
  int32_t Code = 0;
};
using TVerdictList = std::vector<TVerdict>;

// What loading the word store found.
enum class TStoreState : uint8_t {
  Missing,     // no store, or an empty file: the dictionary starts empty
  Loaded,      // read
  Unreadable,  // damaged, not an archive, a wrong key: moved aside
  Newer,       // written by a newer program: moved aside
};

struct TStoreLoad {
  TStoreState State = TStoreState::Missing;
  // Why the store could not be read.
  std::u16string Cause;
  // Where it was moved; empty when it stays (read-only, or it could not be
  // moved: then the dictionary is never written this run).
  std::u16string MovedTo;
};

class TAutoLearnEngine {
 public:
  // `Create`: empty lists, empty sentence, the defaults (level 1, mode 4,
  // score variant 3); nothing is read yet. The owner writes the store
  // (`SaveToFile`) before the engine goes.
  explicit TAutoLearnEngine(std::u16string fileName = {});
  ~TAutoLearnEngine();
  TAutoLearnEngine(const TAutoLearnEngine&) = delete;
  TAutoLearnEngine& operator=(const TAutoLearnEngine&) = delete;

  // ------------------------------------------------------------ events
  // A correction Wrong -> Correct was seen for the Count-th time; setting
  // Accept removes the link.
  std::function<void(const std::u16string& wrong, const std::u16string& correct, bool& accept, int32_t count)>
      OnCorrection;
  // A new word was inserted at Index of the word list.
  std::function<void(const std::u16string& text, int32_t index)> OnWordAdded;
  // The end of the current sentence was recorded.
  std::function<void()> OnSentenceEnd;
  // A word joined the sentence, was added as pending, or the sentence was
  // reset.
  std::function<void()> OnSentenceChanged;
  // A diagnostic line.
  std::function<void(const TAutoLearnEngine& engine, const std::u16string& text)> OnLog;

  // ------------------------------------------------------------ settings
  bool Active() const { return active_; }
  void SetActive(bool value) { active_ = value; }
  bool WholeWordsOnly() const { return wholeWordsOnly_; }
  void SetWholeWordsOnly(bool value) { wholeWordsOnly_ = value; }
  // "Precision": 1 to 10, others ignored.
  int32_t Level() const { return level_; }
  void SetLevel(int32_t value);
  // "WordsVsSentences": 1 to 4, others ignored.
  int32_t Mode() const { return mode_; }
  void SetMode(int32_t value);
  // "UsageVsLength": 1 to 5, others ignored.
  int32_t ScoreVariant() const { return scoreVariant_; }
  void SetScoreVariant(int32_t value);
  // Above 0, others ignored; derives the level parameters again.
  int32_t MaxSuggestCount() const { return maxSuggestCount_; }
  void SetMaxSuggestCount(int32_t value);
  // 0 to 365, others ignored.
  int32_t MaxLife() const { return maxLife_; }
  void SetMaxLife(int32_t value);
  // Above 0, others ignored.
  int32_t MaxSize() const { return maxSize_; }
  void SetMaxSize(int32_t value);
  bool DoNumbers() const { return doNumbers_; }
  void SetDoNumbers(bool value) { doNumbers_ = value; }
  int32_t SuggestionLength() const { return suggestionLength_; }
  void SetSuggestionLength(int32_t value) { suggestionLength_ = value; }
  bool SingleContext() const { return singleContext_; }
  void SetSingleContext(bool value) { singleContext_ = value; }
  bool LearnCorrections() const { return learnCorrections_; }
  void SetLearnCorrections(bool value) { learnCorrections_ = value; }
  // Program file names separated by "|".
  const std::u16string& AllowedApps() const { return allowedApps_; }
  void SetAllowedApps(std::u16string_view value) { allowedApps_.assign(value); }
  const std::u16string& DeclinedApps() const { return declinedApps_; }
  void SetDeclinedApps(std::u16string_view value) { declinedApps_.assign(value); }
  static constexpr int32_t MaxCorrections = 3000;

  // Derived from the level.
  int32_t MaxVariance() const { return maxVariance_; }
  int32_t MaxContextDepth() const { return maxContextDepth_; }
  int32_t MaxChainWords() const { return maxChainWords_; }
  int32_t MinCompletionLength() const { return minCompletionLength_; }
  int32_t MinSentenceWords() const { return minSentenceWords_; }
  int32_t MinContextMatch() const { return minContextMatch_; }
  // Set by the mode.
  bool SingleWordsOnly() const { return singleWordsOnly_; }
  bool OfferWords() const { return offerWords_; }
  bool NeedSentenceEnd() const { return needSentenceEnd_; }

  TLearnDelimiters& Delimiters() { return delimiters_; }
  const TLearnDelimiters& Delimiters() const { return delimiters_; }

  // --------------------------------------------------------- dictionary
  const std::u16string& FileName() const { return fileName_; }
  void SetFileName(std::u16string value) { fileName_ = std::move(value); }
  // The store carried the read-only attribute when it was read.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Modified() const { return modified_; }
  void SetModified(bool value) { modified_ = value; }

  // The program's version text, for the store's comment and for refusing
  // a store a newer program wrote; empty: the phrase files' one.
  void SetProgramVersion(std::u16string value) { programVersion_ = std::move(value); }
  std::u16string ProgramVersion() const;

  // `LoadFromFile`: reads the word store into the empty dictionary, aged
  // once when asked. A store that cannot be read is moved aside (or, when
  // it cannot be moved, kept from being written over) and the answer says
  // why.
  TStoreLoad LoadFromFile(bool ageEntries);
  // `SaveToFile`: writes the store when the dictionary changed, unless it
  // is read-only or a store that could not be read stays in its place;
  // true when written. Raises with the cause when the write fails, the old
  // store then staying whole.
  bool SaveToFile();

  int32_t WordCount() const { return int32_t(words_.size()); }
  const TALWord& WordAt(int32_t index) const { return *words_[size_t(index)]; }
  TALWord& WordAt(int32_t index) { return *words_[size_t(index)]; }
  int32_t CorrectionCount() const { return int32_t(corrections_.size()); }
  const TCorrectedWord& CorrectionAt(int32_t index) const { return *corrections_[size_t(index)]; }

  // Searches by bisection; when not found, `index` is the position at
  // which the text keeps the list sorted.
  bool FindWord(std::u16string_view text, int32_t& index) const;
  bool FindCorrection(std::u16string_view text, int32_t& index) const;

  // Every word in list order with its count as the entry's number (0 when
  // negative); detailed entries read "%s (%d)[%d]" with the word padded to
  // 15 characters, its count and its age.
  void ListWords(TUniStrings& list, bool detailed) const;
  // One entry as `ListWords` gives it; empty out of range.
  std::u16string WordEntry(int32_t index, bool detailed) const;

  // `AddWordEntry`: a new word with Count at Index, connected from the
  // sentence's last record and joined to the sentence (without its text);
  // false when the dictionary holds `MaxSize` words.
  bool AddWordEntry(const std::u16string& text, int32_t index, int32_t count);
  // `Connect`: strengthens (below 40) or appends the connection of
  // `previous` to `word`; nothing without `previous`.
  void Connect(TALWord& word, TALWord* previous, int32_t weight);
  // `AddCorrectedWord`: false when 3000 corrected words exist.
  bool AddCorrectedWord(const std::u16string& text, int32_t index, int32_t count);

  // Maintenance: every reference to the deleted word goes, each context
  // that ran through it is cut there, and a sentence that holds it starts
  // again.
  void DeleteWordAt(int32_t index);
  void DeleteWord(std::u16string_view text);
  // Removes every connection of the first word to the second.
  void RemoveConnection(std::u16string_view fromText, std::u16string_view toText);
  // Deletes the store file, forgets every word and correction and the
  // sentence; the next save writes an empty store.
  void Clear();

  // The ignore list as delimited text, and replaced from it.
  std::u16string GetIgnoreList() const;
  void SetIgnoreList(std::u16string_view text);
  const TUniStringList& IgnoreList() const { return ignoreList_; }

  // ----------------------------------------------------------- learning
  // The engine works for this program file (an empty name always): a
  // non-empty entry of `AllowedApps` occurs in it, or `AllowedApps` names
  // none and no entry of `DeclinedApps` does (without regard to case).
  bool IsAppAllowed(std::u16string_view programFile) const;
  // Learns one word of the current sentence.
  void AddWord(std::u16string_view text, int32_t weight);
  // Learns one typed word with weight 1 and collects next-word suggestions;
  // a word that is not known, or follows a pending one, joins the sentence
  // only with `addPending`. False when the word was refused.
  bool GetNextWords(std::u16string_view text, TSuggestionList& list, bool addPending);
  // Commits the pending words and records the sentence end.
  void EndSentence(int32_t weight);
  // Empties the sentence; `LastRemovedWord` stays.
  void ResetSentence();
  // Takes the last word of the sentence back (Backspace at a word end).
  void RemoveLastWord(bool keepAsRemoved);
  // Replaces the sentence by the words of an edited text (last first, as
  // `SplitWords` gives them) and learns corrections from the differences.
  void SyncSentenceWords(const TWordsArW& words);
  // `AddCorrection`: Wrong was replaced by Correct once more.
  void AddCorrection(std::u16string_view correct, std::u16string_view wrong);

  std::u16string GetSentenceText() const;
  // The number of texts of the sentence.
  int32_t GetSentenceWordCount() const { return int32_t(std::max(sentenceWords_.size(), sentenceTexts_.size())); }
  const TALWord* LastSentenceWord() const { return sentenceWords_.empty() ? nullptr : sentenceWords_.back(); }
  std::u16string LastSentenceText() const { return sentenceTexts_.empty() ? std::u16string() : sentenceTexts_.back(); }
  const std::vector<TALWord*>& SentenceWords() const { return sentenceWords_; }
  const std::vector<std::u16string>& SentenceTexts() const { return sentenceTexts_; }
  const std::u16string& LastRemovedWord() const { return lastRemovedWord_; }

  bool IsIgnored(std::u16string_view text) const;
  bool IsNumberWord(std::u16string_view text) const;

  // One ageing step each.
  void AgeWords();
  void AgeCorrections();

  // --------------------------------------------------------- suggestions
  // Next-word suggestions for the current sentence; false, with nothing
  // added, when it holds fewer than `MinSentenceWords` records or has
  // pending words.
  bool GetSuggestions(TSuggestionList& list);
  // Completions of the partial word, each with its usual continuation.
  void GetCompletions(std::u16string_view prefix, TSuggestionList& list);
  // The monitor list for the current sentence.
  void GetVerdicts(TVerdictList& list);
  int32_t Score(int32_t countSum, int32_t weightSum, int32_t words) const;

  // ---------------------------------------------------- the store's side
  // The word store reads and writes the dictionary through these.
  TWordList& WordList() { return words_; }
  std::vector<std::unique_ptr<TCorrectedWord>>& CorrectionList() { return corrections_; }
  // After reading: both lists in the look-up order, a word or corrected
  // word the store held twice kept once (the later copies dropped with
  // every reference to them).
  void SortAfterLoading();

 private:
  // One walk: the suggestion so far (its words and text, shared down the
  // recursion and cut back on the way up), the characters already in the
  // target, and the one variance counter of the whole walk.
  struct TWalk {
    TSuggestionList* List = nullptr;
    TVerdictList* Verdicts = nullptr;
    std::vector<TALWord*> Chain;
    std::u16string Text;
    int32_t BaseLength = 0;
    int32_t Variance = 0;
  };

  void DeriveLevelParameters();
  void Log(std::u16string_view prefix, const std::u16string& text) const {
    if (OnLog) OnLog(*this, std::u16string(prefix) + text);
  }
  // Refusal checks shared by the learning entries.
  bool Refused(const std::u16string& word) const;
  void AddPendingWord(const std::u16string& text);
  void LearnKnown(TALWord& word, int32_t weight, bool withText);
  void JoinSentence(TALWord& word, bool withText);
  void CorrectionCheck(const std::u16string& newWord);
  void NoteSentenceEnd();
  bool HasPending() const { return sentenceTexts_.size() > sentenceWords_.size(); }
  // Drops the words whose `Mark` is set, with every reference to them.
  void DropMarkedWords();
  void DropMarkedCorrections();
  bool SentenceHoldsMarked() const;
  TCorrectedWord* FindOrAddCorrected(const std::u16string& text);

  bool WalkSuggestions(TWalk& walk, TALWord* w, bool& rejected, bool nextWordManner, int32_t weightSum,
                       int32_t countSum);
  bool WalkVerdicts(TWalk& walk, TALWord* w, bool& rejected, bool nextWordManner, int32_t weightSum,
                    int32_t countSum);
  // A word the walk continues with (not its start word) joins its chain
  // and text when one of its contexts fits the chain and the sentence: its
  // context column, or -1 with nothing joined.
  int32_t JoinWalk(TWalk& walk, TALWord& w, int32_t& countSum) const;
  // What the connections of one word of a walk gave: continuations
  // accepted, connections too weak to follow, and children refused for
  // their score.
  struct TChildren {
    int32_t Accepted = 0;
    int32_t Weak = 0;
    int32_t Rejected = 0;
  };
  using TWalkStep = bool (TAutoLearnEngine::*)(TWalk&, TALWord*, bool&, bool, int32_t, int32_t);
  // Walks on (through `step`) into each connection of `w` while the
  // variance allows and the chain may still grow.
  TChildren WalkChildren(TWalk& walk, TALWord& w, TWalkStep step, int32_t weightSum, int32_t countSum);
  // The context column of `c` after `chain` in the current sentence; -1
  // when none fits.
  int32_t ContextFits(const TALWord& c, const std::vector<TALWord*>& chain) const;
  bool ContextFitsAt(const TALWord& c, int32_t k, size_t start, const std::vector<TALWord*>& ws,
                     bool requireStart) const;
  bool CompletionContextFits(const TALWord& c) const;
  void AddWordCompletion(const TALWord& c, std::u16string_view prefix, TSuggestionList& list) const;
  void InsertByScore(TSuggestionList& list, std::u16string text, int32_t score) const;

  std::u16string fileName_;
  std::u16string programVersion_;
  // What a failed save left beside the store (its ".tmp").
  std::u16string ownTemporary_;
  // A store that could not be read stays where it is: never written over.
  bool keepStore_ = false;
  bool readOnly_ = false;
  bool modified_ = false;

  bool active_ = true;
  bool wholeWordsOnly_ = false;
  int32_t level_ = 1;
  int32_t mode_ = 4;
  int32_t scoreVariant_ = 3;
  int32_t maxSuggestCount_ = 5;
  int32_t maxLife_ = 14;
  int32_t maxSize_ = 100000;
  bool doNumbers_ = true;
  int32_t suggestionLength_ = 15;
  bool singleContext_ = true;
  bool learnCorrections_ = false;
  std::u16string allowedApps_;
  std::u16string declinedApps_;

  int32_t maxVariance_ = 10;
  int32_t maxContextDepth_ = 7;
  int32_t maxChainWords_ = 21;
  int32_t minCompletionLength_ = 3;
  int32_t minSentenceWords_ = 1;
  int32_t minContextMatch_ = 1;
  bool singleWordsOnly_ = false;
  bool offerWords_ = false;
  bool needSentenceEnd_ = true;

  TLearnDelimiters delimiters_;
  TWordList words_;
  std::vector<std::unique_ptr<TCorrectedWord>> corrections_;
  std::vector<TALWord*> sentenceWords_;
  std::vector<std::u16string> sentenceTexts_;
  std::u16string lastRemovedWord_;
  TUniStringList ignoreList_;
};

}  // namespace qym::learn
