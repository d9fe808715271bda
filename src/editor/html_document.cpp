/*
 * Reads HTML into a flat list of paragraphs made of formatted runs, writes such a list back as
 * HTML, and takes plain text from it. Reading cuts out the body and passes it to a parser that
 * keeps a stack of formats, a stack of lists and one paragraph under construction; block tags and
 * line breaks move that paragraph into the document. Writing goes the other way and chooses its
 * blanks and empty lines so that reading gives the same paragraphs again. Separate helpers convert
 * font sizes and the host's UTF-8 bytes, and scan the source for elements the paragraph model does
 * not hold.
 */
#include "editor/html_document.h"

#include <algorithm>

#include "base/text_convert.h"

namespace qym {
namespace {

// The points of HTML sizes 1 to 7, at index size - 1. The values must rise, because `HtmlFontSize`
// keeps the last one that fits.
constexpr int kSizePoints[7] = {8, 10, 12, 14, 18, 24, 36};
constexpr char16_t kNoBreakSpace = u'\u00A0';

bool IsHtmlBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }

// The digits are needed for "h1" to "h6". With "!" a doctype reads as a tag of unknown name and is
// ignored, instead of its "<" becoming text.
bool IsTagChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'!';
}

// ASCII only and one unit for one unit, so positions found in a lowered copy hold in the original.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Lower(c);
  return out;
}

void AppendCodePoint(std::u16string& out, uint32_t cp) {
  // Zero, surrogate values and anything above U+10FFFF become the replacement character.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp >= 0x10000) {
    // Code points above U+FFFF need a surrogate pair. For U+1F600 the rest is 0xF600, which gives
    // 0xD83D and 0xDE00.
    cp -= 0x10000;
    out += char16_t(0xD800 + (cp >> 10));
    out += char16_t(0xDC00 + (cp & 0x3FF));
  } else {
    out += char16_t(cp);
  }
}

// Character data with its entities decoded; unknown entities stay.
std::u16string DecodeEntities(std::u16string_view text) {
  static const struct {
    const char16_t* name;
    char16_t c;
  } kNamed[] = {{u"amp", u'&'},  {u"lt", u'<'},   {u"gt", u'>'},   {u"quot", u'"'},
                {u"apos", u'\''}, {u"nbsp", kNoBreakSpace}, {u"copy", u'\u00A9'}, {u"reg", u'\u00AE'}};
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') {
      out += text[i];
      continue;
    }
    const size_t semi = text.find(u';', i + 1);
    // At most nine characters may stand between "&" and ";". This keeps a plain "&" from being
    // joined to a semicolon far behind it.
    if (semi == std::u16string_view::npos || semi - i > 10) {
      out += text[i];
      continue;
    }
    const std::u16string_view name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    if (!name.empty() && name[0] == u'#') {
      uint32_t cp = 0;
      const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
      // "&#;" and "&#x;" hold no digits and stay as written.
      bool valid = name.size() > (hex ? 2u : 1u);
      for (size_t k = hex ? 2 : 1; k < name.size() && valid; ++k) {
        const char16_t c = Lower(name[k]);
        int digit = c >= u'0' && c <= u'9' ? c - u'0' : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        // The limit is tested before each further digit, so `cp` cannot overflow 32 bits.
        // "&#x110000;" just passes and becomes U+FFFD; one more digit makes it invalid, and the
        // text stays.
        valid = digit >= 0 && cp < 0x110000;
        cp = cp * (hex ? 16 : 10) + uint32_t(std::max(digit, 0));
      }
      if (valid) {
        AppendCodePoint(out, cp);
        done = true;
      }
    } else {
      for (const auto& n : kNamed)
        if (name == n.name) {
          out += n.c;
          done = true;
          break;
        }
    }
    if (done)
      i = semi;
    else
      out += text[i];
  }
  return out;
}

using TAttributes = std::vector<std::pair<std::u16string, std::u16string>>;

