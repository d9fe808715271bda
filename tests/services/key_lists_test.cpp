/*
 * Checks two lists that map keys to data pointers, one by text without regard to case, the other
 * by integer. Entries are either inserted in order or appended behind the sorted part and brought
 * in by a later sort; look-ups by index see the sorted part, while removal also reaches the
 * appended entries. The first tests cover look-up, collecting and removal. The later ones compare
 * each sort with a stable sort of the same keys, using the address of a numbered slot as the data
 * to tell equal keys apart.
 */
#include "services/key_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/key_case.h"

namespace qym {
namespace {

// The tests use only the addresses of these, as data pointers that differ from one another.
int A = 1, B = 2, C = 3, D = 4, E = 5;

// Sorted by the exact units, capitals before small letters, because the order in which equal keys
// are collected is not part of what the tests expect.
std::vector<std::u16string> Keys(const std::vector<const TStringData*>& list) {
  std::vector<std::u16string> keys;
  for (const TStringData* e : list) keys.push_back(e->Key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The data of the entries in the list's order.
std::vector<void*> DataInOrder(const TDataStringList& list) {
  std::vector<void*> data;
  for (int i = 0; i < list.Count(); ++i) data.push_back(list.Item(i).Data);
  return data;
}

// Sorts before returning, since appended entries cannot be looked up until then.
TDataStringList MakeList(std::initializer_list<std::pair<const char16_t*, void*>> entries) {
  TDataStringList list;
  for (const auto& [key, data] : entries) list.Append(key, data);
  list.Sort();
  return list;
}

TEST(DataStringList, EmptyListFindsNothing) {
  TDataStringList list;
  bool found = false;
  // For an empty list the range runs from 0 to -1. A search must answer "not found" and an
  // insertion index of 0 without touching an entry.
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
  // Neighbours may compare equal, as "Abc" and "abc" do here, so the test asks for "not greater"
  // rather than "less".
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
  // Built by count, because a literal holding only a zero unit would be read as an empty text.
  const u16string zero(1, u'\0');
  // The first list has only Latin-1 keys of at most eight units, the second adds one of nine, the
  // third adds Cyrillic. A zero unit counts like any other: "ka" comes before "ka" with a zero,
  // and that before "kab". No two keys of a list are equal once lowered, which is why the check
  // below can demand strictly rising order.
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
  // Collecting adds to the vector without emptying it, so four look-ups in a row give the four
  // pointers in that order.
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
  // The last argument is how many units a longer key must add to the text. With "ab" and 3, "abcd"
  // adds two and is left out, "abcde" adds three and is taken; the equal key "ab" is taken
  // regardless.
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
  // No key equals "b", so the walk begins where "b" would be inserted, at index 1. There "bcd"
  // adds only two units and is passed over, but the walk must go on to "bcdef".
  list.CollectPrefixed(u"b", found, 3);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"bcdef"}));
}

TEST(DataStringList, RemoveNeedsKeyAndData) {
  TDataStringList list = MakeList({{u"abc", &A}, {u"abc", &B}, {u"abc", &C}});
  // The key matches three entries, but none has this data. Removing by key alone would drop an
  // entry that belongs to something else.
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
  // This entry lies in the sorted part while "zeta" still waits behind it, so a removal there must
  // also shrink the sorted part.
  EXPECT_TRUE(list.Remove(u"M", &A));
  list.Sort();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).Key, u"zeta");
}

