// Find and replace without windows: Replace All over hits that overlap,
// grow, are refused, emptied, or fall back to a default holding the
// search text (each run ends, one update); single replacements step by
// step; what the dialog lets the user do; items that go away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/find_replace.h"
#include "editor_world.h"
#include "store/store_environment.h"

namespace qym {
namespace {

using testing::EditorWorld;

// The editor as the dialog sees it: hits shown, questions answered yes.
class RecordingView : public IFindReplaceView {
 public:
  std::vector<TSearchMatch> shown;
  std::vector<std::u16string> questions, messages;
  bool answer = true;
  // "busy" is 1 between the two ReplaceAllBusy calls and 0 outside; "replaced" counts only
  // replacements that went through the view.
  int busy = 0, replaced = 0;
  TQymMainFile* main = nullptr;
  bool updateInsideBusy = true;

  void ShowHit(const TSearchMatch& hit) override { shown.push_back(hit); }
  // The path of a single replacement: the view writes the item itself, as the editor's frame
  // would. Replace All writes items directly, so "replaced" must stay 0 there.
  void ReplaceHit(const TSearchMatch& hit, const std::u16string& text, TExShortcut hotkey) override {
    ++replaced;
    ReplaceInItem(hit, text, hotkey);
  }
  bool ConfirmReplaceAll(const std::u16string& question) override {
    questions.push_back(question);
    return answer;
  }
  // Busy around the update: the update starts after and ends before.
  void ReplaceAllBusy(bool) override {
    // The argument is ignored and the calls are paired by counting: the first gives 1, the second
    // 0. A missing or surplus call leaves 1 at the end, which the tests notice.
    busy += busy == 0 ? 1 : -1;
    if (main && main->IsUpdating()) updateInsideBusy = false;
  }
  void ReplacedAll(const std::u16string& message) override {
    messages.push_back(message);
    // The message may come only after the busy state and the update have both ended. The flag is
    // never set back to true, so one violation stays visible to the end of the run.
    if (busy != 0 || (main && main->IsUpdating())) updateInsideBusy = false;
  }
};

// Searches all three text fields; a test that wants fewer switches them off afterwards. Hotkeys
// and the search options keep their defaults.
TFindReplaceQuery TextQuery(const char16_t* find, const char16_t* replace) {
  TFindReplaceQuery q;
  q.Find = find;
  q.Replace = replace;
  q.Description = q.Autotext = q.Text = true;
  return q;
}

// The three searchable texts of an item as one value, so that a single comparison also shows a
// change in a field that should have stayed as it was.
struct Texts {
  std::u16string description, autotext, text;
  bool operator==(const Texts&) const = default;
};

Texts TextsOf(const TCustomQymData* item) {
  // An item without data has no autotext, and only a phrase has a text; both read as empty here.
  Texts t{item->Description(), item->AsData() ? item->AsData()->Autotext() : u"", u""};
  if (item->IsPhrase()) t.text = static_cast<const TQymPhrase*>(item)->Text();
  return t;
}

// Lets gtest print the texts when a comparison fails; it is found because it stands in the same
// namespace as Texts.
std::ostream& operator<<(std::ostream& out, const Texts& t) {
  return out << WideStringToUTF8(t.description) << " ~ " << WideStringToUTF8(t.autotext) << " ~ "
             << WideStringToUTF8(t.text);
}

TEST(FindReplace, ReplaceAllEndsWhateverTheItemsMakeOfTheReplacement) {
  struct Row {
    const char* what;
    Texts before;
    bool locked;  // the phrase stands in a folder only bob may write
    const char16_t *find, *replace;
    Texts after;
  };
  // "aaaa" with "aa" has hits at 1 and 3, not at 2, hence "bb". In "aXa" with "a" to "aa" the
  // search goes on behind each replacement, hence "aaXaa" and no endless growth.
  const Row rows[] = {
      {"overlapping hits", {u"P", u"", u"aaaa"}, false, u"aa", u"b", {u"P", u"", u"bb"}},
      {"a replacement holding the search text", {u"P", u"", u"aXa"}, false, u"a", u"aa", {u"P", u"", u"aaXaa"}},
      {"an empty replacement", {u"P", u"ab|xab", u"abcab"}, false, u"ab", u"", {u"P", u"|x", u"c"}},
      {"every field", {u"Tom says", u"tom", u"Dear Tom, TOM"}, false, u"tom", u"Jo", {u"Jo says", u"Jo", u"Dear Jo, Jo"}},
      {"an item that refuses", {u"Tom", u"tom", u"Tom"}, true, u"tom", u"Jo", {u"Tom", u"tom", u"Tom"}},
      {"an item that refuses an empty replacement", {u"Tom Tom", u"", u"tom tom"}, true, u"tom", u"",
       {u"Tom Tom", u"", u"tom tom"}},
      // The description is trimmed: the places behind it moved.
      {"a description trimmed by its setter", {u"x  tom", u"", u""}, false, u"x", u"", {u"tom", u"", u""}},
      // An emptied description falls back to the phrase's default, made
      // from its text, which holds the search text again.
      {"a description that falls back to a default holding the search text", {u"note", u"", u"note"}, false,
       u"note", u"", {u"note", u"", u""}},
  };
  for (const Row& row : rows) {
    EditorWorld w;
    TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
    TCustomQymFolder* parent = row.locked ? w.Folder(folder, u"Locked") : folder;
    TQymPhrase* p = w.Phrase(parent, u"x", u"", u"");
    p->SetDescription(row.before.description);
    p->SetAutotext(row.before.autotext);
    p->SetContentFromStreams(row.before.text, u"", u"", nullptr, nullptr, u"", u"");
    // Locked only after the texts are set, because the setters would be refused once only bob may
    // write.
    if (row.locked) EditorWorld::RestrictToBob(parent);
    // Makes sure that the setters stored the texts as given, so that a later difference comes from
    // Replace All.
    ASSERT_EQ(TextsOf(p), row.before) << row.what;
    TPhraseSearch search;
    TFindReplace dialog(search);
    dialog.Open(folder);
    RecordingView view;
    view.main = w.main.get();
    const int writes = dialog.ReplaceAll(TextQuery(row.find, row.replace), view);
    EXPECT_EQ(TextsOf(p), row.after) << row.what;
    // The result counts attempted writes: the rows that refuse must give more than 0 too, although
    // their texts stay as they were.
    EXPECT_GT(writes, 0) << row.what;
    // The bound that shows the run ends: a search that kept finding its own replacement, or the
    // default description made from the text, would pass it.
    EXPECT_LT(writes, 20) << row.what;
    EXPECT_EQ(view.busy, 0) << row.what;
    EXPECT_TRUE(view.updateInsideBusy) << row.what;
    EXPECT_EQ(view.messages.size(), 1u) << row.what;
    EXPECT_EQ(view.replaced, 0) << row.what << ": every item directly, the frame stored before";
    EXPECT_EQ(dialog.CurrentHit().Item, nullptr) << row.what;
  }
}

TEST(FindReplace, ReplaceAllAsksWithTheItemsFoundAndReportsThem) {
  EditorWorld w;
  // Replaces the world's "Text n" lookup, so that the plural and singular patterns can be told
  // apart; the world's destructor resets it.
  StoreEnvironment().GetString = [](int n) -> std::u16string {
    if (n == 834) return u"%d items for \"%s\"?";
    if (n == 836) return u"%d items changed.";
    if (n == 2546) return u"%d item for \"%s\"?";
    if (n == 2547) return u"%d item changed.";
    return u"";
  };
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TQymPhrase* a = w.Phrase(folder, u"a", u"", u"R&D R&D");
  TQymPhrase* b = w.Phrase(folder, u"b", u"", u"R&D");
  TPhraseSearch search;
  TFindReplace dialog(search);
  dialog.Open(folder);
  RecordingView view;
  view.answer = false;
  EXPECT_EQ(dialog.ReplaceAll(TextQuery(u"R&D", u"Research"), view), 0);
  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0], u"2 items for \"R&D\"?") << "the items, not the hits; the & as typed";
  EXPECT_EQ(a->Text(), u"R&D R&D") << "No replaces nothing";
  view.answer = true;
  // The result counts replaced hits, two in "a" and one in "b", while the message counts the two
  // items.
  EXPECT_EQ(dialog.ReplaceAll(TextQuery(u"R&D", u"Research"), view), 3);
  EXPECT_EQ(a->Text(), u"Research Research");
  EXPECT_EQ(b->Text(), u"Research");
  // Just one message after two calls: the run answered with No reported nothing.
  EXPECT_EQ(view.messages, (std::vector<std::u16string>{u"2 items changed."}));
  // One item found: the singular texts.
  EXPECT_EQ(dialog.ReplaceAll(TextQuery(u"Research Research", u"Done"), view), 1);
  EXPECT_EQ(view.questions.back(), u"1 item for \"Research Research\"?");
  EXPECT_EQ(view.messages.back(), u"1 item changed.");
}

