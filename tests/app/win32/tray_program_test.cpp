// The program as a tray program under Wine, driven by real X events and
// read back from other programs: its start-up steps in their order, the
// icon in the notification area (Wine's own tray window when the X
// display has no tray), the tray menu with the main file's folders and a
// phrase chosen there typed into notepad, switching off and on with
// Ctrl+click, the icon again after "TaskbarCreated", the end of the
// session saving what a second start changed, and the restore of a
// damaged phrase file from its backup; the libraries a start maps, and the
// keys typed while the phrase file loads.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h.
#include <shellapi.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "paste_harness.h"
#include "tray_clicks.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;

std::string B64(const std::u16string& text) { return Base64Utf8(text); }

std::string PhraseElement(const std::u16string& name, const std::u16string& autotext, const std::u16string& text) {
  std::string xml = "<phrase><description>" + B64(name) + "</description>";
  if (!autotext.empty()) xml += "<autotext>" + B64(autotext) + "</autotext>";
  return xml + "<text>" + B64(text) + "</text></phrase>\r\n";
}

// A folder "Mail" first (its phrases typed key by key in lower case), a
// phrase with an autotext after it.
std::string TrayDocument() {
  const std::string folder = "<folder><description>" + B64(u"Mail") + "</description>\r\n" +
                             PhraseElement(u"Greeting", {}, u"hello from the tray") +
                             PhraseElement(u"Regards", {}, u"kind regards") + "</folder>\r\n";
  return PhraseFileXml({}, folder + PhraseElement(u"Sig", u"zsg", u"yours truly"));
}

// The program's icon as another program asks for it: only an icon that is
// there can be modified.
bool IconPresent(HWND main) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = main;
  data.uID = 1;
  data.uFlags = NIF_TIP;
  lstrcpyW(data.szTip, L"probe");
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

std::vector<HWND> MenuWindows(DWORD process) { return VisibleWindowsOf(L"TExForm.UnicodeClass", process); }

class TrayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "clicks and types real X events with xdotool under Wine";
  }
};

