// The applications dialog and the frames' application line, apart from
// their windows.
#include "editor/apps_dialog_rules.h"

#include <gtest/gtest.h>

#include "editor_world.h"
#include "services/word_lists.h"

namespace qym {
namespace {

using testing::EditorWorld;

// The picker's keys in list order, a ticked one marked with "+".
std::vector<std::u16string> Keys(const TNamePickerList& list) {
  std::vector<std::u16string> keys;
  for (const TPickerEntry& e : list.Entries()) keys.push_back(e.checked ? e.key + u"+" : e.key);
  return keys;
}

// Running programs come first in their given order, then the list's own names that are not
// running, already ticked. Names in the other list are left out.
TEST(AppsPickerRules, OffersTheRunningProgramsAndTheListsOwnNamesButNotThoseOfTheOtherList) {
  const std::vector<TRunningApp> running = {
      {u"notepad.exe", u"Notepad"}, {u"winword.exe", u"Microsoft Word"}, {u"calc.exe", u"Calculator"}};
  // In the second case NOTEPAD.EXE ticks the running notepad.exe and keeps that entry's spelling,
  // while excel.exe is not running and goes to the end. In the third, winword.exe and calc.exe
  // belong to the other list, so only notepad.exe is left.
  struct Case {
    const char16_t* own;
    const char16_t* other;
    std::vector<std::u16string> keys;
  } cases[] = {
      {u"", u"", {u"notepad.exe", u"winword.exe", u"calc.exe"}},
      {u"excel.exe|NOTEPAD.EXE", u"", {u"notepad.exe+", u"winword.exe", u"calc.exe", u"excel.exe+"}},
      {u"notepad.exe", u"winword.exe|calc.exe", {u"notepad.exe+"}},
      {u"grüße.exe", u"", {u"notepad.exe", u"winword.exe", u"calc.exe", u"grüße.exe+"}},
  };
  for (const Case& c : cases) {
    TNamePickerList picker;
    PreparePicker(picker, running, c.own, c.other);
    EXPECT_EQ(Keys(picker), c.keys) << WideStringToUTF8(c.own);
    EXPECT_EQ(picker.Separator(), u'|');
  }
  TNamePickerList picker;
  PreparePicker(picker, running, u"", u"");
  // Only the shown text is the description; the key stays the file name, which is what the list
  // stores.
  EXPECT_EQ(picker.Entries()[1].text, u"Microsoft Word") << "a running program shows its description";
}

TEST(AppsPickerRules, TheListTakesTheTicksOnlyWhenTheUserChangedOne) {
  const std::vector<TRunningApp> running = {{u"notepad.exe", u"Notepad"}};
  TNamePickerList picker;
  // A name that stands in both lists is not offered for this one: merely
  // opening and closing the picker keeps it.
  PreparePicker(picker, running, u"word.exe|calc.exe", u"calc.exe");
  // The picker holds notepad.exe and a ticked word.exe. Building the list from the ticks would
  // lose calc.exe, so with no tick changed the old list comes back as it was.
  EXPECT_EQ(PickedList(picker, u"word.exe|calc.exe"), u"word.exe|calc.exe");
  picker.SetChecked(0, true);  // notepad.exe
  // Once a tick has changed, the list is built from the ticks in picker order, and calc.exe, which
  // was not offered, drops out.
  EXPECT_EQ(PickedList(picker, u"word.exe|calc.exe"), u"notepad.exe|word.exe");
  picker.SetChecked(0, false);
  // Entry 1 is word.exe, ticked from the start. Unticking it is a real change, so the empty result
  // stands and the old list does not return.
  picker.SetChecked(1, false);
  EXPECT_EQ(PickedList(picker, u"word.exe|calc.exe"), u"");
}

// Ticking asks once, and No takes the tick back; unticking does not ask. Inherit also governs the
// subfolder box: without it that box is cleared and disabled. While the dialog is being filled
// there is no question, and the tick stays even where the answer would be No.
TEST(AppsDialogInherit, TheBoxesFollowInheritAndAskOnlyWhenTheUserTicks) {
  struct Case {
    const char* what;
    bool sub;            // the click is on "Including subfolders"
    // The four flags are, in order: Inherit enabled, Inherit ticked, subfolders enabled,
    // subfolders ticked.
    TInheritBoxes before;  // with the clicked box already turned
    bool filling;
    bool answer;
    TInheritBoxes after;
    int questions;
  } cases[] = {
      {"tick Inherit, Yes", false, {true, true, false, false}, false, true, {true, true, true, false}, 1},
      {"tick Inherit, No", false, {true, true, false, false}, false, false, {true, false, false, false}, 1},
      {"untick Inherit", false, {true, false, true, true}, false, true, {true, false, false, false}, 0},
      {"filled ticked", false, {true, true, false, false}, true, false, {true, true, true, false}, 0},
      {"disabled Inherit", false, {false, true, false, false}, true, false, {false, true, false, false}, 0},
      {"tick subfolders, Yes", true, {true, true, true, true}, false, true, {true, true, true, true}, 1},
      {"tick subfolders, No", true, {true, true, true, true}, false, false, {true, true, true, false}, 1},
      {"untick subfolders", true, {true, true, true, false}, false, false, {true, true, true, false}, 0},
  };
  for (const Case& c : cases) {
    // A copy, because the click functions change the boxes in place.
    TInheritBoxes boxes = c.before;
    int questions = 0;
    // Takes the place of the question to the user: it gives the case's answer and counts how often
    // it was asked.
    auto confirm = [&] {
      ++questions;
      return c.answer;
    };
    if (c.sub)
      SubBoxClicked(boxes, c.filling, confirm);
    else
      InheritBoxClicked(boxes, c.filling, confirm);
    EXPECT_EQ(boxes.inheritEnabled, c.after.inheritEnabled) << c.what;
    EXPECT_EQ(boxes.inherit, c.after.inherit) << c.what;
    EXPECT_EQ(boxes.subEnabled, c.after.subEnabled) << c.what;
    EXPECT_EQ(boxes.sub, c.after.sub) << c.what;
    EXPECT_EQ(questions, c.questions) << c.what;
  }
}

// Each row is measured from the one above: its top, its height and a gap. The gap is 18 below the
// tip, 6 between a label and its edit and between the two boxes, and 12 between groups and at the
// bottom.
TEST(AppsDialogLayout, RowsStandAtTheirGapsWithAndWithoutTheInheritBoxes) {
  TAppsDialogMeasures m;
  // Only the tip's height is set here, the other measures keep their defaults. With 26 the first
  // label stands 26 + 18 = 44 below the tip's top.
  m.tipHeight = 26;
  const TAppsDialogLayout with = LayoutAppsDialog(m, true);
  EXPECT_EQ(with.allowLabelTop, with.tipTop + 26 + 18);
  EXPECT_EQ(with.allowEditTop, with.allowLabelTop + m.labelHeight + 6);
  EXPECT_EQ(with.declineLabelTop, with.allowEditTop + m.editHeight + 12);
  EXPECT_EQ(with.declineEditTop, with.declineLabelTop + m.labelHeight + 6);
  EXPECT_EQ(with.inheritTop, with.declineEditTop + m.editHeight + 12);
  EXPECT_EQ(with.subTop, with.inheritTop + m.checkHeight + 6);
  EXPECT_EQ(with.buttonTop, with.subTop + m.checkHeight + 12);
  EXPECT_EQ(with.clientHeight, with.buttonTop + m.buttonHeight + 12);
  // By the sums above the two boxes take two check heights and 18 of gaps, which the dialog
  // without them does not need.
  const TAppsDialogLayout without = LayoutAppsDialog(m, false);
  EXPECT_EQ(without.buttonTop, without.declineEditTop + m.editHeight + 12) << "measured from the declined list";
  EXPECT_LT(without.clientHeight, with.clientHeight);
}

// One filled list is named if the line fits, otherwise a general text for that list is shown. With
// both lists filled it is the general text 723, even where there is room.
TEST(AppFilterLine, TheLineNamesTheOneListOrSaysThatSomeApplicationsAreMeant) {
  EditorWorld world;
  // The word is shared by the whole program and is set here so that the expected text does not
  // depend on a language.
  ListConjunction() = u" and ";
  TCustomQymFolder* folder = world.Folder(world.main.get(), u"Letters");
  const std::vector<TRunningApp> running = {{u"notepad.exe", u"Notepad"}};
  // Takes the place of the program's texts: each shows its number, and only 720, for allowed
  // programs, and 721, for declined ones, have a place for names. So 720 with Notepad reads "T720
  // Notepad".
  auto textOf = [](int n, const std::u16string&) {
    return n == 720 || n == 721 ? u"T" + UTF8ToWideString(std::to_string(n)) + u" %s"
                                : u"T" + UTF8ToWideString(std::to_string(n));
  };
  // A running program appears under its description, another one under a name made from its file,
  // so winword.exe becomes Winword. The names need not keep the stored order:
  // winword.exe|notepad.exe gives "Notepad and Winword".
  struct Case {
    const char16_t* allowed;
    const char16_t* declined;
    bool enabled;
    bool fits;
    const char16_t* text;
  } cases[] = {
      {u"", u"", true, true, u"T719"},
      {u"notepad.exe", u"", false, true, u"T719"},  // the filter is switched off
      {u"notepad.exe", u"", true, true, u"T720 Notepad"},
      {u"winword.exe|notepad.exe", u"", true, true, u"T720 Notepad and Winword"},
      {u"notepad.exe", u"", true, false, u"T723"},
      {u"", u"calc.exe", true, true, u"T721 Calc"},
      {u"", u"calc.exe", true, false, u"T722"},
      {u"notepad.exe", u"calc.exe", true, true, u"T723"},
  };
  for (const Case& c : cases) {
    // The same folder serves each case, so both lists and the switch are set anew, or a value from
    // the case before would remain.
    folder->SetAllowedApps(c.allowed);
    folder->SetDeclineApps(c.declined);
    folder->SetAppsEnabled(c.enabled);
    // The last function answers whether a text fits; here the case decides, so no window or font
    // is needed.
    EXPECT_EQ(AppFilterLineText(*folder, running, textOf, [&](const std::u16string&) { return c.fits; }), c.text)
        << WideStringToUTF8(c.allowed) << " / " << WideStringToUTF8(c.declined);
  }
  // Cleared again, so that the word does not carry over into other tests.
  ListConjunction().clear();
}

}  // namespace
}  // namespace qym
