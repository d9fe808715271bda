// The phrase-server protocol as the client speaks it, against scripted
// servers: what the client sends in which order, the status code every
// reply becomes, the pauses before the next attempt, and what a broken or
// hostile server gets (a refused byte count, a line without end, silence).
#include "store/server_session.h"

#include <gtest/gtest.h>

#include <chrono>

#include "services/base64.h"
#include "services/scramble.h"
#include "store/phrase_container.h"
#include "scripted_server.h"

namespace qym::testing {
namespace {

using S = RecordingHost::Reported;

// Only the two time-outs are shortened; every other value stays at its default. That is why tests
// using these timings still expect the default pause of 2000 after a failed cycle.
TServerTimings FastTimings() {
  TServerTimings t;
  t.ReadTimeout = 300;
  t.ConnectTimeout = 300;
  return t;
}

// The blanks in the machine and user names matter: VERSION is expected to carry "DESK 7" as it is,
// while REGISTER must write "DESK%207" and "alice%20smith", so that blanks only separate its
// arguments.
TClientIdentity Alice() { return {"7.1.2", "DESK 7", "SALES", "alice smith"}; }

// The steps up to the password mode.
std::vector<ScriptStep> Greeting(const std::string& passmode = "242 no password") {
  // A step with an empty command waits for no client line: the server speaks first with its 204.
  // VERSION is the one command here answered by two lines, the status and then the server's
  // version number.
  return {{"", Line("204 ready")},
          {"VERSION 7.1.2 DESK 7", Line("200 version") + Line("1.1.20")},
          {"REGISTER 7.1.2 DESK%207 SALES alice%20smith", Line("232 registered")},
          {"PASSMODE", Line(passmode)}};
}

// One poll with the given replies; the file's stream after "GETFILE".
std::vector<ScriptStep> Poll(const std::string& getfile = "GETFILE RELOAD", const std::string& file = Line("234 nothing"),
                             const std::string& canwrite = "220 w", const std::string& filestat = "210 free") {
  // The client must send these five commands in exactly this order. By default nothing is
  // transferred, because 234 answers GETFILE without a stream; a test that wants a file passes
  // Line("200 ...") followed by Stream(...).
  return {{"CANWRITE", Line(canwrite)},
          {"CANCONFIG", Line("231 no")},
          {"GETDOSTATS", Line("200 yes")},
          {getfile, file},
          {"FILESTAT", Line(filestat)}};
}

// Flattens the groups into one script and keeps their order, so single steps written in place can
// stand between Greeting() and Poll().
std::vector<ScriptStep> Join(std::vector<std::vector<ScriptStep>> parts) {
  std::vector<ScriptStep> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Server and host are members, so they outlive the client that Go() creates and still hold
// everything recorded when the checks run.
struct Conversation {
  ScriptedServer server;
  RecordingHost host;
  explicit Conversation(std::vector<ScriptStep> steps) : server(std::move(steps)) {}
  // Run() works on the calling thread, so the recorded statuses, pauses and log are complete once
  // this returns. How long it goes on is steered beforehand through the host: its queued commands,
  // its cycles and its stop flag.
  void Go(TServerTimings timings = FastTimings()) {
    TServerClient client(server, ParseServerAddress("srv"), timings, Alice(), host);
    client.Run();
  }
};

// The first poll asks with GETFILE RELOAD; once a file has arrived, the next one sends plain
// GETFILE.
TEST(ServerProtocol, AConnectionRegistersAndPollsInTheProtocolsOrder) {
  Conversation r(Join({Greeting(), Poll("GETFILE RELOAD", Line("200 file") + Stream("ARCHIVE")), Poll("GETFILE")}));
  // Each entry is the batch handed out after one poll, and an empty one sends nothing but lets
  // another poll follow. One entry therefore means two polls, as scripted above.
  r.host.commands = {""};
  r.Go();
  EXPECT_EQ(r.server.ClientLines(),
            (std::vector<std::string>{"VERSION 7.1.2 DESK 7", "REGISTER 7.1.2 DESK%207 SALES alice%20smith",
                                      "PASSMODE", "CANWRITE", "CANCONFIG", "GETDOSTATS", "GETFILE RELOAD", "FILESTAT",
                                      "CANWRITE", "CANCONFIG", "GETDOSTATS", "GETFILE", "FILESTAT"}));
  // "PASSMODE" 242: no password asked, none sent.
  EXPECT_TRUE(r.host.passwordForgets.empty());
  EXPECT_EQ(r.host.delivered, std::vector<std::string>{"ARCHIVE"});
  // Each status is a code with two values. Here 220 turns into ssCanWrite 1, 231 into ssCanConfig
  // 0 and 200 into ssDoStats 1. Only the beginning is compared, since the second poll adds further
  // statuses; the size check keeps the iterator range valid.
  const std::vector<S> first{{ssConnected, 0, 0},  {ssVersionAccepted, 0, 0}, {ssRegistered, 1, 0},
                             {ssCanWrite, 1, 0},   {ssCanConfig, 0, 0},       {ssDoStats, 1, 0},
                             {ssDownloadStart, 0, 0}, {ssDownloadEnd, 0, 0},  {ssFileState, 0, 0}};
  ASSERT_GE(r.host.statuses.size(), first.size());
  EXPECT_EQ(std::vector<S>(r.host.statuses.begin(), r.host.statuses.begin() + long(first.size())), first);
  EXPECT_EQ(r.host.statuses.back(), (S{ssDisconnected, 0, 0}));
  EXPECT_TRUE(r.server.ScriptDone());
}

// Every refusal of "VERSION" and "REGISTER": the status it becomes, and the
// pauses before the next attempt ("RetryRegister" or "RetryConnect", then
// the end of the cycle's "RetryConnect").
TEST(ServerProtocol, RefusalsBecomeTheirStatusAndTheNextAttemptWaits) {
  // Replies the client knows as refusals wait 3000 first, while codes it does not know (500, 999)
  // wait 2000; the cycle's own 2000 follows in both cases. Version 1.1.16 is turned away and
  // 1.1.17 passes, which fixes the lowest accepted server. A 238 still leads on to REGISTER but
  // sets the first value of ssVersionAccepted to 1.
  struct Case {
    const char* name;
    std::string version;
    std::string registered;  // empty: "REGISTER" is never reached
    std::vector<S> statuses;
    std::vector<unsigned> pauses;
  } cases[] = {
      {"server 1.1.16 is too old", Line("200 v") + Line("1.1.16"), "",
       {{ssConnected, 0, 0}, {ssServerTooOld, 0, 0}, {ssDisconnected, 0, 0}}, {3000, 2000}},
      {"a notice with the version", Line("238 v") + Line("1.1.17"), Line("233 unknown client"),
       {{ssConnected, 0, 0}, {ssVersionAccepted, 1, 0}, {ssRegistered, 0, 0}, {ssDisconnected, 0, 0}}, {3000, 2000}},
      {"not registered", Line("237 no"), "",
       {{ssConnected, 0, 0}, {ssNotRegistered, 0, 0}, {ssDisconnected, 0, 0}}, {3000, 2000}},
      {"licence expired", Line("239 no"), "",
       {{ssConnected, 0, 0}, {ssLicenceExpired, 0, 0}, {ssDisconnected, 0, 0}}, {3000, 2000}},
      {"version not understood", Line("500 what"), "",
       {{ssConnected, 0, 0}, {ssUnexpectedReply, 0, 0}, {ssDisconnected, 0, 0}}, {2000, 2000}},
      {"register: client too old", Line("200 v") + Line("1.1.20"), Line("236 old"),
       {{ssConnected, 0, 0}, {ssVersionAccepted, 0, 0}, {ssServerTooOld, 0, 0}, {ssDisconnected, 0, 0}}, {3000, 2000}},
      {"register refused", Line("200 v") + Line("1.1.20"), Line("243 refused"),
       {{ssConnected, 0, 0}, {ssVersionAccepted, 0, 0}, {ssRegisterRefused, 0, 0}, {ssDisconnected, 0, 0}},
       {3000, 2000}},
      {"register not understood", Line("200 v") + Line("1.1.20"), Line("999 what"),
       {{ssConnected, 0, 0}, {ssVersionAccepted, 0, 0}, {ssUnexpectedReply, 0, 0}, {ssDisconnected, 0, 0}},
       {2000, 2000}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps{{"", Line("204 ready")}, {"VERSION 7.1.2 DESK 7", c.version}};
    // REGISTER is scripted only where the client gets that far; in the other rows the conversation
    // must end after the answer to VERSION.
    if (!c.registered.empty()) steps.push_back({"REGISTER 7.1.2 DESK%207 SALES alice%20smith", c.registered});
    Conversation r(steps);
    // The 3000 and 2000 in the table are the default pauses, so changing a default in
    // TServerTimings means changing the table too.
    TServerTimings defaults;
    r.Go(defaults);
    EXPECT_EQ(r.host.statuses, c.statuses) << c.name;
    EXPECT_EQ(r.host.pauses, c.pauses) << c.name;
  }
}

// A 244 registers the client just as 232 does, but sets the second value of ssRegistered to 1
// where 232 leaves it 0. The status stands at index 2, after ssConnected and ssVersionAccepted.
TEST(ServerProtocol, TheRegistrationSaysWhetherTheServerAllowsACache) {
  Conversation r({{"", Line("204 ready")},
         {"VERSION 7.1.2 DESK 7", Line("200 v") + Line("2.0.0")},
         {"REGISTER 7.1.2 DESK%207 SALES alice%20smith", Line("244 no cache")},
         {"PASSMODE", Line("242 none")}});
  r.host.cycles = 1;
  r.Go();
  EXPECT_EQ(r.host.statuses.at(2), (S{ssRegistered, 1, 1}));
}

TEST(ServerProtocol, PasswordModesAskRememberOrForget) {
  // "forgets" lists the flag that came with each request for a password: false under mode 241,
  // true under 240. "stored" lists the passwords handed back for keeping, which happens only under
  // 241 and only after the server accepted the password with 200.
  struct Case {
    const char* name;
    std::string mode;
    std::string password;
    std::string answer;  // to "PASS"
    std::vector<bool> forgets;
    std::vector<std::string> stored;
    int lastStatus;
    std::vector<unsigned> pauses;
  } cases[] = {
      {"241 keeps an accepted password", "241 remember", "geheim", "200 ok", {false}, {"geheim"}, ssFileState, {}},
      {"240 asks at every connection", "240 ask", "geheim", "200 ok", {true}, {}, ssFileState, {}},
      {"a refused password", "241 remember", "falsch", "403 no", {false}, {}, ssPasswordRefused, {500, 2000}},
      {"no password given", "240 ask", "", "", {true}, {}, ssPasswordMissing, {5000, 2000}},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps = Greeting(c.mode);
    // The password is expected scrambled and in Base64, not as typed. With an empty password no
    // PASS may be sent at all, so that row has no such step.
    if (!c.answer.empty()) steps.push_back({"PASS " + ScrambleToBase64(c.password, kScrambleKey), Line(c.answer)});
    // Only an accepted password leads on to polling; in the other rows the connection ends here.
    if (c.answer.rfind("200", 0) == 0) {
      auto poll = Poll();
      steps.insert(steps.end(), poll.begin(), poll.end());
    }
    Conversation r(steps);
    r.host.password = c.password;
    TServerTimings timings = FastTimings();
    // Two different values show which pause was taken: 500 after a refused password, 5000 after
    // none was given. The 2000 that follows is the end of the cycle.
    timings.RetryPass = 500;
    timings.RetryPassCancel = 5000;
    r.Go(timings);
    EXPECT_EQ(r.host.passwordForgets, c.forgets) << c.name;
    EXPECT_EQ(r.host.stored, c.stored) << c.name;
    ASSERT_GE(r.host.statuses.size(), 2u) << c.name;
    // The last status is ssDisconnected, so the outcome of the password step, or of the poll after
    // it, is the one before.
    EXPECT_EQ(r.host.statuses[r.host.statuses.size() - 2].code, c.lastStatus) << c.name;
    if (!c.pauses.empty()) {
      EXPECT_EQ(r.host.pauses, c.pauses) << c.name;
    }
    EXPECT_TRUE(r.server.ScriptDone()) << c.name;
  }
}

// A 212 sets the first value of ssFileState (read only) and a 214 the second (locked); a 211 gets
// a code of its own instead of a value.
TEST(ServerProtocol, EveryPollReplyBecomesItsStatus) {
  struct Case {
    std::string canwrite, filestat;
    S write, state;
  } cases[] = {
      {"220 w", "210 free", {ssCanWrite, 1, 0}, {ssFileState, 0, 0}},
      {"221 r", "212 read only", {ssCanWrite, 0, 0}, {ssFileState, 1, 0}},
      {"220 w", "214 locked", {ssCanWrite, 1, 0}, {ssFileState, 0, 1}},
      {"220 w", "211 error", {ssCanWrite, 1, 0}, {ssFileStateError, 0, 0}},
  };
  for (const Case& c : cases) {
    Conversation r(Join({Greeting(), Poll("GETFILE RELOAD", Line("234 nothing"), c.canwrite, c.filestat)}));
    r.Go();
    const auto& s = r.host.statuses;
    EXPECT_NE(std::find(s.begin(), s.end(), c.write), s.end()) << c.canwrite;
    EXPECT_NE(std::find(s.begin(), s.end(), c.state), s.end()) << c.filestat;
  }
}

// During polling an unknown code produces no ssUnexpectedReply, unlike in the answers to VERSION
// and REGISTER: the connection just closes, and only the log names the command and the code.
TEST(ServerProtocol, AnUnexpectedPollReplyEndsTheConnection) {
  Conversation r(Join({Greeting(), {{"CANWRITE", Line("500 what")}}}));
  r.Go();
  EXPECT_EQ(r.host.Codes(), (std::vector<int>{ssConnected, ssVersionAccepted, ssRegistered, ssDisconnected}));
  EXPECT_EQ(r.host.log.back(), "Unexpected answer to CANWRITE: 500");
}

// After "ONE" has arrived the next request would normally be plain GETFILE. While the host keeps
// asking again it stays GETFILE RELOAD, even after a 234. Two empty batches give the three polls.
TEST(ServerProtocol, ABusyFileAsksForTheWholeFileAgain) {
  Conversation r(Join({Greeting(), Poll("GETFILE RELOAD", Line("200 f") + Stream("ONE")),
              Poll("GETFILE RELOAD", Line("234 nothing")), Poll("GETFILE RELOAD", Line("234 nothing"))}));
  r.host.askAgain = true;
  r.host.commands = {"", ""};
  r.Go();
  EXPECT_TRUE(r.server.ScriptDone());
  EXPECT_EQ(r.host.delivered, std::vector<std::string>{"ONE"});
}

// The batch is split at semicolons only, so the blanks and the comma in "STATS 3 1,50" reach the
// server unchanged. A refused command does not stop those after it.
TEST(ServerProtocol, QueuedCommandsGoOneByOneWithTheirAnswers) {
  Conversation r(Join({Greeting(), Poll(),
              {{"TRYFILEMOD", Line("200 granted")},
               {"UPDATEFILE", Line("200 send")},
               {"STATS 3 1,50", Line("500 no statistics")},
               {"ENDFILEMOD", Line("200 ok")},
               {"TRYFILEMOD", Line("214 locked")}},
              Poll()}));
  // At 70000 bytes the upload is larger than 64 KiB, so it also covers content that does not fit
  // one buffer of that size.
  r.host.upload = std::string(70000, 'Z');
  r.host.commands = {"TRYFILEMOD;UPDATEFILE;STATS 3 1,50;ENDFILEMOD;TRYFILEMOD;"};
  r.Go();
  EXPECT_TRUE(r.server.ScriptDone());
  EXPECT_EQ(r.server.uploaded, r.host.upload);
  const std::vector<int> codes = r.host.Codes();
  const auto granted = std::find(codes.begin(), codes.end(), ssWriteGranted);
  ASSERT_LE(granted + 3, codes.end());
  // The three codes must be adjacent: neither the refused STATS nor the accepted ENDFILEMOD may
  // add a status between them. The refusal shows up only in the log.
  EXPECT_EQ(std::vector<int>(granted, granted + 3), (std::vector<int>{ssWriteGranted, ssUploaded, ssWriteRefused}));
  EXPECT_EQ(r.host.log, std::vector<std::string>{"TCP Server Answer on Command=\"STATS 3 1,50\" Response=500"});
}

// An upload counts as saved only when the server answers after its stream
// (the next reply, whatever the command); a refused "UPDATEFILE" becomes
// its own status with the reply code, and a connection that ends before
// the answer reports no upload at all.
TEST(ServerProtocol, AnUploadIsSavedOnlyWhenTheServerAnswersAfterItsStream) {
  // In the last row the script ends after the 200 that invites the stream. The bytes may have gone
  // out, but no reply follows, so ssUploaded must not appear. In the refused row the 403 travels
  // as the first value of the status.
  const struct {
    const char* name;
    std::vector<ScriptStep> afterPoll;
    std::vector<S> wanted;  // the statuses of the upload
  } rows[] = {
      {"answered after the stream",
       {{"TRYFILEMOD", Line("200 granted")}, {"UPDATEFILE", Line("200 send")}, {"ENDFILEMOD", Line("200 ok")}},
       {{ssWriteGranted, 0, 0}, {ssUploaded, 0, 0}}},
      {"refused",
       {{"TRYFILEMOD", Line("200 granted")}, {"UPDATEFILE", Line("403 read-only")}, {"ENDFILEMOD", Line("200 ok")}},
       {{ssWriteGranted, 0, 0}, {ssUploadRefused, 403, 0}}},
      {"closed after the stream",
       {{"TRYFILEMOD", Line("200 granted")}, {"UPDATEFILE", Line("200 send")}},
       {{ssWriteGranted, 0, 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Conversation r(Join({Greeting(), Poll(), row.afterPoll}));
    r.host.upload = "PK-stored-form";
    r.host.commands = {"TRYFILEMOD;UPDATEFILE;ENDFILEMOD;"};
    r.Go();
    EXPECT_TRUE(r.server.ScriptDone());
    std::vector<S> upload;
    // The polls around the upload report statuses of their own, so only the three codes that
    // concern writing are kept for the comparison.
    for (const S& s : r.host.statuses)
      if (s.code == ssWriteGranted || s.code == ssUploaded || s.code == ssUploadRefused) upload.push_back(s);
    EXPECT_EQ(upload, row.wanted);
  }
}

// What a hostile or broken server sends ends the connection with a
// communication error (1226); the file is never told of a transfer that
// did not arrive whole.
TEST(ServerProtocol, HostileRepliesEndTheConnectionAndNothingIsHandedOver) {
  // The second argument of Stream is the byte count announced, whatever really follows: "half"
  // with 100 promises 100 bytes and delivers 4. One byte above kMaxHeldBytes is the smallest count
  // that is too large.
  struct Case {
    const char* name;
    std::string reply;
    int status;
  } cases[] = {
      {"negative byte count", Line("200 f") + Stream("", -16), ssCommunicationError},
      {"byte count above the document cap", Line("200 f") + Stream("", int64_t(kMaxHeldBytes) + 1),
       ssCommunicationError},
      {"2 GB promised", Line("200 f") + Stream("", 0x7FFFFFFF), ssCommunicationError},
      {"stops half-way", Line("200 f") + Stream("half", 100), ssCommunicationError},
      {"an endless line", std::string(kMaxReplyLine + 10, '2'), ssCommunicationError},
      {"closes", "<close>", ssCommunicationError},
      {"silence", "", ssCommunicationError},
  };
  for (const Case& c : cases) {
    Conversation r(Join({Greeting(), {{"CANWRITE", Line("220 w")}, {"CANCONFIG", Line("231 n")},
                             {"GETDOSTATS", Line("234 n")}, {"GETFILE RELOAD", c.reply}}}));
    const auto start = std::chrono::steady_clock::now();
    r.Go();
    const auto took = std::chrono::steady_clock::now() - start;
    const std::vector<int> codes = r.host.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), c.status), codes.end()) << c.name;
    // This holds for the half-way row too, where some bytes did arrive: ssDownloadStart may be
    // reported only once the whole stream is there.
    EXPECT_EQ(std::find(codes.begin(), codes.end(), ssDownloadStart), codes.end()) << c.name;
    EXPECT_TRUE(r.host.delivered.empty()) << c.name;
    // With the default read time-out of 30 s the silent row could not meet this limit; it depends
    // on FastTimings().
    EXPECT_LT(took, std::chrono::seconds(5)) << c.name;
    ASSERT_FALSE(r.host.log.empty()) << c.name;
    // Only the beginning of the line is compared, as the error text after it differs from case to
    // case.
    EXPECT_EQ(r.host.log.back().rfind("TCP Client Communication Error (Communication Loop): ", 0), 0u) << c.name;
  }
}

TEST(ServerProtocol, AServerThatIsNotThereOrSilentAtTheGreetingIsRetried) {
  {
    // No connection comes about, so ssConnected is missing, and each cycle has a single pause of
    // 2000 instead of the two that follow a refused VERSION. Two cycles give two pauses.
    Conversation r(std::vector<ScriptStep>{});
    r.server.refuse = true;
    r.host.cycles = 2;
    r.Go();
    EXPECT_EQ(r.host.Codes(), (std::vector<int>{ssUnexpectedReply, ssDisconnected, ssUnexpectedReply, ssDisconnected}));
    EXPECT_EQ(r.host.pauses, (std::vector<unsigned>{2000, 2000}));
  }
  {
    // The server accepts the connection but never sends its greeting, so the read time-out ends
    // the wait. The log says "Main Loop" here, whereas failures during polling say "Communication
    // Loop".
    Conversation r(std::vector<ScriptStep>{{"", ""}});
    r.Go();
    EXPECT_EQ(r.host.Codes(), (std::vector<int>{ssUnexpectedReply, ssDisconnected}));
    EXPECT_EQ(r.host.log.back().rfind("TCP Client Communication Error (Main Loop): ", 0), 0u);
  }
  {
    // A greeting other than 204 is reported exactly like a missing one, without ssConnected before
    // it.
    Conversation r(std::vector<ScriptStep>{{"", Line("500 busy")}});
    r.Go();
    EXPECT_EQ(r.host.Codes(), (std::vector<int>{ssUnexpectedReply, ssDisconnected}));
  }
}

TEST(ServerProtocol, AThreadToldToEndLeavesASilentServerAtOnce) {
  Conversation r(Join({Greeting(), {{"CANWRITE", ""}}}));
  // With this long time-out, finishing within two seconds shows that the stop flag itself
  // interrupts the wait for a reply.
  TServerTimings slow;  // the read time-out of 30 s
  // The thread holds a reference to r, so it must be joined before r goes out of scope.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    r.host.stopped = true;
  });
  const auto start = std::chrono::steady_clock::now();
  r.Go(slow);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // Told to end: no error is reported and no pause follows.
  EXPECT_EQ(r.host.Codes().back(), ssDisconnected);
  const std::vector<int> codes = r.host.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ssCommunicationError), 0) << ::testing::PrintToString(r.host.log);
}

