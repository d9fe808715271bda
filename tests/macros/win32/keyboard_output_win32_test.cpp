// Keyboard output into an edit control of another process: each typing
// method, key macros through the engine, the target window and its caret.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "macros/key_by_key_paste.h"
#include "macros/macro_engine.h"
#include "macros/win32/win32_input.h"
#include "macros/win32/win32_windows.h"
#include "support/null_macro_host.h"
#include "support/win32/win32_support.h"

namespace qym::macros {
namespace {

using test::BinDir;
using test::Process;
using test::PumpUntil;

// The engine's output, its control and the target activation as the paste
// driver has them: typing, key macros and the target activation go to the
// system. No dialogs.
class TSystemHost final : public IMacroOutput, public IOutputControl, public ITargetActivation {
 public:
  // The host keeps references to the target and the paster, so both must outlive it. RunMacros
  // meets this by building a host per run from the fixture's own members.
  TSystemHost(TTargetWindow& target, TKeyByKeyPaster& paster, HWND window)
      : target_(target), paster_(paster), window_(window) {}

  // This object fills the first three roles and the quiet host fills the last two, so output,
  // control and activation all act on the one window given to the constructor.
  TMacroHost Roles() { return TMacroHost{*this, *this, *this, quiet_, quiet_}; }

  // Clipboard output is dropped, so text can reach the edit only as typed or posted characters or
  // as key events.
  void ClipboardPaste(const std::u16string&, bool) override {}
  void KeyByKeyPaste(const std::u16string& text, bool upperCase) override {
    // Macro text goes through the same paster that Paste uses, here with default settings instead
    // of a chosen method.
    paster_.KeyByKeyPaste(text, {}, {}, upperCase, TKeyByKeySettings{}, FromHwnd(window_), 0);
  }
  void PasteImageFile(const std::u16string&) override {}
  void PlaySimKeys(const SimRec& rec) override {
    // The callback answers false each time, in step with IsOutputCancelled, so no key sequence is
    // broken off halfway.
    target_.PlaySimKeysInWindow(FromHwnd(window_), rec, [] { return false; });
  }
  bool ExecutePhrase(IMacroItem&, bool, bool, const std::u16string&, const std::u16string&) override { return false; }
  bool IsOutputCancelled() override { return false; }
  void SetCancelOutput(bool) override {}
  void QuestionWindow(bool) override {}
  void TargetMayChange() override {}
  void TargetTakesOutput() override {}
  void ChangeTargetChangeLock(int) override {}
  // The answer is the fixed test window, whichever window is in front at the moment.
  WindowHandle GetTargetWindow() override { return FromHwnd(window_); }
  void ActivateTarget(int delayMs) override { target_.ActivateTargetWindow(FromHwnd(window_), delayMs, false); }
  // The delay stays 0 because SetKeyDelay ignores its argument, so a macro cannot slow the tests
  // down.
  int GetKeyDelay() override { return 0; }
  void SetKeyDelay(int) override {}
  // The namespace must be written out: inside the class, plain WaitMs would find this one-argument
  // member and hide the free function.
  void WaitMs(int ms) override { macros::WaitMs(target_.Keyboard().Input(), target_.Keyboard().Clock(), ms); }

 private:
  testing_support::TNullMacroHost quiet_;
  TTargetWindow& target_;
  TKeyByKeyPaster& paster_;
  HWND window_;
};

// Each test gets its own target process and a fresh chain of input, keyboard, target and paster
// objects. Typing goes through the system's input queue and arrives later, so results are polled
// with a time limit instead of being read once.
class MacroEditTargetTest : public ::testing::Test {
 protected:
  // The steps build on each other: the process must run before its window can be found, the edit
  // must exist before it can have the focus, and only then can a typed character arrive. ASSERT
  // stops at the first step that fails, so later ones do not run on null handles.
  void SetUp() override {
    process_ = std::make_unique<Process>(BinDir() + L"macro_edit_target.exe", L"");
    ASSERT_TRUE(process_->Started());
    // The search takes both the class name and the process id, so a target window left by another
    // run is not mistaken for this one.
    window_ = test::WaitForWindow(L"QymMacroEditTarget", process_->Id(), 10000);
    ASSERT_NE(window_, nullptr);
    // The edit is made while the window is being created.
    PumpUntil([&] { return (edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr)) != nullptr; }, 5000);
    ASSERT_NE(edit_, nullptr);
    // Simulated keys go to whatever window has the focus, so this must succeed before anything is
    // typed.
    ASSERT_TRUE(BringToFront());
    // The input path is ready once a probe character arrives.
    ASSERT_TRUE(TypedArrives([&] { keyboard_.SendUnicodeChar(u'p'); }, L"p"));
    // Removes the probe character, so each test starts with an empty edit.
    SetText(L"");
  }

  // Asking for the foreground is only a request that the system may delay or refuse, so success is
  // judged by the state reached within five seconds.
  bool BringToFront() {
    SetForegroundWindow(window_);
    return PumpUntil(
        [&] {
          // GetFocus would report only this thread's own focus. GetGUIThreadInfo reads that of the
          // target's thread, and it fails unless cbSize is set first.
          GUITHREADINFO info{};
          info.cbSize = sizeof info;
          return GetForegroundWindow() == window_ &&
                 GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &info) && info.hwndFocus == edit_;
        },
        5000);
  }

