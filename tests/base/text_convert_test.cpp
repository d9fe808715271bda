/*
 * Checks the conversions between UTF-16 text and byte strings, and the in-place swap of the two
 * bytes of a unit. Decoding is held against a table of sound and damaged UTF-8, then against the
 * same kinds of damage set inside long text, where the decoder works on blocks. Some encoder tests
 * feed their bytes back to the decoder, so they hold only while both sides agree on lone
 * surrogates and sequence lengths.
 */
#include <gtest/gtest.h>

#include "base/text_convert.h"

namespace qym {
namespace {

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u16string text;
};

class Utf8Decode : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Decode, DecodesToUtf16) {
  EXPECT_EQ(UTF8ToWideString(GetParam().bytes), GetParam().text);
}

// Damage costs one U+FFFD per byte that cannot be used, not one per sequence: E2 82 cut off at the
// end gives two, F4 90 80 80 gives four. In C3 41 only the lead is replaced, since 41 is no
// continuation and still decodes as A.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decode,
    testing::Values(
        Utf8Case{"empty", "", u""},
        Utf8Case{"ascii", "abc", u"abc"},
        Utf8Case{"two_byte", "\xC3\xA9", u"\u00E9"},
        Utf8Case{"three_byte", "\xE2\x82\xAC", u"\u20AC"},
        Utf8Case{"four_byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        Utf8Case{"surrogate_halves_in_three_byte_form", "\xED\xA0\xBD\xED\xB8\x80",
                 std::u16string{0xD83D, 0xDE00}},
        Utf8Case{"bad_continuation_keeps_the_rest", "\xC3\x41", u"\uFFFDA"},
        Utf8Case{"cut_off_at_end", "ab\xE2\x82", u"ab\uFFFD\uFFFD"},
        Utf8Case{"lone_continuation", "\x80x", u"\uFFFDx"},
        Utf8Case{"overlong_form", "\xC0\xAF", u"\uFFFD\uFFFD"},
        Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs of ASCII, and of ASCII and two-byte sequences, are taken sixteen
// bytes at a time: every case of the table above, put at every place
// between the characters of such text longer than a run, and then
// repeated, decodes to the same text there.
TEST(Utf8Decode, SequencesAtEveryPlaceInLongText) {
  const std::u16string texts[] = {u"The quick brown fox jumps over the lazy dog 0123456789",
                                  u"\u0421\u044A\u0435\u0448\u044C \u0436\u0435, \u03B3\u03B1\u03B6\u03AF\u03B5\u03C2 "
                                  u"caf\u00E9 \u00FC\u00DF\u0142 \u0435\u0449\u0451 x\u00E4"};
  for (const std::u16string& wide : texts) {
    const std::string utf8 = WideStringToUTF8(wide);
    for (const Utf8Case& c : std::initializer_list<Utf8Case>{
             {"two_byte", "\xC3\xA9", u"\u00E9"},
             {"three_byte", "\xE2\x82\xAC", u"\u20AC"},
             {"four_byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
             {"surrogate_half", "\xED\xA0\xBD", std::u16string{0xD83D}},
             {"bad_continuation", "\xC3\x41", u"\uFFFDA"},
             {"cut_three_byte", "\xE2\x82", u"\uFFFD\uFFFD"},
             {"overlong_three_byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
             {"lone_continuation", "\x80", u"\uFFFD"},
             {"overlong_two_byte", "\xC1\x81", u"\uFFFD\uFFFD"},
             {"lead_before_lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"}}) {
      // Two positions move together: at counts bytes, units counts UTF-16 units. The sample texts
      // hold no character beyond U+FFFF, so each character is one unit; for C3 A9 at moves by two
      // and units by one.
      for (size_t at = 0, units = 0; at <= utf8.size(); ++at) {
        if (at < utf8.size() && (uint8_t(utf8[at]) & 0xC0) == 0x80) continue;  // inside a character
        const std::string bytes = utf8.substr(0, at) + c.bytes + utf8.substr(at) + c.bytes;
        const std::u16string text = wide.substr(0, units) + c.text + wide.substr(units) + c.text;
        ASSERT_EQ(UTF8ToWideString(bytes), text) << c.name << " at " << at;
        ++units;
      }
    }
  }
}

TEST(Utf8Encode, WritesStandardFourByteSequences) {
  EXPECT_EQ(WideStringToUTF8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(WideStringToUTF8(u"A\u00E9\u20AC"), "A\xC3\xA9\xE2\x82\xAC");
}

TEST(Utf8Encode, KeepsALoneSurrogate) {
  // The decoder has to accept a surrogate half in three-byte form for this to come back; a U+FFFD
  // in its place would fail.
  std::u16string lone{u'a', 0xD800, u'b'};
  EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(lone)), lone);
}

TEST(Utf8, RoundTripsEveryPlane) {
  std::u16string all;
  // The values sit on the edges where the sequence grows by a byte: 7F and 80, 7FF and 800, FFFD
  // and 10000.
  for (char32_t c : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uFFFD', U'\U00010000',
                     U'\U0010FFFF'}) {
    if (c >= 0x10000) {
      // U+10FFFF less 0x10000 is 0xFFFFF, whose upper and lower ten bits are both 0x3FF, giving
      // DBFF and DFFF.
      all += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      all += static_cast<char16_t>(c);
    }
  }
  EXPECT_EQ(UTF8ToWideString(WideStringToUTF8(all)), all);
  EXPECT_TRUE(IsValidUTF8(WideStringToUTF8(all)));
}

TEST(CodePages, Windows1252HighRange) {
  EXPECT_EQ(StringToWideStringEx("\x80\xC4", 1252), u"\u20AC\u00C4");
  EXPECT_EQ(WideStringToStringEx(u"\u20AC\u00C4", 1252), "\x80\xC4");
  // An unknown code page gives an empty string, not an exception.
  EXPECT_EQ(StringToWideStringEx("x", 9999), u"");
}

TEST(CodePages, Utf8CodePageDecodesAndEncodes) {
  EXPECT_EQ(StringToWideStringEx("\xC3\xA9", kCodePageUTF8), u"\u00E9");
  EXPECT_EQ(WideStringToStringEx(u"\U0001F600", kCodePageUTF8), "\xF0\x9F\x98\x80");
}

TEST(StrSwapByteOrder, SwapsUpToTheFirstZeroUnit) {
  // The zero at index 3 ends the swap, so the last unit keeps 0x1234 instead of becoming 0x3412.
  char16_t buffer[] = {0x6100, 0x0062, 0x3412, 0, 0x1234};
  StrSwapByteOrder(buffer);
  EXPECT_EQ(buffer[0], 0x0061);
  EXPECT_EQ(buffer[1], 0x6200);
  EXPECT_EQ(buffer[2], 0x1234);
  EXPECT_EQ(buffer[4], 0x1234);  // beyond the terminator: untouched
}

}  // namespace
}  // namespace qym
