// The phrase editor of the real program under Wine, driven by real X mouse
// and keyboard events: it opens from the tray menu on the tree of the main
// phrase file; a folder's autotext options changed in its frame, a new
// folder and a new variable made through the tree's context menu and named
// in their description fields, a separator made by typing "----" as a
// phrase's description, and a folder deleted with the Delete key after its
// question are all in the phrase file the program saves, as 7-Zip reads it.
// Also: the tool bar, Record, Tools and Help menus of the new layout, the
// quick search, the window's bounds and splitter across a restart, what is
// typed into a frame kept when the program ends or the item moves, Ctrl+N
// in a hotkey field, the hidden options.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "services/base64.h"
#include "services/hotkeys.h"
#include "services/program_messages.h"
#include "services/scramble.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

std::string B64(const std::string& utf8) { return EncodeBase64(utf8); }

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

// Runs xdotool and waits until it has ended, so its events are all sent.
bool Xdo(const std::wstring& arguments) {
  const std::optional<UnixRun> run = RunUnixCommand(L"xdotool " + arguments, kWait);
  return run && run->exitCode == 0;
}

bool ClickAt(POINT p, int button = 1) {
  return Xdo(L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" click " + std::to_wstring(button));
}

POINT CentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::wstring ClassOf(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[512] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 512, LPARAM(text), SMTO_ABORTIFHUNG, 2000, &length)) return L"";
  return std::wstring(text, length);
}

// The visible child windows of a window whose class starts with `prefix`,
// in creation order.
std::vector<HWND> VisibleChildren(HWND parent, const std::wstring& prefix) {
  struct Search {
    std::wstring prefix;
    std::vector<HWND> found;
  } search{prefix, {}};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        if (IsWindowVisible(child) && ClassOf(child).rfind(s.prefix, 0) == 0) s.found.push_back(child);
        return TRUE;
      },
      LPARAM(&search));
  return search.found;
}

// The caption without its mnemonic marks (the language library words
// them).
std::wstring Plain(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

HWND VisibleChildWithText(HWND parent, const std::wstring& prefix, const std::wstring& text) {
  for (HWND child : VisibleChildren(parent, prefix))
    if (Plain(TextOf(child)) == Plain(text)) return child;
  return nullptr;
}

// The edits of the shown detail frame, in creation order: those right of
// the tree (the quick search's field lies under it).
std::vector<HWND> FrameEdits(HWND main, HWND tree) {
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  std::vector<HWND> edits;
  for (HWND edit : VisibleChildren(main, L"TUniEdit")) {
    RECT r{};
    GetWindowRect(edit, &r);
    if (r.left >= treeRect.right) edits.push_back(edit);
  }
  return edits;
}

// The visible top-level windows of a process, for failure messages.
std::string WindowsOf(DWORD processId) {
  struct Search {
    DWORD pid;
    std::string text;
  } search{processId, {}};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s.pid && IsWindowVisible(w)) {
          const std::wstring name = ClassOf(w) + L" \"" + TextOf(w) + L"\"; ";
          s.text += std::string(name.begin(), name.end());
        }
        return TRUE;
      },
      LPARAM(&search));
  return search.text;
}

// The foreground window once it is a top-level window of the process other
// than `except`.
HWND WaitForOtherWindow(DWORD processId, HWND except) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        HWND w = GetForegroundWindow();
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (w && w != except && pid == processId && IsWindowVisible(w)) found = w;
        return found != nullptr;
      },
      kWait);
  return found;
}

// A menu of the system's (a context menu) shows.
bool WaitForSystemMenu() {
  return PumpUntil(
      [] {
        HWND menu = FindWindowW(L"#32768", nullptr);
        return menu && IsWindowVisible(menu);
      },
      kWait);
}

// At least `count` menus of the system's show at once.
bool WaitForMenus(int count) {
  return PumpUntil(
      [count] {
        int shown = 0;
        for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
             menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
          if (IsWindowVisible(menu)) ++shown;
        return shown >= count;
      },
      kWait);
}

