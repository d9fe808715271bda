// The popup menu component: its entry tree and column texts, windows made
// only when a menu shows, closing by each reason, the modal choice, hints,
// the colour tables and how a row looks.
#include <gtest/gtest.h>

#include "controls/popup/popup_text.h"
#include "support/popup_fakes.h"

namespace qym::popup {
namespace {

using testing::AddEntries;
using testing::AddEntry;
using testing::AddSeparator;
using testing::FakeSystem;
using testing::FakeWindow;
using testing::RowTexts;
using testing::SelectedText;

// The menu is built on `system` and must not outlive it, so the order of these members matters.
// The tests read the counters and windows of `system` to see what the menu really created,
// measured and showed.
class Menu : public ::testing::Test {
 protected:
  TExMenuItem& root() { return menu.Items(); }
  FakeSystem system;
  TExPopupMenu menu{system};
};

// ------------------------------------------------------------------ tree

TEST_F(Menu, EntriesAreKeptInOrderWithCheapIndexes) {
  AddEntries(root(), 5);
  // A null predecessor means the front. The parent takes ownership of the new entry and returns a
  // plain pointer to it.
  TExMenuItem* front = root().InsertAfter(nullptr, std::make_unique<TExMenuItem>());
  front->SetColumnText(0, u"Front");
  // "Front" has moved the others up by one, so child 3 is now "Entry 3" and "Middle" lands at
  // index 4.
  root().InsertAfter(root().Child(3), std::make_unique<TExMenuItem>())->SetColumnText(0, u"Middle");
  std::vector<std::u16string> texts;
  for (int i = 0; i < root().GetCount(); ++i) texts.push_back(root().Child(i)->GetColumnText(0));
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Front", u"Entry 1", u"Entry 2", u"Entry 3", u"Middle",
                                                u"Entry 4", u"Entry 5"}));
  for (int i = 0; i < root().GetCount(); ++i) EXPECT_EQ(root().IndexOf(root().Child(i)), i);
  EXPECT_EQ(root().Child(1)->Level(), 1);
  // Seven entries have the indexes 0 to 6, so 7 is just past the end and gives null. An entry that
  // belongs to another menu gives the index -1.
  EXPECT_EQ(root().Child(7), nullptr);
  TExPopupMenu other(system);
  EXPECT_EQ(root().IndexOf(AddEntry(other.Items(), u"Elsewhere")), -1);
  root().Delete(root().Child(4));
  EXPECT_EQ(root().GetCount(), 6);
  EXPECT_EQ(root().Child(4)->GetColumnText(0), u"Entry 4");
}

// Look-ups remember their place; insertions and deletions beside it keep
// every index right, as a plain list of the same steps says.
TEST_F(Menu, IndexesStayRightWhileEntriesComeAndGoBesideTheLastLookUp) {
  // The model holds plain pointers to entries the menu owns, so a deleted entry has to leave the
  // model in the same step.
  std::vector<TExMenuItem*> model;
  for (int i = 0; i < 6; ++i) model.push_back(AddEntry(root(), u"Entry"));
  auto insertAfter = [&](int index) {  // -1: at the front
    TExMenuItem* added =
        root().InsertAfter(index < 0 ? nullptr : model[size_t(index)], std::make_unique<TExMenuItem>());
    // The new entry stands one behind `index`: 2 puts it at position 3, and -1 puts it at position
    // 0.
    model.insert(model.begin() + (index + 1), added);
  };
  auto remove = [&](int index) {
    // The entry is deleted first because the model is still needed to find it; afterwards the
    // pointer is only erased, not followed.
    root().Delete(model[size_t(index)]);
    model.erase(model.begin() + index);
  };
  // The entries around the remembered place first, while it stands.
  auto check = [&](const char* step, int around) {
    // The neighbours are asked for before the full pass, since that pass looks up every entry and
    // would move the remembered place. The bounds test drops neighbours that fall outside the
    // list.
    for (int i : {around, around + 1, around - 1, around + 2, around - 2})
      if (i >= 0 && i < int(model.size())) EXPECT_EQ(root().IndexOf(model[size_t(i)]), i) << step;
    for (size_t i = 0; i < model.size(); ++i) {
      EXPECT_EQ(root().IndexOf(model[i]), int(i)) << step;
      EXPECT_EQ(root().Child(int(i)), model[i]) << step;
    }
  };
  struct Step {
    const char* name;
    int lookUp;     // the entry looked up first
    int insert;     // insert after this index (-1 front, -2 none)
    int removeAt;   // delete this index (-1 none)
  };
  // The steps share one tree, so each starts from the size the last one left: six entries grow to
  // ten over the first four steps, shrink to six over the next four, and end at seven. A step
  // added or moved must keep its own indexes and those of later steps within these sizes.
  for (const Step& step : {Step{"after the looked-up entry", 2, 2, -1}, Step{"before it", 3, 2, -1},
                           Step{"at the front", 4, -1, -1}, Step{"appended behind it, again", 3, 3, -1},
                           Step{"the looked-up entry deleted", 4, -2, 4}, Step{"the one before it", 4, -2, 3},
                           Step{"the one after it", 2, -2, 3}, Step{"far from it", 1, -2, 5},
                           Step{"far before it", 5, 0, -1}}) {
    // This look-up is part of the test: it sets the remembered place that the following insertion
    // or deletion then disturbs.
    ASSERT_EQ(root().Child(step.lookUp), model[size_t(step.lookUp)]) << step.name;
    if (step.insert >= -1) insertAfter(step.insert);
    if (step.removeAt >= 0) remove(step.removeAt);
    check(step.name, step.lookUp);
  }
}

