// The phrase menu of several matches and the phrase and folder hotkeys of
// the real program under Wine, typed at with real X keyboard events into
// notepad and read back from notepad's edit control: the menu opens at the
// caret without taking the keyboard, the arrows and Enter choose without
// Enter reaching notepad, Escape leaves the typed text; hotkeys output
// their phrase, open their folder's menu with the keyboard, keep away from
// programs a phrase is not meant for, and a hotkey another program holds is
// reported while the others work.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

class HotkeysProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    if (!XdoAndWait(L"version")) GTEST_SKIP() << "xdotool does not run to its end here";
  }
  // The program on the document, then notepad in front.
  ::testing::AssertionResult Start(const std::string& document, const std::wstring& args = L"") {
    program_ = std::make_unique<ProgramOnDocument>(document, L"qym hotkeys test.qyb", args);
    if (!program_->Ready()) return ::testing::AssertionFailure() << program_->Describe();
    notepad_ = std::make_unique<Notepad>();
    if (!notepad_->Ready()) return ::testing::AssertionFailure() << "notepad did not start";
    return ::testing::AssertionSuccess();
  }
  void TearDown() override {
    notepad_.reset();
    program_.reset();
  }
  // The program's log shows that it handled the hotkey.
  bool HotkeyHandled(const char* text) {
    return PumpUntil([&] { return program_->Log().find(std::string("Hotkey catched: ") + text) != std::string::npos; },
                     kWait);
  }
  std::string Describe() const { return notepad_->Describe() + "\n" + program_->Log(); }
  size_t Menus() const { return MenuWindows(program_->ProcessId()).size(); }
  bool MenusClosed() const { return PumpUntil([&] { return Menus() == 0; }, kWait); }

  std::unique_ptr<ProgramOnDocument> program_;
  std::unique_ptr<Notepad> notepad_;
};

// Two phrases share the autotext "dd".
std::string TwoMatches() {
  return PhraseFileXml({}, NamedPhraseXml(u"Dear Sir", u"dear sir", AutotextXml(u"dd")) +
                               NamedPhraseXml(u"Dear Madam", u"dear madam", AutotextXml(u"dd")));
}

TEST_F(HotkeysProgram, TwoPhrasesOfOneAutotextOpenTheMenuAtTheCaretAndTheArrowsAndEnterChoose) {
  ASSERT_TRUE(Start(TwoMatches()));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 d d space"));
  HWND menu = OneMenuWindow(program_->ProcessId(), kWait);
  ASSERT_NE(menu, nullptr) << Describe();
  EXPECT_NE(program_->Log().find("Phrase menu of 2 matches"), std::string::npos);
  // Beside the caret, not over it, and notepad keeps the keyboard.
  EXPECT_EQ(MenuBesideCaret(menu, *notepad_), "");
  EXPECT_TRUE(notepad_->HasKeyboard()) << notepad_->Describe();
  // The first entry is selected: Down, Down goes round to it again, Down
  // selects the second, Enter outputs it in place of the autotext.
  ASSERT_TRUE(XdoAndWait(L"key --delay 60 Down Down Down Return"));
  EXPECT_TRUE(notepad_->WaitForText(L"dear madam ")) << Describe();
  EXPECT_EQ(Menus(), 0u);
  // No Enter reached notepad.
  EXPECT_EQ(notepad_->Text().find(L'\n'), std::wstring::npos) << notepad_->Describe();
  EXPECT_TRUE(notepad_->HasKeyboard()) << notepad_->Describe();
}

TEST_F(HotkeysProgram, EscapeClosesTheMenuOfMatchesAndLeavesTheTypedText) {
  ASSERT_TRUE(Start(TwoMatches()));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 d d space"));
  ASSERT_NE(OneMenuWindow(program_->ProcessId(), kWait), nullptr) << Describe();
  ASSERT_TRUE(XdoAndWait(L"key Escape"));
  ASSERT_TRUE(MenusClosed()) << Describe();
  // Typing goes on where it stood.
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 o k"));
  EXPECT_TRUE(notepad_->WaitForText(L"dd ok")) << notepad_->Describe();
  EXPECT_TRUE(notepad_->HasKeyboard()) << notepad_->Describe();
}

// "Kind regards" on Ctrl+Alt+P; the folder "Mail" on Ctrl+Alt+M; "Only in
// the word processor" on Ctrl+Alt+R, allowed in the word processor only.
std::string HotkeyDocument() {
  return PhraseFileXml(
      {}, NamedPhraseXml(u"Kind regards", u"kind regards", ShortcutXml('P')) +
              FolderXml(u"Mail", ShortcutXml('M') + NamedPhraseXml(u"Greeting", u"hello there") +
                                     NamedPhraseXml(u"Signature", u"yours")) +
              NamedPhraseXml(u"Only in the word processor", u"wrong place",
                             ShortcutXml('R') + "<allowedapps>" + Base64Utf8(u"winword.exe") + "</allowedapps>\r\n"));
}