// The program on a phrase file in a folder of its own under /tmp (Z:\tmp),
// which 7-Zip reads after the program is gone.
class EditorRun {
 public:
  explicit EditorRun(const std::string& body, const std::wstring& switches = L"")
      : unixFolder_("/tmp/qym-editor-" + std::to_string(GetCurrentProcessId())),
        folder_(L"Z:" + std::wstring(unixFolder_.begin(), unixFolder_.end()) + L"\\") {
    for (auto& c : folder_)
      if (c == L'/') c = L'\\';
    std::filesystem::remove_all(std::filesystem::path(folder_));
    std::filesystem::create_directories(std::filesystem::path(folder_));
    file_ = folder_ + L"phrases.qyb";
    std::ofstream(std::filesystem::path(file_), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n" << body
        << "</phrases>\r\n";
    log_ = DesktopDir() + L"\\debug.txt";
    DeleteFileW(log_.c_str());
    program_ = std::make_unique<Process>(BinDir() + L"quillorymatic.exe",
                                         L"-debug " + switches + L" \"-open=" + file_ + L"\"");
    if (program_->Started()) main_ = WaitForWindow(L"TqymMWnd4.UnicodeClass", program_->Id(), kWait);
    ready_ = main_ && PumpUntil([&] { return ReadFileBytes(log_).find("Keyboard hook set") != std::string::npos; },
                                kWait);
  }
  ~EditorRun() {
    Close();
    std::filesystem::remove_all(std::filesystem::path(folder_));
  }
  bool Ready() const { return ready_; }
  HWND Main() const { return main_; }
  DWORD Id() const { return program_->Id(); }
  bool Close() {
    if (!main_) return true;
    PostMessageW(main_, WM_CLOSE, 0, 0);
    main_ = nullptr;
    return program_->WaitForExit(kWait);
  }
  // The phrase document of the saved file, as 7-Zip extracts it.
  std::string SavedDocument() const {
    const std::string key(kScrambleKey);
    const std::optional<UnixRun> run = RunUnixCommand(
        L"cd '" + Widen16(unixFolder_) + L"' && rm -rf out && 7z x -y '-p" + Widen16(key) + L"' -oout phrases.qyb",
        kWait);
    if (!run || run->exitCode != 0) return "<7-Zip failed>";
    return ReadFileBytes(folder_ + L"out\\phrases.qyb");
  }

  // Opens the tray menu with a right click on the program's icon in
  // Wine's own tray window (its first icon) when one shows; otherwise the
  // icon's click arrives as the shell reports it, with the mouse at `at`.
  bool OpenTrayMenu(POINT at) {
    HWND tray = nullptr;
    PumpUntil([&] { return (tray = FindWindowW(nullptr, L"Wine System Tray")) != nullptr; }, 2000);
    if (tray && IsWindowVisible(tray)) {
      POINT icon{GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
      ClientToScreen(tray, &icon);
      return ClickAt(icon, 3);
    }
    if (!Xdo(L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y))) return false;
    return PostMessageW(main_, WM_TrayIcon, 1, WM_RBUTTONUP) != FALSE;
  }

 private:
  static std::wstring Widen16(const std::string& s) { return std::wstring(s.begin(), s.end()); }
  std::string unixFolder_;
  std::wstring folder_, file_, log_;
  std::unique_ptr<Process> program_;
  HWND main_ = nullptr;
  bool ready_ = false;
};

// Opens the editor from the tray menu: the menu opens at the mouse; its
// editor entry stands above "New phrase from selected text" and "Exit" at
// its bottom (Down takes the first entry, Up from there the last). Answers
// the editor's phrase tree.
HWND OpenEditor(EditorRun& run) {
  HWND main = run.Main();
  if (!run.OpenTrayMenu({300, 200}) || !WaitForOtherWindow(run.Id(), main)) return nullptr;
  if (!Xdo(L"key Down Up Up Up Return")) return nullptr;
  if (!PumpUntil([&] { return IsWindowVisible(main) != FALSE; }, kWait)) return nullptr;
  std::vector<HWND> trees = VisibleChildren(main, L"TDataStringTree");
  return trees.size() == 1 ? trees.front() : nullptr;
}

// The tree's node rows at 96 dpi (the tree's default node height).
constexpr int kRowHeight = 18;

POINT RowPoint(HWND tree, int row) {
  RECT r{};
  GetWindowRect(tree, &r);
  return {r.left + 60, r.top + 2 + row * kRowHeight + kRowHeight / 2};
}

TEST(EditorProgram, TheEditorEditsThePhraseFileThroughItsFramesMenusAndKeys) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" + B64("Dear") +
                "</description>\r\n<autotext>" + B64("dr") + "</autotext>\r\n<text>" + B64("Dear Sir") +
                "</text>\r\n</phrase>\r\n</folder>\r\n<folder><description>" + B64("Old") +
                "</description>\r\n<phrase><description>" + B64("Gone") + "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();

  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr);

  // The rows: the main file, its automatic lists (last used phrases and
  // the clipboard history, on by default), Letters, Old. The folder
  // "Letters": its frame names it.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait))
      << "the folder's frame shows its description";
  // Its autotext options show with the extended options, from the
  // autotext field's menu.
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1]), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the autotext menu";
  // "Show extended options", its last entry.
  ASSERT_TRUE(Xdo(L"key Up Return"));
  // The question before leaving simple mode.
  ASSERT_NE(WaitForOtherWindow(run.Id(), main), nullptr) << "the expert mode question";
  ASSERT_TRUE(Xdo(L"key Return"));
  HWND caseCheck = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (caseCheck = VisibleChildWithText(main, L"TUniCheckBox", L"&Case sensitive")); },
                        kWait))
      << "the trigger options show";
  ASSERT_TRUE(ClickAt(CentreOf(caseCheck)));
  HWND remChar = VisibleChildWithText(main, L"TUniCheckBox", L"&Remove trailing character");
  ASSERT_NE(remChar, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(remChar)));

  // A new folder and a new variable through the tree's context menu, named
  // in their description fields, which take the focus with the default
  // description selected.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0)));  // the main file
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Return"));  // the first entry: a new folder
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 Projects"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Projects") != nullptr; }, kWait));
  ASSERT_TRUE(ClickAt(RowPoint(tree, 1), 3));  // the new folder, first in the main file
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Down Down Down Return"));  // the fourth: a new variable
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 Counter"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Counter") != nullptr; }, kWait));

  // A phrase described "----" becomes a separator once its description is
  // left.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Down Return"));  // the second: a new phrase
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 -- ----"));
  ASSERT_TRUE(Xdo(L"key Tab"));

  // Delete on the folder "Old" (the last row: main file, separator,
  // Projects with its variable, the two lists, Letters, Old) asks, and Yes
  // removes it.
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"----") == nullptr; }, kWait));
  ASSERT_TRUE(ClickAt(RowPoint(tree, 7)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Old") != nullptr; }, kWait));
  ASSERT_TRUE(ClickAt(RowPoint(tree, 7)));
  ASSERT_TRUE(Xdo(L"key Delete"));
  ASSERT_NE(WaitForOtherWindow(run.Id(), main), nullptr) << "the delete question";
  ASSERT_TRUE(Xdo(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));

  // OK leaves the editor; the program then ends.
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";
  ASSERT_TRUE(run.Close());

  const std::string saved = run.SavedDocument();
  const size_t letters = saved.find("<description>" + B64("Letters") + "</description>");
  ASSERT_NE(letters, std::string::npos) << saved;
  const size_t lettersStart = saved.rfind("<folder>", letters);
  const std::string lettersOptions = saved.substr(lettersStart, letters - lettersStart);
  EXPECT_NE(lettersOptions.find("<case>"), std::string::npos) << "the folder's case option:\n" << saved;
  EXPECT_NE(lettersOptions.find("<remchar>"), std::string::npos) << "the folder's trailing-character option:\n" << saved;
  const size_t projects = saved.find("<description>" + B64("Projects") + "</description>");
  const size_t counter = saved.find("<description>" + B64("Counter") + "</description>");
  const size_t separator = saved.find("<separator>");
  EXPECT_NE(projects, std::string::npos) << saved;
  EXPECT_NE(counter, std::string::npos) << saved;
  EXPECT_NE(separator, std::string::npos) << saved;
  EXPECT_LT(separator, projects) << "the separator took the new phrase's place, first in the main file";
  EXPECT_EQ(saved.find("<description>" + B64("Old") + "</description>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<description>" + B64("----")), std::string::npos) << saved;
}

// Types "ltr" into the autotext field of the folder "Letters" (row 3:
// after the main file and its two automatic lists) and leaves it there.
void TypeLettersAutotext(HWND main, HWND tree) {
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait));
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1])));
  ASSERT_TRUE(Xdo(L"type --delay 20 ltr"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"ltr"; }, kWait));
}

