#include "mapi/sent_mail.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qym::mapi {

namespace {

bool IsHtmlSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\u00A0';
}
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsLowerAscii(char16_t c) { return c >= u'a' && c <= u'z'; }
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// `text` at `at` begins with `lower` (ASCII, lower case), case ignored.
bool StartsAtNoCase(std::u16string_view text, size_t at, std::u16string_view lower) {
  if (at + lower.size() > text.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (LowerAscii(text[at + i]) != lower[i]) return false;
  return true;
}

// The first place from `from` where `lower` begins, case ignored; npos
// when none. Every start is tried once: linear in the text for the short
// needles used here.
size_t FindNoCase(std::u16string_view text, size_t from, std::u16string_view lower) {
  for (size_t i = from; i + lower.size() <= text.size(); ++i)
    if (StartsAtNoCase(text, i, lower)) return i;
  return std::u16string_view::npos;
}

// Named character references a mail's HTML uses; others stay as text.
struct TEntity {
  std::u16string_view Name;
  char16_t Char;
};
constexpr TEntity kEntities[] = {
    {u"amp", u'&'},       {u"lt", u'<'},         {u"gt", u'>'},         {u"quot", u'"'},      {u"apos", u'\''},
    {u"nbsp", u' '},      {u"ndash", u'\u2013'}, {u"mdash", u'\u2014'}, {u"hellip", u'\u2026'}, {u"lsquo", u'\u2018'},
    {u"rsquo", u'\u2019'}, {u"ldquo", u'\u201C'}, {u"rdquo", u'\u201D'}, {u"euro", u'\u20AC'}, {u"copy", u'\u00A9'},
    {u"auml", u'\u00E4'}, {u"ouml", u'\u00F6'},  {u"uuml", u'\u00FC'},  {u"Auml", u'\u00C4'}, {u"Ouml", u'\u00D6'},
    {u"Uuml", u'\u00DC'}, {u"szlig", u'\u00DF'}, {u"eacute", u'\u00E9'}, {u"egrave", u'\u00E8'}, {u"agrave", u'\u00E0'},
    {u"ccedil", u'\u00E7'},
};

// The text of an HTML body, built piece by piece.
class THtmlText {
 public:
  void Char(char16_t c) {
    if (quoted_ > 0) return;
    if (IsHtmlSpace(c)) {
      space_ = true;
      return;
    }
    if (space_ && !out_.empty() && out_.back() != u'\n') out_ += u' ';
    space_ = false;
    out_ += c;
  }
  void Text(std::u16string_view text) {
    for (char16_t c : text) Char(c);
  }
  // A line ends here (blocks, "<br>"); several in a row make one.
  void Break() {
    space_ = false;
    if (quoted_ > 0 || out_.empty() || out_.back() == u'\n') return;
    out_ += u"\r\n";
  }
  void Rule() {
    Break();
    Text(u"________________________________");
    Break();
  }
  void Quote(bool open) {
    Break();
    quoted_ = open ? quoted_ + 1 : std::max(0, quoted_ - 1);
  }
  std::u16string Take() { return std::move(out_); }

 private:
  std::u16string out_;
  bool space_ = false;
  // Inside this many blockquotes: a quoted reply, left out.
  int quoted_ = 0;
};

// A character reference at `at` ("&..."): its character and length, or
// length 0 when it is none (the "&" is then text).
std::pair<char32_t, size_t> Reference(std::u16string_view html, size_t at) {
  // Looked for only as far as the longest reference reaches.
  const size_t end = html.substr(0, std::min(html.size(), at + 12)).find(u';', at + 1);
  if (end == std::u16string_view::npos || end == at + 1) return {0, 0};
  const std::u16string_view name = html.substr(at + 1, end - at - 1);
  if (name[0] == u'#') {
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const std::u16string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return {0, 0};
    char32_t value = 0;
    for (char16_t d : digits) {
      int v = -1;
      if (d >= u'0' && d <= u'9') v = d - u'0';
      else if (hex && LowerAscii(d) >= u'a' && LowerAscii(d) <= u'f') v = LowerAscii(d) - u'a' + 10;
      if (v < 0) return {0, 0};
      value = value * (hex ? 16 : 10) + char32_t(v);
    }
    // Nothing that is no character; controls as a blank.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    if (value < 0x20) value = u' ';
    return {value, end - at + 1};
  }
  for (const TEntity& e : kEntities)
    if (e.Name == name) return {e.Char, end - at + 1};
  return {0, 0};
}

// Elements that make a line of their own.
bool IsBlock(std::u16string_view name) {
  static constexpr std::u16string_view kBlocks[] = {
      u"p",  u"div", u"li", u"tr", u"table", u"ul", u"ol", u"dl", u"dt", u"dd", u"h1", u"h2", u"h3",
      u"h4", u"h5",  u"h6", u"pre", u"address", u"section", u"article", u"header", u"footer", u"center", u"body"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), name) != std::end(kBlocks);
}