  // Reads the edit with a message because it belongs to another process. The timeout turns a
  // target that hangs into a text that matches no expectation, instead of a test that never ends.
  // At most 255 characters come back, since the 256 include the terminator.
  std::wstring Text() {
    wchar_t buf[256] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(edit_, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                             &length))
      return L"<no answer>";
    // The message result is the number of characters copied without the terminator, so it is the
    // string's length.
    return std::wstring(buf, length);
  }

  void SetText(const wchar_t* text) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &ignored);
  }

  // With null pointers EM_GETSEL returns both ends packed into one value, start in the low word
  // and end in the high word. That holds for positions up to 65535, far beyond the short texts
  // used here.
  std::pair<int, int> Selection() {
    DWORD_PTR sel = 0;
    SendMessageTimeoutW(edit_, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 2000, &sel);
    return {LOWORD(sel), HIWORD(sel)};
  }

  // Equal ends make an empty selection, which places the caret: 6, 6 puts it behind "abcdef".
  void Select(int from, int to) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(edit_, EM_SETSEL, from, to, SMTO_ABORTIFHUNG, 2000, &ignored);
  }

  // Runs the typing once, then polls until the whole text equals what is expected. A missing,
  // doubled or wrong character therefore ends in a timeout and false.
  template <class F>
  bool TypedArrives(F type, const std::wstring& expected) {
    type();
    return PumpUntil([&] { return Text() == expected; }, 5000);
  }

  // Types the text directly through the paster, without the engine, so a failure points to the
  // typing method and not to macro handling.
  void Paste(const std::u16string& text, int method) {
    TKeyByKeySettings settings;
    settings.Method = method;
    target_.GetModifierState();
    paster_.KeyByKeyPaste(text, {}, {}, false, settings, FromHwnd(window_), 0);
  }

  // Host and engine are new on each call, but state_ belongs to the fixture. Two calls in one test
  // therefore share it with each other and with the paster.
  void RunMacros(const std::u16string& text) {
    TSystemHost host(target_, paster_, window_);
    TMacroHandlers handlers;
    TMacroEngine engine(host.Roles(), handlers, state_);
    std::u16string ignored;
    engine.ExecuteMacroText(0, text, omKeyByKey, nullptr, {}, false, false, {}, {}, false, ignored);
  }

  // Members are built from top to bottom and destroyed in reverse. Each object below takes
  // references to earlier ones, so moving keyboard_, target_ or paster_ above what it uses would
  // hand it objects that are not built yet.
  std::unique_ptr<Process> process_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  TWin32InputSystem input_;
  TWin32Clock clock_;
  TKeyboardOutput keyboard_{input_, clock_};
  TWin32WindowSystem windows_;
  TTargetWindow target_{windows_, keyboard_};
  TMacroState state_;
  TKeyByKeyPaster paster_{target_, state_};
};

// What the edit holds, its line ends and characters beyond ASCII written
// out.
std::string EditTextShown(const std::wstring& text) {
  std::string shown = "\"";
  for (wchar_t c : text) {
    if (c == L'\r') shown += "\\r";
    else if (c == L'\n') shown += "\\n";
    else if (c >= 0x20 && c < 0x7F) shown += char(c);
    else {
      // A wchar_t has 16 bits here, so the code takes six characters and a terminator, well within
      // 16.
      char code[16];
      std::snprintf(code, sizeof code, "\\u%04X", unsigned(c));
      shown += code;
    }
  }
  return shown + "\" (" + std::to_string(text.size()) + " characters)";
}

// The sample joins a plain letter, a letter beyond ASCII, a line end and a character after it. The
// last one shows that typing goes on behind the break, and the exact comparison shows that the
// break arrives just once.
const std::u16string kSample = u"H\u00e9\r\nx";
const std::wstring kSampleInEdit = L"H\u00e9\r\nx";

TEST_F(MacroEditTargetTest, UnicodeMethodTypesTheSample) {
  EXPECT_TRUE(TypedArrives([&] { Paste(kSample, kbUnicode); }, kSampleInEdit)) << "got: " << EditTextShown(Text());
}

TEST_F(MacroEditTargetTest, LayoutMethodTypesTheSample) {
  EXPECT_TRUE(TypedArrives([&] { Paste(kSample, kbLayout); }, kSampleInEdit)) << "got: " << EditTextShown(Text());
}

TEST_F(MacroEditTargetTest, PostedCharactersTypeTheSample) {
  EXPECT_TRUE(TypedArrives([&] { Paste(kSample, kbPostChars); }, kSampleInEdit)) << "got: " << EditTextShown(Text());
}

// The caret starts behind the last letter at 6, and two steps left make it 4. Both ends must be 4,
// so a Shift held by mistake, which would select text, fails the test.
TEST_F(MacroEditTargetTest, LeftWithCountMovesTheCaretTwoCharactersLeft) {
  SetText(L"abcdef");
  Select(6, 6);
  RunMacros(u"{#LEFT -count 2}");
  EXPECT_TRUE(PumpUntil([&] { return Selection() == std::pair{4, 4}; }, 5000))
      << Selection().first << "," << Selection().second;
}

