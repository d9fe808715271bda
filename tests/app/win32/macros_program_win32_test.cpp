// The program itself runs macros in what real X keyboard events type into
// Wine's notepad: a calculation, today's date, the input window opened
// beside the caret and answered with real keys, one answer for every use
// of its head, Escape that leaves the typed autotext, the calendar, and
// the input window in the language of the program's language library; the
// form window of a phrase's form macros, the menu of an insert macro with
// two matches, the message box of a msgbox macro, and a picture file
// pasted into a rich edit control.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_program.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;

bool XKeys(const std::wstring& keys) { return StartUnixTool(L"xdotool", L"key --delay 40 " + keys); }

class MacrosInTheProgram : public testing::Test {
 protected:
  // The program on a phrase file with one phrase, notepad in front.
  void Start(const std::u16string& autotext, const std::u16string& text, HarnessOptions options = {}) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << notepad_->Describe();
    options.program = true;
    program_ = StartExpander({{autotext, text}}, options);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
    ASSERT_TRUE(WaitForXFocus(notepad_->Window(), kWait)) << KeyboardReport();
  }
  void TearDown() override {
    program_.reset();
    notepad_.reset();
  }

  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<Expander> program_;
  // A settings file of the test's own, put back after the program ended.
  std::unique_ptr<UserSettingsFile> settings_;
};

std::u16string Today(const wchar_t* picture) {
  wchar_t text[64];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, nullptr, picture, text, 64);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// A number written with an exponent is that number; "e" on its own is
// Euler's number.
TEST_F(MacrosInTheProgram, ACalculationGivesItsValue) {
  Start(u"cx", u"{#calc 6*7}|{#calc 1e5}|{#calc 2.5E-3*2}|{#calc ln(e)}");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"cx "));
  EXPECT_TRUE(notepad_->WaitForText(u"42|100000|0.005|1 ")) << notepad_->Describe();
}

TEST_F(MacrosInTheProgram, ADateMacroGivesTodayInItsFormat) {
  Start(u"dx", u"{#date -f yyyy-mm-dd}|{#datetime -f d mmmm}");
  if (IsSkipped()) return;
  const std::u16string before = Today(L"yyyy-MM-dd") + u"|" + Today(L"d MMMM") + u" ";
  ASSERT_TRUE(XType(L"dx "));
  const bool shown = PumpUntil(
      [&] {
        const std::u16string after = Today(L"yyyy-MM-dd") + u"|" + Today(L"d MMMM") + u" ";
        return notepad_->Contents() == before || notepad_->Contents() == after;
      },
      kWait);
  EXPECT_TRUE(shown) << notepad_->Describe();
}