TEST(DataStringList, InsertSortedDuringAnUpdateKeepsTheSortedPartInOrder) {
  TDataStringList list = MakeList({{u"b", &A}, {u"d", &B}});
  list.Append(u"a", &C);
  // The entries become b, c, d and then the waiting a. The new key goes in place among the sorted
  // ones, so "c" has index 1 and three entries count as sorted.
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
  // Ordered by address on both sides, because the order of collecting depends on which of the
  // equal entries the search hits first.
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
  // A missing key gives the index of the first greater entry: "c" gives 1, the place of "d", and
  // "g" gives 3, one past the end.
  for (const Case& c : {Case{u"a", 0, false}, Case{u"b", 0, true}, Case{u"c", 1, false},
                        Case{u"D", 1, true}, Case{u"e", 2, false}, Case{u"g", 3, false}}) {
    bool found = false;
    EXPECT_EQ(list.FindInsertIndex(0, list.Count() - 1, found, c.key), c.index)
        << std::string(c.key, c.key + 1);
    EXPECT_EQ(found, c.found);
  }
  bool found = false;
  // A range starting below zero is answered without a search: 0 as the insertion index and -1 for
  // the key, although "b" does stand at index 0.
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
  // Standing as abc, abc, Abc the equal keys give two spellings, as abc, Abc, abc they give three;
  // "x" adds one more.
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
  // Unlike the text list, this one returns the same data once per entry, so A appears twice.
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
  // Contains also looks at appended entries, whereas GetData searches the sorted part only and has
  // just found nothing for the same key.
  EXPECT_TRUE(list.Contains(3));
  list.Sort();
  EXPECT_EQ(list.GetData(3), &B);
  list.Append(5, &C);
  EXPECT_TRUE(list.Remove(5, &C));
  EXPECT_EQ(list.Count(), 2);
}

// ------------------------------------------------------ sorting, compared
//
// Sorting must give exactly what a stable sort by the lowered keys gives:
// entries with equal keys keep the order in which they stood. Each entry's
// data is its position before sorting, so the whole permutation is checked.

struct StringSortCase {
  const char* name;
  // A function, so that the larger key sets are built only when their case runs. The random
  // generators have fixed seeds, so a repeated call gives the same keys.
  std::function<std::vector<std::u16string>()> keys;
};

// The alphabet must not be empty, or the upper bound of the index would wrap round. Both length
// limits are included, so a minimum of 0 also yields empty texts.
std::u16string RandomText(std::mt19937& rng, const std::u16string& alphabet, int minLength,
                          int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<size_t> unit(0, alphabet.size() - 1);
  std::u16string text;
  for (int i = length(rng); i > 0; --i) text += alphabet[unit(rng)];
  return text;
}

std::vector<std::u16string> RandomTexts(unsigned seed, size_t count, const std::u16string& alphabet,
                                        int minLength, int maxLength) {
  std::mt19937 rng(seed);
  std::vector<std::u16string> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(RandomText(rng, alphabet, minLength, maxLength));
  return keys;
}

// Every text of up to `maxLength` units over `alphabet`, each `copies`
// times, shuffled.
std::vector<std::u16string> AllTexts(const std::u16string& alphabet, size_t maxLength, int copies) {
  std::vector<std::u16string> keys{u""};
  // Each round extends the texts made by the round before, which lie from `from` up to `to`. Over
  // two units and length 8 this gives 1 + 2 + 4 + ... + 256 = 511 texts. The end is fixed before
  // the inner loop, as that loop appends to the same vector. An empty alphabet would never end the
  // outer loop.
  for (size_t from = 0; keys.back().size() < maxLength;) {
    const size_t to = keys.size();
    for (size_t i = from; i < to; ++i)
      for (char16_t c : alphabet) keys.push_back(keys[i] + c);
    from = to;
  }
  std::vector<std::u16string> all;
  for (int c = 0; c < copies; ++c) all.insert(all.end(), keys.begin(), keys.end());
  std::shuffle(all.begin(), all.end(), std::mt19937(5));
  return all;
}

// Writes n in base 26 with the lowest digit first, so different numbers give different texts: 0 is
// "ka", 25 is "kz", 26 is "kab". The loop tests at its end so that 0 still gets a letter.
std::u16string Autotext(int n) {
  std::u16string s = u"k";
  do {
    s += char16_t(u'a' + n % 26);
    n /= 26;
  } while (n);
  return s;
}

const std::u16string kZero(1, u'\0');

