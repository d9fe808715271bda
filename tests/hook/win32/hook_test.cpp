// The keyboard hook library in use: keys typed into another program's edit
// control (by SendInput and by real X keyboard events) reach a test window
// as the library's messages, in order, under the settings that the main
// window sends to the hook thread.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/program_messages.h"
#include "support/win32/win32_support.h"
#include "support/win32/x_keymaps.h"

namespace qym {
namespace {

using test::ActivateWithFocus;
using test::BinDir;
using test::Process;
using test::PumpUntil;
using test::HasUnixTool;
using test::StartUnixTool;
using test::UnderWine;
using test::kRightAltKeycode;
using test::MissingGermanSymbols;

constexpr DWORD kWait = 5000;
// How long the hook holds keys for a silent program with no window in front
// (KeyGate::kBusyHoldBound), and waits for an output's resume mark
// (KeyGate::kHoldBound).
constexpr DWORD kBusyHoldBound = 10000;
constexpr DWORD kHoldBound = 2000;
// The longest a Unix command line (compiling a keyboard layout) may take.
constexpr DWORD kUnixWait = 30000;


std::u16string TextOf(HWND control) {
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const auto got = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  return std::u16string(reinterpret_cast<const char16_t*>(text.data()), static_cast<size_t>(got));
}

// The key that types `c` in the current layout without modifiers; 0 when
// none does.
WORD VkForChar(char16_t c) {
  const BYTE none[256] = {};
  for (UINT vk = 1; vk < 255; ++vk) {
    wchar_t buf[8];
    if (ToUnicodeEx(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), none, buf, 8, 0, GetKeyboardLayout(0)) == 1 &&
        buf[0] == static_cast<wchar_t>(c))
      return static_cast<WORD>(vk);
  }
  return 0;
}

// The dead key of the acute accent in the current layout; 0 when it has
// none. Wine's translation in a process without the keyboard focus shows
// dead keys as the plain accent.
WORD AcuteDeadKey() {
  const BYTE none[256] = {};
  for (UINT vk = 1; vk < 255; ++vk) {
    wchar_t buf[8];
    if (ToUnicodeEx(vk, MapVirtualKeyW(vk, MAPVK_VK_TO_VSC), none, buf, 8, 0, GetKeyboardLayout(0)) < 0) {
      const bool acute = buf[0] == L'\u00B4';
      ToUnicodeEx(VK_SPACE, MapVirtualKeyW(VK_SPACE, MAPVK_VK_TO_VSC), none, buf, 8, 0, GetKeyboardLayout(0));
      if (acute) return static_cast<WORD>(vk);
    }
  }
  return UnderWine() ? VkForChar(u'\u00B4') : 0;
}

// A message-only window that records what the hook library posts to it
// and, as the program does, tells the hook thread that it handled each key
// report (`HM_KeysHandled`), unless asked to keep them.
class HookReceiver {
 public:
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };

  HookReceiver() {
    window_ = test::CreateTestWindow(L"QymHookReceiver", &Proc, L"", false, this);
  }
  ~HookReceiver() { DestroyWindow(window_); }
  HookReceiver(const HookReceiver&) = delete;
  HookReceiver& operator=(const HookReceiver&) = delete;

  HWND Window() const { return window_; }
  void SetHookThread(DWORD thread) { hookThread_ = thread; }
  // Whether reports are answered as they come.
  bool handles = true;

  std::vector<Message> Of(UINT msg) const { return Of({msg}); }
  // The messages of any of these kinds, in the order they came.
  std::vector<Message> Of(std::initializer_list<UINT> kinds) const {
    std::vector<Message> found;
    for (const Message& m : messages_)
      if (std::find(kinds.begin(), kinds.end(), m.msg) != kinds.end()) found.push_back(m);
    return found;
  }
  size_t Count(UINT msg) const { return Of(msg).size(); }
  // The characters of WM_HookChar, in order.
  std::u16string Chars() const {
    std::u16string chars;
    for (const Message& m : Of(WM_HookChar)) chars += static_cast<char16_t>(m.wParam);
    return chars;
  }
  // The keys of WM_HookKey without the modifier keys, in order.
  std::vector<WPARAM> Keys() const {
    std::vector<WPARAM> keys;
    for (const Message& m : Of(WM_HookKey)) {
      switch (m.wParam) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
        case VK_MENU: case VK_LMENU: case VK_RMENU: case VK_CAPITAL:
          break;
        default:
          keys.push_back(m.wParam);
      }
    }
    return keys;
  }
  // The characters and keys in order: "c" and the character, "k" and the key.
  std::vector<std::pair<char, WPARAM>> Typed() const {
    std::vector<std::pair<char, WPARAM>> typed;
    for (const Message& m : messages_) {
      if (m.msg == WM_HookChar) typed.emplace_back('c', m.wParam);
      if (m.msg == WM_HookKey) typed.emplace_back('k', m.wParam);
    }
    return typed;
  }
  void Clear() { messages_.clear(); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HookReceiver*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && ((msg >= WM_HookChar && msg <= WM_HookKeysSent) || msg == WM_HookMarkPassed)) {
      self->messages_.push_back({msg, wParam, lParam});
      const WPARAM seq = (static_cast<ULONG_PTR>(lParam) >> kHookReportSeqShift) & kHookReportSeqMask;
      if (self->handles && seq && (msg == WM_HookChar || msg == WM_HookKey))
        PostThreadMessageW(self->hookThread_, HM_KeysHandled, seq, 0);
      return 0;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
  }

  HWND window_ = nullptr;
  DWORD hookThread_ = 0;
  std::vector<Message> messages_;
};

// qymkey.dll, loaded from beside the test as the program loads it.
class HookLibrary {
 public:
  HookLibrary() : module_(LoadLibraryW((BinDir() + L"qymkey.dll").c_str())) {
    if (module_) setHook_ = reinterpret_cast<SetHookFunction>(GetProcAddress(module_, "SetHook"));
  }
  ~HookLibrary() {
    if (module_) FreeLibrary(module_);
  }
  HookLibrary(const HookLibrary&) = delete;
  HookLibrary& operator=(const HookLibrary&) = delete;

  bool Loaded() const { return setHook_ != nullptr; }
  DWORD SetHook(HWND window) const { return setHook_(window); }

 private:
  using SetHookFunction = DWORD(WINAPI*)(HWND);
  HMODULE module_;
  SetHookFunction setHook_ = nullptr;
};

// Ends a hook thread as the program does at shutdown; true once it ended.
bool StopHookThread(DWORD threadId) {
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
  if (!thread) return false;
  PostThreadMessageW(threadId, WM_QUIT, 0, 0);
  const bool ended = PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, kWait);
  CloseHandle(thread);
  return ended;
}

// The program typed into: qym_edit_target.exe in the foreground, its edit
// control focused.
class EditTarget {
 public:
  EditTarget() : process_(BinDir() + L"qym_edit_target.exe", L"") {
    if (!process_.Started()) return;
    window_ = test::WaitForWindow(L"QymEditTarget", process_.Id(), kWait);
    if (!window_) return;
    // The window is found while it still creates its controls.
    if (!PumpUntil([&] { return GetDlgItem(window_, 1) && GetDlgItem(window_, 2); }, kWait)) return;
    edit_ = GetDlgItem(window_, 1);
    log_ = GetDlgItem(window_, 2);
    ready_ = test::ActivateWithFocus(window_, edit_, kWait);
  }
  ~EditTarget() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    process_.WaitForExit(kWait);
  }
  EditTarget(const EditTarget&) = delete;
  EditTarget& operator=(const EditTarget&) = delete;

  bool Ready() const { return ready_; }
  std::u16string Text() const { return TextOf(edit_); }
  // A point of the screen in the edit control, left of its first line's
  // first character: a click there puts the caret before it.
  POINT LineStart() const {
    POINT p{1, 6};
    ClientToScreen(edit_, &p);
    return p;
  }
  // In front again, its edit control focused.
  bool Activate() const { return test::ActivateWithFocus(window_, edit_, kWait); }
  bool WaitForText(std::u16string_view text, DWORD ms = kWait) const {
    return PumpUntil([&] { return Text() == text; }, ms);
  }
  // Whether the edit control received the key press or character (see
  // edit_target.cpp: "k0D", "c0041").
  bool Received(const char* entry) const {
    const std::u16string log = TextOf(log_);
    const std::u16string wanted(entry, entry + std::char_traits<char>::length(entry));
    return log.find(wanted + u" ") != std::u16string::npos;
  }
  bool WaitUntilReceived(const char* entry) const {
    return PumpUntil([&] { return Received(entry); }, kWait);
  }
  // How many characters the edit control received.
  size_t CharsReceived() const {
    const std::u16string log = TextOf(log_);
    size_t count = log.starts_with(u"c") ? 1 : 0;
    for (size_t at = log.find(u" c"); at != std::u16string::npos; at = log.find(u" c", at + 1)) ++count;
    return count;
  }
  // What the target shows and received, for failure messages.
  std::string Describe() const {
    std::string out = "text:";
    for (char16_t c : Text()) out += " " + std::to_string(static_cast<unsigned>(c));
    const std::u16string log = TextOf(log_);
    out += " | log: " + std::string(log.begin(), log.end());
    wchar_t name[64] = {};
    GetClassNameW(GetForegroundWindow(), name, 64);
    out += " | foreground: " + std::string(name, name + wcslen(name));
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &gui);
    out += gui.hwndFocus == edit_ ? " | focus: edit" : gui.hwndFocus == log_ ? " | focus: log" : " | focus: other";
    out += " | windows: " + std::to_string(reinterpret_cast<uintptr_t>(window_)) + " " +
           std::to_string(reinterpret_cast<uintptr_t>(edit_)) + " " + std::to_string(reinterpret_cast<uintptr_t>(log_));
    return out;
  }

 private:
  Process process_;
  HWND window_ = nullptr, edit_ = nullptr, log_ = nullptr;
  bool ready_ = false;
};