// The saved folder "Letters" (its element up to its first inner end tag;
// empty when there is none).
std::string LettersXml(const std::string& saved) {
  const size_t letters = saved.find("<description>" + B64("Letters") + "</description>");
  if (letters == std::string::npos) return "";
  const size_t start = saved.rfind("<folder>", letters);
  return saved.substr(start, saved.find("</folder>", letters) - start);
}

// Whether the saved folder "Letters" has the autotext "ltr".
bool LettersHasAutotext(const std::string& saved) {
  return LettersXml(saved).find("<autotext>" + B64("ltr") + "</autotext>") != std::string::npos;
}

// A phrase file holding the empty folder "Letters".
std::string LettersFile() { return "<folder><description>" + B64("Letters") + "</description>\r\n</folder>\r\n"; }

// An autotext typed into a folder's frame and never left goes into the
// folder when the program is ended with the editor open, and from there
// into the saved file.
TEST(EditorProgram, WhatIsTypedIntoAFrameIsKeptWhenTheProgramEnds) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  TypeLettersAutotext(main, tree);
  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  EXPECT_TRUE(LettersHasAutotext(saved)) << saved;
}

// Switches the editor to expert mode through the autotext field's menu of
// the frame on show ("Show extended options", its last entry, then the
// question).
void EnterExpertMode(EditorRun& run, HWND tree) {
  HWND main = run.Main();
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1]), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the autotext menu";
  ASSERT_TRUE(Xdo(L"key Up Return"));
  ASSERT_NE(WaitForOtherWindow(run.Id(), main), nullptr) << "the expert mode question";
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniCheckBox", L"&Case sensitive") != nullptr; },
                        kWait))
      << "the extended options show";
}

