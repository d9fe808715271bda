#include <gtest/gtest.h>

#include "services/base64.h"
#include "services/xml_writer.h"

namespace qym {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Base64Case {
  const char* label;
  std::string bytes, text;
};
void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.label; }


class Base64Test : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, EncodesAndDecodes) {
  EXPECT_EQ(EncodeBase64(GetParam().bytes), GetParam().text);
  EXPECT_EQ(DecodeBase64(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Test,
    testing::Values(Base64Case{"Empty", "", ""}, Base64Case{"OneByte", "a", "YQ=="},
                    Base64Case{"TwoBytes", "ab", "YWI="}, Base64Case{"ThreeBytes", "abc", "YWJj"},
                    Base64Case{"HighBytes", std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
                    // 57 bytes make exactly one line of 76 characters; one
                    // more byte starts a second line.
                    Base64Case{"FullLine", std::string(57, 'x'), Repeat("eHh4", 19)},
                    Base64Case{"SecondLine", std::string(58, 'x'), Repeat("eHh4", 19) + "\r\neA=="}),
    [](const testing::TestParamInfo<Base64Case>& i) { return std::string(i.param.label); });

TEST(Base64, DecodingSkipsLineBreaksAndAcceptsAMissingFilling) {
  EXPECT_EQ(DecodeBase64("YW\r\nJj\nYQ"), "abca");
  EXPECT_EQ(DecodeBase64("YWI"), "ab");
}

TEST(Base64, MalformedTextIsRefused) {
  for (const char* bad : {"Y", "YWJjY", "YW=J", "YQ==YQ==", "Y===", "YW!j", "=", "YQ="}) {
    std::string out = "untouched";
    EXPECT_FALSE(TryDecodeBase64(bad, out)) << bad;
    EXPECT_THROW(DecodeBase64(bad), EBase64Error) << bad;
  }
}

// The quick decoder of ASCII values takes plain groups (filled, cut short or
// whole) and leaves everything else to the byte decoder; what it takes it
// decodes exactly as the byte decoder does.
// The quick decoder into a string; false when it does not take the text.
bool QuickDecode(std::string_view text, std::u16string& wide) {
  wide.resize(Base64AsciiRoom(text.size()));
  const size_t count = DecodeBase64AsciiTo(text, wide.data());
  if (count == kNotAscii64) return false;
  wide.resize(count);
  return true;
}

TEST(Base64, AsciiDecoderAgreesWithTheByteDecoder) {
  struct Case {
    std::string text;
    bool quick;  // decoded by the quick way
  };
  const Case cases[] = {
      {"YQ==", true},  {"YWI=", true},   {"YWJj", true},       {"YWI", true},      {"YQ", true},
      {Repeat("eHh4", 19) + "eA==", true}, {"UGhyYXNlIG51bWJlciAxMjM0NQ==", true},
      {"w4Ri", false},                       // a byte above 0x7F
      {"//4AgA==", false},  {"YW\r\nJj", false}, {"YWJj\r\n", false}, {"YW\r\nJj\nYQ", false},
      {"Y", false},   {"YWJjY", false}, {"YW=J", false},   {"YQ==YQ==", false}, {"Y===", false},
      {"YW!j", false}, {"=", false},    {"YQ=", false},    {"YWJj====", false}, {"YWJjYQ==YWJj", false},
  };
  for (const Case& c : cases) {
    std::u16string wide = u"untouched";
    const bool quick = QuickDecode(c.text, wide);
    EXPECT_EQ(quick, c.quick) << c.text;
    std::string bytes;
    if (quick) {
      ASSERT_TRUE(TryDecodeBase64(c.text, bytes)) << c.text;
      EXPECT_EQ(wide, std::u16string(bytes.begin(), bytes.end())) << c.text;
    }
  }
}

// The quick decoder reads blocks of 16 characters: texts of every length up
// to a few blocks, of any characters of the alphabet (so also last groups
// whose unused bits are set), with or without filling, and with one
// character changed anywhere, are taken exactly when the byte decoder takes
// them without line breaks and gives ASCII, and decoded the same; nothing
// is written past the room the decoders ask for.
TEST(Base64, AsciiDecoderAgreesWithTheByteDecoderOnEveryLength) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static const char kChanges[] = {'=', '\n', '!', '\x80', '/', 'z'};
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  constexpr char16_t kGuard = u'\xBEEF';
  int quickCount = 0;
  for (size_t length = 0; length <= 100; ++length) {
    for (int round = 0; round < 12; ++round) {
      std::string text;
      // Mostly characters that decode to ASCII (the bit that becomes bit 7
      // of a byte clear), sometimes any.
      static constexpr uint32_t kAsciiMask[4] = {0x1F, 0x37, 0x3D, 0x3F};
      for (size_t i = 0; i < length; ++i)
        text += kAlphabet[next() & (round % 3 == 2 ? 0x3F : kAsciiMask[i % 4])];
      if (round % 2 == 1) {
        if (length % 4 == 2) text += "==";
        if (length % 4 == 3) text += "=";
      }
      if (round >= 8 && !text.empty()) text[next() % text.size()] = kChanges[next() % sizeof kChanges];
      std::string bytes;
      bool ascii = TryDecodeBase64(text, bytes) && text.find('\n') == std::string::npos;
      for (char b : bytes) ascii = ascii && static_cast<unsigned char>(b) < 0x80;
      const size_t room = Base64AsciiRoom(text.size());
      // The decoder in use, and every other one this processor can run.
      std::vector<size_t (*)(std::string_view, char16_t*)> decoders = detail::Base64AsciiDecoders();
      decoders.push_back(&DecodeBase64AsciiTo);
      for (auto decode : decoders) {
        std::u16string out(room + 8, kGuard);
        const size_t count = decode(text, out.data());
        ASSERT_EQ(count != kNotAscii64, ascii) << text;
        for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << text;
        if (!ascii) continue;
        ++quickCount;
        EXPECT_EQ(out.substr(0, count), std::u16string(bytes.begin(), bytes.end())) << text;
      }
    }
  }
  // Most texts of the table take the quick way.
  EXPECT_GT(quickCount, 1000);
}

// The byte decoder takes whole blocks of characters at a time where the
// processor allows. Encoded bytes of every length up to several lines (so
// line breaks fall inside and between blocks), whole or with one character
// changed, deleted or a break put in, get the same answer and bytes from
// every block decoder as from the one going group by group, and whole
// texts give their bytes back.
TEST(Base64, BlockDecodersAgreeWithTheGroupDecoder) {
  uint32_t seed = 4242;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  static const char kChanges[] = {'=', '\n', '\r', '!', '\x80', 'A', '/'};
  const std::vector<detail::TBase64Blocks> decoders = detail::Base64BlockDecoders();
  int checked = 0;
  for (size_t length = 0; length <= 260; ++length) {
    for (int round = 0; round < 6; ++round) {
      std::string bytes;
      for (size_t i = 0; i < length; ++i) bytes += char(next() & 0xFF);
      std::string text = EncodeBase64(bytes);
      if (round == 1 && !text.empty()) text[next() % text.size()] = kChanges[next() % sizeof kChanges];
      if (round == 2 && !text.empty()) text.erase(next() % text.size(), 1);
      if (round == 3) text.insert(next() % (text.size() + 1), "\r\n");
      if (round == 4 && text.size() > 2) text.resize(text.size() - 2);  // the filling cut off
      std::string expected;
      const bool valid = detail::TryDecodeBase64Using(nullptr, text, expected);
      if (round == 0 || round == 3 || (round == 4 && length % 3 == 1)) {
        ASSERT_TRUE(valid) << text;
        ASSERT_EQ(expected, bytes) << text;
      }
      for (detail::TBase64Blocks decoder : decoders) {
        std::string got = "untouched";
        ASSERT_EQ(detail::TryDecodeBase64Using(decoder, text, got), valid) << text;
        if (valid) {
          ASSERT_EQ(got, expected) << text;
        }
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 261 * 6);
}

TEST(XMLWriter, ValueWithEntities) {
  EXPECT_EQ(WriteXMLTag("a", u"x<y", true, true, true, true), "<a>x&lt;y</a>\r\n");
  EXPECT_EQ(WriteXMLTag("a", u"\u00E4&'\"", true, true, true, true), "<a>\xC3\xA4&amp;&apos;&quot;</a>\r\n");
}

TEST(XMLWriter, ValueAsBase64OfUtf8) {
  EXPECT_EQ(WriteXMLTag("d", u"\u00C4b", true, true, true, false), "<d>w4Ri</d>\r\n");
  // A value whose Base64 is longer than 76 characters spans two lines.
  const std::string xml = WriteXMLTag("text", std::u16string(60, u'x'), true, true, true, false);
  EXPECT_NE(xml.find("\r\n"), xml.size() - 2) << xml;
  EXPECT_EQ(xml.substr(xml.size() - 9), "</text>\r\n");
}

TEST(XMLWriter, RawValueInTheSystemCodePage) {
  EXPECT_EQ(WriteXMLTag("n", u"-12", true, true, false, false), "<n>-12</n>\r\n");
  EXPECT_EQ(WriteXMLTag("n", u"\u00E9", true, true, false, true), "<n>\xE9</n>\r\n");
}

TEST(XMLWriter, ContainersAndEmptyValues) {
  struct Case {
    bool open, close;
    std::string xml;
  };
  const Case cases[] = {{true, false, "<phrases>\r\n"},
                        {false, true, "</phrases>\r\n"},
                        {true, true, "<phrases></phrases>\r\n"},
                        {false, false, ""}};
  for (const Case& c : cases) EXPECT_EQ(WriteXMLTag("phrases", u"", c.open, c.close, true, false), c.xml);
  // Opened with a value and not closed: the next element follows on the
  // same line.
  EXPECT_EQ(WriteXMLTag("a", u"1", true, false, false, false), "<a>1");
}

TEST(XMLEntities, EncodeThenDecodeGivesTheTextBack) {
  const std::u16string texts[] = {u"", u"plain", u"<a href=\"x\">&amp;</a>", u"'&'&;&&&amp;;", u"\u20AC & \U0001F600"};
  for (const std::u16string& t : texts) {
    EXPECT_EQ(DecodeXMLEntities(EncodeXMLEntities(t)), t);
    const std::string bytes = WideStringToUTF8(t);
    EXPECT_EQ(DecodeXMLEntities(EncodeXMLEntities(bytes)), bytes);
  }
  EXPECT_EQ(EncodeXMLEntities(std::string("<&>\"'")), "&lt;&amp;&gt;&quot;&apos;");
}

TEST(XMLEntities, DecodingKeepsEveryOtherAmpersand) {
  EXPECT_EQ(DecodeXMLEntities(std::string("a;b;c")), "a;b;c");
  EXPECT_EQ(DecodeXMLEntities(std::string("&lt;&LT;&nbsp;& &amp")), "<&LT;&nbsp;& &amp");
  EXPECT_EQ(DecodeXMLEntities(std::string("&&amp;")), "&&");
  EXPECT_EQ(DecodeXMLEntities(std::string("&amp;lt;")), "&lt;");
}

}  // namespace
}  // namespace qym