bool IsExtendedKey(WORD vk) {
  switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR:
    case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_RMENU: case VK_RCONTROL: case VK_DIVIDE:
      return true;
    default:
      return false;
  }
}

// Keyboard and mouse input for SendInput: virtual keys always with their
// scan codes, characters as Unicode input.
class Typing {
 public:
  Typing& Down(WORD vk, DWORD flags = 0) { return Key(vk, flags); }
  Typing& Up(WORD vk, DWORD flags = 0) { return Key(vk, flags | KEYEVENTF_KEYUP); }
  Typing& Press(WORD vk, DWORD flags = 0) { return Down(vk, flags).Up(vk, flags); }
  // Each character by its key, with Shift where the layout needs it.
  Typing& Text(std::u16string_view text) {
    for (char16_t c : text) {
      const SHORT scan = VkKeyScanW(static_cast<wchar_t>(c));
      const WORD vk = scan & 0xFF;
      const bool shift = (scan & 0x100) != 0;
      if (shift) Down(VK_SHIFT);
      Press(vk);
      if (shift) Up(VK_SHIFT);
    }
    return *this;
  }
  Typing& Unicode(std::u16string_view text) {
    for (char16_t c : text) {
      for (DWORD up : {0ul, static_cast<unsigned long>(KEYEVENTF_KEYUP)}) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wScan = c;
        in.ki.dwFlags = KEYEVENTF_UNICODE | up;
        in.ki.dwExtraInfo = extra_;
        inputs_.push_back(in);
      }
    }
    return *this;
  }
  Typing& Click(DWORD downFlag, DWORD upFlag) {
    for (DWORD flag : {downFlag, upFlag}) {
      INPUT in{};
      in.type = INPUT_MOUSE;
      in.mi.dwFlags = flag;
      in.mi.dwExtraInfo = extra_;
      inputs_.push_back(in);
    }
    return *this;
  }
  // A move to a point of the screen.
  Typing& MoveTo(POINT at) {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = (at.x * 65535 + width / 2) / (width - 1);
    in.mi.dy = (at.y * 65535 + height / 2) / (height - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dwExtraInfo = extra_;
    inputs_.push_back(in);
    return *this;
  }
  // The mark the program sends behind its keys to learn when the hook has
  // let them pass.
  Typing& PassMark(WORD number) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = number;
    in.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    in.ki.dwExtraInfo = static_cast<ULONG_PTR>(kOwnPassMarkExtraInfo);
    inputs_.push_back(in);
    return *this;
  }
  // The extra information of the input that follows.
  Typing& ExtraInfo(ULONG_PTR extra) {
    extra_ = extra;
    return *this;
  }
  bool Send() const {
    return SendInput(static_cast<UINT>(inputs_.size()), const_cast<INPUT*>(inputs_.data()), sizeof(INPUT)) ==
           inputs_.size();
  }

 private:
  Typing& Key(WORD vk, DWORD flags) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = flags | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    in.ki.dwExtraInfo = extra_;
    inputs_.push_back(in);
    return *this;
  }

  std::vector<INPUT> inputs_;
  ULONG_PTR extra_ = 0;
};

// A point of the target's edit control (its window stands at 100, 100).
constexpr POINT kInTarget{230, 170};

WPARAM Vk(char16_t c) { return static_cast<WPARAM>(VkKeyScanW(static_cast<wchar_t>(c)) & 0xFF); }

class HookTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.Loaded());
    target_ = std::make_unique<EditTarget>();
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    hookThread_ = library_.SetHook(receiver_.Window());
    ASSERT_NE(hookThread_, 0u);
    receiver_.SetHookThread(hookThread_);
  }
  void TearDown() override {
    if (hookThread_) {
      EXPECT_TRUE(StopHookThread(hookThread_));
    }
    target_.reset();
  }

  // Posts settings to the hook thread as the main window does, and waits
  // until the thread has taken them: its answer to a ping comes after them.
  void Tell(std::initializer_list<std::pair<UINT, WPARAM>> settings) {
    for (const auto& [message, value] : settings) PostThreadMessageW(hookThread_, message, value, 0);
    const size_t pings = receiver_.Count(WM_HookPing);
    PostThreadMessageW(hookThread_, HM_Ping, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(WM_HookPing) > pings; }, kWait));
  }
  // The hook's count of keyboard events, from its answer to a ping.
  WPARAM KeyboardCount() {
    Tell({});
    const auto pings = receiver_.Of(WM_HookPing);
    return pings.empty() ? 0 : pings.back().wParam;
  }
  bool WaitForChars(size_t count) {
    return PumpUntil([&] { return receiver_.Chars().size() >= count; }, kWait);
  }
  bool WaitForCount(UINT msg, size_t count) {
    return PumpUntil([&] { return receiver_.Count(msg) >= count; }, kWait);
  }
  // A window of the program that asks the user for an output (an edit of
  // this process), closed with the test.
  HWND AskingWindow() {
    asking_.reset(CreateWindowExW(0, L"EDIT", L"asking", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 400, 200, 80, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr));
    return asking_.get();
  }

  HookReceiver receiver_;
  HookLibrary library_;
  std::unique_ptr<EditTarget> target_;
  DWORD hookThread_ = 0;
  struct Destroy {
    void operator()(HWND window) const { DestroyWindow(window); }
  };
  std::unique_ptr<std::remove_pointer_t<HWND>, Destroy> asking_;
};

TEST_F(HookTest, SetHookServesOneWindowAtATime) {
  EXPECT_EQ(library_.SetHook(nullptr), 0u);
  HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(library_.SetHook(gone), 0u);
  EXPECT_EQ(library_.SetHook(receiver_.Window()), hookThread_);
  HookReceiver other;
  EXPECT_EQ(library_.SetHook(other.Window()), 0u);
}

TEST_F(HookTest, TypedTextArrivesAsCharactersInOrder) {
  ASSERT_TRUE(Typing().Text(u"Hello, World!").Press(VK_BACK).Send());
  ASSERT_TRUE(WaitForChars(14));
  EXPECT_EQ(receiver_.Chars(), u"Hello, World!\b");
  const auto chars = receiver_.Of(WM_HookChar);
  const std::u16string typed = u"Hello, World!";
  for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(chars[i].lParam & 0xFFFF, static_cast<LPARAM>(Vk(typed[i]))) << i;
  EXPECT_EQ(chars[13].lParam & 0xFFFF, VK_BACK);
  EXPECT_TRUE(receiver_.Keys().empty());
  EXPECT_TRUE(target_->WaitForText(u"Hello, World")) << target_->Describe();
}

TEST_F(HookTest, UnicodeInputArrivesAsPacketCharacters) {
  const std::u16string text = u"é€\U0001F600ß";
  ASSERT_TRUE(Typing().Unicode(text).Send());
  ASSERT_TRUE(WaitForChars(text.size()));
  EXPECT_EQ(receiver_.Chars(), text);
  for (const auto& m : receiver_.Of(WM_HookChar)) EXPECT_EQ(m.lParam & 0xFFFF, VK_PACKET);
  EXPECT_TRUE(target_->WaitForText(text)) << target_->Describe();
}

TEST_F(HookTest, KeysWithoutCharactersArriveBetweenTheCharacters) {
  ASSERT_TRUE(Typing().Text(u"a").Press(VK_LEFT).Press(VK_DELETE).Press(VK_F5).Text(u"b").Send());
  ASSERT_TRUE(WaitForChars(2));
  const std::vector<std::pair<char, WPARAM>> expected = {
      {'c', u'a'}, {'k', VK_LEFT}, {'k', VK_DELETE}, {'k', VK_F5}, {'c', u'b'}};
  EXPECT_EQ(receiver_.Typed(), expected);
  EXPECT_TRUE(target_->WaitForText(u"b")) << target_->Describe();
}