// Gives names in lower case and values with entities decoded, in source order. A name without "="
// gets an empty value.
TAttributes ParseAttributes(std::u16string_view s) {
  TAttributes attrs;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (IsHtmlBlank(s[i]) || s[i] == u'/')) ++i;
    const size_t start = i;
    while (i < s.size() && !IsHtmlBlank(s[i]) && s[i] != u'=' && s[i] != u'/') ++i;
    // No name could be read, as at a stray "=". Stepping over the character keeps the loop moving.
    if (i == start) {
      ++i;
      continue;
    }
    std::u16string name = LowerAscii(s.substr(start, i - start));
    while (i < s.size() && IsHtmlBlank(s[i])) ++i;
    std::u16string value;
    if (i < s.size() && s[i] == u'=') {
      ++i;
      while (i < s.size() && IsHtmlBlank(s[i])) ++i;
      if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
        const char16_t quote = s[i++];
        // A value whose quote is never closed takes the rest of the tag.
        const size_t end = s.find(quote, i);
        value = s.substr(i, end == std::u16string_view::npos ? std::u16string_view::npos : end - i);
        i = end == std::u16string_view::npos ? s.size() : end + 1;
      } else {
        // An unquoted value ends only at a blank, so the slashes of an address stay in it.
        const size_t v = i;
        while (i < s.size() && !IsHtmlBlank(s[i])) ++i;
        value = s.substr(v, i - v);
      }
    }
    attrs.emplace_back(std::move(name), DecodeEntities(value));
  }
  return attrs;
}

// The first attribute of a name wins. A missing attribute and an empty one look the same to the
// caller.
std::u16string Attribute(const TAttributes& attrs, std::u16string_view name) {
  for (const auto& [n, v] : attrs)
    if (n == name) return v;
  return u"";
}

THtmlAlign AlignOf(const TAttributes& attrs) {
  std::u16string value = LowerAscii(Attribute(attrs, u"align"));
  const std::u16string style = LowerAscii(Attribute(attrs, u"style"));
  // A "text-align" in the style replaces the "align" attribute, even when its value is not one of
  // those known below. The value ends at a blank or ";", so "text-align: center; color: red" gives
  // "center".
  if (const size_t at = style.find(u"text-align"); at != std::u16string::npos) {
    size_t v = style.find(u':', at);
    if (v != std::u16string::npos) {
      ++v;
      while (v < style.size() && IsHtmlBlank(style[v])) ++v;
      size_t end = v;
      while (end < style.size() && style[end] != u';' && !IsHtmlBlank(style[end])) ++end;
      value = style.substr(v, end - v);
    }
  }
  if (value == u"left") return THtmlAlign::Left;
  if (value == u"center" || value == u"middle") return THtmlAlign::Center;
  if (value == u"right") return THtmlAlign::Right;
  if (value == u"justify") return THtmlAlign::Justify;
  return THtmlAlign::None;
}

// Accepts only "#" with six hex digits: "#FF8000" gives 0xFF8000. All else, colour names included,
// gives -1, which stands for no colour, since 0 is black.
int32_t ParseColor(std::u16string_view value) {
  if (value.size() == 7 && value[0] == u'#') {
    int32_t color = 0;
    for (size_t k = 1; k < 7; ++k) {
      const char16_t c = Lower(value[k]);
      const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
      if (digit < 0) return -1;
      color = color * 16 + digit;
    }
    return color;
  }
  return -1;
}

// Returns 0 only for an empty value, which callers take as no size given. Other input ends up
// within 1 to 7.
int ParseSize(std::u16string_view value) {
  if (value.empty()) return 0;
  const bool relative = value[0] == u'+' || value[0] == u'-';
  int n = 0;
  // Reading stops at the first character that is no digit. The cap of 100 keeps a long row of
  // digits from overflowing.
  for (size_t k = relative ? 1 : 0; k < value.size() && value[k] >= u'0' && value[k] <= u'9'; ++k)
    n = std::min(n * 10 + (value[k] - u'0'), 100);
  // A signed size counts from 3: "+2" gives 5, while "-4" gives -1 and is then raised to 1.
  if (relative) n = 3 + (value[0] == u'-' ? -n : n);
  return std::clamp(n, 1, 7);
}

