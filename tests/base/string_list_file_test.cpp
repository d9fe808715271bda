// The list file: saving as UTF-16LE with a byte order mark and reading back
// with byte-order-mark detection, through files and streams.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/base_errors.h"
#include "base/native_path.h"
#include "base/streams.h"
#include "base/string_list.h"
#include "support/temp_folder.h"

namespace qym {
namespace {

using testing_support::TempFolder;
using V = std::vector<std::u16string>;

// Copies the list into a vector, so one comparison covers both count and order and a failure
// prints all items.
std::vector<std::u16string> Items(const TUniStringList& list) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// Binary mode keeps CR and LF as given, and the string's own length counts, so zero bytes are
// written too. The file is closed on return, before a test opens it again.
void WriteBytes(const std::u16string& name, const std::string& bytes) {
  std::ofstream out(NativePath(name), std::ios::binary);
  out << bytes;
}

std::string ReadBytes(const std::u16string& name) {
  std::ifstream in(NativePath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Comparing names instead of enum values makes a failed test print "utf8" and not a bare number.
std::string CharSetName(TUniStreamCharSet c) {
  switch (c) {
    case tcsAnsi: return "ansi";
    case tcsUtf16LE: return "utf16le";
    case tcsUtf16BE: return "utf16be";
    case tcsUtf8: return "utf8";
  }
  return "?";
}

// The expected character set is checked apart from the items, since cases such as a lone mark and
// an empty file give the same empty list.
struct LoadCase {
  const char* name;
  std::string bytes;
  TUniStreamCharSet charSet;
  V items;
};

class ListFileLoad : public testing::TestWithParam<LoadCase> {
 protected:
  TempFolder temp_;
};

TEST_P(ListFileLoad, FromFile) {
  const auto& c = GetParam();
  const auto name = temp_.File(u"list.txt");
  WriteBytes(name, c.bytes);
  TUniStringList list;
  // An item already in the list shows that loading replaces and does not append, which matters
  // most for the cases that expect no items.
  list.Add(u"replaced");
  list.LoadFromFile(name);
  EXPECT_EQ(Items(list), c.items);
  EXPECT_EQ(CharSetName(list.LastFileCharSet()), CharSetName(c.charSet));
}

// A stream is read from its position on; the mark is looked for there.
TEST_P(ListFileLoad, FromStreamPosition) {
  const auto& c = GetParam();
  TMemoryStream stream;
  // Four bytes in front of the mark make a loader that starts at offset 0 fail.
  stream.WriteBuffer("skip", 4);
  stream.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
  stream.SetPosition(4);
  EXPECT_EQ(CharSetName(DetectStreamCharSet(stream)), CharSetName(c.charSet));
  // Detection reads from the stream, so the position is set again and loading does not depend on
  // where detection left it.
  stream.SetPosition(4);
  TUniStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Items(list), c.items);
  // The stream is used up to its end even if the text stops earlier, as at a zero unit or an odd
  // last byte.
  EXPECT_EQ(stream.Position(), stream.Size());
}

// Bytes that contain zeros need an explicit length: the first case has a mark of 2 bytes and six
// units of 2, which makes 14. Literals are split after a hex escape where the next letter would be
// read as another hex digit. In the bad byte case C3 lacks its continuation byte, so it alone
// becomes U+FFFD and 41 is still read as "A".
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileLoad,
    testing::Values(
        LoadCase{"utf16le_mark", std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14), tcsUtf16LE, V{u"a", u"b"}},
        LoadCase{"utf16be_mark", std::string("\xFE\xFF\0a\0\r\0\n", 8), tcsUtf16BE, V{u"a"}},
        LoadCase{"utf8_mark", "\xEF\xBB\xBF" "\xC3\xA9t\xC3\xA9\r\n\xE2\x82\xAC", tcsUtf8, V{u"\u00E9t\u00E9", u"\u20AC"}},
        LoadCase{"utf8_four_byte", "\xEF\xBB\xBF" "\xF0\x9F\x98\x80", tcsUtf8, V{u"\U0001F600"}},
        // A bad byte no longer empties the text: it becomes U+FFFD.
        LoadCase{"utf8_bad_byte_kept", "\xEF\xBB\xBF" "a\xC3\x41\r\nb", tcsUtf8, V{u"a\uFFFDA", u"b"}},
        LoadCase{"no_mark_is_system_code_page", "\xC4pfel\n\x80", tcsAnsi, V{u"\u00C4pfel", u"\u20AC"}},
        LoadCase{"one_byte", "x", tcsAnsi, V{u"x"}},
        LoadCase{"empty_file", "", tcsAnsi, V{}},
        LoadCase{"mark_only", "\xFF\xFE", tcsUtf16LE, V{}},
        LoadCase{"odd_last_byte_ignored", "\xFF\xFE" "A", tcsUtf16LE, V{}},
        LoadCase{"odd_byte_after_a_unit", std::string("\xFF\xFE" "A\0B", 5), tcsUtf16LE, V{u"A"}},
        LoadCase{"zero_unit_ends_the_text", std::string("\xFF\xFE" "a\0\0\0b\0", 8), tcsUtf16LE, V{u"a"}},
        LoadCase{"two_byte_utf8_mark_prefix", "\xEF\xBB", tcsAnsi, V{u"\u00EF\u00BB"}},
        LoadCase{"lone_cr_and_lf_breaks", std::string("\xFF\xFE" "a\0\r\0b\0\n\0c\0", 12), tcsUtf16LE,
                 V{u"a", u"b", u"c"}},
        LoadCase{"empty_lines_kept", std::string("\xFF\xFE\r\0\n\0\r\0\n\0x\0", 12), tcsUtf16LE,
                 V{u"", u"", u"x"}},
        LoadCase{"surrogate_pair_le", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), tcsUtf16LE, V{u"\U0001F600"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The bytes are compared exactly, mark and line ends included, and the same items must come back
// on loading.
struct SaveCase {
  const char* name;
  V items;
  std::string bytes;
};

class ListFileSave : public testing::TestWithParam<SaveCase> {
 protected:
  TempFolder temp_;
};

TEST_P(ListFileSave, WritesMarkAndCrLfAfterEveryLine) {
  const auto& c = GetParam();
  const auto name = temp_.File(u"out.txt");
  TUniStringList list;
  for (const auto& s : c.items) list.Add(s);
  // The last line gets its CR LF too. That keeps a list with one empty line (6 bytes) apart from
  // an empty list (the 2 bytes of the mark).
  list.SaveToFile(name);
  EXPECT_EQ(ReadBytes(name), c.bytes);
  TUniStringList back;
  back.LoadFromFile(name);
  EXPECT_EQ(Items(back), c.items);
  EXPECT_EQ(back.LastFileCharSet(), tcsUtf16LE);
}

// U+1F600 is stored as the surrogates D83D and DE00, low byte first, so its file has 2 + 4 + 4 =
// 10 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFileSave,
    testing::Values(SaveCase{"two_lines", V{u"a", u"b"}, std::string("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14)},
                    SaveCase{"empty_list", V{}, "\xFF\xFE"},
                    SaveCase{"one_empty_line", V{u""}, std::string("\xFF\xFE\r\0\n\0", 6)},
                    SaveCase{"non_bmp", V{u"\U0001F600"}, std::string("\xFF\xFE\x3D\xD8\x00\xDE\r\0\n\0", 10)},
                    SaveCase{"non_ascii", V{u"\u00C4\u20AC"}, std::string("\xFF\xFE\xC4\0\xAC\x20\r\0\n\0", 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListStream, SaveWithoutMarkAndLoadWithoutLooking) {
  TUniStringList list;
  list.Add(u"\u00FF\u00FE");  // would read as a mark if it were looked for
  TMemoryStream stream;
  // No mark is written, so the first unit U+00FF stands at offset 0 as FF 00.
  list.SaveToStreamBOM(stream, false);
  EXPECT_EQ(stream.View(), std::string("\xFF\0\xFE\0\r\0\n\0", 8));
  stream.SetPosition(0);
  TUniStringList back;
  // With looking turned off, the bytes are taken as UTF-16LE. Bytes without a mark would otherwise
  // count as code page text.
  back.LoadFromStreamBOM(stream, false);
  EXPECT_EQ(Items(back), (V{u"\u00FF\u00FE"}));
}

// A whole text file's bytes: the mark decides, else well-formed UTF-8 is
// UTF-8 and anything else the system code page (1252 natively).
TEST(TextFileBytes, AreDecodedByTheirMarkThenAsUtf8ThenInTheCodePage) {
  // In the 8-bit case E9 opens a three-byte UTF-8 sequence but a space follows, so the text is not
  // well formed and the code page is used. Plain ASCII reads the same either way.
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-16LE with its mark", std::string("\xFF\xFE" "G\0\xFC\0\x1B\x4E", 8), u"G\u00FC\u4E1B"},
      {"UTF-16BE with its mark", std::string("\xFE\xFF\0G\0\xFC", 6), u"G\u00FC"},
      {"UTF-8 with its mark", "\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
      {"UTF-8 without a mark", "caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC", u"caf\u00E9 \u6771\u4EAC"},
      {"plain ASCII", "::btw::by the way\r\n", u"::btw::by the way\r\n"},
      {"8-bit text that is no UTF-8", "caf\xE9 na\xEFve", u"caf\u00E9 na\u00EFve"},
      {"nothing", "", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeTextFileBytes(c.bytes), c.text) << c.what;
}

TEST(ListStream, LoadFromStreamWithoutMarkIsSystemCodePage) {
  TMemoryStream stream;
  // E9 is é in code page 1252, and its Unicode number is E9 as well.
  stream.WriteBuffer("\xE9", 1);
  stream.SetPosition(0);
  TUniStringList list;
  list.LoadFromStream(stream);
  EXPECT_EQ(Items(list), (V{u"\u00E9"}));
}

class ListFileErrors : public testing::Test {
 protected:
  TempFolder temp_;
};

TEST_F(ListFileErrors, AMissingFileLeavesTheListAsItWas) {
  TUniStringList list;
  list.Add(u"keep");
  // The file must be opened before the list is cleared, or a wrong name would cost the user the
  // items.
  EXPECT_THROW(list.LoadFromFile(temp_.File(u"missing.txt")), EFOpenError);
  EXPECT_EQ(Items(list), (V{u"keep"}));
}

TEST_F(ListFileErrors, SavingIntoAMissingFolderRaises) {
  TUniStringList list;
  list.Add(u"x");
  EXPECT_THROW(list.SaveToFile(temp_.File(u"no\\such\\out.txt")), EFCreateError);
}

TEST_F(ListFileErrors, LoadingAFileAnotherHoldsForWritingFails) {
  const auto name = temp_.File(u"held.txt");
  // The writer stays open during the load, so the list must refuse a file that may be half
  // written.
  TUniFileStream writer(name, fmCreate);
  TUniStringList list;
  EXPECT_THROW(list.LoadFromFile(name), EFOpenError);
}

#ifdef __linux__
TEST(ListFileOnAFullDisk, SaveRaises) {
  TUniStringList list;
  list.Add(u"x");
  // The device opens without trouble and refuses the data, so the error is a write error and not a
  // creation error.
  EXPECT_THROW(list.SaveToFile(u"\\dev\\full"), EWriteError);
}
#endif

}  // namespace
}  // namespace qym
