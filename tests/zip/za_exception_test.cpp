/*
 * Pins how an EZAException turns an error code into its message. The message is an optional
 * component name with a colon, the text looked up for the code, and the code itself padded to five
 * characters. Several codes can share one text, so the code and the text index are checked
 * separately. The parameterised cases cover the composed form, the single tests the placeholders,
 * the lookup table and the base class.
 */
#include <gtest/gtest.h>

#include "zip/za_exception.h"

namespace qym::zip {
namespace {

// One code with the message expected for it. The name also becomes part of the test's name, so it
// must be unique and free of spaces.
struct MessageCase {
  const char* name;
  int code;
  std::u16string component;
  std::u16string message;
};

// Found by GoogleTest through the argument's namespace. A failure then shows the case's name
// instead of the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }


class ZAMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(ZAMessage, ReadsAsComposed) {
  const EZAException e(GetParam().code, GetParam().component);
  EXPECT_EQ(e.Message(), GetParam().message);
  EXPECT_EQ(e.Code, GetParam().code);
  // what() carries the same message as UTF-8, for handlers that know only the standard exception
  // interface.
  EXPECT_EQ(std::string(e.what()), WideStringToUTF8(GetParam().message));
}

// The padding puts zeros before the finished text of the number, so -5 becomes "000-5", and 123456
// is not cut. Codes outside the table, such as 0 and 63, get the text for unknown errors. Without
// arguments a placeholder stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Codes, ZAMessage,
    testing::Values(MessageCase{"CodeZero", 0, u"", u"Unknown error - Native error: 00000"},
                    MessageCase{"NotInTable", 63, u"", u"Unknown error - Native error: 00063"},
                    MessageCase{"Negative", -5, u"", u"Unknown error - Native error: 000-5"},
                    MessageCase{"LastCode", 62, u"",
                                u"Multiple transactions are not supported for multi-volume archives - "
                                u"Native error: 00062"},
                    MessageCase{"SixDigits", 123456, u"", u"Unknown error - Native error: 123456"},
                    MessageCase{"Named", 13, u"Zip1", u"Zip1: Archive is not open - Native error: 00013"},
                    MessageCase{"ReaderSpelling", 37, u"",
                                u"Archive is open. You should close it beore performing this operation. - "
                                u"Native error: 00037"},
                    MessageCase{"PlaceholderKeptLiterally", 15, u"",
                                u"File \"%s\" not found - Native error: 00015"}),
    [](const testing::TestParamInfo<MessageCase>& i) { return std::string(i.param.name); });

TEST(ZAException, PlaceholdersAreFilledAndTextIndexFollowsTheCode) {
  const EZAException missing(15, {}, {std::u16string(u"phrases.qyb")});
  EXPECT_EQ(missing.Message(), u"File \"phrases.qyb\" not found - Native error: 00015");
  EXPECT_EQ(missing.TextIndex, 6);

  // The arguments fill the placeholders in the order given: 100 goes to the size, 96 to the count.
  const EZAException sizes(34, {}, {int64_t{100}, int64_t{96}});
  EXPECT_EQ(sizes.Message(), u"Invalid compressed size, rfs.size = 100, count = 96 - Native error: 00034");
  EXPECT_EQ(sizes.TextIndex, 17);

  const EZAException tooLong(61, {}, {std::u16string(u"C:\\x.txt")});
  EXPECT_EQ(tooLong.Message(), u"File name is too long: \r\n\"C:\\x.txt\" - Native error: 00061");
  EXPECT_EQ(tooLong.TextIndex, 36);
}

TEST(ZAException, EveryCodeHasItsText) {
  // Shared texts: spot checks across the table.
  const std::pair<int, int> codeToText[] = {{1, 1}, {24, 1}, {5, 2}, {8, 4}, {29, 5}, {54, 6}, {14, 7},
                                            {23, 9}, {25, 11}, {45, 24}, {57, 27}, {59, 34}, {60, 35}};
  for (auto [code, text] : codeToText) EXPECT_EQ(ZATextIndexOfCode(code), text) << code;
  for (int t = 0; t < kZATextCount; ++t) EXPECT_NE(ZAErrorText(t), nullptr);
  // Past the end of the table the lookup answers null instead of failing.
  EXPECT_EQ(ZAErrorText(38), nullptr);
}

TEST(ZAException, IsAProgramError) {
  try {
    // Caught below as the base class. Without a component the message starts directly with the
    // text.
    throw EZAException(13);
  } catch (const qym::Error& e) {
    EXPECT_STREQ(e.what(), "Archive is not open - Native error: 00013");
  }
}

}  // namespace
}  // namespace qym::zip