const StringSortCase kStringSortCases[] = {
    {"empty", [] { return std::vector<std::u16string>{}; }},
    {"one entry", [] { return std::vector<std::u16string>{u"Abc"}; }},
    {"one empty key", [] { return std::vector<std::u16string>{u""}; }},
    {"equal keys in several cases",
     [] { return std::vector<std::u16string>{u"ab", u"AB", u"Ab", u"ab", u"aB", u"AB"}; }},
    {"autotexts shuffled",
     [] {
       std::vector<std::u16string> keys;
       // Numbers below 20000 need at most four letters, so with the leading k no key is longer
       // than five units.
       for (int n = 0; n < 20000; ++n) keys.push_back(Autotext(n));
       std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
       return keys;
     }},
    {"autotexts in order", [] {
       std::vector<std::u16string> keys;
       for (int n = 0; n < 3000; ++n) keys.push_back(Autotext(n));
       std::sort(keys.begin(), keys.end());
       return keys;
     }},
    {"autotexts reversed", [] {
       std::vector<std::u16string> keys;
       for (int n = 0; n < 3000; ++n) keys.push_back(Autotext(n));
       std::sort(keys.begin(), keys.end(), std::greater<>());
       return keys;
     }},
    {"short keys with many duplicates", [] { return RandomTexts(2, 5000, u"abAB", 0, 8); }},
    {"every short key once", [] { return AllTexts(u"aZ", 8, 1); }},
    {"zero units tie with shorter keys", [] { return AllTexts(kZero + u"a", 8, 3); }},
    {"zero units and a longer key",
     [] {
       auto keys = AllTexts(kZero + u"a", 8, 2);
       // These two exceed eight units and consist of zero units apart from one letter. If missing
       // units counted as zeros, they would tie with shorter keys such as "a", yet they must come
       // after them.
       keys.push_back(u"a" + std::u16string(10, u'\0'));
       keys.push_back(std::u16string(9, u'\0'));
       return keys;
     }},
    {"all Latin-1", [] { return RandomTexts(3, 4000, u"a\u00E0\u00C0\u00FF\u0080\u0001z", 0, 6); }},
    {"beyond Latin-1",
     [] { return RandomTexts(4, 4000, u"a\u00C4\u0416\u0436\u0100\u01FF\u0161\uFFFF", 0, 6); }},
    {"units differing in their high byte only",
     [] { return RandomTexts(5, 4000, u"\u0041\u0141\u4141\uFF41\u0042", 1, 3); }},
    {"mixed short, long and non-Latin",
     [] {
       auto keys = RandomTexts(6, 6000, u"ab\u00E4\u0416" + kZero, 0, 14);
       std::mt19937 rng(7);
       // Lengths from 5 to 24 fall on both sides of eight units, so short and long keys must be
       // ordered against one another.
       for (int i = 0; i < 500; ++i) keys.push_back(RandomText(rng, u"sigNATURE", 5, 24));
       std::shuffle(keys.begin(), keys.end(), rng);
       return keys;
     }},
    {"long keys sharing their first eight units",
     [] {
       auto keys = RandomTexts(8, 3000, u"xyXY", 0, 5);
       // The prefix is exactly eight units long, so only the units from the ninth on, or the
       // length, can decide the order.
       for (auto& k : keys) k = u"Signatur" + k;
       return keys;
     }},
    {"one key differs from all others",
     [] {
       std::vector<std::u16string> keys(999, u"same");
       // The odd key stands in the middle and must move to the very end, while the 999 equal ones
       // keep their order.
       keys.insert(keys.begin() + 500, u"samf");
       return keys;
     }},
    {"units differing in their lowest and highest bits",
     [] { return RandomTexts(9, 3000, u"\u0041\u8041\u0042\uC042", 8, 8); }},
    {"letters behind one shared unit, long and short",
     [] {
       auto keys = RandomTexts(10, 3000, u"abcdefghijklmnopqrstuvwxyz", 1, 7);
       // The first unit is the same in all keys and decides nothing. With it they are 2 to 8 units
       // long.
       for (auto& k : keys) k = u"k" + k;
       return keys;
     }},
};

// The keys again and again until the list is long enough for the sort's
// wider digits.
template <class Key>
std::vector<Key> Enlarged(const std::vector<Key>& keys) {
  // Whole copies are added, so six keys grow to 9000 and 5000 keys to 10000. Equal keys then stand
  // far apart, which puts the keeping of their order to the test. An empty set stays empty;
  // without that check the loop would not end.
  std::vector<Key> large;
  while (!keys.empty() && large.size() < 9000) large.insert(large.end(), keys.begin(), keys.end());
  return large;
}

