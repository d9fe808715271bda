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

#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "support/hostile_phrase_files.h"
#include "support/picture_files.h"
#include "support/win32/peer_program.h"
#include "support/win32/win32_support.h"
#include "tray_clicks.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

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


bool XKey(const wchar_t* keys) { return StartUnixTool(L"xdotool", std::wstring(L"key --delay 60 ") + keys); }
bool XMouse(const std::wstring& args) { return StartUnixTool(L"xdotool", args); }

// Moves the mouse onto a row of a menu of `rows` rows in a frame of 2
// pixels until the row shows the selection colour: the first move after the
// menu opened only records the mouse, a later one selects the row under it.
bool PointAtRow(HWND window, int index, int rows) {
  const RECT menu = RectOf(window);
  const int row = (menu.bottom - menu.top - 4) / rows;
  const int x = (menu.left + menu.right) / 2, y = menu.top + 2 + row * index + row / 2;
  const COLORREF selected = GetSysColor(COLOR_MENUHILIGHT);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (!RunXdotool(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y - attempt % 2))) return false;
    if (PumpUntil([&] { return ScreenPixel(menu.left + 4, y) == selected; }, 250)) return true;
  }
  return false;
}

std::string Folder(const std::u16string& name, const std::u16string& autotext, const std::string& inner,
                   const std::u16string& toolpath = {}) {
  std::string more;
  if (!autotext.empty()) more += AutotextXml(autotext);
  if (!toolpath.empty()) more += "<toolpath>" + Base64Utf8(toolpath) + "</toolpath>\r\n";
  return FolderXml(name, more + inner);
}

std::string Phrase(const std::u16string& name, const std::u16string& text) { return NamedPhraseXml(name, text); }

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
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XType(L"mm "));
  HWND menu = OneMenuWindow(program.ProcessId(), kWait);
  ASSERT_NE(menu, nullptr) << notepad.Describe() << "\n" << program.Log();
  // The blank that completed the autotext has reached notepad.
  ASSERT_TRUE(notepad.WaitForText(L"mm ")) << notepad.Describe();
  EXPECT_EQ(MenuBesideCaret(menu, notepad), "");
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
  const RECT caret = notepad.Caret();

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

// The key that outputs the entry chosen with the arrows, in place of the
// autotext: Enter, and the execute key of the settings file ("ExecKey",
// F9 here), which reaches the hook at start.
struct ExecuteCase {
  const char* name;
  const char* settings;  // the user's settings file; none: the program's defaults
  const wchar_t* keys;
};

class PopupExecute : public PopupProgram, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(PopupExecute, TheKeyAfterTheArrowsOutputsTheChosenPhraseInPlaceOfTheAutotext) {
  std::unique_ptr<UserSettingsFile> settings;
  if (GetParam().settings) {
    settings = std::make_unique<UserSettingsFile>(GetParam().settings);
    ASSERT_TRUE(settings->Written());
  }
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XType(L"mm "));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 1; }, kWait)) << notepad.Describe();
  ASSERT_TRUE(XKey(GetParam().keys));
  EXPECT_TRUE(notepad.WaitForText(L"kind regards ")) << notepad.Describe();
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
}

