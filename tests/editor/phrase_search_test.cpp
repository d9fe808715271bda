// The phrase search: which items a search collects and in which order,
// the occurrence rule (whole words, exact, case), stepping forwards and
// backwards through every occurrence with and without wrapping, hotkey
// searches, items the user may not read, and items that go away.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "base/wide_case.h"
#include "editor/phrase_search.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;

TSearchOptions Opts(int fields, bool whole = false, bool caseSensitive = false, bool exact = false) {
  return {fields, whole, caseSensitive, exact};
}

TEST(PhraseSearch, TheOccurrenceRule) {
  struct Row {
    const char16_t* pattern;
    const char16_t* text;
    TSearchOptions options;
    bool matches;
  } rows[] = {
      {u"to", u"Go to: menu", Opts(sfDescription, true), true},  // the colon is a delimiter
      {u"to", u"toolbar", Opts(sfDescription, true), false},
      {u"to", u"toolbar", Opts(sfDescription), true},
      {u"abc", u"abc|x", Opts(sfAutotext, true), true},  // the bar is a delimiter
      {u"abc", u"abc|x", Opts(sfAutotext, false, false, true), false},
      {u"abc", u"ABC", Opts(sfDescription, false, false, true), true},
      {u"abc", u"ABC", Opts(sfDescription, false, true, true), false},
      {u"Grüße", u"viele GRÜSSE, grüße", Opts(sfDescription, true), true},
      // A refused occurrence lets the search go on behind it.
      {u"ab", u"xab ab", Opts(sfDescription, true), true},
      {u"aa", u"aaa", Opts(sfDescription, true), false},
      {u"", u"anything", Opts(sfDescription), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(TPhraseSearch::TextMatches(row.pattern, row.text, row.options), row.matches)
        << WideStringToUTF8(row.pattern) << " in " << WideStringToUTF8(row.text);
}

// main file
//   Letters (folder, autotext "dear")
//     Dear: "Dear Sir, dear Madam"
//     Thanks: "many thanks"
//   Dearest (variable)
//   Hidden (folder alice may not read): Dear too
struct SearchTree {
  explicit SearchTree(EditorWorld& w) {
    letters = w.Folder(w.main.get(), u"Letters");
    letters->SetAutotext(u"dear");
    dear = w.Phrase(letters, u"Dear", u"", u"Dear Sir, dear Madam");
    thanks = w.Phrase(letters, u"Thanks", u"thx", u"many thanks");
    dearest = w.Item(w.main.get(), ikVariable, u"Dearest");
    hidden = w.Folder(w.main.get(), u"Hidden");
    hiddenDear = w.Phrase(hidden, u"Dear too");
    hidden->Permissions().SetOwner(u"bob");
    hidden->Permissions().SetReadUsers(u"bob");
    hidden->Permissions().SetReadGroups(u"");
    hidden->Permissions().SetReadDomains(u"");
    hidden->SetPermissionsEnabled(true);
    hiddenDear->Permissions().Assign(hidden->Permissions());
    hiddenDear->SetPermissionsEnabled(true);
  }
  TCustomQymFolder* letters;
  TQymPhrase* dear;
  TQymPhrase* thanks;
  TCustomQymData* dearest;
  TCustomQymFolder* hidden;
  TQymPhrase* hiddenDear;
};

std::vector<TCustomQymData*> Results(const TPhraseSearch& s) {
  std::vector<TCustomQymData*> items;
  for (int i = 0; i < s.ResultCount(); ++i) items.push_back(s.Result(i));
  return items;
}

TEST(PhraseSearch, CollectsFoldersBeforeTheirContentAndLeavesOutWhatMayNotBeRead) {
  EditorWorld w;
  SearchTree t(w);
  TPhraseSearch search;
  const TSearchMatch first =
      search.StartSearch(u"dear", 0, w.main.get(), Opts(sfDescription | sfAutotext | sfText));
  EXPECT_EQ(Results(search), (std::vector<TCustomQymData*>{t.letters, t.dear, t.dearest}));
  // The folder's autotext is its first hit.
  EXPECT_EQ(first.Item, t.letters);
  EXPECT_EQ(first.Field, 2);
  EXPECT_EQ(first.Position, 1);
  EXPECT_EQ(first.Length, 4);
  // Whole words leave the variable "Dearest" out.
  search.StartSearch(u"dear", 0, w.main.get(), Opts(sfDescription, true));
  EXPECT_EQ(Results(search), (std::vector<TCustomQymData*>{t.dear}));
}

TEST(PhraseSearch, StepsThroughEveryOccurrenceForwardsAndBackwards) {
  EditorWorld w;
  SearchTree t(w);
  TPhraseSearch search;
  const TSearchOptions options = Opts(sfDescription | sfText);
  std::vector<std::tuple<TCustomQymData*, int, int>> forward;
  TSearchMatch m = search.StartSearch(u"dear", 0, w.main.get(), options);
  for (int i = 0; i < 5; ++i, m = search.FindNextMatch(true)) forward.emplace_back(m.Item, m.Field, m.Position);
  const std::vector<std::tuple<TCustomQymData*, int, int>> expected{
      {t.dear, 1, 1}, {t.dear, 3, 1}, {t.dear, 3, 11}, {t.dearest, 1, 1}, {t.dear, 1, 1}};  // wraps
  EXPECT_EQ(forward, expected);
  // Backwards from the first hit wraps to the last.
  m = search.StartSearch(u"dear", 0, w.main.get(), options);
  m = search.FindPreviousMatch(true);
  EXPECT_EQ(m.Item, t.dearest);
  m = search.FindPreviousMatch(true);
  EXPECT_EQ(std::make_tuple(m.Item, m.Field, m.Position), std::make_tuple<TCustomQymData*>(t.dear, 3, 11));
  m = search.FindPreviousMatch(true);
  EXPECT_EQ(std::make_tuple(m.Item, m.Field, m.Position), std::make_tuple<TCustomQymData*>(t.dear, 3, 1));
  // Without wrapping the end gives no hit.
  search.StartSearch(u"Dearest", 0, w.main.get(), options);
  EXPECT_EQ(search.FindNextMatch(false).Item, nullptr);
}

TEST(PhraseSearch, OverlappingOccurrencesAreNotCountedTwice) {
  EditorWorld w;
  TQymPhrase* p = w.Phrase(w.main.get(), u"p", u"", u"aaaa");
  TPhraseSearch search;
  TSearchMatch m = search.StartSearch(u"aa", 0, w.main.get(), Opts(sfText));
  EXPECT_EQ(std::make_pair(m.Item, m.Position), std::make_pair<TCustomQymData*>(p, 1));
  m = search.FindNextMatch(false);
  EXPECT_EQ(std::make_pair(m.Item, m.Position), std::make_pair<TCustomQymData*>(p, 3));
  EXPECT_EQ(search.FindNextMatch(false).Item, nullptr);
}

TEST(PhraseSearch, AHotkeySearchListsEveryItemWithTheHotkey) {
  EditorWorld w;
  SearchTree t(w);
  t.dear->SetShortcut(0x4000 | 'D');
  static_cast<TQymData*>(t.dearest)->SetShortcut(0x4000 | 'D');
  TPhraseSearch search;
  EXPECT_EQ(search.StartSearch(u"", 0, w.main.get(), Opts(sfHotkey)).Item, nullptr) << "no hotkey, no search";
  const TSearchMatch m = search.StartSearch(u"", 0x4000 | 'D', w.main.get(), Opts(sfHotkey));
  EXPECT_EQ(std::make_pair(m.Item, m.Field), std::make_pair<TCustomQymData*>(t.dear, 4));
  EXPECT_EQ(search.FindNextMatch(true).Item, t.dearest);
  EXPECT_EQ(search.FindNextMatch(true).Item, t.dear);
}

TEST(PhraseSearch, AnItemThatGoesAwayLeavesTheResultsWithEverythingInside) {
  EditorWorld w;
  SearchTree t(w);
  TPhraseSearch search;
  search.StartSearch(u"dear", 0, w.main.get(), Opts(sfDescription | sfAutotext));
  search.Forget(t.letters);
  EXPECT_EQ(Results(search), (std::vector<TCustomQymData*>{t.dearest}));
  EXPECT_EQ(search.FindNextMatch(true).Item, t.dearest);
}


// The finder checked against a plain model: both sides lower-cased, then
// searched unit by unit, over random texts of letters in both cases,
// letters with a one-way case, blanks and bars.
TEST(PhraseSearch, TheOccurrenceRuleAgreesWithAPlainModel) {
  const std::u16string alphabet = u"aAbB\u00E4\u00C4 |\u0131I\u03C2\u03A3";
  std::mt19937 random(107);
  auto text = [&](size_t most) {
    std::u16string t(random() % (most + 1), u' ');
    for (char16_t& c : t) c = alphabet[random() % alphabet.size()];
    return t;
  };
  auto model = [](const std::u16string& pattern, const std::u16string& body, const TSearchOptions& o) {
    const std::u16string p = o.CaseSensitive ? pattern : WideLowerCase(pattern);
    const std::u16string t = o.CaseSensitive ? body : WideLowerCase(body);
    if (o.Exact) return p == t;
    if (p.empty()) return false;
    for (size_t at = 0; at + p.size() <= t.size();) {
      if (t.compare(at, p.size(), p) != 0) {
        ++at;
        continue;
      }
      const bool before = at == 0 || t[at - 1] == u' ' || t[at - 1] == u'|';
      const bool after = at + p.size() == t.size() || t[at + p.size()] == u' ' || t[at + p.size()] == u'|';
      if (!o.WholeWord || (before && after)) return true;
      at += p.size();
    }
    return false;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::u16string pattern = text(3), body = text(24);
    const TSearchOptions o = Opts(sfText, random() % 2 == 0, random() % 2 == 0, random() % 8 == 0);
    ASSERT_EQ(TPhraseSearch::TextMatches(pattern, body, o), model(pattern, body, o))
        << WideStringToUTF8(pattern) << " in " << WideStringToUTF8(body) << " whole " << o.WholeWord << " case "
        << o.CaseSensitive << " exact " << o.Exact;
  }
}

// After an occurrence is replaced, stepping goes on behind the inserted
// text; an item without a further hit leaves the results and the next step
// starts at the item that took its place.
TEST(PhraseSearch, SteppingGoesOnBehindAReplacement) {
  EditorWorld w;
  TQymPhrase* a = w.Phrase(w.main.get(), u"a", u"", u"ab ab");
  TQymPhrase* b = w.Phrase(w.main.get(), u"b", u"", u"ab");
  TPhraseSearch search;
  TSearchMatch m = search.StartSearch(u"ab", 0, w.main.get(), Opts(sfText));
  ASSERT_EQ(std::make_pair(m.Item, m.Position), std::make_pair<TCustomQymData*>(a, 1));
  a->SetContentFromStreams(u"xabx ab", u"", u"", nullptr, nullptr, u"", u"");
  search.UpdateSearchAfterReplace(a, u"xabx");
  m = search.FindNextMatch(true);
  EXPECT_EQ(std::make_pair(m.Item, m.Position), std::make_pair<TCustomQymData*>(a, 6)) << "not the inserted copy";
  a->SetContentFromStreams(u"xabx xabx", u"", u"", nullptr, nullptr, u"", u"");
  search.UpdateSearchAfterReplace(a, u"xabx");
  EXPECT_EQ(search.ResultCount(), 1) << "no hit left in the item";
  m = search.FindNextMatch(false);
  EXPECT_EQ(std::make_pair(m.Item, m.Position), std::make_pair<TCustomQymData*>(b, 1));
  search.UpdateSearchAfterReplace(b, u"ab");
  EXPECT_EQ(search.FindNextMatch(false).Item, nullptr);
  EXPECT_TRUE(search.IsSameSearch(u"ab", 0, Opts(sfText)));
  EXPECT_FALSE(search.IsSameSearch(u"AB", 0, Opts(sfText)));
  EXPECT_FALSE(search.IsSameSearch(u"ab", 0, Opts(sfText, true)));
}

// A hotkey search steps item by item: a replaced item leaves the results
// and the next step goes to the item after it.
TEST(PhraseSearch, AHotkeyReplacementMovesToTheNextItem) {
  EditorWorld w;
  SearchTree t(w);
  t.dear->SetShortcut(0x4000 | 'D');
  t.thanks->SetShortcut(0x4000 | 'D');
  static_cast<TQymData*>(t.dearest)->SetShortcut(0x4000 | 'D');
  TPhraseSearch search;
  TSearchMatch m = search.StartSearch(u"", 0x4000 | 'D', w.main.get(), Opts(sfHotkey));
  ASSERT_EQ(m.Item, t.dear);
  search.UpdateSearchAfterReplace(t.dear, u"");
  EXPECT_EQ(search.FindNextMatch(true).Item, t.thanks);
  search.PassOver(t.thanks);
  EXPECT_EQ(search.FindNextMatch(true).Item, t.dearest);
  EXPECT_EQ(search.ResultCount(), 1);
}

}  // namespace
}  // namespace qym
