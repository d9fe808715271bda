/*
 * Checks the steps that turn the option text of the mail macro into a mail, without any transport.
 * ParseMailOptions cuts the text into fields, CheckMailOptions refuses line breaks and bad
 * addresses, ComposeMailMessage splits the fields into lists, and MailtoLink writes the result as
 * a link with the help of MailtoEncode. SplitRecipients and ParseMailAddress, which deal with
 * lists and single addresses, have tests of their own. The functions work on values alone, so most
 * tests are tables of input and expected result.
 */
#include "mapi/mail_message.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/text_convert.h"

namespace qym::mapi {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// The percent sign is encoded as well, so text that already looks encoded survives: "%20" becomes
// "%2520" and is read back as "%20". Without UTF-8 the letters outside ASCII stay as they are;
// with it each of their bytes gets a code, so "ü" becomes %C3%BC.
TEST(MailtoEncode, WritesWhatWouldEndOrBreakTheLinkAsPercentCodes) {
  // The row with U+1F600 needs two UTF-16 units for one character. They must be joined before
  // encoding, giving the four bytes F0 9F 98 80 and not two separate halves.
  const struct {
    std::u16string text;
    bool utf8;
    std::u16string encoded;
  } cases[] = {
      {u"plain-text.ok,@!$'()*+;:/~_", false, u"plain-text.ok,@!$'()*+;:/~_"},
      {u"100% sure", false, u"100%25%20sure"},
      {u"%20 stays a percent", false, u"%2520%20stays%20a%20percent"},
      {u"line\r\nnext", false, u"line%0D%0Anext"},
      {u"say \"hi\" | pipe & more", false, u"say%20%22hi%22%20%7C%20pipe%20%26%20more"},
      // A fragment mark, a second query and a field separator would cut
      // or split the link.
      {u"#1? a=b", false, u"%231%3F%20a%3Db"},
      {u"tab\there<x>\\", false, u"tab%09here%3Cx%3E%5C"},
      {u"Grüße", false, u"Grüße"},
      {u"Grüße", true, u"Gr%C3%BC%C3%9Fe"},
      {u"\u20AC \U0001F600", true, u"%E2%82%AC%20%F0%9F%98%80"},
      {u"", true, u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U8(MailtoEncode(c.text, c.utf8)), U8(c.encoded)) << U8(c.text) << " utf8=" << c.utf8;
}

TEST(ParseMailOptions, FindsOptionsFromTheEndAndTheFirstOfARepeatedOneWins) {
  const struct {
    std::u16string params;
    // The rows fill this by position: To, Cc, Bcc, Subject, Body, Attach, From, then the flags for
    // HTML and for sending. A new field in the middle of the struct would shift them.
    TMailOptions options;
  } cases[] = {
      {u"-to a@example.test -subject Two words -send",
       {u"a@example.test", u"", u"", u"Two words", u"", u"", u"", false, true}},
      {u"-TO a@x.test -Subject Hi -BODY Dear all,  see you -html",
       {u"a@x.test", u"", u"", u"Hi", u"Dear all,  see you", u"", u"", true, false}},
      // Text after a flag up to the next option is lost; values are trimmed.
      {u"-send ignored words -to   b@x.test  ", {u"b@x.test", u"", u"", u"", u"", u"", u"", false, true}},
      {u"-to first@x.test -cc c@x.test -to second@x.test",
       {u"first@x.test", u"c@x.test", u"", u"", u"", u"", u"", false, false}},
      {u"-attach C:\\a.txt|C:\\b.txt -from me@x.test -bcc hidden@x.test",
       {u"", u"", u"hidden@x.test", u"", u"", u"C:\\a.txt|C:\\b.txt", u"me@x.test", false, false}},
      // A word that only starts like an option is body text.
      {u"-body send -sender -tomorrow", {u"", u"", u"", u"", u"send -sender -tomorrow", u"", u"", false, false}},
      // Options next to each other share the blank between them.
      {u"-to a@x.test -send -from me@x.test -html -cc c@x.test",
       {u"a@x.test", u"c@x.test", u"", u"", u"", u"", u"me@x.test", true, true}},
      {u"no options at all", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMailOptions(c.params), c.options) << U8(c.params);
}

// The body may hold line breaks, as the first row shows; the recipients, the sender and the
// subject may not. U+2028 and U+0085 count as line breaks like CR and LF. A recipient field that
// has a line break and is no address list either is reported as the line break.
TEST(CheckMailOptions, ALineBreakInAOneLineFieldRefusesTheMail) {
  const struct {
    const char* name;
    TMailOptions options;
    TMailFault fault;
    std::u16string option;
    std::u16string value;
  } cases[] = {
      {"sound", {u"a@x.test, B <b@x.test>", u"c@x.test", u"d@x.test", u"Hi there", u"l1\r\nl2", u"C:\\a|C:\\b", u"me@x.test"},
       TMailFault::None, u"", u""},
      {"CR LF in to", {u"a@x.test\r\nBcc: evil1@evil.test"}, TMailFault::LineBreak, u"-to", u""},
      {"LF in cc", {u"", u"c@x.test\nd@x.test"}, TMailFault::LineBreak, u"-cc", u""},
      {"CR in bcc", {u"", u"", u"e@x.test\rf@x.test"}, TMailFault::LineBreak, u"-bcc", u""},
      {"LF in from", {.From = u"me@x.test\nReply-To: spy@evil.test"}, TMailFault::LineBreak, u"-from", u""},
      {"CR LF in subject", {.Subject = u"Hello\r\nBcc: spy@evil.test"}, TMailFault::LineBreak, u"-subject", u""},
      {"line separator in to", {u"a@x.test\u2028b@x.test"}, TMailFault::LineBreak, u"-to", u""},
      {"next line in subject", {.Subject = u"a\u0085b"}, TMailFault::LineBreak, u"-subject", u""},
      {"a header as a recipient", {u"a@x.test, Bcc: evil1@evil.test"}, TMailFault::NotAnAddress, u"-to",
       u"Bcc: evil1@evil.test"},
      {"no domain", {.Cc = u"c@x.test, nobody"}, TMailFault::NotAnAddress, u"-cc", u"nobody"},
      {"sender no address", {.From = u"me at home"}, TMailFault::NotAnAddress, u"-from", u"me at home"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TMailProblem problem = CheckMailOptions(c.options);
    EXPECT_EQ(problem.Fault, c.fault);
    EXPECT_EQ(U8(problem.Option), U8(c.option));
    EXPECT_EQ(U8(problem.Value), U8(c.value));
  }
}

// Blanks around the text are dropped. Quotes are taken off a display name but belong to the
// address in "odd local"@x.test. The result is one address, so a list with a comma is refused and
// has to be split first.
TEST(ParseMailAddress, ReadsAnAddressOrANameWithItsAddress) {
  const struct {
    std::u16string text;
    std::optional<TMailAddress> address;
  } cases[] = {
      {u"a@example.test", TMailAddress{u"", u"a@example.test"}},
      {u"  first.last+tag@sub.example.test ", TMailAddress{u"", u"first.last+tag@sub.example.test"}},
      {u"Ann Smith <ann@x.test>", TMailAddress{u"Ann Smith", u"ann@x.test"}},
      {u"\"Smith, Ann\" <ann@x.test>", TMailAddress{u"Smith, Ann", u"ann@x.test"}},
      {u"\"odd local\"@x.test", TMailAddress{u"", u"\"odd local\"@x.test"}},
      {u"j\u00fcrgen@m\u00fcller.test", TMailAddress{u"", u"j\u00fcrgen@m\u00fcller.test"}},
      {u"root@[192.0.2.1]", TMailAddress{u"", u"root@[192.0.2.1]"}},
      {u"", std::nullopt},
      {u"plain", std::nullopt},
      {u"@x.test", std::nullopt},
      {u"a@", std::nullopt},
      {u"a..b@x.test", std::nullopt},
      {u".a@x.test", std::nullopt},
      {u"a@x..test", std::nullopt},
      {u"a@-x.test", std::nullopt},
      {u"a b@x.test", std::nullopt},
      {u"Bcc: evil1@evil.test", std::nullopt},
      {u"a@x.test>", std::nullopt},
      {u"Name <a@x.test", std::nullopt},
      {u"<a@x.test>\r\nBcc: e@x.test <b@x.test>", std::nullopt},
      {std::u16string(u"a@x.test\0b", 10), std::nullopt},
      {u"\"a\rb\"@x.test", std::nullopt},
      {u"Ev\nil <a@x.test>", std::nullopt},
      {u"a@x.test,b@x.test", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMailAddress(c.text), c.address) << U8(c.text);
}

TEST(SplitRecipients, SplitsAtCommasOutsideQuotesAndAngles) {
  // Commas inside quotes or angle brackets belong to the entry, so seven commas give four entries.
  // The empty pieces from the double comma and the one at the end are dropped, and the blanks
  // around an entry too.
  EXPECT_EQ(SplitRecipients(u" a@x.test,, \"Smith, Ann\" <ann@x.test> , <odd,@x.test>, b@x.test,"),
            (std::vector<std::u16string>{u"a@x.test", u"\"Smith, Ann\" <ann@x.test>", u"<odd,@x.test>", u"b@x.test"}));
  // An open quote that ends in a backslash: there is no character left to escape, and the text
  // must come back whole.
  EXPECT_EQ(SplitRecipients(u"\"unclosed\\"), (std::vector<std::u16string>{u"\"unclosed\\"}));
  EXPECT_TRUE(SplitRecipients(u" , ").empty());
}

// The options run through the check first, as a mail with a line break must not get this far. The
// tab in the subject passes it and becomes a blank.
TEST(ComposeMailMessage, KeepsTheBodyLinesAndSplitsTheLists) {
  TMailOptions options;
  options.To = u"a@x.test, b@x.test";
  options.Cc = u"Ann <c@x.test>";
  options.Bcc = u" , e@x.test,,";
  options.Subject = u"Hello\tthere";
  // The sender is cut down to the bare address, while a Cc entry keeps its name.
  options.From = u"Me <me@x.test>";
  options.Body = u"line one\r\nline two";
  // Split at the bars and trimmed; the blank piece in the middle is dropped, but the blank inside
  // "b c.txt" is part of the path.
  options.Attach = u" C:\\a.txt | | C:\\b c.txt ";
  ASSERT_FALSE(CheckMailOptions(options));
  const TMailMessage mail = ComposeMailMessage(options);
  EXPECT_EQ(mail.To, (std::vector<std::u16string>{u"a@x.test", u"b@x.test"}));
  EXPECT_EQ(mail.Cc, (std::vector<std::u16string>{u"Ann <c@x.test>"}));
  EXPECT_EQ(mail.Bcc, (std::vector<std::u16string>{u"e@x.test"}));
  EXPECT_EQ(U8(mail.Subject), "Hello there");
  EXPECT_EQ(U8(mail.From), "me@x.test");
  EXPECT_EQ(U8(mail.Body), "line one\r\nline two");
  EXPECT_EQ(mail.Attachments, (std::vector<std::u16string>{u"C:\\a.txt", u"C:\\b c.txt"}));
}

// The first field follows a question mark, the later ones an ampersand. The order is fixed:
// recipients, cc, bcc, subject, body.
TEST(MailtoLink, NamesEachFieldOnceAfterTheRecipients) {
  TMailMessage mail;
  mail.To = {u"a@example.test"};
  mail.Subject = u"Two words";
  EXPECT_EQ(U8(MailtoLink(mail, false)), "mailto:a@example.test?subject=Two%20words");

  // The commas between recipients stay bare, as they separate the list, but "?" and "#" inside an
  // address are encoded or they would end it.
  mail.To = {u"a@x.test", u"odd?name#@x.test"};
  mail.Cc = {u"c@x.test", u"d@x.test"};
  mail.Bcc = {u"e@x.test"};
  mail.Subject = u"Grüße & more";
  mail.Body = u"Hallo\r\nWelt";
  // The attachment and the sender are set to show that neither appears in the link.
  mail.Attachments = {u"C:\\a.txt"};
  mail.From = u"me@x.test";
  EXPECT_EQ(U8(MailtoLink(mail, true)),
            "mailto:a@x.test,odd%3Fname%23@x.test?cc=c@x.test,d@x.test&bcc=e@x.test"
            "&subject=Gr%C3%BC%C3%9Fe%20%26%20more&body=Hallo%0D%0AWelt");
  // Without fields there must be no question mark at the end.
  EXPECT_EQ(U8(MailtoLink(TMailMessage{}, false)), "mailto:");
}

}  // namespace
}  // namespace qym::mapi
