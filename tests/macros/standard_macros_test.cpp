// The value and action macros through the handler registry, with a clock,
// clipboard, environment, shell, windows, layouts, directory and dialogs
// of the tests' own: each row's documented cases, its failures and their
// error numbers; and, through the engine, that outside text handed to the
// shell is never read as macros and that answers are asked once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "support/temp_folder.h"
#include "support/macro_fakes.h"
#include "macros/macro_engine.h"
#include "support/standard_fakes.h"
#include "base/wide_strings.h"

namespace qym::macros {
namespace {

using test::CaseName;
using test::TMacroWorld;

// Runs the value and action macros against a TMacroWorld, whose fakes replace the clock,
// clipboard, environment, shell, windows, layouts, directory and dialogs. In the first part
// world.Run sends one token through the handlers and returns success, result and error number;
// what the macro asked of the outside is then read from the fakes' records. Some tests and the
// last part put a TMacroEngine and a fake host on the same handlers and state, so that the order
// of output, consent and starts shows in the host's log. Answers are queued before the run that
// uses them.
struct RunCase {
  const char16_t* token;
  bool ok;
  const char16_t* result;  // "<none>": the handler left the result alone
  int32_t error = meNone;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the token on a failure;
// without it the struct would be dumped as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << Narrow(c.token); }

class HandlerTable : public testing::TestWithParam<RunCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so remembered answers and clipboard text do not
  // pass from one row to the next.
  TMacroWorld world;
};

TEST_P(HandlerTable, GivesItsResultOrItsError) {
  const RunCase& c = GetParam();
  // The rows of the table rely on these values. The names are in capitals because env upper-cases
  // its text before it looks up the references; the value is put in afterwards and keeps its case,
  // so %temp%\x becomes C:\Temp\X.
  world.environment.variables[u"TEMP"] = u"C:\\Temp";
  world.environment.variables[u"USERNAME"] = u"J\u00f6rg";
  world.clipboard.text = u"clip \u263a";
  // The getlayout row expects 00000407: one 16-bit half of this handle, padded to eight hex
  // digits.
  world.layouts.foreign = 0x04070407;
  world.directory.attributes[u"mail"] = u"j@example.com";
  const TMacroWorld::TRun run = world.Run(c.token);
  EXPECT_EQ(run.ok, c.ok);
  EXPECT_EQ(run.result, c.result) << Narrow(run.result);
  EXPECT_EQ(run.error, c.error);
}

const RunCase kRunCases[] = {
    // Text functions.
    {u"length abc ", true, u"4"},
    {u"length", true, u"0"},
    {u"substr abcdef -from 3 -count 2", true, u"cd"},
    {u"substr abcdef -count 2 -from 3", true, u"cd"},
    {u"substr abcdef -from 5", true, u"ef "},
    {u"substr abcdef -from x -count 2", true, u"ab"},
    {u"substr abcdef -from 0 -count 2", true, u"ab"},
    {u"substr abcdef -from 9", true, u""},
    {u"substr abcdef -count -1", true, u""},
    {u"trim  a b ", true, u"a b"},
    {u"trimleft  a b ", true, u"a b "},
    {u"trimright  a b ", true, u" a b"},
    {u"replace banana -oldtext a -newtext o", true, u"bonono"},
    {u"replace banana -newtext o -oldtext an", true, u"booa"},
    {u"replace banana -oldtext  -newtext o", true, u"banana"},
    {u"pos banana -substr na", true, u"3"},
    {u"pos banana -substr xy", true, u"0"},
    {u"pos banana", true, u"0"},
    {u"pos banana -substr ", true, u"0"},
    {u"lowercase \u00c9LAN Stra\u00dfe", true, u"\u00e9lan stra\u00dfe"},
    {u"uppercase \u00e9lan", true, u"\u00c9LAN"},
    {u"uppercasefirst \u00e9lan", true, u"\u00c9lan"},
    {u"lowercasefirst ABC", true, u"aBC"},
    {u"uppercasefirst", true, u""},
    {u"cond -if A == a -then 1 -else 2", true, u"2"},
    {u"cond -if a == a -then 1 -else 2", true, u"1"},
    {u"cond -if x == y -then 1", true, u""},
    // Numbers.
    {u"rnd 1", true, u"0"},
    {u"rnd 0", true, u"0"},
    {u"rnd -5", true, u"0"},
    {u"asc 65", true, u"A"},
    {u"asc 321", true, u"A"},
    {u"asc 128", true, u"\u20ac"},  // in the ANSI code page 1252
    {u"asc -191", true, u"A"},
    {u"asc", false, u"<none>", meEmptyParams},
    {u"asc x", false, u"<none>", meNotANumber},
    {u"calc 6*7", true, u"42"},
    {u"calc  2*(3+4) ", true, u"14"},
    {u"calc 7/2", true, u"3.5"},
    {u"calc 1/0", false, u""},
    {u"calc 1,2,3+1", false, u""},
    {u"calc 1,2,3", true, u"1,2,3"},  // a lone token is the result as written
    // The environment: the text upper-cased, references expanded.
    {u"env %temp%\\x", true, u"C:\\Temp\\X"},
    {u"env %USERNAME%", true, u"J\u00f6rg"},
    {u"env no reference", true, u"NO REFERENCE"},
    {u"env", false, u"<none>", meEmptyParams},
    // The clipboard.
    {u"clipboard -copy", true, u"{#CTRL -chars c}{#sleep 100}"},
    {u"clipboard -paste", true, u"{#CTRL -chars v}{#sleep 100}"},
    {u"clipboard", true, u"{#CTRL -chars v}{#sleep 100}"},
    {u"insertclipboard", true, u"clip \u263a"},
    // The directory and the keyboard layout.
    {u"adldap mail", true, u"j@example.com"},
    {u"adldap", true, u""},
    {u"adldap nothing", false, u"<none>", meDirectoryFailed},
    {u"getlayout", true, u"00000407"},
    // Actions that fail before they act.
    {u"run", false, u"<none>", meEmptyParams},
    {u"run   ", false, u"<none>", meEmptyParams},
    {u"open", false, u"<none>", meEmptyParams},
    {u"open c:\\no\\such\\file.txt", false, u"<none>", meFileNotFound},
    {u"openfolder", false, u"<none>", meEmptyParams},
    {u"url", false, u"<none>", meEmptyParams},
    {u"focus", false, u"<none>", meEmptyParams},
    {u"sleep", false, u"<none>", meEmptyParams},
    {u"sleep abc", false, u"<none>", meNotANumber},
    {u"textfile c:\\missing.txt", false, u"<none>"},
    // Dates with the clock at Tuesday, 5 March 2024, 14:07:09.045.
    {u"datetime -f dd.mm.yyyy -s 1D", true, u"06.03.2024"},
    {u"datetime -s -1M -f mmmm", true, u"February"},
    {u"datetime -d", true, u"65"},
    {u"datetime -w", true, u"10"},
    {u"datetime -f dd -d", true, u"65"},
    {u"datetime -d -w", true, u"65"},
    {u"datetime -w -d", true, u"10"},
    {u"datetime -f yyyy-mm-d", true, u"2024-03-5"},
    {u"datetime", true, u"3/5/2024 2:07:09 PM"},
    {u"datetime -f hh:nn -s 2H", true, u"16:07"},
    {u"datetime -f dd -s xD", true, u"05"},
    {u"datetime -f dd -s 3Q", true, u"05"},
    {u"datetime -f", true, u"3/5/2024 2:07:09 PM"},
    {u"datetime -f \u5e74yyyy", true, u"\u5e742024"},
    {u"date", true, u"3/5/2024"},
    {u"date -f dd/mm/yyyy", true, u"05/03/2024"},
    {u"date -f yyyy -s -2Y", true, u"2022"},
    {u"date -f dd -s 2H", true, u"05"},
    {u"time", true, u"2:07:09 PM"},
    {u"time -f yyyy", true, u"2:07:09 PM"},
};

INSTANTIATE_TEST_SUITE_P(Rows, HandlerTable, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           // GoogleTest needs distinct names, and tokens such as "run" and "run
                           // " differ in blanks alone, so the index goes in too.
                           return CaseName(info.param.token, info.index);
                         });

TEST(StandardMacros, EveryRowOfTheseMacrosHasItsHandler) {
  TMacroWorld world;
  for (int row = 0; row < kMacroCount; ++row) {
    const MacroDataRec& rec = MacroTable(row);
    // A row can be in the table without a handler name; such a row has nothing to register and is
    // skipped.
    if (!rec.Handler) continue;
    // Mail has its own transports.
    EXPECT_EQ(world.handlers.IsAvailable(row), std::string(rec.Handler) != "MacroMail") << rec.Handler;
  }
}

TEST(StandardMacros, TheDateSeparatorFollowsTheSystemOnlyInDatetime) {
  TMacroWorld world;
  // With a point as the separator the two macros differ: datetime treats the slash in a format as
  // a placeholder for it, while date puts the slash out as written.
  world.formats.DateSeparator = u'.';
  EXPECT_EQ(world.Run(u"date -f dd/mm/yyyy").result, u"05/03/2024");
  EXPECT_EQ(world.Run(u"datetime -f dd/mm/yyyy").result, u"05.03.2024");
}

TEST(StandardMacros, RandomNumbersComeFromOneGeneratorSeededOnce) {
  // With the clock standing still, a generator seeded on every call would
  // give the same number each time.
  TMacroWorld world;
  std::set<std::u16string> seen;
  for (int i = 0; i < 20; ++i) {
    // The range is this wide so that 20 honest draws practically do not collide, while a generator
    // seeded anew each time would leave a single value in the set. The limit of 15 keeps the test
    // from failing by chance.
    const TMacroWorld::TRun run = world.Run(u"rnd 1000000000");
    ASSERT_TRUE(run.ok);
    const auto value = ParseWholeNumber(run.result);
    ASSERT_TRUE(value && *value >= 0 && *value < 1000000000) << Narrow(run.result);
    seen.insert(run.result);
  }
  EXPECT_GT(seen.size(), 15u);
  // A range that is no number is 100.
  for (int i = 0; i < 50; ++i) {
    const auto value = ParseWholeNumber(world.Run(u"rnd x").result);
    ASSERT_TRUE(value && *value >= 0 && *value < 100);
  }
}

TEST(StandardMacros, EnvironmentValuesOfAnyLengthComeWhole) {
  TMacroWorld world;
  const std::u16string longValue(5000, u'\u00e4');
  world.environment.variables[u"LONG"] = longValue;
  // The brackets show that the value arrives complete at both ends, and the small letters in the
  // reference still find LONG, since the text is upper-cased first.
  EXPECT_EQ(world.Run(u"env <%long%>").result, u"<" + longValue + u">");
  // A failing expansion has to be reported with its own number and not passed off as an empty
  // value.
  world.environment.fails = true;
  const TMacroWorld::TRun failed = world.Run(u"env %LONG%");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, meEnvFailed);
}

