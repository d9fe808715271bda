// The end of the session, and a close, while the program is in the middle
// of something: quillorymatic.exe typing key by key, pasting piece by
// piece (each piece waits until the target has taken it), waiting for the
// answer of the phrase's input window, or showing its options dialog, each
// a wait that handles the messages sent to the program meanwhile. The
// settings are on the disk when WM_ENDSESSION has been answered, what ran
// stops, and the program ends by itself, with status 0.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/ini_document.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"
#include "tray_clicks.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;

// The program with a settings file of the test's and the edit program in
// front.
class SessionEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  }
  void TearDown() override {
    // A program that did not end is ended, so that the next test starts
    // its own.
    if (program_ && program_->ExitCode() == STILL_ACTIVE) {
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, program_->ProcessId())) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, kWait);
        CloseHandle(process);
      }
    }
    program_.reset();
    target_.reset();
    file_.reset();
  }
  void Start(const char16_t* phrase) {
    file_ = std::make_unique<UserSettingsFile>("[Expert]\r\nGlobalPrefix=,\r\n");
    ASSERT_TRUE(file_->Written());
    target_ = std::make_unique<PasteTarget>(false);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    program_ = std::make_unique<ProgramOnDocument>(PhraseFileXml({{u"qlong", phrase}}), L"qym session end.qyb");
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(target_->Activate()) << target_->Describe();
  }
  HWND Edit() const { return GetDlgItem(target_->Window(), 1); }
  // Windows asks, then ends the session; the system may end the process
  // as soon as WM_ENDSESSION is answered: the settings are on the disk
  // then, with the phrases output so far counted.
  void EndTheSession(const char16_t* phrasesCounted) {
    const HWND main = program_->MainWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer))
        << program_->Log();
    EXPECT_EQ(answer, TRUE);
    EXPECT_TRUE(SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer))
        << "WM_ENDSESSION was not answered within " << kWait << " ms\n" << program_->Log();
    const std::string written = ReadFileBytes(file_->Path());
    ASSERT_EQ(written.substr(0, 2), "\xFF\xFE") << "config6.ini was not written\n" << program_->Log();
    const TIniDocument after = TIniDocument::FromBytes(written, CP_ACP);
    EXPECT_EQ(after.Find(u"Expert", u"GlobalPrefix"), u",");
    EXPECT_EQ(after.Find(u"Statistics", u"TotalPhrases"), phrasesCounted);
  }
  // The program ends by itself, neither crashed nor still busy.
  void ExpectTheProgramEnds() {
    const bool ended = program_->WaitForExit(2 * kWait);
    const size_t typed = ControlText(Edit()).size();
    ASSERT_TRUE(ended) << "the program did not end; the target holds " << typed << " characters\n" << program_->Log();
    EXPECT_EQ(program_->ExitCode(), 0u) << "the program ended with status 0x" << std::hex << program_->ExitCode()
                                        << "\n" << program_->Log();
  }

  std::unique_ptr<UserSettingsFile> file_;
  std::unique_ptr<PasteTarget> target_;
  std::unique_ptr<ProgramOnDocument> program_;
};

// What the output is doing when the program is told to end.
struct Running {
  const char* name;
  const char16_t* phrase;
  // The output has reached its wait: the target holds this many
  // characters, or (0) the input window shows.
  size_t typed;
};

// How the program is told to end: the session ends, or it is closed
// (WM_CLOSE).
enum class End { Session, Close };

struct Case {
  Running running;
  End end;
};

constexpr Running kTyping{"TypingKeyByKey", u"{#loop abcdefghij -count 100000}", 100};
constexpr Running kPasting{"PastingPieceByPiece", u"{#pasteoptions -method cb}{#loop abcdefghij{#calc 1} -count 100000}",
                           100};
constexpr Running kAsking{"AskingItsInputWindow", u"Dear {#input Name},", 0};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.running.name << (c.end == End::Session ? " at the end of the session" : " when closed");
}

// The program's input window while it shows.
HWND InputWindow() {
  const HWND input = FindWindowW(L"TInputForm.UnicodeClass", nullptr);
  return input && IsWindowVisible(input) ? input : nullptr;
}

class EndWhileOutputRuns : public SessionEnd, public testing::WithParamInterface<Case> {};

TEST_P(EndWhileOutputRuns, TheOutputStopsTheSettingsAreWrittenAndTheProgramEnds) {
  const Case& c = GetParam();
  Start(c.running.phrase);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(XType(L",qlong ", 12));
  if (c.running.typed)
    ASSERT_TRUE(PumpUntil([&] { return ControlText(Edit()).size() >= c.running.typed; }, kWait))
        << target_->Describe() << "\n" << program_->Log();
  else
    ASSERT_TRUE(PumpUntil([] { return InputWindow() != nullptr; }, kWait))
        << "the input window did not show; " << target_->Describe() << "\n" << program_->Log();

  if (c.end == End::Session) {
    EndTheSession(u"1");
    if (HasFatalFailure()) return;
  } else {
    ASSERT_TRUE(PostMessageW(program_->MainWindow(), WM_CLOSE, 0, 0));
  }
  ExpectTheProgramEnds();
  std::printf("%s: %zu characters in the target\n", c.running.name, ControlText(Edit()).size());
  if (c.end == End::Close) {
    const std::string written = ReadFileBytes(file_->Path());
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE") << "config6.ini was not written\n" << program_->Log();
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EndWhileOutputRuns,
                         testing::Values(Case{kTyping, End::Session}, Case{kPasting, End::Session},
                                         Case{kAsking, End::Session}, Case{kTyping, End::Close},
                                         Case{kPasting, End::Close}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.running.name) +
                                  (info.param.end == End::Session ? "AtTheEndOfTheSession" : "WhenClosed");
                         });

// The options dialog, opened by Alt and a click on the tray icon, shows
// over the editor when the session ends: the dialog closes unanswered, and
// the program ends.
TEST_F(SessionEnd, WhileTheOptionsDialogShowsTheSettingsAreWrittenAndTheProgramEnds) {
  Start(u"by the way");
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(ClickTrayIcon(L"alt", [&] { return program_->Log(); })) << program_->Log();
  ASSERT_TRUE(PumpUntil([&] { return !VisibleWindowsOf(L"TSettingsForm.UnicodeClass", program_->ProcessId()).empty(); },
                        kWait))
      << "the options dialog did not show\n" << program_->Log();
  EndTheSession(u"0");
  if (HasFatalFailure()) return;
  ExpectTheProgramEnds();
}

}  // namespace
}  // namespace qym::test