// Doubling keeps an ampersand from being read as the mark of an access key when the text is used
// as a menu text. Column 7 and caption index 4 are out of range: the first write is dropped and
// the second leaves the index at 0.
TEST_F(Menu, AmpersandsAreStoredDoubledAndGivenBackAsGiven) {
  TExMenuItem* e = AddEntry(root(), u"Fish & Chips");
  EXPECT_EQ(e->GetColumnText(0), u"Fish & Chips");
  EXPECT_EQ(e->MenuText(), u"Fish && Chips");
  EXPECT_EQ(e->StoredColumnText(0), u"Fish && Chips");
  e->SetColumnText(7, u"ignored");
  EXPECT_EQ(e->GetColumnText(7), u"");
  menu.SetCapIndex(4);
  EXPECT_EQ(menu.CapIndex(), 0);
  menu.SetCapIndex(2);
  EXPECT_EQ(menu.CapIndex(), 2);
}

// A dash in a second column changes nothing, but one column with other text is enough to make it
// an ordinary entry.
TEST_F(Menu, AnEntryWhoseColumnsAreEmptyOrDashesIsASeparator) {
  TExMenuItem* e = AddEntry(root(), u"-");
  EXPECT_TRUE(e->IsSeparator());
  e->SetColumnText(2, u"-");
  EXPECT_TRUE(e->IsSeparator());
  e->SetColumnText(1, u"x");
  EXPECT_FALSE(e->IsSeparator());
}

// Setting a group index makes an entry checkable, as nothing else here does so for "A". Checking
// "B" clears "A" because both are in group 1; "C" was given no group and keeps its check.
TEST_F(Menu, CheckedRadioEntriesUncheckTheirGroup) {
  TExMenuItem* a = AddEntry(root(), u"A");
  TExMenuItem* b = AddEntry(root(), u"B");
  TExMenuItem* c = AddEntry(root(), u"C");
  for (TExMenuItem* e : {a, b}) e->SetGroupIndex(1);
  c->SetCheckable(true);
  a->SetChecked(true);
  c->SetChecked(true);
  b->SetChecked(true);
  EXPECT_TRUE(a->Checkable());
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  EXPECT_TRUE(c->Checked());
}

// --------------------------------------------------------------- windows