INSTANTIATE_TEST_SUITE_P(Keys, PopupExecute,
                         ::testing::Values(ExecuteCase{"Enter", nullptr, L"Down Right Down Return"},
                                           ExecuteCase{"ExecKeyOfTheSettingsFile", "[General]\r\nExecKey=120\r\n",
                                                       L"Down Right Down F9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With "-float -dragdrop" a phrase dragged out of the phrase menu at the
// caret arrives in another program, and nothing is typed into the program
// the menu stood beside.
TEST_F(PopupProgram, APhraseDraggedOutOfTheCaretMenuArrivesInAnotherProgram) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup drag test.qyb", L"-float -dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  TPeer peer(L"target", RECT{500, 300, 900, 600});
  ASSERT_TRUE(peer.Editor()) << "the peer program did not come up";
  // The pointer rests on the other program: the menu opens clear of it,
  // below the caret, and the other program stays uncovered.
  const POINT drop = peer.Centre();
  ASSERT_TRUE(RunXdotool(L"mousemove " + std::to_wstring(drop.x) + L" " + std::to_wstring(drop.y)));
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(XType(L"mm "));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait))
      << notepad.Describe() << "\n" << program.Log();
  ASSERT_TRUE(notepad.WaitForText(L"mm ")) << notepad.Describe();
  // "Greeting", the first of three rows, dragged onto the other program.
  ASSERT_TRUE(PointAtRow(menus[0], 0, 3)) << "the row under the mouse is not selected";
  const RECT menu = RectOf(menus[0]);
  const POINT from{(menu.left + menu.right) / 2, menu.top + 2 + (menu.bottom - menu.top - 4) / 6};
  ASSERT_TRUE(XDrag(from, drop));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(peer.Editor()) == L"hello there"; }, kWait))
      << "the peer shows: " << Utf8Of(TextOf(peer.Editor())) << "\n" << program.Log();
  EXPECT_NE(program.Log().find("Phrase dragged out: Greeting"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("OnPopupItemClick"), std::string::npos) << program.Log();
  EXPECT_EQ(notepad.Text(), L"mm ");
}

TEST_F(PopupProgram, AClickOnAnEntryOutputsItsPhrase) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XType(L"mm "));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait));
  // "Signature" is the third row.
  ASSERT_TRUE(PointAtRow(menus[0], 2, 3)) << "the row under the mouse is not selected";
  ASSERT_TRUE(XMouse(L"click 1"));
  EXPECT_TRUE(notepad.WaitForText(L"yours ")) << notepad.Describe();
  EXPECT_NE(program.Log().find("OnPopupItemClick: Signature"), std::string::npos) << program.Log();
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  EXPECT_TRUE(notepad.HasKeyboard()) << notepad.Describe();
}

// Ctrl held while an entry is clicked: the phrase goes to the clipboard as
// it stands and nothing is typed; the typed autotext stays.
TEST_F(PopupProgram, ACtrlClickOnAnEntryCopiesItsPhraseAndTypesNothing) {
  ProgramOnDocument program(PhraseFileXml({}, MailFolder(u"mm")), L"qym popup test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(SetClipboardText(u"before"));
  ASSERT_TRUE(RunXdotool(L"type --delay 12 'mm '"));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait));
  ASSERT_TRUE(PointAtRow(menus[0], 2, 3)) << "the row under the mouse is not selected";
  // Ctrl is held as a user holds it: the key goes to notepad's process,
  // the click to the program's.
  const THeldClick click = ClickWithKeysHeld(L"ctrl", [] { return ClipboardText() == u"yours"; }, kWait);
  ASSERT_NE(click.end, THeldClick::XdotoolFailed) << click.seen;
  ASSERT_NE(click.end, THeldClick::KeysNotDown) << "the system does not have Ctrl down; " << click.seen;
  EXPECT_EQ(click.end, THeldClick::Done) << WideStringToUTF8(ClipboardText());
  EXPECT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
  // Nothing comes: the autotext stays as typed, and a key typed now shows
  // right behind it.
  ASSERT_TRUE(WaitForKeysTo(notepad.Window())) << KeyboardReport();
  ASSERT_TRUE(RunXdotool(L"type x"));
  EXPECT_TRUE(notepad.WaitWhileChanging(u"mm x", 1000)) << notepad.Describe();
}