// The layout of "-newstyle": the tool bar's first button makes a folder,
// the Record menu a variable in it, the Help menu shows the About box and
// the Tools menu opens; what was made is in the saved file.
TEST(EditorProgram, TheToolBarAndTheMenusOfTheNewLayoutWork) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile(), L"-newstyle");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  std::vector<HWND> bars = VisibleChildren(main, L"TUniToolBar");
  ASSERT_EQ(bars.size(), 1u) << "the tool bar of the new layout";
  EXPECT_EQ(VisibleChildWithText(main, L"TUniButton", L"&OK"), nullptr) << "no button row in the new layout";

  // The main file is selected: the first button makes a folder in it,
  // whose description field takes the typing.
  RECT bar{};
  GetWindowRect(bars[0], &bar);
  ASSERT_TRUE(ClickAt({bar.left + 12, (bar.top + bar.bottom) / 2}));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"New Folder") != nullptr ||
                                     !FrameEdits(main, tree).empty(); },
                        kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 Projects"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Projects") != nullptr; }, kWait))
      << "the tool bar's first button made a folder";

  // A variable through Record, New, Variable (expert mode shows it).
  EnterExpertMode(run, tree);
  // Through F10 (Alt with a letter goes to the frame's mnemonics first):
  // Record, its first entry New opened with Right, there the second
  // entry, a variable. Each menu is waited for before the next key.
  ASSERT_TRUE(Xdo(L"key F10 r"));
  ASSERT_TRUE(WaitForMenus(1)) << "the Record menu";
  ASSERT_TRUE(Xdo(L"key Right"));
  ASSERT_TRUE(WaitForMenus(2)) << "the New menu";
  ASSERT_TRUE(Xdo(L"key Down Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 Counter"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Counter") != nullptr; }, kWait))
      << "the Record menu made a variable";

  // Help, About: the About box; Return closes it.
  ASSERT_TRUE(Xdo(L"key F10 h"));
  ASSERT_TRUE(WaitForMenus(1)) << "the Help menu";
  ASSERT_TRUE(Xdo(L"key Up Return"));  // About, the last entry
  HWND about = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(about, nullptr) << "the About box";
  EXPECT_EQ(ClassOf(about).rfind(L"TAbout", 0), 0u) << ClassOf(about);
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  // The Tools menu opens from the keyboard and closes with Escape.
  ASSERT_TRUE(Xdo(L"key F10 t"));
  ASSERT_TRUE(WaitForSystemMenu()) << "the Tools menu";
  ASSERT_TRUE(Xdo(L"key Escape Escape"));

  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  const size_t projects = saved.find("<description>" + B64("Projects") + "</description>");
  const size_t counter = saved.find("<description>" + B64("Counter") + "</description>");
  ASSERT_NE(projects, std::string::npos) << saved;
  ASSERT_NE(counter, std::string::npos) << saved;
  const size_t variable = saved.rfind("<variable>", counter);
  ASSERT_NE(variable, std::string::npos) << "the counter is a variable:\n" << saved;
  EXPECT_LT(projects, variable) << "the variable lies in the new folder:\n" << saved;
}

// The quick search under the tree (shown by default, reduced to its
// field) finds a phrase by its description and shows it in its frame.
TEST(EditorProgram, TheQuickSearchFindsAPhrase) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" +
                B64("Dear Sir") + "</description>\r\n</phrase>\r\n<phrase><description>" + B64("Best wishes") +
                "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  HWND field = nullptr;
  for (HWND edit : VisibleChildren(main, L"TUniEdit")) {
    RECT r{};
    GetWindowRect(edit, &r);
    if (r.top >= treeRect.bottom && r.right <= treeRect.right + 8) field = edit;
  }
  ASSERT_NE(field, nullptr) << "the quick search's field under the tree";
  ASSERT_TRUE(ClickAt(CentreOf(field)));
  ASSERT_TRUE(Xdo(L"type --delay 20 wish"));
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND edit : FrameEdits(main, tree))
          if (TextOf(edit) == L"Best wishes") return true;
        return false;
      },
      kWait))
      << "the phrase found shows in its frame";
}

