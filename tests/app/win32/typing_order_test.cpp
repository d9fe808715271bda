// Nothing typed is lost, doubled or moved, at any typing speed, with
// expansions in between: the program itself (quillorymatic.exe, its own
// default settings, a phrase file of autotexts whose phrases hold
// characters beyond ASCII and beyond the first plane) while real X keyboard
// events type a text of more than 3,000 characters with more than 100
// autotexts between its words into another program's edit control, at
// full speed (xdotool's shortest delay), at 12 and at 40 ms a key, with the
// phrases typed key by key and pasted through the clipboard. The control
// must end up holding the text as typed with each autotext replaced by its
// phrase, character for character, every run. The full speed is the
// fastest this machine delivers: the same keys are typed first into the
// same kind of target with no program running, and at the next slower
// pace while even that loses keys (MachinePace); the output says which.
//
// These take minutes, not seconds: they run as ctest entries of their own
// (the "Long" suites, tests/CMakeLists.txt), one per speed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

// The phrases: plain and accented Latin, other scripts, typographic signs,
// characters beyond the first plane, a line break.
const std::vector<ScriptAutotext> kAutotexts = {
    {u"btw", u"by the way"},
    {u"asap", u"as soon as possible"},
    {u"qcf", u"caf\u00E9 au lait"},
    {u"qnv", u"na\u00EFve fa\u00E7ade"},
    {u"qeu", u"100 \u20AC"},
    {u"qsm", u"smile \U0001F600 please"},
    {u"qrk", u"rocket \U0001F680 launch"},
    {u"qms", u"clef \U0001D11E and notes"},
    {u"qjp", u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8"},
    {u"qgr", u"Gr\u00FC\u00DFe aus M\u00FCnchen"},
    {u"qdh", u"em \u2014 dash \u2013 en"},
    {u"qqt", u"\u201Cquoted\u201D \u2018text\u2019"},
    {u"qml", u"first line\r\nsecond line"},
    {u"qsig", u"Kind regards, Zo\u00EB \u00C5ngstr\u00F6m"},
    {u"qpi", u"\u03C0 \u2248 3.14159"},
    {u"qru", u"\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440"},
    {u"qel", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
    {u"qpt", u"\U0001F389\U0001F382\U0001F381"},
    {u"qdb", u"\U0001D538\U0001D539\u2102"},
    {u"qlg", u"the quick brown fox jumps over the lazy dog while the band plays on"},
    {u"qk", u"OK"},
    {u"qtm", u"Quillorymatic\u2122"},
};

const std::vector<const char*> kWords = {
    "the",    "and",     "we",      "met",      "at",     "noon",    "after",   "work",   "then",
    "walked", "down",    "to",      "river",    "where",  "boats",   "were",    "moored", "along",
    "old",    "stone",   "wall",    "it",       "was",    "warm",    "quiet",   "day",    "with",
    "light",  "wind",    "from",    "west",     "some",   "people",  "sat",     "on",     "benches",
    "others", "read",    "papers",  "or",       "talked", "about",   "weather", "plans",  "for",
    "summer", "holiday", "letters", "numbers",  "table",  "window",  "garden",  "friend", "music",
};

TypingScript MakeScript(size_t minChars, int minAutotexts) {
  return MakeTypingScript(kAutotexts, kWords, minChars, minAutotexts, 20240607, 3);
}

// The phrase as formatted text: output through the clipboard.
std::u16string AsRtf(const std::u16string& text) {
  std::u16string rtf = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 ";
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      rtf += u"\\par ";
      ++i;
    } else if (c == u'\\' || c == u'{' || c == u'}') {
      rtf += u'\\';
      rtf += c;
    } else if (c >= 0x20 && c < 0x7F) {
      rtf += c;
    } else {
      const std::string n = std::to_string(int(int16_t(c)));
      rtf += u"\\u" + std::u16string(n.begin(), n.end()) + u"?";
    }
  }
  return rtf + u"}";
}