// The user types into notepad and, on the same breath, presses the hotkey
// of a folder, then Delete on the entry its menu opens on: the menu asks,
// Yes deletes the phrase, and every letter typed before the hotkey has
// reached notepad once, in order, before the keys typed after the answer.
TEST_F(PopupProgram, LettersTypedBeforeAFolderHotkeyReachNotepadOnceAndInOrderThroughADeleteInItsMenu) {
  ProgramOnDocument program(
      PhraseFileXml({}, Folder(u"Mail", {}, ShortcutXml('M') + Phrase(u"Greeting", u"hello there") +
                                                Phrase(u"Signature", u"yours"))),
      L"qym popup delete test.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  // No entry of the menu starts with one of these letters.
  ASSERT_TRUE(XdoAndWait(L"key --delay 12 w o r d ctrl+alt+m"));
  const HWND menu = OneMenuWindow(program.ProcessId(), kWait);
  ASSERT_NE(menu, nullptr) << notepad.Describe() << "\n" << program.Log();
  // The menu has the keyboard; Delete on its first entry, "Greeting".
  ASSERT_TRUE(WaitForKeysTo(menu, kWait)) << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(XdoAndWait(L"key Delete"));
  const HWND question = WaitForOtherWindow(program.ProcessId(), menu, kWait);
  ASSERT_NE(question, nullptr) << "no question; " << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(WaitForXFocus(question, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(question); }, kWait)) << KeyboardReport();
  // The menu, which had the keyboard, has lost it to notepad and closes.
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait))
      << MenuWindows(program.ProcessId()).size() << " menu windows still shown; " << KeyboardReport() << "\n"
      << program.Log();
  ASSERT_TRUE(WaitForKeysTo(notepad.Window(), kWait)) << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(XdoAndWait(L"key --delay 12 s"));
  EXPECT_TRUE(notepad.WaitWhileChanging(u"words", 2000)) << notepad.Describe() << "\n" << program.Log();
  // The phrase is gone from the menu the hotkey opens now.
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+m"));
  const HWND again = OneMenuWindow(program.ProcessId(), kWait);
  ASSERT_NE(again, nullptr) << program.Log();
  ASSERT_TRUE(WaitForKeysTo(again, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  EXPECT_TRUE(notepad.WaitWhileChanging(u"wordsyours", 2000)) << notepad.Describe() << "\n" << program.Log();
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

// When a file was last written, read without opening it (0 when it
// cannot be read).
ULONGLONG WriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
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
  void TearDown() override {
    DeleteFileW(qft_.c_str());
    // The position files of tool bars torn off during the test.
    WIN32_FIND_DATAW found{};
    const std::wstring dir = ProgramDocuments();
    HANDLE h = FindFirstFileW((dir + L"qymfloat_Replies_*.qft").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      DeleteFileW((dir + found.cFileName).c_str());
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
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
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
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
  const ULONGLONG writtenBefore = WriteTime(qft_);
  ASSERT_TRUE(XKey(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
  // Closed by the user: its position file says so. The file is read only
  // once the program has written it: the program writes it alone, and a
  // reader that has it open at that moment would cost the new content.
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (WriteTime(qft_) == writtenBefore) return false;
        const std::string content = ReadFileBytes(qft_);
        return content.size() > 5 && content.substr(content.size() - 5) == "\r\n0\r\n";
      },
      kWait))
      << ReadFileBytes(qft_);
}

// The screen rows of a tool bar's first entries: the mouse rests on the
// first row until it shows selected, then the selection colour tells the
// row's height (rows of phrases and folders are all as high).
struct ToolbarRows {
  POINT first{};
  int height = 0;
  int left = 0;  // the list's left edge on the screen
  POINT Row(int index) const { return {first.x, first.y + height * index}; }
};

bool FindToolbarRows(HWND toolbar, ToolbarRows& rows) {
  RECT client{};
  GetClientRect(toolbar, &client);
  POINT origin{0, 0};
  ClientToScreen(toolbar, &origin);
  const POINT from{origin.x + (client.right - client.left) / 2, origin.y + 6};
  const COLORREF selected = GetSysColor(COLOR_MENUHILIGHT);
  bool rowSelected = false;
  for (int attempt = 0; attempt < 20 && !rowSelected; ++attempt) {
    if (!RunXdotool(L"mousemove " + std::to_wstring(from.x - attempt % 2) + L" " + std::to_wstring(from.y)))
      return false;
    rowSelected = PumpUntil([&] { return ScreenPixel(origin.x + 4, from.y) == selected; }, 250);
  }
  if (!rowSelected) return false;
  int bottom = from.y;
  while (bottom < origin.y + client.bottom && ScreenPixel(origin.x + 4, bottom) == selected) ++bottom;
  rows.height = bottom - origin.y;
  rows.left = origin.x;
  rows.first = {from.x, origin.y + rows.height / 2};
  return rows.height > 0;
}

// Drags the tool bar's first row, selected by the mouse resting on it (the
// first move after the tool bar showed only records the mouse), with the
// real mouse onto a peer program made for it.
void DragFirstToolbarRowOntoPeer(const ProgramOnDocument& program, HWND toolbar, const TPeer& peer) {
  ASSERT_NE(toolbar, nullptr) << program.Log();
  ASSERT_TRUE(peer.Editor()) << "the peer program did not come up";
  ToolbarRows rows;
  ASSERT_TRUE(FindToolbarRows(toolbar, rows)) << "the row under the mouse is not selected";
  ASSERT_TRUE(XDrag(rows.first, peer.Centre()));
}

// Started with "-float -dragdrop": a phrase dragged from the tool bar with
// the real mouse arrives in another program as its text. Wine's WordPad
// takes no OLE drop at all (RealDragDrop.WordPadTakesNoOleDropUnderWine),
// so another program of ours, whose rich edit takes dropped text, stands
// for it.
TEST_F(ToolbarProgram, APhraseDraggedFromTheToolbarArrivesInAnotherProgram) {
  ProgramOnDocument program(Document(), L"qym toolbar test.qyb", L"-float -dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  TPeer peer(L"target", RECT{500, 300, 900, 600});
  // "Greeting", the first row.
  ASSERT_NO_FATAL_FAILURE(DragFirstToolbarRowOntoPeer(program, toolbar, peer));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(peer.Editor()) == L"hello there"; }, kWait))
      << "the peer shows: " << Utf8Of(TextOf(peer.Editor())) << "\n" << program.Log();
  EXPECT_NE(program.Log().find("Phrase dragged out: Greeting"), std::string::npos) << program.Log();
  // The drag output no phrase.
  EXPECT_EQ(program.Log().find("OnPopupItemClick"), std::string::npos) << program.Log();
}