// The temporary folder, without its trailing backslash.
std::wstring TempFolderPath() {
  wchar_t temp[MAX_PATH];
  std::wstring folder(temp, GetTempPathW(MAX_PATH, temp));
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// The text of the first child window of a class.
std::wstring ChildText(HWND window, const wchar_t* className) {
  const HWND child = FindWindowExW(window, nullptr, className, nullptr);
  return child ? TextOf(child) : std::wstring();
}

// Values from the program's environment, the clipboard and a text file,
// text functions, a random number, a calculation, a character by its code
// and a choice, then actions: the clipboard set, and a program started
// with its parameters in its working folder. The phrase is longer than 300
// characters, so by the program's defaults it goes out through the
// clipboard piece by piece: it still reads the clipboard the user had, and
// what it put there stays.
TEST_F(MacrosInTheProgram, ValueAndActionMacrosReachTheSystem) {
  ForgetTrustedPhrases();
  SetEnvironmentVariableW(L"QYM_MACRO_VALUE", L"Wert \u00e4");
  const std::wstring folder = TempFolderPath();
  const std::wstring mark = folder + L"\\qymrunmark.txt";
  DeleteFileW(mark.c_str());
  const std::wstring lines = folder + L"\\qym lines.txt";
  ASSERT_TRUE(WriteFileBytes(lines, "\xEF\xBB\xBF" "eins\r\nzw\xC3\xA4i"));
  ASSERT_TRUE(SetClipboardText(u"clip \u263a"));
  Start(u"vx", u"{#env %qym_macro_value%}|{#insertclipboard}|{#uppercase {#substr abcdef -from 2 -count 3}}|"
               u"{#rnd 1}|{#calc 2^10}|{#asc 65}{#cond -if {#length ab} == 2 -then B -else C}|{#textfile " +
                   std::u16string(lines.begin(), lines.end()) + u"}{#trim " + std::u16string(300, u' ') +
                   u"}{#setclipboard set by a phrase}"
               u"{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>qymrunmark.txt\" \"" +
                   std::u16string(folder.begin(), folder.end()) + u"\"}");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"vx "));
  // The phrase file lies in the temporary folder, not made here: the
  // program asks before it runs the program, and runs it when allowed.
  ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr) << notepad_->Describe();
  EXPECT_TRUE(ReadFileBytes(mark).empty()) << "ran before the answer";
  ASSERT_TRUE(XKeys(L"alt+a"));
  // The blank that ended the autotext comes last, before the program
  // starts: its console window never takes it.
  EXPECT_TRUE(notepad_->WaitForText(u"Wert \u00e4|clip \u263a|BCD|0|1024|AB|eins\r\nzw\u00e4i\r\n "))
      << notepad_->Describe() << "\n" << program_->Log();
  EXPECT_TRUE(PumpUntil([] { return ClipboardText() == u"set by a phrase"; }, kWait)) << Narrow(ClipboardText());
  EXPECT_TRUE(PumpUntil([&] { return ReadFileBytes(mark).starts_with("ran"); }, kWait)) << ReadFileBytes(mark);
  DeleteFileW(mark.c_str());
  DeleteFileW(lines.c_str());
}

// A phrase file someone else made (opened with "-open=" from the temporary
// folder) asks before its phrase starts a program, showing exactly what
// would run; nothing runs before the answer; allowed, it runs, and the
// answer holds for that phrase: the next time it runs without a question.
TEST_F(MacrosInTheProgram, AForeignPhraseRunsAProgramOnlyAfterTheUserAllowsIt) {
  ForgetTrustedPhrases();
  const std::wstring folder = TempFolderPath();
  const std::wstring mark = folder + L"\\qympwned.txt";
  DeleteFileW(mark.c_str());
  Start(u"btw", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo pwned>qympwned.txt\" \"" +
                    std::u16string(folder.begin(), folder.end()) + u"\"}");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"see btw "));
  const HWND question = WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass");
  ASSERT_NE(question, nullptr) << notepad_->Describe() << "\n" << program_->Log();
  EXPECT_TRUE(notepad_->WaitForText(u"see by the way")) << notepad_->Describe();
  // However long the user takes, nothing runs before the answer.
  PumpUntil([] { return false; }, 1000);
  EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "the program ran before the answer";
  const std::wstring details = ChildText(question, L"TUniMemo.UnicodeClass");
  for (const std::wstring& part : {std::wstring(L"C:\\windows\\system32\\cmd.exe"), std::wstring(L"/c echo pwned>qympwned.txt"),
                                   folder})
    EXPECT_NE(details.find(part), std::wstring::npos) << Utf8Of(details) << " lacks " << Utf8Of(part);
  ASSERT_TRUE(XKeys(L"alt+a"));
  EXPECT_TRUE(PumpUntil([&] { return ReadFileBytes(mark).starts_with("pwned"); }, kWait)) << program_->Log();
  // The blank that ended the autotext reached notepad before the program
  // started, whose console window could have taken it.
  EXPECT_TRUE(notepad_->WaitForText(u"see by the way ")) << notepad_->Describe() << "\n" << program_->Log();
  // Allowed once, the phrase runs without a question the next time. The
  // user goes back to notepad once the console program and its console
  // window are gone: a console window that comes or goes late takes X's
  // keyboard focus with it, and keys typed then reach no window.
  ASSERT_TRUE(PumpUntil([&] { return ConsoleProgramsEnded() && DeleteFileW(mark.c_str()) != 0; }, kWait));
  ASSERT_TRUE(notepad_->Activate()) << notepad_->Describe() << "\n" << KeyboardReport();
  ASSERT_TRUE(GiveXFocus(notepad_->Window())) << KeyboardReport();
  ASSERT_TRUE(XType(L"btw "));
  bool asked = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        const HWND again = FindWindowW(L"TStartQuestionDlg.UnicodeClass", nullptr);
        asked |= again && IsWindowVisible(again);
        return ReadFileBytes(mark).starts_with("pwned");
      },
      kWait))
      << notepad_->Describe() << "\n" << KeyboardReport() << "\n" << program_->Log();
  EXPECT_FALSE(asked) << "asked again";
  DeleteFileW(mark.c_str());
}

