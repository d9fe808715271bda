// The "HTML Format" header and the body of a stored HTML text.
#include <gtest/gtest.h>

#include <string>

#include "app/clipboard_html.h"
#include "base/text_convert.h"

namespace qym {
namespace {

TEST(ClipboardHtml, TheHeaderGivesTheByteOffsetsOfAFixedFragment) {
  const std::string fragment = "<b>bold</b>";  // 11 bytes
  const std::string html = MakeClipboardHtml(fragment);
  const std::string header =
      "Version:1.0\r\n"
      "StartHTML:00000097\r\n"
      "EndHTML:00000312\r\n"
      "StartFragment:00000269\r\n"
      "EndFragment:00000280\r\n";
  ASSERT_EQ(html.substr(0, header.size()), header);
  EXPECT_EQ(header.size(), 97u);
  // Each offset points where it says.
  EXPECT_EQ(html.substr(97, 9), "<!DOCTYPE");
  EXPECT_EQ(html.substr(269, fragment.size()), fragment);
  EXPECT_EQ(html.substr(269 - 20, 20), "<!--StartFragment-->");
  EXPECT_EQ(html.substr(280, 18), "<!--EndFragment-->");
  EXPECT_EQ(html.size(), 312u);
}

TEST(ClipboardHtml, OffsetsOfATenByteFragment) {
  const std::string html = MakeClipboardHtml("0123456789");
  EXPECT_NE(html.find("StartHTML:00000097\r\n"), std::string::npos);
  EXPECT_NE(html.find("EndHTML:00000311\r\n"), std::string::npos);
  EXPECT_NE(html.find("StartFragment:00000269\r\n"), std::string::npos);
  EXPECT_NE(html.find("EndFragment:00000279\r\n"), std::string::npos);
}

TEST(ClipboardHtml, TheFragmentKeepsItsUtf8Bytes) {
  const std::string fragment = "\xC3\xA9t\xC3\xA9";  // "été", 5 bytes
  const std::string html = MakeClipboardHtml(fragment);
  EXPECT_NE(html.find("EndFragment:00000274\r\n"), std::string::npos);
  EXPECT_EQ(html.substr(269, 5), fragment);
}

// Phrases keep their HTML decoded: the body keeps its characters as they
// are.
TEST(ClipboardHtml, ExtractHtmlBodyKeepsTheBody) {
  std::u16string html = u"<html><BODY>caf\u00E9 <b>x</b></BODY></html>";
  ExtractHtmlBody(html);
  EXPECT_EQ(html, u"caf\u00E9 <b>x</b>");

  std::u16string lower = u"<html><body>a</body></html>";
  ExtractHtmlBody(lower);
  EXPECT_EQ(lower, u"a");

  // An empty body leaves the text as it was.
  std::u16string empty = u"<body></body>";
  ExtractHtmlBody(empty);
  EXPECT_EQ(empty, u"<body></body>");
}

}  // namespace
}  // namespace qym