// A picture phrase dragged out of a tool bar arrives in the other program
// as its picture, at its size.
TEST_F(ToolbarProgram, APicturePhraseDraggedFromTheToolbarArrivesAsItsPicture) {
  const std::string bmp = EncodeBmp(RgbPicture::Filled(23, 17, 200, 30, 40));
  const std::string picture =
      NamedPhraseXml(u"Logo", u"", "<imgpath>" + Base64Utf8(u"4711_1.bmp") + "</imgpath>\r\n<imgformat>" +
                                       Base64Utf8(u".bmp") + "</imgformat>\r\n");
  const std::string xml = PhraseFileXml({}, Folder(u"Mail", {}, picture + Phrase(u"Greeting", u"hello there"),
                                                   u"qymfloat_Mail_7.qft"));
  const std::string archive =
      testing::ArchiveOfEntries({{u"phrases.qyb", {{xml, 1}}}, {u"4711_1.bmp", {{bmp, 1}}}});
  ProgramOnDocument program(archive, L"qym picture toolbar test.qyb", L"-float -dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  TPeer peer(L"target", RECT{500, 300, 900, 600});
  ASSERT_NO_FATAL_FAILURE(DragFirstToolbarRowOntoPeer(program, toolbar, peer));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(peer.Window()) == L"peer picture 23x17"; }, kWait))
      << "the peer shows: " << Utf8Of(TextOf(peer.Window())) << "\n" << program.Log();
  EXPECT_NE(program.Log().find("Picture dragged out: Logo"), std::string::npos) << program.Log();
  EXPECT_EQ(program.Log().find("OnPopupItemClick"), std::string::npos) << program.Log();
}

// A folder dragged out of a tool bar becomes a tool bar of its own where it
// is dropped; the first stays.
TEST_F(ToolbarProgram, AFolderDraggedOutOfAToolbarBecomesAToolbarOfItsOwn) {
  ProgramOnDocument program(Document(), L"qym toolbar test.qyb", L"-float");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  ToolbarRows rows;
  ASSERT_TRUE(FindToolbarRows(toolbar, rows)) << "the first row under the mouse is not selected";
  // "Replies", the second row, selected by the mouse, then dragged away.
  ASSERT_TRUE(RunXdotool(L"mousemove " + std::to_wstring(rows.Row(1).x) + L" " + std::to_wstring(rows.Row(1).y)));
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(rows.left + 4, rows.Row(1).y) == GetSysColor(COLOR_MENUHILIGHT); }, kWait));
  ASSERT_TRUE(XDrag(rows.Row(1), POINT{620, 420}));
  HWND replies = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND w : MenuWindows(program.ProcessId()))
          if (CaptionOf(w) == L"  Replies") replies = w;
        return replies != nullptr;
      },
      kWait))
      << program.Log();
  EXPECT_EQ(RectOf(replies).left, 620);
  EXPECT_EQ(RectOf(replies).top, 420);
  EXPECT_TRUE(IsWindowVisible(toolbar));
  EXPECT_EQ(program.Log().find("OnPopupItemClick"), std::string::npos) << program.Log();
}

