// The typing monitor's Win32 side under Wine: hook messages posted to a
// window that hands them to the typing link, with another program's edit
// window in the foreground and phrases in an item model built in-process;
// and the program itself logging typed characters only as key codes.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "services/program_messages.h"
#include "support/typing_fakes.h"
#include "app/win32/typing_link.h"
#include "controls/unicode/wait_form.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::BinDir;
using test::Process;
using test::PumpUntil;

// A window whose messages go to the typing link as the main window's do;
// it counts the WM_PastePhrase it receives.
class TypingWindow {
 public:
  TypingWindow() {
    window_ = test::CreateTestWindow(L"QymTypingTestWindow", &Proc, L"Typing test", true, this);
    link = std::make_unique<TTypingLink>(window_, log);
  }
  ~TypingWindow() {
    link.reset();
    DestroyWindow(window_);
    UnregisterClassW(L"QymTypingTestWindow", GetModuleHandleW(nullptr));
  }

  HWND Handle() const { return window_; }
  void PostChar(char16_t c, uint8_t vk) { PostMessageW(window_, WM_HookChar, c, vk); }

  TMainLog log{Logger()};
  std::unique_ptr<TTypingLink> link;
  int pastePhrases = 0;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto self = reinterpret_cast<TypingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->link) {
      if (msg == WM_PastePhrase) ++self->pastePhrases;
      LRESULT result = 0;
      if (self->link->HandleMessage(msg, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HWND window_ = nullptr;
};

// Another program with an edit control that has the focus.
class TypingTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = std::make_unique<Process>(BinDir() + L"macro_edit_target.exe", L"");
    ASSERT_TRUE(process_->Started());
    target_ = test::WaitForWindow(L"QymMacroEditTarget", process_->Id(), 10000);
    ASSERT_NE(target_, nullptr);
    PumpUntil([&] { return (edit_ = FindWindowExW(target_, nullptr, L"Edit", nullptr)) != nullptr; }, 5000);
    ASSERT_NE(edit_, nullptr);
    SetForegroundWindow(target_);
    ASSERT_TRUE(PumpUntil(
        [&] {
          GUITHREADINFO info{};
          info.cbSize = sizeof info;
          return GetForegroundWindow() == target_ &&
                 GetGUIThreadInfo(GetWindowThreadProcessId(target_, nullptr), &info) && info.hwndFocus == edit_;
        },
        5000));
  }

  std::wstring EditText() {
    wchar_t buf[256] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(edit_, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &length))
      return L"<no answer>";
    return std::wstring(buf, length);
  }

  AutoWordRec* TargetBuffer(TypingWindow& w) {
    return w.link->Monitor().Buffers().FindBuffer(reinterpret_cast<WindowHandle>(target_));
  }

  std::unique_ptr<Process> process_;
  HWND target_ = nullptr;
  HWND edit_ = nullptr;
};

TEST_F(TypingTargetTest, TypingAnAutotextAndABlankHandsThePhraseToTheOutput) {
  testing::StoreWorld store;
  TQymPhrase* phrase = store.Phrase(store.main.get(), u"By the way", u"btw");
  TIndexAutotexts source(store.main->TriggerIndex());
  TypingWindow window;
  window.link->Monitor().SetAutotextSource(&source);

  window.PostChar(u'b', 'B');
  window.PostChar(u't', 'T');
  window.PostChar(u'w', 'W');
  window.PostChar(u' ', VK_SPACE);
  ASSERT_TRUE(PumpUntil([&] { return window.pastePhrases == 1; }, 5000));

  TTypingMonitor& monitor = window.link->Monitor();
  EXPECT_EQ(monitor.PendingPhrase(), phrase);
  EXPECT_EQ(monitor.MatchedText(), u"btw ");
  EXPECT_EQ(monitor.MatchTriggerChar(), u" ");
  // The target was read from the foreground and its focus when the
  // characters came: no WinEvent notification was needed.
  EXPECT_EQ(monitor.Tracker().Target(), reinterpret_cast<WindowHandle>(target_));
  AutoWordRec* buffer = TargetBuffer(window);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Text, u"btw ");
  EXPECT_EQ(buffer->AppName, u"macro_edit_target.exe");
}

TEST_F(TypingTargetTest, AHeldBackEnterThatEndsNoAutotextReachesTheTarget) {
  TypingWindow window;
  window.link->Monitor().Settings().BlockEnter = true;
  window.PostChar(u'x', 'X');
  window.PostChar(u'\r', VK_RETURN);
  EXPECT_TRUE(PumpUntil([&] { return EditText() == L"\r\n"; }, 5000)) << "edit: " << EditText().size();
  AutoWordRec* buffer = TargetBuffer(window);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Text, u"x\r");
}