// Elements whose content is no text of the mail.
bool IsHidden(std::u16string_view name) {
  return name == u"script" || name == u"style" || name == u"title" || name == u"xml" || name == u"template";
}

// The end of the tag that begins at `from` (just after its name): the
// place after its ">", quoted attribute values passed over; the text's
// end when it never closes.
size_t TagEnd(std::u16string_view html, size_t from) {
  char16_t quote = 0;
  for (size_t j = from; j < html.size(); ++j) {
    const char16_t c = html[j];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      // A quote opens a value only after "=" (blanks between allowed).
      size_t k = j;
      while (k > from && IsHtmlSpace(html[k - 1])) --k;
      if (k > from && html[k - 1] == u'=') quote = c;
    } else if (c == u'>') {
      return j + 1;
    }
  }
  return html.size();
}

}  // namespace

std::u16string HtmlBodyText(std::u16string_view html) {
  THtmlText text;
  const size_t n = html.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = html[i];
    if (c == u'&') {
      const auto [ch, length] = Reference(html, i);
      if (length == 0) {
        text.Char(c);
        ++i;
        continue;
      }
      if (ch > 0xFFFF) {
        text.Char(char16_t(0xD800 + ((ch - 0x10000) >> 10)));
        text.Char(char16_t(0xDC00 + ((ch - 0x10000) & 0x3FF)));
      } else {
        text.Char(char16_t(ch));
      }
      i += length;
      continue;
    }
    if (c != u'<') {
      text.Char(c);
      ++i;
      continue;
    }
    if (StartsAtNoCase(html, i, u"<!--")) {
      const size_t end = html.find(u"-->", i + 4);
      i = end == std::u16string_view::npos ? n : end + 3;
      continue;
    }
    const char16_t next = i + 1 < n ? html[i + 1] : 0;
    if (next == u'!' || next == u'?') {
      // A declaration or processing instruction.
      const size_t end = html.find(u'>', i);
      i = end == std::u16string_view::npos ? n : end + 1;
      continue;
    }
    const bool closing = next == u'/';
    size_t k = i + 1 + (closing ? 1 : 0);
    if (k >= n || !IsAsciiLetter(html[k])) {
      // A "<" that opens no tag is text.
      text.Char(c);
      ++i;
      continue;
    }
    std::u16string name;
    while (k < n && (IsAsciiLetter(html[k]) || (html[k] >= u'0' && html[k] <= u'9'))) {
      if (name.size() < 16) name += LowerAscii(html[k]);
      ++k;
    }
    i = TagEnd(html, k);
    if (name == u"br") {
      text.Break();
    } else if (name == u"hr") {
      text.Rule();
    } else if (name == u"blockquote") {
      text.Quote(!closing);
    } else if (name == u"td" || name == u"th") {
      text.Char(u' ');
    } else if (IsBlock(name)) {
      text.Break();
    } else if (!closing && IsHidden(name)) {
      // Everything up to its closing tag; the rest when there is none.
      const size_t end = FindNoCase(html, i, u"</" + name);
      i = end == std::u16string_view::npos ? n : TagEnd(html, end + 2 + name.size());
    }
  }
  return text.Take();
}

