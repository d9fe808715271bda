// Where an output stops: the program itself (quillorymatic.exe with its
// own default settings) with Wine's notepad typed at by real X keyboard
// events. Escape stops an output at once, typed key by key or pasted piece
// by piece, and the rest of the phrase never comes; an output whose
// window the user leaves stops and never types into the window the user
// went to, also when the user goes there while a key of the output is
// still in the keyboard hooks, or while on the way there no window has
// the keyboard; after a phrase ran a console program the
// keyboard comes back to the target, and the next expansion deletes
// nothing of what was there; an Alt held down before the phrase's question
// showed, whose chord answers it, never reaches notepad as a tap alone, and
// one whose release no window heard does not go with the keys typed next.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "notepad_program.h"
#include "services/program_messages.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;

size_t TextLength(HWND control) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  return size_t(length);
}

// The length once it has stood still for `stillMs`; the length after half
// a minute when it never does.
size_t SettledLength(HWND control, DWORD stillMs) {
  size_t last = TextLength(control);
  double since = NowMs();
  PumpUntil(
      [&] {
        const size_t now = TextLength(control);
        if (now != last) {
          last = now;
          since = NowMs();
        }
        return NowMs() - since >= stillMs;
      },
      30000);
  return last;
}

// Until `done`, for as long as the control's text keeps changing: on a
// loaded machine an output's pieces come slowly (a pasted piece waits for
// the clipboard), and only one whose text stood still for `stillMs` has
// stopped. Three minutes at most.
template <typename Done>
bool UntilWhileChanging(HWND control, Done done, DWORD stillMs) {
  size_t last = TextLength(control);
  double since = NowMs();
  return PumpUntil(
             [&] {
               const size_t now = TextLength(control);
               if (now != last) {
                 last = now;
                 since = NowMs();
               }
               return done() || NowMs() - since >= stillMs;
             },
             180000) &&
         done();
}

// The text once it has stood still for `stillMs`.
std::u16string SettledText(HWND control, DWORD stillMs) {
  SettledLength(control, stillMs);
  return ControlText(control);
}

class OutputStops : public ProgramWithNotepad {
 protected:
  // The console program's phrase with Alt held: its autotext typed, Alt
  // pressed right behind the blank that ends it (while the phrase types
  // ahead of its question), and A pressed once the start question has the
  // keyboard; `afterA`: xdotool's arguments pressed with the A.
  void AnswerTheStartQuestionWithAltHeld(const wchar_t* afterA) {
    ForgetTrustedPhrases();
    Start({{u"qrn", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>nul\"}"}, {u"qk", u"OK"}});
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(XType(L"see qrn ", 12));
    ASSERT_TRUE(StartUnixTool(L"xdotool", L"keydown alt"));
    const HWND question = WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass");
    ASSERT_NE(question, nullptr) << notepad_->Describe();
    ASSERT_TRUE(WaitForKeysTo(question, kWait)) << KeyboardReport() << "\n" << program_->Log();
    ASSERT_TRUE(StartUnixTool(L"xdotool", (std::wstring(L"key a") + afterA).c_str()));
  }

  // The X root window's id, as xdotool names windows; empty when unknown.
  static std::wstring RootWindowId() {
    const auto run = RunUnixCommand(L"/usr/bin/xwininfo -root", 5000, WaitWithoutPumping);
    if (!run || run->exitCode != 0) return {};
    const size_t at = run->output.find("Window id: ");
    if (at == std::string::npos) return {};
    const std::string id = run->output.substr(at + 11, run->output.find(' ', at + 11) - at - 11);
    return std::wstring(id.begin(), id.end());
  }

