// The rules of the word list dialog, without its windows: the learned
// words as listed, the find text that selects the first word beginning
// with it, "Block" (a word is blocked and leaves the dictionary, with every
// other form of it the blocked entry matches, so that it is never offered
// again), clearing, and the caption of the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

struct TListedWord {
  // As the dictionary holds it, with the delimiter that ended it.
  std::u16string Text;
  int32_t Count = 0;
};

// What the dialog asks of the auto-learn dictionary.
class IWordListDictionary {
 public:
  virtual ~IWordListDictionary() = default;
  // The words in dictionary order.
  virtual std::vector<TListedWord> ListWords() = 0;
  // The blocked-words entry of a listed word: the word without its
  // delimiters.
  virtual std::u16string BlockedEntryOf(std::u16string_view word) = 0;
  // Deletes every word the blocked-words entry matches; their indexes as
  // they were, in ascending order.
  virtual std::vector<int32_t> DeleteBlocked(std::u16string_view entry) = 0;
  virtual void ClearDictionary() = 0;
};

class TRemWordsModel {
 public:
  explicit TRemWordsModel(IWordListDictionary& dictionary) : dictionary_(dictionary) {}

  // "MinBlockLength": the shortest find text that can be blocked.
  int32_t MinBlockLength = 3;

  // The words from the dictionary (on show).
  void Load();
  const std::vector<TListedWord>& Words() const { return words_; }
  // The blocked words, one an entry.
  std::vector<std::u16string>& Blocked() { return blocked_; }
  void SetBlockedLines(std::u16string_view lines);
  std::u16string BlockedLines() const;

  // The first word that begins with `text`, both in lower case; -1 for
  // none (and for an empty text).
  int32_t Find(std::u16string_view text) const;
  bool BlockEnabled(std::u16string_view findText) const;
  // "Block": with a selected word (`selected` >= 0) its entry is blocked
  // and every word it matches leaves the dictionary and the list; without,
  // a find text that is not empty is blocked (and the words it matches
  // leave too). False when nothing was blocked.
  bool Block(int32_t selected, std::u16string_view findText);
  void ClearDictionary();
  void ClearBlocked() { blocked_.clear(); }

  // The list's caption: `dictionary` followed by ":" without words, else by
  // `countFormat` ("%d") filled with their number.
  std::u16string DictionaryCaption(const std::u16string& dictionary, const std::u16string& countFormat) const;

 private:
  void AddBlocked(const std::u16string& entry);

  IWordListDictionary& dictionary_;
  std::vector<TListedWord> words_;
  std::vector<std::u16string> blocked_;
};

}  // namespace qym
