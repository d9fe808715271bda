#include "mapi/mail_message.h"

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym::mapi {

namespace {

// In table order.
enum TMailOption { moTo, moCc, moBcc, moSubject, moBody, moAttach, moHtml, moSend, moFrom, moCount };
constexpr std::u16string_view kOptions[moCount] = {u" -to ",   u" -cc ",     u" -bcc ",  u" -subject ", u" -body ",
                                                   u" -attach ", u" -html ", u" -send ", u" -from "};

std::u16string* FieldOf(TMailOptions& o, int option) {
  switch (option) {
    case moTo: return &o.To;
    case moCc: return &o.Cc;
    case moBcc: return &o.Bcc;
    case moSubject: return &o.Subject;
    case moBody: return &o.Body;
    case moAttach: return &o.Attach;
    case moFrom: return &o.From;
    default: return nullptr;
  }
}

std::vector<std::u16string> SplitTrimmed(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view piece = WideTrim(text.substr(start, end - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = end + 1;
  }
  return pieces;
}

bool KeptInLink(char16_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  switch (c) {
    case u'%': case u' ': case u'"': case u'|': case u'&': case u'#': case u'?': case u'=': case u'<': case u'>':
    case u'\\':
      return false;
    default:
      return true;
  }
}

void AppendPercent(std::u16string& out, unsigned byte) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out += u'%';
  out += kHex[(byte >> 4) & 15];
  out += kHex[byte & 15];
}

}  // namespace

TMailOptions ParseMailOptions(std::u16string_view params) {
  TMailOptions options;
  std::u16string s = u" " + std::u16string(params) + u" ";
  const std::u16string lower = WideLowerCase(s);
  for (size_t p = s.size(); p-- > 0;) {
    for (int option = 0; option < moCount; ++option) {
      const std::u16string_view name = kOptions[option];
      if (p + name.size() > s.size() || std::u16string_view(lower).substr(p, name.size()) != name) continue;
      const std::u16string value(WideTrim(std::u16string_view(s).substr(p + name.size())));
      if (option == moHtml) options.Html = true;
      else if (option == moSend) options.Send = true;
      else *FieldOf(options, option) = value;
      s.resize(p);
      break;
    }
  }
  return options;
}

std::vector<std::u16string> SplitRecipients(std::u16string_view text) { return SplitTrimmed(text, u",\r\n"); }

std::vector<std::u16string> SplitAttachments(std::u16string_view text) { return SplitTrimmed(text, u"|"); }

std::u16string OneHeaderLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line)
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) c = u' ';
  return std::u16string(WideTrim(line));
}

TMailMessage ComposeMailMessage(const TMailOptions& options) {
  TMailMessage mail;
  mail.From = OneHeaderLine(options.From);
  mail.To = SplitRecipients(options.To);
  mail.Cc = SplitRecipients(options.Cc);
  mail.Bcc = SplitRecipients(options.Bcc);
  mail.Subject = OneHeaderLine(options.Subject);
  mail.Body = options.Body;
  mail.Attachments = SplitAttachments(options.Attach);
  mail.Html = options.Html;
  mail.Send = options.Send;
  return mail;
}

std::u16string MailtoEncode(std::u16string_view text, bool utf8) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      if (KeptInLink(c)) out += c;
      else AppendPercent(out, c);
      continue;
    }
    if (!utf8) {
      out += c;
      continue;
    }
    // A surrogate pair is one character of four UTF-8 bytes.
    size_t n = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) n = 2;
    for (unsigned char byte : WideStringToUTF8(text.substr(i, n))) AppendPercent(out, byte);
    i += n - 1;
  }
  return out;
}

std::u16string MailtoLink(const TMailMessage& mail, bool utf8) {
  std::u16string link = u"mailto:";
  for (size_t i = 0; i < mail.To.size(); ++i) link += (i ? u"," : u"") + MailtoEncode(mail.To[i], utf8);
  auto joined = [](const std::vector<std::u16string>& list) {
    std::u16string text;
    for (size_t i = 0; i < list.size(); ++i) text += (i ? u"," : u"") + list[i];
    return text;
  };
  const std::pair<std::u16string_view, std::u16string> fields[] = {
      {u"cc=", joined(mail.Cc)}, {u"bcc=", joined(mail.Bcc)}, {u"subject=", mail.Subject}, {u"body=", mail.Body}};
  bool first = true;
  for (const auto& [name, value] : fields) {
    if (value.empty()) continue;
    link += first ? u"?" : u"&";
    link += name;
    link += MailtoEncode(value, utf8);
    first = false;
  }
  return link;
}

}  // namespace qym::mapi