// Refused, the program does not run and the rest of the phrase stays out;
// the blank that ended the autotext was the user's and follows the text.
TEST_F(MacrosInTheProgram, AForeignPhraseRefusedRunsNothing) {
  ForgetTrustedPhrases();
  const std::wstring mark = TempFolderPath() + L"\\qymrefused.txt";
  DeleteFileW(mark.c_str());
  Start(u"bty", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>" +
                    std::u16string(mark.begin(), mark.end()) + u"\"} and more");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"see bty "));
  ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr) << notepad_->Describe();
  ASSERT_TRUE(XKeys(L"Escape"));
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(L"TStartQuestionDlg.UnicodeClass", nullptr) == nullptr; }, kWait));
  EXPECT_TRUE(notepad_->WaitForText(u"see by the way ")) << notepad_->Describe();
  // Nothing more comes: a key typed now shows right behind (the hook holds
  // it behind any output still going). X has no window manager here to
  // give notepad its focus back after the question went; a user's desktop
  // does.
  ASSERT_TRUE(notepad_->WaitForFront()) << notepad_->Describe();
  ASSERT_TRUE(GiveXFocus(notepad_->Window())) << KeyboardReport();
  ASSERT_TRUE(XKeys(L"x"));
  EXPECT_TRUE(notepad_->WaitWhileChanging(u"see by the way x", 1000)) << notepad_->Describe();
  EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "the program ran";
}

// A sentence with every letter that the user types on, without a stop,
// through the start question of a phrase that would run a program: the
// keys typed after the autotext wait for notepad, the question's
// appearance or not. None of them answers
// the question (no letter presses Allow, no blank or letter Don't allow):
// the program does not run, and once the user refuses with Escape every
// key reaches notepad after the phrase's text.
TEST_F(MacrosInTheProgram, KeysTypedOnThroughTheStartQuestionNeitherAnswerItNorGetLost) {
  ForgetTrustedPhrases();
  const std::wstring mark = TempFolderPath() + L"\\qymtypedon.txt";
  DeleteFileW(mark.c_str());
  Start(u"btw", u"by the way{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>" +
                    std::u16string(mark.begin(), mark.end()) + u"\"}");
  if (IsSkipped()) return;
  std::u16string expected;
  for (const std::wstring rest : {L" and then all the quick brown fox jumps over the lazy dog"}) {
    // One run of keys, with no pause in which the user could have read
    // the question.
    ASSERT_TRUE(XType(L" see btw" + rest, 60));
    const HWND question = WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass");
    ASSERT_NE(question, nullptr) << notepad_->Describe() << "\n" << program_->Log();
    ASSERT_TRUE(WaitForUnixTools(kWait));
    // Escape comes behind every key typed: those were the target's.
    ASSERT_TRUE(XKeys(L"Escape"));
    // The blank that ended the autotext reaches notepad too: only the
    // refused rest of the phrase stays out.
    expected += u" see by the way" + std::u16string(rest.begin(), rest.end());
    EXPECT_TRUE(notepad_->WaitForText(expected)) << notepad_->Describe() << "\n" << program_->Log();
    EXPECT_TRUE(PumpUntil([] { return FindWindowW(L"TStartQuestionDlg.UnicodeClass", nullptr) == nullptr; }, kWait))
        << "the question still shows";
    ASSERT_TRUE(PumpUntil(ConsoleProgramsEnded, kWait));
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES) << "the program ran: " << ReadFileBytes(mark);
    if (HasFailure()) return;
  }
}

