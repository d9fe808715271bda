// Item-id lists and DIB headers: the byte layouts read from other programs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "controls/dragdrop/graphic_formats.h"
#include "controls/dragdrop/item_id_lists.h"

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

// Writes the low byte first whatever the host's byte order, so U16(0x0102) gives the bytes 02 01.
// The braces build the string from a list of chars, which keeps zero bytes.
std::string U16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }
// An item of the given bytes.
std::string Item(std::string_view bytes) { return U16(uint16_t(bytes.size() + 2)) + std::string(bytes); }
// An item starts with a 16-bit count that includes its own two bytes, so Item("A") is 03 00 41. A
// count of zero ends a list, and alone it is the empty list. Without the s suffix the string would
// stop at the first zero and hold nothing.
const std::string kEnd = "\0\0"s;

// A shell of the test's own: each path component is one item.
class TFakeShell : public IShellItemIds {
 public:
  // Splits at backslashes, so C:\A becomes Item("C:") + Item("A") + kEnd. Empty components add no
  // item. A path with '?' stands for one the shell can't parse, which gives the tests a failure on
  // demand. Characters are narrowed to one byte, so paths here must stay in ASCII.
  std::optional<std::string> ParsePath(std::u16string_view path) override {
    if (path.find(u'?') != std::u16string_view::npos) return std::nullopt;
    std::string list;
    std::string part;
    for (char16_t c : path) {
      if (c == u'\\') {
        if (!part.empty()) list += Item(part);
        part.clear();
      } else {
        part += char(c);
      }
    }
    if (!part.empty()) list += Item(part);
    return list + kEnd;
  }
  // The inverse of ParsePath: joins the items' bytes with backslashes until the zero count. The
  // empty list gives an empty path.
  std::optional<std::u16string> PathOf(std::string_view list) override {
    std::u16string path;
    size_t at = 0;
    while (at + 2 <= list.size()) {
      // The casts to uint8_t keep bytes from 0x80 up from being sign-extended where char is
      // signed, which would spoil the count.
      const uint16_t count = uint16_t(uint8_t(list[at]) | uint8_t(list[at + 1]) << 8);
      if (count == 0) break;
      if (!path.empty()) path += u'\\';
      for (char c : list.substr(at + 2, count - 2)) path += char16_t(c);
      at += count;
    }
    return path;
  }
};

TEST(ItemIdLists, SizesJoinsAndRelativeLists) {
  // 4 + 3 + 2 = 9 bytes. The size includes the terminator but not the bytes that follow it.
  const std::string list = Item("C:") + Item("A") + kEnd;
  EXPECT_EQ(ItemIdListSize(list + "junk"), list.size());
  EXPECT_EQ(ItemIdListSize(Item("C:")), std::nullopt) << "no terminator";
  EXPECT_EQ(ItemIdListSize("\x01\0\0\0"s), std::nullopt) << "an item of count 1";
  EXPECT_EQ(ItemIdListSize(U16(60000) + "ab"), std::nullopt) << "an item past the end";
  // The first list's terminator has to go, or the joined list would end after C:.
  EXPECT_EQ(JoinItemIdLists(Item("C:") + kEnd, Item("A") + kEnd), list);
  EXPECT_EQ(JoinItemIdLists(kEnd, list), list);
  EXPECT_EQ(RelativeItemIdList(list, Item("C:") + kEnd), Item("A") + kEnd);
}

TEST(ItemIdLists, ArraysRoundTrip) {
  const std::vector<std::string> lists{Item("C:") + Item("A") + kEnd, Item("x.txt") + kEnd, Item("y") + kEnd};
  const std::string block = WriteItemIdArray(lists);
  // The count leaves out the folder, which is always the first list: three lists are written as 2.
  EXPECT_EQ(block.substr(0, 4), U32(2));
  // Offsets run from the start of the block. The count and three offsets take 4 + 3 * 4 = 16
  // bytes, so the folder's list begins at 16.
  EXPECT_EQ(block.substr(4, 4), U32(16));
  std::vector<std::string> read;
  ASSERT_TRUE(ReadItemIdArray(block, read));
  EXPECT_EQ(read, lists);
  TPIDLClipboardFormat format;
  ASSERT_TRUE(format.ReadBlock(block));
  EXPECT_EQ(format.GetSize(), block.size());
  EXPECT_EQ(format.WriteBlock(), block);
}

