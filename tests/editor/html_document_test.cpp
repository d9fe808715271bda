// HTML phrases in the frame's HTML view: the document the editing host
// loads and saves, its formatting, and UTF-8 from end to end.
#include <gtest/gtest.h>

#include "base/text_convert.h"
#include "editor/html_document.h"

namespace qym {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }
// The bytes must be UTF-8 and end at the first zero byte, so text holding U+0000 has to be built
// another way.
std::u16string U16(const char* s) { return UTF8ToWideString(s); }

// Points are rounded down to the nearest step of the table, not to the closest one: 17 points lie
// nearer to 18, yet give size 4, and only 18 gives 5. Anything below the first step is size 1, and
// anything from 36 up is size 7.
TEST(HtmlDocument, FontSizesFollowTheStandardTableAndAreClamped) {
  const struct {
    int points, size;
  } rows[] = {{1, 1},  {8, 1},  {9, 1},  {10, 2}, {11, 2}, {12, 3},  {13, 3},
              {14, 4}, {17, 4}, {18, 5}, {20, 5}, {24, 6}, {36, 7}, {400, 7}};
  for (const auto& row : rows) EXPECT_EQ(HtmlFontSize(row.points), row.size) << row.points << " points";
  // Sizes outside 1 to 7 take the nearest end: 0 gives 8 points and 9 gives 36.
  EXPECT_EQ(HtmlSizePoints(0), 8);
  EXPECT_EQ(HtmlSizePoints(3), 12);
  EXPECT_EQ(HtmlSizePoints(9), 36);
  // The round trip is exact only when it starts from a size. Points between two steps are lost: 13
  // points become size 3, which is 12 points again.
  for (int size = 1; size <= 7; ++size) EXPECT_EQ(HtmlFontSize(HtmlSizePoints(size)), size);
}

TEST(HtmlDocument, AHeadIsAddedOnlyWhereThereIsNone) {
  // An existing head is left as it is, even when it names no character set.
  EXPECT_EQ(U8(HtmlWithHead(u"<head></head><p>x</p>")), "<head></head><p>x</p>");
  EXPECT_EQ(U8(HtmlWithHead(u"<HEAD></HEAD>x")), "<HEAD></HEAD>x");
  // Only the all-lower and all-upper spellings count as a head here. With mixed case a new head
  // goes in front, at position 0, and the old text follows whole.
  const std::string added = U8(HtmlWithHead(u"<Head></Head>x"));
  EXPECT_EQ(added.find("<HEAD><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></HEAD>"), 0u);
  EXPECT_NE(added.find("<Head></Head>x"), std::string::npos);
}

// Characters outside every 8-bit code page (CJK, an emoji outside the
// basic plane) go to the host and come back unchanged; a byte order mark
// in front of what the host saved is dropped.
TEST(HtmlDocument, HtmlTravelsAsUtf8) {
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows; joined, \x9F and e would be read as one escape.
  const std::u16string html = U16("<html><head></head><body>Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80</body></html>");
  const std::string bytes = HtmlForHost(html);
  // Finding the raw bytes shows that the characters were neither replaced nor written as numeric
  // references.
  EXPECT_NE(bytes.find("\xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"), std::string::npos) << "UTF-8 to the host";
  EXPECT_EQ(HtmlFromHost(bytes), html);
  EXPECT_EQ(HtmlFromHost("\xEF\xBB\xBF" + bytes), html);
  // Text without markup comes back bare: no head is added on the way from the host.
  EXPECT_EQ(HtmlFromHost("plain"), u"plain");
  const std::u16string body = HtmlBodyText(ParseHtml(html));
  EXPECT_EQ(U8(body), "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80");
}