// A console program a phrase started takes the keyboard while its window
// shows; once it has ended and its window is gone, notepad has the
// keyboard again, and the next keys the user types reach it.
TEST_F(MacrosInTheProgram, AfterAConsoleProgramOfAPhraseTheKeysReachTheTargetAgain) {
  ForgetTrustedPhrases();
  const std::wstring mark = TempFolderPath() + L"\\qymconsole.txt";
  DeleteFileW(mark.c_str());
  Start(u"qcx", u"ran{#run \"C:\\windows\\system32\\cmd.exe\" \"/c echo ran>" +
                    std::u16string(mark.begin(), mark.end()) + u"\"}");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"qcx "));
  ASSERT_NE(WaitForShownWindow(L"TStartQuestionDlg.UnicodeClass"), nullptr)
      << notepad_->Describe() << "\n" << program_->Log();
  ASSERT_TRUE(XKeys(L"alt+a"));
  ASSERT_TRUE(PumpUntil([&] { return ReadFileBytes(mark).starts_with("ran") && ConsoleProgramsEnded(); }, kWait))
      << ReadFileBytes(mark) << "\n" << program_->Log();
  EXPECT_TRUE(notepad_->WaitForText(u"ran ")) << notepad_->Describe();
  // The user does nothing to get notepad back.
  ASSERT_TRUE(WaitForKeysTo(notepad_->Window(), kWait)) << KeyboardReport() << "\n" << program_->Log();
  const std::wstring typed = L"thirty keys after the program.";
  ASSERT_EQ(typed.size(), 30u);
  ASSERT_TRUE(XType(typed));
  EXPECT_TRUE(notepad_->WaitForText(u"ran " + std::u16string(typed.begin(), typed.end())))
      << notepad_->Describe() << "\n" << KeyboardReport();
  DeleteFileW(mark.c_str());
}

TEST_F(MacrosInTheProgram, TheInputWindowOpensBesideTheCaretAndItsAnswerIsOutput) {
  Start(u"ia", u"Dear {#input Name},");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"ia "));
  // "Dear " is typed first; the window then asks beside the caret.
  ASSERT_TRUE(notepad_->WaitForText(u"Dear ")) << notepad_->Describe();
  // The caret as notepad shows it until the window takes the focus.
  RECT caret{};
  const HWND input = WaitForShownWindow(L"TInputForm.UnicodeClass", [&] {
    const RECT now = notepad_->Caret();
    if (!IsRectEmpty(&now)) caret = now;
  });
  ASSERT_NE(input, nullptr) << "the input window did not come to the front";
  RECT window{};
  GetWindowRect(input, &window);
  wchar_t caption[32] = {};
  GetWindowTextW(input, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Name");
  ASSERT_TRUE(XKeys(L"B o b ctrl+Return"));
  EXPECT_TRUE(notepad_->WaitForText(u"Dear Bob, ")) << notepad_->Describe();
  // The window may have taken the focus before the caret was seen: it
  // stood where "Bob" starts now.
  if (IsRectEmpty(&caret)) caret = notepad_->CaretBefore(5);
  ASSERT_FALSE(IsRectEmpty(&caret)) << "notepad showed no caret";
  EXPECT_NEAR(double(window.left), double(caret.right), 2.0);
  EXPECT_NEAR(double(window.top), double(caret.top - GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYSIZEFRAME) -
                                         GetSystemMetrics(SM_CXPADDEDBORDER) - 4),
              2.0);
}

