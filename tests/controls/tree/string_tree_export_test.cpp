// The string tree's text exports: separated text and CSV (read back by a
// CSV reader), HTML (escaped, its clipboard form with its offsets), RTF
// (every text as \u words, the tables escaped), with and without columns,
// and with texts made to break each format.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "controls/tree/string_tree.h"
#include "controls/tree/tree_globals.h"

namespace qym::tree::testing {
namespace {

// A tree whose cells show the texts of a table: (node, column) -> text.
class ExportTree : public TCustomDataStringTree {
 public:
  ExportTree() {
    OnGetText = [this](TCustomDataStringTree&, PDataNode node, TColumnIndex column, TDSTTextType,
                       std::u16string& text) {
      auto found = texts.find({node, column});
      if (found != texts.end()) text = found->second;
    };
  }
  PDataNode Add(PDataNode parent, std::u16string text, TColumnIndex column = NoColumn) {
    PDataNode node = AddChild(parent);
    texts[{node, column}] = std::move(text);
    if (parent) SetExpanded(parent, true);
    return node;
  }
  void Columns(std::initializer_list<const char16_t*> captions) {
    for (const char16_t* caption : captions) {
      TDataTreeColumn* column = Header().Columns().Add();
      column->SetText(caption);
      column->SetWidth(96);
    }
    Header().SetMainColumn(0);
  }
  std::map<std::pair<PDataNode, TColumnIndex>, std::u16string> texts;
};

// The rows and cells of CSV as RFC 4180 reads them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text, char separator) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false, inQuotes = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuotes) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        inQuotes = false;
      } else {
        cell += c;
      }
    } else if (c == '"' && cell.empty() && !quoted) {
      inQuotes = quoted = true;
    } else if (c == separator) {
      rows.back().push_back(cell);
      cell.clear();
      quoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.back().push_back(cell);
      cell.clear();
      quoted = false;
      rows.emplace_back();
      ++i;
    } else {
      cell += c;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The hostile texts: each breaks one format or another when written as it is.
const std::vector<std::u16string> kHostile = {
    u"plain",
    u"comma, inside",
    u"say \"hi\"",
    u"\"quoted at the start\"",
    u"line\r\nbreak",
    u"tab\tinside",
    u"semi;colon",
    u"<script>alert('x')</script> & \"y\"",
    u"}{\\rtf1\\par {\\b evil}",
    u"Gr\u00FC\u00DFe \u4E16\u754C \U0001F600",
};

TEST(TextExport, WithoutColumnsLevelsBecomeLeadingSeparators) {
  ExportTree tree;
  PDataNode a = tree.Add(nullptr, u"A");
  tree.Add(a, u"B");
  EXPECT_EQ(tree.ContentToText(tstAll, '\t'), "A\r\n\tB\r\n");
  EXPECT_EQ(tree.ContentToUnicode(tstAll, u'\t'), u"A\r\n\tB\r\n");
}

TEST(TextExport, WithColumnsTheMainColumnIsPaddedToTheDeepestLevel) {
  ExportTree tree;
  tree.Columns({u"Name", u"Value"});
  PDataNode a = tree.Add(nullptr, u"A", 0);
  tree.texts[{a, 1}] = u"1";
  PDataNode b = tree.Add(a, u"B", 0);
  tree.texts[{b, 1}] = u"2";
  EXPECT_EQ(tree.ContentToText(tstAll, ';'), "Name;;Value\r\nA;;1\r\n;B;2\r\n");
}

// Every hostile text, in a main column of a tree with a deeper level and in
// a second column, comes back whole from a CSV reader, in both widths.
TEST(TextExport, SeparatedTextReadsBackCellForCell) {
  for (char separator : {',', ';', '\t'}) {
    ExportTree tree;
    tree.Columns({u"Name \"1\"", u"Value, 2"});
    std::vector<std::vector<std::string>> expected = {{"Name \"1\"", "", "Value, 2"}};
    for (const std::u16string& text : kHostile) {
      PDataNode node = tree.Add(nullptr, text, 0);
      tree.texts[{node, 1}] = text + u"!";
      expected.push_back({Narrow(text), "", Narrow(text + u"!")});
    }
    PDataNode parent = tree.GetFirst();
    PDataNode child = tree.Add(parent, u"child, \"deep\"", 0);
    tree.texts[{child, 1}] = u"";
    expected.insert(expected.begin() + 2, {"", "child, \"deep\"", ""});
    const std::u16string wide = tree.ContentToUnicode(tstAll, char16_t(separator));
    EXPECT_EQ(ReadCsv(Narrow(wide), separator), expected) << "UTF-16, separator " << int(separator);
    // The 8-bit form keeps only what the code page has: its ASCII rows.
    const std::vector<std::vector<std::string>> narrow = ReadCsv(tree.ContentToText(tstAll, separator), separator);
    ASSERT_EQ(narrow.size(), expected.size());
    for (size_t i = 0; i + 2 < expected.size(); ++i)
      EXPECT_EQ(narrow[i], expected[i]) << "8-bit row " << i << ", separator " << int(separator);
  }
}

TEST(TextExport, CsvOnTheClipboardUsesTheListSeparatorAndEndsWithAZero) {
  ExportTree tree;
  tree.Columns({u"A", u"B"});
  PDataNode node = tree.Add(nullptr, u"x, \"y\"", 0);
  tree.texts[{node, 1}] = u"line\r\nbreak";
  const std::optional<std::string> csv = tree.ContentToClipboardBytes(TreeGlobals().FormatCsv, tstAll);
  ASSERT_TRUE(csv);
  ASSERT_FALSE(csv->empty());
  EXPECT_EQ(csv->back(), '\0');
  const std::string text = csv->substr(0, csv->size() - 1);
  const char separator = static_cast<char>(TreePlatform().ListSeparator());
  EXPECT_EQ(ReadCsv(text, separator),
            (std::vector<std::vector<std::string>>{{"A", "B"}, {"x, \"y\"", "line\r\nbreak"}}));
}

TEST(TextExport, AnEmptySelectionStillGivesAClipboardBlock) {
  ExportTree tree;
  tree.Add(nullptr, u"A");
  const std::optional<std::string> bare = tree.ContentToClipboardBytes(kFormatUnicodeText, tstSelected);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, std::string(2, '\0'));
  tree.Columns({u"One", u"Two"});
  const std::optional<std::string> header = tree.ContentToClipboardBytes(kFormatUnicodeText, tstSelected);
  ASSERT_TRUE(header);
  const std::u16string expected = u"One\tTwo\r\n";
  EXPECT_EQ(*header, std::string(reinterpret_cast<const char*>(expected.c_str()), (expected.size() + 1) * 2));
  EXPECT_FALSE(tree.ContentToClipboardBytes(2, tstAll)) << "a bitmap is no text";
}

