// The keys of a menu window's list: the arrows with wrap and scrolling,
// Ctrl+arrow jumps, pages, Home and End, Right opening the next entry with
// children, Left and Escape, Enter, and the first-letter search.
#include <gtest/gtest.h>

#include "support/popup_fakes.h"

namespace qym::popup {
namespace {

using testing::AddEntries;
using testing::AddEntry;
using testing::AddSeparator;
using testing::FakeSystem;
using testing::kRowHeight;
using testing::RowTexts;
using testing::SelectedText;

// The height that lists exactly `rows` rows with the scroll buttons.
int HeightFor(int rows) { return 4 + rows * kRowHeight + 20; }

// The menu is built on `system`, so `system` is declared first: it is then constructed before the
// menu and destroyed after it.
class Keys : public ::testing::Test {
 protected:
  // A menu of `n` entries shown `rows` rows high, the first entry
  // selected.
  void Show(int n, int rows = 0) {
    AddEntries(menu.Items(), n);
    // With `rows` left at 0 no height limit is set. The first entry is selected after the popup,
    // so the tests count their key presses from "Entry 1".
    if (rows) menu.SetMaxHeight(HeightFor(rows));
    menu.Popup(10, 10, 0, 0);
    root().SelectFirst();
  }
  TExMenuItem& root() { return menu.Items(); }
  // The active item is asked for again before each press, so a key that opens or closes a sub-menu
  // sends the next one to the list that is active by then. The result is used without a null
  // check, so press keys only while the menu has an active item.
  void Press(uint16_t key, TShiftState shift = 0, int times = 1) {
    for (int i = 0; i < times; ++i) menu.ActiveItem()->ListKeyDown(key, shift);
  }

  FakeSystem system;
  TExPopupMenu menu{system};
};

TEST_F(Keys, DownOnTheVeryLastEntryWrapsToTheFirst) {
  Show(5);
  Press(vkDown, 0, 4);
  EXPECT_EQ(SelectedText(root()), "Entry 5");
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "Entry 1");
}

// Eight presses take the selection from row 0 to row 8, the last of nine. The ninth moves the list
// instead of the selected row: rows "Entry 2" to "Entry 10" are listed, the selection stays in row
// 8, and the button for scrolling up is enabled.
TEST_F(Keys, DownOnTheLastRowScrollsByOneEntryAndSelectsTheNewLastRow) {
  Show(30, 9);
  ASSERT_EQ(root().Rows().size(), 9u);
  Press(vkDown, 0, 8);
  EXPECT_EQ(SelectedText(root()), "Entry 9");
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "Entry 10");
  EXPECT_EQ(root().SelectedRow(), 8);
  EXPECT_EQ(RowTexts(root()).front(), "Entry 2");
  EXPECT_TRUE(system.WindowOf(root())->arrangement.UpEnabled);
}

// Wrapping upwards must also scroll: "Entry 30" becomes the last listed row, so nothing is left
// below it and the button for scrolling down is disabled.
TEST_F(Keys, UpOnTheFirstEntryWrapsToTheLastOfAScrolledList) {
  Show(30, 9);
  Press(vkUp);
  EXPECT_EQ(SelectedText(root()), "Entry 30");
  EXPECT_EQ(RowTexts(root()).back(), "Entry 30");
  EXPECT_FALSE(system.WindowOf(root())->arrangement.DownEnabled);
}

// `startAt` counts from one like the entry texts, so the test subtracts one to get the child
// index.
struct JumpCase {
  const char* name;
  int rows;
  int startAt;  // entry number selected first
  bool down;
  const char* expected;
};

class Jumps : public Keys, public ::testing::WithParamInterface<JumpCase> {};