// The texts of every child window of `window`.
std::vector<std::wstring> ChildTexts(HWND window) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM lp) -> BOOL {
        wchar_t text[128] = {};
        GetWindowTextW(child, text, 128);
        reinterpret_cast<std::vector<std::wstring>*>(lp)->push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

TEST_F(MacrosInTheProgram, TheInputWindowSpeaksTheProgramsLanguage) {
  HarnessOptions options;
  options.languageLibrary = L"test_language\\raveduz.dll";
  Start(u"il", u"{#input}!", options);
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"il "));
  const HWND input = WaitForShownWindow(L"TInputForm.UnicodeClass");
  ASSERT_NE(input, nullptr) << "the input window did not come to the front";
  wchar_t caption[32] = {};
  GetWindowTextW(input, caption, 32);
  // Without a head the window asks with the language's own word.
  EXPECT_EQ(std::wstring(caption), L"Eingabe");
  const std::vector<std::wstring> texts = ChildTexts(input);
  for (const wchar_t* text : {L"&Gut", L"&Abbrechen", L"Fensterposition speichern", L"Eingabefenster immer oben"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << "no control reads " << text;
  // The translated mnemonic confirms.
  ASSERT_TRUE(XKeys(L"J a alt+g"));
  EXPECT_TRUE(notepad_->WaitForText(u"Ja! ")) << notepad_->Describe();
}

// The checked state of the first check box of `window` that reads `text`.
std::optional<bool> CheckOf(HWND window, const std::wstring& text) {
  struct Find {
    const std::wstring& text;
    HWND found = nullptr;
  } find{text};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM lp) -> BOOL {
        auto& f = *reinterpret_cast<Find*>(lp);
        if (TextOf(child) != f.text) return TRUE;
        f.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  if (!find.found) return std::nullopt;
  return SendMessageW(find.found, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The settings file as the program wrote it (UTF-16 with its mark), as text.
std::u16string SettingsText(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  return text;
}

// "Save window position": the input window opens where the user saved it
// in an earlier run, and the place it is left at is written back when the
// program ends, for the next run.
TEST_F(MacrosInTheProgram, TheInputWindowsSavedPlaceIsKeptAcrossRuns) {
  settings_ = std::make_unique<UserSettingsFile>("[Dialogs]\r\nInputDlgLeft=150\r\nInputDlgTop=120\r\n");
  ASSERT_TRUE(settings_->Written());
  Start(u"ip", u"Dear {#input Name},");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"ip "));
  const HWND input = WaitForShownWindow(L"TInputForm.UnicodeClass");
  ASSERT_NE(input, nullptr) << "the input window did not come to the front";
  RECT window{};
  GetWindowRect(input, &window);
  EXPECT_EQ(window.left, 150);
  EXPECT_EQ(window.top, 120);
  EXPECT_EQ(CheckOf(input, L"Save window position"), std::optional<bool>(true));
  // The user moves it and confirms.
  ASSERT_TRUE(SetWindowPos(input, nullptr, 210, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  ASSERT_TRUE(XKeys(L"B o b ctrl+Return"));
  EXPECT_TRUE(notepad_->WaitForText(u"Dear Bob, ")) << notepad_->Describe();
  program_.reset();
  const std::u16string written = SettingsText(settings_->Path());
  EXPECT_NE(written.find(u"InputDlgLeft=210\r\n"), std::u16string::npos) << Narrow(written);
  EXPECT_NE(written.find(u"InputDlgTop=170\r\n"), std::u16string::npos) << Narrow(written);
}

TEST_F(MacrosInTheProgram, TheSameAnswerIsAskedOnce) {
  Start(u"ib", u"{#input Name} and {#uppercase {#input name}}");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"ib "));
  ASSERT_NE(WaitForShownWindow(L"TInputForm.UnicodeClass"), nullptr) << "the input window did not come to the front";
  ASSERT_TRUE(XKeys(L"B o b ctrl+Return"));
  // A second question would stop the output before " and".
  EXPECT_TRUE(notepad_->WaitForText(u"Bob and BOB ")) << notepad_->Describe();
  EXPECT_EQ(FindWindowW(L"TInputForm.UnicodeClass", nullptr), nullptr);
}

TEST_F(MacrosInTheProgram, EscapeInTheInputWindowOutputsNothingAndLeavesTheAutotext) {
  Start(u"ic", u"{#input Name} was here");
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"ic "));
  ASSERT_NE(WaitForShownWindow(L"TInputForm.UnicodeClass"), nullptr) << "the input window did not come to the front";
  ASSERT_TRUE(XKeys(L"B o b Escape"));
  EXPECT_TRUE(PumpUntil([] { return FindWindowW(L"TInputForm.UnicodeClass", nullptr) == nullptr; }, kWait));
  EXPECT_TRUE(notepad_->WaitForText(u"ic ")) << notepad_->Describe();
  // The keyboard is back where the user was typing.
  EXPECT_TRUE(notepad_->WaitForFront()) << notepad_->Describe();
  // X has no window manager here to move its own focus after the input
  // window went; a user's desktop does.
  const std::string xFocus = XFocusName();
  if (xFocus.find("Notepad") == std::string::npos) {
    RecordProperty("xfocus", xFocus);
    EXPECT_TRUE(GiveXFocus(notepad_->Window())) << "X focus on \"" << xFocus << "\"";
  }
  // Nothing more comes: a key typed now shows right behind.
  ASSERT_TRUE(XKeys(L"x"));
  EXPECT_TRUE(notepad_->WaitWhileChanging(u"ic x", 1000)) << notepad_->Describe();
  // What came back is ordinary text in the target.
  ASSERT_TRUE(XKeys(L"BackSpace BackSpace BackSpace BackSpace"));
  ASSERT_TRUE(notepad_->WaitForText(u"")) << notepad_->Describe() << "\n" << program_->Log();
}

