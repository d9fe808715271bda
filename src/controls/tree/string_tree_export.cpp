// The string tree's text exports: a set of its nodes as an HTML table (also
// wrapped as the clipboard's HTML), an RTF table, and text with a column
// separator (tab-separated text, CSV), 8-bit or UTF-16. Indentation becomes
// empty cells, tab control words or repeated separators, so that the
// hierarchy survives in a spreadsheet or word processor.
//
// Cell texts are the user's: they are escaped for HTML (and written as
// UTF-8 without unpaired surrogates), written as \u control words in RTF
// (so no brace or backslash of theirs reaches the markup), and quoted for
// the separated forms whenever they hold the separator, a double quote or
// a line break.
#include <cstdio>
#include <string>

#include "base/text_convert.h"
#include "controls/tree/string_tree.h"
#include "controls/tree/tree_globals.h"
#include "controls/tree/tree_text_tools.h"

namespace qym::tree {

namespace {

// A drawing surface that only keeps a font: OnPaintText chooses a cell's
// font on it.
class TFontProbeCanvas : public ITreeCanvas {
 public:
  // Any call counts as a change, even one that sets an equal font, so ContentToHTML also compares
  // Font() with the tree's font before it writes an inline style.
  void SetFont(const TDTFont& font) override {
    font_ = font;
    changed_ = true;
  }
  const TDTFont& Font() const override { return font_; }
  // Sets the font without counting it as the cell's own.
  void Reset(const TDTFont& font) {
    // One probe serves all cells of an export. It is reset before each DoPaintText, otherwise a
    // font chosen for one cell would carry over to the next.
    font_ = font;
    changed_ = false;
  }
  bool Changed() const { return changed_; }

  // A paint handler that measures text here gets zero sizes, and its drawing calls leave no trace.
  // Only its choice of font reaches the export.
  TSize TextExtent(std::u16string_view) override { return {}; }
  int TextMetricHeight() override { return 0; }
  void SetTextBackground(bool, TColor) override {}
  int DrawFormattedText(std::u16string_view, TRect&, uint32_t) override { return 0; }
  void FillRect(const TRect&, TColor) override {}
  void RoundRect(const TRect&, TColor, TColor, int) override {}
  void FrameRect(const TRect&, TColor) override {}
  void DrawFocusRect(const TRect&) override {}
  void Polygon(const TPoint*, int, TColor) override {}
  void FillPattern(const TRect&, const TLinePattern&, TColor, TColor) override {}
  void SetBrushOrigin(TPoint) override {}
  void SetClipRect(const TRect*) override {}
  void DrawImage(const TCustomImageList&, int, int, int, const TImageDrawStyle&) override {}
  void DrawPixelImage(const TPixelImage&, const TRect&, int, int) override {}
  bool DrawThemePart(TThemeClass, int, int, const TRect&) override { return false; }
  bool BlendRect(const TRect&, TColor, int) override { return false; }
  // No off-screen bitmap is offered, so a handler that asks for one gets a null pointer.
  std::unique_ptr<ITreeBitmap> CreateBitmap(int, int, bool) override { return nullptr; }
  void CopyBitmap(ITreeBitmap&, int, int, int, int, int, int) override {}

 private:
  TDTFont font_;
  // True once SetFont has been called since the last Reset.
  bool changed_ = false;
};

// The 64-bit parameter takes unsigned levels, pixel sums and negative code units alike without
// changing their value.
std::string Decimal(int64_t value) { return std::to_string(value); }

// "#RRGGBB" of a colour (system colours resolved).
std::string HtmlColor(TColor color) {
  const TColor c = ColorToRGB(color);
  // Room for the number sign, six hex digits and the terminating zero. Each part is masked to one
  // byte, so it cannot print more than two digits.
  char text[8];
  // The low byte of a TColor is red and the third is blue, so the bytes are written from the
  // lowest up: 0x0000FF becomes #FF0000.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                unsigned((c >> 16) & 0xFF));
  return text;
}

// UTF-16 without unpaired surrogates, as UTF-8.
std::string CleanUtf8(std::u16string_view text) {
  std::u16string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate is kept only together with the low one after it, and the increment steps
      // past that second half. D83D DE00 passes whole, while D83D 0041 leaves just the 0041.
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        clean += c;
        clean += text[++i];
      }
      continue;
    }
    // A low surrogate that gets this far has no high one before it, because the branch above
    // consumes complete pairs.
    if (c >= 0xDC00 && c <= 0xDFFF) continue;
    clean += c;
  }
  return WideStringToUTF8(clean);
}