namespace {

std::u16string_view Trimmed(std::u16string_view line) {
  while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) line.remove_suffix(1);
  return line;
}

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A line after which the mail holds no more of the user's words: the
// separator of the client's reply ("\u00A0 _____", a line of underscores,
// "-----Original Message-----" and its kin, "On ... wrote:") or of the
// signature ("-- ").
bool EndsOwnText(std::u16string_view line) {
  if (line.find(u"\u00A0 _____") != std::u16string_view::npos) return true;
  const std::u16string_view t = Trimmed(line);
  if (t == u"--") return true;
  if (t.size() >= 10 && t.find_first_not_of(u'_') == std::u16string_view::npos) return true;
  if (t.substr(0, 5) == u"-----" && t.find_first_not_of(u"- ") != std::u16string_view::npos) return true;
  return EndsWith(t, u"wrote:") || EndsWith(t, u"schrieb:") ||
         (EndsWith(t, u":") && t.find(u" schrieb ") != std::u16string_view::npos);
}

// A line that is no sentence of the user's: a header, a link, a quote, a
// single word, a list or a drawing.
bool IsNoise(std::u16string_view line) {
  static constexpr std::u16string_view kWords[] = {
      u"From:", u"FROM:",   u"RE:", u"Re:", u"TO:",      u"Von:",  u"An:",                u"Betreff:",
      u"Gesendet:", u"HYPERLINK", u"P.S", u"PS", u"Subject:", u"Sent:", u"_________________", u"-----"};
  for (std::u16string_view word : kWords)
    if (line.find(word) != std::u16string_view::npos) return true;
  static constexpr std::u16string_view kFirst = u"*-@*> :;.,!?/\\|<\"'[]{}()~`#$%^&_+=\t";
  if (kFirst.find(line[0]) != std::u16string_view::npos) return true;
  std::u16string_view rest = line;
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  if (rest.size() < 3 || rest.front() == u'>') return true;
  if (line.find(u' ', 1) == std::u16string_view::npos) return true;
  return line.size() >= 3 && !IsLowerAscii(line[0]) && !IsLowerAscii(line[1]) && line[2] == u'>';
}

}  // namespace

std::u16string CleanMailBody(std::u16string_view body, TBodyFormat format) {
  std::u16string html;
  if (format == TBodyFormat::Html) {
    html = HtmlBodyText(body);
    body = html;
  }
  std::u16string out;
  for (size_t start = 0; start < body.size();) {
    size_t end = body.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = body.size();
    const std::u16string_view line = body.substr(start, end - start);
    if (EndsOwnText(line)) break;
    if (line.empty() || !IsNoise(line)) {
      out += u"\r\n";
      out += line;
    }
    start = end + (end + 1 < body.size() && body[end] == u'\r' && body[end + 1] == u'\n' ? 2 : 1);
  }
  out += u"\r\n";
  return out;
}

TSentMailText ReadSentMail(ISentItemsFolder& folder, const TSentMailRun& run) {
  TSentMailText result;
  const int32_t count = std::max<int32_t>(0, folder.Count());
  auto cancelled = [&] {
    result = {};
    result.Cancelled = true;
    return result;
  };
  if (count > kManySentItems && run.ConfirmMany && !run.ConfirmMany(count)) return cancelled();
  for (int32_t i = 1; i <= count; ++i) {
    if (run.Progress && !run.Progress(int(int64_t(i) * 100 / count))) return cancelled();
    TSentItem item = folder.Item(i, run.MaxBody);
    // Its age in whole days; a time the client did not give counts as old.
    const double age = run.Now - item.CreationTime;
    if (item.CreationTime == 0 || !std::isfinite(age) || std::floor(age) > run.MaxAgeDays) continue;
    if (item.Body.size() > run.MaxBody) item.Body.resize(run.MaxBody);
    ++result.ItemsRead;
    const std::u16string text = CleanMailBody(item.Body, item.Format);
    if (result.Text.size() + text.size() > run.MaxText) {
      // Whole lines only.
      const std::u16string_view room = std::u16string_view(text).substr(0, run.MaxText - result.Text.size());
      const size_t lineEnd = room.rfind(u'\n');
      if (lineEnd != std::u16string_view::npos) result.Text += room.substr(0, lineEnd + 1);
      result.Truncated = true;
      break;
    }
    result.Text += text;
  }
  return result;
}

}  // namespace qym::mapi