// Sorts positions instead of keys and returns the slot address for each. `slots` needs at least as
// many elements as `keys` and must not be resized afterwards, since the addresses point into it.
std::vector<void*> StableReference(const std::vector<std::u16string>& keys, std::vector<int>& slots) {
  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return KeyLowerCase(keys[a]) < KeyLowerCase(keys[b]);
  });
  std::vector<void*> data;
  for (size_t i : order) data.push_back(&slots[i]);
  return data;
}

TEST(DataStringListSort, GivesTheOrderOfAStableSortByLoweredKeys) {
  for (const StringSortCase& c : kStringSortCases) {
    for (bool large : {false, true}) {
      const std::vector<std::u16string> keys = large ? Enlarged(c.keys()) : c.keys();
      // The spare last slot is the data of the long key below. It belongs to no tested key, and it
      // exists even when the key set is empty.
      std::vector<int> slots(keys.size() + 1);
      const std::vector<void*> expected = StableReference(keys, slots);
      // Once as it is, once after a long key came and went (the list then
      // no longer knows all its keys are short).
      for (bool longKeySeen : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (large ? ", repeated to " + std::to_string(keys.size()) : "") +
                     (longKeySeen ? ", after a long key" : ""));
        TDataStringList list;
        for (size_t i = 0; i < keys.size(); ++i) list.Append(keys[i], &slots[i]);
        if (longKeySeen) {
          list.Append(u"a key longer than eight units", &slots.back());
          ASSERT_TRUE(list.Remove(u"a key longer than eight units", &slots.back()));
        }
        list.Sort();
        ASSERT_TRUE(list.IsSorted());
        ASSERT_EQ(list.Count(), int(keys.size()));
        ASSERT_EQ(DataInOrder(list), expected);
        for (int i = 0; i < list.Count(); ++i) {
          const TStringData& entry = list.Item(i);
          // The distance from the first slot is the entry's position before sorting. Its key must
          // still be the original spelling, not the lowered one used for ordering.
          ASSERT_EQ(entry.Key, keys[size_t(static_cast<int*>(entry.Data) - slots.data())]);
        }
      }
    }
  }
}

TEST(DataStringListSort, ShortKeysMadeWhereLongerOnesWereSortByTheirOwnUnits) {
  // Entries are made again in the room of removed ones; whatever a longer
  // key left behind its place must not count for a shorter key.
  for (const char16_t* gone : {u"zzzzzzz", u"\u00FF\u00FF\u00FF\u00FF\u00FF\u00FF\u00FF", u"\u0416\u0416\u0416"}) {
    SCOPED_TRACE(std::u16string(gone).size());
    TDataStringList list;
    std::vector<int> slots(6000);
    for (size_t i = 0; i < slots.size(); ++i) list.Append(gone, &slots[i]);
    list.Sort();
    while (list.Count() > 0) list.Delete(list.Count() - 1);
    // As many keys are made as entries were removed, with 0 to 7 units each, so most are shorter
    // than the seven-unit texts that stood there before.
    const std::vector<std::u16string> keys = RandomTexts(11, slots.size(), u"abcXYZ", 0, 7);
    for (size_t i = 0; i < keys.size(); ++i) list.Append(keys[i], &slots[i]);
    list.Sort();
    ASSERT_EQ(DataInOrder(list), StableReference(keys, slots));
  }
}

TEST(DataStringListSort, EntriesSortedBeforeKeepTheirOrderAmongEqualKeys) {
  // A sorted part with equal keys, then appended entries of the same key:
  // the earlier entries stay in front.
  TDataStringList list;
  list.InsertSorted(u"m", &A);
  list.InsertSorted(u"abc", &B);
  list.InsertSorted(u"z", &C);
  list.Append(u"ABC", &D);
  list.Append(u"a", &E);
  list.Append(u"Abc", &A);
  list.Sort();
  // The sorted part was abc with B, m with A, z with C. The new "a" goes to the front, and "ABC"
  // with D and "Abc" with A follow the older "abc" in the order they were appended.
  EXPECT_EQ(DataInOrder(list), (std::vector<void*>{&E, &B, &D, &A, &A, &C}));
}