TEST_F(HotkeysProgram, APhraseHotkeyOutputsItsPhrase) {
  ASSERT_TRUE(Start(HotkeyDocument()));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 h i space ctrl+alt+p"));
  EXPECT_TRUE(notepad_->WaitForText(L"hi kind regards")) << Describe();
  EXPECT_TRUE(notepad_->HasKeyboard()) << notepad_->Describe();
}

TEST_F(HotkeysProgram, AFolderHotkeyOpensItsMenuWhereAFirstLetterAndEnterOutputAPhrase) {
  ASSERT_TRUE(Start(HotkeyDocument()));
  // Mid-text, on the second line.
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 h i Return o k space"));
  ASSERT_TRUE(notepad_->WaitForText(L"hi\r\nok ")) << notepad_->Describe();
  // The caret as notepad shows it before the menu takes the keyboard.
  RECT caret{};
  ASSERT_TRUE(PumpUntil([&] { return !IsRectEmpty(&(caret = notepad_->Caret())); }, kWait)) << notepad_->Describe();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+m"));
  HWND menu = OneMenuWindow(program_->ProcessId(), kWait);
  ASSERT_NE(menu, nullptr) << Describe();
  // Below the caret, as the menu of matches opens, not over the text.
  const RECT shown = RectOf(menu);
  RECT overlap{};
  EXPECT_FALSE(IntersectRect(&overlap, &shown, &caret)) << "the menu covers the caret";
  EXPECT_NEAR(double(shown.top), double(caret.bottom), 4.0) << "the menu's top against the caret's bottom";
  // The menu has the keyboard.
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == menu; }, kWait)) << notepad_->Describe();
  ASSERT_TRUE(XdoAndWait(L"key --delay 60 s Return"));
  EXPECT_TRUE(notepad_->WaitForText(L"hi\r\nok yours")) << Describe();
  EXPECT_EQ(Menus(), 0u);
  EXPECT_TRUE(PumpUntil([&] { return notepad_->HasKeyboard(); }, kWait)) << notepad_->Describe();
}

TEST_F(HotkeysProgram, AHotkeyOfAPhraseMeantForAnotherProgramDoesNothingInNotepad) {
  ASSERT_TRUE(Start(HotkeyDocument()));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 o k ctrl+alt+r"));
  ASSERT_TRUE(HotkeyHandled("Ctrl-Alt-R")) << program_->Log();
  // The hotkey's message is done once the program answers.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(program_->MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer));
  EXPECT_EQ(notepad_->Text(), L"ok");
  EXPECT_EQ(Menus(), 0u);
  EXPECT_TRUE(notepad_->HasKeyboard()) << notepad_->Describe();
}

TEST_F(HotkeysProgram, AHotkeyAnotherProgramHoldsIsReportedOnceAndTheOthersWork) {
  // This test holds Ctrl+Alt+M, the folder's hotkey.
  ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'M'));
  struct Release {
    ~Release() { UnregisterHotKey(nullptr, 1); }
  } release;
  program_ = std::make_unique<ProgramOnDocument>(HotkeyDocument(), L"qym hotkeys test.qyb");
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  const DWORD process = program_->ProcessId();
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = WaitForWindow(L"#32770", process, 0)) != nullptr; }, kWait))
      << program_->Log();
  // The box's text names the hotkey (its controls come just after it).
  wchar_t text[512] = {};
  PumpUntil(
      [&] {
        EnumChildWindows(
            box,
            [](HWND child, LPARAM p) -> BOOL {
              wchar_t found[512] = {};
              GetWindowTextW(child, found, 512);
              if (wcsstr(found, L"Ctrl-Alt-M")) wcscpy(reinterpret_cast<wchar_t*>(p), found);
              return TRUE;
            },
            reinterpret_cast<LPARAM>(text));
        return text[0] != 0;
      },
      kWait);
  EXPECT_NE(wcsstr(text, L"another program"), nullptr) << "the box names the hotkey: " << std::string(text, text + wcslen(text));
  EXPECT_NE(program_->Log().find("Hotkey could not be registered: Ctrl-Alt-M"), std::string::npos) << program_->Log();
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box); }, kWait));
  notepad_ = std::make_unique<Notepad>();
  ASSERT_TRUE(notepad_->Ready());
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+p"));
  EXPECT_TRUE(notepad_->WaitForText(L"kind regards")) << Describe();
  // One box only.
  EXPECT_EQ(WaitForWindow(L"#32770", process, 0), nullptr);
}

