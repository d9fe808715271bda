/*
 * Checks how the text of sent mails is gathered for learning, from one body up to a whole folder.
 * A table of bodies goes through CleanMailBody and must come out exactly as written, and oversized
 * broken HTML goes through both HtmlBodyText and CleanMailBody. The folder tests give ReadSentMail
 * a FakeSentItems together with a TSentMailRun, whose limits and callbacks steer the run. They
 * then compare the returned TSentMailText with the list of indexes the fake was asked for, which
 * shows when the reading stopped. The folder and the run must share one clock, kNow.
 */
#include "mapi/sent_mail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/error.h"

namespace qym::mapi {
namespace {

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct BodyCase {
  const char* name;
  TBodyFormat format;
  std::u16string body;
  std::u16string words;  // what is left to learn
};

class CleanedBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(CleanedBody, KeepsOnlyTheUsersOwnWords) {
  const BodyCase& c = GetParam();
  // The comparison is exact, line breaks included: a cleaned body opens with one CR LF and each
  // line kept ends with CR LF, even where the input had a bare LF or no break at its end. An empty
  // body therefore still gives a single CR LF.
  EXPECT_EQ(CleanMailBody(c.body, c.format), c.words);
}

constexpr TBodyFormat kPlain = TBodyFormat::Plain, kHtml = TBodyFormat::Html;

INSTANTIATE_TEST_SUITE_P(
    Mails, CleanedBody,
    ::testing::Values(
        BodyCase{"SignatureAfterDashDashBlank", kPlain,
                 u"Thanks for the quick reply.\r\n-- \r\nJane Doe, Head of Sales at Example Corp",
                 u"\r\nThanks for the quick reply.\r\n"},
        BodyCase{"OriginalMessageQuoted", kPlain,
                 u"See you on Monday at the office.\r\n\r\n-----Original Message-----\r\nFrom: Bob\r\n"
                 u"Sent: Monday\r\nThe quoted words of someone else.",
                 u"\r\nSee you on Monday at the office.\r\n\r\n"},
        BodyCase{"ForwardedInAnotherLanguage", kPlain,
                 u"Here is the offer we spoke about.\n----- Weitergeleitete Nachricht -----\nDas Angebot von gestern.",
                 u"\r\nHere is the offer we spoke about.\r\n"},
        BodyCase{"ReplySeparatorOfUnderscores", kPlain,
                 u"I agree with the plan.\r\n________________________________\r\nFrom: Bob\r\n"
                 u"Their words under the line.",
                 u"\r\nI agree with the plan.\r\n"},
        BodyCase{"OnDateSomeoneWrote", kPlain,
                 u"That works for me as well.\r\nOn Mon, 3 May 2024 at 10:00, Bob Smith wrote:\r\n"
                 u"Their question in plain words.",
                 u"\r\nThat works for me as well.\r\n"},
        BodyCase{"GermanReplyHeader", kPlain,
                 u"Das passt mir gut so.\r\nAm 3. Mai 2024 schrieb Bob Schmidt:\r\nSeine Frage von gestern.",
                 u"\r\nDas passt mir gut so.\r\n"},
        BodyCase{"NoBreakSpaceBeforeUnderscores", kPlain,
                 u"Text before the separator.\r\nx\u00A0 _____\r\nThe rest of the thread.",
                 u"\r\nText before the separator.\r\n"},
        BodyCase{"QuotedLinesBetweenOwnLines", kPlain,
                 u"> their question goes here\r\nMy answer goes here.\r\n >> an older quote\r\nJS> initials quote\r\n"
                 u"And one more line of mine.",
                 u"\r\nMy answer goes here.\r\nAnd one more line of mine.\r\n"},
        BodyCase{"HeadersLinksAndSingleWords", kPlain,
                 u"Subject: the plan for May\r\nRegards\r\nhttps://example.test/a/long/link\r\nPS we meet later\r\n"
                 u"* a list item here\r\n(a remark in brackets)\r\nab\r\nThe only sentence to learn.",
                 u"\r\nThe only sentence to learn.\r\n"},
        BodyCase{"EmptyLinesStayAsBreaks", kPlain, u"First line of mine.\r\n\r\nSecond line of mine.",
                 u"\r\nFirst line of mine.\r\n\r\nSecond line of mine.\r\n"},
        BodyCase{"EmptyBody", kPlain, u"", u"\r\n"},
        BodyCase{"HtmlParagraphAndBlockquote", kHtml,
                 u"<p>Own words in a paragraph.</p><blockquote>Their words <blockquote>nested</blockquote> in a "
                 u"quote.</blockquote><p>After the quote, mine again.</p>",
                 u"\r\nOwn words in a paragraph.\r\nAfter the quote, mine again.\r\n"},
        BodyCase{"HtmlEntitiesAndWhiteSpace", kHtml,
                 u"<div>Caf&eacute; &amp; cr&#232;me&nbsp;br&#xFB;l&#xe9;e\r\n   are    &lt;very&gt; good.</div>",
                 u"\r\nCaf\u00e9 & cr\u00e8me br\u00fbl\u00e9e are <very> good.\r\n"},
        BodyCase{"HtmlHiddenParts", kHtml,
                 u"<html><head><style>p { color: red }</style><title>Re: hidden title</title></head><body>"
                 u"<!-- hidden words --><!--[if mso]><p>Hidden too</p><![endif]--><p>Visible words stay here.</p>"
                 u"<script>var a = '<p>Not text</p>';</script><SCRIPT>b()</Script></body></html>",
                 u"\r\nVisible words stay here.\r\n"},
        BodyCase{"HtmlReplyAfterARule", kHtml,
                 u"<div>My part of the thread.</div><hr style=\"display:inline-block\"><div id=divRplyFwdMsg>"
                 u"<b>From:</b> Bob<br>Their part of the thread.</div>",
                 u"\r\nMy part of the thread.\r\n"},
        BodyCase{"HtmlQuoteOfAnotherClient", kHtml,
                 u"<div>Sounds good to me too.</div><div class=\"gmail_quote\">On Tue, Bob wrote:<br>"
                 u"<blockquote>their text</blockquote></div>",
                 u"\r\nSounds good to me too.\r\n"},
        BodyCase{"HtmlSignature", kHtml,
                 u"<p>See you at the meeting.</p><p>-- <br>Jane Doe, Sales Manager at Example Corp</p>",
                 u"\r\nSee you at the meeting.\r\n"},
        BodyCase{"HtmlAttributesWithAngles", kHtml,
                 u"<p title=\"a > b\" data-x='<p>'>Attributes hide nothing here.</p>",
                 u"\r\nAttributes hide nothing here.\r\n"},
        BodyCase{"HtmlLooseAngleBrackets", kHtml, u"<p>The value a < b and c <3 d is true.</p>",
                 u"\r\nThe value a < b and c <3 d is true.\r\n"},
        BodyCase{"HtmlTagNeverClosed", kHtml, u"<p>Text before a broken tag <a href=\"x>never closed at all",
                 u"\r\nText before a broken tag\r\n"},
        BodyCase{"HtmlCommentNeverClosed", kHtml, u"<p>Kept words are here.</p><!-- never closed <p>gone</p>",
                 u"\r\nKept words are here.\r\n"},
        BodyCase{"HtmlStyleNeverClosed", kHtml, u"<p>Kept words are here.</p><style>p { } <p>gone</p>",
                 u"\r\nKept words are here.\r\n"},
        BodyCase{"HtmlBadReferences", kHtml,
                 u"<p>Odd &bogus; and &#99999999; and &#0; and &#xD800; and &#x1F600; end.</p>",
                 u"\r\nOdd &bogus; and &#99999999; and \uFFFD and \uFFFD and \U0001F600 end.\r\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

// Hostile HTML of a megabyte in the shapes that make a careless scanner
// go back over the text: read in one pass, its text never more than a few
// times its size.
TEST(HtmlBodyText, HostileShapesAreReadInOnePassWithBoundedText) {
  const size_t n = 1 << 20;
  // Appends whole pieces until the text holds at least n UTF-16 units, so it may run slightly
  // over: the seven characters of "</scrip" end at 1048579, not 1048576.
  auto repeated = [&](std::u16string_view piece) {
    std::u16string s;
    while (s.size() < n) s += piece;
    return s;
  };
  // The shapes are tags that never close, an attribute with quote after quote, references without
  // a number or semicolon, a script whose end tag is never complete, comment openings one dash
  // short, and quotes opened or closed without their partner.
  const std::vector<std::u16string> hostile = {
      repeated(u"<"),          repeated(u"<a "),       u"<a " + repeated(u" '"), repeated(u"&#"),
      repeated(u"&amp"),       repeated(u"<hr>"),      u"<script>" + repeated(u"</scrip"),
      repeated(u"<!-"),        repeated(u"<blockquote>"), repeated(u"</blockquote>x "),
  };
  for (const std::u16string& html : hostile) {
    const std::u16string text = HtmlBodyText(html);
    // The bound is relative to the input, so it holds for whatever length a shape ends up with.
    // The message shows the first 12 characters, which each of these inputs has.
    EXPECT_LE(text.size(), 9 * html.size()) << std::string(html.begin(), html.begin() + 12);
    // The result is not compared; the call only has to return without throwing on the same input.
    CleanMailBody(html, kHtml);
  }
}

// A folder of the test: items made on demand, each read written down.
class FakeSentItems : public ISentItemsFolder {
 public:
  // The count is handed out as given, even a negative one. The time must equal the run's Now,
  // because ages are counted back from it.
  explicit FakeSentItems(int32_t count, TDateTime now) : count_(count), now_(now) {}
  int32_t Count() override { return count_; }
  // Indexes start at 1, so entry 0 of ages and bodies belongs to item 1. A list that is filled
  // needs an entry for every index read, as the access is unchecked. The size argument is ignored
  // and the body is returned whole, which leaves any cutting to the caller.
  TSentItem Item(int32_t index, size_t) override {
    // Noted before the failure below, so an item that throws still counts as asked for.
    read.push_back(index);
    if (failAt == index) throw Error("The mail client refused \"Item\".");
    TSentItem item;
    item.CreationTime = ages.empty() ? now_ - 1 : now_ - ages[size_t(index - 1)];
    // The letter keeps neighbouring mails apart and repeats every 26 items: item 25 gets "z", item
    // 26 gets "a".
    item.Body = bodies.empty() ? u"Mail number " + std::u16string(1, char16_t(u'a' + index % 26)) + u" was sent."
                               : bodies[size_t(index - 1)];
    return item;
  }
  // Days before now_; a negative age lies in the future. Left empty, every item is one day old.
  std::vector<double> ages;
  std::vector<std::u16string> bodies;
  std::vector<int32_t> read;
  // No item has the index -1, so by default nothing fails.
  int32_t failAt = -1;

 private:
  int32_t count_;
  TDateTime now_;
};

// A TDateTime counts days, so the half is noon. Whole-day ages are then taken from the middle of a
// day.
constexpr TDateTime kNow = 46000.5;

// Sets only the clock and the age limit; the callbacks and the size bounds keep their defaults
// unless a test sets them.
TSentMailRun RunAt(int maxAge = 365) {
  TSentMailRun run;
  run.Now = kNow;
  run.MaxAgeDays = maxAge;
  return run;
}

// Items older than the maximum age in whole days are passed over; a time
// the client did not give (0, or no number) counts as old.
TEST(ReadSentMail, TakesOnlyItemsWithinTheMaximumAgeInWholeDays) {
  FakeSentItems folder(6, kNow);
  // With a limit of 30 days, 10 passes, 30.9 counts as 30 whole days and passes, and 31 is too
  // old. An age of -2 is a time in the future and passes. An age of kNow makes the creation time
  // exactly 0, and the last one makes it NaN; both are dropped.
  folder.ages = {10, 30.9, 31, -2, kNow, std::numeric_limits<double>::quiet_NaN()};
  for (int i = 1; i <= 6; ++i) folder.bodies.push_back(u"Mail of the age number " + std::u16string(1, char16_t(u'0' + i)) + u".");
  const TSentMailText text = ReadSentMail(folder, RunAt(30));
  EXPECT_FALSE(text.Cancelled);
  // Counts the items taken, not the six in the folder.
  EXPECT_EQ(text.ItemsRead, 3);
  // Every cleaned body brings its own leading line break, which is why a blank line stands between
  // two mails.
  EXPECT_EQ(text.Text, u"\r\nMail of the age number 1.\r\n\r\nMail of the age number 2.\r\n"
                       u"\r\nMail of the age number 4.\r\n");
}

// Thousands of items: the question comes first (refused, nothing is read),
// the progress climbs with every item to 100, and Cancel during the run
// stops it at once with nothing to learn.
TEST(ReadSentMail, ThousandsOfItemsAskFirstShowProgressAndStopOnCancel) {
  // Must stay above kManySentItems, or ConfirmMany would not be called and the first block would
  // test nothing.
  constexpr int32_t kItems = 5000;
  {
    FakeSentItems folder(kItems, kNow);
    TSentMailRun run = RunAt();
    int32_t asked = 0;
    run.ConfirmMany = [&](int32_t count) {
      asked = count;
      return false;
    };
    const TSentMailText text = ReadSentMail(folder, run);
    EXPECT_EQ(asked, kItems);
    EXPECT_TRUE(text.Cancelled);
    EXPECT_TRUE(folder.read.empty());
  }
  {
    FakeSentItems folder(kItems, kNow);
    TSentMailRun run = RunAt();
    run.ConfirmMany = [](int32_t) { return true; };
    std::vector<int> shown;
    run.Progress = [&](int percent) {
      shown.push_back(percent);
      return true;
    };
    const TSentMailText text = ReadSentMail(folder, run);
    EXPECT_FALSE(text.Cancelled);
    EXPECT_EQ(text.ItemsRead, kItems);
    // An assertion that ends the test, because front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(shown.size(), size_t(kItems));
    // Equal neighbours are allowed: 5000 calls share the 101 whole percents from 0 to 100.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(shown.front(), 0);
    // The call comes before its item is read, so 100 is shown when the last item is due.
    EXPECT_EQ(shown.back(), 100);
    EXPECT_NE(text.Text.find(u"Mail number z was sent."), std::u16string::npos);
  }
  {
    FakeSentItems folder(kItems, kNow);
    TSentMailRun run = RunAt();
    run.ConfirmMany = [](int32_t) { return true; };
    int calls = 0;
    // The user presses Cancel while item 1200 is due.
    run.Progress = [&](int) { return ++calls < 1200; };
    const TSentMailText text = ReadSentMail(folder, run);
    EXPECT_TRUE(text.Cancelled);
    // The text of the 1199 mails already read is thrown away, so a cancelled run never hands over
    // a part.
    EXPECT_TRUE(text.Text.empty());
    EXPECT_EQ(folder.read.size(), 1199u) << "no item is read after Cancel";
  }
}

// Exactly as many items as may be read without asking: no question.
TEST(ReadSentMail, TwoThousandItemsAreReadWithoutAsking) {
  // The largest count that needs no question; the limit itself is still below asking.
  FakeSentItems folder(kManySentItems, kNow);
  TSentMailRun run = RunAt();
  bool asked = false;
  // The assignment is also the answer: if the question did come, the run would go on and only the
  // flag would give it away.
  run.ConfirmMany = [&](int32_t) { return asked = true; };
  EXPECT_EQ(ReadSentMail(folder, run).ItemsRead, kManySentItems);
  EXPECT_FALSE(asked);
}

// A body longer than allowed is cut, even when the client gave it whole;
// the text as a whole stops at its bound on a line's end, and the items
// after it are not read.
TEST(ReadSentMail, BodiesAndTheWholeTextStayWithinTheirBounds) {
  FakeSentItems folder(4, kNow);
  const std::u16string longLine = u"A long line of words " + std::u16string(500, u'x') + u" ends here.";
  folder.bodies = {longLine, u"Second mail says hello.", u"Third mail says hello.", u"Fourth mail says hello."};
  TSentMailRun run = RunAt();
  // "A long line of words " takes 21 characters, so 9 of the 500 x's fit into 30. The fake returns
  // the whole line, so ReadSentMail itself must do the cutting.
  run.MaxBody = 30;
  // The first mail takes 2 + 30 + 2 = 34 characters and the second 2 + 23 + 2 = 27, together 61.
  // The third would need 26 more, past 70, so the text falls back to the last line end that fits:
  // the third mail's leading break, at 63.
  run.MaxText = 70;
  const TSentMailText text = ReadSentMail(folder, run);
  EXPECT_EQ(text.Text, u"\r\nA long line of words xxxxxxxxx\r\n\r\nSecond mail says hello.\r\n\r\n");
  EXPECT_TRUE(text.Truncated);
  // The third item had to be read to find that it does not fit; the fourth is never asked for.
  EXPECT_EQ(folder.read, (std::vector<int32_t>{1, 2, 3}));
}

// The client failing ends the reading with its error; a folder that
// claims fewer than no items gives nothing.
TEST(ReadSentMail, AFailingClientEndsTheReading) {
  FakeSentItems failing(10, kNow);
  failing.failAt = 4;
  EXPECT_THROW(ReadSentMail(failing, RunAt()), Error);
  // Items 1 to 3 were read and the 4th threw; no further item is tried after the error.
  EXPECT_EQ(failing.read.size(), 4u);
  FakeSentItems negative(-5, kNow);
  EXPECT_EQ(ReadSentMail(negative, RunAt()).ItemsRead, 0);
  EXPECT_TRUE(negative.read.empty());
}

}  // namespace
}  // namespace qym::mapi
