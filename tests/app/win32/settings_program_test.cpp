// The settings file in the real program under Wine: quillorymatic.exe
// started with a hand-written "config6.ini" in the user's data folder
// follows it, typed at with real X keyboard events, and writes it back
// with every key it held when it is closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/ini_document.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

// Types with real X keyboard events and waits until xdotool has ended, so
// that no key lands in a later test.
bool TypeAndWait(const std::wstring& text) {
  const auto run = RunUnixCommand(L"xdotool type --delay 12 '" + text + L"'", kWait);
  return run && run->exitCode == 0;
}

// Answers the program's "Error" box with OK once it shows, keeping its text.
class ErrorBoxAnswer {
 public:
  ErrorBoxAnswer() {
    thread_ = std::thread([this] {
      while (!stop_) {
        if (HWND box = FindWindowW(L"#32770", L"Error")) {
          wchar_t text[1024] = {};
          for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child;
               child = FindWindowExW(box, child, L"Static", nullptr)) {
            GetWindowTextW(child, text, 1024);
            if (text[0]) break;
          }
          shown_ = text;
          PostMessageW(box, WM_COMMAND, IDOK, 0);
          return;
        }
        Sleep(20);
      }
    });
  }
  ~ErrorBoxAnswer() { Shown(); }
  // The box's text once it was answered.
  std::wstring Shown() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return shown_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::wstring shown_;
  std::thread thread_;
};

// The user's settings file is the test's while it runs.
class SettingsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  }
  void TearDown() override {
    program_.reset();
    target_.reset();
    file_.reset();
  }
  // Writes the settings, then starts the target and the program on the phrases.
  void Start(const std::string& settings, const std::vector<HarnessPhrase>& phrases) {
    file_ = std::make_unique<UserSettingsFile>(settings);
    ASSERT_TRUE(file_->Written());
    target_ = std::make_unique<PasteTarget>(false);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml(phrases), L"qym settings test.qyb");
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(target_->Activate()) << target_->Describe();
  }

  std::unique_ptr<UserSettingsFile> file_;
  std::unique_ptr<PasteTarget> target_;
  std::unique_ptr<ProgramOnDocument> program_;
};