struct OrderCase {
  const char* name;
  int delayMs;  // between keys
  bool byClipboard;
  int runs;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class LongTypingOrder : public ::testing::TestWithParam<OrderCase> {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  }

  // The program on the phrases; false with the reason in the test's output.
  bool StartProgram() {
    std::vector<HarnessPhrase> phrases;
    for (const ScriptAutotext& a : kAutotexts)
      phrases.push_back({a.autotext, a.shown, GetParam().byClipboard ? AsRtf(a.shown) : std::u16string()});
    // With its log when asked for (QYM_PROGRAM_LOG=1): a run that fails then
    // shows what the program did meanwhile.
    program_ = std::make_unique<UserProgram>(phrases, true);
    if (!program_->Ready()) {
      ADD_FAILURE() << program_->Describe();
      return false;
    }
    // One autotext typed into a target of its own until it expands: the
    // program's hook is in place.
    if (program_->WaitUntilItExpands(L"btw", u"by the way")) return true;
    ADD_FAILURE() << "the program never expanded an autotext";
    return false;
  }

  std::unique_ptr<UserProgram> program_;
};

// The opening typed until the target shows it: from then on the target has
// the X input focus.
bool TypeOpening(PasteTarget& target, const std::wstring& opening) {
  const std::u16string shown(opening.begin(), opening.end());
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (!XType(opening, 12)) return false;
    if (target.WaitForText(shown, 3000)) return true;
    SendMessageW(GetDlgItem(target.Window(), 1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    if (!target.Activate()) return false;
  }
  return false;
}

// How long xdotool may take to type the text on a loaded machine.
constexpr DWORD kTypingBound = 600000;

// Waits until the target shows `text`, as long as its text keeps changing.
bool WaitWhileChanging(PasteTarget& target, const std::u16string& text, DWORD stillMs) {
  return WaitWhileTextChanges(GetDlgItem(target.Window(), 1), text, stillMs);
}

// The same as long as the keys typed are still on their way to it.
bool WaitWhileTextOrKeysMove(PasteTarget& target, const std::u16string& text, DWORD stillMs) {
  return qym::test::WaitWhileTextOrKeysMove(GetDlgItem(target.Window(), 1), text, stillMs);
}

TEST_P(LongTypingOrder, TheTextArrivesAsTypedWithEachAutotextReplacedOnce) {
  const OrderCase& c = GetParam();
  const TypingScript script = MakeScript(3000, 100);
  ASSERT_GE(script.opening.size() + script.typed.size(), 3000u);
  ASSERT_GE(script.autotexts, 100);
  // At full speed the machine is measured first: the program is compared
  // with what the machine delivers at the pace, never with keys the machine
  // itself dropped. The slower paces need no measure unless a run differs.
  MachinePace pace(c.delayMs, PasteTargetControl(script.opening, script.typed));
  if (c.delayMs < 12 && !pace.Measure())
    GTEST_SKIP() << "this machine loses keys typed even 12 ms apart with no program running:\n" << pace.Account();
  ASSERT_TRUE(StartProgram());
  for (int run = 1; run <= c.runs; ++run) {
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    ASSERT_TRUE(TypeOpening(target, script.opening)) << target.Describe();
    const size_t logMark = program_->LogMark();
    const double start = NowMs();
    ASSERT_TRUE(XType(script.typed, pace.Ms()));
    // On a loaded machine the target may take the keys for minutes after
    // xdotool sent them, drawing nothing meanwhile: the text is complete
    // once neither it nor the keys passing through the system moved for long.
    ASSERT_TRUE(WaitForUnixTools(kTypingBound)) << "run " << run << ": xdotool did not end its typing";
    const bool same = WaitWhileTextOrKeysMove(target, script.expected, 30000);
    const double seconds = (NowMs() - start) / 1000;
    if (!same) {
      const std::string difference = TextDifference(target.Text(), script.expected);
      const std::string log = program_->LogSince(logMark);
      // The same keys at the same pace with the program ended: when the
      // machine loses keys too, the run is made again at a pace it delivers.
      program_.reset();
      const MachinePace::Judgement judged =
          pace.Judge(std::string("typing_order/") + c.name + " run " + std::to_string(run), difference, log);
      if (judged.verdict == MachinePace::Verdict::Machine) GTEST_SKIP() << judged.message;
      if (judged.verdict == MachinePace::Verdict::Program)
        ADD_FAILURE() << judged.message;
      else
        std::printf("%s", judged.message.c_str());
      ASSERT_TRUE(StartProgram());
      if (judged.verdict == MachinePace::Verdict::Slower) --run;
      continue;
    }
    // Nothing was waiting to come after it either: a key typed now shows
    // right behind the text.
    ASSERT_TRUE(XType(L"~", 1));
    EXPECT_TRUE(target.WaitForText(script.expected + u"~", 10000))
        << "run " << run << ": " << TextDifference(target.Text(), script.expected + u"~")
        << "\nthe program's log from the fast typing on:\n" << program_->LogSince(logMark);
    std::printf("typing_order/%s run %d: %zu characters with %d autotexts typed at %d ms a key%s, %zu shown, "
                "identical after %.1f s\n",
                c.name, run, script.opening.size() + script.typed.size(), script.autotexts, pace.Ms(),
                pace.Slowed() ? " (the fastest pace this machine delivered whole)" : "", script.expected.size(),
                seconds);
  }
  if (!pace.Account().empty()) std::printf("typing_order/%s, what the machine delivered:\n%s", c.name, pace.Account().c_str());
}

// Enter and Tab ("BlockEnter", on by default): the hook holds them back and
// the program sends each on exactly once, after the phrase when it ends an
// autotext (the removal then never has to delete it), in its place among
// the keys typed around it. Counted by the key presses the target saw: an
// Enter that reached the target before the phrase and was deleted again
// would leave the same text and one press more.
TEST(ProgramHoldsEnterAndTab, EachArrivesOnceInItsPlace) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  UserProgram program(std::vector<HarnessPhrase>{{u"btw", u"by the way"}, {u"qk", u"OK"}});
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(program.WaitUntilItExpands(L"btw", u"by the way")) << "the program never expanded an autotext";
  struct Case {
    const wchar_t* typed;
    const char16_t* shown;
    int enters, tabs;
    int delayMs;
  };
  const Case cases[] = {
      {L"hi\rbtw\rok\r", u"hi\r\nby the way\r\nok\r\n", 3, 0, 12},
      {L"hi\tbtw\tok\tqk\r", u"hi\tby the way\tok\tOK\r\n", 1, 3, 12},
      // Keys 1 ms apart: the held keys keep their places.
      {L"a\rqk\rb\tbtw\tc\r", u"a\r\nOK\r\nb\tby the way\tc\r\n", 3, 2, 1},
  };
  for (const Case& c : cases) {
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    ASSERT_TRUE(TypeOpening(target, L"Go ")) << target.Describe();
    ASSERT_TRUE(XType(c.typed, c.delayMs));
    const std::u16string expected = std::u16string(u"Go ") + c.shown;
    EXPECT_TRUE(WaitWhileChanging(target, expected, 5000)) << TextDifference(target.Text(), expected);
    EXPECT_EQ(target.KeyPresses(VK_RETURN), c.enters) << target.Describe();
    EXPECT_EQ(target.KeyPresses(VK_TAB), c.tabs) << target.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, LongTypingOrder,
                         ::testing::Values(OrderCase{"FullSpeedByKeys", 1, false, 3},
                                           OrderCase{"FullSpeedByClipboard", 1, true, 3},
                                           OrderCase{"Delay12ByKeys", 12, false, 1},
                                           OrderCase{"Delay40ByKeys", 40, false, 1}),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym::test
