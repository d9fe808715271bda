#include "services/key_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qym {
namespace {

int A = 1, B = 2, C = 3, D = 4, E = 5;

std::vector<std::u16string> Keys(const std::vector<const TStringData*>& list) {
  std::vector<std::u16string> keys;
  for (const TStringData* e : list) keys.push_back(e->Key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TDataStringList MakeList(std::initializer_list<std::pair<const char16_t*, void*>> entries) {
  TDataStringList list;
  for (const auto& [key, data] : entries) list.Append(key, data);
  list.Sort();
  return list;
}

TEST(DataStringList, EmptyListFindsNothing) {
  TDataStringList list;
  bool found = false;
  EXPECT_EQ(list.IndexOfKey(0, list.Count() - 1, u"abc"), -1);
  EXPECT_EQ(list.FindInsertIndex(0, list.Count() - 1, found, u"abc"), 0);
  EXPECT_FALSE(found);
  std::vector<const TStringData*> entries;
  std::vector<void*> data;
  list.CollectEqual(u"abc", entries);
  list.CollectPrefixed(u"abc", entries, 3);
  list.CollectData(u"abc", data);
  EXPECT_TRUE(entries.empty());
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(list.Remove(u"abc", &A));
}

TEST(DataStringList, KeysDifferingInCaseSortTogetherAndMatchEitherCase) {
  TDataStringList list;
  for (const char16_t* k : {u"b", u"Abc", u"x", u"abc", u"ab"}) list.InsertSorted(k, &A);
  ASSERT_TRUE(list.IsSorted());
  for (int i = 1; i < list.Count(); ++i)
    EXPECT_LE(CompareStringData(list.Item(i - 1), list.Item(i)), 0) << i;
  std::vector<const TStringData*> found;
  list.CollectEqual(u"ABC", found);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"Abc", u"abc"}));
  std::vector<std::u16string> keys;
  list.GetKeys(keys);
  EXPECT_EQ(keys.size(), 5u);  // Abc and abc are both listed
}

// Sorting keeps the order of the lowered keys unit by unit, whether every
// key is short Latin-1 text (zero units, prefixes, the full eight units) or
// some key is longer or beyond Latin-1.
TEST(DataStringList, SortOrdersLoweredKeysUnitByUnit) {
  using std::u16string;
  const u16string zero(1, u'\0');
  const std::vector<std::vector<u16string>> lists = {
      {u"kb", u"ka", u"k", u"kab", u"KA" + zero, u"ka" + zero + u"a", u"abcdefgh", u"abcdefgG", u"\u00FF", u"b"},
      {u"kb", u"ka", u"k", u"kab", u"ka" + zero, u"abcdefghi", u"abcdefgh", u"abcdefgi", u"b"},
      {u"kb", u"\u0416a", u"k", u"\u0436", u"ka", u"\u00E4", u"ka" + zero, u"a"},
  };
  for (const auto& keys : lists) {
    TDataStringList list;
    for (const u16string& key : keys) list.Append(key, &A);
    list.Sort();
    ASSERT_TRUE(list.IsSorted());
    ASSERT_EQ(list.Count(), int(keys.size()));
    for (int i = 1; i < list.Count(); ++i)
      EXPECT_LT(list.Item(i - 1).LowerKey(), list.Item(i).LowerKey()) << keys[0].size() << " at " << i;
  }
}

TEST(DataStringList, LowerCasingCoversAccentedGreekAndCyrillicLetters) {
  TDataStringList list;
  list.InsertSorted(u"ÄRGER", &A);
  list.InsertSorted(u"ΑΘΗΝΑ", &B);
  list.InsertSorted(u"МОСКВА", &C);
  list.InsertSorted(u"ŁÓDŹ", &D);
  std::vector<void*> data;
  list.CollectData(u"ärger", data);
  list.CollectData(u"αθηνα", data);
  list.CollectData(u"москва", data);
  list.CollectData(u"łódź", data);
  EXPECT_EQ(data, (std::vector<void*>{&A, &B, &C, &D}));
}

TEST(DataStringList, CollectPrefixedTakesEqualKeysAndLongEnoughContinuations) {
  TDataStringList list = MakeList({{u"ab", &A}, {u"abc", &B}, {u"abcd", &C}, {u"abcde", &D},
                                   {u"ac", &E}, {u"acabxyz", &E}});
  std::vector<const TStringData*> found;
  list.CollectPrefixed(u"ab", found, 3);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"ab", u"abcde"}));
}

TEST(DataStringList, CollectPrefixedStopsAtTheFirstKeyThatDoesNotContinueTheText) {
  // "tsigabc" contains "sig" but does not continue it: never offered.
  TDataStringList list = MakeList({{u"sig", &A}, {u"SIG", &B}, {u"signature", &C},
                                   {u"sign", &D}, {u"sigs", &E}, {u"tsigabc", &E}});
  std::vector<const TStringData*> found;
  list.CollectPrefixed(u"sig", found, 3);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"SIG", u"sig", u"signature"}));
}

TEST(DataStringList, CollectPrefixedWithoutEqualKeyStartsAtTheInsertionPlace) {
  TDataStringList list = MakeList({{u"a", &A}, {u"bcdef", &B}, {u"bcd", &C}});
  std::vector<const TStringData*> found;
  list.CollectPrefixed(u"b", found, 3);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"bcdef"}));
}