// Text for HTML content and attribute values: markup characters escaped.
std::string HtmlText(std::u16string_view text) {
  std::string out;
  // Works on UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or higher, so none can
  // be taken for a markup character. The single pass also keeps the ampersands of the inserted
  // entities from being escaped again.
  for (char c : CleanUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // HTML 4 defines no named entity for the apostrophe, hence the numeric one.
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A font name (kept as UTF-8) for HTML.
std::string HtmlFontName(const std::string& name) { return HtmlText(UTF8ToWideString(name)); }

int FontPoints(const TDTFont& font) {
  // The height is in pixels and a point is 1/72 inch, so a height of -16 at 96 pixels per inch
  // gives 16 * 72 / 96 = 12 points. Without a usable resolution the pixel height is returned as it
  // is.
  const int ppi = TreePlatform().ScreenPixelsPerInch();
  // Only the size matters here, so heights of either sign are treated alike.
  const int height = font.Height < 0 ? -font.Height : font.Height;
  return ppi > 0 ? MulDiv(height, 72, ppi) : height;
}

// Swaps left and right for right-to-left reading; centred text stays centred.
TAlignment MirroredAlignment(TAlignment alignment, bool rightToLeft) {
  if (!rightToLeft) return alignment;
  if (alignment == taLeftJustify) return taRightJustify;
  if (alignment == taRightJustify) return taLeftJustify;
  return alignment;
}

// The alignment attributes of a cell: a right-to-left column mirrors its
// alignment.
std::string HtmlAlignment(TAlignment alignment, bool rightToLeft) {
  // The align attribute names a physical side, so it is mirrored here in addition to the
  // direction. The result begins with a space, which lets callers append it straight after another
  // attribute.
  const std::string direction = rightToLeft ? " dir=\"rtl\"" : "";
  switch (MirroredAlignment(alignment, rightToLeft)) {
    case taRightJustify:
      return direction + " align=right";
    case taCenter:
      return direction + " align=center";
    default:
      return direction + " align=left";
  }
}

// A separated-text cell: enclosed in double quotes (inner ones doubled) when
// it holds the separator, a double quote or a line break.
template <typename Char>
std::basic_string<Char> QuotedCell(const std::basic_string<Char>& text, Char separator) {
  // What needs quotes depends on the separator: with a semicolon, a;b is enclosed in quotes, while
  // in a tab-separated export it stays bare. Text that needs no quotes is returned unchanged.
  bool quote = false;
  for (Char c : text)
    quote = quote || c == separator || c == Char('"') || c == Char('\r') || c == Char('\n');
  if (!quote) return text;
  std::basic_string<Char> out(1, Char('"'));
  for (Char c : text) {
    out += c;
    // Writes an inner quote a second time, so that a reader does not take it for the end of the
    // cell: 5" becomes "5""".
    if (c == Char('"')) out += c;
  }
  out += Char('"');
  return out;
}

}  // namespace

// ---- Which nodes ----

void TCustomDataStringTree::GetRenderStartValues(TDSTTextSourceType Source, PDataNode& Node,
                                                 TGetNextNodeFunc& Next) {
  // Each case must pair a first node with the step of the same kind, since RenderedNodes follows
  // the two blindly until the step returns null. The default case serves tstAll.
  switch (Source) {
    case tstInitialized:
      Node = GetFirstInitialized();
      Next = &TCustomDataStringTree::NextInitialized;
      break;
    case tstSelected:
      Node = GetFirstSelected();
      Next = &TBaseDataTree::GetNextSelected;
      break;
    case tstCutCopySet:
      Node = GetFirstCutCopy();
      Next = &TBaseDataTree::GetNextCutCopy;
      break;
    case tstVisible:
      Node = GetFirstVisible();
      Next = &TBaseDataTree::GetNextVisible;
      break;
    default:
      Node = GetFirst();
      Next = &TBaseDataTree::GetNext;
      break;
  }
}

// Gives GetRenderStartValues a one-argument member whose address fits TGetNextNodeFunc.
PDataNode TCustomDataStringTree::NextInitialized(PDataNode Node) { return GetNextInitialized(Node); }

// Collects the nodes before anything is written, because the deepest level must be known for the
// very first row: it sets the header's column span and the number of filler separators. The
// pointers stay in use while the exports call the text and paint handlers, so those handlers must
// not delete nodes.
std::vector<PDataNode> TCustomDataStringTree::RenderedNodes(TDSTTextSourceType Source, uint32_t& MaxLevel) {
  std::vector<PDataNode> nodes;
  PDataNode node = nullptr;
  TGetNextNodeFunc next = nullptr;
  GetRenderStartValues(Source, node, next);
  MaxLevel = 0;
  // A source without nodes skips the loop and leaves MaxLevel at 0; the exports then write no node
  // rows.
  for (; node; node = (this->*next)(node)) {
    nodes.push_back(node);
    MaxLevel = std::max(MaxLevel, GetNodeLevel(node));
  }
  return nodes;
}

std::vector<TColumnIndex> TCustomDataStringTree::RenderedColumns() const {
  std::vector<TColumnIndex> columns;
  TDataTreeColumns& all = Header().Columns();
  // A tree without columns is exported as a single cell per node under NoColumn. If there are
  // columns but none is visible, the list is empty instead, so the exports test the column count,
  // not this list, to tell the two cases apart.
  if (all.Count() == 0) return {NoColumn};
  for (TDataTreeColumn* column : all.VisibleColumnsInOrder()) columns.push_back(column->Index());
  return columns;
}

// ---- HTML ----

namespace {

// `.name{font: ...;color:#RRGGBB;}`, or, without a name, the inline
// attribute ` style="{font: ...}"` (its font name quoted with single
// quotes, which the attribute's double quotes leave alone).
std::string HtmlStyle(const char* name, const TDTFont& font) {
  // Builds the text from left to right. A bold 12 point black Arial under the name default gives
  // .default{font: bold 12pt "Arial";color:#000000;}.
  std::string out = name ? std::string(".") + name + "{font:" : std::string(" style=\"{font:");
  if (font.Style & fsUnderline) out += " underline";
  if (font.Style & fsItalic) out += " italic";
  if (font.Style & fsBold) out += " bold";
  const char quote = name ? '"' : '\'';
  out += " " + Decimal(FontPoints(font)) + "pt " + quote + HtmlFontName(font.Name) + quote + ";";
  out += "color:" + HtmlColor(font.Color) + ";}";
  if (!name) out += "\"";
  return out;
}

}  // namespace

// Writes the style rules, the opening table tag, a heading row if there are columns, and one row
// per node. The result is a bare fragment, which HtmlClipboardDocument wraps for the clipboard.
// The main column takes maxLevel + 1 grid columns in every row, so the columns after it line up at
// any depth.
std::string TCustomDataStringTree::ContentToHTML(TDSTTextSourceType Source, const std::u16string& Caption) {
  uint32_t maxLevel = 0;
  const std::vector<PDataNode> nodes = RenderedNodes(Source, maxLevel);
  const std::vector<TColumnIndex> columns = RenderedColumns();
  TDataTreeColumns& all = Header().Columns();
  // When this is false the column list holds just NoColumn, which must not be used as an index
  // into the columns; the loops below work with a null column pointer then.
  const bool useColumns = all.Count() > 0;
  const TColumnIndex mainColumn = Header().MainColumn();
  const TDTPaintOptions paint = PaintOptions();
  const std::string cellPadding =
      "padding-left:" + Decimal(Margin()) + "px;padding-right:" + Decimal(Margin()) + "px;";
  const std::string indentWidth = Decimal(Indent());

  std::string attributes = " ";
  if (!Caption.empty()) attributes += "caption=\"" + HtmlText(Caption) + "\"";
  // The added 1 keeps the frame visible when FrameBorderWidth returns its default of 0.
  if (BorderStyle() != bsNone) attributes += " border=\"" + Decimal(FrameBorderWidth() + 1) + "\" frame=box";

  TBufferedString buffer;
  auto line = [&](const std::string& text) {
    buffer.Append(text);
    buffer.AppendNewLine();
  };
  line("<style type=\"text/css\">");
  line(HtmlStyle("default", Font()));
  line(HtmlStyle("header", Header().Font()));
  // The semicolon belongs to the value, because it is pasted into the style rules as a complete
  // ending. Any line style other than lsSolid comes out dotted.
  const std::string lineStyle = LineStyle() == lsSolid ? "solid;" : "dotted;";
  if (paint.Contains(toShowHorzGridLines))
    line(".noborder{border-style:" + lineStyle + " border-bottom:1;border-left:0;border-right:0; border-top:0;" +
         cellPadding + "}");
  else
    line(".noborder{border-style:none;" + cellPadding + "}");
  line(".normalborder {border-top:none; border-left:none; " +
       (paint.Contains(toShowVertGridLines) ? "border-right:1 " + lineStyle : std::string("border-right:none;")) +
       (paint.Contains(toShowHorzGridLines) ? "border-bottom:1 " + lineStyle : std::string("border-bottom:none;")) +
       cellPadding + "}</style>");
  line("<table class=\"default\" bgcolor=" + HtmlColor(Color()) + attributes +
       " cellspacing=\"0\" cellpadding=" + Decimal(Margin()) + ">");

  if (useColumns) {
    line("<tr class=\"header\" style=\"" + cellPadding + "\">");
    for (TColumnIndex index : columns) {
      const TDataTreeColumn& column = all[index];
      std::string cell = "<th height=\"" + Decimal(Header().Height()) + "px\"" +
                         HtmlAlignment(column.Alignment(), column.ReadsRightToLeft());
      // The main heading covers the indentation cells as well as the text cell: with a deepest
      // level of 2 it spans 3 grid columns.
      if (index == mainColumn && maxLevel > 0) cell += " colspan=\"" + Decimal(maxLevel + 1) + "\"";
      cell += " bgcolor=" + HtmlColor(clBtnFace) + " width=\"" + Decimal(column.Width()) + "px\">";
      if (!column.Text().empty()) cell += HtmlText(column.Text());
      line(cell + "</th>");
    }
    line("</tr>");
  }

  TFontProbeCanvas probe;
  for (PDataNode node : nodes) {
    const uint32_t level = GetNodeLevel(node);
    const std::string height = Decimal(node->NodeHeight);
    line(" <tr class=\"default\">");
    for (TColumnIndex index : columns) {
      const TDataTreeColumn* column = useColumns ? &all[index] : nullptr;
      // The reset must come before DoPaintText, so that a cell whose handler does nothing ends up
      // with the tree's font.
      probe.Reset(Font());
      DoPaintText(node, probe, index, ttNormal);
      // A handler that sets the font the tree already has adds no inline style; the table's class
      // covers that cell.
      const bool ownFont = probe.Changed() && !(probe.Font() == Font());
      std::string cells;
      if (!useColumns || index == mainColumn) {
        for (uint32_t i = 0; i < level; ++i) {
          // A column that follows the parent colour lets the table's background show through.
          // Otherwise each indentation cell needs the column's own colour, or the coloured band
          // would break to the left of the text.
          if (!column || column->Options().Contains(coParentColor))
            cells += i == 0 ? " <td height=\"" + height + "px\">&nbsp;</td>" : std::string(" <td>&nbsp;</td>");
          else
            cells += "<td class=\"noborder\" width=\"" + indentWidth + "\" height=\"" + height + "px\" bgcolor=" +
                     HtmlColor(column->Color()) + ">&nbsp;</td>";
        }
      }
      if (ownFont)
        cells += " <td class=\"normalborder\" " + HtmlStyle(nullptr, probe.Font()) + " height=\"" + height + "px\"";
      else
        cells += " <td class=\"normalborder\"  height=\"" + height + "px\"";
      cells += column ? HtmlAlignment(column->Alignment(), column->ReadsRightToLeft())
                      : HtmlAlignment(Alignment(), BiDiMode() != bdLeftToRight);
      // Takes up the grid columns the indentation left over. With a deepest level of 3, a node at
      // level 1 has one indentation cell and a text cell spanning 3, which makes the same 4 as the
      // heading.
      if ((!useColumns || index == mainColumn) && level < maxLevel)
        cells += " colspan=\"" + Decimal(maxLevel - level + 1) + "\"";
      if (column && !column->Options().Contains(coParentColor)) cells += " bgcolor=" + HtmlColor(column->Color());
      cells += ">" + HtmlText(GetText(node, index)) + "</td>";
      line(cells);
    }
    line(" </tr>");
  }
  buffer.Append("</table>");
  return buffer.AsString();
}

// The offsets count bytes from the start of the result, so Fragment must already be in its final
// UTF-8 form.
std::string HtmlClipboardDocument(std::string_view Fragment) {
  static constexpr std::string_view kBefore =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
      "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head><body>"
      "<!--StartFragment-->";
  static constexpr std::string_view kAfter = "<!--EndFragment--></body></html>";
  auto field = [](const char* name, size_t value) {
    char text[40];
    // Pads with zeros to eight digits, so 97 becomes 00000097. The length measured with 0
    // therefore holds for values below 100,000,000. The buffer has room for the longest name, a
    // 20-digit number, the line end and the zero.
    std::snprintf(text, sizeof text, "%s%.8zu\r\n", name, value);
    return std::string(text);
  };
  // The description's length is the same whatever the numbers are.
  const size_t descriptionLength = std::string("Version:1.0\r\n").size() + field("StartHTML:", 0).size() +
                                   field("EndHTML:", 0).size() + field("StartFragment:", 0).size() +
                                   field("EndFragment:", 0).size();
  // The fragment begins right after the start marker and ends right before the end marker, so
  // neither marker is counted in it. The description takes 97 bytes and the leading part 172: a
  // fragment of 10 bytes starts at 269 and ends at 279.
  const size_t startFragment = descriptionLength + kBefore.size();
  const size_t endFragment = startFragment + Fragment.size();
  std::string out = "Version:1.0\r\n" + field("StartHTML:", descriptionLength) +
                    field("EndHTML:", endFragment + kAfter.size()) + field("StartFragment:", startFragment) +
                    field("EndFragment:", endFragment);
  out += kBefore;
  out += Fragment;
  out += kAfter;
  return out;
}

// ---- RTF ----

namespace {

// The fonts and colours an RTF export uses, and what is switched on now.
class TRtfWriter {
 public:
  // The body goes to the buffer first, while the fonts and colours it uses are gathered here.
  // Tables() is therefore complete only after the last TextPlusFont call. The buffer is held by
  // reference and must outlive the writer.
  explicit TRtfWriter(TBufferedString& buffer) : buffer_(buffer) {}

  // A text in a font: its styles, font, colour and size as control words,
  // then every code unit as \uN\'3f; nothing for an empty text.
  void TextPlusFont(std::u16string_view text, const TDTFont& font) {
    // Returning before any control word keeps the remembered font, colour and size in step with
    // what the buffer really contains.
    if (text.empty()) return;
    if (font.Style & fsUnderline) buffer_.Append("\\ul");
    if (font.Style & fsItalic) buffer_.Append("\\i");
    if (font.Style & fsBold) buffer_.Append("\\b");
    const int fontIndex = IndexOf(fonts_, font.Name);
    // Font, colour and size are written only when they change. They stay in force across cells,
    // because \pard resets paragraph settings but not character ones. The initial -1 forces all
    // three out with the first text.
    if (fontIndex != currentFont_) {
      buffer_.Append("\\f" + Decimal(fontIndex));
      currentFont_ = fontIndex;
    }
    const int colorIndex = IndexOf(colors_, ColorToRGB(font.Color));
    if (colorIndex != currentColor_) {
      // Entry 0 of the colour table is the empty automatic colour that Tables() writes first, so
      // the first stored colour is \cf1.
      buffer_.Append("\\cf" + Decimal(colorIndex + 1));
      currentColor_ = colorIndex;
    }
    const int size = FontPoints(font);
    if (size != currentSize_) {
      // RTF gives font sizes in half points: 12 points become \fs24.
      buffer_.Append("\\fs" + Decimal(size * 2));
      currentSize_ = size;
    }
    // This space ends the preceding control word and is not shown. If nothing was written above,
    // it ends the caller's last word, such as \intbl or \tab.
    buffer_.Append(" ");
    for (char16_t unit : text) buffer_.Append("\\u" + Decimal(static_cast<int16_t>(unit)) + "\\'3f");
    // Styles are switched off after each text instead of being remembered, so none leaks into the
    // next cell.
    if (font.Style & fsUnderline) buffer_.Append("\\ul0");
    if (font.Style & fsItalic) buffer_.Append("\\i0");
    if (font.Style & fsBold) buffer_.Append("\\b0");
  }

  std::string Tables() const {
    std::string out = "{\\fonttbl";
    for (size_t i = 0; i < fonts_.size(); ++i) out += "{\\f" + Decimal(static_cast<int64_t>(i)) + " " +
                                                      FontName(fonts_[i]) + ";}";
    // The semicolon right after the word forms the empty entry 0, which is why colour references
    // are one higher than the list index.
    out += "}{\\colortbl;";
    for (TColor c : colors_)
      out += "\\red" + Decimal(c & 0xFF) + "\\green" + Decimal((c >> 8) & 0xFF) + "\\blue" + Decimal((c >> 16) & 0xFF) +
             ";";
    return out + "}";
  }

 private:
  template <typename T>
  static int IndexOf(std::vector<T>& list, const T& value) {
    // Entries are only ever appended, so a number already written to the body keeps its meaning in
    // the final tables.
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == value) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size()) - 1;
  }
  // A font name in the font table: RTF's own characters escaped, the rest
  // of ASCII as it is, anything else as \uN.
  static std::string FontName(const std::string& utf8) {
    std::string out;
    for (char16_t c : UTF8ToWideString(utf8)) {
      if (c == u'\\' || c == u'{' || c == u'}' || c == u';') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        out += "\\u" + Decimal(static_cast<int16_t>(c)) + "\\'3f";
      }
    }
    return out;
  }

  TBufferedString& buffer_;
  std::vector<std::string> fonts_;
  std::vector<TColor> colors_;
  int currentFont_ = -1;
  int currentColor_ = -1;
  int currentSize_ = -1;
};