TEST_F(Menu, WindowsAreMadeOnlyForTheEntriesWhoseMenusShow) {
  // With 1,100 entries in the tree, neither a window nor a text measurement may have been made
  // before the first popup.
  for (int f = 0; f < 100; ++f) {
    TExMenuItem* folder = AddEntry(root(), u"Folder");
    AddEntries(*folder, 10);
  }
  EXPECT_EQ(system.created, 0);
  EXPECT_EQ(system.measures, 0);
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(system.created, 1);
  root().SelectEntry(root().Child(3));
  root().OpenSelectedSubMenu();
  EXPECT_EQ(system.created, 2);
  EXPECT_EQ(system.WindowOf(*root().Child(3))->handle_, system.windows.back()->handle_);
  // Only a tool bar runs the timer that clears its selection.
  for (const FakeWindow* window : {system.WindowOf(root()), system.WindowOf(*root().Child(3))})
    EXPECT_FALSE(window->TimerRuns(TMenuTimer::Toolbar));
  // Closing keeps them for the next showing.
  menu.ClosePopup(hrClosed);
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(system.created, 2);
  // Switching the mode reaches a window that is already showing, and only the root's window gets
  // the timer.
  menu.SetToolbarMode(true);
  EXPECT_TRUE(system.WindowOf(root())->TimerRuns(TMenuTimer::Toolbar));
  EXPECT_FALSE(system.WindowOf(*root().Child(3))->TimerRuns(TMenuTimer::Toolbar));
  menu.SetToolbarMode(false);
  EXPECT_FALSE(system.WindowOf(root())->TimerRuns(TMenuTimer::Toolbar));
}

// A second showing measures nothing anew. Changing one text measures again at once, while the menu
// is shown, and the column grows to the new widest text: 46 characters plus 16 pixels of padding.
TEST_F(Menu, MeasuresAreKeptUntilATextChanges) {
  AddEntries(root(), 50);
  menu.Popup(10, 10, 0, 0);
  const int first = system.measures;
  EXPECT_GT(first, 0);
  menu.ClosePopup(hrClosed);
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(system.measures, first);
  const std::u16string longer = u"A much longer description than the others have";
  root().Child(7)->SetColumnText(0, longer);
  EXPECT_GT(system.measures, first);
  EXPECT_EQ(root().ColumnWidth(0), int(longer.size()) * testing::kCharWidth + 16);
}

// Clearing destroys the window itself, where closing alone would keep it for the next showing.
// Adding entries afterwards must not bring it back; only the popup does.
TEST_F(Menu, ClearingAMenuFreesItsWindowAndTheNextEntryMakesOneAgainWhenShown) {
  AddEntries(root(), 3);
  menu.Popup(10, 10, 0, 0);
  ASSERT_NE(root().Window(), nullptr);
  menu.ClosePopup(hrReplaced);
  root().Clear();
  EXPECT_EQ(root().Window(), nullptr);
  EXPECT_TRUE(system.windows.empty());
  AddEntries(root(), 2);
  EXPECT_EQ(root().Window(), nullptr);
  menu.Popup(10, 10, 0, 0);
  EXPECT_NE(root().Window(), nullptr);
  EXPECT_EQ(RowTexts(root()), (std::vector<std::string>{"Entry 1", "Entry 2"}));
}

// A separator needs entries around it to be listed and the other entry is hidden, so no row is
// left and no window is made.
TEST_F(Menu, AMenuWithoutListableEntriesShowsNoWindow) {
  AddSeparator(root());
  AddEntry(root(), u"Hidden")->SetItemVisible(false);
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(system.created, 0);
}

TEST_F(Menu, AnEntryAddedToAShownUnscrolledWindowIsListedAtOnce) {
  AddEntries(root(), 2);
  menu.Popup(10, 10, 0, 0);
  AddEntry(root(), u"A late entry with a long description");
  EXPECT_EQ(RowTexts(root()).back(), "A late entry with a long description");
  EXPECT_EQ(system.WindowOf(root())->width, root().WindowWidth());
  // The new text has 36 characters, so a bound of 37 character widths also takes in part of the
  // column's padding.
  EXPECT_GE(root().ColumnWidth(0), 37 * testing::kCharWidth);
}

// Deletion has to clear the menu's selection as well, or it would keep pointing at a destroyed
// entry. From then on `only` must not be followed.
TEST_F(Menu, DeletingTheLastEntryFreesTheWindowAndForgetsIt) {
  TExMenuItem* only = AddEntry(root(), u"Only");
  menu.Popup(10, 10, 0, 0);
  root().SelectFirst();
  EXPECT_EQ(menu.SelectedEntry(), only);
  root().Delete(only);
  EXPECT_EQ(root().Window(), nullptr);
  EXPECT_EQ(menu.SelectedEntry(), nullptr);
}

