// A word-wrapped label too short for its text shows the words that fit
// followed by "...".
#include <gtest/gtest.h>

#include "controls/unicode/label_text.h"

namespace qym {
namespace {

// Wraps at `width` characters per line, breaking at blanks where it can;
// each line 10 high.
int WrappedHeight(std::u16string_view text, size_t width) {
  int lines = 0;
  while (!text.empty()) {
    ++lines;
    if (text.size() <= width) break;
    size_t cut = text.substr(0, width + 1).find_last_of(u' ');
    if (cut == std::u16string_view::npos || cut == 0) cut = width;
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  }
  return std::max(lines, 1) * 10;
}

TEST(LabelText, ThreeLinesInATwoLineLabelEndWithTheWordsThatFit) {
  const auto measure = [](std::u16string_view t) { return WrappedHeight(t, 10); };
  struct {
    const char16_t* text;
    int clientHeight;
    const char16_t* shown;
  } cases[] = {
      {u"alpha beta gamma delta epsilon", 20, u"alpha beta gamma..."},
      {u"alpha beta", 20, u"alpha beta"},                          // fits: unchanged
      {u"alpha beta gamma delta epsilon", 30, u"alpha beta gamma delta..."},
      {u"alpha beta gamma delta epsilon", 40, u"alpha beta gamma delta epsilon"},
      {u"abcdefghijklmnopqrstuvwxyz", 10, u"abcdefg..."},          // no blank: by characters
      {u"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 \U0001F600 and more words", 10, u"Gr\u00FC\u00DFe,..."},
      {u"", 20, u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortenWordWise(c.text, c.clientHeight, 10, measure), c.shown);
  }
}

TEST(LabelText, ALabelLowerThanOneLineStillShowsOneLine) {
  const auto measure = [](std::u16string_view t) { return WrappedHeight(t, 10); };
  // Height 4 is below one line of 10: one line's worth stays.
  EXPECT_EQ(ShortenWordWise(u"alpha beta gamma", 4, 10, measure), u"alpha...");
}

TEST(LabelText, ATextThatNeverFitsEndsEmpty) {
  const auto tall = [](std::u16string_view) { return 100; };
  EXPECT_EQ(ShortenWordWise(u"a b", 20, 10, tall), u"");
}

}  // namespace
}  // namespace qym