// The editor window's place and size and the splitter's place go into the
// settings file when the program ends and come back at the next start.
TEST(EditorProgram, TheWindowsBoundsSurviveARestart) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  RECT moved{}, treeMoved{};
  {
    EditorRun run(LettersFile());
    ASSERT_TRUE(run.Ready());
    HWND main = run.Main();
    HWND tree = OpenEditor(run);
    ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
    RECT before{};
    GetWindowRect(main, &before);
    // The caption dragged 40 pixels right and 30 down, then the lower
    // right corner 60 pixels further out.
    const int captionY = before.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(before.left + 120) + L" " + std::to_wstring(captionY) +
                    L" mousedown 1 mousemove_relative --sync 20 15 mousemove_relative --sync 20 15 mouseup 1"));
    ASSERT_TRUE(PumpUntil(
        [&] {
          RECT r{};
          GetWindowRect(main, &r);
          return r.left == before.left + 40 && r.top == before.top + 30;
        },
        kWait))
        << "the caption drag moved the window";
    GetWindowRect(main, &before);
    ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(before.right - 2) + L" " + std::to_wstring(before.bottom - 2) +
                    L" mousedown 1 mousemove_relative --sync 30 30 mousemove_relative --sync 30 30 mouseup 1"));
    ASSERT_TRUE(PumpUntil(
        [&] {
          RECT r{};
          GetWindowRect(main, &r);
          return r.right - r.left == before.right - before.left + 60;
        },
        kWait))
        << "the corner drag sized the window";
    // A click into the status bar once the drags are over.
    GetWindowRect(main, &before);
    ASSERT_TRUE(ClickAt({(before.left + before.right) / 2, before.bottom - 12}));
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
    GetWindowRect(main, &moved);
    // The splitter, the bar right of the tree's panel, dragged 60 pixels
    // to the right.
    RECT treeRect{};
    GetWindowRect(tree, &treeRect);
    const int barX = treeRect.right + 6, barY = (treeRect.top + treeRect.bottom) / 2;
    ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(barX) + L" " + std::to_wstring(barY) +
                    L" mousedown 1 mousemove_relative --sync 30 0 mousemove_relative --sync 30 0 mouseup 1"));
    ASSERT_TRUE(PumpUntil(
        [&] {
          RECT r{};
          GetWindowRect(tree, &r);
          return r.right - r.left == treeRect.right - treeRect.left + 60;
        },
        kWait))
        << "the splitter widened the tree";
    GetWindowRect(tree, &treeMoved);
    const DWORD id = run.Id();
    ASSERT_TRUE(run.Close()) << "still showing: " << WindowsOf(id);
  }
  EditorRun again(LettersFile());
  ASSERT_TRUE(again.Ready());
  HWND tree = OpenEditor(again);
  ASSERT_NE(tree, nullptr) << "the editor opens again";
  RECT treeShown{};
  GetWindowRect(tree, &treeShown);
  EXPECT_NEAR(treeShown.right - treeShown.left, treeMoved.right - treeMoved.left, 1) << "the splitter's place";
  RECT shown{};
  GetWindowRect(again.Main(), &shown);
  EXPECT_EQ(shown.left, moved.left);
  EXPECT_EQ(shown.top, moved.top);
  EXPECT_EQ(shown.right - shown.left, moved.right - moved.left);
  EXPECT_EQ(shown.bottom - shown.top, moved.bottom - moved.top);
}