TEST_F(HookTest, CharactersOfExtendedKeysCarryTheFlag) {
  // Enter, then the keypad's Enter.
  ASSERT_TRUE(Typing().Press(VK_RETURN).Press(VK_RETURN, KEYEVENTF_EXTENDEDKEY).Send());
  ASSERT_TRUE(WaitForChars(2));
  const auto chars = receiver_.Of(WM_HookChar);
  EXPECT_EQ(chars[0].wParam, 13u);
  EXPECT_EQ(chars[0].lParam & 0xFFFF, VK_RETURN);
  EXPECT_EQ(chars[1].wParam, 13u);
  EXPECT_EQ(chars[1].lParam & 0xFFFF, 0x100 | VK_RETURN);
}

TEST_F(HookTest, ShortcutsArriveAsKeysWithoutCharacters) {
  ASSERT_TRUE(Typing().Text(u"ab").Down(VK_CONTROL).Press('Z').Up(VK_CONTROL).Text(u"c").Send());
  ASSERT_TRUE(WaitForChars(3));
  EXPECT_EQ(receiver_.Chars(), u"abc");
  EXPECT_EQ(receiver_.Keys(), std::vector<WPARAM>{'Z'});
}

// Each character and key carries the modifier keys as they were when it
// was pressed: the program reads them long after the user let go.
TEST_F(HookTest, KeysCarryTheModifiersTheyWerePressedWith) {
  ASSERT_TRUE(Typing()
                  .Text(u"a")
                  .Down(VK_SHIFT)
                  .Press(VK_LEFT)
                  .Up(VK_SHIFT)
                  .Down(VK_CONTROL)
                  .Press(VK_BACK)
                  .Up(VK_CONTROL)
                  .Press(VK_HOME)
                  .Text(u"b")
                  .Send());
  ASSERT_TRUE(WaitForChars(2));
  auto modifiers = [](const HookReceiver::Message& m) { return (m.lParam >> kHookModifierShift) & 0xFF; };
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  for (const auto& m : receiver_.Of(WM_HookKey))
    if (m.wParam == VK_LEFT || m.wParam == VK_HOME || m.wParam == VK_BACK) seen.emplace_back(m.wParam, modifiers(m));
  for (const auto& m : receiver_.Of(WM_HookChar))
    if (m.wParam == 127 || m.wParam == 8) seen.emplace_back(VK_BACK, modifiers(m));
  std::sort(seen.begin(), seen.end());
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{VK_BACK, kHookModifiersGiven | kHookModCtrl},
                                                           {VK_HOME, kHookModifiersGiven},
                                                           {VK_LEFT, kHookModifiersGiven | kHookModShift}};
  EXPECT_EQ(seen, expected);
  for (const auto& m : receiver_.Of(WM_HookChar))
    if (m.wParam == u'a' || m.wParam == u'b') EXPECT_EQ(modifiers(m), LPARAM(kHookModifiersGiven)) << m.wParam;
}

struct QuietCase {
  const char* name;
  UINT message;  // HM_Suspend or HM_Disable
};

void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.name; }

class QuietTest : public HookTest, public testing::WithParamInterface<QuietCase> {};