TEST_F(TrayProgram, StartUpStepsAreLoggedInTheirOrder) {
  ProgramOnDocument program(TrayDocument(), L"qym tray steps.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(program.Close());
  const std::string log = program.Log();
  const char* steps[] = {"folders",           "hook library version", "language library", "command line",
                         "auto-learn",        "tray icon",        "busy",          "keyboard hook",
                         "tray menu",         "log header",       "interface language", "main phrase file",
                         "clipboard formats", "WinEvent hook",    "first target",  "hook settings",
                         "session notices",   "machine details",  "ready"};
  size_t at = 0;
  for (const char* step : steps) {
    const size_t found = log.find(std::string("Start-up: ") + step + " at ", at);
    ASSERT_NE(found, std::string::npos) << "step \"" << step << "\" missing or out of order\n" << log;
    at = found;
  }
  EXPECT_NE(log.find("Tray icon shown"), std::string::npos) << log;
  // The hook is set before the phrase files load: the keyboard works while
  // they do.
  EXPECT_LT(log.find("Keyboard hook set"), log.find("phrases loaded in")) << log;
  EXPECT_NE(log.find("Close time: "), std::string::npos) << log;
}

// The file names of the modules mapped in a process, in lower case.
std::vector<std::wstring> ModulesOf(DWORD processId) {
  std::vector<std::wstring> names;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return names;
  std::vector<HMODULE> modules(512);
  DWORD needed = 0;
  if (EnumProcessModulesEx(process, modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed,
                           LIST_MODULES_ALL)) {
    modules.resize(std::min<size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (HMODULE m : modules) {
      wchar_t name[MAX_PATH] = {};
      if (GetModuleBaseNameW(process, m, name, MAX_PATH) == 0) continue;
      std::wstring lower = name;
      for (wchar_t& c : lower) c = wchar_t(towlower(c));
      names.push_back(lower);
    }
  }
  CloseHandle(process);
  return names;
}

// The libraries the program needs only at a user's request (a file or font
// dialog, a sound, a blended picture, another program's accessible caret,
// a secure connection, automation of another program), and the ones they
// bring, are not mapped by a start.
TEST(ProgramStart, MapsNoLibraryItNeedsOnlyOnRequest) {
  ProgramOnDocument program(TrayDocument(), L"qym start libraries.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const std::vector<std::wstring> modules = ModulesOf(program.ProcessId());
  std::wstring listed;
  for (const std::wstring& m : modules) listed += m + L" ";
  const auto mapped = [&](const std::wstring& name) {
    return std::find(modules.begin(), modules.end(), name) != modules.end();
  };
  ASSERT_TRUE(mapped(L"quillorymatic.exe") && mapped(L"user32.dll"))
      << "the program's modules were not listed: " << Utf8Of(listed);
  for (const wchar_t* onRequest : {L"comdlg32.dll", L"winspool.drv", L"winmm.dll", L"msacm32.dll", L"msimg32.dll",
                                   L"oleacc.dll", L"crypt32.dll", L"secur32.dll", L"oleaut32.dll"})
    EXPECT_FALSE(mapped(onRequest)) << Utf8Of(onRequest) << " is mapped at start; mapped: " << Utf8Of(listed);
  EXPECT_TRUE(program.Close());
}

// A phrase file that takes a while to load (300,000 phrases "qk<n>",
// about 40 MB), and last the phrase "zlq".
std::string LongLoadingDocument() {
  std::vector<HarnessPhrase> phrases;
  phrases.reserve(300001);
  for (int i = 0; i < 300000; ++i) {
    const std::string n = std::to_string(i);
    phrases.push_back({u"qk" + std::u16string(n.begin(), n.end()), u"phrase " + std::u16string(n.begin(), n.end())});
  }
  phrases.push_back({u"zlq", u"loaded phrase"});
  return PhraseFileXml(phrases);
}

// The keyboard works from the moment the hook is set: keys typed while the
// phrase files still load reach the window typed in at once, once each and
// in their order; the file's autotexts expand once it has loaded.
TEST_F(TrayProgram, KeysTypedWhileThePhraseFileLoadsPassAtOnceAndAutotextsExpandAfter) {
  const std::wstring file = TempFileName(L"qym long load.qyb");
  ASSERT_TRUE(WriteFileBytes(file, LongLoadingDocument()));
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(notepad.Activate());
  const std::wstring logFile = ProgramOnDocument::LogFile();
  DeleteFileW(logFile.c_str());
  Process program(BinDir() + L"quillorymatic.exe", L"-debug \"-open=" + file + L"\"");
  ASSERT_TRUE(program.Started()) << "system error " << program.StartError();
  const auto log = [&] { return ReadFileBytes(logFile); };
  const auto loaded = [&] { return log().find("phrases loaded in") != std::string::npos; };
  ASSERT_TRUE(PumpUntil([&] { return log().find("Keyboard hook set") != std::string::npos; }, kWait)) << log();
  // One key at a time until the file has loaded, each waited for in
  // notepad; the ones notepad showed before the log told the load's end
  // passed while it loaded.
  std::wstring typed;
  int passedWhileLoading = 0;
  for (int i = 0; !loaded() && i < 200; ++i) {
    const wchar_t key = wchar_t(L'a' + i % 25);
    ASSERT_TRUE(XDo(std::wstring(L"type ") + key));
    typed += key;
    ASSERT_TRUE(notepad.WaitForText(typed)) << "typed \"" << Utf8Of(typed) << "\", notepad shows \""
                                            << Utf8Of(notepad.Text()) << "\"\n" << log();
    if (!loaded()) ++passedWhileLoading;
  }
  EXPECT_GT(passedWhileLoading, 0) << passedWhileLoading << " of the " << typed.size()
                                   << " keys typed under the hook reached notepad before the file had loaded:\n"
                                   << log();
  HWND main = WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), kWait);
  ASSERT_NE(main, nullptr) << log();
  ASSERT_TRUE(PumpUntil([&] { return log().find("Start-up: ready") != std::string::npos; }, kWait)) << log();
  ASSERT_TRUE(XDo(L"type --delay 40 ' zlq '"));
  EXPECT_TRUE(notepad.WaitForText(typed + L" loaded phrase ")) << "notepad shows \"" << Utf8Of(notepad.Text())
                                                                << "\"\n" << log();
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(3 * kWait)) << log();
  DeleteFileW(file.c_str());
}