// Serves for one `Parse` call, which moves the document out. Tags change the state, and text is
// appended with the format on top of the stack.
class THtmlParser {
 public:
  THtmlDocument Parse(std::u16string_view html) {
    // The base format lies under all tags. `Close` never removes it, so `formats_.back()` is valid
    // throughout.
    formats_.push_back({u"", THtmlRun{}});
    size_t i = 0;
    while (i < html.size()) {
      if (html[i] != u'<') {
        const size_t end = html.find(u'<', i);
        const size_t stop = end == std::u16string_view::npos ? html.size() : end;
        if (skipUntil_.empty()) Text(DecodeEntities(html.substr(i, stop - i)));
        i = stop;
        continue;
      }
      if (html.substr(i, 4) == u"<!--") {
        const size_t end = html.find(u"-->", i + 4);
        i = end == std::u16string_view::npos ? html.size() : end + 3;
        continue;
      }
      const bool closing = i + 1 < html.size() && html[i + 1] == u'/';
      size_t n = i + (closing ? 2 : 1);
      const size_t nameStart = n;
      while (n < html.size() && IsTagChar(html[n])) ++n;
      // In "a < b" no name follows the "<", so it is kept as text and the scan goes on right
      // behind it.
      if (n == nameStart && !closing) {  // a lone "<" is text
        if (skipUntil_.empty()) Text(u"<");
        ++i;
        continue;
      }
      const std::u16string name = LowerAscii(html.substr(nameStart, n - nameStart));
      size_t end = n;
      char16_t quote = 0;
      while (end < html.size() && (quote || html[end] != u'>')) {
        if (quote && html[end] == quote)
          quote = 0;
        else if (!quote && (html[end] == u'"' || html[end] == u'\'') && html[end - 1] == u'=')
          quote = html[end];
        ++end;
      }
      const std::u16string_view attrs = html.substr(n, std::min(end, html.size()) - n);
      i = end < html.size() ? end + 1 : html.size();
      // While an element is skipped, only its own closing tag matters; other tags neither open nor
      // close anything.
      if (!skipUntil_.empty()) {
        if (closing && name == skipUntil_) skipUntil_.clear();
        continue;
      }
      if (closing)
        Close(name);
      else
        Open(name, ParseAttributes(attrs));
    }
    // Text after the last block tag still has to be stored.
    Flush(false);
    return std::move(document_);
  }

 private:
  static bool IsBlock(const std::u16string& n) {
    return n == u"p" || n == u"div" || n == u"h1" || n == u"h2" || n == u"h3" || n == u"h4" || n == u"h5" ||
           n == u"h6" || n == u"blockquote" || n == u"pre" || n == u"tr" || n == u"center";
  }

  void Open(const std::u16string& name, const TAttributes& attrs) {
    if (name == u"head" || name == u"script" || name == u"style" || name == u"title") {
      skipUntil_ = name;
    } else if (IsBlock(name)) {
      Flush(false);
      // `kind` is left alone, so a "p" inside an "li" remains a list item.
      current_.align = name == u"center" ? THtmlAlign::Center : AlignOf(attrs);
    } else if (name == u"br") {
      // Stores the line even when it is empty. Kind and alignment stay for the line that follows.
      Flush(true);
    } else if (name == u"hr") {
      Flush(false);
      THtmlParagraph rule;
      rule.kind = THtmlBlock::Rule;
      document_.push_back(rule);
    } else if (name == u"ul" || name == u"ol") {
      Flush(false);
      lists_.push_back(name == u"ol" ? THtmlBlock::Ordered : THtmlBlock::Unordered);
    } else if (name == u"li") {
      Flush(false);
      // The innermost list decides the kind. An item outside any list is treated as a bulleted
      // one.
      current_.kind = lists_.empty() ? THtmlBlock::Unordered : lists_.back();
      current_.align = AlignOf(attrs);
    } else if (name == u"td" || name == u"th") {
      // Cells become text in one line. `Text` drops this blank at the start of the paragraph or
      // after another blank, so cells are parted by exactly one.
      Text(u" ");
    } else {
      // Each tag pushes a full copy of the format around it with its own change, so nested tags
      // add up and closing one simply brings back the earlier entry.
      THtmlRun format = formats_.back().second;
      if (name == u"b" || name == u"strong")
        format.bold = true;
      else if (name == u"i" || name == u"em")
        format.italic = true;
      else if (name == u"u")
        format.underline = true;
      else if (name == u"a")
        format.link = Attribute(attrs, u"href");
      else if (name == u"font") {
        if (const std::u16string face = Attribute(attrs, u"face"); !face.empty()) format.face = face;
        // A missing or unusable attribute leaves the value inherited from the outer format.
        if (const int size = ParseSize(Attribute(attrs, u"size"))) format.size = size;
        if (const int32_t color = ParseColor(Attribute(attrs, u"color")); color >= 0) format.color = color;
      } else if (name != u"span") {
        // Unknown tags push nothing. Their closing tags then find no entry and change nothing
        // either.
        return;
      }
      formats_.push_back({name, format});
    }
  }

