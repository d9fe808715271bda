// Phrases with macros keep what the user types: the program itself
// (quillorymatic.exe with its own default settings) expands phrases whose
// macros give values, dates, calculations, nested phrases, keys and loops,
// and phrases that ask in a window, while real X keyboard events type into
// Wine's notepad right behind the autotext. Every key the user types
// reaches the window it was typed for once, in order: the keys typed while
// the phrase is output follow it, the keys typed into the question window
// stay there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "notepad_program.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;
// How long xdotool may take to type the long text at most.
constexpr DWORD kTypingBound = 600000;

std::u16string Today(const wchar_t* picture, int shiftDays = 0) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER t{{file.dwLowDateTime, file.dwHighDateTime}};
  t.QuadPart += static_cast<ULONGLONG>(static_cast<LONGLONG>(shiftDays) * 24 * 3600 * 10000000LL);
  file = {t.LowPart, t.HighPart};
  SYSTEMTIME day;
  FileTimeToSystemTime(&file, &day);
  wchar_t text[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &day, picture, text, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// The program on a phrase file, with notepad in front.
class MacroPhrasesInNotepad : public ProgramWithNotepad {
 protected:
  // Notepad emptied and in front with the X keyboard focus.
  bool Fresh() {
    // A loaded machine may keep notepad from answering for a while.
    const auto empty = [&] {
      if (notepad_->Contents().empty()) return true;
      notepad_->SetText(u"");
      return false;
    };
    if (!PumpUntil(empty, kWait)) return false;
    if (!notepad_->Activate()) return false;
    if (XFocusName().find("Notepad") == std::string::npos && !GiveXFocus(notepad_->Window())) return false;
    // Ctrl pressed and released in notepad: Wine keeps for each thread the
    // keys its key messages left down, and notepad's thread may still have
    // Ctrl down from the last run's Ctrl+Enter (its letters would then be
    // shortcuts: "g" opened "Go To Line"); the thread's own press and
    // release bring it up to date.
    return RunXdotool(L"key ctrl");
  }
};

// A word typed straight after the autotext's trigger follows the whole
// phrase, whatever its macros do.
TEST_F(MacroPhrasesInNotepad, KeysTypedRightBehindTheTriggerFollowThePhrase) {
  struct Case {
    const char16_t* autotext;
    const char16_t* text;
    std::u16string shown;
  };
  const std::vector<Case> cases = {
      {u"qdt", u"Today is {#date -f yyyy-mm-dd}.", u"Today is " + Today(L"yyyy-MM-dd") + u"."},
      {u"qca", u"six times seven is {#calc 6*7}", u"six times seven is 42"},
      {u"quc", u"{#uppercase shout} {#substr abcdef -from 2 -count 3}", u"SHOUT bcd"},
      {u"qnp", u"<{#insert qca}>", u"<six times seven is 42>"},
      {u"qtb", u"a{#TAB}b{#ENTER}c", u"a\tb\r\nc"},
      {u"qlp", u"{#loop ab -count 3}!", u"ababab!"},
      // Longer than the hook holds keys for a program that seems gone.
      {u"qsl", u"wait{#sleep 3000}ed", u"waited"},
  };
  std::vector<HarnessPhrase> phrases;
  for (const Case& c : cases) phrases.push_back({c.autotext, c.text});
  Start(phrases);
  if (IsSkipped() || HasFatalFailure()) return;
  for (const Case& c : cases) {
    ASSERT_TRUE(Fresh()) << notepad_->Describe();
    const std::u16string autotext = c.autotext;
    ASSERT_TRUE(XType(L"go " + std::wstring(autotext.begin(), autotext.end()) + L" abc def", 1));
    const std::u16string expected = u"go " + c.shown + u" abc def";
    EXPECT_TRUE(notepad_->WaitWhileChanging(expected, 5000))
        << ShownText(c.text) << ": " << TextDifference(notepad_->Contents(), expected);
    WaitForUnixTools(kWait);
  }
}

// The date and time "{#datetime}" gives at each second from `from` to
// `to`: the system's short date and long time.
std::vector<std::u16string> DateTimesBetween(const SYSTEMTIME& from, const SYSTEMTIME& to) {
  std::vector<std::u16string> out;
  FILETIME a, b;
  SystemTimeToFileTime(&from, &a);
  SystemTimeToFileTime(&to, &b);
  ULARGE_INTEGER t{{a.dwLowDateTime, a.dwHighDateTime}}, end{{b.dwLowDateTime, b.dwHighDateTime}};
  t.QuadPart -= t.QuadPart % 10000000;
  for (; t.QuadPart <= end.QuadPart; t.QuadPart += 10000000) {
    const FILETIME f{t.LowPart, t.HighPart};
    SYSTEMTIME when;
    FileTimeToSystemTime(&f, &when);
    wchar_t date[64], time[64];
    GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, date, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &when, nullptr, time, 64);
    std::wstring text = date;
    if (when.wHour || when.wMinute || when.wSecond) text += std::wstring(L" ") + time;
    out.emplace_back(text.begin(), text.end());
  }
  return out;
}