  // After the start question of a phrase whose console program said "ran"
  // was answered: the output is over, its last key sent (the blank, which
  // a loaded machine may send seconds after the question closed), and the
  // console program is gone with its window. The user, who does nothing to
  // get notepad back, types on into it; the next expansion there deletes
  // only its own autotext. `first`: xdotool's arguments for what the user
  // does before typing on (none: nothing).
  void TypeOnAfterTheConsoleProgram(const wchar_t* first = nullptr) {
    ASSERT_TRUE(PumpUntil([&] { return program_->Log().find("Paste finished in") != std::string::npos; }, kWait))
        << notepad_->Describe() << "\n" << program_->Log();
    ASSERT_TRUE(PumpUntil([] { return ConsoleProgramsEnded(); }, kWait)) << KeyboardReport();
    ASSERT_TRUE(WaitForKeysTo(notepad_->Window(), kWait)) << KeyboardReport() << "\n" << program_->Log();
    if (first) ASSERT_TRUE(StartUnixTool(L"xdotool", first));
    const std::u16string ran = SettledText(Edit(), 1000);
    ASSERT_TRUE(ran == u"see by the way ") << ShownText(ran) << "\n" << program_->Log();
    ASSERT_TRUE(XType(L"more words qk ", 12));
    EXPECT_TRUE(notepad_->WaitWhileChanging(ran + u"more words OK ", 3000))
        << TextDifference(notepad_->Contents(), ran + u"more words OK ") << "\n" << program_->Log();
  }
};

// A phrase that types for hours, key by key, or pastes for hours, piece by
// piece.
struct LongOutput {
  const char* name;
  const char16_t* text;
};
void PrintTo(const LongOutput& o, std::ostream* os) { *os << o.name; }

const LongOutput kLongOutputs[] = {
    {"ByKeys", u"{#loop abcdefghij -count 100000}"},
    {"ByClipboard", u"{#pasteoptions -method cb}{#loop abcdefghij{#calc 1} -count 100000}"},
};

class EscapeStops : public OutputStops, public testing::WithParamInterface<LongOutput> {};

TEST_P(EscapeStops, TheOutputAtOnceAndTheRestNeverComes) {
  Start({{u"qlong", GetParam().text}});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L"go qlong ", 12));
  ASSERT_TRUE(PumpUntil([&] { return TextLength(Edit()) >= 100; }, kWait)) << notepad_->Describe();
  ASSERT_TRUE(XdoAndWait(L"key Escape"));
  const size_t atEscape = TextLength(Edit());
  const size_t settled = SettledLength(Edit(), 2000);
  std::printf("%s: %zu characters when Escape had been pressed, %zu after\n", GetParam().name, atEscape, settled);
  EXPECT_LE(settled - atEscape, 120u) << "the output went on after Escape";
  // Nothing of the phrase waits to come: a key typed now follows the text.
  const std::u16string before = notepad_->Contents();
  ASSERT_TRUE(XType(L"~", 1));
  EXPECT_TRUE(notepad_->WaitWhileChanging(before + u"~", 2000)) << TextDifference(notepad_->Contents(), before + u"~");
}

INSTANTIATE_TEST_SUITE_P(Outputs, EscapeStops, testing::ValuesIn(kLongOutputs),
                         [](const testing::TestParamInfo<LongOutput>& info) { return std::string(info.param.name); });

class LeavingTheWindowStops : public OutputStops, public testing::WithParamInterface<LongOutput> {};