TEST(ItemIdLists, HostileArraysAreRefused) {
  // The folder takes 6 bytes and the item 5. With one item the count and two offsets fill 12
  // bytes, so a valid block has its lists at 12 and 18. Each case below departs from that layout.
  // For the count 0xFFFFFFFF, a table size of (count + 2) * 4 would wrap to 4 in 32 bits and seem
  // to fit.
  const std::string folder = Item("C:") + kEnd, item = Item("a") + kEnd;
  struct Case {
    const char* what;
    std::string block;
  } cases[] = {
      {"no items", U32(0) + U32(8) + folder},
      {"a count past the end", U32(1000) + U32(12) + U32(18) + folder + item},
      {"a count whose table overflows 32 bits", U32(0xFFFFFFFF) + U32(12) + folder},
      {"an offset past the end", U32(1) + U32(12) + U32(5000) + folder + item},
      {"an offset into the table", U32(1) + U32(4) + U32(16) + folder + item},
      {"a list without its terminator", U32(1) + U32(12) + U32(18) + folder + Item("a")},
      {"an item running past the end", U32(1) + U32(12) + U32(18) + folder + U16(400) + "a"},
      {"shorter than its count", "\x01\0"s},
  };
  for (const Case& c : cases) {
    // Starts with an entry so that a refusal which leaves the caller's old lists in place is
    // noticed.
    std::vector<std::string> lists{"left over"};
    EXPECT_FALSE(ReadItemIdArray(c.block, lists)) << c.what;
    // A count of 0 is the exception: the call returns false, yet the folder's list stays in the
    // output, as checked below.
    if (std::string(c.what) != "no items") EXPECT_TRUE(lists.empty()) << c.what;
  }
  std::vector<std::string> one;
  EXPECT_FALSE(ReadItemIdArray(U32(0) + U32(8) + folder, one));
  EXPECT_EQ(one.size(), 1u) << "a folder without items reads as one entry";
}

TEST(ItemIdLists, TheParentIsTheLongestCommonRunOfFolders) {
  TFakeShell shell;
  struct Case {
    std::vector<std::u16string> files;
    std::string parent;
  } cases[] = {
      {{u"C:\\A\\x.txt", u"C:\\A\\y.txt"}, Item("C:") + Item("A") + kEnd},
      {{u"C:\\A\\B\\x", u"C:\\A\\C\\y", u"C:\\A\\B\\D\\z"}, Item("C:") + Item("A") + kEnd},
      {{u"C:\\A\\x", u"D:\\A\\y"}, kEnd},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lists;
    ASSERT_TRUE(FileNamesToItemIdLists(c.files, lists, shell));
    // One entry more than there are files: the common folder comes first, then each file's list
    // relative to it. File index i therefore belongs to lists[i + 1], and its full name needs both
    // lists. Files on C: and D: share no item, so their folder is the empty list.
    ASSERT_EQ(lists.size(), c.files.size() + 1);
    EXPECT_EQ(lists[0], c.parent);
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(ItemIdListFileName(lists, int(i), shell), c.files[i]);
  }
  std::vector<std::string> lists;
  // The folder C:\A parses but the second file doesn't: the call returns false and drops what it
  // had gathered.
  EXPECT_FALSE(FileNamesToItemIdLists({u"C:\\A\\x", u"C:\\A\\bad?"}, lists, shell));
  EXPECT_TRUE(lists.empty());
  // Here the '?' is in the folder part, and the call throws instead of returning false.
  EXPECT_THROW(FileNamesToItemIdLists({u"C:\\bad?\\x"}, lists, shell), EDataFormatError);
  EXPECT_EQ(ItemIdListFileCount({kEnd}), 0);
  // Indexes start at 0, so 1 is already past the only file.
  EXPECT_THROW(ItemIdListFileName({kEnd, Item("a") + kEnd}, 1, shell), EDataFormatError);
}

std::string InfoHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t used,
                       uint32_t size = 40) {
  // These fields add up to 40 bytes, with the number of colours used at offset 32.
  std::string h = U32(size) + U32(uint32_t(width)) + U32(uint32_t(height)) + U16(1) + U16(bits) + U32(compression) +
                  U32(0) + U32(0) + U32(0) + U32(used) + U32(0);
  // Longer headers get zeros after the first 40 bytes.
  h.resize(size, '\0');
  return h;
}