// A phrase that asks in the middle, typed with a word straight after its
// autotext: the part before the question is whole in notepad, the answer
// goes into the window and nowhere else, and the word follows whatever
// the phrase made of it. Cancelled, the phrase stops where it asked.
struct Question {
  const char* name;
  const char16_t* input;    // the question's macro
  const wchar_t* keys;      // what the user presses in its window
  const char16_t* answer;   // what the phrase then gives from it on
  // Then Ctrl+Enter, with Ctrl held until the phrase is out.
  bool ctrlHeld = false;
};

// The keys as the system's input, not X's: a key held while the question
// closes stays held for Windows alone. (X's own held key is read again by
// Wine into the window X's focus moves to, which no Windows user meets.)
bool SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> inputs;
  for (const auto& [vk, up] : keys) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = WORD(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs.push_back(in);
  }
  return SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The text of the control that has the keyboard focus in `window`'s thread.
std::wstring FocusedText(HWND window) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &gui) || !gui.hwndFocus) return L"<no focus>";
  return TextOf(gui.hwndFocus);
}
void PrintTo(const Question& q, std::ostream* os) { *os << q.name; }

class AQuestionInThePhrase : public MacroPhrasesInNotepad, public testing::WithParamInterface<Question> {};

TEST_P(AQuestionInThePhrase, KeepsTheWordTypedBehindTheAutotextAfterThePhrase) {
  const Question& q = GetParam();
  Start({{u"xmt", u"Meeting on {#datetime}, topic: " + std::u16string(q.input)}});
  if (IsSkipped() || HasFatalFailure()) return;
  std::set<std::u16string> results;
  for (int run = 1; run <= 10; ++run) {
    ASSERT_TRUE(Fresh()) << notepad_->Describe();
    SYSTEMTIME before;
    GetLocalTime(&before);
    ASSERT_TRUE(XType(L"go xmt word", 1));
    HWND window = nullptr;
    // The question comes once notepad has taken the text before it, which a
    // loaded machine may make take long: given up on only when notepad's
    // text stood still all the while. Wine asks X for the focus of a window
    // activated as it is mapped only now and then; without a window manager
    // the test gives it, as one would.
    bool asking = false;
    for (std::u16string seen; !asking;) {
      asking = PumpUntil(
          [&] {
            window = FindWindowW(L"TInputForm.UnicodeClass", nullptr);
            return window && IsWindowVisible(window) && GetForegroundWindow() == window;
          },
          kWait);
      if (notepad_->Contents() == seen) break;
      seen = notepad_->Contents();
    }
    ASSERT_TRUE(asking && WaitForXFocus(window, kWait))
        << "run " << run << ": the question did not take the keyboard; " << notepad_->Describe() << "; "
        << KeyboardReport() << "\n" << program_->Log();
    // The part of the phrase before the question is whole in notepad when
    // the question opens, and the question shows the words that lead to it.
    std::u16string asked;
    PumpUntil([&] { return (asked = notepad_->Contents()) != u"<no answer>"; }, kWait);
    const std::vector<HWND> labels = VisibleChildren(window, L"TUniLabel");
    const std::wstring question = labels.empty() ? L"<no question>" : TextOf(labels.front());
    ASSERT_TRUE(StartUnixTool(L"xdotool", std::wstring(L"key --delay 40 ") + q.keys));
    if (q.ctrlHeld) {
      // Once the answer is in: X's keys may still be on their way.
      ASSERT_TRUE(PumpUntil([&] { return FocusedText(window) == L"zz"; }, kWait))
          << "run " << run << ": the question holds \"" << Utf8Of(FocusedText(window)) << "\"";
      ASSERT_TRUE(SendKeys({{VK_CONTROL, false}, {VK_RETURN, false}, {VK_RETURN, true}}));
    }
    ASSERT_TRUE(PumpUntil([] { return FindWindowW(L"TInputForm.UnicodeClass", nullptr) == nullptr; }, kWait))
        << "run " << run << ": the question stayed open";
    SYSTEMTIME after;
    GetLocalTime(&after);
    ASSERT_TRUE(WaitForUnixTools(kWait));
    if (XFocusName().find("Notepad") == std::string::npos) {
      ASSERT_TRUE(GiveXFocus(notepad_->Window()));
    }
    std::u16string shown;
    bool same = false;
    for (const std::u16string& when : DateTimesBetween(before, after)) {
      const std::u16string before = u"go Meeting on " + when + u", topic: ";
      shown = before + q.answer + u"word";
      if (asked != before) continue;
      same = notepad_->WaitWhileChanging(shown, 2000);
      const std::u16string leading = before.substr(3, before.size() - 4);  // without "go " and the last blank
      EXPECT_EQ(question, std::wstring(leading.begin(), leading.end())) << "run " << run;
      break;
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(same) << "run " << run << ": when asked: " << ShownText(asked) << "\n"
                      << TextDifference(notepad_->Contents(), shown) << "\n" << program_->Log();
    if (q.ctrlHeld) ASSERT_TRUE(SendKeys({{VK_CONTROL, true}}));
    const std::u16string contents = notepad_->Contents();
    const size_t topic = contents.find(u", topic:");
    results.insert(topic == std::u16string::npos ? contents : contents.substr(topic));
  }
  EXPECT_EQ(results.size(), 1u) << "the runs differ";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AQuestionInThePhrase,
    testing::Values(Question{"OneLineAnsweredWithEnter", u"{#input -single}", L"z z Return", u"zz "},
                    Question{"SeveralLinesAnsweredWithCtrlEnter", u"{#input}", L"z z ctrl+Return", u"zz "},
                    // Ctrl still held while the rest of the phrase goes out
                    // and the word typed before the question follows it.
                    Question{"CtrlHeldAfterCtrlEnter", u"{#input}", L"z z", u"zz ", true},
                    Question{"CancelledWithEscape", u"{#input}", L"z z Escape", u""}),
    [](const testing::TestParamInfo<Question>& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------
// A long text typed fast with many phrases with macros between its words.

struct MacroPhrase {
  const char16_t* autotext;
  const char16_t* text;
  // What it gives; "%d+3" and "%d-2" stand for the day three days ahead
  // ("yyyy-mm-dd") and two days back ("dd.mm.yyyy").
  const char16_t* shown;
};

// Dates with a fixed format and a fixed offset, calculations, case and
// text functions, a nested phrase, the keys Tab and Enter, a loop, and
// macros within macros.
constexpr MacroPhrase kMacroPhrases[] = {
    {u"qda", u"due {#date -f yyyy-mm-dd -s 3D}", u"due %d+3"},
    {u"qdb", u"{#datetime -f dd.mm.yyyy -s -48H} was", u"%d-2 was"},
    {u"qca", u"{#calc 6*7}", u"42"},
    {u"qcb", u"{#calc (12+3)/5} ways", u"3 ways"},
    {u"quc", u"{#uppercase shout}", u"SHOUT"},
    {u"qlc", u"{#lowercase QUIET}", u"quiet"},
    {u"qsb", u"{#substr abcdef -from 2 -count 3}", u"bcd"},
    {u"qrp", u"{#replace grey cat -oldtext grey -newtext black}", u"black cat"},
    {u"qln", u"{#length four}", u"4"},
    {u"qnp", u"[{#insert qca}]", u"[42]"},
    {u"qtb", u"a{#TAB}b", u"a\tb"},
    {u"qen", u"end{#ENTER}next", u"end\r\nnext"},
    {u"qlp", u"{#loop ab -count 3}", u"ababab"},
    {u"qmx", u"{#uppercase {#substr hello -from 1 -count 2}}-{#calc 2+3}", u"HE-5"},
};

constexpr const char* kLongWords[] = {
    "the",  "and",   "we",    "met",    "at",    "noon",   "after", "work",  "then",   "walked", "down",
    "to",   "river", "where", "boats",  "were",  "moored", "along", "old",   "stone",  "wall",   "it",
    "was",  "warm",  "quiet", "day",    "with",  "light",  "wind",  "from",  "west",   "some",   "people",
    "sat",  "on",    "read",  "papers", "or",    "talked", "about", "plans", "letters", "table",  "garden",
};

// The text expected when the typing may have run past midnight: the dates
// of the day before (`before`) or of the day after (`after`), each date as
// the shown text has it. The two differ only in their dates, which keep
// their width.
std::u16string WithDatesOfEitherDay(const std::u16string& shown, const std::u16string& before,
                                    const std::u16string& after) {
  if (before.size() != after.size() || shown.size() != before.size()) return after;
  std::u16string expected = before;
  for (size_t i = 0; i < before.size();) {
    if (before[i] == after[i]) {
      ++i;
      continue;
    }
    // A run of differing units lies within a date: it is wholly the one
    // day's or the other's.
    size_t end = i;
    while (end < before.size() && before[end] != after[end]) ++end;
    if (shown.compare(i, end - i, after, i, end - i) == 0) expected.replace(i, end - i, after, i, end - i);
    i = end;
  }
  return expected;
}

// The script of the long text: the dates still as "%d+3" and "%d-2".
TypingScript MakeLongScript(size_t minChars, int minAutotexts) {
  std::vector<ScriptAutotext> autotexts;
  for (const MacroPhrase& p : kMacroPhrases) autotexts.push_back({p.autotext, p.shown});
  return MakeTypingScript(autotexts, std::vector<const char*>(std::begin(kLongWords), std::end(kLongWords)), minChars,
                          minAutotexts, 20261213, 4);
}

// The expected text with the dates of today.
std::u16string WithDates(std::u16string text) {
  const std::pair<std::u16string, std::u16string> dates[] = {{u"%d+3", Today(L"yyyy-MM-dd", 3)},
                                                               {u"%d-2", Today(L"dd.MM.yyyy", -2)}};
  for (const auto& [mark, date] : dates)
    for (size_t at; (at = text.find(mark)) != std::u16string::npos;) text.replace(at, mark.size(), date);
  return text;
}

// The text is typed three times in one program at the fastest speed, where
// nearly every key waits behind a phrase, and once at each slower one, as
// the long typing without macros does: each run has more than 160 phrases.
struct LongCase {
  const char* name;
  int delayMs;  // between keys
  bool byClipboard;
  int runs;
};
void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

class LongMacroTypingOrder : public testing::TestWithParam<LongCase> {};

TEST_P(LongMacroTypingOrder, TheTextArrivesAsTypedWithEachAutotextReplacedByItsExpandedPhrase) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  const LongCase& c = GetParam();
  std::vector<HarnessPhrase> phrases = {{u"qok", u"OK"}};
  for (const MacroPhrase& p : kMacroPhrases)
    phrases.push_back({p.autotext, (c.byClipboard ? u"{#pasteoptions -method cb}" : u"") + std::u16string(p.text)});
  const TypingScript script = MakeLongScript(2000, 80);
  ASSERT_GE(script.opening.size() + script.typed.size(), 2000u);
  ASSERT_GE(script.autotexts, 80);
  // At full speed the machine is measured first: the program is compared
  // with what the machine delivers at the pace, never with keys the machine
  // itself dropped. The slower paces need no measure unless a run differs.
  MachinePace pace(c.delayMs, NotepadControl(script.opening, script.typed));
  if (c.delayMs < 12 && !pace.Measure())
    GTEST_SKIP() << "this machine loses keys typed even 12 ms apart with no program running:\n" << pace.Account();
  // With its log when asked for (QYM_PROGRAM_LOG=1): a run that fails then
  // shows what the program did meanwhile.
  std::unique_ptr<UserProgram> program;
  const auto start = [&] {
    program = std::make_unique<UserProgram>(phrases, true);
    if (!program->Ready()) {
      ADD_FAILURE() << program->Describe();
      return false;
    }
    if (program->WaitUntilItExpands(L"qok", u"OK")) return true;
    ADD_FAILURE() << "the program never expanded an autotext";
    return false;
  };
  ASSERT_TRUE(start());
  for (int run = 1; run <= c.runs; ++run) {
    Notepad notepad;
    ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
    ASSERT_TRUE(notepad.HideScrollBars()) << notepad.Describe();
    // From now on notepad has the X keyboard focus.
    const std::u16string opening(script.opening.begin(), script.opening.end());
    // On a loaded machine xdotool may start typing long after it was asked
    // to: notepad's text counts as standing still only once it has typed.
    ASSERT_TRUE(XType(script.opening, 12));
    ASSERT_TRUE(WaitForUnixTools(kTypingBound)) << "xdotool did not type the opening";
    ASSERT_TRUE(notepad.WaitWhileChanging(opening, 3000)) << notepad.Describe();
    const std::u16string before = WithDates(script.expected);
    const size_t logMark = program->LogMark();
    const double startMs = NowMs();
    ASSERT_TRUE(XType(script.typed, pace.Ms()));
    ASSERT_TRUE(WaitForUnixTools(kTypingBound)) << "run " << run << ": xdotool did not end its typing";
    // The text is complete once it stood still for long: on a loaded
    // machine the phrases take their time.
    const bool same = notepad.WaitWhileTextOrKeysMove(before, 30000);
    const double seconds = (NowMs() - startMs) / 1000;
    // Past midnight the dates are tomorrow's: those of the phrases typed
    // after it, or all of them.
    const std::u16string expected =
        same ? before : WithDatesOfEitherDay(notepad.Contents(), before, WithDates(script.expected));
    if (notepad.Contents() != expected) {
      const std::string difference = TextDifference(notepad.Contents(), expected);
      // The log's head reaches past the first phrases of the fast typing:
      // the program handles the opening's keys first.
      const std::string log = program->LogSince(logMark, 800);
      // The same keys at the same pace with the program ended: when the
      // machine loses keys too, the run is made again at a pace it delivers.
      program.reset();
      const MachinePace::Judgement judged =
          pace.Judge(std::string("macro_typing_order/") + c.name + " run " + std::to_string(run), difference, log);
      if (judged.verdict == MachinePace::Verdict::Machine) GTEST_SKIP() << judged.message;
      if (judged.verdict == MachinePace::Verdict::Program)
        ADD_FAILURE() << judged.message;
      else
        std::printf("%s", judged.message.c_str());
      ASSERT_TRUE(start());
      if (judged.verdict == MachinePace::Verdict::Slower) --run;
      continue;
    }
    // Nothing waits to come after it: a key typed now shows right behind.
    ASSERT_TRUE(XType(L"~", 1));
    EXPECT_TRUE(notepad.WaitWhileChanging(expected + u"~", 5000))
        << "run " << run << ": " << TextDifference(notepad.Contents(), expected + u"~")
        << "\nthe program's log from the fast typing on:\n" << program->LogSince(logMark);
    std::printf("macro_typing_order/%s run %d: %zu characters with %d autotexts typed at %d ms a key%s, %zu shown, "
                "identical after %.1f s\n",
                c.name, run, script.opening.size() + script.typed.size(), script.autotexts, pace.Ms(),
                pace.Slowed() ? " (the fastest pace this machine delivered whole)" : "", expected.size(), seconds);
    WaitForUnixTools(kWait);
  }
  if (!pace.Account().empty())
    std::printf("macro_typing_order/%s, what the machine delivered:\n%s", c.name, pace.Account().c_str());
}

INSTANTIATE_TEST_SUITE_P(Speeds, LongMacroTypingOrder,
                         testing::Values(LongCase{"Delay1ByKeys", 1, false, 3}, LongCase{"Delay1ByClipboard", 1, true, 3},
                                         LongCase{"Delay12ByKeys", 12, false, 1},
                                         LongCase{"Delay12ByClipboard", 12, true, 1},
                                         LongCase{"Delay40ByKeys", 40, false, 1},
                                         LongCase{"Delay40ByClipboard", 40, true, 1},
                                         LongCase{"Delay120ByKeys", 120, false, 1},
                                         LongCase{"Delay120ByClipboard", 120, true, 1}),
                         [](const testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym::test