// A phrase hotkey on Ctrl+V, the very keys the program presses to paste a
// phrase too long to type: the long phrase still reaches notepad, and the
// hotkey is the program's again afterwards.
TEST_F(HotkeysProgram, APhrasePastedByTheClipboardReachesNotepadPastAPhraseHotkeyOnCtrlV) {
  std::u16string letter;
  while (letter.size() < 400) letter += u"Dear customer, thank you for your order. ";
  ASSERT_TRUE(Start(PhraseFileXml({}, NamedPhraseXml(u"Letter", letter, AutotextXml(u"qtc")) +
                                          NamedPhraseXml(u"On Ctrl+V", u"kind regards", ShortcutXml('V', 0x400)))));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 q t c space"));
  const std::wstring pasted(letter.begin(), letter.end());
  EXPECT_TRUE(notepad_->WaitForText(pasted + L" ")) << Describe();
  EXPECT_NE(program_->Log().find("Pasting with Clipboard paste"), std::string::npos) << program_->Log();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+v"));
  EXPECT_TRUE(notepad_->WaitForText(pasted + L" kind regards")) << Describe();
}

// An expansion taken back at once three times (each of the first two
// makes the next match of the autotext pass unexpanded) brings the
// reminder; closing it gives the keyboard back to notepad.
TEST_F(HotkeysProgram, AnExpansionTakenBackThreeTimesBringsTheReminder) {
  ASSERT_TRUE(Start(PhraseFileXml({}, NamedPhraseXml(u"By the way", u"by the way", AutotextXml(u"btw")))));
  const std::wstring btw = L" b t w space";
  ASSERT_TRUE(XdoAndWait(L"key --delay 60" + btw + L" ctrl+z" + btw + btw + L" ctrl+z" + btw + btw + L" ctrl+z"));
  HWND reminder = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (reminder = WaitForWindow(L"CheckboxDlg.UnicodeClass", program_->ProcessId(), 0)) != nullptr; },
      kWait))
      << Describe();
  EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == reminder; }, kWait)) << "the reminder takes the keyboard";
  // The Escape goes where X has its focus: on the reminder once X moved it
  // there, which a loaded machine does late.
  ASSERT_TRUE(WaitForXFocus(reminder, kWait)) << "the reminder in front without X's focus; " << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(reminder); }, kWait)) << "the reminder stays; " << KeyboardReport();
  EXPECT_TRUE(PumpUntil([&] { return notepad_->HasKeyboard(); }, kWait)) << notepad_->Describe();
}

// Where the phrase menu opens when the target shows no caret: the middle
// of the target window ("-midpos"), of the primary monitor
// ("-midprimary"), of the target's monitor ("-midmon").
struct MiddleCase {
  const char* name;
  const wchar_t* option;
  POINT (*expected)(HWND target);
};

void PrintTo(const MiddleCase& c, std::ostream* os) { *os << c.name; }

POINT Middle(const RECT& r) { return {r.left + (r.right - r.left) / 2, r.top + (r.bottom - r.top) / 2}; }

class MenuInTheMiddle : public HotkeysProgram, public ::testing::WithParamInterface<MiddleCase> {};

TEST_P(MenuInTheMiddle, OpensWhereTheOptionSays) {
  const MiddleCase& c = GetParam();
  program_ = std::make_unique<ProgramOnDocument>(
      PhraseFileXml({}, NamedPhraseXml(u"First", u"first", ShortcutXml('Q')) +
                            NamedPhraseXml(u"Second", u"second", ShortcutXml('Q'))),
      L"qym middle test.qyb", c.option);
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  // A window of this test without a caret, off the middle of the screen.
  HWND target = CreateWindowExW(0, L"STATIC", L"No caret here", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 60, 420, 260,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(target, nullptr);
  struct Destroy {
    HWND w;
    ~Destroy() { DestroyWindow(w); }
  } destroy{target};
  ASSERT_TRUE(ActivateWithFocus(target, target, kWait)) << "X window " << XWindowOf(target) << "; " << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+q"));
  HWND menuWindow = OneMenuWindow(program_->ProcessId(), kWait);
  ASSERT_NE(menuWindow, nullptr) << program_->Log();
  const RECT menu = RectOf(menuWindow);
  const POINT expected = c.expected(target);
  EXPECT_LE(std::abs(menu.left - expected.x), 2) << menu.left << " " << expected.x;
  EXPECT_LE(std::abs(menu.top - expected.y), 4) << menu.top << " " << expected.y;
  // The menu of a hotkey takes the keyboard; Escape goes once it has it.
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == menuWindow; }, kWait)) << KeyboardReport();
  ASSERT_TRUE(WaitForXFocus(menuWindow, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Escape"));
  EXPECT_TRUE(MenusClosed()) << KeyboardReport();
}

RECT WorkArea() {
  RECT r{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Options, MenuInTheMiddle,
    ::testing::Values(MiddleCase{"WindowMiddle", L"-midpos", [](HWND w) { return Middle(RectOf(w)); }},
                      MiddleCase{"PrimaryMiddle", L"-midprimary", [](HWND) { return Middle(WorkArea()); }},
                      MiddleCase{"MonitorMiddle", L"-midmon",
                                 [](HWND w) {
                                   MONITORINFO info{sizeof info};
                                   GetMonitorInfoW(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &info);
                                   return Middle(info.rcWork);
                                 }}),
    [](const ::testing::TestParamInfo<MiddleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym::test
