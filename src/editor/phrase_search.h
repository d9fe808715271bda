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
  // An item of the results went away.
  void Forget(const TCustomQymData* item);

  // The occurrence rule on one whole text.
  static bool TextMatches(const std::u16string& pattern, const std::u16string& text, const TSearchOptions& options);

 private:
  void Collect(TCustomQymData* first);
  bool Matches(TCustomQymData& item) const;
  // The text of a field of an item, and whether the item has it.
  static bool FieldText(const TCustomQymData& item, int field, std::u16string& text);
  TSearchMatch Forward(TCustomQymData* item, const TSearchMatch& from) const;
  TSearchMatch Backward(TCustomQymData* item, const TSearchMatch& from) const;
  bool Searches(int field) const;

  std::vector<TCustomQymData*> results_;
  int index_ = -1;
  TSearchMatch current_;
  std::u16string text_;
  TExShortcut shortcut_ = 0;
  TSearchOptions options_;
};

}  // namespace qym
