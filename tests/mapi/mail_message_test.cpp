#include "mapi/mail_message.h"

#include <gtest/gtest.h>

#include "base/text_convert.h"

namespace qym::mapi {
namespace {

std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

TEST(MailtoEncode, WritesWhatWouldEndOrBreakTheLinkAsPercentCodes) {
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
      {u"no options at all", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMailOptions(c.params), c.options) << U8(c.params);
}

TEST(ComposeMailMessage, ALineBreakNeverStartsAHeader) {
  TMailOptions options;
  options.To = u"a@x.test\r\nBcc: spy@evil.test, b@x.test";
  options.Cc = u"c@x.test\nd@x.test";
  options.Bcc = u" , e@x.test,,";
  options.Subject = u"Hello\r\nBcc: spy@evil.test\rX-Priority: 1";
  options.From = u"me@x.test\nReply-To: spy@evil.test";
  options.Body = u"line one\r\nline two";
  options.Attach = u" C:\\a.txt | | C:\\b c.txt ";
  const TMailMessage mail = ComposeMailMessage(options);
  EXPECT_EQ(mail.To, (std::vector<std::u16string>{u"a@x.test", u"Bcc: spy@evil.test", u"b@x.test"}));
  EXPECT_EQ(mail.Cc, (std::vector<std::u16string>{u"c@x.test", u"d@x.test"}));
  EXPECT_EQ(mail.Bcc, (std::vector<std::u16string>{u"e@x.test"}));
  EXPECT_EQ(U8(mail.Subject), "Hello  Bcc: spy@evil.test X-Priority: 1");
  EXPECT_EQ(U8(mail.From), "me@x.test Reply-To: spy@evil.test");
  // The body keeps its lines.
  EXPECT_EQ(U8(mail.Body), "line one\r\nline two");
  EXPECT_EQ(mail.Attachments, (std::vector<std::u16string>{u"C:\\a.txt", u"C:\\b c.txt"}));
}

TEST(MailtoLink, NamesEachFieldOnceAfterTheRecipients) {
  TMailMessage mail;
  mail.To = {u"a@example.test"};
  mail.Subject = u"Two words";
  EXPECT_EQ(U8(MailtoLink(mail, false)), "mailto:a@example.test?subject=Two%20words");

  mail.To = {u"a@x.test", u"odd?name#@x.test"};
  mail.Cc = {u"c@x.test", u"d@x.test"};
  mail.Bcc = {u"e@x.test"};
  mail.Subject = u"Grüße & more";
  mail.Body = u"Hallo\r\nWelt";
  mail.Attachments = {u"C:\\a.txt"};
  mail.From = u"me@x.test";
  EXPECT_EQ(U8(MailtoLink(mail, true)),
            "mailto:a@x.test,odd%3Fname%23@x.test?cc=c@x.test,d@x.test&bcc=e@x.test"
            "&subject=Gr%C3%BC%C3%9Fe%20%26%20more&body=Hallo%0D%0AWelt");
  EXPECT_EQ(U8(MailtoLink(TMailMessage{}, false)), "mailto:");
}

}  // namespace
}  // namespace qym::mapi
