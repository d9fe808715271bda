/*
 * Sends mails through the registered handler of the mail macro, with fakes behind its ports, so no
 * real mail program or shell is started. Run passes the option text in, the mail mode leads to
 * Simple MAPI, a mail client or a mailto link, and the fakes record what reached them while the
 * macro state holds the error code and text. A Simple MAPI call runs on a mail thread, and the two
 * fakes it works on are held by shared pointers; the client, shell and waiter are plain
 * references. Two tests do without the fixture: one lets the mail thread outlive the macro, the
 * other calls the quick mail object directly.
 */
#include "mapi/mail_macro.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <future>
#include <thread>

#include "base/text_convert.h"

namespace qym::mapi {
namespace {

// Comparing in UTF-8 makes a failed check print readable text.
std::string U8(const std::u16string& s) { return WideStringToUTF8(s); }

// Keeps the mail and its dialog flag at the same index and then answers with `code`, so a refused
// mail is recorded too. The vectors have no lock: read them when Run has returned and the mail
// thread has finished its call.
class FakeSimpleMapi : public ISimpleMapi {
 public:
  bool available = true;
  int code = smSuccess;
  // Runs inside SendMail, on the caller's thread and before the mail is recorded, so a test can
  // hold the call up or look at the state in the middle of it.
  std::function<void()> during;
  std::vector<TSimpleMapiMessage> sent;
  std::vector<bool> dialogs;
  bool Available() override { return available; }
  int SendMail(const TSimpleMapiMessage& message, bool showDialog) override {
    if (during) during();
    sent.push_back(message);
    dialogs.push_back(showDialog);
    return code;
  }
};

class FakeAccounts : public IMailAccountRegistry {
 public:
  std::u16string current = u"00000001";
  std::vector<TMailAccount> accounts = {{u"00000001", u"home@x.test"}, {u"00000002", u"Work@X.test"}};
  std::vector<std::u16string> writes;
  std::u16string DefaultAccount() override { return current; }
  std::vector<TMailAccount> Accounts() override { return accounts; }
  void SetDefaultAccount(const std::u16string& key) override {
    // Each write is kept in order, because a switch that is undone again leaves `current` as it
    // was and would not show there.
    writes.push_back(key);
    current = key;
  }
};

class FakeClient : public IMailClient {
 public:
  bool installed = false;
  std::vector<std::string> calls;
  bool fail = false;
  std::function<void()> during;
  bool Installed() override { return installed; }
  void Display(const TMailMessage& mail) override { Call("display", mail); }
  void Submit(const TMailMessage& mail) override { Call("submit", mail); }

 private:
  // Records the call before it throws, so a refused mail still counts as handed over. An entry
  // reads like "submit S": the way, a blank, the subject.
  void Call(const std::string& what, const TMailMessage& mail) {
    if (during) during();
    calls.push_back(what + " " + U8(mail.Subject));
    if (fail) throw Error("The mail client refused the mail");
  }
};

class FakeShell : public macros::IShell {
 public:
  int code = 0;
  std::vector<macros::TShellRequest> requests;
  int Execute(const macros::TShellRequest& request) override {
    requests.push_back(request);
    return code;
  }
};

// Waiting lets the mail thread run. It notes whether the mail program
// had its turn at the keyboard then. `waitsSeen` tells the mail thread
// how often the macro waited.
class YieldingWaiter : public macros::IMacroWaiter {
 public:
  int waits = 0;
  int waitsInTurn = 0;
  bool turn = false;
  int turns = 0;
  // Shared and atomic because the mail thread reads it while the macro counts it up. A hook that
  // copied the pointer keeps its counter even when the waiter is replaced.
  std::shared_ptr<std::atomic<int>> waitsSeen = std::make_shared<std::atomic<int>>(0);
  void WaitMs(int) override {
    ++waits;
    ++*waitsSeen;
    if (turn) ++waitsInTurn;
    // Sleeps a millisecond whatever time was asked for, which gives the mail thread a chance to
    // run without making the tests slow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void OtherProgramsTurn(bool on) override {
    // `turn` starts as false, so the calls must strictly alternate, beginning with true.
    EXPECT_NE(turn, on) << "the turn was given or taken twice";
    turn = on;
    if (on) ++turns;
  }
};

class MailMacro : public testing::Test {
 protected:
  // The macro is built from the members above it and keeps references to some of them. Members are
  // built in the order of their declaration and destroyed in reverse, so `macro` has to stay below
  // its ports.
  std::shared_ptr<FakeSimpleMapi> mapiShared = std::make_shared<FakeSimpleMapi>();
  std::shared_ptr<FakeAccounts> accountsShared = std::make_shared<FakeAccounts>();
  FakeSimpleMapi& mapi = *mapiShared;
  FakeAccounts& accounts = *accountsShared;
  FakeClient client;
  FakeShell shell;
  YieldingWaiter waiter;
  TMailSettings settings;
  // The whole file system as the macro sees it: a path outside this set counts as missing.
  std::set<std::u16string> files = {u"C:\\qym\\a.txt", u"C:\\qym\\b.txt"};
  // The settings are fetched through a call, so a test can change the mail mode after the macro
  // was built.
  TMailMacro macro{TMailPorts{mapiShared, accountsShared, client, shell, waiter, [this] { return settings; },
                              [](int) { return std::u16string(); },
                              [this](const std::u16string& path) { return files.count(path) > 0; }}};
  macros::TMacroState state;