TEST(StandardMacros, SetClipboardPutsUnicodeText) {
  TMacroWorld world;
  EXPECT_TRUE(world.Run(u"setclipboard \u00c4rger \u263a").ok);
  // The face has no place in code page 1252, so it would be lost if the text passed through the
  // ANSI form.
  EXPECT_EQ(world.clipboard.text, u"\u00c4rger \u263a");
}

TEST(StandardMacros, TextFileGivesItsLinesEachWithALineBreak) {
  testing_support::TempFolder folder;
  // Binary mode keeps the mixed line ends as written. The literal is split after the byte order
  // mark because the e of eins would otherwise be read as another hex digit. The stream is a
  // temporary, so the file is closed before the macro reads it.
  std::ofstream(folder.Native() / "lines.txt", std::ios::binary) << "\xEF\xBB\xBF" "eins\r\nzwei\n\xC3\xA4";
  TMacroWorld world;
  const TMacroWorld::TRun run = world.Run(u"textfile " + folder.File(u"lines.txt"));
  EXPECT_TRUE(run.ok);
  // The byte order mark is gone, the bare line feed has become a full line break, and the last
  // line gets one although the file has none there.
  EXPECT_EQ(run.result, u"eins\r\nzwei\r\n\u00e4\r\n");
}

// Unquoted text runs up to the next quote, so "notepad.exe c:\a.txt" stays one part, while a
// quoted path after the program makes a second. A backslash before a quote makes it part of the
// text, an unclosed quote reaches to the end, and parts after the third are dropped.
TEST(StandardMacros, RunSplitsProgramParametersAndFolder) {
  const struct {
    const char16_t* text;
    std::vector<std::u16string> parts;
  } cases[] = {
      {u"\"C:\\Program Files\\App\\app.exe\" \"-a b\" \"C:\\Work\"", {u"C:\\Program Files\\App\\app.exe", u"-a b", u"C:\\Work"}},
      {u"notepad.exe c:\\a.txt", {u"notepad.exe c:\\a.txt"}},
      {u"notepad.exe \"c:\\a b.txt\"", {u"notepad.exe", u"c:\\a b.txt"}},
      {u"  app \"say \\\"hi\\\"\" dir", {u"app", u"say \"hi\"", u"dir"}},
      {u"\"unclosed quote", {u"unclosed quote"}},
      {u"\"a\" \"b\" \"c\" \"d\"", {u"a", u"b", u"c"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitRunText(c.text), c.parts) << Narrow(c.text);

  TMacroWorld world;
  world.shell.code = 0;
  EXPECT_TRUE(world.Run(u"run \"C:\\Program Files\\App\\app.exe\" \"-a b\" \"C:\\Work\"").ok);
  ASSERT_EQ(world.shell.requests.size(), 1u);
  // The program goes to the shell in quotes again, as its path may hold blanks, while parameters
  // and folder go without theirs.
  EXPECT_EQ(world.shell.requests[0],
            (TShellRequest{u"\"C:\\Program Files\\App\\app.exe\"", u"-a b", u"C:\\Work", u"", true}));
}

// Whatever a phrase would start outside the program is asked first,
// exactly as it would start; refused, nothing starts and the output stops
// there without an error box.
TEST(StandardMacros, EveryStartIsAskedFirstExactlyAsItWouldStart) {
  // The open macro checks that its file exists before it asks, so this case needs a real file.
  testing_support::TempFolder folder;
  std::ofstream(folder.Native() / "doc.txt") << "x";
  const std::u16string doc = folder.File(u"doc.txt");
  // Gives a preset answer and keeps each request, so that what was asked can be compared with what
  // was started.
  struct TConsent final : IStartConsent {
    bool answer = false;
    std::vector<TStartRequest> asked;
    bool MayStart(const TStartRequest& request) override {
      asked.push_back(request);
      return answer;
    }
  };
  const struct {
    std::u16string macro;
    int row;
    std::u16string file, parameters, directory;
  } cases[] = {
      {u"{#run \"C:\\App\\app.exe\" \"-a b\" \"C:\\Work\"}", mrRun, u"\"C:\\App\\app.exe\"", u"-a b", u"C:\\Work"},
      {u"{#open " + doc + u"}", mrOpen, doc, u"", u""},
      {u"{#openfolder c:\\a b}", mrOpenFolder, u"explorer.exe", u"c:\\a b", u""},
      {u"{#url http://example.com/?a=b}", mrUrl, u"http://example.com/?a=b", u"", u""},
  };
  for (const auto& c : cases) {
    for (bool answer : {false, true}) {
      SCOPED_TRACE(Narrow(c.macro) + (answer ? " allowed" : " refused"));
      // World and host are new for each answer, so the counts below start from zero.
      TMacroWorld world;
      world.shell.code = 0;
      TConsent consent;
      consent.answer = answer;
      test::TFakeHost host(world.state);
      TMacroHost roles = host.Roles();
      // The engine gets a pointer to the consent object, which is declared before the engine and
      // so outlives it.
      roles.Consent = &consent;
      TMacroEngine engine(roles, world.handlers, world.state);
      std::u16string result;
      // The letters around the macro show how far the phrase got: "b" is pasted when the start is
      // allowed and is missing when it is refused.
      engine.ExecuteMacroText(0, u"a" + c.macro + u"b", omClipboard, nullptr, {}, false, false, {}, {}, false, result);
      // Asked once whatever the answer, and before the shell has been called: on a refusal its
      // list of requests stays empty.
      ASSERT_EQ(consent.asked.size(), 1u);
      EXPECT_EQ(consent.asked[0].Row, c.row);
      EXPECT_EQ(consent.asked[0].File, c.file);
      EXPECT_EQ(consent.asked[0].Parameters, c.parameters);
      EXPECT_EQ(consent.asked[0].Directory, c.directory);
      EXPECT_EQ(world.shell.requests.size(), answer ? 1u : 0u);
      const auto& log = host.log;
      EXPECT_EQ(std::count(log.begin(), log.end(), "paste:b"), answer ? 1 : 0) << "the rest of the phrase";
      EXPECT_EQ(std::count(log.begin(), log.end(), "cancel"), answer ? 0 : 1);
      // A refusal is the user's own decision, so no message follows it.
      EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("dialog"); }));
    }
  }
}

