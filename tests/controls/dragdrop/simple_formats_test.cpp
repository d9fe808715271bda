/*
 * Feeds byte blocks to the simple clipboard formats and compares the values they read and the
 * blocks they write. ReadBlock and WriteBlock work on whole strings, so zeros, odd lengths and
 * missing terminators can be spelled out byte by byte, while WriteData fills a buffer of a size
 * the caller names. Two small classes give the abstract string-list and wide-text bases a format
 * id so that they can be tested directly. The last tests pass such formats to a feedback data
 * format through Assign and AssignTo, and check which values survive Clear and which calls raise
 * OnChanging.
 */
#include "controls/dragdrop/simple_formats.h"
#include "controls/dragdrop/drag_effects.h"

#include <gtest/gtest.h>

#include <string>

namespace qym::dragdrop {
namespace {

using namespace std::string_literals;

// Copies the units in memory order, two bytes each, and adds no terminator. Zeros inside the view
// are kept because its length is used.
std::string Bytes(std::u16string_view s) { return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2); }

// Adds only a format id, so reading and writing lines is the base class's work.
class TCsvFormat : public TCustomStringListClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  QYM_REGISTERED_FORMAT_ID("CSV")
};
QYM_DEFINE_CLIPBOARD_FORMAT(TCsvFormat, TCustomStringListClipboardFormat)

class TWideFormat : public TCustomWideTextClipboardFormat {
  QYM_CLIPBOARD_FORMAT_CLASS()
 public:
  uint16_t GetClipboardFormat() override { return kCfUnicodeText; }
};
QYM_DEFINE_CLIPBOARD_FORMAT(TWideFormat, TCustomWideTextClipboardFormat)

TEST(SimpleFormats, TextBlocksReadUpToTheirFirstZero) {
  struct Case {
    std::string block;
    std::string text;
  } cases[] = {
      {"abc\0def"s, "abc"},
      {"abc"s, "abc"},
      {"abc\0"s, "abc"},
      {"\0abc"s, ""},
      {"\xE4\xF6\xFC"s, "\xE4\xF6\xFC"},
  };
  for (const Case& c : cases) {
    TTextClipboardFormat text;
    // A block that starts with a zero still reads successfully and gives an empty text, unlike the
    // block of no bytes below.
    EXPECT_TRUE(text.ReadBlock(c.block));
    EXPECT_EQ(text.Text(), c.text);
  }
  // An empty block is no data.
  TTextClipboardFormat text;
  EXPECT_FALSE(text.ReadBlock(""));
}