TEST_P(QuietTest, ReportsNothingAndTracesInjectedKeys) {
  Tell({{GetParam().message, 1}});
  ASSERT_TRUE(Typing().MoveTo(kInTarget).Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).Text(u"abc").Send());
  ASSERT_TRUE(target_->WaitForText(u"abc")) << target_->Describe();
  ASSERT_TRUE(WaitForCount(WM_HookInjectedInput, 3));
  Tell({{GetParam().message, 0}});
  ASSERT_TRUE(Typing().Text(u"d").Send());
  ASSERT_TRUE(WaitForChars(1));
  EXPECT_EQ(receiver_.Chars(), u"d");
  EXPECT_TRUE(receiver_.Keys().empty());
  EXPECT_EQ(receiver_.Count(WM_HookMouseClick), 0u);
  const auto traces = receiver_.Of(WM_HookInjectedInput);
  ASSERT_EQ(traces.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const WORD vk = static_cast<WORD>('A' + i);
    EXPECT_EQ(traces[i].wParam, vk);
    EXPECT_EQ(traces[i].lParam, static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)));
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, QuietTest, testing::Values(QuietCase{"Disable", HM_Disable}),
                         [](const testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

// The sequence number of a report.
WPARAM Seq(const HookReceiver::Message& m) {
  return (static_cast<ULONG_PTR>(m.lParam) >> kHookReportSeqShift) & kHookReportSeqMask;
}
bool Waits(const HookReceiver::Message& m) { return (m.lParam & LPARAM(kHookReportWaitsBit)) != 0; }

// While the program outputs, it handles the reports of the keys typed
// meanwhile only afterwards, as the program does.
TEST_F(HookTest, SuspendHoldsTheUsersKeysUntilResumedAndHandled) {
  receiver_.handles = false;
  Tell({{HM_Suspend, 1}});
  // The user's keys wait, reported; the program's own pass meanwhile.
  ASSERT_TRUE(Typing().Text(u"aB").Unicode(u"\u00E9").Send());
  ASSERT_TRUE(WaitForChars(3));
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Text(u"x").Send());
  ASSERT_TRUE(target_->WaitUntilReceived("c0078")) << target_->Describe();
  Tell({});
  EXPECT_EQ(target_->Text(), u"x") << target_->Describe();
  EXPECT_EQ(receiver_.Chars(), u"aB\u00E9");
  for (const auto& m : receiver_.Of(WM_HookChar)) EXPECT_TRUE(Waits(m));
  // Resumed and handled: they follow, in order, and are not reported a
  // second time.
  Tell({{HM_Suspend, 0}, {HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  ASSERT_TRUE(target_->WaitForText(u"xaB\u00E9")) << target_->Describe();
  Tell({});
  EXPECT_EQ(receiver_.Chars(), u"aB\u00E9");
  // Nothing stays held: the next key goes straight through.
  receiver_.handles = true;
  ASSERT_TRUE(Typing().Text(u"c").Send());
  EXPECT_TRUE(target_->WaitForText(u"xaB\u00E9c")) << target_->Describe();
}

// An action of the output waits for another program (a mail program's
// send window): what the user types meanwhile goes to the window that has
// the focus at once, unreported, while the keys typed before keep waiting
// for the output; once the turn is over keys wait again.
TEST_F(HookTest, KeysTypedWhileAnotherProgramHasItsTurnGoStraightToTheFocus) {
  receiver_.handles = false;
  Tell({{HM_Suspend, 1}});
  ASSERT_TRUE(Typing().Text(u"ab").Send());
  ASSERT_TRUE(WaitForChars(2));
  Tell({{HM_OtherProgramsTurn, 1}});
  ASSERT_TRUE(Typing().Text(u"cd").Send());
  ASSERT_TRUE(target_->WaitForText(u"cd")) << target_->Describe();
  Tell({{HM_OtherProgramsTurn, 0}});
  ASSERT_TRUE(Typing().Text(u"e").Send());
  ASSERT_TRUE(WaitForChars(3));
  Tell({});
  EXPECT_EQ(target_->Text(), u"cd") << target_->Describe();
  EXPECT_EQ(receiver_.Chars(), u"abe");
  Tell({{HM_Suspend, 0}, {HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  EXPECT_TRUE(target_->WaitForText(u"cdabe")) << target_->Describe();
  // A turn never taken back ends with its output: the next output holds
  // keys again.
  Tell({{HM_Suspend, 1}, {HM_OtherProgramsTurn, 1}, {HM_Suspend, 0}, {HM_Suspend, 1}});
  ASSERT_TRUE(Typing().Text(u"f").Send());
  ASSERT_TRUE(WaitForChars(4));
  Tell({});
  EXPECT_EQ(target_->Text(), u"cdabe") << target_->Describe();
  Tell({{HM_Suspend, 0}, {HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  EXPECT_TRUE(target_->WaitForText(u"cdabef")) << target_->Describe();
}

// The user answers a window of the program that asks for an output with
// Alt+A, and the release of Alt never comes through the hook (under Wine
// it goes to no window when the chord closes the window that had X's
// focus). The program takes the target back and lets go of Alt there. What
// the user types next is reported as the characters it types and reaches
// the target as typed, with no Alt pressed again before it.
TEST_F(HookTest, AnAltWhoseReleaseNeverCameAfterItsChordAnsweredTheProgramIsNotTypedWith) {
  HWND asking = AskingWindow();
  ASSERT_NE(asking, nullptr);
  Tell({{HM_Suspend, 1}});
  ASSERT_TRUE(test::ActivateWithFocus(asking, asking, kWait));
  ASSERT_TRUE(Typing().Down(VK_LMENU).Press('A').Send());
  ASSERT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_LMENU) & 0x8000) && !(GetAsyncKeyState('A') & 0x8000); },
                        kWait));
  ASSERT_TRUE(target_->Activate()) << target_->Describe();
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Up(VK_LMENU).Send());
  ASSERT_TRUE(PumpUntil([] { return !(GetAsyncKeyState(VK_LMENU) & 0x8000); }, kWait));
  Tell({{HM_Suspend, 0}});
  ASSERT_TRUE(Typing().Text(u"mo").Send());
  EXPECT_TRUE(target_->WaitForText(u"mo")) << target_->Describe();
  ASSERT_TRUE(WaitForCount(WM_HookChar, 2) || WaitForCount(WM_HookKey, 2));
  Tell({});
  EXPECT_EQ(receiver_.Chars(), u"mo");
}

// The user holds Alt down while an output runs, before its window asks:
// the press waits in the hook for the target. The window asks; Alt+A (the
// A pressed into it) answers, and Alt is let go of. That Alt was the
// answer's: the target never gets it pressed, before the output's end or
// after (a press of Alt reaching the target with what followed it gone to
// another window makes the next release of Alt a tap there, which opens
// the menu bar). What the user types next reaches the target as typed.
TEST_F(HookTest, AnAltHeldBeforeTheProgramAskedWhoseChordAnsweredItNeverReachesTheTarget) {
  HWND asking = AskingWindow();
  ASSERT_NE(asking, nullptr);
  ASSERT_TRUE(target_->Activate()) << target_->Describe();
  Tell({{HM_Suspend, 1}});
  ASSERT_TRUE(Typing().Down(VK_LMENU).Send());
  // Taken in by the hook: it waits there.
  ASSERT_TRUE(WaitForCount(WM_HookKey, 1));
  ASSERT_TRUE(test::ActivateWithFocus(asking, asking, kWait));
  ASSERT_TRUE(Typing().Press('A').Up(VK_LMENU).Send());
  ASSERT_TRUE(PumpUntil([] { return !(GetAsyncKeyState(VK_LMENU) & 0x8000) && !(GetAsyncKeyState('A') & 0x8000); },
                        kWait));
  ASSERT_TRUE(target_->Activate()) << target_->Describe();
  Tell({{HM_Suspend, 0}});
  ASSERT_TRUE(Typing().Text(u"mo").Send());
  ASSERT_TRUE(target_->WaitForText(u"mo")) << target_->Describe();
  EXPECT_FALSE(target_->Received("k12")) << "the target got Alt pressed: " << target_->Describe();
  ASSERT_TRUE(WaitForCount(WM_HookChar, 2));
  Tell({});
  EXPECT_EQ(receiver_.Chars(), u"mo");
}

TEST_F(HookTest, XKeyboardEventsTypedWhileSuspendedFollowInOrder) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  receiver_.handles = false;
  Tell({{HM_Suspend, 1}});
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Text(u"x").Send());
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"type --delay 0 \"Ab, c!\""));
  ASSERT_TRUE(WaitForChars(6));
  Tell({});
  EXPECT_EQ(target_->Text(), u"x") << target_->Describe();
  Tell({{HM_Suspend, 0}, {HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  EXPECT_TRUE(target_->WaitForText(u"xAb, c!")) << target_->Describe();
  Tell({});
  EXPECT_EQ(receiver_.Chars(), u"Ab, c!");
}

TEST_F(HookTest, KeysBehindAReportTheProgramHasNotHandledWaitForIt) {
  receiver_.handles = false;
  ASSERT_TRUE(Typing().Text(u"abc").Send());
  ASSERT_TRUE(WaitForChars(3));
  const auto reports = receiver_.Of(WM_HookChar);
  // "a" passed at once; "b" and "c" wait behind it, each for its own answer.
  EXPECT_FALSE(Waits(reports[0]));
  EXPECT_TRUE(Waits(reports[1]));
  EXPECT_TRUE(Waits(reports[2]));
  ASSERT_NE(Seq(reports[0]), 0u);
  EXPECT_EQ(Seq(reports[1]), Seq(reports[0]) + 1);
  EXPECT_EQ(Seq(reports[2]), Seq(reports[0]) + 2);
  ASSERT_TRUE(target_->WaitForText(u"a")) << target_->Describe();
  Tell({{HM_KeysHandled, Seq(reports[0])}});
  EXPECT_EQ(target_->Text(), u"a") << target_->Describe();
  // Handled up to "c": both go, once, and are not reported again.
  Tell({{HM_KeysHandled, Seq(reports[2])}});
  ASSERT_TRUE(target_->WaitForText(u"abc")) << target_->Describe();
  Tell({});
  EXPECT_EQ(receiver_.Chars(), u"abc");
  // Everything handled: the next key passes at once.
  ASSERT_TRUE(Typing().Text(u"d").Send());
  ASSERT_TRUE(WaitForChars(4));
  EXPECT_FALSE(Waits(receiver_.Of(WM_HookChar)[3]));
}

// The user types "abc" and clicks before the first letter while the
// program has yet to handle "a": "b" and "c" wait, and the click waits
// behind them. Had it gone first, "bc" would land before "a". Once they are
// handled the click goes on at its own point, where "d" is typed next.
TEST_F(HookTest, AClickWaitsBehindTheKeysTypedBeforeIt) {
  receiver_.handles = false;
  ASSERT_TRUE(Typing().Text(u"abc").Send());
  ASSERT_TRUE(WaitForChars(3));
  ASSERT_TRUE(target_->WaitForText(u"a")) << target_->Describe();
  ASSERT_TRUE(Typing().MoveTo(target_->LineStart()).Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).Send());
  ASSERT_TRUE(WaitForCount(WM_HookMouseClick, 1));
  EXPECT_EQ(target_->Text(), u"a") << target_->Describe();
  Tell({{HM_KeysHandled, Seq(receiver_.Of(WM_HookChar)[2])}});
  ASSERT_TRUE(target_->WaitForText(u"abc")) << target_->Describe();
  ASSERT_TRUE(Typing().Text(u"d").Send());
  EXPECT_TRUE(target_->WaitForText(u"dabc")) << target_->Describe();
}

TEST_F(HookTest, TheProgramsOutputComesBeforeTheKeysTypedAfterItsTrigger) {
  receiver_.handles = false;
  // "a" ends an autotext; "b" and "c" are typed before the program knows.
  ASSERT_TRUE(Typing().Text(u"abc").Send());
  ASSERT_TRUE(WaitForChars(3));
  const auto reports = receiver_.Of(WM_HookChar);
  // The output begins: the hook holds everything from now on, and says
  // when the keys up to the trigger are sent.
  PostThreadMessageW(hookThread_, HM_Suspend, 1, 0);
  PostThreadMessageW(hookThread_, HM_KeysHandled, Seq(reports[0]), 77);
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Count(WM_HookKeysSent) == 1; }, kWait));
  EXPECT_EQ(receiver_.Of(WM_HookKeysSent)[0].wParam, 77u);
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Press(VK_BACK).Unicode(u"XY").Send());
  ASSERT_TRUE(Typing().Text(u"d").Send());
  ASSERT_TRUE(WaitForChars(4));
  ASSERT_TRUE(target_->WaitForText(u"XY")) << target_->Describe();
  // The output is over; the program handles the keys typed meanwhile.
  Tell({{HM_Suspend, 0}});
  EXPECT_EQ(target_->Text(), u"XY") << target_->Describe();
  Tell({{HM_KeysHandled, Seq(receiver_.Of(WM_HookChar)[3])}});
  EXPECT_TRUE(target_->WaitForText(u"XYbcd")) << target_->Describe();
}

TEST_F(HookTest, WaitingKeysGoOnWhenTheProgramFallsSilent) {
  Tell({{HM_SetBlockEnter, 1}});
  receiver_.handles = false;
  ASSERT_TRUE(Typing().Text(u"ab").Send());
  ASSERT_TRUE(WaitForChars(2));
  ASSERT_TRUE(target_->WaitForText(u"a")) << target_->Describe();
  // No answer comes: after the hold bound (the longer one, as no window of
  // the program is in front: it is taken for busy) they go on in order, and
  // keys pass until the program is heard of again, Enter too, which the
  // silent program could not send on (it does not hear of it).
  ASSERT_TRUE(target_->WaitForText(u"ab", kBusyHoldBound + kWait)) << target_->Describe();
  ASSERT_TRUE(Typing().Text(u"c").Press(VK_RETURN).Send());
  ASSERT_TRUE(target_->WaitForText(u"abc\r\n")) << target_->Describe();
  Tell({});
  ASSERT_TRUE(Typing().Text(u"de").Send());
  ASSERT_TRUE(WaitForChars(5));
  EXPECT_TRUE(Waits(receiver_.Of(WM_HookChar)[4]));
  EXPECT_EQ(receiver_.Chars(), u"abcde");
  // Heard of again, the program gets Enter held back as before.
  ASSERT_TRUE(Typing().Press(VK_RETURN).Text(u"f").Send());
  ASSERT_TRUE(WaitForChars(7));
  EXPECT_EQ(receiver_.Chars(), u"abcde\rf");
}