// A hit in the middle of the results: Replace All still replaces the
// hits before it, in the same item too.
TEST(FindReplace, ReplaceAllReplacesTheHitsBeforeTheCurrentOneToo) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TQymPhrase* a = w.Phrase(folder, u"a", u"", u"x1 x2");
  TQymPhrase* b = w.Phrase(folder, u"b", u"", u"x3");
  TPhraseSearch search;
  TFindReplace dialog(search);
  dialog.Open(folder);
  RecordingView view;
  TFindReplaceQuery q = TextQuery(u"x", u"y");
  q.Description = false;
  dialog.FindNext(q, view);
  dialog.FindNext(q, view);
  // Positions count from 1: in "x1 x2" the first search stops at 1 and the second at 4, so one hit
  // now lies before the current one.
  ASSERT_EQ(dialog.CurrentHit().Position, 4);
  dialog.ReplaceAll(q, view);
  EXPECT_EQ(a->Text(), u"y1 y2");
  EXPECT_EQ(b->Text(), u"y3");
}

TEST(FindReplace, AFormattedPhrasesTextIsFoundButNotReplaced) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TQymPhrase* rich = w.Phrase(folder, u"r", u"");
  // The phrase gets a plain text and a formatted one; a replacement in the plain text alone would
  // leave the two telling different things.
  rich->SetContentFromStreams(u"tom", u"{\\rtf1 tom}", u"", nullptr, nullptr, u"", u"");
  TPhraseSearch search;
  TFindReplace dialog(search);
  dialog.Open(folder);
  RecordingView view;
  TFindReplaceQuery q = TextQuery(u"tom", u"");
  q.Description = q.Autotext = false;
  // The hit is found and counted as one attempt, yet both forms of the text stay as they were.
  EXPECT_EQ(dialog.ReplaceAll(q, view), 1);
  EXPECT_EQ(rich->GetRtf(), u"{\\rtf1 tom}");
  EXPECT_EQ(rich->Text(), u"tom");
}