// The expected steps are whole-number halves for short lists (9 / 2 = 4, 10 / 2 = 5) and thirds
// for longer ones (12 / 3 = 4, 16 / 3 = 5). Unlike a plain arrow, a jump stops at the ends: 38 + 4
// gives entry 40, and 3 - 4 gives entry 1.
TEST_P(Jumps, CtrlArrowsMoveByAThirdOrHalfOfTheRows) {
  const JumpCase& c = GetParam();
  Show(40, c.rows);
  root().SelectEntry(root().Child(c.startAt - 1));
  Press(c.down ? vkDown : vkUp, ssCtrl);
  EXPECT_EQ(SelectedText(root()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Jumps,
    ::testing::Values(JumpCase{"NineRowsStepFour", 9, 1, true, "Entry 5"},
                      JumpCase{"TwelveRowsStepFour", 12, 1, true, "Entry 5"},
                      JumpCase{"TenRowsStepFive", 10, 1, true, "Entry 6"},
                      JumpCase{"SixteenRowsStepFive", 16, 1, true, "Entry 6"},
                      JumpCase{"PastTheEndTakesTheLast", 9, 38, true, "Entry 40"},
                      JumpCase{"UpPastTheStartTakesTheFirst", 9, 3, false, "Entry 1"},
                      JumpCase{"UpByFour", 9, 9, false, "Entry 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// Half of one row rounds down to a step of 0, so the selection stays.
TEST_F(Keys, CtrlDownWithOneRowDoesNothing) {
  Show(40, 1);
  Press(vkDown, ssCtrl);
  EXPECT_EQ(SelectedText(root()), "Entry 1");
}

// The first page down only goes to the last listed row, "Entry 9". The next keeps that entry as
// the top row, so it moves by eight: 9 + 8 = 17, in row 8. Page up then goes to the first listed
// row, which is "Entry 9" again.
TEST_F(Keys, PagesHomeAndEnd) {
  Show(40, 9);
  Press(vkNext);
  EXPECT_EQ(SelectedText(root()), "Entry 9");
  EXPECT_EQ(RowTexts(root()).back(), "Entry 9");
  Press(vkNext);
  EXPECT_EQ(SelectedText(root()), "Entry 17");
  EXPECT_EQ(root().SelectedRow(), 8);
  Press(vkPrior);
  EXPECT_EQ(SelectedText(root()), "Entry 9");
  EXPECT_EQ(root().SelectedRow(), 0);
  Press(vkEnd);
  EXPECT_EQ(SelectedText(root()), "Entry 40");
  Press(vkHome);
  EXPECT_EQ(SelectedText(root()), "Entry 1");
  EXPECT_EQ(RowTexts(root()).front(), "Entry 1");
}

// Six children give four rows: the separators at both ends are dropped, while the two adjoining
// ones in the middle both stay. Down passes over both of them at once, and wraps from "B" to "A"
// as if the trailing one did not exist.
TEST_F(Keys, SeparatorsAreSkippedAndNeverListedFirstOrLast) {
  AddSeparator(root());
  AddEntry(root(), u"A");
  AddSeparator(root());
  AddSeparator(root());
  AddEntry(root(), u"B");
  AddSeparator(root());
  menu.Popup(10, 10, 0, 0);
  EXPECT_EQ(RowTexts(root()), (std::vector<std::string>{"A", "-", "-", "B"}));
  root().SelectFirst();
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "B");
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "A");
}

// A menu: "Plain", "Folder 1" (three entries), "Plain 2", "Folder 2" (two),
// "Plain 3".
class SubMenuKeys : public Keys {
 protected:
  void SetUp() override {
    AddEntry(root(), u"Plain");
    folder1 = AddEntry(root(), u"Folder 1");
    AddEntries(*folder1, 3, u"One ");
    AddEntry(root(), u"Plain 2");
    folder2 = AddEntry(root(), u"Folder 2");
    AddEntries(*folder2, 2, u"Two ");
    AddEntry(root(), u"Plain 3");
    // Each call of the hide handler is recorded, so the tests can check how often the menu
    // reported hiding as well as the reason.
    menu.OnHide = [this](TExPopupMenu&, THideReason reason) { hides.push_back(reason); };
    menu.Popup(10, 10, 0, 0);
    root().SelectFirst();
  }
  TExMenuItem* folder1 = nullptr;
  TExMenuItem* folder2 = nullptr;
  std::vector<THideReason> hides;
};

// One key does three things: it moves the parent's selection to the folder, opens the folder's
// list, and makes that list active with its first entry selected.
TEST_F(SubMenuKeys, RightOnAnEntryWithoutChildrenOpensTheNextEntryWithChildren) {
  Press(vkRight);
  EXPECT_TRUE(folder1->PopupVisible());
  EXPECT_EQ(menu.ActiveItem(), folder1);
  EXPECT_EQ(SelectedText(*folder1), "One 1");
  EXPECT_EQ(SelectedText(root()), "Folder 1");
}

TEST_F(SubMenuKeys, RightAfterTheLastFolderWrapsToTheFirst) {
  root().SelectEntry(root().LastChild());
  ASSERT_EQ(SelectedText(root()), "Plain 3");
  Press(vkRight);
  EXPECT_TRUE(folder1->PopupVisible());
  EXPECT_FALSE(folder2->PopupVisible());
  EXPECT_EQ(SelectedText(root()), "Folder 1");
}

// The search starts behind the selected "Plain 2", so "Folder 1" above it is passed over.
TEST_F(SubMenuKeys, RightBetweenTheFoldersOpensTheSecond) {
  root().SelectEntry(root().Child(2));
  Press(vkRight);
  EXPECT_TRUE(folder2->PopupVisible());
  EXPECT_EQ(SelectedText(*folder2), "Two 1");
}

// The second Right finds "Folder 1" itself selected and opens it again. The single recorded reason
// shows that Left, which closes just the sub-menu, does not call the hide handler.
TEST_F(SubMenuKeys, LeftGoesBackToTheParentAndEscapeInASubMenuClosesItAll) {
  Press(vkRight);
  ASSERT_EQ(menu.ActiveItem(), folder1);
  Press(vkLeft);
  EXPECT_FALSE(folder1->PopupVisible());
  EXPECT_EQ(menu.ActiveItem(), &root());
  EXPECT_TRUE(root().PopupVisible());
  Press(vkRight);
  ASSERT_TRUE(folder1->PopupVisible());
  Press(vkEscape);
  EXPECT_FALSE(menu.Shown());
  EXPECT_FALSE(folder1->PopupVisible());
  EXPECT_FALSE(root().PopupVisible());
  EXPECT_EQ(system.VisibleWindows(), 0);
  EXPECT_EQ(hides, std::vector<THideReason>{hrClosed});
}

TEST_F(SubMenuKeys, EnterExecutesAnEntryWithAHandlerAndClosesTheMenu) {
  std::vector<std::string> clicked;
  TExMenuItem* target = folder1->Child(1);
  // The handler reads the parent's selection while it runs, so the click has to come before
  // closing clears or changes it.
  target->OnClick = [&](TExMenuItem& e) {
    clicked.push_back(testing::SelectedText(root()) + "/" + WideStringToUTF8(e.GetColumnText(0)));
  };
  Press(vkRight);
  Press(vkDown);
  Press(vkReturn);
  EXPECT_EQ(clicked, std::vector<std::string>{"Folder 1/One 2"});
  EXPECT_EQ(menu.ChosenEntry(), target);
  EXPECT_FALSE(menu.Shown());
  EXPECT_EQ(hides, std::vector<THideReason>{hrExecuted});
}

// A folder and a disabled entry are not chosen at all. An entry without a handler does become the
// chosen entry, but the menu still stays open and reports no hiding.
TEST_F(SubMenuKeys, EnterOnAFolderADisabledEntryOrAnEntryWithoutHandlerKeepsTheMenuOpen) {
  root().SelectEntry(folder1);
  Press(vkReturn);
  root().Child(0)->SetMenuEnabled(false);
  root().SelectEntry(root().Child(0));
  Press(vkReturn);
  EXPECT_EQ(menu.ChosenEntry(), nullptr);
  root().SelectEntry(root().Child(2));
  Press(vkReturn);
  EXPECT_EQ(menu.ChosenEntry(), root().Child(2));
  EXPECT_TRUE(menu.Shown());
  EXPECT_TRUE(hides.empty());
}

// The fixture has already shown the menu with 0 as the third argument; here it is shown again with
// 1. The folder opens without taking the keys: the second Down still moves the parent's selection,
// which leaves the folder and closes it.
TEST_F(SubMenuKeys, InThePhraseMenuAtTheCaretSelectingAFolderByKeyOpensItAtOnce) {
  menu.Popup(10, 10, 1, 0);
  root().SelectFirst();
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "Folder 1");
  EXPECT_TRUE(folder1->PopupVisible());
  Press(vkDown);
  EXPECT_FALSE(folder1->PopupVisible());
}

// `selected` is used as a child index, so the hidden entry counts too.
struct LetterCase {
  const char* name;
  int selected;  // row selected first, -1 none
  std::u16string typed;
  const char* expected;
};

class FirstLetter : public Keys, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(FirstLetter, SelectsTheNextEntryThatBeginsWithIt) {
  const LetterCase& c = GetParam();
  for (const char16_t* t : {u"apple", u"Banana", u"avocado", u"\u00e9clair", u"Cherry", u"\U0001F34Ebox",
                            u"hidden avocado", u"beans"})
    AddEntry(root(), t);
  // The hidden entry is renamed to begin with "a", so it would match if hidden entries were
  // searched. From "avocado" (index 2) it is the next match at index 6; passing over it makes the
  // search wrap to "apple".
  root().Child(6)->SetItemVisible(false);
  root().Child(6)->SetColumnText(0, u"almond");
  menu.Popup(10, 10, 0, 0);
  if (c.selected >= 0) root().SelectEntry(root().Child(c.selected));
  root().ListKeyPress(c.typed);
  EXPECT_EQ(SelectedText(root()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLetter,
    ::testing::Values(LetterCase{"FromNothingSelected", -1, u"b", "Banana"},
                      LetterCase{"NextAfterTheSelection", 0, u"a", "avocado"},
                      LetterCase{"WrapsToAnEntryBeforeTheSelection", 2, u"A", "apple"},
                      LetterCase{"OnlyMatchBeforeTheSelection", 5, u"c", "Cherry"},
                      LetterCase{"NoMatchChangesNothing", 1, u"z", "Banana"},
                      LetterCase{"AccentedLetterWithoutRegardToCase", 0, u"\u00c9", "\u00e9clair"},
                      LetterCase{"ACharacterBeyondTheFirstPlane", 0, u"\U0001F34E", "\U0001F34Ebox"},
                      LetterCase{"InvisibleEntriesAreSkipped", 2, u"a", "apple"},
                      LetterCase{"ControlCharactersDoNothing", 1, u"\t", "Banana"}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler gets the key by reference and its change is what the list acts on: Down becomes Up
// and wraps from "Entry 1" to "Entry 5", while Escape set to 0 is swallowed and the menu stays
// open.
TEST_F(Keys, AKeyOfTheMenusHandlerComesFirst) {
  Show(5);
  menu.OnKeyDown = [](TExPopupMenu&, uint16_t& key, TShiftState) {
    if (key == vkDown) key = vkUp;
    if (key == vkEscape) key = 0;
  };
  Press(vkDown);
  EXPECT_EQ(SelectedText(root()), "Entry 5");
  Press(vkEscape);
  EXPECT_TRUE(menu.Shown());
}

}  // namespace
}  // namespace qym::popup