  void Close(const std::u16string& name) {
    if (IsBlock(name) || name == u"li") {
      Flush(false);
      current_.align = THtmlAlign::None;
    } else if (name == u"ul" || name == u"ol") {
      Flush(false);
      if (!lists_.empty()) lists_.pop_back();
      // After a list, text is an ordinary paragraph again. If an outer list goes on, its next "li"
      // sets the kind anew.
      current_.kind = THtmlBlock::Paragraph;
    } else if (name == u"strong" || name == u"em") {
      // Both spellings are reduced to the short name, and the search below accepts either, so
      // "</strong>" also closes a "<b>".
      Close(name == u"strong" ? u"b" : u"i");
    } else {
      for (size_t k = formats_.size(); k-- > 1;)
        if (formats_[k].first == name || (name == u"b" && formats_[k].first == u"strong") ||
            (name == u"i" && formats_[k].first == u"em")) {
          // Removes the entry together with all formats opened after it: in "<b><i>x</b>y" the "y"
          // is neither bold nor italic.
          formats_.resize(k);
          break;
        }
    }
  }

  // A row of blanks becomes one, also across runs, since the last character of the previous run is
  // looked at. Blanks at the start of a paragraph vanish. No-break spaces are not blanks here and
  // stay.
  void Text(std::u16string_view text) {
    for (char16_t c : text) {
      if (!IsHtmlBlank(c))
        Append(c);
      else if (HasText() && current_.runs.back().text.back() != u' ')
        Append(u' ');
    }
  }

  // A run gets a character as soon as it is created and is removed when it becomes empty. So
  // having runs means having text, and `text.back()` may be read.
  bool HasText() const { return !current_.runs.empty(); }

  void Append(char16_t c) {
    const THtmlRun& format = formats_.back().second;
    // Text of equal format continues the last run, so tags that change nothing do not split it.
    if (current_.runs.empty() || !current_.runs.back().SameFormat(format)) {
      current_.runs.push_back(format);
      current_.runs.back().text.clear();
    }
    current_.runs.back().text += c;
  }

  // Ends the paragraph: kept when it has text, or always at a line break.
  void Flush(bool lineBreak) {
    // The blank a browser does not show at the end of a line.
    while (HasText() && current_.runs.back().text.back() == u' ') {
      current_.runs.back().text.pop_back();
      // An emptied run goes at once; otherwise the loop would read the last character of an empty
      // text. The blank may also end the run before it, so the loop goes on.
      if (current_.runs.back().text.empty()) current_.runs.pop_back();
    }
    if (HasText() || lineBreak) document_.push_back(current_);
    // Only the runs are cleared. Alignment and kind last until a tag changes them.
    current_.runs.clear();
  }

  THtmlDocument document_;
  THtmlParagraph current_;
  std::vector<std::pair<std::u16string, THtmlRun>> formats_;
  std::vector<THtmlBlock> lists_;
  std::u16string skipUntil_;
};

// The end of a paragraph, around a text: no character (a text may hold
// U+0000 itself).
constexpr int kParagraphEnd = -1;

// An attribute's value, around which nothing runs together: its blanks
// stay as they are.
constexpr int kInAttribute = -2;

// `before` and `after`: the characters around the text in its paragraph
// (`kParagraphEnd` at its ends), or `kInAttribute`.
std::u16string Escaped(std::u16string_view text, int before, int after) {
  std::u16string out;
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    // Compares with the source character, not with what was written. In "a  b" the first blank
    // stays plain and the second becomes "&nbsp;"; a third would too.
    const int previous = k == 0 ? before : text[k - 1];
    const int next = k + 1 == text.size() ? after : text[k + 1];
    // Blanks a browser would run together or drop stay as no-break spaces.
    const bool keptBlank = c == u' ' && before != kInAttribute &&
                           (previous == kParagraphEnd || previous == u' ' || next == kParagraphEnd);
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case kNoBreakSpace: out += u"&nbsp;"; break;
      default:
        if (keptBlank)
          out += u"&nbsp;";
        else
          out += c;
    }
  }
  return out;
}

std::u16string ColorText(int32_t color) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out = u"#";
  // Takes the six hex digits from the highest to the lowest, the reverse of `ParseColor`.
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(color >> shift) & 0xF];
  return out;
}