  // Registers the macro in a fresh handler table and starts it by its name, so the registration is
  // tested along with the mail. The result stays in `state`, which the next Run of the same test
  // uses again.
  bool Run(const std::u16string& params) {
    macros::TMacroHandlers handlers;
    macro.Register(handlers);
    return handlers.Run(macros::mrMail, u"mail", params, state);
  }
  // Adds up all three ways out: 0 shows that nothing left the macro, 1 that exactly one way was
  // taken.
  size_t Handed() const { return mapi.sent.size() + client.calls.size() + shell.requests.size(); }
};

// The mail must be refused before a transport sees it. In the second row a.txt exists, so the
// message lists just the two missing paths, one per line. The line break rows use the modes 0, 1
// and 2, because the check must not depend on the way the mail would take.
TEST_F(MailMacro, FailsWithItsErrorAndHandsNothingOver) {
  const struct {
    const char* name;
    std::u16string params;
    int mode;
    bool mapiAvailable;
    int32_t error;
    std::string text;  // a part of the message the user sees
  } cases[] = {
      {"empty", u"", 1, true, macros::meEmptyParams, ""},
      {"missing attachments", u"-to a@x.test -attach C:\\qym\\a.txt|C:\\gone.txt|D:\\lost 2.pdf -send", 1, true,
       macros::meFileNotFound, "C:\\gone.txt\r\nD:\\lost 2.pdf"},
      {"missing attachment on a link", u"-to a@x.test -attach C:\\gone.txt", 0, true, macros::meFileNotFound,
       "C:\\gone.txt"},
      {"no Simple MAPI", u"-to a@x.test -send", 1, false, macros::meUnknownMacro, "Simple MAPI"},
      // A line break would add a recipient or a header: the mail is refused
      // whatever the transport.
      {"line break in to", u"-to a@x.test\r\nBcc: evil1@evil.test -subject Hi -send", 1, true, macros::meBadFormat,
       "\"-to\" holds a line break"},
      {"line break in bcc on a link", u"-to a@x.test -bcc b@x.test\nc@x.test", 0, true, macros::meBadFormat,
       "\"-bcc\" holds a line break"},
      {"line break in subject", u"-to a@x.test -subject Hi\rX-Priority: 1 -send", 2, true, macros::meBadFormat,
       "\"-subject\" holds a line break"},
      {"header as a recipient", u"-to a@x.test, Bcc: evil1@evil.test -send", 1, true, macros::meBadFormat,
       "\"Bcc: evil1@evil.test\" of the option \"-to\" is not a mail address"},
  };
  // The fakes are not cleared between the rows, so a mail that slips out in one row also fails the
  // rows after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.MailMode = c.mode;
    mapi.available = c.mapiAvailable;
    EXPECT_FALSE(Run(c.params));
    EXPECT_EQ(state.MacroError, c.error);
    EXPECT_NE(U8(state.MacroErrorText).find(c.text), std::string::npos) << U8(state.MacroErrorText);
    EXPECT_EQ(Handed(), 0u);
  }
}

// Mode 1 takes Simple MAPI even with a client installed. Mode 2 takes the client, with "-send"
// deciding between submit and display, and falls back to the link when no client is installed.
// Mode 0 and the unknown mode 7 both end at the link.
TEST_F(MailMacro, ChoosesTheTransportByTheMailMode) {
  const struct {
    int mode;
    bool clientInstalled;
    bool send;
    std::string road;
  } cases[] = {
      {2, true, true, "submit"}, {2, true, false, "display"}, {2, false, true, "link"},
      {1, true, true, "mapi"},   {0, true, true, "link"},     {7, false, false, "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.road);
    // Cleared for each row, since Handed counts everything since the last clearing.
    mapi.sent.clear();
    client.calls.clear();
    shell.requests.clear();
    settings.MailMode = c.mode;
    client.installed = c.clientInstalled;
    ASSERT_TRUE(Run(std::u16string(u"-to a@x.test -subject S -attach C:\\qym\\a.txt|C:\\qym\\b.txt") +
                    (c.send ? u" -send" : u"")));
    ASSERT_EQ(Handed(), 1u);
    if (c.road == "mapi") {
      ASSERT_EQ(mapi.sent.size(), 1u);
      // "-send" means that the mail goes out without a dialog, so the flag is its opposite.
      EXPECT_EQ(mapi.dialogs[0], !c.send);
      // A file is passed with its full path and, as the name shown in the mail, its last part.
      EXPECT_EQ(mapi.sent[0].Files, (std::vector<TMapiFile>{{u"C:\\qym\\a.txt", u"a.txt"}, {u"C:\\qym\\b.txt", u"b.txt"}}));
    } else if (c.road == "link") {
      ASSERT_EQ(shell.requests.size(), 1u);
      // The two attachments of the parameters do not appear: the link carries the recipient and
      // the subject, and the mail is still counted as handed over.
      EXPECT_EQ(U8(shell.requests[0].File), "mailto:a@x.test?subject=S");
      EXPECT_EQ(U8(shell.requests[0].Verb), "open");
    } else {
      EXPECT_EQ(client.calls, std::vector<std::string>{c.road + " S"});
    }
  }
}

TEST_F(MailMacro, ALinkTheShellCannotOpenGivesTheShellsError) {
  settings.MailMode = 0;
  // Pairs of the shell's answer and the macro error made from it. Several answers may share an
  // error, as 27 and 31 do with 1154. The answer 0, the default of the fake, counts as success in
  // the other tests.
  const std::pair<int, int32_t> cases[] = {{2, 1150}, {3, 1151}, {5, 1153}, {11, 1152}, {27, 1154}, {31, 1154}, {8, 1155}};
  for (const auto& [code, error] : cases) {
    shell.code = code;
    EXPECT_FALSE(Run(u"-to a@x.test"));
    EXPECT_EQ(state.MacroError, error) << code;
  }
}

TEST_F(MailMacro, AMailClientFailureIsTold) {
  settings.MailMode = 2;
  client.installed = true;
  // The fake throws from Submit. The exception must not leave the macro: Run returns false and the
  // text of the exception becomes the error text unchanged.
  client.fail = true;
  EXPECT_FALSE(Run(u"-to a@x.test -send"));
  EXPECT_EQ(state.MacroError, macros::meUnknownMacro);
  EXPECT_EQ(U8(state.MacroErrorText), "The mail client refused the mail");
}

TEST_F(MailMacro, SimpleMapiGetsEveryRecipientByItsAddress) {
  settings.MailMode = 1;
  // Covers the forms a recipient can have. A bare address serves as its own display name, a name
  // in front of angle brackets becomes the display name, and the comma in "Doe, Dan" does not
  // split the entry because it is quoted. The line break in the body is allowed, unlike one in a
  // recipient or the subject.
  ASSERT_TRUE(Run(u"-to a@x.test, Ann Smith <ann@x.test> -cc c@x.test, \"Doe, Dan\" <d@x.test> -bcc e@x.test "
                  u"-subject Hi -body Hallo\r\nWelt -send"));
  ASSERT_EQ(mapi.sent.size(), 1u);
  const TSimpleMapiMessage& m = mapi.sent[0];
  EXPECT_EQ(U8(m.Subject), "Hi");
  EXPECT_EQ(U8(m.NoteText), "Hallo\r\nWelt");
  // Without "-from" the mail names no sender and leaves that choice to the mail program.
  EXPECT_FALSE(m.HasOriginator);
  const std::vector<TMapiRecipient> expected = {
      {mcTo, u"a@x.test", u"SMTP:a@x.test"}, {mcTo, u"Ann Smith", u"SMTP:ann@x.test"},
      {mcCc, u"c@x.test", u"SMTP:c@x.test"}, {mcCc, u"Doe, Dan", u"SMTP:d@x.test"},
      {mcBcc, u"e@x.test", u"SMTP:e@x.test"}};
  // The order counts too: To, then Cc, then Bcc, each as it was written, with "SMTP:" before the
  // address.
  EXPECT_EQ(m.Recipients, expected);
}

TEST_F(MailMacro, TheSendersAccountIsTheDefaultForExactlyTheCall) {
  settings.MailMode = 1;
  const struct {
    std::u16string from;
    std::vector<std::u16string> writes;  // of "Default Mail Account"
    std::u16string during;               // the default account while sending
  } cases[] = {
      {u"work@x.TEST", {u"00000002", u"00000001"}, u"00000002"},
      {u"HOME@x.test", {}, u"00000001"},
      {u"stranger@x.test", {}, u"00000001"},
      {u"", {}, u"00000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.from));
    accounts.writes.clear();
    mapi.sent.clear();
    std::u16string during;
    // Reads the default account from inside SendMail, between the two writes; after Run it would
    // already be restored.
    mapi.during = [&] { during = accounts.current; };
    ASSERT_TRUE(Run(u"-to a@x.test -send" + (c.from.empty() ? u"" : u" -from " + c.from))) << U8(state.MacroErrorText);
    ASSERT_EQ(mapi.sent.size(), 1u);
    EXPECT_EQ(accounts.writes, c.writes);
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(accounts.current, u"00000001");
    EXPECT_EQ(mapi.sent[0].HasOriginator, !c.from.empty());
    // The sender goes along even when no account matches, in the spelling of the option and not in
    // that of the account.
    if (!c.from.empty()) EXPECT_EQ(mapi.sent[0].Originator, (TMapiRecipient{mcOriginator, c.from, u"SMTP:" + c.from}));
  }
}

// The number in the text is the code SendMail returned, for example 12 for
// smAttachmentOpenFailure. A user who closes the dialog has cancelled and not met a failure, hence
// the error code of its own.
TEST_F(MailMacro, AMailTheMailProgramDidNotSendIsReported) {
  settings.MailMode = 1;
  const struct {
    int code;
    int32_t error;
    std::string text;
  } cases[] = {
      {smFailure, macros::meUnknownMacro, "Error sending mail (2)."},
      {smAttachmentOpenFailure, macros::meUnknownMacro, "Error sending mail (12)."},
      {smNoLibrary, macros::meUnknownMacro, "Error sending mail (-1)."},
      {smUserAbort, macros::meUserCancelled, ""},
  };
  for (const auto& c : cases) {
    mapi.code = c.code;
    EXPECT_FALSE(Run(u"-to a@x.test -send"));
    EXPECT_EQ(state.MacroError, c.error) << c.code;
    EXPECT_NE(U8(state.MacroErrorText).find(c.text), std::string::npos) << U8(state.MacroErrorText);
  }
}

// While the macro waits for the mail program (its send window), what the
// user types goes there: the mail program has its turn at the keyboard
// for every wait and every call that may show its window, and gives it
// back however the mail ends.
TEST_F(MailMacro, TheMailProgramHasTheKeyboardWhileTheMacroWaitsForIt) {
  const struct {
    const char* name;
    int mode;
    int mapiCode;
    bool clientFails;
    bool sent;
  } cases[] = {
      {"Simple MAPI sent", 1, smSuccess, false, true},
      {"Simple MAPI refused", 1, 2, false, false},
      {"Simple MAPI dialog closed", 1, smUserAbort, false, false},
      {"client shows the mail", 2, smSuccess, false, true},
      {"client fails", 2, smSuccess, true, false},
  };
  // Installed for all rows; in the rows with mode 1 the client is still not used.
  client.installed = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.MailMode = c.mode;
    mapi.code = c.mapiCode;
    client.fail = c.clientFails;
    // Assigned in place because the macro holds a reference to this very object. It also brings a
    // new `waitsSeen`, so the hook below must be set after this line to copy the counter of this
    // row.
    waiter = YieldingWaiter{};
    // The mail program answers once the macro has waited for it, as a
    // real one does: a mail thread done before the macro's first look
    // would leave no wait to check.
    mapi.during = [seen = waiter.waitsSeen] {
      // Gives up after 5000 rounds, about five seconds or more, so a macro that never waits fails
      // the check on `waits` and does not hang the test.
      for (int i = 0; i < 5000 && *seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    bool turnAtCall = false;
    // The client rows do not rely on waits; the turn is looked at in the moment the client is
    // called.
    client.during = [&] { turnAtCall = waiter.turn; };
    // The list grows over the rows, so the check needs the length from before. The failing client
    // adds its entry before it throws, which makes plus one right for both client rows.
    const size_t clientCalls = client.calls.size();
    EXPECT_EQ(Run(u"-to a@x.test -subject Hi"), c.sent);
    if (c.mode == 1) {
      EXPECT_GT(waiter.waits, 0);
      // Equal counts mean that not a single wait fell outside the turn.
      EXPECT_EQ(waiter.waitsInTurn, waiter.waits);
    } else {
      EXPECT_EQ(client.calls.size(), clientCalls + 1);
      EXPECT_TRUE(turnAtCall);
    }
    // One turn for the whole mail: giving the keyboard back and forth between the waits would
    // count higher.
    EXPECT_EQ(waiter.turns, 1);
    EXPECT_FALSE(waiter.turn) << "the keyboard was not given back";
  }
}

// The mail program keeps its send dialog open longer than the output
// waits: the output goes on, and the mail thread, which holds what it
// works on, finishes after the macro is gone.
TEST(MailThread, OutlivesTheMacroWhenTheMailProgramTakesLong) {
  // Holds SendMail until the test sets `release`, then records the mail like its base. `released`
  // is made from `release` and so must be declared after it.
  struct BlockingMapi : FakeSimpleMapi {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int SendMail(const TSimpleMapiMessage& message, bool showDialog) override {
      released.wait();
      return FakeSimpleMapi::SendMail(message, showDialog);
    }
  };
  // Adds up the milliseconds asked for and returns at once, so the long wait is measured without
  // being slept through.
  struct CountingWaiter : macros::IMacroWaiter {
    int waited = 0;
    void WaitMs(int ms) override { waited += ms; }
  };
  auto mapi = std::make_shared<BlockingMapi>();
  CountingWaiter waiter;
  {
    // All that dies with the macro lives in this block. At its end the mail thread still sits in
    // SendMail and may not touch the client, the shell or the macro any more.
    FakeClient client;
    FakeShell shell;
    TMailMacro macro{TMailPorts{mapi, std::make_shared<FakeAccounts>(), client, shell, waiter,
                                [] { return TMailSettings{1, false}; }, nullptr,
                                [](const std::u16string&) { return true; }}};
    macros::TMacroState state;
    macros::TMacroHandlers handlers;
    macro.Register(handlers);
    // The mail is still blocked when Run returns, yet the macro reports success: running out of
    // patience is no error.
    EXPECT_TRUE(handlers.Run(macros::mrMail, u"mail", u"-to a@x.test -subject Later", state));
    EXPECT_EQ(state.MacroError, 0);
    EXPECT_GE(waiter.waited, kMailThreadWaitMs);
  }
  // Watches the object without keeping it alive, so after the reset below the thread is its only
  // possible owner.
  std::weak_ptr<BlockingMapi> alive = mapi;
  BlockingMapi* raw = mapi.get();
  mapi.reset();
  // Has to be an ASSERT: if the object were gone, `raw` would point to freed memory in the next
  // line.
  ASSERT_FALSE(alive.expired()) << "the thread let go of its port";
  raw->release.set_value();
  // The thread ends at its own pace, so the test polls for up to about five seconds until the last
  // owner has let go.
  for (int i = 0; i < 5000 && !alive.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(alive.expired()) << "the thread did not end";
}

TEST(AFQuickMail, ReadsTheAccountsAndCallsTheEventOfACode) {
  FakeSimpleMapi mapi;
  FakeAccounts accounts;
  accounts.current = u"00000002";
  TAFQuickMail quick(mapi, accounts);
  EXPECT_EQ(quick.AccountAddresses(), (std::vector<std::u16string>{u"home@x.test", u"Work@X.test"}));
  // The index is the place of the default key in the account list: 00000002 is the second entry,
  // so 1.
  EXPECT_EQ(quick.DefaultAccountIndex(), 1);
  EXPECT_EQ(U8(quick.DefaultAccountAddress()), "Work@X.test");
  EXPECT_EQ(U8(quick.ErrorMessage()), "Error sending mail");
  quick.SetErrorMessage(u"Kaputt");
  EXPECT_EQ(U8(quick.ErrorMessage()), "Kaputt");
  quick.SetErrorMessage(u"");
  EXPECT_EQ(U8(quick.ErrorMessage()), "Error sending mail");

  int called = 0;
  // With a handler set for the code, Send calls it and returns false.
  quick.OnTooManyFiles = [&] { ++called; };
  mapi.code = smTooManyFiles;
  EXPECT_FALSE(quick.Send());
  EXPECT_EQ(called, 1);
  // This code has no handler, so Send throws. The exception carries the code, and its text adds it
  // in brackets to the error message: 10 here.
  mapi.code = smTooManyRecipients;
  try {
    quick.Send();
    ADD_FAILURE() << "no exception";
  } catch (const EMailSendError& e) {
    EXPECT_EQ(e.Code(), smTooManyRecipients);
    EXPECT_STREQ(e.what(), "Error sending mail (10).");
  }
  // An earlier failure leaves nothing behind that would spoil the next mail.
  mapi.code = smSuccess;
  EXPECT_TRUE(quick.Send());
}

}  // namespace
}  // namespace qym::mapi
