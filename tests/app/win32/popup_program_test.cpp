// The popup menus of the program itself under Wine, driven by real X
// keyboard and mouse events and read back from other programs: a folder's
// menu opened by its autotext beside notepad's caret without taking the
// keyboard from it, walked with the arrows, closed with Escape from a
// sub-menu, an entry clicked; a floating tool bar walked by its first
// letters and keeping its place across a restart through its position file;
// and a phrase file of thousands of folders loading without a menu window.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/text_convert.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

// The system's notepad.
std::wstring NotepadPath() {
  wchar_t dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + L"\\notepad.exe";
}

// Notepad of the Wine prefix with its edit focused.
class Notepad {
 public:
  Notepad() : process_(NotepadPath(), L"") {
    if (!process_.Started()) return;
    window_ = WaitForWindow(L"Notepad", process_.Id(), kWait);
    if (window_) PumpUntil([&] { return (edit_ = FindWindowExW(window_, nullptr, L"Edit", nullptr)) != nullptr; }, kWait);
    // Apart from where the tool bars stand: without a window manager the
    // window in front covers even topmost windows.
    if (window_) SetWindowPos(window_, nullptr, 560, 420, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    ready_ = edit_ && Activate();
  }
  ~Notepad() {
    if (window_) {
      // A changed text would ask whether to save it.
      SendMessageTimeoutW(edit_, WM_SETTEXT, 0, LPARAM(L""), SMTO_ABORTIFHUNG, 2000, nullptr);
      SendMessageTimeoutW(edit_, EM_SETMODIFY, FALSE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    process_.WaitForExit(kWait);
  }
  bool Ready() const { return ready_; }
  bool Activate() { return ActivateWithFocus(window_, edit_, kWait); }
  // Notepad is in front and its edit has the keyboard focus.
  bool HasKeyboard() const { return HasKeyboardFocus(window_, edit_); }
  // The caret on the screen.
  RECT Caret() const { return CaretOnScreen(window_); }
  std::wstring Text() const {
    wchar_t buffer[512] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(edit_, WM_GETTEXT, 512, LPARAM(buffer), SMTO_ABORTIFHUNG, 2000, &length))
      return L"<no answer>";
    return std::wstring(buffer, length);
  }
  bool WaitForText(const std::wstring& text) const { return PumpUntil([&] { return Text() == text; }, kWait); }
  std::string Describe() const {
    const std::wstring t = Text();
    wchar_t name[64] = {};
    GetClassNameW(GetForegroundWindow(), name, 64);
    return "text: [" + std::string(t.begin(), t.end()) + "] foreground: " + std::string(name, name + wcslen(name)) +
           (HasKeyboard() ? " (notepad's edit has the keyboard)" : " (notepad's edit lost the keyboard)");
  }

 private:
  Process process_;
  HWND window_ = nullptr;
  HWND edit_ = nullptr;
  bool ready_ = false;
};

// The visible windows of a process's menus, top-level only.
std::vector<HWND> MenuWindows(DWORD process) { return VisibleWindowsOf(L"TExForm.UnicodeClass", process); }

// Every window of a process, top-level and child.
int WindowCount(DWORD process) {
  struct Count {
    DWORD process;
    int n;
  } count{process, 0};
  EnumWindows(
      [](HWND w, LPARAM p) -> BOOL {
        auto* c = reinterpret_cast<Count*>(p);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != c->process) return TRUE;
        ++c->n;
        EnumChildWindows(
            w,
            [](HWND, LPARAM q) -> BOOL {
              ++*reinterpret_cast<int*>(q);
              return TRUE;
            },
            reinterpret_cast<LPARAM>(&c->n));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count.n;
}

// The user-interface objects of a process as the system counts them; 0
// where the system does not count them (Wine).
DWORD UserObjects(DWORD process) {
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process);
  if (!h) return 0;
  const DWORD n = GetGuiResources(h, GR_USEROBJECTS);
  CloseHandle(h);
  return n;
}

std::wstring CaptionOf(HWND w) {
  wchar_t text[256] = {};
  GetWindowTextW(w, text, 256);
  return text;
}

// The screen's colour at a point.
COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

RECT RectOf(HWND w) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(w, &r);
  return r;
}

bool XKey(const wchar_t* keys) { return StartUnixTool(L"xdotool", std::wstring(L"key --delay 60 ") + keys); }
bool XMouse(const std::wstring& args) { return StartUnixTool(L"xdotool", args); }

std::string Folder(const std::u16string& name, const std::u16string& autotext, const std::string& inner,
                   const std::u16string& toolpath = {}) {
  std::string xml = "<folder><description>" + Base64Utf8(name) + "</description>\r\n";
  if (!autotext.empty()) xml += "<autotext>" + Base64Utf8(autotext) + "</autotext>\r\n";
  if (!toolpath.empty()) xml += "<toolpath>" + Base64Utf8(toolpath) + "</toolpath>\r\n";
  return xml + inner + "</folder>\r\n";
}

std::string Phrase(const std::u16string& name, const std::u16string& text) {
  return "<phrase><description>" + Base64Utf8(name) + "</description><text>" + Base64Utf8(text) +
         "</text></phrase>\r\n";
}

// "Mail": Greeting, Replies (Thanks, Regards), Signature. The texts are
// typed key by key: lower case keeps them free of Shift, which Wine can
// lose right after a window got the focus.
std::string MailFolder(const std::u16string& autotext, const std::u16string& toolpath = {}) {
  return Folder(u"Mail", autotext,
                Phrase(u"Greeting", u"hello there") +
                    Folder(u"Replies", {}, Phrase(u"Thanks", u"many thanks") + Phrase(u"Regards", u"kind regards")) +
                    Phrase(u"Signature", u"yours"),
                toolpath);
}

class PopupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard and mouse events with xdotool under Wine";
  }
};

