/*
 * Turns the macro's parameter text into a checked mail and, on request, into a link. `MacroMail`
 * runs `ParseMailOptions`, `CheckMailOptions` and `ComposeMailMessage` in that order; composing
 * reports no faults, so the check must come first. `MailtoLink` works on the composed mail and
 * supplies both the text of the consent question and the link the shell opens. Checking and
 * composing split recipients with the same `SplitRecipients`, so the entries that were checked are
 * the entries that are sent. The functions share no changeable state.
 */
#include "mapi/mail_message.h"

#include <algorithm>

#include "base/text_convert.h"
#include "base/wide_case.h"
#include "base/wide_strings.h"

namespace qym::mapi {

namespace {

// In table order.
enum TMailOption { moTo, moCc, moBcc, moSubject, moBody, moAttach, moHtml, moSend, moFrom, moCount };
// Indexed by `TMailOption`, so both lists must keep the same order. The blanks belong to the
// match: they keep " -to " from being found inside a longer word.
constexpr std::u16string_view kOptions[moCount] = {u" -to ",   u" -cc ",     u" -bcc ",  u" -subject ", u" -body ",
                                                   u" -attach ", u" -html ", u" -send ", u" -from "};

// Gives null for the flags `moHtml` and `moSend`, which have no text. `ParseMailOptions`
// dereferences the result, so it must handle every flag before calling this.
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
  // `<=` lets the piece after the last separator through; with `end` at the text's size, `start`
  // then passes it and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::u16string_view::npos) end = text.size();
    const std::u16string_view piece = WideTrim(text.substr(start, end - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = end + 1;
  }
  return pieces;
}

bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool HasLineBreak(std::u16string_view text) {
  for (char16_t c : text)
    if (IsLineBreak(c)) return true;
  return false;
}

bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029; }

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A character of an atom of the local part.
bool IsAtomChar(char16_t c) {
  if (IsAsciiLetterOrDigit(c)) return true;
  // Surrogates count as characters beyond ASCII here, so a character written as a pair passes; the
  // no-break space and U+FEFF do not.
  if (c >= 0x80) return !IsControl(c) && c != 0xA0 && c != 0xFEFF;
  return std::u16string_view(u"!#$%&'*+-/=?^_`{|}~").find(c) != std::u16string_view::npos;
}

bool IsLabelChar(char16_t c) {
  return IsAsciiLetterOrDigit(c) || c == u'-' || (c >= 0x80 && !IsControl(c) && c != 0xA0 && c != 0xFEFF);
}

// Atoms of `isChar` joined by single dots, none empty.
template <class IsChar>
bool DotAtoms(std::u16string_view text, IsChar isChar) {
  if (text.empty() || text.front() == u'.' || text.back() == u'.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'.') {
      // Reading `text[i + 1]` stays in range because a dot in last place was refused above.
      if (text[i + 1] == u'.') return false;
    } else if (!isChar(text[i])) {
      return false;
    }
  }
  return true;
}