void WriteRun(std::u16string& out, const THtmlRun& run, int before, int after) {
  // Each closing tag is put in front of those before it, so the tags close in reverse order: a
  // bold link gives <a ...><b>x</b></a>.
  std::u16string close;
  if (!run.link.empty()) {
    out += u"<a href=\"" + Escaped(run.link, kInAttribute, kInAttribute) + u"\">";
    close = u"</a>" + close;
  }
  // Size 0 and a negative colour mean not set. Black is 0 and is written.
  if (!run.face.empty() || run.size || run.color >= 0) {
    out += u"<font";
    if (!run.face.empty()) out += u" face=\"" + Escaped(run.face, kInAttribute, kInAttribute) + u"\"";
    if (run.size) out += u" size=\"" + UTF8ToWideString(std::to_string(std::clamp(run.size, 1, 7))) + u"\"";
    if (run.color >= 0) out += u" color=\"" + ColorText(run.color) + u"\"";
    out += u">";
    close = u"</font>" + close;
  }
  if (run.bold) {
    out += u"<b>";
    close = u"</b>" + close;
  }
  if (run.italic) {
    out += u"<i>";
    close = u"</i>" + close;
  }
  if (run.underline) {
    out += u"<u>";
    close = u"</u>" + close;
  }
  out += Escaped(run.text, before, after);
  out += close;
}

// The texts begin with a blank because they are put directly behind the tag name.
const char16_t* AlignText(THtmlAlign align) {
  switch (align) {
    case THtmlAlign::Left: return u" align=\"left\"";
    case THtmlAlign::Center: return u" align=\"center\"";
    case THtmlAlign::Right: return u" align=\"right\"";
    case THtmlAlign::Justify: return u" align=\"justify\"";
    default: return u"";
  }
}

// The charset named here must match the UTF-8 bytes that `HtmlForHost` produces.
constexpr char16_t kHead[] = u"<HEAD><META http-equiv=Content-Type content=\"text/html; charset=utf-8\"></HEAD>";

}  // namespace

std::u16string HtmlWithHead(std::u16string_view html) {
  if (html.find(u"<HEAD>") != std::u16string_view::npos || html.find(u"<head>") != std::u16string_view::npos)
    return std::u16string(html);
  return kHead + std::u16string(html);
}

std::string HtmlForHost(std::u16string_view html) { return WideStringToUTF8(HtmlWithHead(html)); }

std::u16string HtmlFromHost(std::string_view bytes) {
  // Takes off a UTF-8 byte order mark, which would otherwise become a character at the start of
  // the text.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return UTF8ToWideString(bytes);
}

// Gives the largest size whose points do not exceed the given ones: 11 points give size 2, 40 give
// 7. Below 8 points it is 1.
int HtmlFontSize(int points) {
  int size = 1;
  for (int n = 0; n < 7; ++n)
    if (points >= kSizePoints[n]) size = n + 1;
  return size;
}

// Sizes outside 1 to 7 are moved to the nearest end, so 0 gives 8 points.
int HtmlSizePoints(int size) { return kSizePoints[std::clamp(size, 1, 7) - 1]; }

THtmlDocument ParseHtml(std::u16string_view html) {
  // Only the body when there is one.
  const std::u16string lower = LowerAscii(html);
  // Positions in the lowered copy are used on `html` itself. If the body tag has no ">", the whole
  // text is parsed; without a closing tag the body runs to the end.
  const size_t body = lower.find(u"<body");
  if (body != std::u16string::npos) {
    const size_t start = lower.find(u'>', body);
    const size_t end = lower.find(u"</body", body);
    if (start != std::u16string::npos)
      html = html.substr(start + 1, end == std::u16string::npos || end < start ? std::u16string_view::npos : end - start - 1);
  }
  return THtmlParser().Parse(html);
}