TEST_F(PopupProgram, AFolderMenuOpensBesideNotepadsCaretAndIsWalkedWithoutTakingTheKeyboard) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  ASSERT_TRUE(XType(L"mm "));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait))
      << notepad.Describe() << "\n" << program.Log();
  // The menu can open before notepad has shown the blank that opened it.
  ASSERT_TRUE(PumpUntil([&] { return notepad.Text() == L"mm "; }, kWait)) << notepad.Describe();
  // Beside the caret, not over it.
  const RECT caret = notepad.Caret();
  const RECT menu = RectOf(menus[0]);
  RECT overlap;
  EXPECT_FALSE(IntersectRect(&overlap, &menu, &caret));
  EXPECT_LE(std::abs(menu.top - caret.bottom), 4) << menu.top << " " << caret.bottom;
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();

  // Down selects "Replies", which opens at once; Right goes into it.
  ASSERT_TRUE(XKey(L"Down Right Down"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 2; }, kWait)) << notepad.Describe();
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
  // Escape in the sub-menu closes the whole menu.
  ASSERT_TRUE(XKey(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait)) << notepad.Describe();
  // The arrows and Escape never reached notepad: its text and caret stand.
  EXPECT_EQ(notepad.Text(), L"mm ");
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
  EXPECT_EQ(notepad.Caret().left, caret.left);
}

TEST_F(PopupProgram, EnterAfterTheArrowsOutputsTheChosenPhraseInPlaceOfTheAutotext) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  ASSERT_TRUE(XType(L"mm "));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 1; }, kWait)) << notepad.Describe();
  ASSERT_TRUE(XKey(L"Down Right Down Return"));
  EXPECT_TRUE(notepad.WaitForText(L"kind regards ")) << notepad.Describe();
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
}