// The second macro builds on the first. Shift with three Lefts selects 3 to 6, DEL removes "def",
// x makes "abcx", HOME goes to the front, and y typed under Shift gives "Yabcx".
TEST_F(MacroEditTargetTest, KeyChordsReachTheControl) {
  SetText(L"abcdef");
  Select(6, 6);
  RunMacros(u"{#SHIFT {#LEFT -count 3}}");
  EXPECT_TRUE(PumpUntil([&] { return Selection() == std::pair{3, 6}; }, 5000))
      << Selection().first << "," << Selection().second;
  RunMacros(u"{#DEL}x{#HOME}{#SHIFT -chars y}");
  EXPECT_TRUE(PumpUntil([&] { return Text() == L"Yabcx"; }, 5000)) << "got: " << EditTextShown(Text());
}

TEST_F(MacroEditTargetTest, TheTargetIsTheActiveForeignWindowAndItsCaretIsFound) {
  EXPECT_EQ(ToHwnd(windows_.FindActiveForeignWindow(0)), window_);
  EXPECT_EQ(ToHwnd(windows_.GetFocusedControl(FromHwnd(window_))), edit_);
  RECT editRect;
  GetWindowRect(edit_, &editRect);
  const TRect caret = target_.GetCursorCoordinates(FromHwnd(window_), cpNearTray);
  // Both rectangles are in screen coordinates. The exact caret place depends on font and borders,
  // so the test asks only that it lies inside the edit.
  EXPECT_GE(caret.Left, editRect.left);
  EXPECT_LE(caret.Right, editRect.right);
  EXPECT_GE(caret.Top, editRect.top);
  EXPECT_LE(caret.Bottom, editRect.bottom);
  EXPECT_EQ(target_.LastFoundCaretRect(), caret);
}

TEST_F(MacroEditTargetTest, ActivationReleasesAShiftLeftDown) {
  // Only the press is sent, with no release. If activation left Shift down, the a typed below
  // would arrive as A and the comparison would fail.
  keyboard_.SendVirtualKeys({vkShift}, true, false);
  target_.ActivateTargetWindow(FromHwnd(window_), 0, false);
  const TWin32KeyboardLayout layout(GetKeyboardLayout(0));
  EXPECT_TRUE(TypedArrives([&] { keyboard_.TypeTextWithLayout(u"a", layout, false); }, L"a"));
}

// A window whose thread does not answer messages.
class THungWindow {
 public:
  // The window belongs to the thread that creates it, and that thread then waits on an event
  // without a message loop, so messages sent from other threads get no answer.
  THungWindow() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] {
      window_ = CreateWindowExW(0, L"Edit", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      SetEvent(ready_);
      WaitForSingleObject(release_, INFINITE);
      // A window can be destroyed only by the thread that created it, so this cannot move to the
      // destructor.
      DestroyWindow(window_);
    });
    // The wait also orders access to window_: the thread writes it before it signals, and Window()
    // reads it afterwards.
    WaitForSingleObject(ready_, 5000);
  }
  ~THungWindow() {
    // The order matters: the signal lets the thread leave its wait, join waits for its end, and
    // only then may the events it uses be closed.
    SetEvent(release_);
    thread_.join();
    CloseHandle(ready_);
    CloseHandle(release_);
  }
  HWND Window() const { return window_; }

 private:
  HANDLE ready_, release_;
  HWND window_ = nullptr;
  std::thread thread_;
};

TEST(WindowProbe, AHungWindowCannotStopTheProgram) {
  THungWindow hung;
  ASSERT_NE(hung.Window(), nullptr);
  TWin32WindowSystem windows;
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(windows.AcceptsUniChar(FromHwnd(hung.Window())));
  // The limit is a multiple of the probe's own timeout, which leaves room for several timed-out
  // messages and a slow machine while still catching an endless wait.
  EXPECT_LT(GetTickCount64() - start, 4 * TWin32WindowSystem::kProbeTimeoutMs);
}

// The scan result holds the virtual key in its low byte and the shift state in its high byte,
// where 1 means Shift. The expected scan code of A holds for layouts with A in its QWERTY place.
TEST(KeyboardLayout, AnswersOfTheSystemLayout) {
  const TWin32KeyboardLayout layout(GetKeyboardLayout(0));
  EXPECT_EQ(layout.VkKeyScan(u'a') & 0xFF, 'A');
  EXPECT_EQ(layout.VkKeyScan(u'A') >> 8, 1);
  EXPECT_EQ(layout.VirtualKeyToScanCode('A') & 0xFF, 0x1E);
  // The E0 prefix marks an extended key. It tells the separate Left arrow from the numeric pad key
  // that shares the code 4B.
  EXPECT_EQ(VirtualKeyForScanCode(0xE04B, layout), vkLeft);
  EXPECT_EQ(LayoutToHex(layout.Handle()).size(), 8u);
}

}  // namespace
}  // namespace qym::macros
