// The mail macro's text as a mail: its options (" -to ", " -cc ", " -bcc ",
// " -subject ", " -body ", " -attach ", " -html ", " -send ", " -from "),
// the mail they describe, and the "mailto:" link of it.
//
// Whatever the phrase puts into an address, the subject or the sender, a
// line break in it never starts a header of its own: a mail whose
// recipients, sender or subject hold one is refused whole
// (`CheckMailOptions`), and every recipient and the sender must read as a
// mail address. The link encodes every character that would end or break
// it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qym::mapi {

// The option values as the phrase wrote them. A flag option (" -html ",
// " -send ") is set when present; text after it up to the next option is
// ignored.
struct TMailOptions {
  std::u16string To, Cc, Bcc, Subject, Body, Attach, From;
  bool Html = false;
  bool Send = false;
  bool operator==(const TMailOptions&) const = default;
};

// The options of the mail macro's parameter text, found from its end: an
// option is a keyword between blanks (any letter case), its value the text
// after it up to the option found before, trimmed. When an option is
// written twice, its first occurrence wins.
TMailOptions ParseMailOptions(std::u16string_view params);

// Why the options make no mail: a line break in a one-line field, or a
// recipient or sender that is no mail address.
enum class TMailFault { None, LineBreak, NotAnAddress };
struct TMailProblem {
  TMailFault Fault = TMailFault::None;
  std::u16string Option;  // as the phrase writes it: "-to", "-subject"...
  std::u16string Value;   // the recipient that is no address
  explicit operator bool() const { return Fault != TMailFault::None; }
};

// The first fault of the options, in the order -to, -cc, -bcc, -from,
// -subject; none when they make a mail. The body and the attachments may
// hold line breaks.
TMailProblem CheckMailOptions(const TMailOptions& options);

// A mail address as a recipient is written: "local@domain", or a display
// name (quoted or not) and the address in "<" and ">".
struct TMailAddress {
  std::u16string Name;     // empty when none was written
  std::u16string Address;  // "local@domain"
  bool operator==(const TMailAddress&) const = default;
};
// The address of a recipient text (trimmed), none when it is no address:
// the local part atoms of letters, digits and "!#$%&'*+-/=?^_`{|}~"
// (or characters beyond ASCII) joined by single dots, or a quoted text;
// the domain labels of letters, digits, "-" (or characters beyond ASCII)
// joined by dots, or an address literal in "[" and "]". No control
// character, blank or line break stands in either.
std::optional<TMailAddress> ParseMailAddress(std::u16string_view text);

// A mail as the transports send it.
struct TMailMessage {
  std::u16string From;
  std::vector<std::u16string> To, Cc, Bcc;
  std::u16string Subject;
  std::u16string Body;
  std::vector<std::u16string> Attachments;  // paths, in text order
  bool Html = false;
  bool Send = false;  // sent without being shown first
  bool operator==(const TMailMessage&) const = default;
};

// Recipients of an address text: the pieces between the "," that stand
// outside quotes and "<...>", trimmed, empty ones dropped, in text order.
std::vector<std::u16string> SplitRecipients(std::u16string_view text);
// Paths of an attachment text: the pieces between "|", trimmed, empty ones
// dropped, in text order.
std::vector<std::u16string> SplitAttachments(std::u16string_view text);
// A text for one header line: every line break and other control character
// becomes a blank.
std::u16string OneHeaderLine(std::u16string_view text);

// The mail of options `CheckMailOptions` found sound; the sender is its
// address alone.
TMailMessage ComposeMailMessage(const TMailOptions& options);

// `MailtoEncode`: the text as a field of a "mailto:" link. "%", blank, the
// line breaks, quotation mark, "|", "&", "#", "?", "=", "<", ">", the
// other control characters and the backslash are written "%" and two hex
// digits. Characters beyond ASCII are written as the "%" codes of their
// UTF-8 bytes with `utf8`, else kept as they are (the link goes to the
// shell as Unicode text).
std::u16string MailtoEncode(std::u16string_view text, bool utf8 = false);

// The link: "mailto:" and the recipients (encoded, "," between them), then
// "cc=", "bcc=", "subject=" and "body=" for each field that is not empty,
// the first after "?", the others after "&". Attachments, HTML, sending at
// once and the sender have no place in a link.
std::u16string MailtoLink(const TMailMessage& mail, bool utf8);

}  // namespace qym::mapi