TEST(DibHeaders, PixelsStartAfterHeaderMasksAndColourTable) {
  struct Case {
    const char* what;
    std::string header;
    // Colour table entries take 4 bytes: 8 bits with none declared means 256 * 4 = 1024, and 16
    // declared means 64. Compression 3 puts three 4-byte masks after a 40-byte header, while the
    // 124-byte header holds them itself.
    uint64_t table;  // bytes between the header and the pixels
    uint64_t offset;
  } cases[] = {
      {"8 bits, full table", InfoHeader(4, 4, 8, 0, 0), 1024, 14 + 40 + 1024},
      {"8 bits, 16 colours used", InfoHeader(4, 4, 8, 0, 16), 64, 14 + 40 + 64},
      {"32 bits with bit fields", InfoHeader(4, 4, 32, 3, 0), 12, 14 + 52},
      {"24 bits", InfoHeader(4, 4, 24, 0, 0), 0, 14 + 40},
      {"1 bit", InfoHeader(8, 1, 1, 0, 0), 8, 14 + 40 + 8},
      {"a version 5 header with masks inside", InfoHeader(4, 4, 32, 3, 0, 124), 0, 14 + 124},
      {"a version 4 header, 4 bits", InfoHeader(4, 4, 4, 0, 0, 108), 64, 14 + 108 + 64},
      {"16 bits with a colour table of 2", InfoHeader(4, -4, 16, 0, 2), 8, 14 + 40 + 8},
  };
  for (const Case& c : cases) {
    // 64 bytes are enough for the largest image here, 4 x 4 pixels of 4 bytes each.
    const std::string dib = c.header + std::string(size_t(c.table) + 64, '\x55');
    const auto file = DibToBmpFile(dib);
    ASSERT_TRUE(file) << c.what;
    EXPECT_EQ(file->substr(0, 2), "BM") << c.what;
    // The file header adds 14 bytes. In the first case the block has 40 + 1024 + 64 = 1128 bytes,
    // the file 1142, and the pixels start at 1078.
    EXPECT_EQ(file->substr(2, 4), U32(uint32_t(dib.size() + 14))) << c.what;
    EXPECT_EQ(file->substr(10, 4), U32(uint32_t(c.offset))) << c.what;
    EXPECT_EQ(BmpFileToDib(*file), dib) << c.what;
  }
}

TEST(DibHeaders, HostileDibsAreRefused) {
  struct Case {
    const char* what;
    std::string dib;
  } cases[] = {
      {"too short", "\x28\0\0\0"s},
      {"an unknown header size", InfoHeader(4, 4, 24, 0, 0, 64) + "pixels"},
      {"a header longer than the block", InfoHeader(4, 4, 24, 0, 0).substr(0, 30)},
      {"a colour table past the end", InfoHeader(4, 4, 8, 0, 0) + std::string(100, 'x')},
      {"colours used past the end", InfoHeader(4, 4, 24, 0, 0x40000000) + std::string(100, 'x')},
      {"no width", InfoHeader(0, 4, 24, 0, 0) + "px"},
      {"bits of no kind", InfoHeader(4, 4, 7, 0, 0) + "px"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ReadDibInfo(c.dib)) << c.what;
    EXPECT_FALSE(DibToBmpFile(c.dib)) << c.what;
    TDIBClipboardFormat format;
    EXPECT_FALSE(format.ReadBlock(c.dib)) << c.what;
  }
}

TEST(DibHeaders, ABitmapDataFormatOffersDibThenPaletteThenBitmap) {
  TBitmapDataFormat bitmap(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < bitmap.CompatibleFormats().Count(); ++i)
    names.push_back(bitmap.CompatibleFormats().Formats(i).ClassType().name);
  // Compared by position, so a format added, dropped or moved fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"TDIBClipboardFormat", "TPaletteClipboardFormat", "TBitmapClipboardFormat"}));
  EXPECT_FALSE(bitmap.HasData());
  TMetaFileDataFormat metafile(nullptr);
  EXPECT_EQ(metafile.CompatibleFormats().Formats(0).ClassType().name, std::string("TEnhMetaFileClipboardFormat"));
}

}  // namespace
}  // namespace qym::dragdrop
