/*
 * Works out how many characters before the caret to delete and whether the typed case carries over
 * to the phrase. `CalcCharsToRemove` splits the autotext at "|", looks for the longest alternative
 * at the end of the typed text, then tries again without the last character, and for prefix
 * completion finally accepts the start of an alternative. `TBest` carries the winner from the
 * passes to the case test. The match state is changed on the way, so a second call with the same
 * state can count differently.
 */
#include "app/removal.h"

#include <algorithm>
#include <vector>

#include "base/wide_case.h"
#include "macros/key_names.h"

namespace qym {

namespace {

bool IsHeldKey(std::u16string_view c) { return c == u"\r" || c == u"\t"; }

// The parts are views into `autotext`, which must outlive them. "a||b" gives "a", an empty part
// and "b"; both passes skip the empty one.
std::vector<std::u16string_view> SplitAlternatives(std::u16string_view autotext) {
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = autotext.find(u'|', start);
    parts.push_back(autotext.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start));
    if (bar == std::u16string_view::npos) return parts;
    start = bar + 1;
  }
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (WideCharLower(a[i]) != WideCharLower(b[i])) return false;
  return true;
}

struct TBest {
  size_t Length = 0;
  char16_t First = 0;
  char16_t Second = 0;
  void Take(std::u16string_view s, size_t length) {
    Length = length;
    First = s.empty() ? 0 : s[0];
    Second = s.size() > 1 ? s[1] : 0;
  }
};

// The longest alternative that ends the text.
void FullMatchPass(const std::vector<std::u16string_view>& alternatives, std::u16string_view text, TBest& best) {
  best = TBest{};
  for (std::u16string_view s : alternatives)
    if (!s.empty() && s.size() <= text.size() && s.size() > best.Length &&
        SameNoCase(text.substr(text.size() - s.size()), s))
      best.Take(s, s.size());
}

// The longest start of an alternative that ends the text.
void PrefixPass(const std::vector<std::u16string_view>& alternatives, std::u16string_view text, int minRefineLength,
                TBest& best) {
  for (std::u16string_view s : alternatives) {
    if (s.size() <= best.Length) continue;
    // With a `minRefineLength` of 3 and nothing found yet, `start` is 2, so two typed characters
    // are enough. Once a match is at least 3 long, it sets the limit itself.
    const size_t start = best.Length < size_t(std::max(minRefineLength, 0))
                             ? size_t(std::max(minRefineLength - 1, 0))
                             : best.Length;
    // Counting down makes the first hit the longest; stopping at 1 keeps the unsigned `k` from
    // wrapping below 0.
    for (size_t k = std::min(text.size(), s.size()); k >= std::max<size_t>(start, 1); --k) {
      if (SameNoCase(s.substr(0, k), text.substr(text.size() - k))) {
        if (k > best.Length) best.Take(s, k);
        break;
      }
    }
  }
}

// A letter stored in upper case says nothing about the user's typing: "USA" typed for a stored
// "USA" gives false.
bool TypedInUpper(char16_t typed, char16_t stored) {
  return !macros::IsCapsNeutralChar(typed) && typed == WideCharUpper(typed) && stored == WideCharLower(stored);
}

}  // namespace

TRemoval CalcCharsToRemove(const TRemovalItem& item, const TRemovalSettings& settings, TMatchState& match) {
  TRemoval result;
  if (!item.Replace) {
    // The autotext and its trigger stay; the phrase follows them.
    if (settings.BlockEnter && IsHeldKey(match.MatchTriggerChar)) match.MatchLeadingKey = match.MatchTriggerChar;
    match.MatchTriggerChar.clear();
    return result;
  }
  if (settings.GlobalPrefix) result.Count = 1;
  const std::vector<std::u16string_view> alternatives = SplitAlternatives(item.Autotext);
  std::u16string& text = match.MatchedText;
  TBest best;
  // For "btw" and the typed "btw " with a space as trigger this pass fails; the space counts 1 and
  // is dropped, the next pass finds 3, and 4 characters go.
  FullMatchPass(alternatives, text, best);
  if (best.Length > 0) {
    match.MatchTriggerChar.clear();
  } else {
    // The last character typed ended the autotext: it reached the target
    // unless the hook held it back.
    if (!match.MatchTriggerChar.empty() && !(settings.BlockEnter && IsHeldKey(match.MatchTriggerChar)))
      ++result.Count;
    if (item.RemChar) match.MatchTriggerChar.clear();
    if (!text.empty()) text.pop_back();
    FullMatchPass(alternatives, text, best);
    if (best.Length == 0 && item.PrefixCompletion) {
      match.MatchTriggerChar.clear();
      PrefixPass(alternatives, text, settings.MinRefineLength, best);
    }
  }
  if (best.Length > 0) {
    result.Count += int32_t(best.Length);
    const size_t p = text.size() - best.Length;
    result.CapitalizeFirst = TypedInUpper(text[p], best.First);
    // A match of one letter has no second to test. "Btw" for "btw" sets `CapitalizeFirst` alone,
    // "BTW" sets both.
    if (result.CapitalizeFirst && p + 1 < text.size()) result.UpperCase = TypedInUpper(text[p + 1], best.Second);
  }
  return result;
}

}  // namespace qym