TEST(FindReplace, AHotkeyIsReplacedInEveryItemThatHasIt) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  const TExShortcut ctrlD = 0x4000 | 'D', ctrlE = 0x4000 | 'E';
  TQymPhrase* a = w.Phrase(folder, u"a");
  TQymPhrase* b = w.Phrase(folder, u"b");
  a->SetShortcut(ctrlD);
  b->SetShortcut(ctrlD);
  TPhraseSearch search;
  TFindReplace dialog(search);
  dialog.Open(folder);
  RecordingView view;
  // Starts from the defaults with no text field chosen, so the run compares shortcuts only.
  TFindReplaceQuery q;
  q.Hotkeys = true;
  q.FindHotkey = ctrlD;
  q.ReplaceHotkey = ctrlE;
  EXPECT_EQ(dialog.ReplaceAll(q, view), 2);
  EXPECT_EQ(a->Shortcut(), ctrlE);
  EXPECT_EQ(b->Shortcut(), ctrlE);
}

// Replace without a hit only finds; each further Replace replaces the
// shown hit and shows the next; a changed option starts a new search.
TEST(FindReplace, ReplaceStepsHitByHit) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TQymPhrase* p = w.Phrase(folder, u"p", u"", u"cat cat cat");
  TPhraseSearch search;
  TFindReplace dialog(search);
  // The dialog searches only below the folder given here, and it does so with the engine passed
  // in, which others may use as well.
  dialog.Open(folder);
  RecordingView view;
  TFindReplaceQuery q = TextQuery(u"cat", u"dog");
  q.Description = q.Autotext = false;
  dialog.Replace(q, view);
  EXPECT_EQ(p->Text(), u"cat cat cat") << "the first click finds";
  EXPECT_EQ(dialog.CurrentHit().Position, 1);
  dialog.Replace(q, view);
  EXPECT_EQ(p->Text(), u"dog cat cat");
  // "dog " takes four characters, so the second "cat" starts at 5.
  EXPECT_EQ(dialog.CurrentHit().Position, 5) << "the next hit behind the replacement";
  q.WholeWord = true;
  dialog.Replace(q, view);
  EXPECT_EQ(p->Text(), u"dog cat cat") << "a changed option searches anew";
  // The new search ends at the same place, since 5 is now the first "cat" left; only the unchanged
  // text shows that this click replaced nothing.
  EXPECT_EQ(dialog.CurrentHit().Position, 5);
  // These two clicks replace the hits at 5 and 9; after the second no hit remains to be shown.
  dialog.Replace(q, view);
  dialog.Replace(q, view);
  EXPECT_EQ(p->Text(), u"dog dog dog");
  EXPECT_EQ(dialog.CurrentHit().Item, nullptr) << "nothing left";
  // Another search of the shared engine (the quick search) meanwhile.
  p->SetContentFromStreams(u"cat cat", u"", u"", nullptr, nullptr, u"", u"");
  dialog.FindNext(q, view);
  // A search started by someone else makes the engine's results foreign to the dialog, although
  // the item and position it remembers still look valid. Replacing by them would act on a hit the
  // user is no longer being shown.
  search.StartSearch(u"other", 0, w.main.get(), {sfText});
  dialog.Replace(q, view);
  EXPECT_EQ(p->Text(), u"cat cat") << "the dialog's hit is not the search's any more: it searches anew";
}

