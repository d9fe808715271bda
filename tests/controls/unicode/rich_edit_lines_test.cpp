// The rich edit's lines and positions against a window kept in memory that
// answers as the system's rich edit does (a break is one CR, lines wrap at
// blanks); the same tables run under Wine against the real one.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/streams.h"
#include "base/wide_strings.h"
#include "controls/unicode/rich_edit_lines.h"
#include "controls/unicode/uni_errors.h"
#include "rich_edit_cases.h"

namespace qym::test {
namespace {

// Stores each break as one CR. SetText and ReplaceSel convert incoming breaks to that form and
// Text converts them back to CR LF, while the line and selection methods use positions in the
// stored text. So "a\r\nb" has length 3 here, and "b" is at 2.
class FakeRichEdit : public IRichEditView {
 public:
  // `wrap`: characters per line on the screen (0: no wrapping).
  explicit FakeRichEdit(std::u16string_view text, int wrap = 0) : wrap_(wrap) {
    SetText(text);
    // The SetText above counted as a change; tests must start from 0.
    changes = 0;
  }

  int LineCount() override { return int(Spans().size()); }
  int LineIndex(int line) override {
    const auto lines = Spans();
    return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].start : -1;
  }
  int LineLength(int position) override { return Spans()[size_t(LineFromChar(position))].length; }
  int LineFromChar(int position) override {
    const auto lines = Spans();
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].start <= position) found = int(i);
    return found;
  }
  std::u16string Line(int line, int length) override { return text_.substr(size_t(LineIndex(line)), size_t(length)); }
  // Both ends are kept inside the text, and an end before the start gives an empty selection at
  // the start.
  void SetSel(int start, int end) override {
    selStart_ = std::clamp(start, 0, int(text_.size()));
    selEnd_ = std::clamp(end, selStart_, int(text_.size()));
  }
  void GetSel(int& start, int& end) override {
    start = selStart_;
    end = selEnd_;
  }
  void ReplaceSel(std::u16string_view text) override {
    std::u16string taken = WideAdjustLineBreaks(text, lbsCR);
    // A window full takes only what fits.
    if (limit > 0) taken.resize(std::min(taken.size(), size_t(std::max(0, limit - int(text_.size())))));
    text_.replace(size_t(selStart_), size_t(selEnd_ - selStart_), taken);
    if (selectionNotices) ++selectionNoticesSent;
    // The caret lands behind what was really taken, not what was asked for, so GetSel reveals an
    // insertion that was cut short.
    selStart_ = selEnd_ = selStart_ + int(taken.size());
  }
  std::u16string Text() override { return WideAdjustLineBreaks(text_, lbsCRLF); }
  void SetText(std::u16string_view text) override {
    text_ = WideAdjustLineBreaks(text, lbsCR);
    if (changeNotices) ++changes;
  }
  void SetChangeNotices(bool on) override { changeNotices = on; }
  void SetSelectionNotices(bool on) override { selectionNotices = on; }
  bool PlainText() override { return plainText; }
  std::string RichText() override { return "{\\rtf1 " + std::string(text_.begin(), text_.end()) + "}"; }
  // Only remembers what was loaded; the window's text stays as it was.
  void SetRichText(const std::string& rtf) override { richLoaded = rtf; }

  // The most characters the text may hold, each break counting one; 0 means no limit.
  int limit = 0;
  int changes = 0, selectionNoticesSent = 0;
  bool changeNotices = true, selectionNotices = true, plainText = false;
  std::string richLoaded;

 private:
  struct Span {
    int start, length;
  };
  // Splits the text at each CR and wraps longer paragraphs. With wrap_ 8, "one two three four"
  // gives spans {0, 8}, {8, 6} and {14, 4}. The blank at a wrap belongs to the line before it,
  // while a CR belongs to no span. An empty paragraph still gives one span of length 0, because
  // the loop body runs before its condition is tested.
  std::vector<Span> Spans() const {
    std::vector<Span> lines;
    size_t p = 0;
    for (;;) {
      // With no further CR, find gives npos, and min turns that into the end of the text.
      const size_t end = std::min(text_.find(u'\r', p), text_.size());
      // A paragraph's lines: as much as fits, up to and with the last blank.
      do {
        size_t lineEnd = end;
        if (wrap_ > 0 && end - p > size_t(wrap_)) {
          const size_t blank = text_.rfind(u' ', p + size_t(wrap_) - 1);
          // The backward search may find a blank before p, in an earlier line; that one does not
          // count, and the line is cut after wrap_ characters.
          lineEnd = blank != std::u16string::npos && blank >= p ? blank + 1 : p + size_t(wrap_);
        }
        lines.push_back({int(p), int(lineEnd - p)});
        p = lineEnd;
      } while (p < end);
      // Tested before stepping over the CR, so a text ending in a break takes one more round and
      // gets its empty last line.
      if (end == text_.size()) break;
      p = end + 1;
    }
    return lines;
  }

  std::u16string text_;
  int wrap_;
  int selStart_ = 0, selEnd_ = 0;
};

TEST(RichEditPositions, BreaksCountTwoForTheProgramAndOneForTheWindow) {
  for (const RichPositionCase& c : RichPositionCases()) {
    SCOPED_TRACE(c.name);
    FakeRichEdit edit(c.text);
    EXPECT_EQ(RichToCrLfPosition(edit, c.rich, false), c.crLf);
    EXPECT_EQ(CrLfToRichPosition(edit, c.crLf), c.rich);
  }
}

