// Combo completion: the edit part completes with the first matching item
// in list order keeping the user's case; the list styles search by the
// letters typed within 1250 ms.
#include <gtest/gtest.h>

#include "base/base_errors.h"
#include "combo_fakes.h"

namespace qym::test {
namespace {

// Two items begin with A, so "a" finds index 0 and only "ab" reaches index 1. A "b" that starts a
// new search finds index 2, which tells the two outcomes apart.
const std::vector<std::u16string> kFruit = {u"Apple", u"Abacus", u"Banana"};

struct Key {
  char16_t c;
  uint32_t at;  // tick count when typed
};

// A notice is counted only when the selection moves: after "B" selects Banana, "BA" finds it again
// and the count stays at 1.
struct ListCase {
  const char* name;
  std::vector<Key> keys;
  bool autoComplete;
  int itemIndex;
  const char16_t* searchText;
  int notices;
  const char16_t* passedOn;  // the characters the search did not take
};

// The window is exclusive: a gap of 1249 ms extends the search, 1250 ms starts a new one. The gap
// must be taken in unsigned 32-bit arithmetic, since from 0xFFFFFF00 to 0x10 is 0x110, or 272 ms,
// across the wrap. A letter without a match leaves the search text and the selection as they were.
TEST(ComboListSearch, LettersTypedWithinTheWindowSearchTogether) {
  const ListCase cases[] = {
      {"QuickAB", {{u'a', 5000}, {u'b', 5100}}, true, 1, u"ab", 2, u""},
      {"AWindowApart", {{u'a', 5000}, {u'b', 6250}}, true, 2, u"b", 2, u""},
      {"JustInside", {{u'a', 5000}, {u'b', 6249}}, true, 1, u"ab", 2, u""},
      {"BackspaceShortens", {{u'a', 5000}, {8, 5010}, {u'b', 5020}}, true, 2, u"b", 2, u"\b"},
      {"NoMatchPassesOn", {{u'x', 5000}}, true, -1, u"", 0, u"x"},
      {"NoMatchKeepsTheSearch", {{u'a', 5000}, {u'x', 5100}}, true, 0, u"a", 1, u"x"},
      {"CaseIgnored", {{u'B', 5000}, {u'A', 5100}}, true, 2, u"BA", 1, u""},
      {"TickCountWrapsRound", {{u'a', 0xFFFFFF00u}, {u'b', 0x10}}, true, 1, u"ab", 2, u""},
      {"AutoCompleteOff", {{u'a', 5000}, {u'b', 5100}}, false, -1, u"", 0, u"ab"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCombo combo(csDropDownList, kFruit);
    FakeClock clock;
    TComboCompletion completion(combo, clock);
    completion.AutoComplete = c.autoComplete;
    std::u16string passedOn;
    for (const Key& key : c.keys) {
      clock.now = key.at;
      // A result of 0 means the search took the key; any other value is the character left for the
      // control to handle.
      if (const char16_t passed = completion.ListKeyPress(key.c)) passedOn += passed;
    }
    EXPECT_EQ(passedOn, c.passedOn);
    EXPECT_EQ(combo.itemIndex, c.itemIndex);
    EXPECT_EQ(completion.SearchText(), c.searchText);
    EXPECT_EQ(combo.selectionNotices, c.notices);
  }
}

// Tab and Escape come back to the caller unchanged, Tab after closing the list, so that the
// surrounding form can still act on them.
TEST(ComboListSearch, TabClosesTheListAndLettersDropItDown) {
  FakeCombo combo(csOwnerDrawFixed, kFruit);
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  completion.AutoDropDown = true;
  EXPECT_EQ(completion.ListKeyPress(u'b'), 0);
  EXPECT_TRUE(combo.dropped);
  EXPECT_EQ(completion.ListKeyPress(9), 9);
  EXPECT_FALSE(combo.dropped);
  EXPECT_EQ(completion.ListKeyPress(27), 27);
}

// The selection covers the part that completion added: "hel" becomes "hello World" with 8 units
// selected from 3, so the next letter typed replaces that tail.
struct EditCase {
  const char* name;
  std::vector<std::u16string> items;
  const char16_t* typed;
  bool uniqueOnly;
  const char16_t* text;
  int selStart, selLength, itemIndex;
};

// In "hex" the first two letters complete to Hello World; the x finds nothing and is typed over
// the selected tail, and item 0 stays selected. With uniqueOnly, "hel" fits both items and waits,
// while "hell" fits one and completes. The Unicode item has 14 units, the last character taking
// two, so 11 are selected after the 3 typed.
TEST(ComboEditCompletion, TheFirstItemInListOrderCompletesKeepingTheTypedCase) {
  const EditCase cases[] = {
      {"HelloWorld", {u"Hello World", u"Help"}, u"hel", false, u"hello World", 3, 8, 0},
      {"SecondItem", {u"Hello World", u"Help"}, u"help", false, u"help", 4, 0, 1},
      {"NoMatchTypesOn", {u"Hello World", u"Help"}, u"hex", false, u"hex", 3, 0, 0},
      {"UniqueOnlyWaits", {u"Hello World", u"Help"}, u"hel", true, u"hel", 3, 0, -1},
      {"UniqueOnlyCompletes", {u"Hello World", u"Help"}, u"hello", true, u"hello World", 5, 6, 0},
      {"Unicode", {u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600"}, u"GR\u00DC", false,
       u"GR\u00DC\u00DFe, \u4E16\u754C \u2713 \U0001F600", 3, 11, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCombo combo(csDropDown, c.items);
    FakeClock clock;
    TComboCompletion completion(combo, clock);
    for (const char16_t* p = c.typed; *p; ++p) {
      const char16_t passed = completion.EditKeyPress(*p, c.uniqueOnly, true);
      // Characters that completion passes on have to reach the fake edit part, or the next key
      // would be matched against outdated text.
      if (passed) combo.TypeIntoEdit(passed);
    }
    EXPECT_EQ(combo.text, c.text);
    EXPECT_EQ(combo.selStart, c.selStart);
    EXPECT_EQ(combo.selLength, c.selLength);
    EXPECT_EQ(combo.itemIndex, c.itemIndex);
  }
}

TEST(ComboEditCompletion, ASelectionShortOfTheEndCompletesNothing) {
  FakeCombo combo(csDropDown, {u"Hello World", u"Help"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  combo.text = u"xyz";
  // The selection ends at 2 of 3 units, so the key would land in the middle of the text, where a
  // completed tail makes no sense.
  combo.selStart = 1;
  combo.selLength = 1;
  EXPECT_EQ(completion.EditKeyPress(u'h'), u'h');
  EXPECT_EQ(combo.itemIndex, -1);
}

TEST(ComboEditCompletion, WithoutKeepingCaseTheItemsTextStands) {
  FakeCombo combo(csSimple, {u"Hello World"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  // With the last argument false the typed "h" gives way to the item's "H"; the selection still
  // starts after the one typed letter.
  EXPECT_EQ(completion.EditKeyPress(u'h', false, false), 0);
  EXPECT_EQ(combo.text, u"Hello World");
  EXPECT_EQ(combo.selStart, 1);
}

// Dropping the list down selects the whole text in the fake, so completion must restore text and
// selection afterwards; otherwise the "i" would replace the "h" as well. "hi" then equals a whole
// item and closes the list, although "Hint" also begins with it.
TEST(ComboEditCompletion, TypingAWholeItemClosesTheListWithAutoCloseUp) {
  FakeCombo combo(csDropDown, {u"Hi", u"Hint"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  completion.AutoDropDown = true;
  completion.AutoCloseUp = true;
  EXPECT_EQ(completion.EditKeyPress(u'h'), 0);
  EXPECT_TRUE(combo.dropped);
  // The dropped list kept the user's text and selection.
  EXPECT_EQ(combo.text, u"hi");
  EXPECT_EQ(combo.selStart, 1);
  EXPECT_EQ(completion.EditKeyPress(u'i'), 0);
  EXPECT_FALSE(combo.dropped);
  EXPECT_EQ(combo.text, u"hi");
}

// The text before the call is compared with the item's own text, case included. "apple" brings no
// notice because the text was still "Apple" then; the last call finds "apple" in the edit part and
// gives the second notice.
TEST(ComboEditCompletion, TheSelectNoticeComesOnlyWhenTheTextChanges) {
  FakeCombo combo(csDropDown, {u"Apple"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  EXPECT_TRUE(completion.MatchItem(u"Apple", false, true));
  EXPECT_EQ(combo.selectionNotices, 1);
  EXPECT_TRUE(completion.MatchItem(u"Apple", false, true));
  EXPECT_EQ(combo.selectionNotices, 1);
  // The text was the item's: no notice, but the typed case stays.
  EXPECT_TRUE(completion.MatchItem(u"apple", false, true));
  EXPECT_EQ(combo.selectionNotices, 1);
  EXPECT_EQ(combo.text, u"apple");
  EXPECT_TRUE(completion.MatchItem(u"Apple", false, true));
  EXPECT_EQ(combo.selectionNotices, 2);
}

TEST(ComboEditCompletion, BackspaceEscapeAndDisabledCompletionPassThrough) {
  FakeCombo combo(csDropDown, {u"Apple"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  EXPECT_EQ(completion.EditKeyPress(8), 8);
  EXPECT_EQ(completion.EditKeyPress(27), 27);
  completion.AutoComplete = false;
  EXPECT_EQ(completion.EditKeyPress(u'a'), u'a');
  EXPECT_EQ(combo.itemIndex, -1);
}

TEST(ComboEditCompletion, AListStyleHasNoEditPart) {
  FakeCombo combo(csDropDownList, {u"Apple"});
  FakeClock clock;
  TComboCompletion completion(combo, clock);
  // Calling the edit routine for a list style is a programming error and throws instead of passing
  // the key on.
  EXPECT_THROW(completion.EditKeyPress(u'a'), EUniInternalError);
}

}  // namespace
}  // namespace qym::test