// Pixels to twips at the screen's resolution, to the nearest whole.
int Twips(int64_t pixels) {
  const int ppi = TreePlatform().ScreenPixelsPerInch();
  // An inch has 1440 twips, and adding half the divisor rounds to the nearest: 3 pixels at 150 per
  // inch are 28.8 and become 29. The 64-bit product leaves room for wide tables. With no
  // resolution reported, 96 is used.
  return static_cast<int>((pixels * 1440 + ppi / 2) / (ppi > 0 ? ppi : 96));
}

const char* RtfAlignment(TAlignment alignment) {
  return alignment == taRightJustify ? "\\qr" : alignment == taCenter ? "\\qc" : "";
}

}  // namespace

std::string TCustomDataStringTree::ContentToRTF(TDSTTextSourceType Source) {
  uint32_t maxLevel = 0;
  const std::vector<PDataNode> nodes = RenderedNodes(Source, maxLevel);
  const std::vector<TColumnIndex> columns = RenderedColumns();
  TDataTreeColumns& all = Header().Columns();
  const bool useColumns = all.Count() > 0;
  const TColumnIndex mainColumn = Header().MainColumn();
  TBufferedString buffer;
  TRtfWriter rtf(buffer);

  buffer.Append("\\uc1\\trowd\\trgaph70");
  if (useColumns) {
    int64_t sum = 0;
    for (TColumnIndex index : columns) {
      sum += all[index].Width();
      // \cellx names the right edge of a cell, not its width, so widths of 100 and 50 at 96 pixels
      // per inch give 1500 and 2250. Converting the running sum keeps rounding errors from adding
      // up.
      buffer.Append("\\cellx" + Decimal(Twips(sum)));
    }
    buffer.Append("\\pard\\intbl");
    for (TColumnIndex index : columns) {
      const TDataTreeColumn& column = all[index];
      buffer.Append(RtfAlignment(MirroredAlignment(column.Alignment(), column.ReadsRightToLeft())));
      rtf.TextPlusFont(column.Text(), Header().Font());
      buffer.Append("\\cell");
    }
    buffer.Append("\\row");
  } else {
    // Without columns there is one cell, as wide as the client area.
    buffer.Append("\\cellx" + Decimal(Twips(ClientWidth())));
  }

  TFontProbeCanvas probe;
  // No level can equal -1, so the first indented cell always builds its tab words. Later nodes at
  // the same level reuse the string.
  int64_t lastLevel = -1;
  std::string indentation;
  for (PDataNode node : nodes) {
    const uint32_t level = GetNodeLevel(node);
    for (TColumnIndex index : columns) {
      const TDataTreeColumn* column = useColumns ? &all[index] : nullptr;
      const std::u16string text = GetText(node, index);
      // \pard returns to the default paragraph settings, so the alignment of the previous cell
      // ends here.
      buffer.Append("\\pard\\intbl");
      buffer.Append(RtfAlignment(column ? MirroredAlignment(column->Alignment(), column->ReadsRightToLeft())
                                        : Alignment()));
      probe.Reset(Font());
      DoPaintText(node, probe, index, ttNormal);
      if (!useColumns || index == mainColumn) {
        if (static_cast<int64_t>(level) != lastLevel) {
          lastLevel = level;
          indentation.clear();
          for (uint32_t i = 0; i < level; ++i) indentation += "\\tab";
        }
        // The space that ends the last tab word is the text's own (a second
        // one would show in the cell).
        if (level >= 1) buffer.Append(indentation);
      }
      // The probe holds the tree's font if the handler chose none, so it can be passed on without
      // a check.
      rtf.TextPlusFont(text, probe.Font());
      buffer.Append("\\cell");
    }
    buffer.Append("\\row");
  }
  buffer.Append("\\pard\\par");
  // The tables must stand before the text that refers to them, yet they are known only once the
  // body is written, so the parts are joined here. \deff0 refers to the first font stored.
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043" + rtf.Tables() + buffer.AsString() + "}";
}