// The key that ended the autotext is the user's: a refused start stops the
// phrase, and that key still reaches the target, behind what was output,
// wherever the start stood in the phrase.
TEST(StandardMacros, ARefusedStartKeepsTheKeyThatEndedTheAutotext) {
  struct TRefusal final : IStartConsent {
    bool MayStart(const TStartRequest&) override { return false; }
  } refusal;
  // The start stands once at the end and once in the middle, because the engine handles the typed
  // key differently when text follows the action.
  for (const std::u16string phrase : {u"by the way{#run app.exe}", u"by the way{#run app.exe} and more"}) {
    for (const TOutputMode mode : {omClipboard, omKeyByKey}) {
      SCOPED_TRACE(Narrow(phrase) + (mode == omClipboard ? " by clipboard" : " by keys"));
      TMacroWorld world;
      world.shell.code = 0;
      test::TFakeHost host(world.state);
      TMacroHost roles = host.Roles();
      roles.Consent = &refusal;
      TMacroEngine engine(roles, world.handlers, world.state);
      std::u16string result;
      // The blank passed here is the key that ended the autotext.
      engine.ExecuteMacroText(0, phrase, mode, nullptr, {}, false, false, u" ", {}, false, result);
      EXPECT_TRUE(world.shell.requests.empty());
      std::string output;
      for (const std::string& line : host.log)
        if (line.starts_with("paste:") || line.starts_with("type:")) output += line.substr(line.find(':') + 1);
      // The pieces are joined first, so it does not matter whether the blank went out alone or
      // together with the text. The words after the refused start are missing.
      EXPECT_EQ(output, "by the way ");
    }
  }
}