// --------------------------------------------------------------- closing

TEST_F(Menu, ClosingByDeactivationWithoutHideOnDeactivateClosesOnlyTheSubMenu) {
  TExMenuItem* folder = AddEntry(root(), u"Folder");
  AddEntries(*folder, 2);
  std::vector<THideReason> hides;
  menu.OnHide = [&](TExPopupMenu&, THideReason r) { hides.push_back(r); };
  // With this off, a deactivation closes the open sub-menu and leaves the root shown, yet the hide
  // handler is still called. Another reason, here hrUnknown, closes the root too. Closing a menu
  // that is no longer shown calls no handler.
  menu.HideOnDeactivate = false;
  menu.Popup(10, 10, 0, 0);
  root().SelectFirst();
  root().OpenSelectedSubMenu();
  ASSERT_TRUE(folder->PopupVisible());
  menu.ClosePopup(hrDeactivated);
  EXPECT_FALSE(folder->PopupVisible());
  EXPECT_TRUE(root().PopupVisible());
  EXPECT_TRUE(menu.Shown());
  EXPECT_EQ(hides, std::vector<THideReason>{hrDeactivated});
  menu.ClosePopup(hrUnknown);
  EXPECT_FALSE(menu.Shown());
  menu.ClosePopup(hrClosed);
  EXPECT_EQ(hides, (std::vector<THideReason>{hrDeactivated, hrUnknown}));
}

TEST_F(Menu, LosingActivationToAnotherWindowStartsTheHideTimerWhichClosesTheMenu) {
  TExMenuItem* folder = AddEntry(root(), u"Folder");
  AddEntries(*folder, 2);
  menu.Popup(10, 10, 0, 0);
  root().SelectFirst();
  root().OpenSelectedSubMenu();
  FakeWindow* first = system.WindowOf(root());
  // Activation moving into the open sub-menu keeps the menu.
  root().WindowDeactivated(system.WindowOf(*folder)->Handle());
  EXPECT_FALSE(first->TimerRuns(TMenuTimer::Hide));
  // 999 is meant as a window outside the menu. Although the sub-menu lost the activation, the
  // timer runs on the root's window, and the test fires it there by hand instead of waiting.
  folder->WindowDeactivated(999);
  ASSERT_TRUE(first->TimerRuns(TMenuTimer::Hide));
  EXPECT_EQ(first->timers[TMenuTimer::Hide], 200);
  root().TimerFired(TMenuTimer::Hide);
  EXPECT_FALSE(menu.Shown());
}

// The hiding is reported before the second "before", so a handler that refills the menu there
// works on a closed one. The reason is compared by its number, so reordering THideReason would
// break this test.
TEST_F(Menu, APopupOfAShownMenuClosesItFirst) {
  AddEntries(root(), 2);
  std::vector<std::string> events;
  menu.OnHide = [&](TExPopupMenu&, THideReason r) { events.push_back("hide " + std::to_string(r)); };
  menu.OnBeforePopup = [&](TExPopupMenu&) { events.push_back("before"); };
  menu.OnPopup = [&](TExPopupMenu&) { events.push_back("popup"); };
  menu.Popup(10, 10, 0, 0);
  menu.Popup(20, 20, 0, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"before", "popup", "hide 3", "before", "popup"}));
}

TEST_F(Menu, AModalMenuReturnsTheChosenEntry) {
  AddEntries(root(), 3);
  // The actions are set up beforehand because PopupModal returns only once the menu has closed.
  // Down leads to "Entry 2", so a modal menu starts with its first entry selected. Enter closes it
  // although the entry has no click handler, which would keep a menu shown with Popup open.
  system.modalActions = {[&] { root().ListKeyDown(vkDown, 0); }, [&] { root().ListKeyDown(vkReturn, 0); }};
  TExMenuItem* chosen = menu.PopupModal(10, 10, 0, 0);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetColumnText(0), u"Entry 2");
  EXPECT_FALSE(menu.Shown());
  EXPECT_TRUE(system.WindowOf(root())->active);
}

TEST_F(Menu, AModalMenuClosedWithoutAChoiceReturnsNone) {
  AddEntries(root(), 3);
  system.modalActions = {[&] { root().ListKeyDown(vkEscape, 0); }};
  EXPECT_EQ(menu.PopupModal(10, 10, 0, 0), nullptr);
}