TEST_P(LeavingTheWindowStops, TheOutputWhichNeverTypesIntoTheWindowGoneTo) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  // The window the user goes to, behind notepad.
  PasteTarget other(false);
  ASSERT_TRUE(other.Ready()) << other.Describe();
  Start({{u"qlong", GetParam().text}});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L"go qlong ", 12));
  // The output's first pieces come at the pace the machine allows: they
  // are waited for as long as notepad keeps receiving them.
  ASSERT_TRUE(UntilWhileChanging(Edit(), [&] { return TextLength(Edit()) >= 100; }, kWait)) << notepad_->Describe();
  // The user goes to another window.
  ASSERT_TRUE(other.Activate()) << other.Describe();
  ASSERT_TRUE(GiveXFocus(other.Window()));
  const size_t left = TextLength(Edit());
  const size_t settled = SettledLength(Edit(), 2000);
  std::printf("%s: %zu characters when the user left, %zu after\n", GetParam().name, left, settled);
  EXPECT_LE(settled - left, 120u) << "the output went on in the window left";
  EXPECT_EQ(other.Text(), u"") << "the output followed the user: " << other.Describe() << "\nnotepad: "
                               << notepad_->Describe() << "\n"
                               << program_->Log();
  // The window gone to gets what the user types there, and nothing else.
  ASSERT_TRUE(XType(L"mine", 12));
  EXPECT_TRUE(WaitWhileTextChanges(GetDlgItem(other.Window(), 1), u"mine", 2000)) << other.Describe();
  EXPECT_EQ(TextLength(Edit()), settled);
}

INSTANTIATE_TEST_SUITE_P(Outputs, LeavingTheWindowStops, testing::ValuesIn(kLongOutputs),
                         [](const testing::TestParamInfo<LongOutput>& info) { return std::string(info.param.name); });

// A press of the program's own output that types (a letter, or the V of
// Ctrl+V).
bool OwnTypingPress(const KBDLLHOOKSTRUCT& key) {
  const bool own = (key.flags & LLKHF_INJECTED) && key.dwExtraInfo == kOwnInputExtraInfo;
  return own && (key.vkCode == VK_PACKET || (key.vkCode >= 'A' && key.vkCode <= 'Z'));
}

// Brings `other` to the front and waits, well within the time the system
// gives a hook to answer, until its edit `edit` has the keyboard; returns
// the ms it took, `focused` whether it came.
double SwitchTo(const PasteTarget& other, HWND edit, bool& focused) {
  const double start = NowMs();
  SetForegroundWindow(other.Window());
  while (!(focused = HasKeyboardFocus(other.Window(), edit)) && NowMs() - start < 1000) Sleep(1);
  return NowMs() - start;
}

// The user goes to another window while a key of the output is still on
// its way through the keyboard hooks: the program's hook has passed it on
// to the hook of another program (this test's, set before the program's:
// the system asks it after the program's), which brings the other window
// to the front, focused, before it lets the key go on. The key is the
// output's, for the window left: it reaches no window the user went to.
class KeyInTheHooksStops : public OutputStops, public testing::WithParamInterface<LongOutput> {};

TEST_P(KeyInTheHooksStops, TheOutputWhichNeverTypesIntoTheWindowGoneTo) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  PasteTarget other(false);
  ASSERT_TRUE(other.Ready()) << other.Describe();
  const HWND otherEdit = GetDlgItem(other.Window(), 1);
  // Some of the output has gone out first: the program's own presses of
  // keys that type (a letter, or the V of Ctrl+V) are counted.
  constexpr int kPressesBefore = 40;
  int ownPresses = 0;
  bool switched = false, focused = false;
  double switchMs = 0;
  KeyDownWatch watch([&](const KBDLLHOOKSTRUCT& key, double) {
    if (switched || !OwnTypingPress(key) || ++ownPresses < kPressesBefore) return;
    switched = true;
    switchMs = SwitchTo(other, otherEdit, focused);
  });
  ASSERT_TRUE(watch.Set());
  Start({{u"qlong", GetParam().text}});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L"go qlong ", 12));
  // The output's first pieces come at the pace the machine allows: the
  // switch is waited for as long as notepad keeps receiving them.
  ASSERT_TRUE(UntilWhileChanging(Edit(), [&] { return switched; }, kWait))
      << ownPresses << " presses of the program's own seen, and notepad's text stood still for "
      << kWait / 1000 << " s; " << notepad_->Describe();
  ASSERT_TRUE(focused) << "the other window had not the keyboard after " << switchMs << " ms; " << other.Describe();
  const size_t left = TextLength(Edit());
  const size_t settled = SettledLength(Edit(), 2000);
  std::printf("%s: %zu characters when the user left, %zu after; the switch took %.1f ms\n", GetParam().name, left,
              settled, switchMs);
  EXPECT_LE(settled - left, 120u) << "the output went on in the window left";
  EXPECT_EQ(other.Text(), u"") << "the output's key followed the user: " << other.Describe() << "\n"
                               << program_->Log();
}

