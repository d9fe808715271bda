// The name picker's list: names in and out through separated texts.
#include "controls/unicode/name_picker_rules.h"

#include <gtest/gtest.h>

#include "base/text_convert.h"

namespace qym {
namespace {

// Puts the whole list into one string, in list order, with "+" behind each ticked name, so one
// comparison covers order, names and ticks.
std::string Keys(const TNamePickerList& list) {
  std::string keys;
  for (const TPickerEntry& e : list.Entries())
    keys += (keys.empty() ? "" : " ") + WideStringToUTF8(e.key) + (e.checked ? "+" : "");
  return keys;
}

TEST(NamePickerList, NamesGoInAndOutInTheirOrderAndListedNamesAreNotDoubled) {
  struct Case {
    const char16_t* start;
    const char16_t* add;
    const char16_t* remove;
    const char16_t* check;
    std::string keys;
    const char16_t* checked;
  } cases[] = {
      {u"", u"b.exe|a.exe", u"", u"a.exe", "b.exe a.exe+", u"a.exe"},
      {u"a.exe", u"A.EXE|c.exe", u"", u"c.exe|a.exe", "a.exe+ c.exe+", u"a.exe|c.exe"},  // list order
      {u"a.exe|b.exe", u"", u"B.exe", u"b.exe", "a.exe", u""},
      {u"", u"||a.exe|| b.exe ", u"", u" b.exe", "a.exe b.exe+", u"b.exe"},  // empty names and blanks
      {u"", u"grüße.exe|世界.exe", u"", u"世界.exe", "grüße.exe 世界.exe+", u"世界.exe"},
      {u"a.exe", u"", u"", u"", "a.exe", u""},
  };
  // Each row runs the same steps in the same order. Removal comes before ticking, so in the third
  // row b.exe is already gone and ticking it has no effect.
  for (const Case& c : cases) {
    TNamePickerList list;
    list.SetSeparator(u'|');
    list.AddEntries(c.start, true);
    list.AddEntries(c.add, false);
    list.RemoveEntries(c.remove);
    // This sets the final ticks: the empty text in the last row leaves a.exe unticked.
    list.SetCheckedText(c.check);
    EXPECT_EQ(Keys(list), c.keys) << WideStringToUTF8(c.add);
    EXPECT_EQ(list.GetCheckedText(), c.checked) << WideStringToUTF8(c.add);
  }
}

TEST(NamePickerList, CandidatesShowTheirValueAndKeepTheirNameAsKey) {
  TNamePickerList list;
  list.SetSeparator(u'|');
  list.AddEntries(u"old.exe", false);
  // Each pair is the name, then the value to show.
  list.LoadCandidates({{u"winword.exe", u"Microsoft Word"}, {u"notepad.exe", u"Notepad"}});
  ASSERT_EQ(list.Entries().size(), 2u) << "loading empties the list first";
  EXPECT_EQ(list.Entries()[0].text, u"Microsoft Word");
  // Matching ignores case, but the answer uses the spelling in the list.
  list.SetCheckedText(u"NOTEPAD.EXE");
  EXPECT_EQ(list.GetCheckedText(), u"notepad.exe");
  EXPECT_FALSE(list.Changed()) << "what the program ticks is no change";
  list.SetChecked(0, true);
  EXPECT_TRUE(list.Changed());
  // The tick made last comes first here, because the text follows list order and not the order of
  // ticking.
  EXPECT_EQ(list.GetCheckedText(), u"winword.exe|notepad.exe");
  // Without this reset the flag would still be set from the first tick, and the repeated one could
  // not be judged.
  list.ClearChanged();
  list.SetChecked(0, true);
  EXPECT_FALSE(list.Changed()) << "the same tick again changes nothing";
}

TEST(NamePickerList, AtMostFifteenRowsShowAndOneWhenEmpty) {
  for (auto [entries, rows] : {std::pair{0, 1}, {1, 1}, {15, 15}, {40, 15}})
    EXPECT_EQ(TNamePickerList::VisibleRows(size_t(entries)), rows) << entries;
}

}  // namespace
}  // namespace qym