// A separator takes a thin row, a line between the entries: the window
// is lower by the difference, and the entry below it is found where it
// is drawn.
TEST_F(Menu, ASeparatorIsAThinRowBetweenTheEntries) {
  AddEntry(root(), u"Above");
  AddSeparator(root());
  AddEntry(root(), u"Below");
  menu.Popup(10, 10, 0, 0);
  // The middle row is 9 pixels high instead of a full row, so finding the row under the mouse
  // means adding up the row heights; dividing by a single height would miss. The chosen point lies
  // three pixels into "Below".
  const TWindowArrangement& a = system.WindowOf(root())->arrangement;
  EXPECT_EQ(a.RowHeights, (std::vector<int>{testing::kRowHeight, 9, testing::kRowHeight}));
  const int y = testing::kRowHeight + 9 + 3;  // inside "Below"
  root().ListMouseMove(5, y);
  root().ListMouseMove(6, y);
  EXPECT_EQ(SelectedText(root()), "Below");
}

TEST_F(Menu, AClickOnAnEntryReportsItsMouseEventAndExecutesIt) {
  AddEntries(root(), 3);
  std::vector<std::string> seen;
  TExMenuItem* second = root().Child(1);
  // `handled` decides what follows a release: the right button sets it, so there is no click and
  // the menu stays; the left one leaves it false, so the click handler runs next and the menu
  // closes.
  second->OnMouse = [&](TExMenuItem&, TMouseButton b, TShiftState, int, int, bool& handled) {
    seen.push_back(b == TMouseButton::Right ? "right" : "left");
    handled = b == TMouseButton::Right;
  };
  second->OnClick = [&](TExMenuItem&) { seen.push_back("click"); };
  menu.Popup(10, 10, 0, 0);
  const int y = testing::kRowHeight + 5;
  root().ListMouseMove(5, y);  // the first move only records the position
  root().ListMouseMove(6, y);
  ASSERT_EQ(SelectedText(root()), "Entry 2");
  EXPECT_TRUE(system.WindowOf(root())->TimerRuns(TMenuTimer::SubPopup));
  root().ListMouseDown(TMouseButton::Right, 6, y);
  // The release carries both list and screen coordinates. The window stands at (10, 10), so list
  // point (6, y) is screen point (16, 10 + y).
  root().ListMouseUp(TMouseButton::Right, 0, 6, y, {16, 10 + y}, true);
  EXPECT_TRUE(menu.Shown());
  root().ListMouseDown(TMouseButton::Left, 6, y);
  root().ListMouseUp(TMouseButton::Left, 0, 6, y, {16, 10 + y}, true);
  EXPECT_EQ(seen, (std::vector<std::string>{"right", "left", "click"}));
  EXPECT_FALSE(menu.Shown());
}

TEST_F(Menu, AFolderDraggedOutOfItsWindowEndsTheDragThereAndNotInside) {
  TExMenuItem* folder = AddEntry(root(), u"Folder");
  AddEntries(*folder, 2);
  std::vector<TPoint> ends;
  // The handler sets the kind of drag through its reference argument; here it asks for a folder
  // drag.
  menu.OnDragStart = [](TExPopupMenu&, TExMenuItem*, int, int, TExPopupDragType& t) {
    t = TExPopupDragType::pdtFolder;
  };
  menu.OnDragEnd = [&](TExPopupMenu&, TExMenuItem* item, int x, int y, TExPopupDragType&) {
    EXPECT_EQ(item, folder);
    ends.push_back({x, y});
  };
  menu.Popup(10, 10, 0, 0);
  // Both rounds release at the same list position and differ only in the screen point, which
  // decides the outcome: (15, 15) lies inside the window and ends nothing, (600, 400) lies outside
  // and is reported. The drag cursor is taken off in both.
  for (TPoint release : {TPoint{15, 15}, TPoint{600, 400}}) {
    root().ListMouseMove(5, 5);
    root().ListMouseMove(6, 5);
    root().ListMouseDown(TMouseButton::Left, 6, 5);
    root().ListMouseMove(30, 5);
    EXPECT_TRUE(system.WindowOf(root())->dragCursor);
    root().ListMouseUp(TMouseButton::Left, 0, 30, 5, release, true);
    EXPECT_FALSE(system.WindowOf(root())->dragCursor);
  }
  EXPECT_EQ(ends, std::vector<TPoint>{(TPoint{600, 400})});
  EXPECT_TRUE(menu.Shown());
}