INSTANTIATE_TEST_SUITE_P(Outputs, KeyInTheHooksStops, testing::ValuesIn(kLongOutputs),
                         [](const testing::TestParamInfo<LongOutput>& info) { return std::string(info.param.name); });

// The user goes to another window, and for a moment no window has the
// keyboard: the system has taken it from the window left and not yet
// given it to the one gone to (under Wine, until that window's program has
// taken the activation). A key of the output that comes through the
// program's hook in that moment would go to whichever window takes the
// keyboard before the system hands the key over: it reaches none. Here
// this test's hook, set after the program's (the system asks it first),
// leaves the desktop in front while the program's hook looks at a key of
// the output, and brings the other window to the front, focused, before
// it lets the key go on.
class NoWindowInFrontStops : public OutputStops, public testing::WithParamInterface<LongOutput> {};

TEST_P(NoWindowInFrontStops, TheOutputWhichNeverTypesIntoTheWindowThatTakesTheKeyboardNext) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  PasteTarget other(false);
  ASSERT_TRUE(other.Ready()) << other.Describe();
  const HWND otherEdit = GetDlgItem(other.Window(), 1);
  Start({{u"qlong", GetParam().text}});
  if (IsSkipped() || HasFatalFailure()) return;
  // Some of the output has gone out first, as above.
  constexpr int kPressesBefore = 40;
  int ownPresses = 0;
  bool cleared = false, switched = false, focused = false;
  HWND frontAtLook = nullptr;
  double switchMs = 0;
  KeyDownWatch watch(
      [&](const KBDLLHOOKSTRUCT& key, double) {
        if (cleared || !OwnTypingPress(key) || ++ownPresses < kPressesBefore) return;
        cleared = true;
        SetForegroundWindow(GetDesktopWindow());
      },
      [&](const KBDLLHOOKSTRUCT&, LRESULT) {
        if (!cleared || switched) return;
        switched = true;
        // What the program's hook saw in front as it looked.
        frontAtLook = GetForegroundWindow();
        switchMs = SwitchTo(other, otherEdit, focused);
      });
  ASSERT_TRUE(watch.Set());
  ASSERT_TRUE(XType(L"go qlong ", 12));
  ASSERT_TRUE(UntilWhileChanging(Edit(), [&] { return switched; }, kWait))
      << ownPresses << " presses of the program's own seen, and notepad's text stood still for "
      << kWait / 1000 << " s; " << notepad_->Describe();
  ASSERT_TRUE(frontAtLook == nullptr || frontAtLook == GetDesktopWindow())
      << "window " << frontAtLook << " was in front as the program's hook looked (the desktop: " << GetDesktopWindow()
      << ", notepad: " << notepad_->Window() << ", the other window: " << other.Window() << ")";
  ASSERT_TRUE(focused) << "the other window had not the keyboard after " << switchMs << " ms; " << other.Describe();
  const size_t left = TextLength(Edit());
  const size_t settled = SettledLength(Edit(), 2000);
  std::printf("%s: %zu characters when the user left, %zu after; the switch took %.1f ms\n", GetParam().name, left,
              settled, switchMs);
  EXPECT_LE(settled - left, 120u) << "the output went on in the window left";
  EXPECT_EQ(other.Text(), u"") << "the output's key went to the window that took the keyboard next: "
                               << other.Describe() << "\n"
                               << program_->Log();
}