TEST_F(MacrosInTheProgram, TheCalendarGivesTheChosenDay) {
  Start(u"ca", u"{#calendar -head Due -s 1D -f yyyy-mm-dd}");
  if (IsSkipped()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  ASSERT_TRUE(XType(L"ca "));
  const HWND calendar = WaitForShownWindow(L"TCalendarDialog.UnicodeClass");
  ASSERT_NE(calendar, nullptr) << "the calendar window did not come to the front";
  ASSERT_TRUE(XKeys(L"Return"));
  // Tomorrow, by the shift.
  FILETIME file;
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER t{{file.dwLowDateTime, file.dwHighDateTime}};
  t.QuadPart += 24ULL * 3600 * 10000000;
  file = {t.LowPart, t.HighPart};
  SYSTEMTIME tomorrow;
  FileTimeToSystemTime(&file, &tomorrow);
  wchar_t text[32];
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &tomorrow, L"yyyy-MM-dd", text, 32);
  EXPECT_TRUE(notepad_->WaitForText(std::u16string(reinterpret_cast<const char16_t*>(text)) + u" "))
      << notepad_->Describe();
}

// The program on a phrase file of several phrases, with notepad or another
// target in front; xdotool waited for to the end of its keys.
class PhrasesInTheProgram : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  }
  void StartProgram(const std::vector<HarnessPhrase>& phrases) {
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml(phrases), L"qym phrases test.qyb");
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
  }
  void StartWithNotepad(const std::vector<HarnessPhrase>& phrases) {
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << notepad_->Describe();
    ASSERT_NO_FATAL_FAILURE(StartProgram(phrases));
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
    ASSERT_TRUE(WaitForXFocus(notepad_->Window(), kWait)) << KeyboardReport();
  }
  // A visible window of the program's of that class, once it is in front.
  HWND ProgramWindowInFront(const wchar_t* className) {
    HWND found = nullptr;
    PumpUntil(
        [&] {
          const std::vector<HWND> shown = VisibleWindowsOf(className, program_->ProcessId());
          found = shown.empty() ? nullptr : shown.front();
          return found && GetForegroundWindow() == found;
        },
        kWait);
    // Real keys go where X has its focus.
    return found && WaitForXFocus(found, kWait) ? found : nullptr;
  }
  void TearDown() override {
    program_.reset();
    notepad_.reset();
  }

  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<ProgramOnDocument> program_;
};