// Name() is the form to compare servers by: trimmed, in lower case and always with a port. A port
// that is no number or lies outside the valid range (abc, 0, -4, 70000) falls back to 1026.
TEST(ServerProtocol, AServerWithoutAPortAndWithPort1026AreTheSameServer) {
  struct Case {
    const char* server;
    const char* name;
  } cases[] = {
      {"phrases.example", "phrases.example:1026"}, {" phrases.example:1026 ", "phrases.example:1026"},
      {"PHRASES.example", "phrases.example:1026"}, {"phrases.example:abc", "phrases.example:1026"},
      {"phrases.example:0", "phrases.example:1026"}, {"phrases.example:-4", "phrases.example:1026"},
      {"phrases.example:1030", "phrases.example:1030"}, {"10.0.0.7:70000", "10.0.0.7:1026"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseServerAddress(c.server).Name(), c.name) << c.server;
  // Host keeps the spelling the user gave; only Name() is put in lower case.
  EXPECT_EQ(ParseServerAddress("PHRASES.example:1030").Host, "PHRASES.example");
}

// The code counts only if exactly three digits start the line and a blank or the end follows.
// "2040 x" fails at its fourth character and " 204" at its first; everything that fails gives -1.
TEST(ServerProtocol, ReplyCodesAreThreeDigitsAndABlank) {
  const struct {
    const char* line;
    int code;
  } rows[] = {{"204 ready", 204}, {"204", 204}, {"20 x", -1}, {"2040 x", -1}, {"abc", -1}, {"", -1}, {" 204", -1}};
  for (const auto& row : rows) EXPECT_EQ(TServerChannel::ReplyCode(row.line), row.code) << row.line;
}

}  // namespace
}  // namespace qym::testing