// Closing the program frees the tree of a big phrase file at once: with
// 300,000 phrases it took two minutes, the editor's tree numbering the
// remaining phrases again as each one went.
TEST(ProgramEnd, ClosedOnAPhraseFileOf300000PhrasesItEnds) {
  ProgramOnDocument program(LongLoadingDocument(), L"qym long close.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  EXPECT_TRUE(program.Close()) << "the program still ran 45 s after it was closed:\n" << program.Log();
}

TEST_F(TrayProgram, TrayMenuShowsTheFoldersAndTypesTheChosenPhraseIntoNotepad) {
  ProgramOnDocument program(TrayDocument(), L"qym tray menu.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(IconPresent(program.MainWindow()));
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  POINT icon{};
  ASSERT_TRUE(PumpUntil([&] { return FirstIconPoint(icon); }, kWait)) << "Wine's tray window shows no icon";
  ASSERT_TRUE(XDo(L"mousemove " + At(icon) + L" click 3"));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait))
      << program.Log();
  // The automatic folders come first, empty; pointing at "Mail" further
  // down opens its menu beside.
  RECT menu{};
  GetWindowRect(menus[0], &menu);
  bool opened = false;
  for (int y = menu.top + 4; y < menu.bottom - 4 && !opened; y += 6) {
    ASSERT_TRUE(XDo(L"mousemove " + At(POINT{(menu.left + menu.right) / 2, y})));
    opened = PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 2; }, 500);
  }
  ASSERT_TRUE(opened) << "the folder's menu did not open";
  HWND sub = nullptr;
  RECT subRect{};
  for (HWND w : menus) {
    RECT r{};
    GetWindowRect(w, &r);
    if (r.left != menu.left || r.top != menu.top) {
      sub = w;
      subRect = r;
    }
  }
  ASSERT_NE(sub, nullptr);
  // Its first phrase goes into notepad, the window typed in before. The
  // row is clicked once the mouse has selected it.
  const int x = (subRect.left + subRect.right) / 2, y = subRect.top + 8;
  const COLORREF selected = GetSysColor(COLOR_MENUHILIGHT);
  bool shown = false;
  for (int attempt = 0; attempt < 20 && !shown; ++attempt) {
    ASSERT_TRUE(XDo(L"mousemove " + At(POINT{x, y - attempt % 2})));
    shown = PumpUntil([&] { return ScreenPixel(subRect.left + 4, y) == selected; }, 250);
  }
  ASSERT_TRUE(shown) << "the row under the mouse is not selected";
  ASSERT_TRUE(XDo(L"click 1"));
  EXPECT_TRUE(notepad.WaitForText(L"hello from the tray")) << notepad.Describe() << "\n" << program.Log();
  EXPECT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).empty(); }, kWait));
}