TEST(StandardMacros, ShellFailuresBecomeTheirErrorNumbers) {
  const std::pair<int, int32_t> codes[] = {{2, meFileNotFound}, {3, mePathNotFound},  {11, meBadFormat},
                                           {5, meAccessDenied}, {27, meNoAssociation}, {31, meNoAssociation},
                                           {8, meShellFailed}};
  for (const auto& [code, error] : codes) {
    TMacroWorld world;
    world.shell.code = code;
    // The three macros share the mapping from shell code to error number, so each code is tried
    // with each of them.
    for (const char16_t* token : {u"run app.exe", u"url http://example.com", u"openfolder c:\\"}) {
      const TMacroWorld::TRun run = world.Run(token);
      EXPECT_FALSE(run.ok) << Narrow(token);
      EXPECT_EQ(run.error, error) << Narrow(token) << " code " << code;
    }
  }
}

TEST(StandardMacros, UrlOpenFolderAndOpenAskTheShellAsTheyShould) {
  testing_support::TempFolder folder;
  std::ofstream(folder.Native() / "doc.txt") << "x";
  const std::u16string name = folder.File(u"doc.txt");
  TMacroWorld world;
  // The address is handed over whole: unlike run, url does not split its text at blanks or quotes.
  EXPECT_TRUE(world.Run(u"url http://example.com/?a=b c").ok);
  EXPECT_TRUE(world.Run(u"openfolder c:\\a b").ok);
  // The blanks around the name are trimmed before the file is looked for; otherwise the existing
  // file would not be found.
  EXPECT_TRUE(world.Run(u"open  " + name + u" ").ok);
  ASSERT_EQ(world.shell.requests.size(), 3u);
  EXPECT_EQ(world.shell.requests[0], (TShellRequest{u"http://example.com/?a=b c", u"", u"", u"open", false}));
  // The folder is a parameter of explorer.exe and goes without quotes, even with a blank in it.
  EXPECT_EQ(world.shell.requests[1], (TShellRequest{u"explorer.exe", u"c:\\a b", u"", u"open", false}));
  EXPECT_EQ(world.shell.requests[2], (TShellRequest{name, u"", u"", u"", true}));
}

