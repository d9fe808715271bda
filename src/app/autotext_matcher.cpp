/*
 * Finds the items whose autotext stands at the end of the typed text. FindAutotextMatches walks
 * the suffix lengths downwards in two passes and hands each suffix to Collect, which looks it up
 * in the source and appends the hits that pass every filter to the caller's list. The scratch list
 * entries_ is refilled by each look-up, so its pointers serve one call of Collect only. Without a
 * source the list stays empty.
 */
#include "app/autotext_matcher.h"

#include <algorithm>

#include "store/store_environment.h"
#include "store/trigger_items.h"
#include "store/trigger_text.h"

namespace qym {

std::u16string GetCharsBeforeText() { return EscapeCharSet(StoreValues().CharsBefore.str()); }

std::u16string GetCharsAfterText() { return EscapeCharSet(StoreValues().CharsAfter.str()); }

void TAutotextMatcher::Collect(std::vector<TQymData*>& list, std::u16string_view suffix, bool withLonger,
                               bool lengthTest, char16_t before, char16_t after, std::u16string_view appName) {
  source_->LookupAutotext(suffix, entries_, true, withLonger);
  const std::u16string_view charBefore(&before, 1);
  const std::u16string_view charAfter(&after, 1);
  for (const TStringData* entry : entries_) {
    TQymData* item = EntryItem(*entry);
    if (!item) continue;
    // Suffix "abc" looked up with longer keys can bring back "abcdef"; under the length test such
    // a longer key stays only for an item in right prefix mode.
    if (lengthTest && !item->IsRightPrefixMode() && entry->Key.size() != suffix.size()) continue;
    if (!item->MatchesBoundaries(charBefore, charAfter)) continue;
    if (!item->IsAllowedInTarget(appName)) continue;
    // The look-up ignores case, so "Abc" also finds the key "abc"; a case-sensitive item is
    // dropped here unless its key holds the suffix exactly as typed.
    if (item->CaseSensitive() && std::u16string_view(entry->Key).find(suffix) == std::u16string_view::npos)
      continue;
    // An item can be hit again by a shorter suffix or the second pass; its first hit fixes its
    // place.
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
}

void TAutotextMatcher::FindAutotextMatches(std::vector<TQymData*>& list, std::u16string_view text,
                                           std::u16string_view appName, char16_t /*triggerChar*/,
                                           bool& usedPrefix) {
  list.clear();
  const std::u16string& prefix = settings_.GlobalPrefix();
  usedPrefix = !prefix.empty();
  if (text.empty() || !source_) return;
  const uint64_t start = log_.Debug() ? clock_.TickCount() : 0;

  const int len = int(text.size());
  // The prefix takes up one character itself: of four typed characters at most three can be
  // autotext.
  int n = usedPrefix ? len - 1 : len;
  n = std::min(n, settings_.MaxAutotextLength);
  // A suffix longer than every key finds nothing; in the second pass a
  // suffix of i characters looks up i - 1 of them.
  const int longest = source_->LongestAutotextLength();
  const int n1 = std::min(n, longest);
  const int n2 = std::min(n, longest + 1);
  const int minRefine = settings_.MinRefineLength;
  // The character at 0-based `pos`, or NUL (nothing there) outside the text.
  auto at = [&](int pos) -> char16_t { return pos >= 0 && pos < len ? text[size_t(pos)] : u'\0'; };
  const char16_t last = text.back();

  if (!usedPrefix) {
    for (int i = n1; i >= 1; --i)
      Collect(list, text.substr(size_t(len - i)), i >= minRefine, true, at(len - i - 1), u'\0', appName);
    // For "abc." and i = 4 this looks up "abc" with '.' as the character after it; i stops at 2 so
    // that one character is left to look up.
    for (int i = n2; i >= 2; --i)
      Collect(list, text.substr(size_t(len - i), size_t(i - 1)), false, false, at(len - i - 1), last, appName);
  } else {
    const char16_t p = prefix[0];
    for (int i = n1; i >= 1; --i)
      if (at(len - i - 1) == p)
        Collect(list, text.substr(size_t(len - i)), i >= minRefine, true, at(len - i - 2), u'\0', appName);
    for (int i = n2; i >= 2; --i)
      if (at(len - i - 1) == p)
        Collect(list, text.substr(size_t(len - i), size_t(i - 1)), false, false, at(len - i - 2), last, appName);
  }

  if (!list.empty() && log_.Debug())
    log_.WriteLog(u"Found phrases to paste in: " + IntText(int64_t(clock_.TickCount() - start)), lcStats);
}

}  // namespace qym
