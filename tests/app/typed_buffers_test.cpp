// Typed-text buffers: finding, adding, clearing and pruning records, and
// clipboard text pasted into a buffer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/typed_buffers.h"
#include "base/text_convert.h"

namespace qym {
namespace {

TEST(TypedBuffers, RecordsAreFoundByTheirWindowAndStartEmpty) {
  TTypedBuffers buffers;
  AutoWordRec* a = buffers.AddBuffer(0x10, 0, u"notepad.exe");
  // The pointer a is taken before this second add and compared again below, so adding a record
  // must not move the ones already there.
  AutoWordRec* b = buffers.AddBuffer(0x20, 7, u"winword.exe");
  a->Text = u"typed";
  a->CaretPos = 5;
  EXPECT_EQ(buffers.FindBuffer(0x10), a);
  EXPECT_EQ(buffers.FindBuffer(0x20), b);
  EXPECT_EQ(buffers.FindBuffer(0x30), nullptr);
  EXPECT_EQ(b->Handle2, 7u);
  EXPECT_EQ(b->AppName, u"winword.exe");
  EXPECT_TRUE(b->Text.empty());
  EXPECT_EQ(b->CaretPos + b->SelStart + b->SelLength + b->LearnStart, 0);
  EXPECT_FALSE(b->Edited);
  EXPECT_EQ(buffers.FindBuffer(0x10)->Text, u"typed") << "a new record leaves the others where they are";
}

TEST(TypedBuffers, ClearKeepsTheSentenceStartAndTheEditedFlag) {
  AutoWordRec rec;
  rec.Text = u"hello world";
  rec.CaretPos = 11;
  rec.SelStart = 6;
  rec.SelLength = 5;
  rec.LearnStart = 7;
  rec.Edited = true;
  TTypedBuffers::ClearBuffer(&rec);
  // A null record is accepted and ignored; the call passes by not crashing.
  TTypedBuffers::ClearBuffer(nullptr);
  EXPECT_TRUE(rec.Text.empty());
  EXPECT_EQ(rec.CaretPos + rec.SelStart + rec.SelLength, 0);
  // The 7 stays although the text is now empty, so after a clear LearnStart can lie beyond the end
  // of Text.
  EXPECT_EQ(rec.LearnStart, 7);
  EXPECT_TRUE(rec.Edited);
}

TEST(TypedBuffers, TextBeforeTheCaret) {
  AutoWordRec rec;
  rec.Text = u"abcdef";
  rec.CaretPos = 2;
  EXPECT_EQ(TTypedBuffers::GetTextBeforeCaret(&rec), u"ab");
  rec.CaretPos = 99;
  // A caret beyond the end counts as the end: 99 in a text of six characters gives all six.
  EXPECT_EQ(TTypedBuffers::GetTextBeforeCaret(&rec), u"abcdef");
  EXPECT_EQ(TTypedBuffers::GetTextBeforeCaret(nullptr), u"");
}

TEST(TypedBuffers, PruningDropsClosedWindowsAndKeepsTheOrder) {
  TTypedBuffers buffers;
  for (WindowHandle h : {1, 2, 3, 4, 5}) buffers.AddBuffer(h, 0, u"");
  const std::set<WindowHandle> open{1, 3, 5};
  // The callback answers whether a window is still open: true keeps its record, false removes it.
  buffers.PruneBuffers([&](WindowHandle h) { return open.count(h) != 0; });
  ASSERT_EQ(buffers.Count(), 3u);
  EXPECT_EQ(buffers.At(0).Handle, 1u);
  EXPECT_EQ(buffers.At(1).Handle, 3u);
  EXPECT_EQ(buffers.At(2).Handle, 5u);
  // A new window with a pruned handle starts with an empty buffer.
  buffers.At(0).Text = u"old";
  buffers.PruneBuffers([](WindowHandle h) { return h != 1; });
  EXPECT_EQ(buffers.FindBuffer(1), nullptr);
  EXPECT_TRUE(buffers.AddBuffer(1, 0, u"")->Text.empty());
}

struct PasteRow {
  const char* name;
  std::u16string text;
  int32_t caret, selStart, selLength;
  std::u16string clipboard;
  std::u16string expectedText;
  int32_t expectedCaret;
};

class PasteTest : public ::testing::TestWithParam<PasteRow> {};

TEST_P(PasteTest, InsertsAtTheCaret) {
  const PasteRow& row = GetParam();
  AutoWordRec rec;
  rec.Text = row.text;
  rec.CaretPos = row.caret;
  rec.SelStart = row.selStart;
  rec.SelLength = row.selLength;
  // A selection is removed first and the insertion goes to its start, wherever the caret stood.
  // For "abcdef" with the caret at 6 and "bc" selected, the caret goes to 1, X is inserted there
  // and the caret ends at 2.
  TTypedBuffers::PasteIntoBuffer(rec, row.clipboard);
  EXPECT_EQ(rec.Text, row.expectedText);
  EXPECT_EQ(rec.CaretPos, row.expectedCaret);
  EXPECT_EQ(rec.SelLength, 0);
  // Edited is set even by a paste at the very end or by an empty clipboard.
  EXPECT_TRUE(rec.Edited);
}

const PasteRow kPasteRows[] = {
    // Two letters separated by CR LF into a two-letter buffer, caret after
    // its first letter: the caret ends before the old second letter.
    {"LineBreakBecomesCarriageReturn", u"xy", 1, 0, 0, u"a\r\nb", u"xa\rby", 4},
    {"AtTheEnd", u"so ", 3, 0, 0, u"btw", u"so btw", 6},
    {"IntoAnEmptyBuffer", u"", 0, 0, 0, u"abc", u"abc", 3},
    {"LoneLineFeedAndCarriageReturnStay", u"", 0, 0, 0, u"a\nb\rc\r\n", u"a\nb\rc\r", 6},
    // The selection is replaced, as the target program does.
    {"ReplacesTheSelection", u"hello world", 11, 6, 5, u"there", u"hello there", 11},
    {"SelectionBeforeTheCaret", u"abcdef", 6, 1, 2, u"X", u"aXdef", 2},
    {"EmptyClipboardRemovesTheSelection", u"abcdef", 3, 1, 2, u"", u"adef", 1},
};

// The name field becomes part of the test's name, so googletest needs it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PasteTest, ::testing::ValuesIn(kPasteRows),
                         [](const ::testing::TestParamInfo<PasteRow>& info) { return std::string(info.param.name); });

TEST(TypedBuffers, AHugePasteKeepsOnlyTheEndOfTheBuffer) {
  AutoWordRec rec;
  rec.Text = u"head tail";
  rec.CaretPos = 5;
  rec.LearnStart = 3;
  std::u16string huge(100000, u'x');
  huge += u"end ";
  TTypedBuffers::PasteIntoBuffer(rec, huge);
  ASSERT_EQ(rec.Text.size(), size_t(kMaxPastedBufferLength));
  // The text is cut at its front: "head " and most of the x go, while the end of the paste and the
  // "tail" behind the caret stay. The caret therefore stands four characters before the end.
  EXPECT_EQ(rec.Text.substr(rec.Text.size() - 8), u"end tail");
  EXPECT_EQ(rec.CaretPos, int32_t(rec.Text.size()) - 4);
  EXPECT_EQ(rec.Text.substr(0, size_t(rec.CaretPos)).substr(size_t(rec.CaretPos) - 4), u"end ");
  // The old start 3 lies in the part cut off, so it is raised to 1, the lowest value of this
  // position counted from one.
  EXPECT_EQ(rec.LearnStart, 1);
}

TEST(TypedBuffers, APasteThatFitsKeepsEverything) {
  AutoWordRec rec;
  rec.Text = std::u16string(1000, u'a');
  rec.CaretPos = 1000;
  // 1000 and 24 characters make 1024, which still fits: nothing is cut from the front.
  TTypedBuffers::PasteIntoBuffer(rec, std::u16string(24, u'b'));
  EXPECT_EQ(rec.Text.size(), 1024u);
  EXPECT_EQ(rec.CaretPos, 1024);
}

TEST(TypedBuffers, CutBeforeTheCaretLeavesTheCaretAtTheStart) {
  struct Row {
    std::u16string text;
    int32_t caret, learnStart;
    std::u16string left;
    int32_t learnAfter;
  };
  const Row rows[] = {
      {u"one. two.", 9, 6, u"", 1},
      {u"one. two. three", 9, 6, u" three", 1},
      {u"first part. second part.", 12, 30, u"second part.", 18},
  };
  for (const Row& r : rows) {
    AutoWordRec rec;
    rec.Text = r.text;
    rec.CaretPos = r.caret;
    rec.SelStart = 2;
    rec.SelLength = 1;
    rec.LearnStart = r.learnStart;
    // The cut removes as many characters as CaretPos says, drops the selection and lowers
    // LearnStart by the same number, but not below 1. In the first row 6 - 9 becomes 1; in the
    // last, 30 - 12 gives 18.
    rec.CutBeforeCaret();
    EXPECT_EQ(rec.Text, r.left);
    EXPECT_EQ(rec.CaretPos, 0) << WideStringToUTF8(r.text);
    EXPECT_EQ(rec.SelStart + rec.SelLength, 0);
    EXPECT_EQ(rec.LearnStart, r.learnAfter);
  }
}

}  // namespace
}  // namespace qym
