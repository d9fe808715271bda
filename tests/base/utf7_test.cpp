/*
 * Checks UTF-7 in both directions. One table is run twice, once to pin the exact bytes the encoder
 * writes and once to read those bytes back. Two more tables go to the decoder alone: other forms
 * it must accept, and malformed input it must answer with an exception. The last tests reach the
 * same conversion through its code page number and send nearly the whole 16-bit range through it.
 */
#include "base/utf7.h"

#include <gtest/gtest.h>

#include "base/base_errors.h"
#include "base/text_convert.h"

namespace qym {
namespace {

struct Utf7Case {
  const char* name;
  std::u16string text;
  std::string bytes;
};

std::string CaseName(const testing::TestParamInfo<Utf7Case>& info) { return info.param.name; }

class Utf7Encode : public testing::TestWithParam<Utf7Case> {};

TEST_P(Utf7Encode, WritesTheShortestForm) { EXPECT_EQ(WideStringToUTF7(GetParam().text), GetParam().bytes); }

// Every encoded form reads back to its text.
TEST_P(Utf7Encode, DecodesBack) { EXPECT_EQ(UTF7ToWideString(GetParam().bytes), GetParam().text); }

// U+2262 is 16 bits; two zero bits fill it up to three groups of six, 8, 38 and 8, written ImI. A
// run needs its closing minus only before a base64 character or a minus, so a full stop or the end
// of the text closes it alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf7Encode,
    testing::Values(
        Utf7Case{"empty", u"", ""},
        Utf7Case{"plus_alone", u"A+B", "A+-B"},
        Utf7Case{"run_at_end_needs_no_minus", u"A\u2262", "A+ImI"},
        Utf7Case{"full_stop_closes_without_minus", u"A\u2262.", "A+ImI."},
        Utf7Case{"base64_letter_needs_minus", u"A\u2262a", "A+ImI-a"},
        Utf7Case{"minus_after_run_is_doubled", u"Hi Mom -\u263A-!", "Hi Mom -+Jjo--!"},
        Utf7Case{"optional_direct_written_as_is", u"a=b;c@d", "a=b;c@d"},
        Utf7Case{"backslash_and_tilde_are_shifted", u"\\~", "+AFwAfg"},
        Utf7Case{"two_units_in_one_run", u"\u65E5\u672C\u8A9E", "+ZeVnLIqe"},
        Utf7Case{"surrogate_pair", u"\U0001F600", "+2D3eAA"},
        Utf7Case{"white_space_is_direct", u"a\tb\r\nc d", "a\tb\r\nc d"}),
    CaseName);

struct Utf7DecodeCase {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class Utf7Decode : public testing::TestWithParam<Utf7DecodeCase> {};

TEST_P(Utf7Decode, ReadsOtherValidForms) { EXPECT_EQ(UTF7ToWideString(GetParam().bytes), GetParam().text); }

// A minus that closes a run is dropped, while another closing byte, such as the full stop, stays
// in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf7Decode,
    testing::Values(Utf7DecodeCase{"plus_minus", "+-", u"+"},
                    Utf7DecodeCase{"shifted_ascii", "+AGE", u"a"},
                    Utf7DecodeCase{"explicit_minus_close", "+AGE-x", u"ax"},
                    Utf7DecodeCase{"closed_by_other_byte", "+AGE.x", u"a.x"},
                    Utf7DecodeCase{"plus_minus_twice", "+-+-", u"++"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Utf7BadCase {
  const char* name;
  std::string bytes;
};

class Utf7Invalid : public testing::TestWithParam<Utf7BadCase> {};

TEST_P(Utf7Invalid, RaisesInvalidUtf7) {
  try {
    UTF7ToWideString(GetParam().bytes);
    // Reached only if nothing was thrown; the catch is written out so that the message can be
    // compared too.
    FAIL() << "no error";
  } catch (const EUniGeneralError& e) {
    EXPECT_STREQ(e.what(), "Invalid UTF7");
  }
}

// In +AGF the 18 bits hold one unit and the leftover bits 01, which must be zero. In +AG- there
// are only 12 bits, too few for a unit.
INSTANTIATE_TEST_SUITE_P(Cases, Utf7Invalid,
                         testing::Values(Utf7BadCase{"plus_then_non_base64", "a+!"},
                                         Utf7BadCase{"plus_at_end", "a+"},
                                         Utf7BadCase{"leftover_bits_not_zero", "+AGF"},
                                         Utf7BadCase{"run_too_short_for_a_unit", "+AG-"},
                                         Utf7BadCase{"byte_above_127", "a\xE9"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf7, CodePage65000GoesThroughUtf7) {
  EXPECT_EQ(WideStringToStringEx(u"A+B", kCodePageUTF7), "A+-B");
  EXPECT_EQ(StringToWideStringEx("+AGE", kCodePageUTF7), u"a");
  EXPECT_THROW(StringToWideStringEx("+!", kCodePageUTF7), EUniGeneralError);
}

TEST(Utf7, EveryBmpUnitRoundTrips) {
  std::u16string all;
  // The counter is wider than 16 bits, as a char16_t would wrap to 0 and never end the loop.
  // Surrogates are included, mostly unpaired.
  for (unsigned c = 1; c < 0x10000; ++c) all += static_cast<char16_t>(c);
  const std::string bytes = WideStringToUTF7(all);
  // Read as unsigned char, since a signed char above 127 would be negative and pass the check.
  for (unsigned char b : bytes) ASSERT_LT(b, 128);
  EXPECT_EQ(UTF7ToWideString(bytes), all);
}

}  // namespace
}  // namespace qym
