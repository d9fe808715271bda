/*
 * Cuts the body out of stored HTML in place, and turns text into HTML or RTF and HTML entities
 * back into characters, building a new string each time. The functions share no state and work on
 * UTF-16 units.
 */
#include "macros/html_text.h"

#include <string>

namespace qym::macros {

void ExtractHtmlBody(std::u16string& html) {
  std::u16string_view body = html;
  size_t open = body.find(u"<BODY>");
  if (open == std::u16string_view::npos) open = body.find(u"<body>");
  if (open != std::u16string_view::npos) body.remove_prefix(open + 6);
  // Searched after the prefix is gone, so `close` counts from the new start. A missing tag leaves
  // its side uncut.
  size_t close = body.find(u"</BODY");
  if (close == std::u16string_view::npos) close = body.find(u"</body");
  if (close != std::u16string_view::npos) body = body.substr(0, close);
  // `body` still points into `html`, so it is copied to a new string before the assignment.
  if (!body.empty()) html = std::u16string(body);
}

std::u16string HtmlEscaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::u16string HtmlUnescaped(std::u16string_view text) {
  static constexpr struct {
    std::u16string_view Entity;
    char16_t Char;
  } kEntities[] = {{u"&nbsp;", u' '}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&amp;", u'&'}};
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    if (text[i] == u'&')
      for (const auto& e : kEntities)
        if (text.substr(i, e.Entity.size()) == e.Entity) {
          out += e.Char;
          // Goes on behind the entity, so its result is not decoded again: "&amp;lt;" gives "&lt;"
          // and stays that way.
          i += e.Entity.size();
          decoded = true;
          break;
        }
    if (!decoded) out += text[i++];
  }
  return out;
}

std::u16string RtfEscaped(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += u'\\';
      out += c;
    } else if (c == u'\r' || c == u'\n') {
      // CR LF counts as one break, a lone CR or LF as one each.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += u"\\par ";
    } else if (c < 0x80) {
      out += c;
    } else {
      // RTF numbers the character as a signed 16-bit value.
      out += Widen("\\u" + std::to_string(int16_t(c)) + "?");
    }
  }
  return out;
}

}  // namespace qym::macros