TEST_F(PopupProgram, AClickOnAnEntryOutputsItsPhrase) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  ASSERT_TRUE(XType(L"mm "));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait));
  // Three rows in a frame of 2 pixels: "Signature" is the third.
  const RECT menu = RectOf(menus[0]);
  const int row = (menu.bottom - menu.top - 4) / 3;
  const int x = (menu.left + menu.right) / 2, y = menu.top + 2 + row * 2 + row / 2;
  // The first move after the menu opened only records the mouse; a later
  // one selects the row under it, which then shows the selection colour.
  const COLORREF selected = GetSysColor(COLOR_MENUHILIGHT);
  bool shown = false;
  for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
    ASSERT_TRUE(XMouse(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y - attempt % 2)));
    shown = PumpUntil([&] { return ScreenPixel(menu.left + 4, y) == selected; }, 250);
  }
  ASSERT_TRUE(shown) << "the row under the mouse is not selected";
  ASSERT_TRUE(XMouse(L"click 1"));
  EXPECT_TRUE(notepad.WaitForText(L"yours ")) << notepad.Describe();
  EXPECT_NE(program.Log().find("OnPopupItemClick: Signature"), std::string::npos) << program.Log();
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
}

// The program's documents folder, where the position files of the tool
// bars lie.
std::wstring ProgramDocuments() {
  wchar_t buf[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buf);
  const std::wstring dir = std::wstring(buf) + L"\\Quillorymatic\\";
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir;
}

class ToolbarProgram : public PopupProgram {
 protected:
  // Clicks the point (the tool bar's caption) until the tool bar is in
  // front: under Wine a click may end in the caption's move loop instead.
  static bool ClickToFront(HWND toolbar, const std::wstring& point) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!XMouse(L"mousemove " + point + L" click 1")) return false;
      if (PumpUntil([&] { return GetForegroundWindow() == toolbar; }, 2000)) return true;
    }
    return false;
  }
  void SetUp() override {
    PopupProgram::SetUp();
    if (IsSkipped()) return;
    qft_ = ProgramDocuments() + L"qymfloat_Mail_7.qft";
    ASSERT_TRUE(WriteFileBytes(qft_, "120\r\n140\r\n-1\r\n"));
  }
  void TearDown() override { DeleteFileW(qft_.c_str()); }
  // The program's log tells when an output is done with the target.
  static bool OutputsFinished(const ProgramOnDocument& program, size_t count) {
    return PumpUntil(
        [&] {
          const std::string log = program.Log();
          size_t n = 0;
          for (size_t at = log.find("Paste finished"); at != std::string::npos; at = log.find("Paste finished", at + 1))
            ++n;
          return n >= count;
        },
        kWait);
  }
  std::string Document() { return PhraseFileXml({}, MailFolder({}, u"qymfloat_Mail_7.qft")); }
  // The tool bar's window once it shows.
  HWND Toolbar(DWORD process) {
    std::vector<HWND> windows;
    PumpUntil([&] { return (windows = MenuWindows(process)).size() == 1; }, kWait);
    return windows.size() == 1 ? windows[0] : nullptr;
  }
  std::wstring qft_;
};

TEST_F(ToolbarProgram, AToolbarKeepsItsPlaceAcrossARestartThroughItsPositionFile) {
  ProgramOnDocument program(Document(), L"qym toolbar test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  EXPECT_EQ(CaptionOf(toolbar), L"  Mail");
  RECT r = RectOf(toolbar);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 140);
  // Dragged by its caption to a new place.
  const int grabX = r.left + 40, grabY = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
  ASSERT_TRUE(XMouse(L"mousemove " + std::to_wstring(grabX) + L" " + std::to_wstring(grabY) +
                     L" mousedown 1 mousemove " + std::to_wstring(grabX + 100) + L" " + std::to_wstring(grabY + 80) +
                     L" mousemove " + std::to_wstring(grabX + 200) + L" " + std::to_wstring(grabY + 160) +
                     L" mouseup 1"));
  ASSERT_TRUE(PumpUntil([&] { return ReadFileBytes(qft_) == "320\r\n300\r\n-1\r\n"; }, kWait))
      << ReadFileBytes(qft_) << " window at " << RectOf(toolbar).left << "," << RectOf(toolbar).top;
  ASSERT_TRUE(program.Close());
  program.Start();
  ASSERT_TRUE(program.Ready()) << program.Describe();
  toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  r = RectOf(toolbar);
  EXPECT_EQ(r.left, 320);
  EXPECT_EQ(r.top, 300);
}

