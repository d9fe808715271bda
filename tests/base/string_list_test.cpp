/*
 * Drives the string list through its public calls and compares the items, objects, events and
 * error texts that result. Text enters by single items, by lines or as delimited text, and is read
 * back by index or joined again. Settings such as sorting, case sensitivity and duplicate handling
 * change what later calls do, so their order within a test matters. The last test runs the shared
 * operations on a minimal list class, to show that they need no more than its few overrides.
 */
#include "base/string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/base_errors.h"

namespace qym {
namespace {

// Reads through Count and the index operator, so the vector holds what a caller of the list would
// see.
std::vector<std::u16string> Items(const TUniStringList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

using V = std::vector<std::u16string>;

// Catches EStringListError alone: another exception type escapes and fails the test, and a call
// that returns is reported as a failure.
void ExpectListError(const std::function<void()>& f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no error";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(StringList, AddInsertDeleteExchange) {
  TUniStringList list;
  int x = 0;
  EXPECT_EQ(list.Add(u"b"), 0);
  // The list just carries the pointer, so the address of a local serves as a mark to follow.
  EXPECT_EQ(list.AddObject(u"d", &x), 1);
  list.Insert(0, u"a");
  // The list is a, b, d at this point, so index 2 puts "c" in front of "d".
  list.InsertObject(2, u"c", nullptr);
  EXPECT_EQ(Items(list), (V{u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(list.GetObject(3), &x);
  list.Exchange(0, 3);
  EXPECT_EQ(Items(list), (V{u"d", u"b", u"c", u"a"}));
  // The object moves with its string, from index 3 to 0.
  EXPECT_EQ(list.GetObject(0), &x);
  list.Delete(1);
  EXPECT_EQ(Items(list), (V{u"d", u"c", u"a"}));
  list.Put(1, u"x");
  list.PutObject(1, &x);
  EXPECT_EQ(list.Get(1), u"x");
  EXPECT_EQ(list.GetObject(1), &x);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear gives back the storage as well as the items.
  EXPECT_EQ(list.Capacity(), 0);
}

TEST(StringList, CapacityGrowsInSteps) {
  TUniStringList list;
  std::vector<int> seen{list.Capacity()};
  for (int i = 0; i < 77; ++i) {
    list.Add(u"x");
    if (list.Capacity() != seen.back()) seen.push_back(list.Capacity());
  }
  // The steps are 4 up to 12, then 16 up to 76, then a quarter: the 77th item makes it 76 + 19 =
  // 95.
  EXPECT_EQ(seen, (std::vector<int>{0, 4, 8, 12, 28, 44, 60, 76, 95}));
  // Ten is less than the 77 items held, so the list refuses it and does not drop any.
  ExpectListError([&] { list.SetCapacity(10); }, "List capacity out of bounds (10)");
}

struct BadIndexCase {
  const char* name;
  std::function<void(TUniStringList&)> call;
  const char* message;
};

class BadIndex : public testing::TestWithParam<BadIndexCase> {};

// Every index error leaves the list as it was.
TEST_P(BadIndex, RaisesAndChangesNothing) {
  TUniStringList list;
  for (auto s : {u"a", u"b", u"c", u"d", u"e"}) list.Add(s);
  // Still zero afterwards, which shows that the index is checked before OnChanging is fired.
  int events = 0;
  list.OnChanging = [&](TUniStringList&) { ++events; };
  ExpectListError([&] { GetParam().call(list); }, GetParam().message);
  EXPECT_EQ(Items(list), (V{u"a", u"b", u"c", u"d", u"e"}));
  EXPECT_EQ(events, 0);
}

// Five items make 0 to 4 valid. Insert also takes 5, the end, so its first bad index is 6. With
// two bad indexes, Exchange reports the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadIndex,
    testing::Values(BadIndexCase{"delete_past_end", [](TUniStringList& l) { l.Delete(5); }, "List index out of bounds (5)"},
                    BadIndexCase{"delete_negative", [](TUniStringList& l) { l.Delete(-1); }, "List index out of bounds (-1)"},
                    BadIndexCase{"get", [](TUniStringList& l) { l.Get(7); }, "List index out of bounds (7)"},
                    BadIndexCase{"put", [](TUniStringList& l) { l.Put(5, u"x"); }, "List index out of bounds (5)"},
                    BadIndexCase{"get_object", [](TUniStringList& l) { l.GetObject(5); }, "List index out of bounds (5)"},
                    BadIndexCase{"put_object", [](TUniStringList& l) { l.PutObject(9, nullptr); },
                                 "List index out of bounds (9)"},
                    BadIndexCase{"insert_past_count", [](TUniStringList& l) { l.Insert(6, u"x"); },
                                 "List index out of bounds (6)"},
                    BadIndexCase{"exchange_first_bad", [](TUniStringList& l) { l.Exchange(8, 9); },
                                 "List index out of bounds (8)"},
                    BadIndexCase{"exchange_second_bad", [](TUniStringList& l) { l.Exchange(0, 5); },
                                 "List index out of bounds (5)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringList, EventsFireOncePerChangeAndOncePerUpdateBlock) {
  TUniStringList list;
  std::vector<std::string> log;
  list.OnChanging = [&](TUniStringList& l) { log.push_back("changing " + std::to_string(l.Count())); };
  list.OnChange = [&](TUniStringList& l) { log.push_back("change " + std::to_string(l.Count())); };
  list.Add(u"a");
  // OnChanging sees the list before the change and OnChange sees it after.
  EXPECT_EQ(log, (std::vector<std::string>{"changing 0", "change 1"}));
  log.clear();
  list.BeginUpdate();
  // Update blocks nest: the inner EndUpdate stays silent and the outer one fires a single
  // OnChange. OnChanging does not fire at all for the block.
  list.BeginUpdate();
  list.Add(u"b");
  list.Delete(0);
  list.EndUpdate();
  EXPECT_TRUE(log.empty());
  list.EndUpdate();
  EXPECT_EQ(log, (std::vector<std::string>{"change 1"}));
  log.clear();
  list.SetText(u"x\r\ny\r\nz");
  // Three lines arrive with one event, so SetText acts as an update block of its own.
  EXPECT_EQ(log, (std::vector<std::string>{"change 3"}));
}

TEST(StringList, SortedListKeepsOrderAndHandlesDuplicates) {
  TUniStringList list;
  list.SetSorted(true);
  for (auto s : {u"pear", u"Apple", u"fig", u"apple"}) list.Add(s);
  EXPECT_EQ(Items(list), (V{u"Apple", u"fig", u"pear"})) << "duplicates ignored, case ignored";
  EXPECT_EQ(list.IndexOf(u"PEAR"), 2);
  EXPECT_EQ(list.IndexOf(u"kiwi"), -1);
  int index = -1;
  EXPECT_FALSE(list.Find(u"grape", index));
  // On a miss, Find gives the place where the item would go: "grape" belongs after "fig" at 1, so
  // 2.
  EXPECT_EQ(index, 2);
  // A position or text chosen by the caller could break the order, so sorted lists take new items
  // through Add.
  ExpectListError([&] { list.Insert(0, u"x"); }, "Operation not allowed on sorted list");
  ExpectListError([&] { list.Put(0, u"x"); }, "Operation not allowed on sorted list");
  list.SetDuplicates(dupError);
  ExpectListError([&] { list.Add(u"FIG"); }, "String list does not allow duplicates");
  list.SetDuplicates(dupAccept);
  list.Add(u"FIG");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_TRUE(list.Find(u"fig", index));
  // "FIG" and "fig" now stand at 1 and 2 and compare equal, so the search has to go on to the
  // leftmost match.
  EXPECT_EQ(index, 1) << "the first of equal items";
}

TEST(StringList, SwitchingSortedOnSortsTheList) {
  TUniStringList list;
  for (auto s : {u"c", u"a", u"b"}) list.Add(s);
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (V{u"a", u"b", u"c"}));
  list.SetSorted(false);
  // With sorting off, Add appends again: "0" lands at index 3 although it would sort first.
  list.Add(u"0");
  EXPECT_EQ(list[3], u"0");
}

// A sorted list whose comparison changes is sorted again, so Find still
// finds what the list holds.
TEST(StringList, ChangingCaseSensitivityResortsASortedList) {
  TUniStringList list;
  list.SetSorted(true);
  // Needed because "b" and "B" are equal while case is ignored, and the second would be dropped.
  list.SetDuplicates(dupAccept);
  list.Add(u"b");
  list.Add(u"B");
  ASSERT_EQ(Items(list), (V{u"B", u"b"}));
  list.SetCaseSensitive(true);
  // Lower case comes first here, unlike the order of the character codes, where "B" is before "b".
  EXPECT_EQ(Items(list), (V{u"b", u"B"}));
  EXPECT_EQ(list.IndexOf(u"b"), 0);
  EXPECT_EQ(list.IndexOf(u"B"), 1);
}

TEST(StringList, IndexOfHonoursCaseSensitivity) {
  TUniStringList list;
  list.SetText(u"Alpha\r\nbeta");
  EXPECT_EQ(list.IndexOf(u"ALPHA"), 0);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(u"ALPHA"), -1);
  EXPECT_EQ(list.IndexOf(u"Alpha"), 0);
}

TEST(StringList, SortAndCustomSort) {
  TUniStringList list;
  for (auto s : {u"delta", u"Alpha", u"charlie", u"bravo", u"echo", u"alpha"}) list.Add(s);
  list.Sort();
  ASSERT_EQ(list.Count(), 6);
  // Neighbours are compared instead of fixed positions, because "Alpha" and "alpha" are equal and
  // may come out either way round.
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list.CompareStrings(list[i - 1], list[i]), 0);
  // The callback gets indexes, not strings, so it must look up the items in the list it is handed.
  // Its sign alone gives the order.
  list.CustomSort([](TUniStringList& l, int a, int b) {
    return static_cast<int>(l[a].size()) - static_cast<int>(l[b].size());
  });
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list[i - 1].size(), list[i].size());
}

TEST(StringList, SortKeepsObjectsWithTheirStrings) {
  TUniStringList list;
  int objects[300];
  // The strings repeat after 130 items, but each object has its own address, so every pair is
  // still unique.
  for (int i = 0; i < 300; ++i) list.AddObject(std::u16string(1, static_cast<char16_t>(u'a' + (i * 7) % 26)) +
                                                   std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                                   std::u16string(1, static_cast<char16_t>(u'0' + i % 10)),
                                               &objects[i]);
  std::vector<std::pair<std::u16string, void*>> before;
  for (int i = 0; i < 300; ++i) before.emplace_back(list[i], list.GetObject(i));
  list.Sort();
  for (int i = 1; i < 300; ++i) EXPECT_LE(list.CompareStrings(list[i - 1], list[i]), 0);
  for (int i = 0; i < 300; ++i) {
    // A string that ended up with another string's object forms a pair that was not there before.
    const auto it = std::find(before.begin(), before.end(), std::make_pair(list[i], list.GetObject(i)));
    EXPECT_NE(it, before.end());
  }
}

TEST(StringList, SortWithManyEqualItems) {
  TUniStringList list;
  // Long runs of equal items can drive a simple quicksort into deep recursion or quadratic time.
  // The "a" added last must still travel to the front.
  for (int i = 0; i < 5000; ++i) list.Add(i % 2 ? u"same" : u"SAME");
  list.Add(u"a");
  list.Sort();
  EXPECT_EQ(list[0], u"a");
}

TEST(StringList, NamesAndValues) {
  TUniStringList list;
  list.SetText(u"Key=one\r\nother\r\nname=two=three");
  EXPECT_EQ(list.Names(0), u"Key");
  EXPECT_EQ(list.Names(1), u"");
  EXPECT_EQ(list.Values(u"KEY"), u"one");
  // The first "=" splits the line, and any later one belongs to the value.
  EXPECT_EQ(list.Values(u"name"), u"two=three");
  EXPECT_EQ(list.Values(u"missing"), u"");
  EXPECT_EQ(list.ValueFromIndex(1), u"");
  EXPECT_EQ(list.IndexOfName(u"name"), 2);
  list.SetValue(u"key", u"uno");
  // The name is found without regard to case, and the line is then written anew with the caller's
  // spelling.
  EXPECT_EQ(list[0], u"key=uno");
  list.SetValue(u"new", u"v");
  EXPECT_EQ(list[3], u"new=v");
  // An empty value removes the line, which takes the count from 4 to 3.
  list.SetValue(u"name", u"");
  EXPECT_EQ(list.IndexOfName(u"name"), -1);
  EXPECT_EQ(list.Count(), 3);
}

TEST(StringList, IndexOfNameInASortedList) {
  TUniStringList list;
  list.SetSorted(true);
  list.SetText(u"b=2\r\na=1\r\nab=3");
  // The expected index is looked up, not written out, because it depends on how the comparison
  // ranks "=" against letters.
  EXPECT_EQ(list.IndexOfName(u"ab"), list.IndexOf(u"ab=3"));
  EXPECT_EQ(list.IndexOfName(u"A"), list.IndexOf(u"a=1"));
  EXPECT_EQ(list.IndexOfName(u"c"), -1);
}

struct DelimitedCase {
  const char* name;
  V items;
  bool strict;
  std::u16string text;
};

class Delimited : public testing::TestWithParam<DelimitedCase> {};

TEST_P(Delimited, WritesAndReadsBack) {
  const auto& c = GetParam();
  TUniStringList list;
  // Both lists need the same setting: "a b,c" gives two items when strict and three when not.
  list.SetStrictDelimiter(c.strict);
  for (const auto& s : c.items) list.Add(s);
  EXPECT_EQ(list.DelimitedText(), c.text);
  TUniStringList back;
  back.SetStrictDelimiter(c.strict);
  back.SetDelimitedText(c.text);
  EXPECT_EQ(Items(back), c.items);
}

// A single empty item is written as a pair of quotes, since bare empty text already means no
// items. A trailing delimiter, as in "a,", stands for an empty last item.
INSTANTIATE_TEST_SUITE_P(
    Cases, Delimited,
    testing::Values(DelimitedCase{"plain", V{u"a", u"b", u"c"}, false, u"a,b,c"},
                    DelimitedCase{"blank_quoted", V{u"a b", u"c"}, false, u"\"a b\",c"},
                    DelimitedCase{"blank_strict_not_quoted", V{u"a b", u"c"}, true, u"a b,c"},
                    DelimitedCase{"delimiter_quoted", V{u"a,b"}, true, u"\"a,b\""},
                    DelimitedCase{"quote_doubled", V{u"say \"hi\""}, false, u"\"say \"\"hi\"\"\""},
                    DelimitedCase{"empty_middle", V{u"a", u"", u"b"}, false, u"a,,b"},
                    DelimitedCase{"empty_last", V{u"a", u""}, false, u"a,"},
                    DelimitedCase{"single_empty", V{u""}, false, u"\"\""},
                    DelimitedCase{"none", V{}, false, u""},
                    DelimitedCase{"non_ascii", V{u"\u00C4b", u"\u65E5"}, false, u"\u00C4b,\u65E5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Delimited, ReadingSplitsAtBlanksUnlessStrict) {
  TUniStringList list;
  // Blanks around an item are skipped, and the one before the comma does not add an empty item.
  list.SetDelimitedText(u"  a b ,c");
  EXPECT_EQ(Items(list), (V{u"a", u"b", u"c"}));
  list.SetStrictDelimiter(true);
  list.SetDelimitedText(u"  a b ,c");
  EXPECT_EQ(Items(list), (V{u"  a b ", u"c"}));
}

TEST(Delimited, OtherDelimiterAndQuote) {
  TUniStringList list;
  list.SetDelimiter(u'|');
  list.SetQuoteChar(u'\'');
  list.SetStrictDelimiter(true);
  list.SetDelimitedText(u"one|'t|wo'|three");
  EXPECT_EQ(Items(list), (V{u"one", u"t|wo", u"three"}));
  // Only the item that contains the delimiter is quoted again on writing.
  EXPECT_EQ(list.DelimitedText(), u"one|'t|wo'|three");
}

TEST(StringList, TextJoinsWithCrLf) {
  TUniStringList list;
  list.SetText(u"a\rb\nc\r\n\r\nd\r\n");
  // CR, LF and CR LF each count as one break. The blank line stays as an item, while the final
  // break adds none.
  EXPECT_EQ(Items(list), (V{u"a", u"b", u"c", u"", u"d"}));
  EXPECT_EQ(list.Text(), u"a\r\nb\r\nc\r\n\r\nd\r\n");
  // A zero character ends the text, so "y" is dropped.
  list.SetText(std::u16string(u"x\0y", 3));
  EXPECT_EQ(Items(list), (V{u"x"}));
}

TEST(StringList, AssignCopiesItemsAndSettings) {
  TUniStringList a;
  a.SetDelimiter(u';');
  a.Add(u"x");
  a.Add(u"y");
  TUniStringList b;
  b.Add(u"old");
  b.Assign(a);
  EXPECT_EQ(Items(b), (V{u"x", u"y"}));
  EXPECT_EQ(b.DelimitedText(), u"x;y");
  // Assigning a list to itself must not clear the items before they are copied.
  b.Assign(b);
  EXPECT_EQ(b.Count(), 2);
}

// The least a list must give; everything else comes from the base.
class VectorStrings : public TUniStrings {
 public:
  int Count() const override { return static_cast<int>(items_.size()); }
  std::u16string Get(int index) const override { return items_.at(static_cast<size_t>(index)); }
  // The index may run from 0 to Count(), where Count() appends. For Delete it must name an
  // existing item.
  void Insert(int index, std::u16string_view s) override {
    items_.insert(items_.begin() + index, std::u16string(s));
  }
  void Delete(int index) override { items_.erase(items_.begin() + index); }
  void Clear() override { items_.clear(); }

 private:
  std::vector<std::u16string> items_;
};

TEST(AbstractList, CommonOperationsRestOnTheFewVirtuals) {
  VectorStrings list;
  list.SetText(u"b=2\r\nA=1\r\nc");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOf(u"C"), 2);
  EXPECT_EQ(list.IndexOfName(u"a"), 1);
  EXPECT_EQ(list.Values(u"B"), u"2");
  // Put and Exchange are not overridden here, so the base has to build them from the overrides
  // above.
  list.Put(2, u"d");
  list.Exchange(0, 2);
  EXPECT_EQ(list.Text(), u"d\r\nA=1\r\nb=2\r\n");
  EXPECT_EQ(list.Add(u"e"), 3);
  EXPECT_EQ(list.DelimitedText(), u"d,A=1,b=2,e");
  TUniStringList copy;
  // The source is another kind of list, so the copy can read it only through the common interface.
  copy.Assign(list);
  EXPECT_EQ(copy.Text(), list.Text());
}

}  // namespace
}  // namespace qym
