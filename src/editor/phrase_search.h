// The phrase search of the editor: one walk over the tree below a root
// collects the items whose description, autotext, plain phrase text or
// hotkey match, folders before their content; then the search steps from
// occurrence to occurrence inside those items, forwards or backwards,
// wrapping at either end. The quick search, its result list and find and
// replace share one search object, so a search started by one of them
// replaces the results of the others. Texts are compared lower-cased
// unless the search is case sensitive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/hotkeys.h"

namespace qym {

class TCustomQymData;

// The fields searched, as flags.
enum : int { sfDescription = 2, sfAutotext = 4, sfText = 8, sfHotkey = 16 };

// One hit: field 0 none, 1 description, 2 autotext, 3 plain phrase text,
// 4 hotkey; the 1-based position and the length in the field's text.
struct TSearchMatch {
  int Field = 0;
  int Position = 1;
  int Length = 0;
  TCustomQymData* Item = nullptr;
  bool Replaced = false;
};

struct TSearchOptions {
  int Fields = sfDescription;
  bool WholeWord = false;
  bool CaseSensitive = false;
  bool Exact = false;
  bool operator==(const TSearchOptions&) const = default;
};

class TPhraseSearch {
 public:
  // Starts a new search at `root` and the siblings after it (with their
  // content); the first hit, or an empty one.
  TSearchMatch StartSearch(const std::u16string& text, TExShortcut shortcut, TCustomQymData* root,
                           const TSearchOptions& options);
  TSearchMatch FindNextMatch(bool wrap);
  TSearchMatch FindPreviousMatch(bool wrap);
  void ClearSearch();
  int ResultCount() const { return int(results_.size()); }
  // The item found at `index`; none outside the results.
  TCustomQymData* Result(int index) const;
  int Index() const { return index_; }
  const TSearchMatch& CurrentMatch() const { return current_; }
  // `IsSameSearch`: the last search had exactly these settings (the text
  // compared with regard to case).
  bool IsSameSearch(const std::u16string& text, TExShortcut shortcut, const TSearchOptions& options) const;
  // `UpdateSearchAfterReplace`: the current hit in `item` was replaced by
  // `newText`; the next step goes on behind the inserted text. An item
  // without a further hit (and every item of a hotkey search) leaves the
  // results, and the next step starts at the item that took its place.
  void UpdateSearchAfterReplace(TCustomQymData* item, const std::u16string& newText);
  // The item leaves the results with the hits it has left; the next step
  // starts at the item that took its place.
  void PassOver(TCustomQymData* item);
  // An item of the results went away, with everything inside it.
  void Forget(const TCustomQymData* item);

  // The occurrence rule on one whole text.
  static bool TextMatches(const std::u16string& pattern, std::u16string_view text, const TSearchOptions& options);
  // The text of a field of an item (1 description, 2 autotext, 3 plain
  // phrase text), and whether the item has that field.
  static bool FieldText(const TCustomQymData& item, int field, std::u16string& text);

  // A search text compared with or without regard to case; finds its
  // occurrences without case-folding the texts searched.
  class TPattern {
   public:
    TPattern() = default;
    TPattern(const std::u16string& text, bool caseSensitive);
    bool Empty() const { return pattern_.empty(); }
    size_t Size() const { return pattern_.size(); }
    // The first occurrence at or after `from`; npos for none.
    size_t Find(std::u16string_view text, size_t from) const;
    // The last occurrence that ends at or before `end`; npos for none.
    size_t FindLast(std::u16string_view text, size_t end) const;
    bool Equals(std::u16string_view text) const;

   private:
    bool MatchesAt(std::u16string_view text, size_t at) const;
    bool Same(char16_t c, char16_t p) const;
    std::u16string pattern_;  // lower-cased unless case sensitive
    char16_t first_ = 0, firstOther_ = 0, second_ = 0, secondOther_ = 0;
    bool caseSensitive_ = true;
  };

 private:
  void Collect(TCustomQymData* first);
  bool Matches(const TCustomQymData& item) const;
  bool TextMatches(std::u16string_view text) const;
  TSearchMatch Forward(TCustomQymData* item, const TSearchMatch& from) const;
  TSearchMatch Backward(TCustomQymData* item, const TSearchMatch& from) const;
  bool Searches(int field) const;
  int IndexOf(const TCustomQymData* item) const;
  // Removes result `i`; the current item's hit goes with it.
  void RemoveResult(int i);

  std::vector<TCustomQymData*> results_;
  int index_ = -1;
  TSearchMatch current_;
  std::u16string text_;
  TExShortcut shortcut_ = 0;
  TSearchOptions options_;
  TPattern pattern_;
};

}  // namespace qym
