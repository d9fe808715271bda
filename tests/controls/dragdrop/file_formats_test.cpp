// File group descriptors, virtual files, CF_HDROP and the name maps.
#include <gtest/gtest.h>

#include <string>

#include "controls/dragdrop/code_page_text.h"
#include "controls/dragdrop/file_descriptors.h"
#include "controls/dragdrop/file_names.h"

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

// The lowest byte comes first, as in the blocks' own 32-bit fields: 332 is 0x14C and becomes 4C 01
// 00 00.
std::string U32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
// Copies the units' bytes as they lie in memory. The length comes from the view, so zeros inside a
// literal with the s suffix are kept; without the suffix the text would end at its first zero.
std::string Wide(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// The least a data format needs as its owner: a component with the source's scope and a class
// name.
class TFakeSource : public TDragDropComponent {
 public:
  TFakeSource() : TDragDropComponent(scSource, nullptr) {}
  const char* ComponentClassName() const override { return "TFakeSource"; }
};

// The name field holds 260 characters, which gives both sizes: 72 + 260 = 332 bytes in the 8-bit
// form and 72 + 2 * 260 = 592 in UTF-16. Four bytes of count stand before the first record, so the
// second 8-bit name begins at 4 + 332 + 72 = 408.
TEST(FileDescriptors, RecordsAre332And592BytesWithTheNameAtOffset72) {
  const std::string narrow = MakeFileGroupDescriptor({u"a.txt", u"b"}, false);
  const std::string wide = MakeFileGroupDescriptor({u"a.txt", u"b"}, true);
  ASSERT_EQ(narrow.size(), 4u + 2 * 332);
  ASSERT_EQ(wide.size(), 4u + 2 * 592);
  EXPECT_EQ(narrow.substr(0, 4), U32(2));
  EXPECT_EQ(narrow.substr(4 + 72, 6), "a.txt\0"s);
  EXPECT_EQ(narrow.substr(4 + 332 + 72, 2), "b\0"s);
  EXPECT_EQ(wide.substr(4 + 72, 12), Wide(u"a.txt\0"s));
  EXPECT_EQ(wide.substr(4 + 592 + 72, 4), Wide(u"b\0"s));
  // Everything but the names is zero: no flags, sizes, times or attributes.
  EXPECT_EQ(narrow.substr(4, 72), std::string(72, '\0'));
  EXPECT_EQ(FileGroupDescriptorNames(wide, true), (std::vector<std::u16string>{u"a.txt", u"b"}));
  EXPECT_EQ(FileGroupDescriptorNames(narrow, false), (std::vector<std::u16string>{u"a.txt", u"b"}));
}

// The count must fit the length of the block. A tail after the records is allowed, such as 100
// bytes after two UTF-16 ones, but 592 more bytes, a whole further record, make the same count
// invalid. The block of two bytes is too short even for the count.
TEST(FileDescriptors, BlocksMustHoldTheirRecords) {
  struct Case {
    const char* what;
    std::string block;
    bool wide;
    bool valid;
  } cases[] = {
      {"8-bit, two records, count 2", U32(2) + std::string(332 * 2, 'x'), false, true},
      {"8-bit, two records, count 3", U32(3) + std::string(332 * 2, 'x'), false, false},
      {"8-bit, longer than its records", U32(1) + std::string(332 + 50, 'x'), false, true},
      {"UTF-16, two records and a tail, count 2", U32(2) + std::string(592 * 2 + 100, 'x'), true, true},
      {"UTF-16, three records, count 2", U32(2) + std::string(592 * 3, 'x'), true, false},
      {"a count past any memory", U32(0xFFFFFFFF) + std::string(332, 'x'), false, false},
      {"no count", "\x01\0"s, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsFileGroupDescriptor(c.block, c.wide), c.valid) << c.what;
    EXPECT_EQ(FileGroupDescriptorNames(c.block, c.wide).has_value(), c.valid) << c.what;
    TFileGroupDescritorClipboardFormat narrow;
    TFileGroupDescritorWClipboardFormat wide;
    // The check and the two readers must agree on each case. One arm is cast to the common base
    // because the two format classes are siblings, and the conditional operator finds no common
    // type for them by itself.
    TCustomFileGroupDescriptorClipboardFormat& format =
        c.wide ? static_cast<TCustomFileGroupDescriptorClipboardFormat&>(wide) : narrow;
    EXPECT_EQ(format.ReadBlock(c.block), c.valid) << c.what;
  }
}

TEST(FileDescriptors, NamesAreCutAndMadeValid) {
  const std::u16string longName(300, u'n');
  const auto names = FileGroupDescriptorNames(MakeFileGroupDescriptor({longName}, true), true);
  ASSERT_TRUE(names);
  // 259 characters and the closing zero fill the field of 260.
  EXPECT_EQ((*names)[0], std::u16string(259, u'n'));
  // The slash, the colon and the seven characters from the asterisk to the backslash each become
  // one underscore, and the dots and spaces at the end go. Where nothing would remain, as for the
  // next name, a single underscore stands in.
  EXPECT_EQ(ValidFileName(u"a/b:c*?\"<>|\\d. ."), u"a_b_c_______d");
  EXPECT_EQ(ValidFileName(u" .."), u"_");
  EXPECT_EQ(ValidFileName(u"Phrases \U0001F600.qym"), u"Phrases \U0001F600.qym");
}

TEST(FileDescriptors, AVirtualFileIsOfferedWithBothDescriptorsOnlyWithContents) {
  TFakeSource source;
  TVirtualFileStreamDataFormat files(&source);
  EXPECT_FALSE(files.HasData());
  files.FileNames().Add(u"Folder: \u00C4rger");
  EXPECT_FALSE(files.HasData()) << "names without contents are no data";
  int asked = -1;
  // Setting the callback is what counts as having contents; HasData turns true without a stream
  // having been made here.
  files.SetOnGetStream([&](TFileContentsStreamOnDemandClipboardFormat&, int index) {
    asked = index;
    return std::make_unique<TMemoryStream>();
  });
  EXPECT_TRUE(files.HasData());
  TFileGroupDescritorWClipboardFormat wide;
  ASSERT_TRUE(files.AssignTo(wide));
  // The list holds the name as given. The colon becomes an underscore only on the way into the
  // descriptor.
  EXPECT_EQ(FileGroupDescriptorNames(wide.Descriptor(), true), (std::vector<std::u16string>{u"Folder_ \u00C4rger"}));
  TFileGroupDescritorClipboardFormat narrow;
  ASSERT_TRUE(files.AssignTo(narrow));
  EXPECT_EQ(FileGroupDescriptorNames(narrow.Descriptor(), false), (std::vector<std::u16string>{u"Folder_ \u00C4rger"}));
  EXPECT_EQ(files.CompatibleFormats().Count(), 3);
  // The callback is still set, so only the missing names can make the next call fail.
  files.FileNames().Clear();
  EXPECT_FALSE(files.AssignTo(wide)) << "no names, no descriptor";
}

TEST(FileDescriptors, StreamListsMoveTheirItems) {
  TStreamList a, b;
  int changes = 0;
  a.OnChanging = [&] { ++changes; };
  b.Add("one", u"1.txt");
  b.Add("two", u"2.txt");
  // Assign takes the items out of its source, so b is empty afterwards. A caller that still needs
  // them must not assign the list.
  a.Assign(b);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(a.Items(1).name, u"2.txt");
  EXPECT_EQ(a.Items(1).bytes, "two");
  // At least one notice is required; how many a single Assign sends is left open.
  EXPECT_GE(changes, 1);
}

TEST(FileNames, FileListsRoundTripInBothForms) {
  const std::vector<std::u16string> names{u"C:\\a.txt", u"C:\\D\u00FCr\\\u4E2D\u6587.txt", u"Z:\\\U0001F600 smile.txt"};
  const std::string wide = WriteFileList(names, true);
  // The header is 20 bytes: the offset of the first name, which is 20 as the names follow at once,
  // then 12 bytes of drop point and area flag, all zero, then 1 for UTF-16 names.
  EXPECT_EQ(wide.substr(0, 20), U32(20) + std::string(12, '\0') + U32(1));
  EXPECT_EQ(ReadFileList(wide), names);
  // The 8-bit form can hold only characters of its code page, so the Chinese name and the emoji
  // from above are left out of this round trip.
  const std::vector<std::u16string> latin{u"C:\\a.txt", u"C:\\D\u00FCr.txt"};
  const std::string narrow = WriteFileList(latin, false);
  EXPECT_EQ(narrow.substr(16, 4), U32(0));
  EXPECT_EQ(ReadFileList(narrow), latin);
}

TEST(FileNames, TwoWideNamesMakeAThirtyTwoByteBlock) {
  TFileClipboardFormat files;
  files.FileList().Add(u"a");
  files.FileList().Add(u"bc");
  // The names take six units: a, zero, b, c, zero and the zero that ends the list. That makes 20 +
  // 6 * 2 = 32 bytes.
  EXPECT_EQ(files.GetSize(), 32u);
  EXPECT_EQ(files.WriteBlock(), U32(20) + std::string(12, '\0') + U32(1) + Wide(u"a\0bc\0\0"s));
}

TEST(FileNames, HostileFileListsAreRefusedOrCutAtTheirEnd) {
  // Sixteen bytes, the header without its last field. Each case appends 1 for UTF-16 or 0 for
  // 8-bit names itself.
  const std::string header = U32(20) + std::string(12, '\0');
  // A block whose offset points outside the names, or that has no name, gives no list at all. A
  // missing closing zero only ends the last name at the end of the block, and half a unit there is
  // dropped. U+0100 is stored as 00 01, so a search for the end by bytes rather than units would
  // lose it.
  struct Case {
    const char* what;
    std::string block;
    std::optional<std::vector<std::u16string>> names;
  } cases[] = {
      {"only the header", header + U32(1), std::nullopt},
      {"first name past the end", U32(4000) + std::string(12, '\0') + U32(1) + Wide(u"a\0\0"s), std::nullopt},
      {"first name inside the header", U32(4) + std::string(12, '\0') + U32(1) + Wide(u"a\0\0"s), std::nullopt},
      {"no name", header + U32(1) + Wide(u"\0\0"s), std::nullopt},
      {"a last name without its zero", header + U32(1) + Wide(u"a\0bcd"s), std::vector<std::u16string>{u"a", u"bcd"}},
      {"an odd byte at the end", header + U32(1) + Wide(u"ab") + "c", std::vector<std::u16string>{u"ab"}},
      {"8-bit without its zero", header + U32(0) + "x\0yz"s, std::vector<std::u16string>{u"x", u"yz"}},
      {"a unit with a zero low byte", header + U32(1) + Wide(u"\u0100\0\0"s), std::vector<std::u16string>{u"\u0100"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadFileList(c.block), c.names) << c.what;
}

TEST(FileNames, NameMapsAndSingleNames) {
  const std::vector<std::u16string> names{u"x.txt", u"\u00E9.txt"};
  EXPECT_EQ(WriteNameList(names, true), Wide(u"x.txt\0\u00E9.txt\0\0"s));
  EXPECT_EQ(ReadNameList(WriteNameList(names, true), true), names);
  EXPECT_EQ(ReadNameList(WriteNameList(names, false), false), names);
  TFilenameMapWClipboardFormat map;
  ASSERT_TRUE(map.ReadBlock(Wide(u"m1\0m2\0\0"s)));
  TFileMapDataFormat maps(nullptr);
  ASSERT_TRUE(maps.Assign(map));
  EXPECT_EQ(ListNames(maps.MapList()), (std::vector<std::u16string>{u"m1", u"m2"}));

  // "FileNameW" stays UTF-16 both ways.
  TFileDataFormat files(nullptr);
  // The emoji has no place in an 8-bit code page, so the name would not survive a detour through
  // one.
  files.FileList().Add(u"C:\\\U0001F600.txt");
  TFilenameWClipboardFormat one;
  ASSERT_TRUE(one.Assign(files));
  EXPECT_EQ(one.Text(), u"C:\\\U0001F600.txt");
  TFileDataFormat dropped(nullptr);
  // The name ends at the first zero; the further zeros must not become part of it.
  ASSERT_TRUE(one.ReadBlock(Wide(u"C:\\\U0001F600.txt\0\0\0"s)));
  ASSERT_TRUE(dropped.Assign(one));
  EXPECT_EQ(ListNames(dropped.FileList()), (std::vector<std::u16string>{u"C:\\\U0001F600.txt"}));
  TFilenameClipboardFormat narrow;
  ASSERT_TRUE(narrow.ReadBlock("C:\\x.txt\0"s));
  TFileDataFormat fromNarrow(nullptr);
  ASSERT_TRUE(fromNarrow.Assign(narrow));
  EXPECT_EQ(ListNames(fromNarrow.FileList()), (std::vector<std::u16string>{u"C:\\x.txt"}));
}

TEST(FileNames, AFileDataFormatReadsTheShellsListFirst) {
  TFileDataFormat files(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < files.CompatibleFormats().Count(); ++i)
    names.push_back(files.CompatibleFormats().Formats(i).ClassType().name);
  // The order is one of preference: the list of all files stands before the forms with a single
  // name, and UTF-16 before 8-bit, which can lose characters.
  EXPECT_EQ(names, (std::vector<std::string>{"TFileClipboardFormat", "TPIDLClipboardFormat",
                                              "TFilenameWClipboardFormat", "TFilenameClipboardFormat"}));
  EXPECT_TRUE(files.NeedsData());
}

}  // namespace
}  // namespace qym::dragdrop
