// The mail macro's text as a mail: its options (" -to ", " -cc ", " -bcc ",
// " -subject ", " -body ", " -attach ", " -html ", " -send ", " -from "),
// the mail they describe, and the "mailto:" link of it.
//
// Whatever the phrase puts into an address, the subject or the sender, a
// line break in it never starts a header of its own: addresses are split
// into recipients at "," and at line breaks, and the subject and the sender
// keep every line break as a blank. The link encodes every character that
// would end or break it.
#pragma once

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

// Recipients of an address text: the pieces between "," and line breaks,
// trimmed, empty ones dropped, in text order.
std::vector<std::u16string> SplitRecipients(std::u16string_view text);
// Paths of an attachment text: the pieces between "|", trimmed, empty ones
// dropped, in text order.
std::vector<std::u16string> SplitAttachments(std::u16string_view text);
// A text for one header line: every line break and other control character
// becomes a blank.
std::u16string OneHeaderLine(std::u16string_view text);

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