TEST(DataStringList, RemoveNeedsKeyAndData) {
  TDataStringList list = MakeList({{u"abc", &A}, {u"abc", &B}, {u"abc", &C}});
  EXPECT_FALSE(list.Remove(u"abc", &D));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_TRUE(list.Remove(u"ABC", &B));
  std::vector<void*> data;
  list.CollectData(u"abc", data);
  EXPECT_EQ(data.size(), 2u);
  EXPECT_EQ(std::count(data.begin(), data.end(), &B), 0);
}

TEST(DataStringList, RemoveFindsEntriesAppendedDuringAnUpdate) {
  TDataStringList list = MakeList({{u"m", &A}});
  list.Append(u"zeta", &B);
  list.Append(u"alpha", &C);
  EXPECT_FALSE(list.IsSorted());
  // Not findable before sorting ...
  EXPECT_EQ(list.IndexOfKey(0, list.Count() - 1, u"alpha"), -1);
  // ... but removable, so no entry keeps a freed item.
  EXPECT_TRUE(list.Remove(u"alpha", &C));
  EXPECT_TRUE(list.Remove(u"M", &A));
  list.Sort();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).Key, u"zeta");
}

TEST(DataStringList, InsertSortedDuringAnUpdateKeepsTheSortedPartInOrder) {
  TDataStringList list = MakeList({{u"b", &A}, {u"d", &B}});
  list.Append(u"a", &C);
  list.InsertSorted(u"c", &D);
  EXPECT_EQ(list.IndexOfKey(0, list.Count() - 1, u"c"), 1);
  EXPECT_EQ(list.SortedCount(), 3);
}

TEST(DataStringList, CollectDataSkipsDataAlreadyListedAndWalksOn) {
  // From the found entry downwards: A, A, B. The walk must not stop at the
  // second A.
  TDataStringList list;
  list.Append(u"k", &B);
  list.Append(u"k", &A);
  list.Append(u"k", &A);
  list.Append(u"k", &C);
  list.Append(u"k", &D);
  // Mark the list sorted without reordering: all keys are equal.
  list.Sort();
  std::vector<void*> data;
  list.CollectData(u"K", data);
  std::sort(data.begin(), data.end());
  std::vector<void*> expected{&A, &B, &C, &D};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(data, expected);
}

TEST(DataStringList, FindInsertIndexAnswersLowerBoundOrEqualEntry) {
  TDataStringList list = MakeList({{u"b", &A}, {u"d", &B}, {u"f", &C}});
  struct Case {
    const char16_t* key;
    int index;
    bool found;
  };
  for (const Case& c : {Case{u"a", 0, false}, Case{u"b", 0, true}, Case{u"c", 1, false},
                        Case{u"D", 1, true}, Case{u"e", 2, false}, Case{u"g", 3, false}}) {
    bool found = false;
    EXPECT_EQ(list.FindInsertIndex(0, list.Count() - 1, found, c.key), c.index)
        << std::string(c.key, c.key + 1);
    EXPECT_EQ(found, c.found);
  }
  bool found = false;
  EXPECT_EQ(list.FindInsertIndex(-1, 2, found, u"c"), 0);
  EXPECT_EQ(list.IndexOfKey(-1, 2, u"b"), -1);
}

TEST(DataStringList, GetKeysListsEachRegisteredSpellingOnce) {
  TDataStringList list = MakeList({{u"abc", &A}, {u"abc", &B}, {u"Abc", &C}, {u"x", &D}});
  std::vector<std::u16string> keys;
  list.GetKeys(keys);
  // Equal keys stand together in no particular order; each spelling that
  // differs from the one before it is listed.
  EXPECT_GE(keys.size(), 3u);
  EXPECT_LE(keys.size(), 4u);
  EXPECT_EQ(keys.back(), u"x");
}

TEST(DataIntegerList, CollectDataKeepsDuplicatesAndRemoveNeedsData) {
  TDataIntegerList list;
  list.InsertSorted(0x0C43, &A);
  list.InsertSorted(0x0241, &B);
  list.InsertSorted(0x0C43, &A);
  list.InsertSorted(0x0C43, &C);
  std::vector<void*> data;
  list.CollectData(0x0C43, data);
  EXPECT_EQ(data.size(), 3u);
  EXPECT_EQ(std::count(data.begin(), data.end(), &A), 2);
  EXPECT_EQ(list.GetData(0x0241), &B);
  EXPECT_EQ(list.GetData(0x0242), nullptr);
  EXPECT_FALSE(list.Remove(0x0241, &A));
  EXPECT_TRUE(list.Remove(0x0241, &B));
  EXPECT_FALSE(list.Contains(0x0241));
  EXPECT_EQ(list.FindInsertIndex(0, list.Count() - 1, 0x0100), 0);
  EXPECT_EQ(list.FindInsertIndex(0, list.Count() - 1, 0x2000), list.Count());
}

TEST(DataIntegerList, AppendedEntriesAreFoundAfterSortingAndRemovableBefore) {
  TDataIntegerList list;
  list.Append(7, &A);
  list.Append(3, &B);
  EXPECT_EQ(list.GetData(3), nullptr);
  EXPECT_TRUE(list.Contains(3));
  list.Sort();
  EXPECT_EQ(list.GetData(3), &B);
  list.Append(5, &C);
  EXPECT_TRUE(list.Remove(5, &C));
  EXPECT_EQ(list.Count(), 2);
}

}  // namespace
}  // namespace qym