// With "-dragdrop" a text dragged from another program onto a tool bar's
// phrase becomes a new phrase after it: the tool bar shows one row more.
TEST_F(ToolbarProgram, ATextDroppedOntoAToolbarBecomesAPhraseThere) {
  ProgramOnDocument program(Document(), L"qym toolbar test.qyb", L"-float -dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  const int before = RectOf(toolbar).bottom - RectOf(toolbar).top;
  ToolbarRows rows;
  ASSERT_TRUE(FindToolbarRows(toolbar, rows)) << "the first row under the mouse is not selected";
  TPeer peer(L"source", RECT{500, 300, 800, 600}, L"dropped words");
  ASSERT_TRUE(peer.Window()) << "the peer program did not come up";
  ASSERT_TRUE(XDrag(peer.Centre(), rows.Row(2)));
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("OnToolbarDrop") != std::string::npos; }, kWait))
      << program.Log();
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::vector<HWND> windows = MenuWindows(program.ProcessId());
        return windows.size() == 1 && RectOf(windows[0]).bottom - RectOf(windows[0]).top == before + rows.height;
      },
      kWait))
      << "the tool bar was " << before << " high, a row " << rows.height << "\n" << program.Log();
}

// Formatted text dropped onto a tool bar keeps its formatting: the new
// phrase holds the RTF that came with the text, and the phrase file keeps
// it.
TEST_F(ToolbarProgram, AFormattedTextDroppedOntoAToolbarKeepsItsFormatting) {
  ProgramOnDocument program(Document(), L"qym toolbar rtf test.qyb", L"-float -dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND toolbar = Toolbar(program.ProcessId());
  ASSERT_NE(toolbar, nullptr) << program.Log();
  ToolbarRows rows;
  ASSERT_TRUE(FindToolbarRows(toolbar, rows)) << "the first row under the mouse is not selected";
  TPeer peer(L"rich", RECT{500, 300, 800, 600}, L"bold words");
  ASSERT_TRUE(peer.Window()) << "the peer program did not come up";
  ASSERT_TRUE(XDrag(peer.Centre(), rows.Row(2)));
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("OnToolbarDrop") != std::string::npos; }, kWait))
      << program.Log();
  ASSERT_TRUE(program.Close());
  const std::string xml = ProgramFileXml(program.File());
  const size_t at = xml.find("<description>" + Base64Utf8(u"bold words") + "</description>");
  ASSERT_NE(at, std::string::npos) << xml;
  const size_t end = xml.find("</phrase>", at);
  EXPECT_NE(xml.substr(at, end - at).find("<rtf>" + Base64Utf8(u"{\\rtf1\\ansi {\\b bold words}}") + "</rtf>"),
            std::string::npos)
      << xml.substr(at, end - at);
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
  // Counted once the program has made its editor while it waits, whose
  // windows come then.
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("Editor: made while idle") != std::string::npos; }, kWait))
      << program.Log();
  const int loaded = WindowCount(program.ProcessId());
  const DWORD objects = UserObjects(program.ProcessId());
  std::printf("windows of the program after the load: %d; user objects: %lu%s\n", loaded, objects,
              objects ? "" : " (not counted by this system)");
  EXPECT_LT(loaded, 200);
  EXPECT_LT(objects, 200u);
  EXPECT_TRUE(MenuWindows(program.ProcessId()).empty());
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XType(L"qq "));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 1; }, kWait)) << notepad.Describe();
  // The folder's menu is one window.
  EXPECT_EQ(WindowCount(program.ProcessId()), loaded + 1);
  ASSERT_TRUE(XKey(L"Escape"));
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
}

}  // namespace
}  // namespace qym::test
