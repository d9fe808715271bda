// Memo lines against a window kept in memory that answers as the system's
// multi-line edit does; the same table runs under Wine against the real
// one.
#include <gtest/gtest.h>

#include "controls/unicode/uni_errors.h"
#include "memo_cases.h"

namespace qym::test {
namespace {

// A multi-line edit without word wrap: lines end at CR LF.
class FakeMemo : public IMemoView {
 public:
  explicit FakeMemo(std::u16string text) : text_(std::move(text)) {}

  int LineCount() override { return int(Starts().size()); }
  int LineIndex(int line) override {
    const std::vector<int> starts = Starts();
    return line >= 0 && line < int(starts.size()) ? starts[size_t(line)] : -1;
  }
  // Takes a character position, not a line number: the last start at or before it picks the line.
  // In "a\r\nbb" position 4 belongs to the line starting at 3, whose length is 5 - 3 = 2.
  int LineLength(int position) override {
    int start = 0;
    for (int s : Starts())
      if (s <= position) start = s;
    const size_t end = text_.find(u"\r\n", size_t(start));
    return int((end == std::u16string::npos ? text_.size() : end) - size_t(start));
  }
  // The line must exist: a LineIndex of -1 becomes a huge offset, and substr throws.
  std::u16string Line(int line, int length) override {
    return text_.substr(size_t(LineIndex(line)), size_t(length));
  }
  void SetSel(int start, int end) override {
    selStart_ = start;
    selEnd_ = end;
  }
  // The stored selection does not move with the new text, so set it again before the next
  // replacement.
  void ReplaceSel(std::u16string_view text) override {
    text_.replace(size_t(selStart_), size_t(selEnd_ - selStart_), text);
    ++changes;
  }
  std::u16string Text() override { return text_; }
  void SetText(std::u16string_view text) override {
    text_ = text;
    ++changes;
  }

  // Counts both ReplaceSel and SetText, so 0 means that nothing was written at all.
  int changes = 0;

 private:
  // There is at least one line: an empty text gives {0}, and "a\r\n" gives {0, 3}, with an empty
  // last line.
  std::vector<int> Starts() const {
    std::vector<int> starts{0};
    for (size_t p = text_.find(u"\r\n"); p != std::u16string::npos; p = text_.find(u"\r\n", p + 2))
      starts.push_back(int(p + 2));
    return starts;
  }

  std::u16string text_;
  int selStart_ = 0, selEnd_ = 0;
};

TEST(MemoLines, InsertPutDeleteGetAndCountFollowTheWindowsLines) {
  for (const MemoCase& c : MemoCases()) {
    SCOPED_TRACE(c.name);
    FakeMemo memo(c.before);
    TMemoLines lines(memo);
    EXPECT_EQ(RunMemoCase(lines, c), c.got);
    EXPECT_EQ(memo.Text(), c.after);
  }
}

TEST(MemoLines, SettingAnEqualTextAfterLineBreakAdjustmentLeavesTheWindowAlone) {
  FakeMemo memo(u"a\r\nb");
  TMemoLines lines(memo);
  lines.SetText(u"a\nb");
  lines.SetText(u"a\rb");
  lines.SetText(u"a\r\nb");
  // All three texts become "a\r\nb" once their breaks are adjusted, which the window already
  // holds.
  EXPECT_EQ(memo.changes, 0);
  lines.SetText(u"a\nc");
  EXPECT_EQ(memo.changes, 1);
  EXPECT_EQ(memo.Text(), u"a\r\nc");
  EXPECT_EQ(lines.Text(), u"a\r\nc");
}

TEST(MemoLines, ALineLongerThan65535CharactersCannotBeRead) {
  // The long line has one character more than the limit; the second window below holds exactly
  // 65535, which still reads.
  FakeMemo memo(u"a\r\n" + std::u16string(65536, u'x'));
  TMemoLines lines(memo);
  EXPECT_THROW(lines.Get(1), EOutOfResources);
  FakeMemo fits(std::u16string(65535, u'x'));
  TMemoLines fitting(fits);
  EXPECT_EQ(fitting.Get(0).size(), 65535u);
}

TEST(MemoLines, ClearEmptiesTheWindow) {
  FakeMemo memo(u"a\r\nb");
  TMemoLines lines(memo);
  lines.Clear();
  EXPECT_EQ(memo.Text(), u"");
  // The window itself still reports one line here; the lines object must not count that empty one.
  EXPECT_EQ(lines.Count(), 0);
}

}  // namespace
}  // namespace qym::test