TEST(DataStringList, EntriesKeepTheirPlaceInMemoryWhileTheListGrowsAndMoves) {
  // The autotext matcher keeps pointers to entries between look-ups.
  TDataStringList list = MakeList({{u"sig", &A}, {u"SIG", &B}, {u"other", &C}});
  std::vector<const TStringData*> found;
  list.CollectEqual(u"sig", found);
  ASSERT_EQ(found.size(), 2u);
  // Thousands of further entries make the list grow well beyond its first three, while `found`
  // still points to two of those.
  for (int i = 0; i < 5000; ++i) list.Append(u"k" + std::u16string(1, char16_t(u'a' + i % 26)), &D);
  list.Sort();
  TDataStringList moved(std::move(list));
  TDataStringList assigned = MakeList({{u"gone", &E}});
  // The target already holds an entry. Assigning must drop "gone" and take over the moved entries
  // themselves, not copies, or the pointers in `found` would no longer match.
  assigned = std::move(moved);
  EXPECT_EQ(Keys(found), (std::vector<std::u16string>{u"SIG", u"sig"}));
  std::vector<const TStringData*> again;
  assigned.CollectEqual(u"Sig", again);
  // Sorted by address, so the comparison asks for the very same entries and not merely for equal
  // keys.
  std::sort(found.begin(), found.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, found);
  EXPECT_EQ(assigned.IndexOfKey(0, assigned.Count() - 1, u"gone"), -1);
  // The lists moved from are empty and usable.
  EXPECT_EQ(list.Count(), 0);
  list.InsertSorted(u"new", &A);
  EXPECT_EQ(list.IndexOfKey(0, list.Count() - 1, u"NEW"), 0);
}

TEST(DataStringList, ListFilledOnOneThreadIsChangedAndEmptiedOnAnother) {
  // A file may be loaded on another thread than the one that later edits
  // and frees it: entries made there are removed and replaced here.
  TDataStringList list;
  std::vector<int> slots(2000);
  std::thread loader([&] {
    for (int i = 0; i < 2000; ++i) list.Append(Autotext(i), &slots[size_t(i)]);
    list.Sort();
  });
  // The list has no lock in this test; joining first makes sure the loader has finished before the
  // entries are touched here.
  loader.join();
  for (int i = 0; i < 2000; i += 2) ASSERT_TRUE(list.Remove(Autotext(i), &slots[size_t(i)]));
  for (int i = 0; i < 2000; i += 2) list.InsertSorted(Autotext(i) + u"X", &slots[size_t(i)]);
  ASSERT_EQ(list.Count(), 2000);
  // Each key must lead to its own slot alone. A lengthened key can equal another number's text: 0
  // with an x is "kax", which is also the text of 598. Such pairs are both even, and the even
  // texts were removed first, so nothing clashes. Another step than 2 could break this.
  for (int i = 0; i < 2000; ++i) {
    std::vector<void*> data;
    list.CollectData(i % 2 ? Autotext(i) : Autotext(i) + u"x", data);
    ASSERT_EQ(data, std::vector<void*>{&slots[size_t(i)]}) << i;
  }
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Append(u"after", &A);
  list.Sort();
  EXPECT_EQ(list.IndexOfKey(0, 0, u"AFTER"), 0);
}

struct IntegerSortCase {
  const char* name;
  std::function<std::vector<int32_t>()> keys;
};

// Both limits are included, so the full range from INT32_MIN to INT32_MAX can be asked for.
std::vector<int32_t> RandomIntegers(unsigned seed, size_t count, int32_t lo, int32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> value(lo, hi);
  std::vector<int32_t> keys;
  for (size_t i = 0; i < count; ++i) keys.push_back(value(rng));
  return keys;
}