TEST(FindReplace, WhatTheDialogLetsTheUserDo) {
  struct Row {
    const char* what;
    TFindReplaceQuery q;
    bool writable;
    // Find, FindPrevious, Replace, ReplaceAll, FindEdit, ReplaceEdit,
    // HotkeyFindEdit, HotkeyReplaceEdit, FindLabel, ReplaceLabel, Options
    std::vector<bool> states;
  };
  TFindReplaceQuery text = TextQuery(u"a", u"b");
  TFindReplaceQuery same = TextQuery(u"a", u"a");
  TFindReplaceQuery empty = TextQuery(u"", u"b");
  TFindReplaceQuery none = TextQuery(u"a", u"b");
  none.Description = none.Autotext = none.Text = false;
  // Hotkey mode leaves the text fields unset, as the user searches either for texts or for a
  // hotkey here.
  TFindReplaceQuery hotkeys;
  hotkeys.Hotkeys = true;
  hotkeys.FindHotkey = 0x4000 | 'D';
  hotkeys.ReplaceHotkey = 0x4000 | 'E';
  TFindReplaceQuery noHotkey = hotkeys;
  noHotkey.FindHotkey = 0;
  // An edit stays enabled while its content is what blocks the buttons: with an empty search text
  // or no hotkey the find edit is open, and with equal texts both are, so the user can get out of
  // the state. A folder that may not be written still allows searching.
  const Row rows[] = {
      {"a text", text, true, {1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1}},
      {"a folder that may not be written", text, false, {1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1}},
      {"the replacement equals the search", same, true, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1}},
      {"no search text", empty, true, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1}},
      {"no field", none, true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"hotkeys", hotkeys, true, {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0}},
      {"no hotkey", noHotkey, true, {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}},
  };
  for (const Row& row : rows) {
    const TFindReplaceStates s = FindReplaceStates(row.q, row.writable);
    // The order must match the list of states in Row, since the values are compared by place
    // alone.
    const std::vector<bool> got{s.Find,       s.FindPrevious,   s.Replace,           s.ReplaceAll,
                                s.FindEdit,   s.ReplaceEdit,    s.HotkeyFindEdit,    s.HotkeyReplaceEdit,
                                s.FindLabel,  s.ReplaceLabel,   s.Options};
    EXPECT_EQ(got, row.states) << row.what;
  }
  // Each mode yields its own set of fields: the hotkey alone, or the chosen text fields joined by
  // "or".
  EXPECT_EQ(FindReplaceFields(hotkeys), sfHotkey);
  EXPECT_EQ(FindReplaceFields(text), sfDescription | sfAutotext | sfText);
}