// An autotext typed into a folder's frame is kept when the folder is then
// moved with the Down button: the frame stores before the move reloads
// it.
TEST(EditorProgram, WhatIsTypedIntoAFrameIsKeptWhenTheItemIsMoved) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n</folder>\r\n<folder><description>" +
                B64("Old") + "</description>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  TypeLettersAutotext(main, tree);
  HWND down = VisibleChildWithText(main, L"TUniButton", L"Do&wn");
  ASSERT_NE(down, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(down)));
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";
  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  const size_t letters = saved.find("<description>" + B64("Letters") + "</description>");
  const size_t old = saved.find("<description>" + B64("Old") + "</description>");
  ASSERT_NE(letters, std::string::npos) << saved;
  EXPECT_LT(old, letters) << "Letters moved below Old:\n" << saved;
  EXPECT_TRUE(LettersHasAutotext(saved)) << saved;
}

// While a hotkey field has the focus the editor's own shortcuts are off:
// Ctrl+N pressed in the folder's shortcut field becomes the folder's
// shortcut instead of making a new phrase.
TEST(EditorProgram, CtrlNInAHotkeyFieldIsTheFieldsCombination) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait));
  // Back from the autotext field into the shortcut field's key list.
  ASSERT_GE(FrameEdits(main, tree).size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(FrameEdits(main, tree)[1])));
  ASSERT_TRUE(Xdo(L"key shift+Tab"));
  std::vector<HWND> fields = VisibleChildren(main, L"TVisualHotkeyEdit");
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_TRUE(PumpUntil(
      [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus &&
               IsChild(fields[0], info.hwndFocus);
      },
      kWait))
      << "the focus is in the shortcut field";
  ASSERT_TRUE(Xdo(L"key ctrl+n"));
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";
  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(saved.find("<phrase>"), std::string::npos) << "no new phrase:\n" << saved;
  EXPECT_NE(LettersXml(saved).find("<shortcut>" + std::to_string(kExCtrl | 'N') + "</shortcut>"), std::string::npos)
      << "the folder's shortcut is Ctrl+N:\n" << saved;
}

// With "-hidden" the tree's context menu ends in the hidden options; the
// folder's "Only import" ticked there is in the saved file.
TEST(EditorProgram, TheHiddenOptionsOfAFolderAreSaved) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile(), L"-hidden");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait));
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Up Return"));  // its last entry
  HWND dialog = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(dialog, nullptr) << "the hidden options";
  EXPECT_EQ(TextOf(dialog), L"Hidden Options");
  HWND onlyImport = VisibleChildWithText(dialog, L"TUniCheckBox", L"&Only import");
  ASSERT_NE(onlyImport, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(onlyImport)));
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  EXPECT_NE(LettersXml(saved).find("<onlyimport>"), std::string::npos) << saved;
}

}  // namespace
}  // namespace qym::test
