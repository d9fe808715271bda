/*
 * Finds the items of a tree that match a search and steps through their occurrences in both
 * directions. StartSearch stores the settings, gathers the matching items in tree order into
 * results_ and takes the first step. FindNextMatch and FindPreviousMatch then move index_ through
 * that list and current_ through the hits of the item there. Occurrences are not stored: a step
 * searches the item's present text again from current_. The methods that drop results or follow a
 * replacement therefore have to keep index_ and current_ in agreement.
 */
#include "editor/phrase_search.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/wide_case.h"
#include "store/folders.h"
#include "store/phrases.h"
#include "store/trigger_items.h"

namespace qym {
namespace {

constexpr size_t npos = std::u16string_view::npos;

bool IsDelimiter(char16_t c) {
  // The literal's closing zero is not part of the view, which is why a zero unit is tested on its
  // own.
  static constexpr std::u16string_view kDelimiters = u"\t\n\r \"'<{[(>}]).,?!:;|";
  return c == 0 || kDelimiters.find(c) != std::u16string_view::npos;
}

// A whole word: a delimiter (or the field's edge) on both sides.
bool IsWholeWord(std::u16string_view text, size_t at, size_t length) {
  // The edge is tested first on both sides, so text[at - 1] and text[at + length] are read only
  // where they exist.
  const bool before = at == 0 || IsDelimiter(text[at - 1]);
  const bool after = at + length >= text.size() || IsDelimiter(text[at + length]);
  return before && after;
}

// The first place at or after `from` where a unit that is `a0` or `a1` is
// followed by one that is `b0` or `b1` (the units after the text's end
// count as none); npos for none. `text` ends one unit after the last place
// looked at when a second unit is asked for.
size_t FindStart(std::u16string_view text, size_t from, char16_t a0, char16_t a1, bool second, char16_t b0,
                 char16_t b1) {
  const char16_t* s = text.data();
  // n counts the places where a hit may start. With a second unit asked for, the last unit of text
  // serves only as a follower, so text must then hold at least one unit or the subtraction wraps.
  const size_t n = text.size() - (second ? 1 : 0);
  size_t i = from;
#if defined(__SSE2__)
  const __m128i va0 = _mm_set1_epi16(short(a0)), va1 = _mm_set1_epi16(short(a1));
  const __m128i vb0 = _mm_set1_epi16(short(b0)), vb1 = _mm_set1_epi16(short(b1));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, va0), _mm_cmpeq_epi16(v, va1));
    if (second) {
      // The followers of the same eight places. The load reaches s[i + 8], still inside the text
      // because n is one less than its size here.
      const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
      hit = _mm_and_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(w, vb0), _mm_cmpeq_epi16(w, vb1)));
    }
    // The byte mask has two bits per unit, hence the halving: a first hit at unit 3 sets bits 6
    // and 7, the count of trailing zeros is 6, and the result is i + 3.
    if (const int mask = _mm_movemask_epi8(hit)) return i + size_t(__builtin_ctz(unsigned(mask)) >> 1);
  }
#endif
  // Takes the last places, fewer than eight, that the vector loop leaves, or the whole range where
  // SSE2 is absent.
  for (; i < n; ++i)
    if ((s[i] == a0 || s[i] == a1) && (!second || s[i + 1] == b0 || s[i + 1] == b1)) return i;
  return npos;
}