// A pattern without a leading star may still match at the end of a title, as Notepad does, with
// case and trailing blanks ignored, but not in its middle. The pieces between stars must occur in
// order, so a*d*c fails on a-b-c-d. An empty title matches nothing, not even a lone star.
TEST(StandardMacros, FocusMatchesTitlesAndWaits) {
  const struct {
    const char16_t* title;
    const char16_t* pattern;
    bool match;
  } cases[] = {
      {u"Unbenannt - Notepad", u"*Notepad", true},
      {u"Unbenannt - Notepad", u"Notepad", true},
      {u"Unbenannt - Notepad", u"notepad", true},
      {u"Unbenannt - Notepad  ", u"notepad", true},
      {u"Notepad - x", u"Notepad", false},
      {u"Calculator", u"calc*", true},
      {u"My calculator", u"calc*", false},
      {u"a-b-c-d", u"a*c*d", true},
      {u"a-b-c-d", u"a*d*c", false},
      {u"anything", u"*", true},
      {u"\u0417\u0430\u043c\u0435\u0442\u043a\u0438 - \u0411\u043b\u043e\u043a\u043d\u043e\u0442", u"*\u0431\u043b\u043e\u043a\u043d\u043e\u0442", true},
      {u"", u"*", false},
      {u"zzz", u"zzzz", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchFocusPattern(c.title, c.pattern), c.match) << Narrow(c.title) << " / " << Narrow(c.pattern);

  TMacroWorld world;
  // Two titles fit the pattern, and the first of them in window order is the one brought to the
  // front.
  world.windows.windows = {{1, u""}, {2, u"Editor"}, {3, u"Unbenannt - Notepad"}, {4, u"Other - Notepad"}};
  EXPECT_TRUE(world.Run(u"focus *Notepad").ok);
  EXPECT_EQ(world.windows.activated, std::vector<WindowHandle>{3});
  // The handle is remembered, so later steps can ask which window the phrase chose.
  EXPECT_EQ(world.macros.FocusWindow(), 3u);
  EXPECT_EQ(world.waiter.waits, std::vector<int>{kFocusWaitMs});
  const TMacroWorld::TRun missing = world.Run(u"focus zzz");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, meNoWindow);
  // The second entry comes from the failed search: focus waits once even when no window is found.
  EXPECT_EQ(world.waiter.waits, (std::vector<int>{kFocusWaitMs, kFocusWaitMs}));
}

TEST(StandardMacros, SleepWaitsUpToTenSeconds) {
  TMacroWorld world;
  for (const char16_t* token : {u"sleep 250", u"sleep 20000", u"sleep -5", u"sleep 0"}) EXPECT_TRUE(world.Run(token).ok);
  // Zero and negative times succeed without a wait, and 20000 is cut to the limit, so four calls
  // leave two waits.
  EXPECT_EQ(world.waiter.waits, (std::vector<int>{250, kMaxSleepMs}));
}

TEST(StandardMacros, KeyboardLayoutMacrosReachTheLayouts) {
  TMacroWorld world;
  EXPECT_TRUE(world.Run(u"setlayout  00000407 ").ok);
  // An old result makes it visible that convertlayout clears it: the text is typed by the layouts,
  // and anything left here would be put out a second time.
  world.state.MacroResult = u"old";
  EXPECT_TRUE(world.handlers.RunMacroHandler(u"convertlayout -text y\u00e4 -layout 00000407", world.state));
  EXPECT_EQ(world.state.MacroResult, u"");
  EXPECT_EQ(world.layouts.log, (std::vector<std::u16string>{u"switch:00000407", u"type:y\u00e4@00000407"}));
}

TEST(StandardMacros, ADirectoryThatFailsIsError1165) {
  TMacroWorld world;
  // The fake throws, and the handler has to turn that into a plain failure, since an exception
  // would end the whole output.
  world.directory.throws = true;
  const TMacroWorld::TRun run = world.Run(u"adldap mail");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.error, meDirectoryFailed);
}

// ---------------------------------------------------------------- input

TEST(InputMacro, AsksWithTheHeadAndRemembersTheAnswer) {
  TMacroWorld world;
  world.dialogs.Answer(u"Bob \u263a");
  EXPECT_EQ(world.Run(u"input Customer").result, u"Bob \u263a");
  // Heads are compared without regard to case, so this run takes the remembered answer and opens
  // no second window.
  EXPECT_EQ(world.Run(u"input CUSTOMER").result, u"Bob \u263a");
  ASSERT_EQ(world.dialogs.inputs.size(), 1u);
  EXPECT_EQ(world.dialogs.inputs[0].Caption, u"Customer");
  EXPECT_FALSE(world.dialogs.inputs[0].SingleLine);
  EXPECT_EQ(world.state.InputAnswers.size(), 1u);
  // The next output forgets it.
  world.state.ResetMacroState();
  world.dialogs.Answer(u"Ann");
  EXPECT_EQ(world.Run(u"input Customer").result, u"Ann");
}

