// The text routines of auto-learn: splitting into words, trimming, numbers
// and the dictionary's order.
#include <gtest/gtest.h>

#include "base/text_convert.h"
#include "learn/learn_text.h"

namespace qym::learn {
namespace {

// Checks the text functions by direct calls on short literals, without an engine. Most tests use
// the default delimiters; one replaces the sentence delimiters to see which word delimiters follow
// from them. Split words are turned into UTF-8 by a small helper so that they can be compared with
// plain strings and read in a failure message.
std::vector<std::string> Utf8(const TWordsArW& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(WideStringToUTF8(w));
  return out;
}

TEST(LearnText, SplitWordsGivesTheWordsLastFirstEachWithItsDelimiter) {
  struct Row {
    const char16_t* text;
    std::vector<std::string> words;
  } rows[] = {
      {u"one two three. ", {" ", "three.", "two ", "one "}},
      {u"one two ", {"two ", "one "}},
      // An unfinished last word never reached the engine.
      {u"one two thr", {"two ", "one "}},
      {u"Hello.", {"Hello."}},
      {u"word", {"word"}},
      {u"a  b ", {"b ", " ", "a "}},
      {u"", {}},
  };
  const TLearnDelimiters d;
  // In the first row the full stop already ends "three.", so the blank after it becomes a word of
  // its own. The unfinished "thr" is dropped, yet "word" is kept when it is the whole text.
  for (const Row& r : rows) EXPECT_EQ(Utf8(SplitWords(r.text, d)), r.words) << WideStringToUTF8(r.text);
}

TEST(LearnText, TrimmingStrippingAndLineBreaks) {
  const TLearnDelimiters d;
  EXPECT_EQ(TrimWordEnd(u"word. \t ", d), u"word");
  EXPECT_EQ(TrimWordEnd(u"a b;", d), u"a b");
  // Stripping reaches delimiters inside the text too, while trimming above leaves the blank in "a
  // b".
  EXPECT_EQ(StripDelimiters(u"a.b c!", d), u"abc");
  EXPECT_EQ(BreaksToBlanks(u"a\r\nb\rc\nd"), u"a b c d");
}

TEST(LearnText, SentenceDelimitersComeFromTheSettingAndTheBlankIsAlwaysAWordDelimiter) {
  TLearnDelimiters d;
  d.SetSentenceDelimiters(u".\u3002");
  // The blank is put in front although the setting lacks it, and "!" stops being a delimiter.
  EXPECT_EQ(d.WordDelimiters(), u" .\u3002");
  EXPECT_TRUE(d.IsSentenceDelimiter(u'\u3002'));
  EXPECT_TRUE(d.IsWordDelimiter(u' '));
  EXPECT_FALSE(d.IsWordDelimiter(u'!'));
}

TEST(LearnText, IntegersInThePlatformsSyntax) {
  struct Row {
    const char16_t* text;
    bool ok;
    int32_t value;
  } rows[] = {
      {u"12", true, 12},
      {u"-5", true, -5},
      {u"+7", true, 7},
      {u"  3", true, 3},
      {u"$1F", true, 31},
      {u"0x10", true, 16},
      {u"$FFFFFFFF", true, -1},
      {u"2147483647", true, 2147483647},
      {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},
      {u"12a", false, 0},
      {u"$", false, 0},
      {u"", false, 0},
      {u"1.5", false, 0},
  };
  for (const Row& r : rows) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(std::u16string_view(r.text), value), r.ok) << WideStringToUTF8(r.text);
    // A refused text promises no value. Eight hexadecimal digits may wrap to -1, but the decimal
    // 2147483648 is refused.
    if (r.ok) {
      EXPECT_EQ(value, r.value) << WideStringToUTF8(r.text);
    }
  }
}

TEST(LearnText, TwoDifferentWordsAreNeverEqualInTheDictionarysOrder) {
  EXPECT_EQ(CompareWords(u"word ", u"word "), 0);
  EXPECT_NE(CompareWords(u"word ", u"word."), 0);
  EXPECT_NE(CompareWords(u"Word ", u"word "), 0);
  EXPECT_EQ(CompareWords(u"a", u"b"), -CompareWords(u"b", u"a"));
}

}  // namespace
}  // namespace qym::learn