// ---- Separated text ----

template <typename Char>
std::basic_string<Char> TCustomDataStringTree::SeparatedText(TDSTTextSourceType Source, Char Separator,
                                                             const TTextConverter<Char>& Convert) {
  uint32_t maxLevel = 0;
  const std::vector<PDataNode> nodes = RenderedNodes(Source, maxLevel);
  const std::vector<TColumnIndex> columns = RenderedColumns();
  TDataTreeColumns& all = Header().Columns();
  const bool useColumns = all.Count() > 0;
  const TColumnIndex mainColumn = Header().MainColumn();
  // One separator for each level of the deepest node; the rows take slices of it instead of
  // building their own.
  const std::basic_string<Char> filler(maxLevel, Separator);
  const std::basic_string_view<Char> separator(&Separator, 1);
  TBasicBufferedString<Char> buffer;
  if (useColumns) {
    for (size_t i = 0; i < columns.size(); ++i) {
      buffer.Append(QuotedCell(Convert(all[columns[i]].Text()), Separator));
      if (i + 1 < columns.size()) {
        // The heading stands over the first indentation position, and the filler moves the
        // headings after it to where the rows have their cells.
        if (columns[i] == mainColumn) buffer.Append(filler);
        buffer.Append(separator);
      }
    }
    buffer.AppendNewLine();
  }
  for (PDataNode node : nodes) {
    const uint32_t level = GetNodeLevel(node);
    for (size_t i = 0; i < columns.size(); ++i) {
      const bool main = !useColumns || columns[i] == mainColumn;
      // The slice stays in range because maxLevel was taken from these same nodes, so no level
      // exceeds it.
      if (main) buffer.Append(std::basic_string_view<Char>(filler).substr(0, level));
      buffer.Append(QuotedCell(Convert(GetText(node, columns[i])), Separator));
      // Separators before and after the main text add up to maxLevel in every row. With a deepest
      // level of 2, a node at level 1 gets one on each side, so the next column starts at the same
      // position for all nodes. Without columns nothing follows that would need aligning.
      if (main && useColumns) buffer.Append(std::basic_string_view<Char>(filler).substr(0, maxLevel - level));
      if (i + 1 < columns.size()) buffer.Append(separator);
    }
    buffer.AppendNewLine();
  }
  return buffer.AsString();
}