// The program marks the end of an output in the input, behind its last
// key; input may be lost (another hook, a desktop switch). An output that
// is over and whose mark never came holds the keys typed during it no
// longer than the mark's bound, though the program keeps talking to the
// hook all along.
TEST_F(HookTest, AKeyTypedDuringAnOutputWhoseEndMarkIsLostGoesOnWhileTheProgramTalks) {
  PostThreadMessageW(hookThread_, HM_Suspend, 1, 9);
  Tell({});
  // A modifier needs no answer: it waits only for the output's end.
  ASSERT_TRUE(Typing().Down(VK_SHIFT).Send());
  ASSERT_TRUE(WaitForCount(WM_HookKey, 1));
  Tell({});
  EXPECT_FALSE(target_->Received("k10")) << target_->Describe();
  // Over, and no mark follows.
  PostThreadMessageW(hookThread_, HM_Suspend, 0, 9);
  size_t told = 0;
  const bool went = PumpUntil(
      [&] {
        PostThreadMessageW(hookThread_, HM_Ping, 0, 0);
        ++told;
        return target_->Received("k10");
      },
      kHoldBound + kWait);
  ASSERT_TRUE(Typing().Up(VK_SHIFT).Send());
  EXPECT_TRUE(went) << "Shift still held after " << told << " messages of the program; " << target_->Describe();
  // The mark's bound is over: keys pass as before.
  ASSERT_TRUE(Typing().Text(u"a").Send());
  EXPECT_TRUE(target_->WaitForText(u"a")) << target_->Describe();
}

TEST_F(HookTest, OwnInputPassesUnreportedAndIsTraced) {
  // Even Enter and the keys of an open phrase menu pass.
  Tell({{HM_SetBlockEnter, 1}, {HM_PopupKeysAll, 1}});
  ASSERT_TRUE(
      Typing().ExtraInfo(kOwnInputExtraInfo).Text(u"q").Unicode(u"é").Press(VK_RETURN).Press(VK_DOWN).Send());
  ASSERT_TRUE(target_->WaitForText(u"qé\r\n")) << target_->Describe();
  ASSERT_TRUE(target_->WaitUntilReceived("k28")) << target_->Describe();
  ASSERT_TRUE(Typing().Text(u"x").Send());
  ASSERT_TRUE(WaitForChars(1));
  EXPECT_EQ(receiver_.Chars(), u"x");
  EXPECT_TRUE(receiver_.Keys().empty());
  const auto traces = receiver_.Of(WM_HookInjectedInput);
  ASSERT_EQ(traces.size(), 4u);
  const LPARAM extra = (kOwnInputExtraInfo & 0xFFFF) << 16;
  EXPECT_EQ(traces[0].wParam, Vk(u'q'));
  EXPECT_EQ(traces[0].lParam, static_cast<LPARAM>(MapVirtualKeyW(Vk(u'q'), MAPVK_VK_TO_VSC)) | extra);
  // A simulated character is traced without the character.
  EXPECT_EQ(traces[1].wParam, static_cast<WPARAM>(VK_PACKET));
  EXPECT_EQ(traces[1].lParam, extra);
  EXPECT_EQ(traces[2].wParam, static_cast<WPARAM>(VK_RETURN));
  EXPECT_EQ(traces[3].wParam, VK_DOWN | kHookInjectedExtendedBit);
  EXPECT_EQ(traces[3].lParam & 0xFFFF0000, extra);
}

// The program learns when its keys have passed the hook by a mark it sends
// behind them: the hook takes the mark in, so that no window gets it, and
// answers with its number behind the traces of the keys before it and
// ahead of those after it, while an output runs too.
TEST_F(HookTest, APassMarkIsTakenInAndAnsweredInItsPlaceAmongTheKeys) {
  for (const WPARAM suspended : {0, 1}) {
    SCOPED_TRACE(suspended ? "while an output runs" : "while none runs");
    receiver_.Clear();
    Tell({{HM_Suspend, suspended}});
    const std::u16string before = target_->Text();
    const WORD first = suspended ? 3 : 1;
    ASSERT_TRUE(Typing()
                    .ExtraInfo(kOwnInputExtraInfo)
                    .Text(u"ab")
                    .PassMark(first)
                    .Text(u"c")
                    .PassMark(first + 1)
                    .Send());
    ASSERT_TRUE(WaitForCount(WM_HookMarkPassed, 2)) << receiver_.Count(WM_HookMarkPassed) << " marks answered";
    ASSERT_TRUE(target_->WaitForText(before + u"abc")) << target_->Describe();
    // Every trace and answer of the keys sent, in the order sent.
    std::string order;
    for (const auto& m : receiver_.Of({WM_HookInjectedInput, WM_HookMarkPassed}))
      order += m.msg == WM_HookMarkPassed ? "mark" + std::to_string(m.wParam - first + 1) + " "
                                          : std::string(1, static_cast<char>(m.wParam)) + " ";
    EXPECT_EQ(order, "A B mark1 C mark2 ");
    // A release of a simulated character (VK_PACKET) is what no window got.
    EXPECT_FALSE(target_->Received("uE7")) << target_->Describe();
    EXPECT_TRUE(receiver_.Chars().empty());
    EXPECT_TRUE(receiver_.Keys().empty());
  }
  Tell({{HM_Suspend, 0}});
}

TEST_F(HookTest, BlockEnterHoldsEnterAndTabBack) {
  Tell({{HM_SetBlockEnter, 1}});
  ASSERT_TRUE(Typing().Text(u"a").Press(VK_RETURN).Press(VK_TAB).Text(u"b").Send());
  ASSERT_TRUE(WaitForChars(4));
  EXPECT_EQ(receiver_.Chars(), u"a\r\tb");
  ASSERT_TRUE(target_->WaitForText(u"ab")) << target_->Describe();
  EXPECT_FALSE(target_->Received("k0D"));
  EXPECT_FALSE(target_->Received("k09"));
  // The program sends them on itself when it does not use them.
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Press(VK_RETURN).Press(VK_TAB).Send());
  EXPECT_TRUE(target_->WaitForText(u"ab\r\n\t")) << target_->Describe();
  // Off again: Enter goes straight to the target and is still reported.
  Tell({{HM_SetBlockEnter, 0}});
  ASSERT_TRUE(Typing().Press(VK_RETURN).Send());
  EXPECT_TRUE(target_->WaitForText(u"ab\r\n\t\r\n")) << target_->Describe();
  ASSERT_TRUE(WaitForChars(5));
  EXPECT_EQ(receiver_.Chars(), u"a\r\tb\r");
}

struct PopupCase {
  const char* name;
  UINT message;
  bool up, down, left, right;  // the arrows the open menu takes
};

void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