// The handler ran the system's drag loop to its end (which took the
// button's release): the menu is not left waiting for a release, and the
// next click chooses an entry.
TEST_F(Menu, AfterASystemDragOfAnEntryTheMenuAnswersTheMouseAgain) {
  AddEntries(root(), 3);
  int drags = 0, ends = 0, clicks = 0;
  menu.OnDragStart = [&](TExPopupMenu&, TExMenuItem*, int, int, TExPopupDragType& t) {
    ++drags;
    t = TExPopupDragType::pdtItem;
  };
  menu.OnDragEnd = [&](TExPopupMenu&, TExMenuItem*, int, int, TExPopupDragType&) { ++ends; };
  root().Child(2)->OnClick = [&](TExMenuItem&) { ++clicks; };
  // The click at the end would otherwise close the menu.
  menu.HideOnSelect = false;
  menu.Popup(10, 10, 0, 0);
  const int rowHeight = testing::kRowHeight;
  root().ListMouseMove(5, 5);
  root().ListMouseMove(6, 5);
  root().ListMouseDown(TMouseButton::Left, 6, 5);
  // No release is sent after this move, since the system's drag loop has used it up. By the time
  // the move returns, OLEDragStarted must be false again, or the moves and the click below would
  // go unanswered. This kind of drag does not call the drag-end handler either.
  root().ListMouseMove(30, 5);
  EXPECT_EQ(drags, 1);
  EXPECT_FALSE(menu.OLEDragStarted);
  // The mouse goes on to the third row and clicks there.
  root().ListMouseMove(30, rowHeight * 2 + 2);
  EXPECT_EQ(menu.SelectedEntry(), root().Child(2));
  root().ListMouseDown(TMouseButton::Left, 30, rowHeight * 2 + 2);
  root().ListMouseUp(TMouseButton::Left, 0, 30, rowHeight * 2 + 2, TPoint{40, 40}, true);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ends, 0);
}

// ----------------------------------------------------------------- hints

struct HintCase {
  const char* name;
  std::u16string hint;
  int length;
  std::u16string shown;
};

class HintCutting : public ::testing::TestWithParam<HintCase> {};