TEST(RichEditPositions, APositionInsideABreakIsTheBreaks) {
  FakeRichEdit edit(u"a\r\nb");
  // In CR LF counting, 2 lies between CR and LF and falls back to the break's own position, 1. A
  // negative position comes back unchanged.
  EXPECT_EQ(CrLfToRichPosition(edit, 2), 1);
  EXPECT_EQ(CrLfToRichPosition(edit, -3), -3);
}

TEST(RichEditPositions, WithWordWrapOnlyRealBreaksCount) {
  // "one two " / "three " / "four" and a break, then "b".
  FakeRichEdit edit(u"one two three four\r\nb", 8);
  ASSERT_EQ(edit.LineCount(), 4);
  // The wraps at 8 and 14 add nothing, so 16 stays 16. The real break sits at 18, so only
  // positions after it differ by one: 19 becomes 20.
  const std::pair<int, int> cases[] = {{0, 0}, {10, 10}, {16, 16}, {18, 18}, {19, 20}, {20, 21}};
  for (const auto& [rich, crLf] : cases) {
    EXPECT_EQ(RichToCrLfPosition(edit, rich, true), crLf) << rich;
    EXPECT_EQ(CrLfToRichPosition(edit, crLf), rich) << crLf;
  }
}

TEST(RichEditPositions, TheSelectionIsCountedWithCrLfBreaks) {
  FakeRichEdit edit(u"a\r\nb");
  edit.SetSel(2, 3);  // "b"
  // The pair is start and length. "b" starts at 2 in the window but at 3 with CR LF breaks.
  EXPECT_EQ(RichSelection(edit, false), (TCrLfSelection{3, 1}));
  edit.SetSel(0, 3);  // "a", the break and "b"
  EXPECT_EQ(RichSelection(edit, false), (TCrLfSelection{0, 4}));
  SetRichSelStart(edit, 3);
  int start = 0, end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 2);  // before "b"
  EXPECT_EQ(end, 2);
  SetRichSelStart(edit, 0);
  // The length counts CR LF too: 4 characters from the start cover only 3 in the window.
  SetRichSelLength(edit, 4, false);
  edit.GetSel(start, end);
  EXPECT_EQ(end, 3);
}

TEST(RichEditLines, AnInsertedLineIsOneParagraphBreak) {
  for (const RichInsertCase& c : RichInsertCases()) {
    SCOPED_TRACE(c.name);
    FakeRichEdit edit(c.before);
    TRichEditLines lines(edit);
    lines.Insert(c.index, c.line);
    EXPECT_EQ(edit.Text(), c.after);
  }
}

TEST(RichEditLines, ALineTheWindowDoesNotTakeWholeIsAnError) {
  FakeRichEdit edit(u"abc");
  edit.limit = 5;
  TRichEditLines lines(edit);
  // The limit leaves room for two characters, so the line is cut. That fills the window, and the
  // "x" below finds no room at all.
  EXPECT_THROW(lines.Insert(0, u"long line"), EOutOfResources);
  try {
    lines.Insert(0, u"x");
    FAIL() << "the window was full";
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "RichEdit line insertion error");
  }
}

TEST(RichEditLines, TextIsTheLinesAndSettingItSendsNoChangeNotice) {
  FakeRichEdit edit(u"");
  TRichEditLines lines(edit);
  lines.SetText(u"a\nb\rc");
  EXPECT_EQ(edit.changes, 0);
  // Notices must be switched on again after the silent change, or later edits would go unreported.
  EXPECT_TRUE(edit.changeNotices);
  EXPECT_EQ(edit.Text(), u"a\r\nb\r\nc");
  // The lines object ends every line with a break, the last one included; the window's own text
  // has none there.
  EXPECT_EQ(lines.Text(), u"a\r\nb\r\nc\r\n");
  // Adding lines moves the selection without selection notices.
  TUniStringList more;
  more.Add(u"d");
  more.Add(u"e");
  lines.AddStrings(more);
  EXPECT_EQ(edit.selectionNoticesSent, 0);
  EXPECT_TRUE(edit.selectionNotices);
  EXPECT_EQ(lines.Count(), 5);
  lines.Insert(0, u"f");
  // Exactly one notice means that the line and its break went in with a single replacement.
  EXPECT_EQ(edit.selectionNoticesSent, 1);
}

TEST(RichEditLines, FilesHoldPlainUtf16TextOrRichText) {
  FakeRichEdit edit(u"Gr\u00FC\u00DFe\r\n\U0001F600");
  TRichEditLines lines(edit);
  TMemoryStream rich;
  lines.SaveToStream(rich);
  EXPECT_EQ(std::string(rich.View()).substr(0, 6), "{\\rtf1");
  rich.SetPosition(0);
  lines.LoadFromStream(rich);
  EXPECT_EQ(edit.richLoaded, std::string(rich.View()));
  edit.plainText = true;
  TMemoryStream plain;
  lines.SaveToStream(plain);
  // Plain text starts with the byte order mark U+FEFF and has a break after the last line.
  const std::u16string expected = u"\uFEFFGr\u00FC\u00DFe\r\n\U0001F600\r\n";
  EXPECT_EQ(std::string(plain.View()), std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
  plain.SetPosition(0);
  lines.SetText(u"");
  lines.LoadFromStream(plain);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Get(1), u"\U0001F600");
  // Without its first character, the byte order mark, the expected file text is what the lines
  // give back.
  EXPECT_EQ(lines.Text(), expected.substr(1));
}

}  // namespace
}  // namespace qym::test
