/*
 * Checks a string list with hash indexes for whole strings and for the part before "=", and an
 * array of directory items that finds its entries by name. The list tests watch when an index is
 * built, kept up to date or dropped as strings are added, replaced and deleted. The array tests
 * set a count, name the entries in order and then look them up, because positions and names have
 * to stay in step through every later change. The last test writes a central header to bytes and
 * reads it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "zip/dir_array.h"
#include "zip/string_hash.h"
#include "zip/za_exception.h"

namespace qym::zip {
namespace {

std::u16string Name(int i) { return UTF8ToWideString("entry" + std::to_string(i) + ".txt"); }

TEST(HashedStringList, ValueIndexGrowsByRebuilding) {
  TZAHashedStringList list;
  for (int i = 0; i < 1000; ++i) list.Add(Name(i));
  EXPECT_EQ(list.IndexOf(Name(999)), 999);
  // The lookup above built the index with one bucket for each string held then, so 1000 strings
  // give 1000 buckets.
  EXPECT_EQ(list.ValueIndexBuckets(), 1000u);

  list.Add(Name(1000));  // the 1001st keeps the index
  EXPECT_TRUE(list.ValueIndexValid());
  EXPECT_EQ(list.ValueIndexBuckets(), 1000u);
  // Adding alone leaves the bucket count as it is until the strings outnumber the buckets five to
  // one: 5000 strings still fit 1000 buckets.
  for (int i = 1001; i < 5000; ++i) list.Add(Name(i));
  EXPECT_TRUE(list.ValueIndexValid());
  list.Add(Name(5000));  // the 5001st drops it
  // This must be checked before the next IndexOf, which builds the index anew and hides that it
  // was dropped.
  EXPECT_EQ(list.ValueIndexBuckets(), 0u);
  EXPECT_EQ(list.IndexOf(u"ENTRY4321.TXT"), 4321);  // rebuilt, larger
  EXPECT_EQ(list.ValueIndexBuckets(), 5001u);
  EXPECT_EQ(list.IndexOf(u"absent"), -1);
}

TEST(HashedStringList, NameIndexFindsThePartBeforeTheEqualsSign) {
  TZAHashedStringList list;
  list.Add(u"Color=red");
  list.Add(u"plain");
  list.Add(u"Size=10");
  EXPECT_EQ(list.IndexOfName(u"size"), 2);
  // A string without "=" has no name part, so the name lookup passes it over even when the whole
  // string matches.
  EXPECT_EQ(list.IndexOfName(u"plain"), -1);
  // Deleting the first string moves "Size=10" from 2 to 1, so an index still holding the old
  // positions would answer wrongly.
  list.Delete(0);
  EXPECT_EQ(list.IndexOfName(u"Size"), 1);  // rebuilt after the change
  list.Replace(1, u"Weight=3");
  EXPECT_EQ(list.IndexOfName(u"size"), -1);
  EXPECT_EQ(list.IndexOfName(u"weight"), 1);
}

TEST(HashedStringList, ReplacingOneOfTwoEqualStringsKeepsTheOther) {
  // Both positions hold "a"; replacing the first must not make "a" look
  // like it lives where "b" now stands.
  TZAHashedStringList list;
  list.Add(u"a");
  list.Add(u"a");
  ASSERT_GE(list.IndexOf(u"a"), 0);  // builds the index
  list.Replace(0, u"b");
  EXPECT_EQ(list.IndexOf(u"a"), 1);
  EXPECT_EQ(list.IndexOf(u"b"), 0);
  list.Replace(1, u"c");
  EXPECT_EQ(list.IndexOf(u"a"), -1);
}

TEST(HashedStringList, CaseSensitiveListKeepsCase) {
  TZAHashedStringList list(true);
  list.Add(u"Readme");
  EXPECT_EQ(list.IndexOf(u"readme"), -1);
  EXPECT_EQ(list.IndexOf(u"Readme"), 0);
}

// SetCount creates the items first, and the names then follow from index 0 upward. The order
// matters: a rename beyond the end of the name list raises an error, as the tests of the error
// codes show.
TZADirArray& Filled(TZADirArray& a, std::initializer_list<const char16_t*> names) {
  a.SetCount(static_cast<int32_t>(names.size()));
  int32_t i = 0;
  for (const char16_t* n : names) a.Rename(i++, n);
  return a;
}

TEST(DirArray, FindsNamesWhateverTheirCase) {
  TZADirArray a;
  Filled(a, {u"html_images/pic1.png", u"phrases.qyb"});
  int32_t index = -1;
  EXPECT_TRUE(a.FindByName(u"PHRASES.QYB", index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(a.ItemAt(1).Name, u"phrases.qyb");
  EXPECT_FALSE(a.FindByName(u"missing", index));
  EXPECT_EQ(index, -1);
}

TEST(DirArray, GrowsInDoublingSteps) {
  TZADirArray a;
  a.SetCount(501);
  EXPECT_EQ(a.Capacity(), 1000);
  EXPECT_EQ(a.GrowBy(), 1000);
  a.SetCount(1001);
  // The second growth adds 2000, twice the step reported after the first, so 1000 becomes 3000.
  EXPECT_EQ(a.Capacity(), 3000);
  // A smaller count keeps the storage, but a count of zero gives it up.
  a.SetCount(10);
  EXPECT_EQ(a.Capacity(), 3000);
  EXPECT_EQ(a.Count(), 10);
  a.SetCount(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.Count(), 0);
}

TEST(DirArray, IndexErrorsCarryTheirCodes) {
  TZADirArray a;
  Filled(a, {u"one"});
  TDirItem item;
  // Returns the code of an EZAException, or -1 when the call throws nothing. An exception of
  // another type passes through and fails the test.
  auto code = [](auto&& f) {
    try {
      f();
    } catch (const EZAException& e) {
      return e.Code;
    }
    return -1;
  };
  // With one item, index 1 is the first invalid one. Each method reports a code of its own, so the
  // code tells which call went wrong.
  EXPECT_EQ(code([&] { a.SetItem(1, item); }), 1);
  EXPECT_EQ(code([&] { a.GetItem(-1, item); }), 2);
  EXPECT_EQ(code([&] { a.ItemAt(1); }), 3);
  EXPECT_EQ(code([&] { a.Delete(5); }), 4);
  // The name list two places behind the items.
  TZADirArray b;
  // SetCount makes items but no names, so the name list is still empty when index 2 is addressed.
  b.SetCount(3);
  item.Name = u"x";
  EXPECT_EQ(code([&] { b.SetItem(2, item); }), 58);
  // A rename past the end of the name list.
  TZADirArray c;
  c.SetCount(3);
  EXPECT_EQ(code([&] { c.Rename(2, u"z"); }), 59);
}

// Entries without a name or with the name of another keep their places;
// a shared name finds the later entry until that one goes.
TEST(DirArray, EmptyAndSharedNamesKeepTheirPlaces) {
  TZADirArray a;
  Filled(a, {u"", u"a", u"A", u""});
  EXPECT_EQ(a.Count(), 4);
  int32_t index = -1;
  EXPECT_TRUE(a.FindByName(u"a", index));
  EXPECT_EQ(index, 2);
  // Removing "A" uncovers the earlier "a" at 1, and the last nameless entry moves from 3 to 2,
  // where the next rename finds it.
  a.Delete(2);
  EXPECT_TRUE(a.FindByName(u"a", index));
  EXPECT_EQ(index, 1);
  a.Rename(2, u"d");
  EXPECT_TRUE(a.FindByName(u"D", index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(a.FindByName(u"", index));
  EXPECT_EQ(index, 0);
}

TEST(DirArray, DeleteKeepsNamesInStepAndReleasesOwnedSources) {
  TZADirArray a;
  Filled(a, {u"a", u"b", u"c"});
  auto source = std::make_shared<TMemoryStream>();
  a.ItemAt(0).SourceStream = source;
  a.ItemAt(0).OwnsSource = true;
  a.ItemAt(1).ExtraFields.push_back(TZAExtraField{0x554E, {1, 2}});
  a.Delete(0);
  // The item held a second reference to the stream. A count of 1 shows that deleting the item let
  // go of it.
  EXPECT_EQ(source.use_count(), 1);
  EXPECT_EQ(a.Count(), 2);
  int32_t index = -1;
  EXPECT_TRUE(a.FindByName(u"c", index));
  EXPECT_EQ(index, 1);
  // The extra field was set on item 1, which the deletion moved to 0.
  EXPECT_EQ(a.ItemAt(0).ExtraFields.size(), 1u);
  a.Rename(0, u"B2");
  EXPECT_TRUE(a.FindByName(u"b2", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(a.FindByName(u"b", index));
}

TEST(DirArray, AssignCopiesItemsAndTheirExtraFields) {
  TZADirArray a;
  Filled(a, {u"x", u"y"});
  a.ItemAt(1).ExtraFields.push_back(TZAExtraField{0x9901, {2, 0, 'A', 'E', 1, 8, 0}});
  TZADirArray b;
  b.Assign(a);
  a.ItemAt(1).ExtraFields[0].Data[0] = 9;  // the copy has its own data
  EXPECT_EQ(b.Count(), 2);
  EXPECT_EQ(b.ItemAt(1).ExtraFields[0].Data[0], 2);
  int32_t index;
  EXPECT_TRUE(b.FindByName(u"Y", index));
  EXPECT_EQ(index, 1);
}

TEST(DirArray, SettingCountToZeroStartsTheNamesAfresh) {
  // A directory read twice: the second reading names its entries again
  // from the start and finds them at their own positions.
  TZADirArray a;
  Filled(a, {u"old1", u"old2"});
  a.SetCount(0);
  Filled(a, {u"new"});
  int32_t index = -1;
  EXPECT_TRUE(a.FindByName(u"new", index));
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(a.FindByName(u"old1", index));
}

TEST(DirItemHeader, FortySixBytesRoundTrip) {
  TDirItem item;
  item.Signature = kCentralHeaderSignature;
  item.VersionNeeded = 20;
  item.Flags = 1;
  item.Method = 99;
  item.Crc32 = 0xCBF43926;
  item.CompressedSize = 0xFFFFFFFF;
  item.ExternalAttributes = 0x20;
  item.LocalHeaderOffset = 0x01020304;
  uint8_t bytes[kCentralHeaderSize];
  item.SaveHeader(bytes);
  // Numbers are stored low byte first: the signature begins with 0x50, and the offset 0x01020304
  // at byte 42 begins with 0x04.
  EXPECT_EQ(bytes[0], 0x50);
  EXPECT_EQ(bytes[10], 99);
  EXPECT_EQ(bytes[42], 0x04);
  TDirItem back;
  back.LoadHeader(bytes);
  EXPECT_EQ(back.Crc32, 0xCBF43926u);
  EXPECT_EQ(back.CompressedSize, 0xFFFFFFFFu);
  EXPECT_EQ(back.LocalHeaderOffset, 0x01020304u);
  EXPECT_EQ(back.Method, 99);
}

}  // namespace
}  // namespace qym::zip