// "TakeClbFrom" 0: every phrase goes through the clipboard, pasted with
// Ctrl+V, where the program's default types it key by key.
TEST_F(SettingsProgram, WithThePasteMethodSetToTheClipboardAPhraseIsPastedWithCtrlV) {
  Start("[Expert]\r\nTakeClbFrom=0\r\n", {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  ASSERT_TRUE(TypeAndWait(L"btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  EXPECT_GE(target_->KeyPresses('V'), 1) << target_->Describe();
  EXPECT_EQ(ClipboardText().substr(0, 10), u"by the way");
}

// With a "GlobalPrefix" only the prefixed autotext expands.
TEST_F(SettingsProgram, WithAGlobalPrefixOnlyThePrefixedAutotextExpands) {
  Start("[Expert]\r\nGlobalPrefix=,\r\n", {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  ASSERT_TRUE(TypeAndWait(L"btw "));
  EXPECT_TRUE(PumpUntil([&] { return target_->Text() == u"btw "; }, kWait)) << target_->Describe();
  ASSERT_TRUE(TypeAndWait(L",btw "));
  EXPECT_TRUE(target_->WaitForText(u"btw by the way ", kWait)) << target_->Describe();
}

// Closed with WM_CLOSE, the program writes the file back (as UTF-16) with
// every key the hand-written one held: those it knows with the values it
// holds, the others untouched; a key out of range was reported in the log.
TEST_F(SettingsProgram, ClosedTheProgramWritesBackEveryKeyTheFileHeld) {
  const std::string handWritten =
      "[General]\r\nExecKey=13\r\nIgnoreCaps=1\r\nCheckUpdates=7\r\nBeepAutotext=0\r\n"
      "[Dialogs]\r\nShowDeleteDlg=0\r\nInputOnTop=0\r\nLanguage=0\r\n"
      "[Expert]\r\nGlobalPrefix=\r\nKeyDelay=3\r\nBlockEnter=1\r\n"
      "[Popup]\r\nPopupDelay=250\r\n[Main Window]\r\nLeft=40\r\n"
      "[Made Up]\r\nNobodyKnowsMe=42\r\n";
  ErrorBoxAnswer box;
  Start(handWritten, {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  // The key out of range was told once, and start-up went on.
  const std::wstring shown = box.Shown();
  EXPECT_EQ(shown.rfind(L"Could not load Settings:", 0), 0u) << shown.size();
  EXPECT_NE(shown.find(L"CheckUpdates"), std::wstring::npos);
  const std::string log = program_->Log();
  EXPECT_NE(log.find("ErrorCode: #22"), std::string::npos);
  // With "-debug" the program logs whether it runs elevated and the
  // terminal client name, without failing.
  EXPECT_NE(log.find("Elevated: "), std::string::npos);
  EXPECT_NE(log.find("Terminal client: "), std::string::npos);
  ASSERT_TRUE(program_->Close());
  const std::string written = ReadFileBytes(file_->Path());
  ASSERT_EQ(written.substr(0, 2), "\xFF\xFE");
  const TIniDocument after = TIniDocument::FromBytes(written, CP_ACP);
  const TIniDocument hand = TIniDocument::FromBytes(handWritten, CP_ACP);
  struct Key {
    const char16_t* section;
    const char16_t* name;
    const char16_t* value;  // what the program writes back
  };
  for (const Key& key : {Key{u"General", u"ExecKey", u"13"}, Key{u"General", u"IgnoreCaps", u"1"},
                         Key{u"General", u"CheckUpdates", u"1"}, Key{u"General", u"BeepAutotext", u"0"},
                         Key{u"Dialogs", u"ShowDeleteDlg", u"0"}, Key{u"Dialogs", u"InputOnTop", u"0"},
                         Key{u"Dialogs", u"Language", u"0"}, Key{u"Expert", u"GlobalPrefix", u""},
                         Key{u"Expert", u"KeyDelay", u"3"}, Key{u"Expert", u"BlockEnter", u"1"},
                         Key{u"Popup", u"PopupDelay", u"250"}, Key{u"Main Window", u"Left", u"40"},
                         Key{u"Made Up", u"NobodyKnowsMe", u"42"}}) {
    ASSERT_TRUE(hand.Find(key.section, key.name));
    EXPECT_EQ(after.Find(key.section, key.name), std::u16string(key.value))
        << std::string(key.name, key.name + std::char_traits<char16_t>::length(key.name));
  }
  // And the keys the hand-written file did not have, with the defaults.
  EXPECT_EQ(after.Find(u"Expert", u"TakeClbFrom"), u"300");
}

// Started with "-debug", a run that logged an error says so when it ends:
// the settings file's value out of range is such an error.
TEST_F(SettingsProgram, ARunThatLoggedAnErrorSaysSoAtItsEnd) {
  ErrorBoxAnswer box;
  Start("[General]\r\nCheckUpdates=7\r\n", {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  ASSERT_FALSE(box.Shown().empty()) << "the settings error was not told at the start";
  ASSERT_NE(program_->Log().find("ErrorCode: #22"), std::string::npos) << program_->Log();
  EXPECT_TRUE(program_->EndOfRunBox().empty()) << "told before the end";
  ASSERT_TRUE(program_->Close()) << program_->Log();
  EXPECT_EQ(program_->EndOfRunBox(), L"Unexpected errors occured! Check debug.txt for details.");
}

// The bytes of a text as an editor saves it.
std::string Utf16Bytes(const std::wstring& text, bool bigEndian, bool mark) {
  std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (wchar_t c : text) {
    const char lo = char(c & 0xFF), hi = char((c >> 8) & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

// The settings file as whatever editor saved it: the program opens the
// phrase file it names (a path with a letter beyond ASCII), follows its
// prefix, and writes every value back unchanged when it closes.
TEST_F(SettingsProgram, ASettingsFileInAnyEncodingOfAnEditorIsReadAndWrittenBackWhole) {
  if (IsSkipped()) return;
  struct Case {
    const char* name;
    std::function<std::string(const std::wstring&)> encode;
  };
  const Case cases[] = {
      {"UTF-16 big-endian", [](const std::wstring& t) { return Utf16Bytes(t, true, true); }},
      {"UTF-16 little-endian without a byte order mark", [](const std::wstring& t) { return Utf16Bytes(t, false, false); }},
      {"UTF-8 without a byte order mark", [](const std::wstring& t) { return Utf8Of(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring phrases = TempFileName(L"qym settings Zo\u00eb.qyb");
    const std::wstring text = L"[Phrase File]\r\nPhrasesLocation=" + phrases +
                              L"\r\n[Expert]\r\nGlobalPrefix=,\r\n[Statistics]\r\nTotalPhrases=42\r\n";
    file_ = std::make_unique<UserSettingsFile>(c.encode(text));
    ASSERT_TRUE(file_->Written());
    target_ = std::make_unique<PasteTarget>(false);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    // Started as the user starts it: the phrase file is the one the settings name.
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml({{u"btw", u"by the way"}}), L"qym settings Zo\u00eb.qyb",
                                                   L"", L"", false);
    ASSERT_TRUE(program_->Ready()) << program_->Describe() << "\n" << program_->Log().substr(0, 4000);
    ASSERT_EQ(program_->File(), phrases);
    ASSERT_TRUE(target_->Activate()) << target_->Describe();
    ASSERT_TRUE(TypeAndWait(L",btw "));
    EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe() << "\n" << program_->Log();
    ASSERT_TRUE(program_->Close());
    const std::string written = ReadFileBytes(file_->Path());
    const TIniDocument after = TIniDocument::FromBytes(written, CP_ACP);
    EXPECT_EQ(after.Find(u"Phrase File", u"PhrasesLocation"), std::u16string(phrases.begin(), phrases.end()));
    EXPECT_EQ(after.Find(u"Expert", u"GlobalPrefix"), u",");
    EXPECT_EQ(after.Find(u"Statistics", u"TotalPhrases"), u"43");
    EXPECT_EQ(GetFileAttributesW((file_->Path() + L".bad").c_str()), INVALID_FILE_ATTRIBUTES)
        << "a file read whole is not kept aside";
    program_.reset();
    target_.reset();
    file_.reset();
  }
}

// A file the program cannot read whole is kept as "config6.ini.bad" and the
// user told; what could be read is used, and a new file is written.
TEST_F(SettingsProgram, ASettingsFileThatCannotBeReadWholeIsKeptAside) {
  if (IsSkipped()) return;
  // UTF-16 with a byte left over at its end (and discovery on the
  // loopback, so that nothing is added to it).
  const std::string bytes =
      Utf16Bytes(L"[Expert]\r\nGlobalPrefix=,\r\n[Network]\r\nBroadcastAddress=127.255.255.255\r\n", false, true) + "x";
  const std::wstring bad = UserSettingsFile::DefaultPath() + L".bad";
  DeleteFileW(bad.c_str());
  ErrorBoxAnswer box;
  Start(bytes, {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  const std::wstring shown = box.Shown();
  EXPECT_NE(shown.find(L"config6.ini.bad"), std::wstring::npos) << Utf8Of(shown);
  EXPECT_EQ(ReadFileBytes(bad), bytes);
  ASSERT_TRUE(TypeAndWait(L",btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  ASSERT_TRUE(program_->Close());
  EXPECT_EQ(TIniDocument::FromBytes(ReadFileBytes(file_->Path()), CP_ACP).Find(u"Expert", u"GlobalPrefix"), u",");
  EXPECT_EQ(ReadFileBytes(bad), bytes);
  DeleteFileW(bad.c_str());
}

// The main window of a started program, while it may still be starting.
HWND MainWindowOf(const Process& program) {
  return WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), kWait);
}

// The program's "Error" box, once it shows.
HWND WaitForErrorBox(const Process& program) { return WaitForBox(L"Error", program.Id(), 3 * kWait); }

// Closing the program while it tells that a value was out of range loses
// none of the other values: they are written back as they were read.
TEST_F(SettingsProgram, ClosedWhileTheSettingsErrorShowsTheProgramKeepsTheOtherValues) {
  if (IsSkipped()) return;
  file_ = std::make_unique<UserSettingsFile>(
      "[General]\r\nExecKey=70000\r\n[Expert]\r\nGlobalPrefix=,\r\nKeyDelay=3\r\n"
      "[Statistics]\r\nTotalPhrases=42\r\nTotalChars=4242\r\n");
  ASSERT_TRUE(file_->Written());
  const std::wstring phrases = TempFileName(L"qym settings error box.qyb");
  ASSERT_TRUE(WriteFileBytes(phrases, PhraseFileXml({{u"btw", u"by the way"}})));
  Process program(BinDir() + L"quillorymatic.exe", L"\"-open=" + phrases + L"\"");
  ASSERT_TRUE(program.Started());
  const HWND box = WaitForErrorBox(program);
  ASSERT_NE(box, nullptr) << "the settings error did not show";
  const HWND main = MainWindowOf(program);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  // The box goes with the program; should it stay, it is answered.
  if (!program.WaitForExit(kWait) && IsWindow(box)) PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(program.WaitForExit(3 * kWait)) << "the program did not end";
  const TIniDocument after = TIniDocument::FromBytes(ReadFileBytes(file_->Path()), CP_ACP);
  EXPECT_EQ(after.Find(u"Expert", u"GlobalPrefix"), u",");
  EXPECT_EQ(after.Find(u"Expert", u"KeyDelay"), u"3");
  EXPECT_EQ(after.Find(u"Statistics", u"TotalPhrases"), u"42");
  EXPECT_EQ(after.Find(u"Statistics", u"TotalChars"), u"4242");
  // The value out of range is gone: the default is written in its place.
  EXPECT_EQ(after.Find(u"General", u"ExecKey"), u"9");
  DeleteFileW(phrases.c_str());
}

// At log-off the settings are written before the session ends: Windows
// asks (WM_QUERYENDSESSION), then ends the session (WM_ENDSESSION), and
// may end the process without a WM_CLOSE.
TEST_F(SettingsProgram, AtLogOffTheSettingsAreWritten) {
  Start("[Expert]\r\nKeyDelay=3\r\n", {{u"btw", u"by the way"}});
  if (IsSkipped()) return;
  ASSERT_TRUE(TypeAndWait(L"btw "));
  ASSERT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  const HWND main = program_->MainWindow();
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer));
  EXPECT_EQ(answer, TRUE);
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer);
  const std::string written = ReadFileBytes(file_->Path());
  ASSERT_EQ(written.substr(0, 2), "\xFF\xFE") << "config6.ini was not written";
  const TIniDocument after = TIniDocument::FromBytes(written, CP_ACP);
  EXPECT_EQ(after.Find(u"Expert", u"KeyDelay"), u"3");
  EXPECT_EQ(after.Find(u"Statistics", u"TotalPhrases"), u"1");
}

}  // namespace
}  // namespace qym::test