TEST(SimpleFormats, TextBlocksAreWrittenWithOneTerminatingZero) {
  TTextClipboardFormat text;
  EXPECT_FALSE(text.WriteBlock()) << "no text, no block";
  text.SetText("abc");
  EXPECT_EQ(text.WriteBlock(), "abc\0"s);
  // A text that already ends in a zero doesn't get a second one.
  text.SetText("abc\0"s);
  EXPECT_EQ(text.WriteBlock(), "abc\0"s);
  // The writer refuses a block larger than the text and its zero.
  text.SetText("abc");
  uint8_t buffer[8] = {};
  // "abc" and its zero make 4 bytes, so 5 can't be filled. A smaller size is allowed and cuts the
  // block: 2 bytes get "ab" with no terminator.
  EXPECT_FALSE(text.WriteData(buffer, 5));
  EXPECT_TRUE(text.WriteData(buffer, 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ab");
}

TEST(SimpleFormats, WideTextKeepsOrCutsAtZerosAsItsFormatSays) {
  const std::string block = Bytes(u"ab\0cd"s);
  TWideFormat whole;
  ASSERT_TRUE(whole.ReadBlock(block));
  EXPECT_EQ(whole.Text(), u"ab\0cd"s) << "10 bytes read as 5 units, zeros and all";
  TWideFormat cut;
  // Trimming is off unless set, as the read before shows. It cuts the text at the first zero unit.
  cut.SetTrimZero(true);
  ASSERT_TRUE(cut.ReadBlock(block));
  EXPECT_EQ(cut.Text(), u"ab");
  // An odd byte at the end is no unit.
  ASSERT_TRUE(whole.ReadBlock(Bytes(u"xy") + "z"));
  EXPECT_EQ(whole.Text(), u"xy");
  // The last character lies beyond 16 bits and takes two units, so the block has 6 units and a
  // zero unit, 14 bytes.
  whole.SetText(u"\u00E9t\u00E9 \U0001F600");
  EXPECT_EQ(whole.WriteBlock(), Bytes(u"\u00E9t\u00E9 \U0001F600"s) + "\0\0"s);
}

TEST(SimpleFormats, LineListsReadUpToTheirZeroAndWriteCrLf) {
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::string> lines;
  } cases[] = {
      {"terminated", "a,b\r\nc,d\r\n\0"s, {"a,b", "c,d"}},
      {"without a closing zero the last character stays", "a,b\r\nc,d"s, {"a,b", "c,d"}},
      {"bare line feeds and a last line without break", "x\ny\rz\0junk"s, {"x", "y", "z"}},
      {"one character", "q"s, {"q"}},
  };
  for (const Case& c : cases) {
    TCsvFormat csv;
    ASSERT_TRUE(csv.ReadBlock(c.block)) << c.what;
    // CR LF, a lone LF and a lone CR each end one line. A break at the very end adds no empty line
    // after it.
    EXPECT_EQ(csv.Lines(), c.lines) << c.what;
  }
  TCsvFormat csv;
  csv.Lines() = {"a,b", "c"};
  // Each line gets its CR LF, the last one too, and a single zero closes the block.
  EXPECT_EQ(csv.WriteBlock(), "a,b\r\nc\r\n\0"s);
}

TEST(SimpleFormats, DWordBlocks) {
  TPerformedDropEffectClipboardFormat performed;
  EXPECT_TRUE(performed.ReadBlock("\x02\0\0\0\xFF\xFF\xFF\xFF"s)) << "8 bytes are read from their first four";
  EXPECT_EQ(performed.Value(), 2u);
  // Longer blocks are accepted but three bytes can't make a value.
  EXPECT_FALSE(performed.ReadBlock("\x01\0\0"s));
  performed.SetValue(0x01020304);
  // The value is stored low byte first, so 0x01020304 becomes 04 03 02 01.
  EXPECT_EQ(performed.WriteBlock(), "\x04\x03\x02\x01"s);
  uint8_t eight[8] = {};
  // Reading puts up with 8 bytes, but writing refuses a size above the four it has.
  EXPECT_FALSE(performed.WriteData(eight, 8));
  // A value of 0 is data all the same.
  performed.Clear();
  EXPECT_TRUE(performed.HasData());
  EXPECT_EQ(performed.WriteBlock(), "\0\0\0\0"s);
  TInShellDragLoopClipboardFormat loop;
  loop.SetInShellDragLoop(true);
  EXPECT_EQ(loop.Value(), 1u);
}

TEST(SimpleFormats, ClassIdBlocksAreSixteenBytesExactly) {
  TTargetCLSIDClipboardFormat clsid;
  EXPECT_FALSE(clsid.HasData());
  // One byte too few and one too many are both refused, unlike the 4-byte values, which ignore
  // what follows them.
  EXPECT_FALSE(clsid.ReadBlock(std::string(15, '\x11')));
  EXPECT_FALSE(clsid.ReadBlock(std::string(17, '\x11')));
  EXPECT_TRUE(clsid.ReadBlock(std::string(16, '\x11')));
  EXPECT_TRUE(clsid.HasData());
  EXPECT_EQ(clsid.WriteBlock(), std::string(16, '\x11'));
}

TEST(SimpleFormats, FeedbackTradesWithItsFormatsAndKeepsThePasteResult) {
  TFeedbackDataFormat feedback(nullptr);
  EXPECT_FALSE(feedback.HasData());
  TPasteSucceededClipboardFormat paste;
  paste.SetValue(kDropEffectMove);
  ASSERT_TRUE(feedback.Assign(paste));
  TInShellDragLoopClipboardFormat loop;
  loop.SetValue(1);
  ASSERT_TRUE(feedback.Assign(loop));
  EXPECT_TRUE(feedback.InShellDragLoop());
  EXPECT_TRUE(feedback.GotInShellDragLoop());
  TTargetCLSIDClipboardFormat clsid;
  clsid.ReadBlock(std::string(16, '\x07'));
  ASSERT_TRUE(feedback.Assign(clsid));
  // Clear forgets that a drag-loop value was received, but keeps the paste result and the target's
  // class id. Code that reuses the object can't take HasData to be false after Clear.
  feedback.Clear();
  EXPECT_TRUE(feedback.HasData()) << "the paste result outlives Clear";
  EXPECT_EQ(feedback.PasteSucceeded(), int32_t(kDropEffectMove));
  EXPECT_FALSE(feedback.GotInShellDragLoop());
  EXPECT_EQ(feedback.TargetCLSID()[0], 7);
  // Setting the drag-loop state is no received value.
  feedback.SetInShellDragLoop(true);
  // GotInShellDragLoop tells a value that came in through Assign from one set by the program.
  EXPECT_FALSE(feedback.GotInShellDragLoop());
  feedback.SetPreferredDropEffect(int32_t(kDropEffectCopy));
  TPreferredDropEffectClipboardFormat preferred;
  ASSERT_TRUE(feedback.AssignTo(preferred));
  EXPECT_EQ(preferred.WriteBlock(), "\x01\0\0\0"s);
  TTextClipboardFormat other;
  // A format the feedback has no use for is turned down with false.
  EXPECT_FALSE(feedback.Assign(other));
}

TEST(SimpleFormats, EveryChangeOfTheFeedbackIsAnnounced) {
  TFeedbackDataFormat feedback(nullptr);
  int changes = 0;
  feedback.OnChanging = [&](TCustomDataFormat&) { ++changes; };
  feedback.SetPerformedDropEffect(-1);
  feedback.SetPreferredDropEffect(1);
  feedback.SetInShellDragLoop(true);
  feedback.Clear();
  // Three setters and Clear make four calls. Clear counts once although it resets several values.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(feedback.PerformedDropEffect(), 0);
}

}  // namespace
}  // namespace qym::dragdrop