TEST_F(PhrasesInTheProgram, OneFormAsksForEveryFieldAndItsValuesTakeTheirPlaces) {
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad(
      {{u"fm", u"name: {#formeditbox -single -text Name}\r\ncity: {#formcombobox -text City -items a|b}"}}));
  if (IsSkipped()) return;
  ASSERT_TRUE(RunXdotool(L"type --delay 12 'fm '"));
  const HWND form = ProgramWindowInFront(L"TFormular.UnicodeClass");
  ASSERT_NE(form, nullptr) << "the form window did not come to the front\n" << notepad_->Describe();
  // One window for both fields: an edit and a combo box.
  EXPECT_EQ(VisibleWindowsOf(L"TFormular.UnicodeClass", program_->ProcessId()).size(), 1u);
  EXPECT_NE(FindWindowExW(FindWindowExW(form, nullptr, L"TFormScrollBox.UnicodeClass", nullptr), nullptr,
                          L"TUniComboBox.UnicodeClass", nullptr),
            nullptr);
  ASSERT_TRUE(RunXdotool(L"key --delay 40 b o b Tab z u g Return"));
  EXPECT_TRUE(notepad_->WaitForText(u"name: bob\r\ncity: zug ")) << notepad_->Describe();
  EXPECT_FALSE(IsWindowVisible(form));
}

TEST_F(PhrasesInTheProgram, AnInsertWithTwoMatchesOpensAMenuAtTheCaretAndDownEnterInsertsTheSecond) {
  ASSERT_NO_FATAL_FAILURE(
      StartWithNotepad({{u"sg", u"first sig"}, {u"sg", u"second sig"}, {u"is", u"x{#insert sg}y"}}));
  if (IsSkipped()) return;
  ASSERT_TRUE(RunXdotool(L"type --delay 12 'is '"));
  ASSERT_TRUE(notepad_->WaitForText(u"x")) << notepad_->Describe();
  const HWND menu = ProgramWindowInFront(L"TExForm.UnicodeClass");
  ASSERT_NE(menu, nullptr) << "the menu did not come to the front\n" << program_->Log();
  RECT shown{};
  GetWindowRect(menu, &shown);
  // Below the line typed into, near its start.
  const RECT line = notepad_->CaretBefore(0);
  EXPECT_GE(shown.top, line.top);
  EXPECT_LT(shown.top, line.top + 60);
  EXPECT_LT(std::abs(shown.left - line.left), 60);
  // The menu lists the matches last-found first: the second entry is the
  // first phrase.
  ASSERT_TRUE(RunXdotool(L"key --delay 60 Down Return"));
  EXPECT_TRUE(notepad_->WaitForText(u"xfirst sigy ")) << notepad_->Describe();
}

TEST_F(PhrasesInTheProgram, AMessageBoxAnsweredNoInsertsTheNoPhrase) {
  ASSERT_NO_FATAL_FAILURE(StartWithNotepad({{u"yp", u"yes phrase"},
                                            {u"np", u"no phrase"},
                                            {u"mb", u"{#msgbox -head Question -text Go on? -yes yp -no np}"}}));
  if (IsSkipped()) return;
  ASSERT_TRUE(RunXdotool(L"type --delay 12 'mb '"));
  const HWND box = ProgramWindowInFront(L"ExMsgForm.UnicodeClass");
  ASSERT_NE(box, nullptr) << "the message box did not come to the front\n" << notepad_->Describe();
  const ULONGLONG shown = GetTickCount64();
  wchar_t caption[32] = {};
  GetWindowTextW(box, caption, 32);
  EXPECT_EQ(std::wstring(caption), L"Question");
  // The user reads the question before answering it: keys that go on
  // with the typing would be notepad's (the hook turns keys to a question
  // after a pause of 1.5 s in the typing).
  PauseAsAUserReading(shown);
  ASSERT_TRUE(RunXdotool(L"key --delay 60 Tab space"));
  EXPECT_TRUE(notepad_->WaitForText(u"no phrase ")) << notepad_->Describe();
}