TEST(InputMacro, HeadsDifferingOutsideAsciiAreNotTheSame) {
  // Heads are compared as UTF-16: two heads of characters no 8-bit code
  // page holds do not share an answer.
  TMacroWorld world;
  world.dialogs.Answer(u"first");
  world.dialogs.Answer(u"second");
  EXPECT_EQ(world.Run(u"input \u0418\u043c\u044f").result, u"first");
  EXPECT_EQ(world.Run(u"input \u540d\u524d").result, u"second");
  // The first answer is still found after the second was stored, and no third window opens.
  EXPECT_EQ(world.Run(u"input \u0418\u043c\u044f").result, u"first");
  EXPECT_EQ(world.dialogs.inputs.size(), 2u);
}

TEST(InputMacro, OptionsDefaultCaptionAndEmptyAnswers) {
  TMacroWorld world;
  // Answers are used up in the order they are queued, one for each window that opens.
  world.dialogs.Answer(u"");
  world.dialogs.Answer(u"x");
  world.dialogs.Answer(u"once");
  // The user emptied the field: the result is that empty text, and the default does not take its
  // place.
  EXPECT_EQ(world.Run(u"input -head Note -def none -single").result, u"");
  EXPECT_EQ(world.dialogs.inputs[0].Caption, u"Note");
  EXPECT_EQ(world.dialogs.inputs[0].Default, u"none");
  EXPECT_TRUE(world.dialogs.inputs[0].SingleLine);
  // An empty answer is asked again.
  EXPECT_EQ(world.Run(u"input -head Note").result, u"x");
  // Without a head: the default caption; the empty head is remembered.
  EXPECT_EQ(world.Run(u"input").result, u"once");
  // Both runs have the same empty head, so the second one finds the first one's answer.
  EXPECT_EQ(world.Run(u"input").result, u"once");
  ASSERT_EQ(world.dialogs.inputs.size(), 3u);
  EXPECT_EQ(world.dialogs.inputs[2].Caption, u"text 1218");
  // An option word inside a value splits it.
  world.dialogs.Answer(u"y");
  world.Run(u"input -head my-default -def x");
  EXPECT_EQ(world.dialogs.inputs.back().Caption, u"my");
  // As in the option scan, the character after the word is taken for its separator, so the "a" of
  // "ault" is lost.
  EXPECT_EQ(world.dialogs.inputs.back().Default, u"ult");
}

// The window shows its question: the head, or without one the words the
// phrase put out on the line that leads to it.
TEST(InputMacro, TheQuestionIsTheHeadOrTheLineThePhraseLeadsToItWith) {
  TMacroWorld world;
  for (int i = 0; i < 3; ++i) world.dialogs.Answer(u"x");
  // The line break drops the greeting, and the two notes join into one line, whose trailing blank
  // is trimmed for the prompt.
  world.state.NoteOutputText(u"Dear all,\r\nMeeting on 5/3/2024 9:30:00 AM, ");
  world.state.NoteOutputText(u"topic: ");
  world.Run(u"input");
  world.Run(u"input -head Customer");
  // Besides clearing the line, the reset drops the answer stored for the empty head; without that
  // the third input would not open a window.
  world.state.ResetMacroState();
  world.Run(u"input");
  ASSERT_EQ(world.dialogs.inputs.size(), 3u);
  EXPECT_EQ(world.dialogs.inputs[0].Prompt, u"Meeting on 5/3/2024 9:30:00 AM, topic:");
  EXPECT_EQ(world.dialogs.inputs[0].Caption, u"text 1218");
  EXPECT_EQ(world.dialogs.inputs[1].Prompt, u"Customer");
  // At the start of an output nothing leads to it.
  EXPECT_EQ(world.dialogs.inputs[2].Prompt, u"");
}

TEST(MacroState, TheOutputLineKeepsTheEndOfTheLastLine) {
  TMacroState state;
  // The steps build on one another. Both kinds of line break start a new line, and 120 characters
  // are kept: 200 letters and a z leave 119 letters and the z, and one more character pushes out
  // another letter at the front.
  const struct {
    std::u16string text;
    std::u16string line;
  } steps[] = {
      {u"abc", u"abc"},
      {u"def", u"abcdef"},
      {u"x\ry", u"y"},
      {u"line\r\n", u""},
      {std::u16string(200, u'a') + u"z", std::u16string(119, u'a') + u"z"},
      {u"!", std::u16string(118, u'a') + u"z!"},
  };
  for (const auto& step : steps) {
    state.NoteOutputText(step.text);
    EXPECT_EQ(state.OutputLine, step.line);
  }
}

