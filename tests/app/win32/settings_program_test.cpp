// The settings file in the real program under Wine: quillorymatic.exe
// started with a hand-written "config6.ini" in the user's data folder
// follows it, typed at with real X keyboard events, and writes it back
// with every key it held when it is closed.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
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

}  // namespace
}  // namespace qym::test