TEST_F(ToolbarProgram, AToolbarIsWalkedByFirstLettersAndEscapeInASubMenuClosesIt) {
  ProgramOnDocument program(Document(), L"qym toolbar test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  HWND toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  // A click on its caption gives it the keyboard; "s" selects "Signature",
  // Enter outputs it into notepad, the program typed in last. Each click
  // lands elsewhere on the caption: two clicks on one spot would be a
  // double click, which collapses the tool bar.
  const RECT r = RectOf(toolbar);
  const int captionY = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYSMCAPTION) / 2;
  auto caption = [&](int n) { return std::to_wstring(r.left + 30 + 25 * n) + L" " + std::to_wstring(captionY); };
  ASSERT_TRUE(ClickToFront(toolbar, caption(0)));
  ASSERT_TRUE(XKey(L"s Return"));
  EXPECT_TRUE(notepad.WaitForText(L"yours")) << notepad.Describe();
  ASSERT_TRUE(OutputsFinished(program, 1));
  // "r" selects "Replies" (after "Greeting"), Right opens it, "r" selects
  // "Regards" there; Escape closes the tool bar.
  ASSERT_TRUE(ClickToFront(toolbar, caption(1)));
  ASSERT_TRUE(XKey(L"r Right"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 2; }, kWait));
  ASSERT_TRUE(XKey(L"r Return"));
  EXPECT_TRUE(notepad.WaitForText(L"yourskind regards")) << notepad.Describe();
  ASSERT_TRUE(OutputsFinished(program, 2));
  ASSERT_TRUE(ClickToFront(toolbar, caption(2)));
  ASSERT_TRUE(XKey(L"Right"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 2; }, kWait));
  ASSERT_TRUE(XKey(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
  // Closed by the user: its position file says so.
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::string content = ReadFileBytes(qft_);
        return content.size() > 5 && content.substr(content.size() - 5) == "\r\n0\r\n";
      },
      kWait))
      << ReadFileBytes(qft_);
}

TEST_F(PopupProgram, AFileOfThousandsOfFoldersLoadsWithoutMenuWindowsAndOneFolderMakesOnlyItsOwn) {
  std::string body;
  body.reserve(8 << 20);
  for (int f = 0; f < 3000; ++f) {
    std::string phrases;
    for (int p = 0; p < 10; ++p)
      phrases += Phrase(u"Phrase " + qym::Widen(std::to_string(f * 10 + p)), u"Text " + qym::Widen(std::to_string(p)));
    body += Folder(u"Folder " + qym::Widen(std::to_string(f)), f == 1234 ? u"qq" : u"", phrases);
  }
  ProgramOnDocument program(PhraseFileXml({}, body), L"qym big popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  // 3,000 folders and 30,000 phrases.
  ASSERT_NE(program.Log().find("33000 phrases loaded"), std::string::npos) << program.Log();
  const int loaded = WindowCount(program.ProcessId());
  const DWORD objects = UserObjects(program.ProcessId());
  std::printf("windows of the program after the load: %d; user objects: %lu%s\n", loaded, objects,
              objects ? "" : " (not counted by this system)");
  EXPECT_LT(loaded, 200);
  EXPECT_LT(objects, 200u);
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready());
  ASSERT_TRUE(XType(L"qq "));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 1; }, kWait)) << notepad.Describe();
  // The folder's menu is one window.
  EXPECT_EQ(WindowCount(program.ProcessId()), loaded + 1);
  ASSERT_TRUE(XKey(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
}

}  // namespace
}  // namespace qym::test