class PopupKeysTest : public HookTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupKeysTest, TheMenuKeysStayAwayFromTheTarget) {
  const PopupCase& c = GetParam();
  Tell({{HM_SetExecKey, VK_TAB}, {c.message, 1}});
  ASSERT_TRUE(Typing().Press(VK_UP).Press(VK_DOWN).Press(VK_LEFT).Press(VK_RIGHT).Press(VK_TAB).Text(u"x").Send());
  ASSERT_TRUE(WaitForChars(1));
  ASSERT_TRUE(target_->WaitUntilReceived("c0078")) << target_->Describe();
  // The execute key comes as a key, never as a character to send on.
  EXPECT_EQ(receiver_.Keys(), (std::vector<WPARAM>{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_TAB}));
  EXPECT_EQ(receiver_.Chars(), u"x");
  EXPECT_EQ(target_->Received("k26"), !c.up);
  EXPECT_EQ(target_->Received("k28"), !c.down);
  EXPECT_EQ(target_->Received("k25"), !c.left);
  EXPECT_EQ(target_->Received("k27"), !c.right);
  EXPECT_FALSE(target_->Received("k09"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PopupKeysTest,
                         testing::Values(PopupCase{"All", HM_PopupKeysAll, true, true, true, true},
                                         PopupCase{"UpDown", HM_PopupKeysUpDown, true, true, false, false},
                                         PopupCase{"LeftRight", HM_PopupKeysLeftRight, false, false, true, true},
                                         PopupCase{"None", HM_PopupKeysNone, false, false, false, false}),
                         [](const testing::TestParamInfo<PopupCase>& info) { return info.param.name; });

TEST_F(HookTest, EnterExecutesTheMenuEntryOnlyAfterAnArrow) {
  Tell({{HM_PopupKeysUpDown, 1}});
  ASSERT_TRUE(Typing().Press(VK_RETURN).Send());
  ASSERT_TRUE(target_->WaitUntilReceived("k0D")) << target_->Describe();
  Tell({{HM_PopupKeyUsed, 1}});
  ASSERT_TRUE(Typing().Press(VK_RETURN).Text(u"x").Send());
  ASSERT_TRUE(WaitForChars(2));
  EXPECT_EQ(receiver_.Chars(), u"\rx");
  EXPECT_EQ(receiver_.Keys(), std::vector<WPARAM>{VK_RETURN});
  EXPECT_TRUE(target_->WaitForText(u"\r\nx")) << target_->Describe();
}

TEST_F(HookTest, AClosedMenuLetsItsKeysThrough) {
  Tell({{HM_SetExecKey, VK_TAB}, {HM_PopupKeysAll, 1}});
  Tell({{HM_PopupKeysAll, 0}});
  ASSERT_TRUE(Typing().Press(VK_DOWN).Press(VK_TAB).Text(u"x").Send());
  ASSERT_TRUE(WaitForChars(2));
  EXPECT_EQ(receiver_.Chars(), u"\tx");
  EXPECT_TRUE(target_->WaitUntilReceived("c0078")) << target_->Describe();
  EXPECT_TRUE(target_->Received("k28"));
  EXPECT_TRUE(target_->Received("k09"));
}

TEST_F(HookTest, MouseClicksAreReportedWithTheirScreenPoint) {
  // Onto a point of the target's edit control, moved there with the clicks.
  ASSERT_TRUE(Typing()
                  .MoveTo(kInTarget)
                  .Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP)
                  .Click(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP)
                  .Send());
  ASSERT_TRUE(WaitForCount(WM_HookMouseClick, 2));
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_NEAR(cursor.x, kInTarget.x, 1);
  EXPECT_NEAR(cursor.y, kInTarget.y, 1);
  for (const auto& m : receiver_.Of(WM_HookMouseClick)) {
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(cursor.x));
    EXPECT_EQ(m.lParam, cursor.y);
  }
  // The program's own clicks are not reported.
  ASSERT_TRUE(Typing().ExtraInfo(kOwnInputExtraInfo).Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).Send());
  ASSERT_TRUE(Typing().Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).Send());
  ASSERT_TRUE(WaitForCount(WM_HookMouseClick, 3));
  Tell({});
  EXPECT_EQ(receiver_.Count(WM_HookMouseClick), 3u);
}

TEST_F(HookTest, PingAnswersWithTheHookCounters) {
  Tell({});
  ASSERT_TRUE(
      Typing().Text(u"ab").MoveTo(kInTarget).Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP).Text(u"c").Send());
  ASSERT_TRUE(WaitForChars(3));
  Tell({});
  const auto pings = receiver_.Of(WM_HookPing);
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_GE(pings[1].wParam - pings[0].wParam, 6u);  // three keys pressed and released
  EXPECT_GE(pings[1].lParam - pings[0].lParam, 2);   // a button pressed and released
}

TEST_F(HookTest, CapsLockIsReportedAndIgnoredOnRequest) {
  ASSERT_TRUE(Typing().Press(VK_CAPITAL).Text(u"a").Send());
  ASSERT_TRUE(WaitForChars(1));
  EXPECT_EQ(receiver_.Count(WM_HookCapsLock), 1u);
  Tell({{HM_SetIgnoreCaps, 1}});
  ASSERT_TRUE(Typing().Text(u"a").Press(VK_CAPITAL).Text(u"a").Send());
  ASSERT_TRUE(WaitForChars(3));
  EXPECT_EQ(receiver_.Chars(), u"Aaa");
  EXPECT_EQ(receiver_.Count(WM_HookCapsLock), 1u);  // only switching on is told
  EXPECT_TRUE(target_->WaitForText(u"AAa")) << target_->Describe();
}

TEST_F(HookTest, QuitEndsTheHookThreadAndSetHookStartsAnother) {
  ASSERT_TRUE(StopHookThread(hookThread_));
  hookThread_ = 0;
  ASSERT_TRUE(Typing().Text(u"j").Send());
  ASSERT_TRUE(target_->WaitForText(u"j")) << target_->Describe();
  EXPECT_TRUE(receiver_.Typed().empty());
  hookThread_ = library_.SetHook(receiver_.Window());
  ASSERT_NE(hookThread_, 0u);
  receiver_.SetHookThread(hookThread_);
  ASSERT_TRUE(Typing().Text(u"k").Send());
  ASSERT_TRUE(WaitForChars(1));
  EXPECT_EQ(receiver_.Chars(), u"k");
}

TEST_F(HookTest, XKeyboardEventsArriveAsCharactersInOrder) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"type \"Hello, World!\""));
  ASSERT_TRUE(WaitForChars(13));
  EXPECT_EQ(receiver_.Chars(), u"Hello, World!");
  EXPECT_TRUE(target_->WaitForText(u"Hello, World!")) << target_->Describe();
}