TEST_F(TypingTargetTest, PasteIntoBufferTakesTheClipboardText) {
  TypingWindow window;
  window.link->Monitor().Settings().WatchClipboard = true;
  window.PostChar(u'x', 'X');
  window.PostChar(u'y', 'Y');
  ASSERT_TRUE(PumpUntil([&] { return TargetBuffer(window) && TargetBuffer(window)->Text == u"xy"; }, 5000));
  TargetBuffer(window)->CaretPos = 1;

  ASSERT_TRUE(OpenClipboard(window.Handle()));
  EmptyClipboard();
  const wchar_t text[] = L"a\r\nb";
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  memcpy(GlobalLock(mem), text, sizeof text);
  GlobalUnlock(mem);
  SetClipboardData(CF_UNICODETEXT, mem);
  CloseClipboard();

  PostMessageW(window.Handle(), WM_PasteIntoBuffer, reinterpret_cast<WPARAM>(target_), 0);
  EXPECT_TRUE(PumpUntil([&] { return TargetBuffer(window)->Text == u"xa\rby"; }, 5000));
  EXPECT_EQ(TargetBuffer(window)->CaretPos, 4);
}

TEST_F(TypingTargetTest, WindowFactsOfAnotherProgram) {
  TypingWindow window;
  TWin32WindowFacts facts(window.Handle());
  const auto target = reinterpret_cast<WindowHandle>(target_);
  const auto edit = reinterpret_cast<WindowHandle>(edit_);
  EXPECT_EQ(facts.ProgramFileName(edit), u"macro_edit_target.exe");
  EXPECT_EQ(facts.RootWindow(edit), target);
  EXPECT_EQ(facts.FocusWindowOf(target), edit);
  EXPECT_EQ(facts.ForegroundWindow(), target);
  EXPECT_FALSE(facts.IsTaskbar(target));
  EXPECT_FALSE(facts.IsOwnProcessWindow(target));
  EXPECT_FALSE(facts.IsOwnThreadWindow(target));
  EXPECT_TRUE(facts.IsOwnThreadWindow(reinterpret_cast<WindowHandle>(window.Handle())));
  EXPECT_EQ(facts.WindowTitle(target), u"Macro edit target");
  EXPECT_TRUE(window.link->InstallWinEventHook());
}

TEST_F(TypingTargetTest, TheProgramLogsTypedCharactersOnlyAsKeyCodes) {
  const std::wstring log = test::DesktopDir() + L"\\debug.txt";
  DeleteFileW(log.c_str());
  Process program(BinDir() + L"quillorymatic.exe", L"-nohook -debug");
  ASSERT_TRUE(program.Started());
  HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
  ASSERT_NE(main, nullptr);
  for (char16_t c : std::u16string(u"Secret ")) PostMessageW(main, WM_HookChar, c, c == u' ' ? VK_SPACE : c & ~0x20);
  // The program answers messages in order: once the ping is logged, the
  // characters before it were processed.
  PostMessageW(main, WM_HookPing, 7, 8);
  EXPECT_TRUE(PumpUntil([&] { return test::ReadFileBytes(log).find("Hook ping OK") != std::string::npos; }, 10000));
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.WaitForExit(10000));
  const std::string text = test::ReadFileBytes(log);
  EXPECT_NE(text.find("Got char: key 83"), std::string::npos) << text;
  EXPECT_NE(text.find("Current input: 7 characters"), std::string::npos) << text;
  EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("ecre"), std::string::npos) << text;
  DeleteFileW(log.c_str());
}

// The busy state shows the wait window while the visible editor loads or
// saves a phrase file, with the text of the moment, and takes it away when
// it ends; a wait window another piece of work shows stays as that work
// left it.
TEST(BusyWaitWindow, ShowsWhileTheEditorLoadsAndLeavesAnotherWorksWindowAlone) {
  TypingWindow window;
  ShowWindow(window.Handle(), SW_SHOWNOACTIVATE);
  TWaitForm wait;
  bool loading = true;
  window.link->SetFileBusyQuery([&] { return loading; });
  window.link->SetWaitWindow(&wait, [] { return std::u16string(u"Loading phrase files..."); });
  TBusyState& busy = window.link->Busy();
  busy.EnableProgram(false);
  EXPECT_TRUE(wait.Visible());
  EXPECT_EQ(wait.Message(), u"Loading phrase files...");
  busy.EnableProgram(true);
  EXPECT_FALSE(wait.Visible());
  // An import's wait window: the busy state neither takes nor hides it.
  wait.SetMessage(u"Importing");
  wait.ShowWaiting();
  busy.EnableProgram(false);
  EXPECT_EQ(wait.Message(), u"Importing");
  busy.EnableProgram(true);
  EXPECT_TRUE(wait.Visible());
  wait.HideWaiting();
  // Nothing loading: no wait window.
  loading = false;
  busy.EnableProgram(false);
  EXPECT_FALSE(wait.Visible());
  busy.EnableProgram(true);
}

}  // namespace
}  // namespace qym