// A quoted text: what stands between the quotation marks has no control
// character, and a quotation mark or backslash in it is escaped.
bool QuotedText(std::u16string_view text) {
  if (text.size() < 2 || text.front() != u'"' || text.back() != u'"') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (IsControl(text[i])) return false;
    if (text[i] == u'"') return false;
    if (text[i] == u'\\') {
      // The character after a backslash must come before the closing quotation mark. In `"a\"` the
      // backslash would escape the closing mark itself, so the text is refused.
      if (i + 2 >= text.size() || IsControl(text[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

bool IsBareAddress(std::u16string_view text) {
  // The last "@" divides the address, as a quoted local part may hold one: `"a@b"@x.org` gives the
  // local part `"a@b"` and the domain `x.org`.
  const size_t at = text.rfind(u'@');
  if (at == std::u16string_view::npos) return false;
  const std::u16string_view local = text.substr(0, at), domain = text.substr(at + 1);
  if (!(DotAtoms(local, IsAtomChar) || QuotedText(local))) return false;
  if (domain.size() >= 2 && domain.front() == u'[' && domain.back() == u']') {
    for (char16_t c : domain.substr(1, domain.size() - 2))
      if (IsControl(c) || c == u' ' || c == u'[' || c == u']' || c == u'\\') return false;
    // Refuses the empty literal "[]"; what stands in the brackets is not checked to be a real
    // network address.
    return domain.size() > 2;
  }
  if (!DotAtoms(domain, IsLabelChar)) return false;
  // A label neither begins nor ends with "-".
  for (size_t i = 0; i < domain.size(); ++i)
    if (domain[i] == u'-' && (i == 0 || domain[i - 1] == u'.' || i + 1 == domain.size() || domain[i + 1] == u'.'))
      return false;
  return true;
}

// Asked for ASCII characters only. "%" must be encoded too, or a "%41" in the text would be read
// back as "A". The comma stays, which lets `MailtoLink` encode a joined list in one go.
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

// Scans backwards and cuts the text at each option found. For "-to a -cc b", " -cc " is found
// first with the value "b", then " -to " with "a". An earlier occurrence overwrites a later one,
// even with an empty value: "-to -to x" leaves `To` empty.
TMailOptions ParseMailOptions(std::u16string_view params) {
  TMailOptions options;
  // The added blanks let a keyword match at the very start or end of the text.
  std::u16string s = u" " + std::u16string(params) + u" ";
  // Positions found in `lower` are used in `s`, so lowering must not change the length. Only `s`
  // is shortened later; the size test below keeps matches within what is left of it.
  const std::u16string lower = WideLowerCase(s);
  for (size_t p = s.size(); p-- > 0;) {
    for (int option = 0; option < moCount; ++option) {
      const std::u16string_view name = kOptions[option];
      if (p + name.size() > s.size() || std::u16string_view(lower).substr(p, name.size()) != name) continue;
      const std::u16string value(WideTrim(std::u16string_view(s).substr(p + name.size())));
      if (option == moHtml) options.Html = true;
      else if (option == moSend) options.Send = true;
      else *FieldOf(options, option) = value;
      // The blank before the option stays: it ends the option before.
      s.resize(p + 1);
      break;
    }
  }
  return options;
}

std::vector<std::u16string> SplitRecipients(std::u16string_view text) {
  std::vector<std::u16string> pieces;
  bool quoted = false, angle = false;
  size_t start = 0;
  // The round with `i` at the text's size acts as a last comma, so the final piece is taken even
  // when a quote or "<" was never closed.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size()) {
      const char16_t c = text[i];
      if (quoted) {
        // Skips the escaped character, so that `\"` does not end the quoted part.
        if (c == u'\\' && i + 1 < text.size()) ++i;
        else if (c == u'"') quoted = false;
        continue;
      }
      if (c == u'"') quoted = true;
      else if (c == u'<') angle = true;
      else if (c == u'>') angle = false;
      if (c != u',' || angle) continue;
    }
    const std::u16string_view piece = WideTrim(text.substr(start, std::min(i, text.size()) - start));
    if (!piece.empty()) pieces.emplace_back(piece);
    start = i + 1;
  }
  return pieces;
}

std::optional<TMailAddress> ParseMailAddress(std::u16string_view text) {
  text = WideTrim(text);
  TMailAddress address;
  if (!text.empty() && text.back() == u'>') {
    const size_t open = text.rfind(u'<');
    if (open == std::u16string_view::npos) return std::nullopt;
    std::u16string_view name = WideTrim(text.substr(0, open));
    const std::u16string_view bare = text.substr(open + 1, text.size() - open - 2);
    if (!IsBareAddress(bare)) return std::nullopt;
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') {
      if (!QuotedText(name)) return std::nullopt;
      name = name.substr(1, name.size() - 2);
    } else {
      // An unquoted name may not hold a comma. In a list the comma would already have split the
      // entry, so this matters for the sender, which is checked whole.
      for (char16_t c : name)
        if (IsControl(c) || c == u'<' || c == u'>' || c == u'"' || c == u',') return std::nullopt;
    }
    address.Name = name;
    address.Address = bare;
    return address;
  }
  if (!IsBareAddress(text)) return std::nullopt;
  address.Address = text;
  return address;
}

TMailProblem CheckMailOptions(const TMailOptions& options) {
  const struct {
    const char16_t* option;
    const std::u16string* value;
    bool list;
  } fields[] = {{u"-to", &options.To, true},    {u"-cc", &options.Cc, true},
                {u"-bcc", &options.Bcc, true},  {u"-from", &options.From, false},
                {u"-subject", &options.Subject, false}};
  // Line breaks are looked for in all fields before any address is read: with a bad "-to" and a
  // line break in "-subject", the subject is reported.
  for (const auto& field : fields)
    if (HasLineBreak(*field.value)) return {TMailFault::LineBreak, field.option, {}};
  for (const auto& field : fields) {
    if (field.value == &options.Subject) continue;
    // The sender is one entry, never split, so two addresses in "-from" are refused. Empty fields
    // give no entries and pass, so a mail without recipients is no fault here.
    const std::vector<std::u16string> entries =
        field.list ? SplitRecipients(*field.value)
                   : (WideTrim(*field.value).empty() ? std::vector<std::u16string>{}
                                                     : std::vector<std::u16string>{std::u16string(WideTrim(*field.value))});
    for (const std::u16string& entry : entries)
      if (!ParseMailAddress(entry)) return {TMailFault::NotAnAddress, field.option, entry};
  }
  return {};
}

std::vector<std::u16string> SplitAttachments(std::u16string_view text) { return SplitTrimmed(text, u"|"); }

std::u16string OneHeaderLine(std::u16string_view text) {
  std::u16string line(text);
  for (char16_t& c : line)
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029) c = u' ';
  return std::u16string(WideTrim(line));
}

TMailMessage ComposeMailMessage(const TMailOptions& options) {
  TMailMessage mail;
  // A sender that cannot be read becomes empty without notice, and a display name is dropped. The
  // recipients keep their full text, name included.
  const std::optional<TMailAddress> from = ParseMailAddress(options.From);
  mail.From = from ? from->Address : std::u16string();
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

// With `utf8`, "é" (U+00E9) becomes "%C3%A9"; a blank becomes "%20" either way.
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
    // Steps over the second half of a pair, which was encoded together with the first.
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
