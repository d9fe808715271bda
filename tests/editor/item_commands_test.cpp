// The item commands on a main phrase file: where new items go, what delete
// asks and when a phrase that inserts a deleted item stops it, duplicates,
// moves and sorting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/item_commands.h"
#include "editor_world.h"

namespace qym {
namespace {

using testing::EditorWorld;
using Names = std::vector<std::string>;

// Answers as told and records what was asked.
class Questions : public IItemCommandQuestions, public IReferenceSearch {
 public:
  // The question is recorded before the answer is given, so a test that answers No still sees in
  // asked that the folder question came up. The same yes field answers this question and the item
  // question.
  bool ConfirmFolderDelete() override {
    asked.push_back("folder");
    return yes;
  }
  // The shown flag goes back to the caller and tells it whether a dialog really appeared. With
  // itemDialogOn false nothing is recorded, yet the return value is still yes, so a suppressed
  // dialog counts as agreement as long as yes is true.
  bool ConfirmItemDelete(bool& shown) override {
    shown = itemDialogOn;
    if (shown) asked.push_back("item");
    return yes;
  }
  void TellListDelete(const std::u16string& name) override { asked.push_back("list " + WideStringToUTF8(name)); }
  bool KeepReferencedItems() override {
    asked.push_back("references");
    return keepReferenced;
  }
  // Keeps just the last text searched for. It stays empty when no search was asked for, and the
  // reference test relies on that for its second answer.
  void ListInsertingPhrases(const std::u16string& text) override { searched = WideStringToUTF8(text); }