std::string TCustomDataStringTree::ContentToText(TDSTTextSourceType Source, char Separator) {
  // Read once and captured, so all cells of an export use the same code page.
  const unsigned codePage = DefaultSystemCodePage();
  return SeparatedText<char>(Source, Separator,
                             [codePage](const std::u16string& s) { return WideStringToStringEx(s, codePage); });
}

std::u16string TCustomDataStringTree::ContentToUnicode(TDSTTextSourceType Source, char16_t Separator) {
  return SeparatedText<char16_t>(Source, Separator, [](const std::u16string& s) { return s; });
}

// ---- Clipboard formats ----

std::optional<std::string> TCustomDataStringTree::ContentToClipboardBytes(uint16_t Format,
                                                                          TDSTTextSourceType Source) {
  const TTreeGlobals& globals = TreeGlobals();
  auto terminated = [](std::string text) {
    text.push_back('\0');
    return text;
  };
  if (Format == kFormatText) return terminated(ContentToText(Source, '\t'));
  if (Format == kFormatUnicodeText) {
    // The zero is added while the text is still UTF-16, so the terminator is two bytes long: two
    // characters give 6 bytes. The bytes keep the machine's own order.
    const std::u16string text = ContentToUnicode(Source, u'\t') + u'\0';
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
  }
  // Zero is turned away before the comparisons below, so a registered format field that holds 0
  // cannot match a request.
  if (Format == 0) return std::nullopt;
  if (Format == globals.FormatCsv) {
    const char16_t separator = TreePlatform().ListSeparator();
    const std::string narrow = WideStringToStringEx(std::u16string(1, separator), DefaultSystemCodePage());
    // ContentToText takes a single char, so a list separator that does not convert to exactly one
    // byte in the system code page is replaced by a comma.
    return terminated(ContentToText(Source, narrow.size() == 1 ? narrow[0] : ','));
  }
  // The export writes no embedded objects, so both RTF formats get the same bytes.
  if (Format == globals.FormatRtf || Format == globals.FormatRtfNoObjects) return terminated(ContentToRTF(Source));
  if (Format == globals.FormatHtml) return terminated(HtmlClipboardDocument(ContentToHTML(Source)));
  return std::nullopt;
}

}  // namespace qym::tree