// A sentence with every letter that the user types on, without a stop,
// through the appearance of a msgbox macro's box: its keys wait for
// notepad and none answers the box. The user then stops, and goes on
// typing letters by habit before reading it: none presses a button ("y"
// is no Yes, "n" no No, "c" no Cancel); they were meant for no question
// and are refused with a sound. Escape then cancels, and
// the sentence typed through the box's appearance follows the phrase.
TEST_F(PhrasesInTheProgram, KeysTypedOnThroughAMessageBoxNeitherAnswerItNorGetLost) {
  ASSERT_NO_FATAL_FAILURE(
      StartWithNotepad({{u"yp", u"yes phrase"},
                        {u"np", u"no phrase"},
                        {u"cp", u"cancel phrase"},
                        {u"mbx", u"{#msgbox -head Question -text Go on? -yes yp -no np -cancel cp}"}}));
  if (IsSkipped()) return;
  const std::wstring sentence = L" and then all the quick brown fox jumps over the lazy dog";
  ASSERT_TRUE(XType(L"see mbx" + sentence, 60));
  const HWND box = ProgramWindowInFront(L"ExMsgForm.UnicodeClass");
  ASSERT_NE(box, nullptr) << "the message box did not come to the front\n" << notepad_->Describe();
  const ULONGLONG shown = GetTickCount64();
  ASSERT_TRUE(WaitForUnixTools(kWait));
  EXPECT_TRUE(IsWindowVisible(box)) << "a key typed on answered the box\n" << notepad_->Describe();
  // The user pauses, then types letters on as if nothing had come (a blank
  // or Enter presses the button that has the focus, as in every dialog).
  PauseAsAUserReading(shown);
  ASSERT_TRUE(XType(L"yesnookcancelthequickbrownfoxjumpsoverthelazydog", 60));
  ASSERT_TRUE(WaitForUnixTools(kWait));
  PumpUntil([] { return false; }, 500);
  EXPECT_TRUE(IsWindowVisible(box)) << "a plain letter answered the box\n" << notepad_->Describe();
  ASSERT_TRUE(XKeys(L"Escape"));
  EXPECT_TRUE(notepad_->WaitForText(u"see cancel phrase" + std::u16string(sentence.begin(), sentence.end())))
      << notepad_->Describe();
}

// A picture of 2 x 2 pixels as a Windows bitmap file.
std::string SmallBitmap() {
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = 2;
  info.biHeight = 2;
  info.biPlanes = 1;
  info.biBitCount = 24;
  const std::string pixels("\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00\x00\x00", 16);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = DWORD(file.bfOffBits + pixels.size());
  return std::string(reinterpret_cast<const char*>(&file), sizeof file) +
         std::string(reinterpret_cast<const char*>(&info), sizeof info) + pixels;
}

TEST_F(PhrasesInTheProgram, APictureFileIsPastedIntoARichEdit) {
  const std::wstring picture = TempFileName(L"qym logo.BMP");
  ASSERT_TRUE(WriteFileBytes(picture, SmallBitmap()));
  PasteTarget target(true);
  ASSERT_TRUE(target.Ready());
  ASSERT_NO_FATAL_FAILURE(
      StartProgram({{u"pf", u"{#imgfile  " + std::u16string(picture.begin(), picture.end()) + u" }"}}));
  ASSERT_TRUE(target.Activate());
  ASSERT_TRUE(WaitForXFocus(target.Window(), kWait)) << KeyboardReport();
  ASSERT_TRUE(RunXdotool(L"type --delay 12 'pf '"));
  EXPECT_TRUE(PumpUntil([&] { return target.Objects() == 1; }, kWait)) << target.Describe() << "\n" << program_->Log();
  DeleteFileW(picture.c_str());
}

}  // namespace
}  // namespace qym::test
