/*
 * Checks the two halves of handing a request over: finding it among the command-line arguments,
 * and carrying its text as bytes. FindHandOverRequest walks the arguments and yields a kind with a
 * text, or nothing. EncodeHandOverText turns a text into UTF-8 with a closing zero, and
 * DecodeHandOverText reads it back, taking bytes that are not valid UTF-8 through the code page it
 * is given.
 */
#include <gtest/gtest.h>

#include "app/handover.h"

namespace qym {
namespace {

struct FindCase {
  const char* name;
  std::vector<std::u16string> args;
  bool found;
  unsigned kind;
  std::u16string text;
};

class FindRequest : public testing::TestWithParam<FindCase> {};

TEST_P(FindRequest, PicksTheFirstRequestOption) {
  const FindCase& c = GetParam();
  auto r = FindHandOverRequest(c.args);
  // A mismatch ends the test here, so r is read below only when it holds a value. Rows without a
  // request leave kind and text uncompared.
  ASSERT_EQ(r.has_value(), c.found);
  if (c.found) {
    EXPECT_EQ(static_cast<unsigned>(r->kind), c.kind);
    EXPECT_EQ(r->text, c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindRequest,
    testing::Values(
        FindCase{"capital_open_keeps_path_case", {u"-OPEN=C:\\\u00C4b\\X.qyb"}, true, 2, u"C:\\\u00C4b\\X.qyb"},
        FindCase{"empty_rest_sends_nothing", {u"-open="}, false, 0, u""},
        FindCase{"first_request_argument_decides", {u"-debug", u"-import=a.qyb", u"-open=b.qyb"}, true, 1, u"a.qyb"},
        FindCase{"empty_rest_stops_the_walk", {u"-open=", u"-import=a.qyb"}, false, 0, u""},
        FindCase{"no_option", {u"-debug", u"file.qyb"}, false, 0, u""},
        FindCase{"option_must_start_the_argument", {u"x-open=a"}, false, 0, u""},
        FindCase{"every_kind_addrun", {u"-AddRun=c:\\p.exe"}, true, 3, u"c:\\p.exe"},
        FindCase{"every_kind_addfolder", {u"-addfolder=c:\\d"}, true, 4, u"c:\\d"},
        FindCase{"every_kind_embfile", {u"-embfile=c:\\f.doc"}, true, 5, u"c:\\f.doc"},
        FindCase{"every_kind_execphrase", {u"-execphrase=Hi {#date}"}, true, 6, u"Hi {#date}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandOverText, AsciiStaysByteForByteWithItsZero) {
  // The length 9 covers the eight characters and the closing zero; without it the expected string
  // would stop before the zero.
  EXPECT_EQ(EncodeHandOverText(u"C:\\a.qyb"), std::string("C:\\a.qyb\0", 9));
}

TEST(HandOverText, CharactersOutsideTheCodePageSurvive) {
  const std::u16string text = u"C:\\\u00C4b\\\u4E2D\U0001F600.qyb";
  EXPECT_EQ(DecodeHandOverText(EncodeHandOverText(text), 1252), text);
}

TEST(HandOverText, EightBitBytesFallBackToTheCodePage) {
  // "C:\Äb" from an older sender: 0xC4 followed by 'b' is no UTF-8.
  EXPECT_EQ(DecodeHandOverText(std::string("C:\\\xC4" "b\\x", 7), 1252), u"C:\\\u00C4b\\x");
  // A mix: valid UTF-8 stays UTF-8, the stray byte goes through 1252.
  EXPECT_EQ(DecodeHandOverText("\xC3\xA9-\x80", 1252), u"\u00E9-\u20AC");
}

TEST(HandOverText, StopsAtTheTerminatingZero) {
  // The length 5 keeps the zero and the two bytes behind it in the input.
  EXPECT_EQ(DecodeHandOverText(std::string("ab\0cd", 5), 1252), u"ab");
}

}  // namespace
}  // namespace qym