// The input gives nine paragraphs in this order: the centred one, the right-aligned one, two
// bullets, the rule, the numbered item, "a", an empty one and "b". Title, style and script
// contribute no text.
TEST(HtmlDocument, FormattingIsReadIntoParagraphsOfRuns) {
  const THtmlDocument doc = ParseHtml(
      u"<html><head><title>T</title><style>p{}</style></head><body>\n"
      u"<P align=center>Hello   <B>bold <I>both</I></B> &amp; &#x4E16;&#19990;</P>"
      u"<p style=\"text-align: right\"><font face=\"Arial\" size=\"+1\" color=\"#FF0000\">red</font>"
      u"<a href=\"http://example.com/?a=1&amp;b=2\">link</a></p>"
      u"<ul><li>one</li><li>two</li></ul><hr><ol><li>first</li></ol>a<br><br>b<script>x</script></body></html>");
  ASSERT_EQ(doc.size(), 9u);
  EXPECT_EQ(doc[0].align, THtmlAlign::Center);
  ASSERT_EQ(doc[0].runs.size(), 4u);
  // Three blanks in the source shrink to one, which stays with the run before the bold one.
  EXPECT_EQ(U8(doc[0].runs[0].text), "Hello ");
  EXPECT_EQ(U8(doc[0].runs[1].text), "bold ");
  EXPECT_TRUE(doc[0].runs[1].bold);
  EXPECT_TRUE(doc[0].runs[2].bold && doc[0].runs[2].italic);
  // Hexadecimal 4E16 and decimal 19990 are the same number, so the two references give the same
  // character twice.
  EXPECT_EQ(U8(doc[0].runs[3].text), " & \xE4\xB8\x96\xE4\xB8\x96");
  EXPECT_FALSE(doc[0].runs[3].bold);
  EXPECT_EQ(doc[1].align, THtmlAlign::Right);
  EXPECT_EQ(U8(doc[1].runs[0].face), "Arial");
  // A signed size counts from the HTML default of 3, so "+1" gives 4.
  EXPECT_EQ(doc[1].runs[0].size, 4);
  // The colour is held as RRGGBB with red in the high byte, the same order as in the attribute.
  EXPECT_EQ(doc[1].runs[0].color, 0xFF0000);
  EXPECT_EQ(U8(doc[1].runs[1].link), "http://example.com/?a=1&b=2");
  EXPECT_EQ(doc[2].kind, THtmlBlock::Unordered);
  EXPECT_EQ(doc[3].kind, THtmlBlock::Unordered);
  EXPECT_EQ(doc[4].kind, THtmlBlock::Rule);
  EXPECT_EQ(doc[5].kind, THtmlBlock::Ordered);
  EXPECT_EQ(U8(doc[6].runs[0].text), "a");
  EXPECT_TRUE(doc[7].runs.empty()) << "two line breaks leave an empty line";
  EXPECT_EQ(U8(doc[8].runs[0].text), "b");
  // Paragraphs are joined by CR LF with none after the last. The rule and the empty paragraph each
  // leave an empty line, and list items carry no bullet or number.
  EXPECT_EQ(U8(HtmlBodyText(doc)),
            "Hello bold both & \xE4\xB8\x96\xE4\xB8\x96\r\nredlink\r\none\r\ntwo\r\n\r\nfirst\r\na\r\n\r\nb");
}

TEST(HtmlDocument, AWrittenDocumentReadsBackTheSame) {
  THtmlDocument doc(5);
  doc[0].align = THtmlAlign::Center;
  doc[0].runs.resize(2);
  doc[0].runs[0].text = u"Gr\u00FC\u00DFe";
  doc[0].runs[0].bold = true;
  // The parser shrinks runs of blanks, so the writer has to protect the two leading ones and the
  // last one, and to escape the markup characters.
  doc[0].runs[1].text = u"  <&> \u4E16\u754C ";
  doc[1].kind = THtmlBlock::Ordered;
  doc[1].runs.resize(1);
  doc[1].runs[0].text = u"item";
  doc[1].runs[0].face = u"Courier New";
  doc[1].runs[0].size = 2;
  doc[1].runs[0].color = 0x0000FF;
  doc[2].kind = THtmlBlock::Rule;
  // A paragraph without runs must come back as an empty paragraph; if it vanished, the count and
  // the indexes after it would shift.
  doc[3].runs = {};
  doc[4].runs.resize(1);
  doc[4].runs[0].text = u"site";
  // The quotes inside the link must be escaped, or they would end the attribute early.
  doc[4].runs[0].link = u"http://a/?b=\"c\"";
  doc[4].runs[0].underline = true;
  const std::u16string html = WriteHtml(doc);
  EXPECT_NE(html.find(u"charset=utf-8"), std::u16string::npos);
  const THtmlDocument back = ParseHtml(html);
  // The loop below indexes both documents by the same number, so a different size has to stop the
  // test here.
  ASSERT_EQ(back.size(), doc.size()) << U8(html);
  for (size_t p = 0; p < doc.size(); ++p) {
    EXPECT_EQ(back[p].kind, doc[p].kind) << p;
    EXPECT_EQ(back[p].align, doc[p].align) << p;
    ASSERT_EQ(back[p].runs.size(), doc[p].runs.size()) << p << " " << U8(html);
    for (size_t r = 0; r < doc[p].runs.size(); ++r) {
      EXPECT_TRUE(back[p].runs[r].SameFormat(doc[p].runs[r])) << p << "/" << r;
      // The text is compared as body text, by wrapping the one run in a document of its own; a
      // single paragraph adds no line break to it.
      EXPECT_EQ(U8(HtmlBodyText({THtmlParagraph{THtmlBlock::Paragraph, THtmlAlign::None, {back[p].runs[r]}}})),
                U8(doc[p].runs[r].text))
          << p << "/" << r;
    }
  }
}