// The text of a field without a copy where the item holds it as it is.
bool FieldView(const TCustomQymData& item, int field, std::u16string_view& text) {
  // Where the item lacks the field, text is left untouched, so callers must look at the result
  // first.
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
        text = static_cast<const TQymPhrase&>(item).Text();
        return true;
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- the pattern

TPhraseSearch::TPattern::TPattern(const std::u16string& text, bool caseSensitive)
    : pattern_(caseSensitive ? text : WideLowerCase(text)), caseSensitive_(caseSensitive) {
  // Each of the first two units and the other unit that lowers to it: its
  // capital, when that lowers back to it.
  auto other = [this](char16_t c) {
    // Without such a capital the unit is its own partner, and FindStart merely compares it twice.
    return !caseSensitive_ && WideCharLower(WideCharUpper(c)) == c ? WideCharUpper(c) : c;
  };
  if (pattern_.size() > 0) first_ = pattern_[0], firstOther_ = other(first_);
  if (pattern_.size() > 1) second_ = pattern_[1], secondOther_ = other(second_);
}

// The pattern is already lowered when case is ignored, so only the text's unit needs lowering, and
// only if the two differ as they stand.
bool TPhraseSearch::TPattern::Same(char16_t c, char16_t p) const {
  return c == p || (!caseSensitive_ && WideCharLower(c) == p);
}

// Does no bounds check: the caller guarantees that at plus the pattern's length stays within text.
bool TPhraseSearch::TPattern::MatchesAt(std::u16string_view text, size_t at) const {
  for (size_t k = 0; k < pattern_.size(); ++k)
    if (!Same(text[at + k], pattern_[k])) return false;
  return true;
}

size_t TPhraseSearch::TPattern::Find(std::u16string_view text, size_t from) const {
  if (pattern_.empty() || text.size() < pattern_.size()) return npos;
  // The last possible start; the check above keeps the subtraction from wrapping. A text of 10
  // units and a pattern of 3 give 7.
  const size_t last = text.size() - pattern_.size();
  for (size_t at = from; at <= last; ++at) {
    const bool second = pattern_.size() > 1;
    // The cut leaves just the starts up to last, plus one follower. With last at 7 the view has 9
    // units and FindStart looks at starts 0 to 7, so MatchesAt cannot run past the end.
    at = FindStart(text.substr(0, last + 1 + (second ? 1 : 0)), at, first_, firstOther_, second, second_, secondOther_);
    if (at == npos) return npos;
    if (MatchesAt(text, at)) return at;
  }
  return npos;
}

size_t TPhraseSearch::TPattern::FindLast(std::u16string_view text, size_t end) const {
  if (pattern_.empty() || end < pattern_.size() || end > text.size()) return npos;
  // Counts down from the last start that fits: end 10 and a pattern of 3 try 7 first. Testing
  // before the decrement ends the loop after 0 without wrapping.
  for (size_t at = end - pattern_.size() + 1; at-- > 0;)
    if (MatchesAt(text, at)) return at;
  return npos;
}

bool TPhraseSearch::TPattern::Equals(std::u16string_view text) const {
  return text.size() == pattern_.size() && (text.empty() || MatchesAt(text, 0));
}

// ---------------------------------------------------------------- collecting

namespace {

// The first occurrence at or after `from` that counts; npos for none. An
// occurrence refused as no whole word lets the search go on behind it.
size_t FirstOccurrence(const TPhraseSearch::TPattern& pattern, std::u16string_view text, size_t from,
                       bool wholeWord) {
  // Going on by the pattern's whole length means that occurrences overlapping a refused one are
  // not considered.
  size_t at = pattern.Find(text, from);
  while (at != npos && wholeWord && !IsWholeWord(text, at, pattern.Size())) at = pattern.Find(text, at + pattern.Size());
  return at;
}

// The last occurrence that ends at or before `end` and counts; the text is
// cut at every refused occurrence.
size_t LastOccurrence(const TPhraseSearch::TPattern& pattern, std::u16string_view text, size_t end, bool wholeWord) {
  size_t at = pattern.FindLast(text, end);
  while (at != npos && wholeWord && !IsWholeWord(text, at, pattern.Size())) at = pattern.FindLast(text, at);
  return at;
}

}  // namespace

// An empty pattern matches only with Exact set, and then only an empty text, since Find refuses
// empty patterns.
bool TPhraseSearch::TextMatches(const std::u16string& pattern, std::u16string_view text,
                                const TSearchOptions& options) {
  const TPattern p(pattern, options.CaseSensitive);
  if (options.Exact) return p.Equals(text);
  return FirstOccurrence(p, text, 0, options.WholeWord) != npos;
}

bool TPhraseSearch::TextMatches(std::u16string_view text) const {
  if (options_.Exact) return pattern_.Equals(text);
  return FirstOccurrence(pattern_, text, 0, options_.WholeWord) != npos;
}

bool TPhraseSearch::FieldText(const TCustomQymData& item, int field, std::u16string& text) {
  std::u16string_view view;
  if (!FieldView(item, field, view)) return false;
  text = view;
  return true;
}

// Field numbers 1, 2 and 3 select the bits 2, 4 and 8, the values of sfDescription, sfAutotext and
// sfText.
bool TPhraseSearch::Searches(int field) const { return (options_.Fields & (1 << field)) != 0; }

// Stops at the first field that matches and does not note which one; the stepping methods look for
// the place themselves.
bool TPhraseSearch::Matches(const TCustomQymData& item) const {
  std::u16string_view text;
  if (Searches(1) && FieldView(item, 1, text) && TextMatches(text)) return true;
  if (Searches(2) && FieldView(item, 2, text) && TextMatches(text)) return true;
  if ((options_.Fields & sfHotkey) && item.AsData() && item.AsData()->Shortcut() == shortcut_) return true;
  return Searches(3) && FieldView(item, 3, text) && TextMatches(text);
}

void TPhraseSearch::Collect(TCustomQymData* first) {
  // An item is added before the walk enters its children, which gives the order that stepping and
  // Result follow.
  for (TCustomQymData* item = first; item; item = item->Next()) {
    if (Matches(*item)) results_.push_back(item);
    if (const TCustomQymFolder* folder = item->AsFolder(); folder && folder->FirstChild())
      Collect(folder->FirstChild());
  }
}

TSearchMatch TPhraseSearch::StartSearch(const std::u16string& text, TExShortcut shortcut, TCustomQymData* root,
                                        const TSearchOptions& options) {
  ClearSearch();
  // The settings are stored before the early returns, so IsSameSearch also recognises a search
  // that found nothing or was refused.
  text_ = text;
  shortcut_ = shortcut;
  options_ = options;
  pattern_ = TPattern(text, options.CaseSensitive);
  // A search for the hotkey alone needs a shortcut and may have an empty text; any other choice of
  // fields needs a text.
  const bool byHotkey = options.Fields == sfHotkey;
  if (!root || (byHotkey && shortcut == 0) || (!byHotkey && text.empty())) return {};
  Collect(root);
  results_.erase(std::remove_if(results_.begin(), results_.end(), [](TCustomQymData* item) { return !item->CanRead(); }),
                 results_.end());
  if (results_.empty()) return {};
  // ClearSearch left index_ at -1, so this step lands on the first result.
  return FindNextMatch(true);
}

bool TPhraseSearch::IsSameSearch(const std::u16string& text, TExShortcut shortcut,
                                 const TSearchOptions& options) const {
  return text == text_ && shortcut == shortcut_ && options == options_;
}

// ---------------------------------------------------------------- stepping

TSearchMatch TPhraseSearch::Forward(TCustomQymData* item, const TSearchMatch& from) const {
  // An empty from has field 0, so the walk begins at the description; otherwise it resumes in the
  // field of the last hit and goes on to the later ones.
  for (int field = std::max(1, from.Field); field <= 3; ++field) {
    std::u16string_view whole;
    if (!Searches(field) || !FieldView(*item, field, whole)) continue;
    // The zero-based unit behind the last hit: position 5 and length 3 give 7. Later fields start
    // at 0.
    const size_t start = field == from.Field ? size_t(from.Position - 1 + from.Length) : 0;
    // The text may have become shorter since the hit was found; substr would throw for a start
    // beyond its end.
    if (start > whole.size()) continue;
    if (options_.Exact) {
      // Once the whole field was the hit, the rest behind it is empty and no longer equals the
      // pattern, so the same hit is not returned twice.
      if (pattern_.Equals(whole.substr(start))) return {field, 1, int(text_.size()), item, false};
      continue;
    }
    const size_t at = FirstOccurrence(pattern_, whole, start, options_.WholeWord);
    if (at != npos) return {field, int(at) + 1, int(text_.size()), item, false};
  }
  return {};
}

// Mirror of Forward: takes the fields from 3 down to 1 and answers a match without an Item when
// nothing is left before from.
TSearchMatch TPhraseSearch::Backward(TCustomQymData* item, const TSearchMatch& from) const {
  for (int field = from.Field == 0 ? 3 : from.Field; field >= 1; --field) {
    std::u16string_view whole;
    if (!Searches(field) || !FieldView(*item, field, whole)) continue;
    // Position - 1 is the zero-based start of the current hit, so an earlier one must end there or
    // before: position 5 gives end 4.
    const size_t end = field == from.Field ? std::min(whole.size(), size_t(from.Position - 1)) : whole.size();
    if (options_.Exact) {
      if (pattern_.Equals(whole.substr(0, end))) return {field, 1, int(text_.size()), item, false};
      continue;
    }
    const size_t at = LastOccurrence(pattern_, whole, end, options_.WholeWord);
    if (at != npos) return {field, int(at) + 1, int(text_.size()), item, false};
  }
  return {};
}

TSearchMatch TPhraseSearch::FindNextMatch(bool wrap) {
  if (results_.empty()) return {};
  // As soon as the hotkey is among the fields, stepping goes item by item and reports field 4,
  // without looking for text hits.
  const bool byHotkey = (options_.Fields & sfHotkey) != 0;
  const int count = ResultCount();
  // After a removal current_ is empty, so this finds the first hit of the item that moved up to
  // index_.
  if (index_ >= 0 && index_ < count && !byHotkey) {
    const TSearchMatch further = Forward(results_[size_t(index_)], current_);
    if (further.Item) return current_ = further;
  }
  ++index_;
  if (index_ >= count) {
    // From the last result this leaves index_ at count, so a following FindPreviousMatch returns
    // to the last item.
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
  // Without a current hit the item at index_ has not been visited yet, and stepping back must go
  // to the one before it.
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

// Leaves the text, shortcut and options alone, so IsSameSearch still compares with the last
// search.
void TPhraseSearch::ClearSearch() {
  results_.clear();
  index_ = -1;
  current_ = {};
}

TCustomQymData* TPhraseSearch::Result(int index) const {
  return index >= 0 && index < ResultCount() ? results_[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------- changes

int TPhraseSearch::IndexOf(const TCustomQymData* item) const {
  const auto at = std::find(results_.begin(), results_.end(), item);
  return at == results_.end() ? -1 : int(at - results_.begin());
}

// Expects a valid i. The current item is compared before the erase, while results_[i] still names
// the item that leaves.
void TPhraseSearch::RemoveResult(int i) {
  if (current_.Item == results_[size_t(i)]) current_ = {};
  results_.erase(results_.begin() + i);
  if (index_ > i) {
    --index_;
  } else if (index_ == i) {
    // The item after it takes its place and the next step starts there: at
    // its first hit (a text search looks for a hit in the item at the
    // index), or at the item itself (a hotkey search steps to the next
    // index).
    current_ = {};
    // With index_ at 2 it becomes 1, and the increment in FindNextMatch returns to 2, where the
    // following item now stands.
    if (options_.Fields & sfHotkey) --index_;
  }
}

// Must be called after the item's text has changed, because Forward reads the text as it is now.
void TPhraseSearch::UpdateSearchAfterReplace(TCustomQymData* item, const std::u16string& newText) {
  const int i = IndexOf(item);
  if (i < 0) return;
  if ((options_.Fields & sfHotkey) == 0 && current_.Item == item) {
    // The hit now covers the inserted text: the search goes on behind it.
    current_.Length = int(newText.size());
    // Only asks whether another hit exists. current_ stays on the inserted text, and FindNextMatch
    // finds that hit again; starting behind the insertion keeps a replacement containing the
    // search text from being hit itself.
    if (Forward(item, current_).Item) return;
  }
  RemoveResult(i);
}

void TPhraseSearch::PassOver(TCustomQymData* item) {
  if (const int i = IndexOf(item); i >= 0) RemoveResult(i);
}

void TPhraseSearch::Forget(const TCustomQymData* item) {
  // Runs from the end so that a removal does not shift the results still to be checked.
  for (int i = ResultCount() - 1; i >= 0; --i) {
    const TCustomQymData* result = results_[size_t(i)];
    bool inside = result == item;
    // Climbs from the result to the root. The results must still exist and hang below item at this
    // point, or their parents could not be followed.
    for (const TCustomQymData* p = result->Parent(); p && !inside; p = p->Parent()) inside = p == item;
    if (inside) RemoveResult(i);
  }
  if (current_.Item == item) current_ = {};
}

}  // namespace qym