// Another program's keyboard hook, installed after the library's and so
// called before it, that takes longer than the system waits for a hook
// (2 s under Wine) over the first press of one key: the system passes that
// press on by itself, and the library's hook is called for it only after
// that, as it would be on a machine too loaded to run its thread in time.
class SlowHookBefore {
 public:
  SlowHookBefore(DWORD vk, DWORD ms) : vk_(vk), ms_(ms) {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Run, this, 0, &threadId_);
    if (thread_) WaitForSingleObject(ready_, kWait);
  }
  ~SlowHookBefore() {
    if (thread_) {
      PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
      WaitForSingleObject(thread_, kWait + ms_);
      CloseHandle(thread_);
    }
    CloseHandle(ready_);
  }
  SlowHookBefore(const SlowHookBefore&) = delete;
  SlowHookBefore& operator=(const SlowHookBefore&) = delete;

  bool Installed() const { return installed_; }
  // Whether it has taken its time over the press, and for how long.
  bool Slowed() const { return slowed_; }
  DWORD Ms() const { return ms_; }

 private:
  static DWORD WINAPI Run(void* self) {
    auto* hook = static_cast<SlowHookBefore*>(self);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    active_ = hook;
    HHOOK handle = SetWindowsHookExW(WH_KEYBOARD_LL, &Proc, GetModuleHandleW(nullptr), 0);
    hook->installed_ = handle != nullptr;
    SetEvent(hook->ready_);
    while (handle && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    if (handle) UnhookWindowsHookEx(handle);
    active_ = nullptr;
    return 0;
  }
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
    const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    SlowHookBefore* hook = active_;
    if (code == HC_ACTION && hook && key.vkCode == hook->vk_ && !(key.flags & LLKHF_UP) && !hook->slowed_) {
      hook->slowed_ = true;
      Sleep(hook->ms_);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline std::atomic<SlowHookBefore*> active_{nullptr};
  const DWORD vk_, ms_;
  HANDLE ready_ = nullptr, thread_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> installed_{false}, slowed_{false};
};

class LateAnswerTest : public HookTest, public testing::WithParamInterface<const char*> {
 protected:
  // Types `text` by SendInput or by real X keyboard events.
  bool Type(const wchar_t* text) {
    if (std::string_view(GetParam()) == "XEvents") return StartUnixTool(L"xdotool", std::wstring(L"type --delay 30 ") + text);
    return Typing().Text(std::u16string(text, text + std::wcslen(text))).Send();
  }
};

// The user types "a x b" while the program has yet to handle "a", so "x"
// and "b" wait; the hook's answer for "b" comes after the system gave up
// waiting for it and passed "b" on. Held and sent again, "b" arrived twice
// ("abxb"). It arrives once, where the system put it; the program still
// hears of it in its place, and "x" still waits for the program.
TEST_P(LateAnswerTest, APressTheSystemPassedOnBeforeTheAnswerArrivesOnce) {
  if (std::string_view(GetParam()) == "XEvents" && !HasUnixTool(L"xdotool"))
    GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  receiver_.handles = false;
  SlowHookBefore slow(Vk(u'b'), 3000);
  ASSERT_TRUE(slow.Installed());
  ASSERT_TRUE(Type(L"axb"));
  ASSERT_TRUE(PumpUntil([&] { return receiver_.Chars().size() >= 3; }, kWait + slow.Ms()))
      << "reported: " << receiver_.Chars().size() << "; " << target_->Describe();
  EXPECT_TRUE(slow.Slowed());
  EXPECT_EQ(receiver_.Chars(), u"axb");
  // The system put "b" there; "x" waits for the program.
  EXPECT_TRUE(target_->WaitForText(u"ab")) << target_->Describe();
  Tell({{HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  // Everything before "z" has reached the target once "z" has.
  ASSERT_TRUE(Type(L"z"));
  ASSERT_TRUE(PumpUntil([&] { return target_->Text().ends_with(u"z"); }, kWait)) << target_->Describe();
  EXPECT_EQ(target_->Text(), u"abxz") << target_->Describe();
}

INSTANTIATE_TEST_SUITE_P(Inputs, LateAnswerTest, testing::Values("SendInput", "XEvents"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// "#" on the US layout: Shift+3.
constexpr SHORT kUsNumberSign = 0x133;
// The first line of a program's messages, for a skip or failure message.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A keymap as xkbcomp writes it, with these keys of group 1 (name and
// levels); a key of one or two levels in the short form.
std::string KeymapText(const std::vector<std::pair<const char*, const char*>>& keys) {
  std::string text =
      "xkb_keymap {\nxkb_keycodes \"evdev+aliases(qwertz)\" {\n    minimum = 8;\n    maximum = 255;\n"
      "    <AE12> = 21;\n    <AD01> = 24;\n    <AC10> = 47;\n    <BKSL> = 51;\n    <RALT> = 108;\n"
      "    indicator 1 = \"Caps Lock\";\n    alias <AC12> = <BKSL>;\n};\n\n"
      "xkb_types \"complete\" {\n    type \"ONE_LEVEL\" {\n        modifiers= none;\n    };\n};\n\n"
      "xkb_symbols \"pc+de+inet(evdev)\" {\n    name[Group1]=\"German\";\n\n";
  for (const auto& [name, levels] : keys) {
    if (std::count(levels, levels + std::strlen(levels), ',') < 2)
      text += std::string("    key <") + name + "> {         [ " + levels + " ] };\n";
    else
      text += std::string("    key <") + name + "> {\n        type= \"FOUR_LEVEL\",\n        symbols[Group1]= [ " +
              levels + " ]\n    };\n";
  }
  return text + "    modifier_map Mod5 { <LVL3> };\n};\n\nxkb_geometry \"pc(pc105)\" {\n};\n};\n";
}

struct KeymapCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> keys;
  std::string missing;  // what the check finds missing
};

void PrintTo(const KeymapCase& c, std::ostream* os) { *os << c.name; }

class GermanKeymapCheckTest : public testing::TestWithParam<KeymapCase> {};

// The check that decides whether the German X key tests can run: a keymap
// it wrongly found lacking would skip them on every machine.
TEST_P(GermanKeymapCheckTest, NamesWhatTheKeymapLacks) {
  EXPECT_EQ(MissingGermanSymbols(KeymapText(GetParam().keys)), GetParam().missing);
}

INSTANTIATE_TEST_SUITE_P(
    Keymaps, GermanKeymapCheckTest,
    testing::Values(
        KeymapCase{"German",
                   {{"AE12", "dead_acute, dead_grave, dead_cedilla, dead_ogonek"},
                    {"AD01", "q, Q, at, Greek_OMEGA"},
                    {"AC10", "odiaeresis, Odiaeresis, dead_doubleacute, dead_belowdot"},
                    {"BKSL", "numbersign, apostrophe, rightsinglequotemark, dead_breve"},
                    {"RALT", "ISO_Level3_Shift"}},
                   ""},
        KeymapCase{"Us",
                   {{"AE12", "equal, plus"},
                    {"AD01", "q, Q"},
                    {"AC10", "semicolon, colon"},
                    {"BKSL", "backslash, bar"},
                    {"RALT", "Alt_R, Meta_R"}},
                   "keycode 108 is Alt_R, not AltGr (ISO_Level3_Shift); no key has @ on AltGr+Q; no key types "
                   "\u00F6; no acute dead key; no key types # unshifted"},
        // German symbols with the right Alt key left as it was.
        KeymapCase{"GermanWithoutAltGr",
                   {{"AE12", "dead_acute, dead_grave, dead_cedilla, dead_ogonek"},
                    {"AD01", "q, Q, at, Greek_OMEGA"},
                    {"AC10", "odiaeresis, Odiaeresis, dead_doubleacute, dead_belowdot"},
                    {"BKSL", "numbersign, apostrophe, rightsinglequotemark, dead_breve"}},
                   "keycode 108 is no key, not AltGr (ISO_Level3_Shift)"},
        // "at" on Q's second level is not AltGr+Q.
        KeymapCase{"AtWithShift",
                   {{"AE12", "dead_acute, dead_grave"},
                    {"AD01", "q, at"},
                    {"AC10", "odiaeresis, Odiaeresis"},
                    {"BKSL", "numbersign, apostrophe"},
                    {"RALT", "ISO_Level3_Shift"}},
                   "no key has @ on AltGr+Q"}),
    [](const testing::TestParamInfo<KeymapCase>& info) { return info.param.name; });

// The X display switched to the German layout for one test: the layout is
// compiled here (setxkbmap -print, xkbcomp) and loaded into the X server,
// so loading needs no compiler run by the server itself. The server's
// keymap is read back before a test relies on it: a server that cannot
// take the layout skips the test, saying why.
class GermanLayoutTest : public HookTest {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"setxkbmap") || !HasUnixTool(L"xkbcomp"))
      GTEST_SKIP() << "switches the X keyboard layout with setxkbmap and xkbcomp under Wine, and they are missing";
    // Wine hears of a new X layout on the display connection of a thread
    // that exists when it changes; translating a key opens this thread's.
    ASSERT_EQ(VkKeyScanW(L'#'), kUsNumberSign);
    // Wine follows the X layout once it has seen the mapping change ("#"
    // moves to a key of its own); by then the server has taken the keymap
    // and reading it back shows what it holds. Translating keys meanwhile
    // would keep the change from Wine: this thread reads its X events only
    // once the keymap is loaded whole. Wine may still take the change
    // before the server has settled it (more often on a loaded machine),
    // and then keeps the old layout: loaded once more, the layout changes
    // again and Wine sees it.
    std::optional<test::UnixRun> load;
    bool wineFollowed = false;
    int loads = 0;
    while (!wineFollowed && loads < 3) {
      ++loads;
      load = test::RunUnixCommand(L"setxkbmap -print de | xkbcomp -w 0 - $DISPLAY", kUnixWait,
                                  test::WaitWithoutPumping);
      ASSERT_TRUE(load) << "loading the German layout did not end";
      // xkbcomp loads a keymap whole or not at all.
      switched_ = switched_ || load->exitCode == 0;
      if (load->exitCode != 0) break;
      wineFollowed = PumpUntil([] { return VkKeyScanW(L'#') != kUsNumberSign; }, kWait);
    }
    const auto keymap = test::RunUnixCommand(L"xkbcomp -w 0 -xkb $DISPLAY -", kUnixWait);
    ASSERT_TRUE(keymap) << "reading the X server's keymap did not end";
    const std::string missing = keymap->exitCode != 0 ? "its keymap cannot be read: " + FirstLine(keymap->errors)
                                                      : MissingGermanSymbols(keymap->output);
    if (!missing.empty())
      GTEST_SKIP() << "the X server did not take the German keyboard layout (" << missing
                   << "; loading it ended with " << load->exitCode << ": " << FirstLine(load->errors)
                   << "; Wine " << (wineFollowed ? "saw" : "did not see") << " the change"
                   << "), so keys of that layout cannot be typed on it";
    ASSERT_TRUE(wineFollowed) << "Wine did not follow the X server's German layout, loaded " << loads << " times";
    ASSERT_NE(VkForChar(u'ö'), 0);
    HookTest::SetUp();
  }
  void TearDown() override {
    HookTest::TearDown();
    if (switched_) {
      const auto load = test::RunUnixCommand(L"setxkbmap -print us | xkbcomp -w 0 - $DISPLAY", kUnixWait);
      EXPECT_TRUE(load && load->exitCode == 0) << (load ? FirstLine(load->errors) : "loading did not end");
      // The next test starts with the layout it expects.
      EXPECT_TRUE(PumpUntil([] { return VkKeyScanW(L'#') == kUsNumberSign; }, kWait));
    }
  }

  bool switched_ = false;
};

TEST_F(GermanLayoutTest, LettersBySendInput) {
  const WORD z = VkForChar(u'z'), y = VkForChar(u'y'), oe = VkForChar(u'ö');
  ASSERT_TRUE(z && y && oe);
  ASSERT_TRUE(Typing().Press(z).Press(y).Press(oe).Send());
  ASSERT_TRUE(WaitForChars(3));
  EXPECT_EQ(receiver_.Chars(), u"zyö");
  EXPECT_TRUE(target_->WaitForText(u"zyö")) << target_->Describe();
}

TEST_F(GermanLayoutTest, AltGrQBySendInputIsTheAtSign) {
  const WORD z = VkForChar(u'z');
  ASSERT_TRUE(Typing().Down(VK_LCONTROL).Down(VK_RMENU).Press('Q').Up(VK_RMENU).Up(VK_LCONTROL).Press(z).Send());
  ASSERT_TRUE(WaitForChars(2));
  EXPECT_EQ(receiver_.Chars(), u"@z");
  ASSERT_TRUE(target_->WaitUntilReceived("c007A")) << target_->Describe();
  // Wine's own translation gives Ctrl+Alt no character; Windows types "@".
  if (!UnderWine()) {
    EXPECT_EQ(target_->Text(), u"@z");
  }
}

// Keys typed on the X display with the German layout.
struct XKeysCase {
  const char* name;
  // The keys, in xdotool steps, ending with "x": each step's characters
  // reach the target before the next step is typed. Wine translates a key
  // with the AltGr state of the last X key event its process has read, so a
  // key typed with AltGr must be translated before AltGr is released and
  // the next key read.
  std::vector<const wchar_t*> steps;
  std::u16string typed;
  const char* notUnderWine;  // why the hook cannot report them under Wine
};

void PrintTo(const XKeysCase& c, std::ostream* os) { *os << c.name; }

class GermanXKeysTest : public GermanLayoutTest, public testing::WithParamInterface<XKeysCase> {
 protected:
  // Types the case's keys and waits until the target and the hook have
  // seen the last one.
  void TypeKeys() {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    for (const wchar_t* step : GetParam().steps) {
      const size_t before = target_->CharsReceived();
      ASSERT_TRUE(StartUnixTool(L"xdotool", step));
      ASSERT_TRUE(PumpUntil([&] { return target_->CharsReceived() > before; }, kWait)) << target_->Describe();
    }
    ASSERT_TRUE(target_->WaitUntilReceived("c0078")) << target_->Describe();
    ASSERT_TRUE(
        PumpUntil([&] { return !receiver_.Chars().empty() && receiver_.Chars().back() == u'x'; }, kWait));
  }
};

TEST_P(GermanXKeysTest, ReachTheTargetAsTyped) {
  TypeKeys();
  if (IsSkipped()) return;
  EXPECT_EQ(target_->Text(), GetParam().typed);
}

TEST_P(GermanXKeysTest, AreReportedAsTyped) {
  TypeKeys();
  if (IsSkipped()) return;
  if (UnderWine() && GetParam().notUnderWine) GTEST_SKIP() << GetParam().notUnderWine;
  EXPECT_EQ(receiver_.Chars(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GermanXKeysTest,
    testing::Values(
        XKeysCase{"Letters", {L"key z y odiaeresis x"}, u"zyöx", nullptr},
        // Keycode 108 is the right Alt key, AltGr in this layout.
        // Wine reports the X AltGr key as a key of no Windows name, which
        // the hook knows by its X name.
        XKeysCase{"AltGrQ", {L"keydown 108 key q", L"keyup 108 key x"}, u"@x", nullptr},
        XKeysCase{"DeadAcuteE", {L"key dead_acute e x"}, u"éx",
                  "Wine composes X dead keys in the X input method of the focused process and passes the "
                  "result to the hooks as VK_NONAME without its character, so a hook in another process "
                  "cannot see the composed letter"}),
    [](const testing::TestParamInfo<XKeysCase>& info) { return info.param.name; });

// The program has yet to handle "z" when the user types "y ö" and presses
// AltGr for an "@": "y" and "ö" wait in the hook while AltGr is down. They
// go on at the level they were typed at, not at AltGr's, and the "Q" typed
// with AltGr as "@".
TEST_F(GermanLayoutTest, KeysThatWaitedKeepTheirLevelWhenAltGrIsPressedBehindThem) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  receiver_.handles = false;
  // Keycodes of a German keyboard: 47 is "ö", 108 AltGr.
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"key --delay 20 z y 47"));
  ASSERT_TRUE(WaitForChars(3)) << "the hook reported " << receiver_.Chars().size() << " characters";
  ASSERT_TRUE(target_->WaitForText(u"z")) << target_->Describe();
  const size_t keys = KeyboardCount();
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"keydown 108"));
  // AltGr has come through the hook, and the target has read it from X.
  ASSERT_TRUE(PumpUntil([&] { return KeyboardCount() > keys; }, kWait));
  Tell({{HM_KeysHandled, Seq(receiver_.Of(WM_HookChar).back())}});
  receiver_.handles = true;
  ASSERT_TRUE(target_->WaitForText(u"zy\u00F6")) << target_->Describe();
  // AltGr is let go of a moment after the "Q", as a user lets go of it.
  ASSERT_TRUE(StartUnixTool(L"xdotool", L"key q sleep 0.1 keyup 108 key x"));
  ASSERT_TRUE(target_->WaitUntilReceived("c0078")) << target_->Describe();
  EXPECT_EQ(target_->Text(), u"zy\u00F6@x") << target_->Describe();
}