const IntegerSortCase kIntegerSortCases[] = {
    {"empty", [] { return std::vector<int32_t>{}; }},
    {"one entry", [] { return std::vector<int32_t>{-5}; }},
    {"extremes", [] {
       // Negative keys must come first. Ordering the bytes as unsigned numbers would put -1 behind
       // INT32_MAX. The pairs of equal extremes check that their order is kept.
       return std::vector<int32_t>{INT32_MAX, 0, INT32_MIN, -1, 1, INT32_MIN, INT32_MAX, -1, 0,
                                   INT32_MIN + 1, INT32_MAX - 1, 256, -256, 0x01000000, -0x01000000};
     }},
    {"whole range", [] { return RandomIntegers(1, 5000, INT32_MIN, INT32_MAX); }},
    {"hotkeys with many duplicates",
     [] {
       std::vector<int32_t> keys;
       // The letter repeats every 26 and already fixes the odd or even bit, and the third bit has
       // two states. That leaves 52 different keys among 5000 entries; n = 0 gives 0xA041.
       for (int n = 0; n < 5000; ++n)
         keys.push_back((0x41 + n % 26) | (n % 2 ? 0x4000 : 0x8000) | (n % 3 == 0 ? 0x2000 : 0));
       std::shuffle(keys.begin(), keys.end(), std::mt19937(2));
       return keys;
     }},
    {"small negatives and positives", [] { return RandomIntegers(3, 3000, -40, 40); }},
    {"differing in the sign bit only", [] {
       std::vector<int32_t> keys;
       // The two keys share their low 31 bits, and the one with the top bit set is negative, so it
       // must come before 7.
       for (int n = 0; n < 1000; ++n) keys.push_back(n % 3 ? 7 : int32_t(0x80000007u));
       return keys;
     }},
    {"all equal", [] { return std::vector<int32_t>(500, 42); }},
    {"three varying bytes", [] { return RandomIntegers(6, 3000, 0, 0xFFFFFF); }},
    {"only the highest byte varies", [] {
       auto keys = RandomIntegers(7, 2000, -128, 127);
       // The shift is done unsigned because k may be negative. For -128 the key is 0x80123456; the
       // lower three bytes are the same in all keys.
       for (int32_t& k : keys) k = int32_t(uint32_t(k) << 24) | 0x123456;
       return keys;
     }},
    {"in order", [] {
       auto keys = RandomIntegers(4, 2000, -100, 100);
       std::sort(keys.begin(), keys.end());
       return keys;
     }},
    {"reversed", [] {
       auto keys = RandomIntegers(5, 2000, -100000, 100000);
       std::sort(keys.begin(), keys.end(), std::greater<>());
       return keys;
     }},
    {"single varying bits apart in every byte", [] {
       // The five bits of k are spread to bits 3, 11, 19, 27 and 31, so each byte varies in one or
       // two bits only. For k = 5 the key is 0x80008.
       auto keys = RandomIntegers(8, 3000, 0, 31);
       for (int32_t& k : keys)
         k = int32_t(((k & 1) << 3) | ((k & 2) << 10) | ((k & 4) << 17) | ((k & 8) << 24) | ((k & 16) << 27));
       return keys;
     }},
    {"twelve low bits vary", [] { return RandomIntegers(9, 3000, 0x5000, 0x5FFF); }},
};

TEST(DataIntegerListSort, GivesTheOrderOfAStableSortByKeys) {
  for (const IntegerSortCase& c : kIntegerSortCases) {
    for (bool large : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (large ? ", repeated" : ""));
      const std::vector<int32_t> keys = large ? Enlarged(c.keys()) : c.keys();
      std::vector<int> slots(keys.size());
      std::vector<size_t> order(keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      // The reference compares plain signed integers and keeps equal keys in their first order,
      // which is what the list has to match.
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

      TDataIntegerList list;
      for (size_t i = 0; i < keys.size(); ++i) list.Append(keys[i], &slots[i]);
      list.Sort();
      ASSERT_TRUE(list.IsSorted());
      ASSERT_EQ(list.Count(), int(keys.size()));
      for (size_t i = 0; i < order.size(); ++i) {
        // Among equal keys only the slot address shows whether their order was kept; the key check
        // after it shows that key and data stayed together.
        ASSERT_EQ(list.Item(int(i)).Data, &slots[order[i]]) << i;
        ASSERT_EQ(list.Item(int(i)).Key, keys[order[i]]) << i;
      }
    }
  }
}

}  // namespace
}  // namespace qym
