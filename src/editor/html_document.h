// HTML phrases as the phrase frame's HTML view edits them, apart from its
// windows: the document an editing host loads and saves, the formatting
// it knows (bold, italic, underline, font, links, alignment, lists, rules),
// and the rules of the editing host's text.
//
// HTML travels as UTF-8 end to end: the phrase holds its HTML decoded, the
// host is given the UTF-8 bytes of a document that says so in its head,
// and what the host saves is decoded from UTF-8 with a leading byte order
// mark dropped, so every character outside the system's code page comes
// back as it went in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qym {

// `LoadHtml`'s head: a text with neither "<HEAD>" nor "<head>" gets a
// head saying the document is UTF-8 in front of it.
std::u16string HtmlWithHead(std::u16string_view html);
// The bytes an editing host loads: the text with its head, as UTF-8.
std::string HtmlForHost(std::u16string_view html);
// What a host saved, decoded from UTF-8 without a leading byte order
// mark.
std::u16string HtmlFromHost(std::string_view bytes);

// HTML's font sizes 1 to 7 stand for 8, 10, 12, 14, 18, 24 and 36 points.
// A point size gives the largest HTML size not above it, 1 below 10
// points, 7 from 36 points on.
int HtmlFontSize(int points);
// The points of an HTML size, clamped to 1 to 7.
int HtmlSizePoints(int size);

// A piece of text in one format.
struct THtmlRun {
  std::u16string text;
  bool bold = false, italic = false, underline = false;
  std::u16string face;       // font name; empty: the document's
  int size = 0;              // HTML size 1 to 7; 0: the document's
  int32_t color = -1;        // 0xRRGGBB; -1: the document's
  std::u16string link;       // the address of a link

  bool SameFormat(const THtmlRun& o) const {
    return bold == o.bold && italic == o.italic && underline == o.underline && face == o.face && size == o.size &&
           color == o.color && link == o.link;
  }
};

enum class THtmlAlign { None, Left, Center, Right, Justify };
enum class THtmlBlock { Paragraph, Ordered, Unordered, Rule };

// A paragraph, a list item or a horizontal rule.
struct THtmlParagraph {
  THtmlBlock kind = THtmlBlock::Paragraph;
  THtmlAlign align = THtmlAlign::None;
  std::vector<THtmlRun> runs;
};
using THtmlDocument = std::vector<THtmlParagraph>;

// What the view cannot show of a document, which a document rebuilt from
// the view (`WriteHtml`) would lose.
enum class THtmlHiddenPart { Table, Picture, Script, Style, Embedded };
// The kinds of such parts a text holds, each once, in the order above
// (markup inside comments does not count). A document that holds any
// opens read only in the view, so that saving never drops them; its
// source is edited instead (`HtmlSourceContent`).
std::vector<THtmlHiddenPart> HtmlHiddenParts(std::u16string_view html);

// An HTML phrase's content after its source was edited: the source is the
// HTML exactly as given, and its plain text is the body's.
struct THtmlSourceContent {
  std::u16string html;
  std::u16string text;
};
THtmlSourceContent HtmlSourceContent(std::u16string source);

// The body of an HTML text as paragraphs of runs: blanks run together as
// a browser shows them, entities decoded, what the view does not know
// (tables, pictures, scripts, styles) left out with its markup but its
// text kept. Never fails: a text without markup is one paragraph.
THtmlDocument ParseHtml(std::u16string_view html);
// The document as HTML with its UTF-8 head.
std::u16string WriteHtml(const THtmlDocument& document);
// The plain text of the body: paragraphs on lines of their own.
std::u16string HtmlBodyText(const THtmlDocument& document);

}  // namespace qym