// The phrase menus' look from the settings file: the tray menu shows in
// the stored background and selection colours, and a folder's menu opens
// only once the pointer has rested on it for the stored "PopupDelay" (the
// program's own is 200 ms). Without the automatic folders, "Mail" is the
// menu's first row.
TEST_F(TrayProgram, TheTrayMenuTakesItsColoursAndItsDelayFromTheSettings) {
  const COLORREF background = RGB(200, 230, 255), highlight = RGB(0, 110, 60);
  const int delay = 1500;
  UserSettingsFile settings("[General]\r\nDoClipCache=0\r\nDoLastUsed=0\r\n[Popup]\r\nPopupBackgroundColor=" +
                            std::to_string(background) + "\r\nPopupHighlightColor=" + std::to_string(highlight) +
                            "\r\nPopupDelay=" + std::to_string(delay) + "\r\n");
  ASSERT_TRUE(settings.Written());
  ProgramOnDocument program(TrayDocument(), L"qym tray look.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  POINT icon{};
  ASSERT_TRUE(PumpUntil([&] { return FirstIconPoint(icon); }, kWait)) << "Wine's tray window shows no icon";
  ASSERT_TRUE(XDo(L"mousemove " + At(icon) + L" click 3"));
  std::vector<HWND> menus;
  ASSERT_TRUE(PumpUntil([&] { return (menus = MenuWindows(program.ProcessId())).size() == 1; }, kWait))
      << program.Log();
  RECT menu{};
  GetWindowRect(menus[0], &menu);
  const int x = (menu.left + menu.right) / 2;
  // Most of the menu is its background (the rows' texts are thin).
  auto share = [&](COLORREF colour) {
    int hits = 0, all = 0;
    for (int y = menu.top + 2; y < menu.bottom - 2; y += 2, ++all) hits += ScreenPixel(x + 3, y) == colour;
    return all ? double(hits) / all : 0.0;
  };
  double shown = 0;
  EXPECT_TRUE(PumpUntil([&] { return (shown = share(background)) > 0.4; }, kWait))
      << "the stored background covers " << shown * 100 << "% of the menu";
  // The pointer moved down the menu selects the first row it reaches at
  // once, in the stored colour; that row's menu opens after the delay, not
  // before.
  auto selectedAt = [&](int y) {
    for (int k = 1; k < 8; ++k)
      if (ScreenPixel(menu.left + (menu.right - menu.left) * k / 8, y) == highlight) return true;
    return false;
  };
  ULONGLONG pointed = 0;
  bool selected = false;
  for (int y = menu.top + 3; y < menu.bottom - 3 && !selected; y += 3) {
    pointed = GetTickCount64();
    ASSERT_TRUE(XDo(L"mousemove " + At(POINT{x, y})));
    selected = PumpUntil([&] { return selectedAt(y); }, 300);
  }
  ASSERT_TRUE(selected) << "no row under the pointer is in the stored selection colour";
  ASSERT_TRUE(PumpUntil([&] { return MenuWindows(program.ProcessId()).size() == 2; }, kWait))
      << "the folder's menu did not open";
  const ULONGLONG opened = GetTickCount64() - pointed;
  EXPECT_GE(opened, ULONGLONG(delay - 100)) << "the folder's menu opened " << opened << " ms after the pointer came";
  ASSERT_TRUE(program.Close());
}

TEST_F(TrayProgram, CtrlClickSwitchesExpansionsOffAndOn) {
  ProgramOnDocument program(TrayDocument(), L"qym tray switch.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  // On: the autotext expands.
  ASSERT_TRUE(XDo(L"type --delay 40 'zsg '"));
  ASSERT_TRUE(notepad.WaitForText(L"yours truly ")) << program.Log();
  // Ctrl+click: off; the autotext stays as typed. The click comes once Ctrl
  // is down for every program, as a user's comes after the key: X hands
  // the key to the program with its focus (notepad) and the click to the
  // tray's, and a loaded machine may have the second read first.
  const auto log = [&] { return program.Log(); };
  ASSERT_TRUE(ClickTrayIcon(L"ctrl", log)) << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("Switched off") != std::string::npos; }, kWait))
      << KeyboardReport() << "\n" << program.Log();
  // Ctrl up for notepad's thread too, which had the keyboard when it went
  // down (ClickKeysReleasedIn).
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(WaitForXFocus(notepad.Window(), kWait)) << KeyboardReport();
  ASSERT_TRUE(ClickKeysReleasedIn(notepad.Window(), L"ctrl")) << KeyboardReport();
  ASSERT_TRUE(XDo(L"type --delay 40 'zsg '"));
  ASSERT_TRUE(notepad.WaitForText(L"yours truly zsg ")) << program.Log();
  // Ctrl+click again: on.
  ASSERT_TRUE(ClickTrayIcon(L"ctrl", log)) << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("Switched on") != std::string::npos; }, kWait))
      << KeyboardReport() << "\n" << program.Log();
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(WaitForXFocus(notepad.Window(), kWait)) << KeyboardReport();
  ASSERT_TRUE(ClickKeysReleasedIn(notepad.Window(), L"ctrl")) << KeyboardReport();
  ASSERT_TRUE(XDo(L"type --delay 40 'zsg '"));
  EXPECT_TRUE(notepad.WaitForText(L"yours truly zsg yours truly ")) << program.Log();
}

TEST_F(TrayProgram, TaskbarCreatedAddsTheIconAgain) {
  ProgramOnDocument program(TrayDocument(), L"qym tray taskbar.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  ASSERT_TRUE(IconPresent(main));
  // The taskbar forgets the icon, as when Explorer ends.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = main;
  data.uID = 1;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(IconPresent(main));
  // Explorer starts again and tells every top-level window.
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  EXPECT_TRUE(PumpUntil([&] { return IconPresent(main); }, kWait)) << program.Log();
}

// A phrase added by a second start ("-addfolder=") is on disk once the
// session has ended, though the program was never closed.
TEST_F(TrayProgram, EndOfSessionSavesWhatASecondStartAdded) {
  ProgramOnDocument program(TrayDocument(), L"qym tray session.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  // The folder and its two phrases, and the phrase after it.
  ASSERT_NE(program.Log().find(" 4 phrases loaded in "), std::string::npos) << program.Log();
  HWND main = program.MainWindow();
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  {
    Process second(BinDir() + L"quillorymatic.exe", L"\"-addfolder=" + std::wstring(windows) + L"\"");
    ASSERT_TRUE(second.WaitForExit(kWait));
  }
  ASSERT_TRUE(PumpUntil([&] { return program.Log().find("Phrase added: ") != std::string::npos; }, kWait))
      << program.Log();
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer));
  EXPECT_EQ(answer, TRUE);
  SendMessageTimeoutW(main, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, kWait, &answer);
  const std::string log = program.Log();
  EXPECT_NE(log.find("Windows is shutting down"), std::string::npos) << log;
  EXPECT_NE(log.find("Main file modified"), std::string::npos) << log;
  ASSERT_TRUE(program.Close());
  // Started again on the same file: the added phrase is there.
  program.Start();
  ASSERT_TRUE(program.Ready()) << program.Describe();
  EXPECT_NE(program.Log().find(" 5 phrases loaded in "), std::string::npos) << program.Log();
}

