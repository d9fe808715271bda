#include "editor/phrase_search.h"

#include <algorithm>

#include "base/wide_case.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/trigger_items.h"

namespace qym {
namespace {

bool IsDelimiter(char16_t c) {
  static constexpr std::u16string_view kDelimiters = u"\t\n\r \"'<{[(>}]).,?!:;|";
  return c == 0 || kDelimiters.find(c) != std::u16string_view::npos;
}

// A whole word: a delimiter (or the field's edge) on both sides.
bool IsWholeWord(const std::u16string& text, size_t at, size_t length) {
  const bool before = at == 0 || IsDelimiter(text[at - 1]);
  const bool after = at + length >= text.size() || IsDelimiter(text[at + length]);
  return before && after;
}

std::u16string Folded(const std::u16string& text, bool caseSensitive) {
  return caseSensitive ? text : WideLowerCase(text);
}

// The first occurrence at or after `from` that counts; npos for none. An
// occurrence refused as no whole word lets the search go on behind it.
size_t FirstOccurrence(const std::u16string& text, const std::u16string& pattern, size_t from, bool wholeWord) {
  if (pattern.empty()) return std::u16string::npos;
  size_t at = text.find(pattern, from);
  while (at != std::u16string::npos && wholeWord && !IsWholeWord(text, at, pattern.size()))
    at = text.find(pattern, at + pattern.size());
  return at;
}

// The last occurrence that ends at or before `end` and counts.
size_t LastOccurrence(const std::u16string& text, const std::u16string& pattern, size_t end, bool wholeWord) {
  if (pattern.empty() || end < pattern.size()) return std::u16string::npos;
  size_t at = text.rfind(pattern, end - pattern.size());
  while (at != std::u16string::npos && wholeWord && !IsWholeWord(text, at, pattern.size())) {
    if (at < pattern.size()) return std::u16string::npos;
    at = text.rfind(pattern, at - pattern.size());
  }
  return at;
}

}  // namespace

bool TPhraseSearch::TextMatches(const std::u16string& pattern, const std::u16string& text,
                                const TSearchOptions& options) {
  const std::u16string p = Folded(pattern, options.CaseSensitive), t = Folded(text, options.CaseSensitive);
  if (options.Exact) return p == t;
  return FirstOccurrence(t, p, 0, options.WholeWord) != std::u16string::npos;
}

bool TPhraseSearch::FieldText(const TCustomQymData& item, int field, std::u16string& text) {
  switch (field) {
    case 1:
      text = item.Description();
      return true;
    case 2:
      if (const TQymData* data = item.AsData()) {
        text = data->Autotext();
        return true;
      }
      return false;
    case 3:
      if (item.IsPhrase()) {
        text = static_cast<const TQymPhrase&>(item).GetText(false);
        return true;
      }
      return false;
    default:
      return false;
  }
}

bool TPhraseSearch::Searches(int field) const { return (options_.Fields & (1 << field)) != 0; }

bool TPhraseSearch::Matches(TCustomQymData& item) const {
  std::u16string text;
  if (Searches(1) && FieldText(item, 1, text) && TextMatches(text_, text, options_)) return true;
  if (Searches(2) && FieldText(item, 2, text) && TextMatches(text_, text, options_)) return true;
  if ((options_.Fields & sfHotkey) && item.AsData() && item.AsData()->Shortcut() == shortcut_) return true;
  return Searches(3) && FieldText(item, 3, text) && TextMatches(text_, text, options_);
}

void TPhraseSearch::Collect(TCustomQymData* first) {
  for (TCustomQymData* item = first; item; item = item->Next()) {
    if (Matches(*item)) results_.push_back(item);
    if (const TCustomQymFolder* folder = item->AsFolder(); folder && folder->FirstChild())
      Collect(folder->FirstChild());
  }
}

TSearchMatch TPhraseSearch::StartSearch(const std::u16string& text, TExShortcut shortcut, TCustomQymData* root,
                                        const TSearchOptions& options) {
  ClearSearch();
  text_ = text;
  shortcut_ = shortcut;
  options_ = options;
  const bool byHotkey = options.Fields == sfHotkey;
  if (!root || (byHotkey && shortcut == 0) || (!byHotkey && text.empty())) return {};
  Collect(root);
  results_.erase(std::remove_if(results_.begin(), results_.end(), [](TCustomQymData* item) { return !item->CanRead(); }),
                 results_.end());
  if (results_.empty()) return {};
  return FindNextMatch(true);
}

TSearchMatch TPhraseSearch::Forward(TCustomQymData* item, const TSearchMatch& from) const {
  const std::u16string pattern = Folded(text_, options_.CaseSensitive);
  for (int field = std::max(1, from.Field); field <= 3; ++field) {
    std::u16string whole;
    if (!Searches(field) || !FieldText(*item, field, whole)) continue;
    whole = Folded(whole, options_.CaseSensitive);
    const size_t start = field == from.Field ? size_t(from.Position - 1 + from.Length) : 0;
    if (start > whole.size()) continue;
    if (options_.Exact) {
      if (whole.substr(start) == pattern) return {field, 1, int(text_.size()), item, false};
      continue;
    }
    const size_t at = FirstOccurrence(whole, pattern, start, options_.WholeWord);
    if (at != std::u16string::npos) return {field, int(at) + 1, int(text_.size()), item, false};
  }
  return {};
}

TSearchMatch TPhraseSearch::Backward(TCustomQymData* item, const TSearchMatch& from) const {
  const std::u16string pattern = Folded(text_, options_.CaseSensitive);
  for (int field = from.Field == 0 ? 3 : from.Field; field >= 1; --field) {
    std::u16string whole;
    if (!Searches(field) || !FieldText(*item, field, whole)) continue;
    whole = Folded(whole, options_.CaseSensitive);
    const size_t end = field == from.Field ? std::min(whole.size(), size_t(from.Position - 1)) : whole.size();
    if (options_.Exact) {
      if (whole.substr(0, end) == pattern) return {field, 1, int(text_.size()), item, false};
      continue;
    }
    const size_t at = LastOccurrence(whole, pattern, end, options_.WholeWord);
    if (at != std::u16string::npos) return {field, int(at) + 1, int(text_.size()), item, false};
  }
  return {};
}

TSearchMatch TPhraseSearch::FindNextMatch(bool wrap) {
  if (results_.empty()) return {};
  const bool byHotkey = (options_.Fields & sfHotkey) != 0;
  const int count = ResultCount();
  if (index_ >= 0 && index_ < count && !byHotkey) {
    const TSearchMatch further = Forward(results_[size_t(index_)], current_);
    if (further.Item) return current_ = further;
  }
  ++index_;
  if (index_ >= count) {
    if (!wrap) return current_ = {};
    index_ = 0;
  }
  TCustomQymData* item = results_[size_t(index_)];
  current_ = byHotkey ? TSearchMatch{4, 1, 0, item, false} : Forward(item, {});
  return current_;
}

TSearchMatch TPhraseSearch::FindPreviousMatch(bool wrap) {
  if (results_.empty()) return {};
  const bool byHotkey = (options_.Fields & sfHotkey) != 0;
  const int count = ResultCount();
  if (index_ >= 0 && index_ < count && !byHotkey && current_.Item) {
    const TSearchMatch further = Backward(results_[size_t(index_)], current_);
    if (further.Item) return current_ = further;
  }
  --index_;
  if (index_ < 0 || index_ >= count) {
    if (!wrap) return current_ = {};
    index_ = count - 1;
  }
  TCustomQymData* item = results_[size_t(index_)];
  current_ = byHotkey ? TSearchMatch{4, 1, 0, item, false} : Backward(item, {});
  return current_;
}

void TPhraseSearch::ClearSearch() {
  results_.clear();
  index_ = -1;
  current_ = {};
}

TCustomQymData* TPhraseSearch::Result(int index) const {
  return index >= 0 && index < ResultCount() ? results_[size_t(index)] : nullptr;
}

void TPhraseSearch::Forget(const TCustomQymData* item) {
  for (int i = ResultCount() - 1; i >= 0; --i) {
    const TCustomQymData* result = results_[size_t(i)];
    bool inside = result == item;
    for (const TCustomQymData* p = result->Parent(); p && !inside; p = p->Parent()) inside = p == item;
    if (!inside) continue;
    results_.erase(results_.begin() + i);
    if (index_ >= i) --index_;
  }
  if (current_.Item == item) current_ = {};
}

}  // namespace qym