std::u16string WriteHtml(const THtmlDocument& document) {
  std::u16string out = u"<html>";
  out += kHead;
  out += u"<body>";
  // `Paragraph` stands for no open list.
  THtmlBlock openList = THtmlBlock::Paragraph;
  for (const THtmlParagraph& p : document) {
    const bool listItem = p.kind == THtmlBlock::Ordered || p.kind == THtmlBlock::Unordered;
    // Neighbouring items of one kind share a list. Two ordered items and an unordered one give an
    // "ol" with two entries and then a "ul".
    if (openList != THtmlBlock::Paragraph && (!listItem || p.kind != openList)) {
      out += openList == THtmlBlock::Ordered ? u"</ol>" : u"</ul>";
      openList = THtmlBlock::Paragraph;
    }
    if (listItem && openList == THtmlBlock::Paragraph) {
      out += p.kind == THtmlBlock::Ordered ? u"<ol>" : u"<ul>";
      openList = p.kind;
    }
    if (p.kind == THtmlBlock::Rule) {
      out += u"<hr>";
      continue;
    }
    const char16_t* tag = listItem ? u"li" : u"p";
    out += u"<" + std::u16string(tag) + AlignText(p.align) + u">";
    bool empty = true;
    // The characters on both sides of a run are passed on, so blanks are judged across run
    // borders. With "a " and " b" the first blank stays plain and the second becomes "&nbsp;".
    int before = kParagraphEnd;
    for (size_t r = 0; r < p.runs.size(); ++r) {
      const THtmlRun& run = p.runs[r];
      if (run.text.empty()) continue;
      int after = kParagraphEnd;
      // Empty runs are passed over; the neighbour is the first character of the next run that has
      // text.
      for (size_t n = r + 1; n < p.runs.size() && after == kParagraphEnd; ++n)
        if (!p.runs[n].text.empty()) after = p.runs[n].text.front();
      WriteRun(out, run, before, after);
      before = run.text.back();
      empty = false;
    }
    // `ParseHtml` drops a paragraph without text unless a line break ends it, so this "<br>" is
    // what brings an empty paragraph back.
    if (empty) out += u"<br>";
    out += u"</" + std::u16string(tag) + u">";
  }
  if (openList != THtmlBlock::Paragraph) out += openList == THtmlBlock::Ordered ? u"</ol>" : u"</ul>";
  out += u"</body></html>";
  return out;
}

std::u16string HtmlBodyText(const THtmlDocument& document) {
  std::u16string out;
  // A flag rather than a test of `out`, since empty paragraphs at the start must give line breaks
  // too.
  bool first = true;
  for (const THtmlParagraph& p : document) {
    if (!first) out += u"\r\n";
    first = false;
    for (const THtmlRun& run : p.runs) out += run.text;
  }
  // The no-break spaces that kept blanks alive in HTML become plain blanks in the text.
  std::replace(out.begin(), out.end(), kNoBreakSpace, u' ');
  return out;
}

std::vector<THtmlHiddenPart> HtmlHiddenParts(std::u16string_view html) {
  using P = THtmlHiddenPart;
  static const struct {
    const char16_t* name;
    THtmlHiddenPart part;
  } kHidden[] = {
      {u"table", P::Table},     {u"img", P::Picture},      {u"picture", P::Picture}, {u"svg", P::Picture},
      {u"canvas", P::Picture},  {u"map", P::Picture},      {u"script", P::Script},   {u"noscript", P::Script},
      {u"style", P::Style},     {u"link", P::Style},       {u"object", P::Embedded}, {u"embed", P::Embedded},
      {u"iframe", P::Embedded}, {u"frame", P::Embedded},   {u"applet", P::Embedded}, {u"video", P::Embedded},
      {u"audio", P::Embedded},  {u"form", P::Embedded},    {u"input", P::Embedded},  {u"select", P::Embedded},
      {u"textarea", P::Embedded}, {u"button", P::Embedded},
  };
  // Indexed by the part's value, so every value in the table must be below 5. The result lists
  // each part once, in the order of these values.
  bool found[5] = {};
  size_t i = 0;
  while ((i = html.find(u'<', i)) != std::u16string_view::npos) {
    if (html.substr(i, 4) == u"<!--") {
      const size_t end = html.find(u"-->", i + 4);
      if (end == std::u16string_view::npos) break;
      i = end + 3;
      continue;
    }
    size_t n = i + 1;
    while (n < html.size() && IsTagChar(html[n])) ++n;
    // At a closing tag the name is empty, because "/" is no tag character, so only opening tags
    // are counted.
    const std::u16string name = LowerAscii(html.substr(i + 1, n - i - 1));
    for (const auto& hidden : kHidden)
      if (name == hidden.name) found[size_t(hidden.part)] = true;
    i = n;
  }
  std::vector<THtmlHiddenPart> parts;
  for (size_t k = 0; k < 5; ++k)
    if (found[k]) parts.push_back(THtmlHiddenPart(k));
  return parts;
}

THtmlSourceContent HtmlSourceContent(std::u16string source) {
  THtmlSourceContent content;
  // The text is taken before the source is moved away. The source itself is kept unchanged, with
  // the elements the parser passes over.
  content.text = HtmlBodyText(ParseHtml(source));
  content.html = std::move(source);
  return content;
}

}  // namespace qym