// The length counts UTF-16 units and includes the ellipsis: "abcdef" at 5 keeps four units and
// adds one. At 4, "ab" and an emoji would be cut after three units, in the middle of the surrogate
// pair, so the cut moves back to "ab".
TEST_P(HintCutting, CutsLongHintsWithAnEllipsis) {
  EXPECT_EQ(CutHint(GetParam().hint, GetParam().length), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HintCutting,
    ::testing::Values(HintCase{"ExactlyTheLengthIsWhole", u"abcde", 5, u"abcde"},
                      HintCase{"OneLongerIsCut", u"abcdef", 5, u"abcd\u2026"},
                      HintCase{"ShorterIsWhole", u"ab", 5, u"ab"},
                      HintCase{"EmptyShowsNothing", u"", 5, u""},
                      HintCase{"NoLengthShowsNothing", u"abc", 0, u""},
                      HintCase{"AGreekHintStaysUtf16", u"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6", 4,
                               u"\u03b1\u03b2\u03b3\u2026"},
                      HintCase{"APairIsNeverSplit", u"ab\U0001F600cd", 4, u"ab\u2026"}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the dots come on top of the length: "abcdef" at 3 gives six characters. A surrogate pair
// that the limit would split is left out whole, so a limit of 2 keeps just "a".
TEST(CaptionCutting, LongCaptionsEndInThreeDots) {
  EXPECT_EQ(CutCaption(u"abcdef", 3), u"abc...");
  EXPECT_EQ(CutCaption(u"abc", 3), u"abc");
  EXPECT_EQ(CutCaption(u"a\U0001F600", 2), u"a...");
}

TEST_F(Menu, AHintShowsBesideTheWindowAfterTheDelayWhileTheMenuIsActive) {
  AddEntries(root(), 3);
  root().Child(1)->SetHint(u"The whole text of the second phrase");
  // Switching hints on has no effect while the hint length is 0; both settings are needed.
  menu.SetShowItemHints(true);
  EXPECT_FALSE(menu.ShowItemHints());
  menu.SetHintLength(10);
  EXPECT_TRUE(menu.ShowItemHints());
  menu.Popup(100, 100, 0, 0);
  FakeWindow* w = system.WindowOf(root());
  // A hint appears only while a window of the menu is active, so the test marks it active by hand.
  // Moving the selection by key then starts the delay of 1500.
  w->active = true;
  root().SelectFirst();
  root().ListKeyDown(vkDown, 0);
  ASSERT_TRUE(w->TimerRuns(TMenuTimer::Hint));
  EXPECT_EQ(w->timers[TMenuTimer::Hint], 1500);
  root().TimerFired(TMenuTimer::Hint);
  // A length of 10 leaves nine units, "The whole", and the ellipsis.
  EXPECT_EQ(w->hint, u"The whole\u2026");
  EXPECT_EQ(w->hintRect.Left, w->BoundsRect().Right + 6);
  EXPECT_EQ(w->hintRect.Top, root().RowScreenTop(1) - 2);
}

TEST_F(Menu, AHintThatWouldLeaveTheMonitorShowsLeftOfTheWindow) {
  AddEntries(root(), 3);
  root().Child(0)->SetHint(u"A hint");
  menu.SetShowItemHints(true);
  menu.SetHintLength(100);
  // At this position there is no room on the right, so the hint changes sides with the same gap of
  // 6 pixels. The check uses the window's real bounds, not 1270, because the menu may have moved
  // the window as well.
  menu.Popup(1270, 100, 0, 0);
  FakeWindow* w = system.WindowOf(root());
  w->active = true;
  root().SelectFirst();
  root().SelectEntry(root().Child(0));
  root().TimerFired(TMenuTimer::Hint);
  EXPECT_EQ(w->hintRect.Right, w->BoundsRect().Left - 6);
}

TEST_F(Menu, NoHintWhileNoWindowOfTheMenuIsActive) {
  AddEntries(root(), 3);
  root().Child(0)->SetHint(u"A hint");
  menu.SetShowItemHints(true);
  menu.SetHintLength(100);
  menu.Popup(10, 10, 0, 0);
  root().SelectFirst();
  // The timer is fired with nothing marked active, so the check has to be made when the delay
  // ends, not only when it starts.
  root().TimerFired(TMenuTimer::Hint);
  EXPECT_TRUE(system.WindowOf(root())->hint.empty());
}

// ---------------------------------------------------------------- colours

TEST_F(Menu, ColourTablesAnswerForColumnsOutsideTheirRangeAndCopyTheCaptionColumn) {
  EXPECT_EQ(menu.GetColumnTextColor(0), clMenuText);
  EXPECT_EQ(menu.GetColumnTextColor(9), clBtnText);
  EXPECT_EQ(menu.GetColumnColor(-1), clMenu);
  // Setting column 0, the caption column here, also sets column 4. Setting column 2 or the
  // out-of-range column 5 leaves column 4 as it is.
  menu.SetColumnColor(0, Rgb(1, 2, 3));
  EXPECT_EQ(menu.GetColumnColor(4), Rgb(1, 2, 3));
  menu.SetColumnColor(2, Rgb(9, 9, 9));
  EXPECT_EQ(menu.GetColumnColor(4), Rgb(1, 2, 3));
  menu.SetColumnColor(5, Rgb(7, 7, 7));
  EXPECT_EQ(menu.GetColumnColor(4), Rgb(1, 2, 3));
}

TEST_F(Menu, ARowTakesTheSelectionColoursOrItsOwnColourAndItsColumnsLineUp) {
  TExMenuItem* a = AddEntry(root(), u"Alpha");
  a->SetColumnText(1, u"[al]");
  TExMenuItem* b = AddEntry(root(), u"Beta");
  b->SetMenuColor(Rgb(200, 0, 0));
  TExMenuItem* folder = AddEntry(root(), u"Folder");
  AddEntries(*folder, 1);
  AddEntry(root(), u"Off")->SetMenuEnabled(false);
  menu.SetColumnHighlightColor(1, Rgb(0, 0, 200));
  menu.Popup(10, 10, 0, 0);
  root().SelectFirst();
  // The look holds the selection's colours and the left edge of each column's text, 8 pixels
  // inside the column. Column 1 therefore starts its text at the width of column 0 plus 8.
  const TExMenuItem::TRowLook selected = root().LookOf(0);
  EXPECT_TRUE(selected.Selected);
  EXPECT_EQ(selected.Background[1], Rgb(0, 0, 200));
  // Column 4 takes the colour of the last column with a width.
  EXPECT_EQ(selected.Background[4], Rgb(0, 0, 200));
  EXPECT_EQ(selected.TextColor[0], clHighlightText);
  EXPECT_EQ(selected.Left[0], 8);
  EXPECT_EQ(selected.Left[1], root().ColumnWidth(0) + 8);
  // An entry's own colour fills the row up to column 4 while it is not selected, and its text
  // keeps the normal menu colour.
  const TExMenuItem::TRowLook own = root().LookOf(1);
  EXPECT_FALSE(own.Selected);
  EXPECT_EQ(own.Background[0], Rgb(200, 0, 0));
  EXPECT_EQ(own.Background[4], Rgb(200, 0, 0));
  EXPECT_EQ(own.TextColor[0], clMenuText);
  EXPECT_TRUE(root().LookOf(2).Arrow);
  EXPECT_TRUE(root().LookOf(3).Embossed);
}

// A disabled entry under the selection reads as clearly as an enabled one
// (the selection's text colour on the selection's ground), without the
// execute key's name; unselected it is embossed.
TEST_F(Menu, ASelectedDisabledEntryTakesTheSelectionsTextColour) {
  AddEntry(root(), u"On");
  TExMenuItem* off = AddEntry(root(), u"Off");
  off->SetMenuEnabled(false);
  menu.ExecuteKey = 0x0D;
  menu.ExecuteKeyText = u"inserts";
  menu.Popup(10, 10, 0, 0);
  root().SelectEntry(off);
  const TExMenuItem::TRowLook look = root().LookOf(1);
  ASSERT_TRUE(look.Selected);
  EXPECT_FALSE(look.Embossed);
  EXPECT_EQ(look.TextColor[0], clHighlightText);
  EXPECT_EQ(look.Background[0], menu.GetColumnHighlightColor(0));
  EXPECT_EQ(look.Text[4].find(u"inserts"), std::u16string::npos);
  // Moving the selection away is what brings the embossed look back; the entry stays disabled
  // throughout.
  root().SelectFirst();
  EXPECT_TRUE(root().LookOf(1).Embossed);
}

TEST_F(Menu, ThePhraseMenuNamesItsExecuteKeyInTheInfoLineAndOnTheSelectedRow) {
  AddEntries(root(), 2);
  menu.SetInfoMessage(u"Press %s to insert");
  menu.ExecuteKey = 0x09;  // Tab
  menu.ExecuteKeyText = u"inserts";
  menu.Popup(10, 10, 1, 0);
  EXPECT_TRUE(system.WindowOf(root())->arrangement.InfoShown);
  // The key's name replaces %s. The test builds the expected text with the same function, so it
  // does not depend on how the key is spelled.
  EXPECT_EQ(system.WindowOf(root())->arrangement.InfoText, u"Press " + ExShortcutToText(0x09) + u" to insert");
  // With the info line shown there is no suffix.
  EXPECT_EQ(menu.GetExecuteKeyText(), u"");
  // The key is named in one place at a time: with the info line off, the suffix takes over and
  // appears in column 4 of the selected row only. Showing the menu again with 0 as the third
  // argument gives no suffix at all.
  menu.SetShowInfo(false);
  EXPECT_EQ(menu.GetExecuteKeyText(), u" (" + ExShortcutToText(0x09) + u" inserts)");
  root().SelectFirst();
  EXPECT_EQ(root().LookOf(0).Text[4], menu.GetExecuteKeyText());
  EXPECT_EQ(root().LookOf(1).Text[4], u"");
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(menu.GetExecuteKeyText(), u"");
}

}  // namespace
}  // namespace qym::popup