// A phrase file that does not load while its backup does: the error dialog
// offers the restore; taking it loads the backup and keeps the damaged
// file aside.
TEST_F(TrayProgram, ADamagedPhraseFileIsRestoredFromItsBackup) {
  const std::wstring file = TempFileName(L"qym tray damaged.qyb");
  const std::string good = PhraseFileXml({}, PhraseElement(u"Back", u"zbk", u"from the backup"));
  ASSERT_TRUE(WriteFileBytes(file + L".bak", good));
  const std::wstring aside = file + L".damaged";
  DeleteFileW(aside.c_str());
  const std::wstring report = DesktopDir() + L"\\error.txt";
  DeleteFileW(report.c_str());
  const std::string damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases><phrase><description>";
  ASSERT_TRUE(WriteFileBytes(file, damaged));
  Process program(BinDir() + L"quillorymatic.exe", L"-debug -nohook \"-open=" + file + L"\"");
  ASSERT_TRUE(program.Started());
  HWND dialog = WaitForWindow(L"TXMLErrDlg.UnicodeClass", program.Id(), 30000);
  ASSERT_NE(dialog, nullptr) << ReadFileBytes(ProgramOnDocument::LogFile());
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kWait));
  // "error.txt" tells what failed, in UTF-8 with its byte order mark.
  const std::string text = ReadFileBytes(report);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("Phrase file: "), std::string::npos) << text;
  // The restore button, clicked with the mouse.
  HWND restore = nullptr;
  EnumChildWindows(
      dialog,
      [](HWND w, LPARAM p) -> BOOL {
        wchar_t caption[128] = {};
        GetWindowTextW(w, caption, 128);
        std::wstring c = caption;
        if (c.find(L"Restore") != std::wstring::npos && IsWindowEnabled(w)) {
          *reinterpret_cast<HWND*>(p) = w;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&restore));
  ASSERT_NE(restore, nullptr) << "no enabled restore button";
  ASSERT_TRUE(PressButton(dialog, restore));
  // The information box that the file is restored: its OK button.
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = WaitForWindow(L"#32770", program.Id(), 100)) != nullptr; }, kWait))
      << ReadFileBytes(ProgramOnDocument::LogFile());
  HWND ok = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (ok = FindWindowExW(box, nullptr, L"Button", nullptr)) && IsWindowVisible(ok); },
                        kWait));
  ASSERT_TRUE(PressButton(box, ok));
  ASSERT_TRUE(PumpUntil([&] { return ReadFileBytes(file) == good; }, kWait));
  EXPECT_EQ(ReadFileBytes(aside), damaged) << "the damaged file is kept aside";
  EXPECT_TRUE(PumpUntil(
      [&] { return ReadFileBytes(ProgramOnDocument::LogFile()).find("1 phrases loaded") != std::string::npos ||
                   ReadFileBytes(ProgramOnDocument::LogFile()).find("OnLoaded: ") != std::string::npos; },
      kWait));
  HWND main = WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), kWait);
  if (main) PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(kWait));
  DeleteFileW(file.c_str());
  DeleteFileW((file + L".bak").c_str());
  DeleteFileW(aside.c_str());
}

}  // namespace
}  // namespace qym::test

namespace qym::test {
namespace {

// The sample phrases that "make run" gives a new user: its autotext and its
// macro work in notepad.
TEST_F(TrayProgram, TheSamplePhrasesWorkInNotepad) {
  const std::string sample = ReadFileBytes(BinDir() + L"..\\..\\..\\samples\\phrases.xml");
  ASSERT_FALSE(sample.empty()) << "samples/phrases.xml beside the build folder";
  ProgramOnDocument program(sample, L"qym sample phrases.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XDo(L"type --delay 40 'qhi '"));
  ASSERT_TRUE(notepad.WaitForText(L"Hello from Quillorymatic! ")) << program.Log();
  ASSERT_TRUE(XDo(L"type --delay 40 'qdate '"));
  EXPECT_TRUE(PumpUntil([&] { return notepad.Text().find(L"Today is ") != std::wstring::npos; }, kWait));
}

}  // namespace
}  // namespace qym::test