INSTANTIATE_TEST_SUITE_P(Outputs, NoWindowInFrontStops, testing::ValuesIn(kLongOutputs),
                         [](const testing::TestParamInfo<LongOutput>& info) { return std::string(info.param.name); });

// A phrase runs a console program (its file is not the user's: the user
// allows it first): when its window closes the system gives the keyboard
// to no window, and the program gives it back to the output's target. What
// the user types then reaches notepad, and the next expansion there
// deletes only its own autotext, nothing of what was there before. (The
// blank that ended the autotext reaches notepad before the console program
// starts.)
TEST_F(OutputStops, KeysAfterAConsoleProgramReachTheTargetAndTheNextExpansionDeletesOnlyItsAutotext) {
  ForgetTrustedPhrases();
  Start({{u"qrn", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>nul\"}"}, {u"qk", u"OK"}});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L"see qrn ", 12));
  ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr) << notepad_->Describe();
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"key --delay 40 alt+a"));
  TypeOnAfterTheConsoleProgram();
}

// The user answers the start question with Alt+A and lets go of Alt as
// the question closes, where the release reaches no window of Wine's (X
// gives it to the window that has its focus: here the root, with the mouse
// where no window is, as when the window that had the focus is gone). The
// program never hears of it: what the user types after the console
// program still arrives as typed, with no Alt before it, and its autotext
// still ends with its blank.
TEST_F(OutputStops, AnAltLetGoOfWhereNoWindowHearsItLeavesWhatIsTypedAfterTheConsoleProgramAlone) {
  ForgetTrustedPhrases();
  Start({{u"qrn", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>nul\"}"}, {u"qk", u"OK"}});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::wstring root = RootWindowId();
  ASSERT_FALSE(root.empty()) << "xwininfo named no root window";
  ASSERT_TRUE(XType(L"see qrn ", 12));
  ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr) << notepad_->Describe();
  ASSERT_TRUE(RunXdotool(L"keydown alt key a"));
  // The screen's last pixel, where no window of the test stands.
  const std::wstring corner =
      std::to_wstring(GetSystemMetrics(SM_CXSCREEN) - 1) + L" " + std::to_wstring(GetSystemMetrics(SM_CYSCREEN) - 1);
  ASSERT_TRUE(RunXdotool(L"mousemove " + corner + L" windowfocus " + root + L" keyup alt"));
  TypeOnAfterTheConsoleProgram();
}

// The user holds Alt down before the start question shows and presses A
// once it does: the chord answers the question, and the Alt that waited
// for notepad never reaches it, so notepad never takes it for a tap of Alt
// alone, also when the console program's window takes the keyboard as the
// waiting keys go on. (A lone tap would open notepad's menu bar: the keys
// typed next would open its Edit menu and choose Undo there, taking back
// what the phrase typed.)
TEST_F(OutputStops, AnAltHeldBeforeTheStartQuestionShowedAnswersItAndNotepadGetsNoTapOfAlt) {
  AnswerTheStartQuestionWithAltHeld(L" keyup alt");
  if (IsSkipped() || HasFatalFailure()) return;
  TypeOnAfterTheConsoleProgram();
}

// The user answers the start question with Alt+A and lets go of Alt only
// once the phrase is over: notepad gets the keyboard back with Alt still
// down, and the system reads the held Alt into its state as notepad takes
// the keyboard, unseen by any hook. The blank the phrase types next still
// arrives as a blank (not as Alt+Space, which opens notepad's window
// menu), and what the user types after letting go of Alt arrives once and
// in order.
TEST_F(OutputStops, AnAltStillHeldAsNotepadGetsTheKeyboardBackAfterTheQuestionLeavesTheOutputAlone) {
  AnswerTheStartQuestionWithAltHeld(L"");
  if (IsSkipped() || HasFatalFailure()) return;
  TypeOnAfterTheConsoleProgram(L"keyup alt");
}

}  // namespace
}  // namespace qym::test