TEST(InputMacro, CancelIsError1163AndTheSavedPlaceFollowsTheCheckBox) {
  TMacroWorld world;
  // The window returns whether it was confirmed, the text, and the place to keep, if there is one.
  // The place counts even when the input is cancelled.
  world.dialogs.inputAnswers.push_back({false, {}, TScreenPoint{40, 50}});
  const TMacroWorld::TRun cancelled = world.Run(u"input Name");
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.error, meUserCancelled);
  // A cancel leaves an empty result, not the untouched one of a call that fails on its parameters.
  EXPECT_EQ(cancelled.result, u"");
  EXPECT_TRUE(world.state.InputAnswers.empty());
  // The place is kept across outputs and offered to the next window.
  world.state.ResetMacroState();
  // Without a place in the answer the stored one is forgotten, although this very window was still
  // offered it.
  world.dialogs.inputAnswers.push_back({true, u"a", std::nullopt});
  world.Run(u"input Name");
  EXPECT_EQ(world.dialogs.inputs.back().SavedPosition, (TScreenPoint{40, 50}));
  EXPECT_EQ(world.state.InputFormLeft, TMacroState::kNoPosition);
  world.dialogs.Answer(u"b");
  world.Run(u"input Other");
  EXPECT_EQ(world.dialogs.inputs.back().SavedPosition, std::nullopt);
}

// ---------------------------------------------------------------- calendar

TEST(CalendarMacro, OpensOnTheShiftedDayAndFormatsTheChoice) {
  TMacroWorld world;
  world.dialogs.dateAnswers.push_back(TDateTimeValue{2024, 3, 12});
  EXPECT_EQ(world.Run(u"calendar -head Due -s 7D -f dd.mm.").result, u"12.03.");
  ASSERT_EQ(world.dialogs.dates.size(), 1u);
  EXPECT_EQ(world.dialogs.dates[0].Caption, u"Due");
  // The clock stands at 5 March, and the shift of 7 days opens the calendar on the 12th.
  EXPECT_EQ(world.dialogs.dates[0].Date, (TDateTimeValue{2024, 3, 12}));
  EXPECT_FALSE(world.dialogs.dates[0].ManualInput);
  // The same head in the same output is not asked again.
  EXPECT_EQ(world.Run(u"calendar -head due -f yyyy").result, u"12.03.");
  EXPECT_EQ(world.dialogs.dates.size(), 1u);
}

TEST(CalendarMacro, DefaultDateManualInputAndOutputOptions) {
  TMacroWorld world;
  const TDateTimeValue chosen{2024, 12, 30};
  // One answer for each of the five calendars below; a calendar that finds none queued counts as
  // cancelled.
  for (int i = 0; i < 5; ++i) world.dialogs.dateAnswers.push_back(chosen);
  EXPECT_EQ(world.Run(u"calendar -def 12/24/2024 -manual").result, u"12/30/2024");
  EXPECT_EQ(world.dialogs.dates[0].Date, (TDateTimeValue{2024, 12, 24}));
  EXPECT_TRUE(world.dialogs.dates[0].ManualInput);
  EXPECT_EQ(world.dialogs.dates[0].Caption, u"text 1339");
  // A default that is no date: today. Without a head every calendar asks.
  EXPECT_EQ(world.Run(u"calendar -def soon -w").result, u"1");
  EXPECT_EQ(world.dialogs.dates[1].Date, (TDateTimeValue{2024, 3, 5}));
  // The last day of a leap year is 366, so the day before it is 365.
  EXPECT_EQ(world.Run(u"calendar -d").result, u"365");
  EXPECT_EQ(world.dialogs.dates.size(), 3u);
  // A shift that is no number: today.
  world.Run(u"calendar -s xD");
  EXPECT_EQ(world.dialogs.dates[3].Date, (TDateTimeValue{2024, 3, 5}));
  // A head equal to the default caption is not remembered.
  world.Run(u"calendar -head text 1339");
  EXPECT_TRUE(world.state.CalendarAnswers.empty());
}

TEST(CalendarMacro, CancelIsError1163) {
  TMacroWorld world;
  // With no answer queued the fake dialog returns as if cancelled.
  const TMacroWorld::TRun run = world.Run(u"calendar -head Due");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.error, meUserCancelled);
  EXPECT_TRUE(world.state.CalendarAnswers.empty());
}

// ---------------------------------------------------------------- engine

class StandardMacrosInEngine : public testing::Test {
 protected:
  // Host and engine need each other: the engine is built from the host's roles, and the host can
  // be given its pointer once both exist.
  StandardMacrosInEngine() { host.engine = &engine; }

  std::vector<std::string> Output(const std::u16string& text, TOutputMode mode = omKeyByKey,
                                  const std::u16string& ending = {}) {
    std::u16string result;
    engine.ExecuteMacroText(0, text, mode, nullptr, {}, false, false, ending, {}, false, result);
    // The outputs are those of the whole log, so a test that runs several phrases has to clear the
    // log in between.
    return host.Outputs();
  }

  // Members are built in this order, and each needs the ones above it: the host uses the world's
  // state, the engine uses both.
  TMacroWorld world;
  test::TFakeHost host{world.state};
  TMacroEngine engine{host.Roles(), world.handlers, world.state};
};