  bool yes = true;
  bool itemDialogOn = true;
  bool keepReferenced = true;
  std::vector<std::string> asked;
  std::string searched;
};

// Each test gets its own EditorWorld, since gtest builds a new fixture object for every TEST_F.
// The pointer from main() is borrowed from w.main and must not outlive the fixture.
class ItemCommands : public ::testing::Test {
 protected:
  EditorWorld w;
  TCustomQymFolder* main() { return w.main.get(); }
};

// The anchor decides the place. A phrase as anchor puts the new item right after it, which gives
// a, new, b, while a folder as anchor puts the new item before its first child. Without an anchor
// nothing is made and the result is null.
TEST_F(ItemCommands, NewItemsGoBelowAPhraseOrFirstIntoAFolder) {
  TCustomQymFolder* folder = w.Folder(main(), u"F");
  TQymPhrase* a = w.Phrase(folder, u"a");
  w.Phrase(folder, u"b");
  TCustomQymData* afterA = PlaceNewItem(a, ikPhrase);
  ASSERT_NE(afterA, nullptr);
  // The new phrase is named with text number 1001, while a folder gets 1005 and a variable 1006,
  // so each kind has its own default name. A separator gets a plain dash instead.
  EXPECT_EQ(EditorWorld::Names(folder), (Names{"a", "Text 1001", "b"}));
  TCustomQymData* first = PlaceNewItem(folder, ikFolder);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(folder->FirstChild(), first);
  EXPECT_EQ(first->Description(), u"Text 1005");
  EXPECT_TRUE(first->AsFolder()->AllowExport());
  EXPECT_EQ(PlaceNewItem(a, ikSeparator)->Description(), u"-");
  EXPECT_EQ(PlaceNewItem(nullptr, ikPhrase), nullptr);
  // The two numbers are the start value and the increment, in that order. They differ here, 42 and
  // 1, so swapped arguments would show.
  auto* variable = static_cast<TQymVariable*>(NewVariable(folder, 42, 1));
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->Value(), 42);
  EXPECT_EQ(variable->Increment(), 1);
  EXPECT_EQ(variable->Description(), u"Text 1006");
  EXPECT_EQ(variable->Permissions().Owner(), u"alice");
}

// The write check concerns the folder that would receive the item, whichever way it is reached:
// through a phrase inside it or as the anchor itself. The list of names at the end proves that a
// refused item was not left behind half placed.
TEST_F(ItemCommands, NothingIsPlacedInAFolderTheUserMayNotWrite) {
  TCustomQymFolder* folder = w.Folder(main(), u"F");
  TQymPhrase* a = w.Phrase(folder, u"a");
  EditorWorld::RestrictToBob(folder);
  EXPECT_EQ(PlaceNewItem(a, ikPhrase), nullptr);
  EXPECT_EQ(PlaceNewItem(folder, ikFolder), nullptr);
  EXPECT_EQ(EditorWorld::Names(folder), (Names{"a"}));
}

// The phrase has two autotext alternatives, sg and sig, and just the second is inserted anywhere.
// One macro is written in capitals and the other has a parameter after the name, so the match must
// ignore case and accept a blank as well as a brace after the name.
TEST_F(ItemCommands, APhraseInsertingADeletedItemByItsAutotextIsNamed) {
  TCustomQymFolder* folder = w.Folder(main(), u"F");
  TQymPhrase* sig = w.Phrase(folder, u"Signature", u"sg|sig");
  w.Phrase(folder, u"Letter", u"", u"Dear sir,\r\n{#INSERT SIG}");
  w.Phrase(folder, u"Memo", u"", u"{#insert sig -x 1}");
  // The order of the answers matters. The first round keeps the phrase, so the second still finds
  // it and can delete it, which takes the folder from three items to two.
  const struct {
    bool keep;
    bool deleted;
  } answers[] = {{true, false}, {false, true}};
  for (const auto& answer : answers) {
    Questions q;
    q.keepReferenced = answer.keep;
    // With the item dialog off, the references question is the single entry expected in asked.
    // Otherwise the item question could add an entry of its own.
    q.itemDialogOn = false;
    // The lookup runs again in each round before the delete, so sig is not used unless the main
    // file still finds it. If it were gone the selection would hold a null pointer instead of a
    // dangling one.
    std::vector<TCustomQymData*> selection{w.main->FindByAutotext(u"sig") ? sig : nullptr};
    // The same object serves as both the question box and the reference search. The true turns the
    // reference check on; the tests that are not about references pass false and a null search.
    const TDeleteResult result = DeleteItems(selection, *w.main, q, true, &q);
    EXPECT_EQ(q.asked, (std::vector<std::string>{"references"}));
    EXPECT_EQ(result.Deleted, answer.deleted ? 1 : 0);
    // Yes keeps the phrase and lists what inserts it, by the alternative
    // that was found and without a closing brace.
    EXPECT_EQ(q.searched, answer.keep ? "{#insert sig" : "");
    EXPECT_EQ(EditorWorld::Names(folder).size(), answer.deleted ? 2u : 3u);
  }
}

// Three near misses must not raise the question: a phrase that inserts itself, a longer name that
// merely begins with the autotext (meal for me), and the words without macro braces. The result
// true means that the delete may go on.
TEST_F(ItemCommands, TheReferenceCheckLooksOnlyForWholeInsertMacrosOfOtherPhrases) {
  TCustomQymFolder* folder = w.Folder(main(), u"F");
  TQymPhrase* self = w.Phrase(folder, u"Self", u"me", u"{#insert me}");
  w.Phrase(folder, u"Longer", u"", u"{#insert meal}");
  w.Phrase(folder, u"Plain", u"", u"insert me");
  Questions q;
  EXPECT_TRUE(ConfirmInsertReferences({self}, q, &q));
  EXPECT_TRUE(q.asked.empty());
  // A separator made without an autotext gives the check nothing to look for, so it passes at
  // once. The questions object is shared with the first call, but its empty list was already
  // checked before this point.
  TCustomQymData* separator = w.Item(folder, ikSeparator, u"-");
  EXPECT_TRUE(ConfirmInsertReferences({separator}, q, &q));
}

// In the first case two phrases lead to one question, so the first answer covers the rest of the
// selection. In the second the switched-off dialog silences the phrase p, but the folder f still
// has a child and asks on its own.
TEST_F(ItemCommands, DeleteAsksOnceAndAlwaysForAFolderWithChildren) {
  const struct {
    const char* name;
    bool itemDialogOn;
    std::vector<std::string> asked;
  } cases[] = {
      {"two phrases, dialog on", true, {"item"}},
      {"dialog off: the phrase goes unasked, then the folder asks", false, {"folder"}},
  };
  for (const auto& c : cases) {
    // A new world for each case is needed because the delete destroys the selected items.
    EditorWorld world;
    TCustomQymFolder* top = world.main.get();
    TQymPhrase* p = world.Phrase(top, u"p");
    TCustomQymFolder* f = world.Folder(top, u"f");
    world.Phrase(f, u"child");
    TQymPhrase* q2 = world.Phrase(top, u"q");
    Questions q;
    q.itemDialogOn = c.itemDialogOn;
    const std::vector<TCustomQymData*> selection =
        c.itemDialogOn ? std::vector<TCustomQymData*>{p, q2} : std::vector<TCustomQymData*>{p, f};
    const TDeleteResult result = DeleteItems(selection, *world.main, q, false, nullptr);
    EXPECT_EQ(q.asked, c.asked) << c.name;
    // The count is of selected items. In the second case the folder counts as one although its
    // child goes with it, so p and f make 2, not 3.
    EXPECT_EQ(result.Deleted, 2) << c.name;
  }
}

// Two ways of deleting nothing are kept apart. A No leaves Confirmed false and the folder in
// place, while a folder the user may not write is skipped before any question, with Deleted 0 and
// asked empty.
TEST_F(ItemCommands, NoEndsTheDeleteAndUnwritableItemsArePassedOverSilently) {
  TCustomQymFolder* f = w.Folder(main(), u"f");
  w.Phrase(f, u"child");
  TCustomQymFolder* locked = w.Folder(main(), u"locked");
  EditorWorld::RestrictToBob(locked);
  Questions no;
  no.yes = false;
  EXPECT_FALSE(DeleteItems({f}, *w.main, no, false, nullptr).Confirmed);
  EXPECT_EQ(EditorWorld::Names(main()), (Names{"f", "locked"}));
  Questions any;
  EXPECT_EQ(DeleteItems({locked}, *w.main, any, false, nullptr).Deleted, 0);
  EXPECT_TRUE(any.asked.empty());
}

// Three phrases are used because fewer could hide a reversed or rotated copy. The folder named
// After shows that the copy goes directly behind its source and not to the end of the parent.
TEST_F(ItemCommands, DuplicatingAFolderCopiesItsPhrasesInOrderDirectlyAfterIt) {
  TCustomQymFolder* f = w.Folder(main(), u"Letters");
  for (auto n : {u"one", u"two", u"three"}) w.Phrase(f, n, u"", u"text");
  // Set on the source before it is duplicated, so that the check on the copy shows the folder's
  // settings are carried over along with its children.
  f->SetShowInPopup(false);
  w.Folder(main(), u"After");
  DuplicateItems({f}, *w.main);
  EXPECT_EQ(EditorWorld::Names(main()), (Names{"Letters", "Letters", "After"}));
  // Both folders have the same description, so the copy is reached by its place after f and not by
  // its name.
  TCustomQymFolder* copy = f->Next()->AsFolder();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(EditorWorld::Names(copy), (Names{"one", "two", "three"}));
  EXPECT_FALSE(copy->ShowInPopup());
  EXPECT_EQ(static_cast<TQymPhrase*>(copy->FirstChild())->Text(), u"text");
}

// Single steps wrap around: a moved up from the first place ends last, and d moved down from the
// last place ends first. With toEnd set there is no wrapping, so the first item moved up stays
// where it is.
TEST_F(ItemCommands, MovingUpAndDownWrapsAroundAndCtrlGoesToTheEnd) {
  // The order in which the selection is worked through shows in the results. Moving b and c up
  // takes b first, giving b a c d, then c, giving b c a d. Ctrl+Down on a and c takes c first,
  // giving a b d c, then a, giving b d c a, so the two end up reversed.
  const struct {
    const char* name;
    std::vector<int> selected;
    bool up;
    bool toEnd;
    Names after;
  } cases[] = {
      {"first up becomes last", {0}, true, false, {"b", "c", "d", "a"}},
      {"last down becomes first", {3}, false, false, {"d", "a", "b", "c"}},
      {"Ctrl: the first up stays first", {0}, true, true, {"a", "b", "c", "d"}},
      {"second and third up keep their order", {1, 2}, true, false, {"b", "c", "a", "d"}},
      {"Ctrl+Down on two apart ends reversed", {0, 2}, false, true, {"b", "d", "c", "a"}},
      {"Ctrl+Up brings one to the top", {2}, true, true, {"c", "a", "b", "d"}},
  };
  for (const auto& c : cases) {
    EditorWorld world;
    std::vector<TCustomQymData*> items;
    for (auto n : {u"a", u"b", u"c", u"d"}) items.push_back(world.Phrase(world.main.get(), n));
    std::vector<TCustomQymData*> selection;
    for (int i : c.selected) selection.push_back(items[size_t(i)]);
    MoveItems(selection, *world.main, c.up, c.toEnd);
    EXPECT_EQ(EditorWorld::Names(world.main.get()), c.after) << c.name;
  }
}

// Unlike Ctrl+Down, this move keeps a before c. The target is the last child d: a goes behind it
// and c behind a, which gives b, d, a, c.
TEST_F(ItemCommands, MovingToTheBottomOfAFolderKeepsTheOrder) {
  std::vector<TCustomQymData*> items;
  for (auto n : {u"a", u"b", u"c", u"d"}) items.push_back(w.Phrase(main(), n));
  MoveItemsTo({items[0], items[2]}, *w.main, main(), main()->LastChild());
  EXPECT_EQ(EditorWorld::Names(main()), (Names{"b", "d", "a", "c"}));
}

TEST_F(ItemCommands, AnItemInAFolderTheUserMayNotWriteStaysWhereItIs) {
  TCustomQymFolder* locked = w.Folder(main(), u"locked");
  std::vector<TCustomQymData*> items;
  for (auto n : {u"a", u"b"}) items.push_back(w.Phrase(locked, n));
  // The items themselves may be written; their folder may not.
  EditorWorld::RestrictToBob(locked);
  // Opening the items themselves leaves the folder as the one obstacle. Without this loop the test
  // could pass because of the items' own rights and would say nothing about the folder check.
  for (TCustomQymData* item : items) {
    item->Permissions().SetWriteUsers(u"*");
    item->Permissions().SetOwner(u"alice");
  }
  // Both kinds of move are tried: one inside the locked folder, where it would change the order,
  // and one out of it into a folder the user may write. Leaving a folder changes it too, so both
  // must be refused.
  MoveItems({items[0]}, *w.main, true, false);
  MoveItemsTo({items[1]}, *w.main, main(), nullptr);
  EXPECT_EQ(EditorWorld::Names(locked), (Names{"a", "b"}));
  EXPECT_EQ(EditorWorld::Names(main()), (Names{"locked"}));
}

// With an item selected and the last argument false, the folder holding that item is sorted. With
// a folder selected and the last argument true, the folder's own contents are sorted. The third
// argument reverses the phrases but leaves the subfolder in front.
TEST_F(ItemCommands, SortingAPhrasesFolderKeepsSubfoldersFirst) {
  TCustomQymFolder* f = w.Folder(main(), u"F");
  TQymPhrase* b = w.Phrase(f, u"beta", u"zz");
  w.Folder(f, u"Sub");
  w.Phrase(f, u"Alpha", u"yy");
  SortItems({b}, *w.main, false, false);
  EXPECT_EQ(EditorWorld::Names(f), (Names{"Sub", "Alpha", "beta"}));
  SortItems({b}, *w.main, true, false);
  EXPECT_EQ(EditorWorld::Names(f), (Names{"Sub", "beta", "Alpha"}));
  // The call before left the phrases in descending order, so the ascending result can come from
  // this call alone.
  SortItems({f}, *w.main, false, true);
  EXPECT_EQ(EditorWorld::Names(f), (Names{"Sub", "Alpha", "beta"}));
}

// One toggle turns autotexts and hotkeys off together and passes the change on to the subfolder.
// The second toggle has a phrase in its selection as well, which must not stop the folder from
// being switched back on.
TEST_F(ItemCommands, ActiveSwitchesBothTriggersAndHandsThemDown) {
  TCustomQymFolder* f = w.Folder(main(), u"F");
  TCustomQymFolder* sub = w.Folder(f, u"Sub");
  ASSERT_TRUE(f->GetTriggersEnabled());
  ToggleFolderTriggers({f});
  EXPECT_FALSE(f->DoAutotext());
  EXPECT_FALSE(f->DoShortcuts());
  EXPECT_FALSE(sub->GetTriggersEnabled());
  ToggleFolderTriggers({f, w.Phrase(main(), u"p")});
  EXPECT_TRUE(f->DoAutotext() && f->DoShortcuts());
  // The old value is read first, so the check holds whichever way a new folder starts out.
  const bool shown = f->ShowInPopup();
  ToggleShowInPopup({f});
  EXPECT_EQ(f->ShowInPopup(), !shown);
}

}  // namespace
}  // namespace qym