TEST(FindReplace, TheReplacedTextOfAHit) {
  // The position counts from 1: from 3, two characters, "cd", make way for "XYZ".
  EXPECT_EQ(ReplacedText(u"abcdef", 3, 2, u"XYZ"), u"abXYZef");
  EXPECT_EQ(ReplacedText(u"abc", 1, 3, u""), u"");
  EXPECT_EQ(ReplacedText(u"abc", 3, 5, u"x"), u"abx") << "a hit past the end is cut at it";
  // A position behind the end removes nothing, and the replacement is appended.
  EXPECT_EQ(ReplacedText(u"abc", 9, 1, u"x"), u"abcx");
}

// An item that goes away takes the dialog's hit (and, for the folder
// searched, the dialog's folder) with it.
TEST(FindReplace, AnItemThatGoesAwayLeavesNoHitBehind) {
  EditorWorld w;
  TCustomQymFolder* folder = w.Folder(w.main.get(), u"F");
  TCustomQymFolder* sub = w.Folder(folder, u"Sub");
  w.Phrase(sub, u"tom");
  TQymPhrase* other = w.Phrase(folder, u"tom too");
  TPhraseSearch search;
  TFindReplace dialog(search);
  dialog.Open(folder);
  RecordingView view;
  TFindReplaceQuery q = TextQuery(u"tom", u"jo");
  dialog.FindNext(q, view);
  ASSERT_NE(dialog.CurrentHit().Item, nullptr);
  // The next steps need the hit to lie inside "Sub"; it does because "Sub" stands before the other
  // phrase and is searched first.
  ASSERT_EQ(dialog.CurrentHit().Item->Parent(), sub);
  // Dialog and engine each keep their own pointers to items, so both must be told before the
  // folder is deleted. Naming the folder is enough to drop a hit on a phrase inside it.
  dialog.Forget(sub);
  search.Forget(sub);
  EXPECT_EQ(dialog.CurrentHit().Item, nullptr);
  sub->Delete();
  // The dialog still has its folder, so the search goes on and finds the phrase that is left.
  dialog.FindNext(q, view);
  EXPECT_EQ(dialog.CurrentHit().Item, other);
  dialog.Forget(folder);
  search.Forget(folder);
  // Here the forgotten item is the searched folder itself, so the dialog loses its root along with
  // the hit.
  EXPECT_EQ(dialog.Root(), nullptr);
  EXPECT_EQ(dialog.CurrentHit().Item, nullptr);
  EXPECT_EQ(dialog.ReplaceAll(q, view), 0) << "no folder, no search";
}

}  // namespace
}  // namespace qym