TEST(TextExport, SourcesChooseTheNodes) {
  ExportTree tree;
  tree.TreeOptions().SetSelectionOptions({toMultiSelect});
  PDataNode a = tree.Add(nullptr, u"A");
  PDataNode b = tree.Add(a, u"B");
  PDataNode c = tree.Add(nullptr, u"C");
  tree.SetExpanded(a, false);
  tree.SetSelected(b, true);
  tree.SetSelected(c, true);
  EXPECT_EQ(tree.ContentToText(tstAll, ','), "A\r\n,B\r\nC\r\n");
  EXPECT_EQ(tree.ContentToText(tstVisible, ','), "A\r\nC\r\n");
  EXPECT_EQ(tree.ContentToText(tstSelected, ','), ",B\r\nC\r\n");
}

// The HTML of every hostile text shows the text and no markup of its own.
TEST(TextExport, HtmlEscapesTextsCaptionsAndFontNames) {
  ExportTree tree;
  tree.Columns({u"<b>Name</b>", u"Value"});
  TDTFont font = tree.Font();
  font.Name = "Evil\" onmouseover=\"x";
  tree.SetFont(font);
  for (const std::u16string& text : kHostile) tree.Add(nullptr, text, 0);
  const std::string html = tree.ContentToHTML(tstAll, u"\"><script>caption</script>");
  for (const char* forbidden : {"<script>", "<b>Name", "onmouseover=\"x", "\"><"})
    EXPECT_EQ(html.find(forbidden), std::string::npos) << forbidden;
  for (const char* shown : {"&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;", "&lt;b&gt;Name",
                            "caption=\"&quot;&gt;&lt;script&gt;caption&lt;/script&gt;\"",
                            "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"})
    EXPECT_NE(html.find(shown), std::string::npos) << shown;
  // An unpaired surrogate is left out rather than written as broken UTF-8.
  tree.Add(nullptr, std::u16string(u"x") + char16_t(0xD800) + u"y", 0);
  EXPECT_TRUE(IsValidUTF8(tree.ContentToHTML(tstAll)));
}

TEST(TextExport, HtmlIndentsWithCellsAndSpansTheMainColumn) {
  ExportTree tree;
  tree.Columns({u"Name", u"Value"});
  PDataNode a = tree.Add(nullptr, u"A", 0);
  tree.Add(a, u"B", 0);
  const std::string html = tree.ContentToHTML(tstAll);
  EXPECT_NE(html.find("<th height=\"17px\" align=left colspan=\"2\""), std::string::npos) << html;
  EXPECT_NE(html.find(" <td class=\"normalborder\"  height=\"18px\" align=left colspan=\"2\">A</td>"),
            std::string::npos);
  EXPECT_NE(html.find(" <td height=\"18px\">&nbsp;</td> <td class=\"normalborder\"  height=\"18px\" align=left>B"),
            std::string::npos);
  EXPECT_EQ(html.rfind("</table>"), html.size() - 8);
}