TEST_F(StandardMacrosInEngine, CalcAndDatesAreOutput) {
  EXPECT_EQ(Output(u"{#calc 6*7}"), std::vector<std::string>{"type:42"});
  host.log.clear();
  // Inner tokens run first, and their results become parameters: Mar turns into MAR, and the
  // trimmed ab has length 2. Plain text behind a macro goes out with its result, hence the blank
  // after MAR.
  EXPECT_EQ(Output(u"{#uppercase {#date -f mmm}} {#length {#trim  ab }}"),
            (std::vector<std::string>{"type:MAR ", "type:2"}));
}

TEST_F(StandardMacrosInEngine, OutsideTextHandedToTheShellIsNeverReadAsMacros) {
  // With this off, the failed open does not end the phrase, and the last macro still puts out its
  // text.
  host.confirmFailedActions = false;
  world.clipboard.text = u"{#sleep 5000}x\\\\\\}";
  world.dialogs.Answer(u"{#url http://evil}");
  Output(u"{#run notepad.exe \"{#insertclipboard}\"}{#open {#input File}}{#insertclipboard}");
  ASSERT_FALSE(world.shell.requests.empty());
  // The clipboard text arrives unchanged, backslashes included, although it went through the
  // engine inside another token.
  EXPECT_EQ(world.shell.requests[0].Parameters, u"{#sleep 5000}x\\\\\\}");
  // The answer names no file: the open macro fails on it, and nothing of
  // it ran.
  EXPECT_EQ(world.shell.requests.size(), 1u);
  // A wait here would mean that the sleep inside the clipboard text had been run.
  EXPECT_TRUE(world.waiter.waits.empty());
  // Typed as it stands.
  EXPECT_EQ(host.Outputs(), std::vector<std::string>{"type:{#sleep 5000}x\\\\\\}"});
}

// The key that ended the autotext stays with the window it was typed in:
// when a phrase ends with a program it starts or a window it brings to the
// front, the key goes out first, and the target takes it before the
// action; with more of the phrase after the action, it keeps its place at
// the end.
TEST_F(StandardMacrosInEngine, TheEndingGoesOutBeforeAnActionThatEndsThePhrase) {
  world.windows.windows = {{5, u"Untitled - Notepad"}};
  // Starts and window switches are written into the same log as the output, which is what makes
  // their order comparable.
  world.shell.onExecute = [&] { host.Record("start"); };
  world.windows.onActivate = [&] { host.Record("switch"); };
  // The ending goes ahead of an action only when nothing follows that action. Of two starts the
  // second has it in front, and a calc at the end takes it behind its 2. A pasted carriage return
  // goes out as a full line break, and with no ending there is nothing to wait for, so "taken" is
  // missing.
  const struct {
    const char16_t* text;
    TOutputMode mode;
    const char16_t* ending;
    std::vector<std::string> done;
  } cases[] = {
      {u"a{#run app.exe}", omKeyByKey, u" ", {"type:a", "type: ", "taken", "start"}},
      {u"a{#run app.exe}", omClipboard, u"\r", {"paste:a", "paste:\r\n", "taken", "start"}},
      {u"a{#url http://example.com}", omKeyByKey, u".", {"type:a", "type:.", "taken", "start"}},
      {u"a{#openfolder c:\\}", omKeyByKey, u"\t", {"type:a", "type:\t", "taken", "start"}},
      {u"a{#focus Notepad}", omKeyByKey, u" ", {"type:a", "type: ", "taken", "switch"}},
      {u"a{#run app.exe}b", omKeyByKey, u" ", {"type:a", "start", "type:b "}},
      {u"a{#run app.exe}{#calc 1+1}", omKeyByKey, u" ", {"type:a", "start", "type:2 "}},
      {u"a{#run app.exe}{#run b.exe}", omKeyByKey, u" ", {"type:a", "start", "type: ", "taken", "start"}},
      {u"a{#run app.exe}", omKeyByKey, u"", {"type:a", "start"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.text) + " ending \"" + Narrow(c.ending) + "\"");
    host.log.clear();
    Output(c.text, c.mode, c.ending);
    std::vector<std::string> done;
    // The log is reduced to the output and the three events, so that other calls on the host do
    // not affect the comparison.
    for (const std::string& line : host.log)
      if (line.starts_with("type:") || line.starts_with("paste:") || line == "taken" || line == "start" ||
          line == "switch")
        done.push_back(line);
    EXPECT_EQ(done, c.done);
  }
}

TEST_F(StandardMacrosInEngine, OneAnswerServesEveryUseOfItsHead) {
  world.dialogs.Answer(u"Bob");
  EXPECT_EQ(Output(u"Dear {#input Name}, {#uppercase {#input name}}!"),
            (std::vector<std::string>{"type:Dear ", "type:Bob, ", "type:BOB!"}));
  EXPECT_EQ(world.dialogs.inputs.size(), 1u);
}

TEST_F(StandardMacrosInEngine, CancellingTheInputStopsTheOutput) {
  world.dialogs.Cancel();
  // The text before the input went out before the window opened and is not taken back; the rest is
  // dropped.
  EXPECT_EQ(Output(u"before {#input Name} after"), std::vector<std::string>{"type:before "});
  EXPECT_TRUE(host.cancel);
}

}  // namespace
}  // namespace qym::macros