// The program answers the first key only after everything else is typed:
// the keys behind it wait in the hook and go on once the X keyboard has
// moved on - the X input method has composed later letters, AltGr has been
// pressed and let go of. Under Wine the target reads a key's character as
// it takes the key, from the X state of that moment: each key still means
// what it meant when it was typed. Keycodes of a German keyboard: 21 the
// dead acute, 49 the dead circumflex, 47 "\u00F6", 20 "\u00DF", 48
// "\u00E4", 108 AltGr, 29 "z", 52 "y", 24 "q", 26 "e", 32 "o", 65 the blank,
// 53 "x".
struct WaitedKeysCase {
  const char* name;
  const wchar_t* keys;  // xdotool's arguments, ending with "x"
  std::u16string typed;
};

void PrintTo(const WaitedKeysCase& c, std::ostream* os) { *os << c.name; }

class GermanWaitedKeysTest : public GermanLayoutTest, public testing::WithParamInterface<WaitedKeysCase> {};

TEST_P(GermanWaitedKeysTest, MeanWhatTheyMeantWhenTyped) {
  if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  receiver_.handles = false;
  ASSERT_TRUE(StartUnixTool(L"xdotool", GetParam().keys));
  // Every key has come through the hook; only the first has gone on.
  ASSERT_TRUE(PumpUntil([&] { return !receiver_.Chars().empty() && receiver_.Chars().back() == u'x'; }, kWait))
      << "the hook reported " << receiver_.Chars().size() << " characters";
  ASSERT_TRUE(target_->WaitForText(u"z")) << target_->Describe();
  WPARAM last = 0;
  for (const auto& m : receiver_.Of({WM_HookChar, WM_HookKey})) last = std::max(last, Seq(m));
  receiver_.handles = true;
  Tell({{HM_KeysHandled, last}});
  EXPECT_TRUE(target_->WaitForText(GetParam().typed)) << target_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GermanWaitedKeysTest,
    testing::Values(
        WaitedKeysCase{"Compositions", L"key --delay 40 29 21 26 49 32 65 21 shift+26 53", u"z\u00E9\u00F4 \u00C9x"},
        WaitedKeysCase{"UmlautsAndAltGr", L"key --delay 40 29 52 47 20 keydown 108 key 24 keyup 108 key 48 53",
                       u"zy\u00F6\u00DF@\u00E4x"},
        WaitedKeysCase{"DeadKeysWithBlanks", L"key --delay 40 29 49 65 52 21 65 26 53", u"z^y'ex"},
        // The dead grave is Shift with the dead acute's key; xdotool lets
        // Shift go before the key, as a quick hand may.
        WaitedKeysCase{"GravesWithShift", L"key --delay 40 29 shift+21 38 shift+21 65 21 shift+26 53",
                       u"z\u00E0`\u00C9x"}),
    [](const testing::TestParamInfo<WaitedKeysCase>& info) { return info.param.name; });

TEST_F(GermanLayoutTest, DeadKeyBySendInputReportsWhatTheTargetTypes) {
  const WORD dead = AcuteDeadKey(), z = VkForChar(u'z');
  ASSERT_TRUE(dead && z);
  ASSERT_TRUE(Typing().Press(dead).Press('E').Press(z).Send());
  ASSERT_TRUE(target_->WaitUntilReceived("c007A")) << target_->Describe();
  ASSERT_TRUE(PumpUntil([&] { return !receiver_.Chars().empty() && receiver_.Chars().back() == u'z'; }, kWait));
  if (UnderWine())
    GTEST_SKIP() << "Wine's ToUnicodeEx shows a dead key as dead only through the X input method of the "
                    "process that has the keyboard focus (elsewhere it types the plain accent), and Wine's "
                    "translation of injected keys never composes a dead key with the next key";
  EXPECT_EQ(receiver_.Chars(), u"éz");
  EXPECT_EQ(target_->Text(), u"éz");
}

}  // namespace
}  // namespace qym