// A cell whose OnPaintText chooses its own font carries it as an inline
// style whose quotes leave the attribute whole.
TEST(TextExport, ACellsOwnFontIsWrittenWithIt) {
  ExportTree tree;
  PDataNode a = tree.Add(nullptr, u"A");
  tree.Add(nullptr, u"B");
  tree.OnPaintText = [a](TCustomDataStringTree&, ITreeCanvas& canvas, PDataNode node, TColumnIndex, TDSTTextType) {
    if (node == a) canvas.SetFontStyle(fsBold);
  };
  const std::string html = tree.ContentToHTML(tstAll);
  EXPECT_NE(html.find(" style=\"{font: bold 8pt 'Tahoma';color:#000000;}\" height=\"18px\" align=left>A"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find(" <td class=\"normalborder\"  height=\"18px\" align=left>B"), std::string::npos);
  const std::string rtf = tree.ContentToRTF(tstAll);
  EXPECT_NE(rtf.find("\\b\\f0\\cf1\\fs16 \\u65\\'3f\\b0\\cell"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u66\\'3f\\cell"), std::string::npos);
}

// The HTML clipboard form: a description whose offsets point at the
// document and the fragment.
TEST(TextExport, ClipboardHtmlOffsetsPointAtTheFragment) {
  const std::string document = HtmlClipboardDocument("0123456789");
  EXPECT_EQ(document.substr(0, 97),
            "Version:1.0\r\nStartHTML:00000097\r\nEndHTML:00000311\r\nStartFragment:00000269\r\n"
            "EndFragment:00000279\r\n");
  EXPECT_EQ(document.substr(269, 10), "0123456789");
  EXPECT_EQ(document.size(), 311u);
  EXPECT_EQ(document.substr(97, 9), "<!DOCTYPE");
  ExportTree tree;
  tree.Add(nullptr, u"x");
  const std::optional<std::string> block = tree.ContentToClipboardBytes(TreeGlobals().FormatHtml, tstAll);
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, HtmlClipboardDocument(tree.ContentToHTML(tstAll)) + '\0');
}

// Braces and backslashes of the RTF outside the texts: every group closes,
// and no text's character is a control word or brace of its own.
int RtfDepthAfter(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;  // an escaped character or the start of a control word
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth < 0) return -1;
  }
  return depth;
}

TEST(TextExport, RtfWritesEveryTextAsUnicodeWordsAndEscapesFontNames) {
  ExportTree tree;
  tree.Columns({u"}{caption\\", u"Two"});
  TDTFont font = tree.Font();
  font.Name = "Evil}{\\par;";
  tree.SetFont(font);
  for (const std::u16string& text : kHostile) tree.Add(nullptr, text, 0);
  tree.Add(nullptr, u"\uFFFD", 0);
  const std::string rtf = tree.ContentToRTF(tstAll);
  EXPECT_EQ(RtfDepthAfter(rtf), 0) << rtf;
  EXPECT_EQ(rtf.find("evil"), std::string::npos);
  EXPECT_EQ(rtf.find("<script>"), std::string::npos);
  EXPECT_NE(rtf.find("{\\f1 Evil\\}\\{\\\\par\\;;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\u-3\\'3f"), std::string::npos) << "U+FFFD as a negative number";
  EXPECT_NE(rtf.find("\\u-10179\\'3f\\u-8704\\'3f"), std::string::npos) << "a surrogate pair, unit by unit";
  EXPECT_EQ(rtf.rfind("\\pard\\par}"), rtf.size() - 10);
  EXPECT_EQ(rtf.find("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl"), 0u);
}

TEST(TextExport, RtfIndentsTheMainColumnWithTabs) {
  ExportTree tree;
  PDataNode a = tree.Add(nullptr, u"A");
  PDataNode b = tree.Add(a, u"B");
  tree.Add(b, u"C");
  const std::string rtf = tree.ContentToRTF(tstAll);
  EXPECT_NE(rtf.find("\\pard\\intbl\\f0\\cf1\\fs16 \\u65\\'3f\\cell\\row"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard\\intbl\\tab \\u66\\'3f\\cell\\row"), std::string::npos);
  EXPECT_NE(rtf.find("\\pard\\intbl\\tab\\tab \\u67\\'3f\\cell\\row"), std::string::npos);
}

}  // namespace
}  // namespace qym::tree::testing