TEST(HtmlDocument, ABlankAfterANulCharacterReadsBackAsABlank) {
  // U+0000 is a character of the text, not the paragraph's end.
  THtmlDocument doc(1);
  doc[0].runs.resize(1);
  // The length is given because construction from a bare pointer would stop at the first U+0000.
  // The five characters are a, U+0000, blank, b, U+0000.
  doc[0].runs[0].text = std::u16string(u"a\0 b\0", 5);
  const THtmlDocument back = ParseHtml(WriteHtml(doc));
  ASSERT_EQ(back.size(), 1u);
  ASSERT_EQ(back[0].runs.size(), 1u);
  EXPECT_TRUE(back[0].runs[0].text == doc[0].runs[0].text) << U8(WriteHtml(doc));
}

TEST(HtmlDocument, BlanksOfALinkAndAFontNameReadBackAsTheyAre) {
  THtmlDocument doc(1);
  doc[0].runs.resize(1);
  doc[0].runs[0].text = u"site";
  // Attribute values keep their blanks at both ends and in the middle, unlike paragraph text,
  // where the parser shrinks them.
  doc[0].runs[0].link = u" http://a/  b ";
  doc[0].runs[0].face = u"Two  Blanks ";
  const THtmlDocument back = ParseHtml(WriteHtml(doc));
  ASSERT_EQ(back.size(), 1u);
  ASSERT_EQ(back[0].runs.size(), 1u);
  EXPECT_EQ(U8(back[0].runs[0].link), U8(doc[0].runs[0].link));
  EXPECT_EQ(U8(back[0].runs[0].face), U8(doc[0].runs[0].face));
}

TEST(HtmlDocument, TextWithoutMarkupIsOneParagraph) {
  // A line break in the source counts as a blank, so it neither starts a paragraph nor joins the
  // two words.
  const THtmlDocument doc = ParseHtml(u"just text\r\nover lines");
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(U8(HtmlBodyText(doc)), "just text over lines");
  EXPECT_TRUE(ParseHtml(u"").empty());
  // A "<" that starts no tag and a reference with an unknown name stay in the text as they were
  // typed.
  EXPECT_EQ(U8(HtmlBodyText(ParseHtml(u"a < b &unknown; <"))), "a < b &unknown; <");
}

}  // namespace
}  // namespace qym

namespace qym {
namespace {

// The parts of a document a rebuilt document would lose are found, each
// kind once; markup in comments and text that only names them are not.
TEST(HtmlDocument, PartsTheViewCannotShowAreFound) {
  using P = THtmlHiddenPart;
  const struct {
    const char16_t* html;
    // The expected order is by kind, not by place in the source: the table is listed before the
    // iframe that precedes it, and the script before the style in the head.
    std::vector<THtmlHiddenPart> parts;
  } cases[] = {
      {u"<p>Plain <b>bold</b> and a <a href=\"x\">link</a></p>", {}},
      {u"<p>a &lt;table&gt; in words</p><!-- <img src=x> -->", {}},
      {u"<TABLE><tr><td>1</td></tr></TABLE>", {P::Table}},
      {u"<p>x<img src=\"a.png\"></p><IMG src=b>", {P::Picture}},
      {u"<head><style>p{color:red}</style></head><body><script>go()</script></body>", {P::Script, P::Style}},
      {u"<iframe src=x></iframe><table></table>", {P::Table, P::Embedded}},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlHiddenParts(c.html), c.parts) << Narrow(c.html);
}

// A document with a table, a picture and a style block: one word edited in
// its source, the phrase keeps the source exactly, every other byte as it
// was, and reads back with the new word.
TEST(HtmlDocument, ASourceEditKeepsEverythingElseByteForByte) {
  const std::u16string before =
      u"<html><head><style type=\"text/css\">td { border: 1px solid #333; }</style></head>\r\n"
      u"<body><p class=\"greeting\">Dear Anna,</p>\r\n"
      u"<table border=\"1\"><tr><td>Price</td><td>12 EUR</td></tr></table>\r\n"
      u"<p><img src=\"cid:logo\" width=\"40\" height=\"20\" alt=\"logo\"></p></body></html>";
  ASSERT_EQ(HtmlHiddenParts(before), (std::vector<THtmlHiddenPart>{THtmlHiddenPart::Table, THtmlHiddenPart::Picture,
                                                                    THtmlHiddenPart::Style}));
  std::u16string edited = before;
  const size_t at = edited.find(u"Anna");
  edited.replace(at, 4, u"Berta");
  const THtmlSourceContent content = HtmlSourceContent(edited);
  EXPECT_EQ(content.html, edited);
  EXPECT_EQ(content.html.substr(0, at), before.substr(0, at));
  // The new name is one character longer than the old, so the unchanged tail starts at 5 past the
  // edit here and at 4 past it in the original.
  EXPECT_EQ(content.html.substr(at + 5), before.substr(at + 4));
  // Cells of a row are joined by a blank. The style block and the paragraph holding just the
  // picture add nothing, not even an empty line.
  EXPECT_EQ(content.text, u"Dear Berta,\r\nPrice 12 EUR");
  // Reloaded, it is still a document whose parts the view cannot show.
  EXPECT_EQ(HtmlHiddenParts(content.html).size(), 3u);
}

}  // namespace
}  // namespace qym
