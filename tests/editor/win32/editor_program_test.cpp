// The phrase editor of the real program under Wine, driven by real X mouse
// and keyboard events: it opens from the tray menu on the tree of the main
// phrase file; a folder's autotext options changed in its frame, a new
// folder and a new variable made through the tree's context menu and named
// in their description fields, a separator made by typing "----" as a
// phrase's description, and a folder deleted with the Delete key after its
// question are all in the phrase file the program saves, as 7-Zip reads it.
// The phrase tree takes the mouse and the keys itself: ranges, toggles and
// the rubber band select, a large file's nodes show where they lie below
// their rows, and nodes are renamed in place with F2.
// Also: the tool bar, Record, Tools and Help menus of the new layout, the
// quick search, the window's bounds and splitter across a restart, what is
// typed into a frame kept when the program ends or the item moves, Ctrl+N
// in a hotkey field, a chord a hotkey field refuses, the hidden options.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "services/base64.h"
#include "services/hotkeys.h"
#include "services/program_messages.h"
#include "services/scramble.h"
#include "editor_driver.h"
#include "support/win32/paste_harness.h"
#include "support/win32/win32_support.h"
#include "support/win32/document_server.h"
#include "support/win32/drag_windows.h"
#include "controls/dragdrop/file_names.h"
#include "controls/dragdrop/win32/drop_components.h"
#include "editor/win32/phrase_tree.h"
#include "store/folders.h"
#include "store/main_file.h"
#include "store/phrases.h"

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

// The menus of the system that show now.
int MenusShown() {
  int shown = 0;
  for (HWND menu = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); menu;
       menu = FindWindowExW(nullptr, menu, L"#32768", nullptr))
    if (IsWindowVisible(menu)) ++shown;
  return shown;
}

// At least `count` menus of the system's show at once.
bool WaitForMenus(int count) {
  return PumpUntil([count] { return MenusShown() >= count; }, kWait);
}

// The program on a phrase file in a folder of its own in the Wine prefix's
// temporary folder, which 7-Zip reads after the program is gone.
class EditorRun {
 public:
  explicit EditorRun(const std::string& body, const std::wstring& switches = L"") {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"qym-editor-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    std::filesystem::remove_all(std::filesystem::path(folder_));
    std::filesystem::create_directories(std::filesystem::path(folder_));
    unixFolder_ = Utf8Of(UnixPathOf(folder_.substr(0, folder_.size() - 1)));
    file_ = folder_ + L"phrases.qyb";
    std::ofstream(std::filesystem::path(file_), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n" << body
        << "</phrases>\r\n";
    log_ = DesktopDir() + L"\\debug.txt";
    DeleteFileW(log_.c_str());
    program_ = std::make_unique<Process>(BinDir() + L"quillorymatic.exe",
                                         L"-debug " + switches + L" \"-open=" + file_ + L"\"");
    if (program_->Started()) main_ = WaitForWindow(L"TqymMWnd4.UnicodeClass", program_->Id(), kWait);
    ready_ = main_ && PumpUntil([&] { return ReadFileBytes(log_).find("Start-up: ready") != std::string::npos; },
                                kWait);
  }
  ~EditorRun() {
    Close();
    std::filesystem::remove_all(std::filesystem::path(folder_));
  }
  bool Ready() const { return ready_; }
  HWND Main() const { return main_; }
  // The phrase file.
  const std::wstring& File() const { return file_; }
  // What the program wrote into its log so far.
  std::string Log() const { return ReadFileBytes(log_); }
  DWORD Id() const { return program_->Id(); }
  bool Close() {
    if (!main_) return true;
    PostMessageW(main_, WM_CLOSE, 0, 0);
    main_ = nullptr;
    return program_->WaitForExit(kWait);
  }
  // OK leaves the editor; the program then ends.
  bool LeaveByOkAndEnd() {
    HWND ok = main_ ? VisibleChildWithText(main_, L"TUniButton", L"&OK") : nullptr;
    return ok && ClickAt(CentreOf(ok)) && PumpUntil([&] { return !IsWindowVisible(main_); }, kWait) && Close();
  }
  // The phrase document of the saved file, as 7-Zip extracts it.
  std::string SavedDocument() const {
    const std::string key(kScrambleKey);
    const std::optional<UnixRun> run = RunUnixCommand(
        L"cd '" + Widen16(unixFolder_) + L"' && rm -rf out && 7z x -y '-p" + Widen16(key) + L"' -oout phrases.qyb",
        kWait);
    if (!run) return "<7-Zip did not end>";
    if (run->exitCode != 0) return "<7-Zip failed: " + run->output + run->errors + ">";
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
  if (!run.OpenTrayMenu({300, 200})) return nullptr;
  // The menu's keys go to the window in front once X has its focus there.
  HWND menuOwner = WaitForOtherWindow(run.Id(), main);
  if (!menuOwner || !WaitForXFocus(menuOwner, kWait)) return nullptr;
  if (!Xdo(L"key Down Up Up Up Return")) return nullptr;
  return ShownEditorTree(main);
}

// Opens the autotext field's menu of the shown frame and chooses "Show
// extended options", its last entry.
bool ChooseExtendedOptions(HWND main, HWND tree) {
  std::vector<HWND> edits = FrameEdits(main, tree);
  // The menu takes the keys that reach its window: X's focus must be there
  // first (after the tray menu it may still be on the tray).
  if (edits.size() < 2 || !WaitForKeysTo(main)) return false;
  if (!ClickAt(CentreOf(edits[1]), 3) || !WaitForSystemMenu()) return false;
  // The menu goes once it has taken the keys.
  return Xdo(L"key Up Return") && PumpUntil([] { return MenusShown() == 0; }, kWait);
}

// With a folder's frame shown: "Show extended options" and Yes to the
// question before leaving simple mode.
bool LeaveSimpleMode(EditorRun& run, HWND tree) {
  if (!ChooseExtendedOptions(run.Main(), tree)) return false;
  const HWND question = WaitForOtherWindow(run.Id(), run.Main());
  return question && WaitForXFocus(question, kWait) && Xdo(L"key Return");
}

// What the editor's frame shows, for failure messages: the texts of its
// fields, and where the keyboard is.
std::string FrameReport(HWND main, HWND tree) {
  std::string fields;
  for (HWND edit : FrameEdits(main, tree)) fields += (fields.empty() ? "\"" : ", \"") + Utf8Of(TextOf(edit)) + "\"";
  return "frame fields: " + (fields.empty() ? std::string("none") : fields) + "; " + KeyboardReport();
}

// The tree's node rows at 96 dpi (the tree's default node height).
constexpr int kRowHeight = 18;

// The texts of the shown frame's fields, for failure messages.
std::wstring FieldTexts(HWND main, HWND tree) {
  std::wstring texts;
  for (HWND edit : FrameEdits(main, tree)) texts += L"\"" + TextOf(edit) + L"\" ";
  return texts;
}

POINT RowPoint(HWND tree, int row) {
  RECT r{};
  GetWindowRect(tree, &r);
  return {r.left + 60, r.top + 2 + row * kRowHeight + kRowHeight / 2};
}

namespace tree_input {

// The program's phrase tree read from here through the tree-view queries it
// answers; their records lie in memory of the program's.
class ForeignTree {
 public:
  ForeignTree(HWND tree, DWORD processId)
      : tree_(tree),
        process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                             FALSE, processId)) {
    if (process_) remote_ = VirtualAllocEx(process_, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~ForeignTree() {
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  ForeignTree(const ForeignTree&) = delete;
  ForeignTree& operator=(const ForeignTree&) = delete;
  bool Ready() const { return remote_ != nullptr; }

  HTREEITEM Focused() const { return Next(nullptr, TVGN_CARET); }
  // The shown row whose text (in the system code page) is `text`.
  HTREEITEM Row(const std::string& text) {
    for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item; item = Next(item, TVGN_NEXTVISIBLE))
      if (Text(item) == text) return item;
    return nullptr;
  }
  // The texts of the shown rows, top to bottom.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item; item = Next(item, TVGN_NEXTVISIBLE)) rows.push_back(Text(item));
    return rows;
  }
  // The texts of the selected rows, top to bottom.
  std::vector<std::string> Selected() {
    std::vector<std::string> rows;
    for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item; item = Next(item, TVGN_NEXTVISIBLE))
      if (State(item) & TVIS_SELECTED) rows.push_back(Text(item));
    return rows;
  }
  // The rectangle of a row's text on the screen.
  RECT TextRect(HTREEITEM item) {
    RECT r{};
    std::memcpy(&r, &item, sizeof item);
    if (!Write(&r, sizeof r) || !SendMessageW(tree_, TVM_GETITEMRECT, TRUE, LPARAM(remote_)) || !Read(&r, sizeof r))
      return {};
    MapWindowPoints(tree_, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // A point on the text of a row, a little inside it.
  POINT OnText(HTREEITEM item) {
    const RECT r = TextRect(item);
    return {r.left + 8, (r.top + r.bottom) / 2};
  }

 private:
  HTREEITEM Next(HTREEITEM item, WPARAM how) const {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, how, LPARAM(item)));
  }
  bool Write(const void* data, size_t size) {
    return WriteProcessMemory(process_, remote_, data, size, nullptr) != FALSE;
  }
  bool Read(void* data, size_t size) { return ReadProcessMemory(process_, remote_, data, size, nullptr) != FALSE; }
  std::string Text(HTREEITEM item) {
    TVITEMA v{};
    v.mask = TVIF_HANDLE | TVIF_TEXT;
    v.hItem = item;
    v.pszText = static_cast<char*>(remote_) + 512;
    v.cchTextMax = 256;
    char text[256] = {};
    if (!Write(&v, sizeof v) || !SendMessageW(tree_, TVM_GETITEMA, 0, LPARAM(remote_)) ||
        !ReadProcessMemory(process_, v.pszText, text, sizeof text - 1, nullptr))
      return {};
    return text;
  }
  UINT State(HTREEITEM item) {
    TVITEMA v{};
    v.mask = TVIF_HANDLE | TVIF_STATE;
    v.hItem = item;
    if (!Write(&v, sizeof v) || !SendMessageW(tree_, TVM_GETITEMA, 0, LPARAM(remote_)) || !Read(&v, sizeof v)) return 0;
    return v.state;
  }

  HWND tree_;
  HANDLE process_;
  void* remote_ = nullptr;
};

}  // namespace tree_input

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
  // Its autotext options show with the extended options.
  ASSERT_TRUE(LeaveSimpleMode(run, tree)) << "the autotext field's menu and the expert mode question; " << KeyboardReport();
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
  ASSERT_TRUE(WaitForKeysTo(main)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 Projects"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Projects") != nullptr; }, kWait));
  // The new folder, first in the main file, found by its row's text.
  tree_input::ForeignTree rows(tree, run.Id());
  ASSERT_TRUE(rows.Ready()) << "no room in the program's memory for the tree's records";
  HTREEITEM projectsRow = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (projectsRow = rows.Row("Projects")) != nullptr; }, kWait)) << "the new folder's row";
  ASSERT_TRUE(ClickAt(rows.OnText(projectsRow), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Down Down Down Return"));  // the fourth: a new variable
  ASSERT_TRUE(WaitForKeysTo(main)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 Counter"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Counter") != nullptr; }, kWait))
      << KeyboardReport() << "\nthe fields: " << Utf8Of(FieldTexts(main, tree));

  // A phrase described "----" becomes a separator once its description is
  // left.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Down Return"));  // the second: a new phrase
  ASSERT_TRUE(WaitForKeysTo(main)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 -- ----"));
  ASSERT_TRUE(Xdo(L"key Tab"));

  // Delete on the folder "Old" (the last row: main file, separator,
  // Projects with its variable, the two lists, Letters, Old) asks, and Yes
  // removes it.
  // The separator's frame has no fields: the phrase's frame with its
  // "----" has gone and the conversion is over.
  ASSERT_TRUE(PumpUntil([&] { return FrameEdits(main, tree).empty(); }, kWait))
      << "the separator's frame; " << FrameReport(main, tree);
  ASSERT_TRUE(ClickAt(RowPoint(tree, 7)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Old") != nullptr; }, kWait))
      << "the folder Old's frame; " << FrameReport(main, tree);
  ASSERT_TRUE(ClickAt(RowPoint(tree, 7)));
  ASSERT_TRUE(Xdo(L"key Delete"));
  {
    const HWND question = WaitForOtherWindow(run.Id(), main);
    ASSERT_NE(question, nullptr) << "the delete question";
    ASSERT_TRUE(WaitForXFocus(question, kWait)) << KeyboardReport();
  }
  ASSERT_TRUE(Xdo(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));

  ASSERT_TRUE(run.LeaveByOkAndEnd()) << "OK hides the editor, then the program ends";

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
  ASSERT_TRUE(ChooseExtendedOptions(main, tree)) << "the autotext menu's last entry; " << KeyboardReport();
  {
    const HWND question = WaitForOtherWindow(run.Id(), main);
    ASSERT_NE(question, nullptr) << "the expert mode question; " << KeyboardReport();
    ASSERT_TRUE(WaitForXFocus(question, kWait)) << KeyboardReport();
  }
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
  ASSERT_TRUE(WaitForKeysTo(main)) << KeyboardReport();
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
  ASSERT_TRUE(WaitForXFocus(main, kWait)) << KeyboardReport();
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

// A program left alone after its start makes its editor while it waits,
// hidden: the tree holds the main file's node opened on its folder before
// anything is shown, and the first opening shows that very tree with the
// main file selected.
TEST(EditorProgram, TheEditorIsMadeWhileTheProgramWaitsAndTheFirstOpeningShowsIt) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" +
                B64("Dear Sir") + "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  ASSERT_TRUE(PumpUntil([&] { return run.Log().find("Editor: made while idle") != std::string::npos; }, kWait))
      << "the program makes its editor while it waits; its log:\n" << run.Log();
  EXPECT_FALSE(IsWindowVisible(main)) << "the editor stays hidden";
  HWND made = TreeWindowOf(main);
  ASSERT_NE(made, nullptr) << "the editor's tree is made before the editor opens";
  std::vector<std::string> rows;
  {
    tree_input::ForeignTree tree(made, run.Id());
    ASSERT_TRUE(tree.Ready());
    rows = tree.Rows();
  }
  std::string shownRows;
  for (const std::string& row : rows) shownRows += " \"" + row + "\"";
  ASSERT_GE(rows.size(), 2u) << "the main file's node, opened on its folder; rows:" << shownRows;
  EXPECT_NE(std::find(rows.begin() + 1, rows.end(), "Letters"), rows.end()) << "rows:" << shownRows;
  HWND shown = OpenEditor(run);
  ASSERT_NE(shown, nullptr) << "the editor opens from the tray menu; " << WindowsOf(run.Id());
  EXPECT_EQ(shown, made) << "the tree made while the program waited is the one shown";
  tree_input::ForeignTree tree(shown, run.Id());
  ASSERT_TRUE(tree.Ready());
  EXPECT_EQ(tree.Rows(), rows);
  EXPECT_EQ(tree.Selected(), std::vector<std::string>{rows[0]}) << "the main file is selected";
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
  // The keys go to the field once the click has given it the keyboard.
  ASSERT_TRUE(WaitForKeyboard(main, field, kWait)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 wish"));
  std::string frames;
  ASSERT_TRUE(PumpUntil(
      [&] {
        frames.clear();
        for (HWND edit : FrameEdits(main, tree)) {
          if (TextOf(edit) == L"Best wishes") return true;
          frames += " \"" + Utf8Of(TextOf(edit)) + "\"";
        }
        return false;
      },
      kWait))
      << "the phrase found shows in its frame; the search field holds \"" << Utf8Of(TextOf(field))
      << "\", the frame's edits" << frames << "; " << KeyboardReport();
}

// The quick search panel under the mouse: a double click on its frame
// turns the compact panel into the full one; with "Find All" the items
// found stand in a list in the tree's place, and a double click on one of
// them brings the phrase tree back on that item; the right button on the
// Next button steps backwards through the items found, and the button's
// caption says so while Ctrl is held.
TEST(EditorProgram, TheQuickSearchPanelListsAllAndStepsBackByTheMouse) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" +
                B64("Dear Sir") + "</description>\r\n</phrase>\r\n<phrase><description>" + B64("Best wishes") +
                "</description>\r\n</phrase>\r\n<phrase><description>" + B64("Wish list") +
                "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  HWND group = VisibleChildWithText(main, L"TUniGroupBox", L"Quick search");
  ASSERT_NE(group, nullptr) << "the quick search panel";
  auto findAll = [&] { return VisibleChildWithText(main, L"TUniCheckBox", L"Find All"); };
  ASSERT_EQ(findAll(), nullptr) << "the panel starts compact";

  // A double click on the panel's frame, below its field.
  RECT g{};
  GetWindowRect(group, &g);
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(g.right - 8) + L" " + std::to_wstring(g.bottom - 5) +
                  L" click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(PumpUntil([&] { return findAll() != nullptr; }, kWait)) << "the full panel shows Find All";
  HWND box = findAll();
  ASSERT_TRUE(ClickAt(CentreOf(box)));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));

  GetWindowRect(group, &g);
  HWND field = nullptr;
  for (HWND edit : VisibleChildren(group, L"TUniEdit")) field = edit;
  ASSERT_NE(field, nullptr) << "the quick search's field";
  ASSERT_TRUE(ClickAt(CentreOf(field)));
  ASSERT_TRUE(WaitForKeyboard(main, field, kWait)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 wish"));
  HWND results = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND t : VisibleChildren(main, L"TDataStringTree"))
          if (t != tree) results = t;
        return TextOf(field) == L"wish" && results != nullptr && !IsWindowVisible(tree);
      },
      kWait))
      << "the items found stand in the tree's place; the field holds \"" << Utf8Of(TextOf(field)) << "\"";

  // The second item found ("Wish list"), double-clicked.
  auto description = [&] {
    std::vector<HWND> edits = FrameEdits(main, IsWindowVisible(tree) ? tree : results);
    return edits.empty() ? std::wstring() : TextOf(edits.front());
  };
  const POINT second = RowPoint(results, 1);
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(second.x) + L" " + std::to_wstring(second.y) +
                  L" click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(tree) && !IsWindowVisible(results); }, kWait))
      << "the double click brings the phrase tree back";
  EXPECT_NE(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED) << "Find All is off";
  EXPECT_TRUE(PumpUntil([&] { return description() == L"Wish list"; }, kWait))
      << "the item double-clicked is shown: \"" << Utf8Of(description()) << "\"";

  // Next shows the position among the two items found; the right button
  // steps back, from the first to the last and on to the first.
  HWND next = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND b : VisibleChildren(group, L"TUniButton"))
          if (IsWindowEnabled(b)) next = b;
        return next != nullptr;
      },
      kWait))
      << "Next steps between the two items found";
  auto position = [&] {
    const std::wstring caption = Plain(TextOf(next));
    const size_t open = caption.find(L'(');
    return open == std::wstring::npos ? caption : caption.substr(open);
  };
  EXPECT_EQ(position(), L"(1 of 2)") << Utf8Of(TextOf(next));
  ASSERT_TRUE(ClickAt(CentreOf(next), 3));
  ASSERT_TRUE(PumpUntil([&] { return position() == L"(2 of 2)"; }, kWait)) << Utf8Of(TextOf(next));
  EXPECT_TRUE(PumpUntil([&] { return description() == L"Wish list"; }, kWait)) << Utf8Of(description());
  ASSERT_TRUE(ClickAt(CentreOf(next), 3));
  ASSERT_TRUE(PumpUntil([&] { return position() == L"(1 of 2)"; }, kWait)) << Utf8Of(TextOf(next));
  EXPECT_TRUE(PumpUntil([&] { return description() == L"Best wishes"; }, kWait)) << Utf8Of(description());

  // Ctrl held in the field (where each step leaves the keyboard): the
  // button's caption is the one for stepping back.
  ASSERT_TRUE(WaitForKeyboard(main, field, kWait)) << KeyboardReport();
  auto backwards = [&] { return Plain(TextOf(next)).rfind(L"Previous", 0) == 0; };
  // The step back left the caption for stepping back; Ctrl let go gives
  // the one for stepping on.
  ASSERT_TRUE(Xdo(L"key ctrl"));
  ASSERT_TRUE(PumpUntil([&] { return !backwards(); }, kWait)) << Utf8Of(TextOf(next));
  ASSERT_TRUE(Xdo(L"keydown ctrl"));
  const bool heldShowsBack = PumpUntil(backwards, kWait);
  const std::wstring heldCaption = TextOf(next);
  ASSERT_TRUE(Xdo(L"keyup ctrl"));
  EXPECT_TRUE(heldShowsBack) << Utf8Of(heldCaption);
  EXPECT_TRUE(PumpUntil([&] { return !backwards(); }, kWait)) << Utf8Of(TextOf(next));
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

// Ctrl and Alt chosen with the buttons of the folder's shortcut field, then
// a capital O typed in its key list: Shift+O is refused with a note that
// says so and why, Ctrl and Alt stay chosen; "o" typed then makes
// Ctrl+Alt+O, which the saved file holds.
TEST(EditorProgram, AChordTheHotkeyFieldRefusesIsExplainedAndTheChosenModifiersStay) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait));
  std::vector<HWND> fields = VisibleChildren(main, L"TVisualHotkeyEdit");
  ASSERT_EQ(fields.size(), 1u);
  // Shift, Ctrl, Alt, Win from left to right.
  std::vector<HWND> buttons = VisibleChildren(fields[0], L"THotkeyModifierButton");
  ASSERT_EQ(buttons.size(), 4u);
  std::sort(buttons.begin(), buttons.end(), [](HWND a, HWND b) { return CentreOf(a).x < CentreOf(b).x; });
  auto down = [&](int index) { return SendMessageW(buttons[size_t(index)], BM_GETCHECK, 0, 0) == BST_CHECKED; };
  auto chosen = [&] {
    return std::string(down(0) ? "Shift " : "") + (down(1) ? "Ctrl " : "") + (down(2) ? "Alt " : "") +
           (down(3) ? "Win " : "");
  };
  for (int index : {1, 2}) {
    ASSERT_TRUE(ClickAt(CentreOf(buttons[size_t(index)])));
    ASSERT_TRUE(PumpUntil([&] { return down(index); }, kWait)) << "chosen: " << chosen();
  }
  // A chosen button hands the keyboard to the key list.
  ASSERT_TRUE(PumpUntil(
      [&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        return GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus &&
               IsChild(fields[0], info.hwndFocus);
      },
      kWait))
      << "the focus is in the shortcut field; " << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key shift+o"));
  HWND note = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND w : VisibleWindowsOf(L"TUniHintWindow.UnicodeClass", run.Id()))
          if (TextOf(w).find(L"cannot be a hotkey") != std::wstring::npos) note = w;
        return note != nullptr;
      },
      kWait))
      << "no note of the refused chord; showing: " << WindowsOf(run.Id()) << "; chosen: " << chosen();
  EXPECT_NE(TextOf(note).find(L"O cannot be a hotkey: Shift with a letter"), std::wstring::npos) << Utf8Of(TextOf(note));
  EXPECT_EQ(chosen(), "Ctrl Alt ") << "the modifiers the user chose stay";
  ASSERT_TRUE(Xdo(L"key o"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(note); }, kWait)) << "the note goes with the next key";
  EXPECT_EQ(chosen(), "Ctrl Alt ");
  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  EXPECT_NE(LettersXml(saved).find("<shortcut>" + std::to_string(kExCtrl | kExAlt | 'O') + "</shortcut>"),
            std::string::npos)
      << "the folder's shortcut is Ctrl+Alt+O:\n" << saved;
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
  // Its last entries: "Can write" and "Can read" of the permission test,
  // then the hidden options.
  ASSERT_TRUE(Xdo(L"key Up Up Up Return"));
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


// The File menu's Properties show the main file's facts: its path (a file
// that exists, so a link), its size, and that it may be written; Return
// closes them.
TEST(EditorProgram, TheFileMenuShowsThePropertiesOfTheSelectedFile) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0)));  // the main file
  // A click gives X's keyboard focus to no window without a window manager.
  ASSERT_TRUE(WaitForKeyboard(main, tree)) << KeyboardReport();
  // File: Properties stands above "Cancel changes" and "Exit".
  ASSERT_TRUE(Xdo(L"key F10 f"));
  ASSERT_TRUE(WaitForMenus(1)) << "the File menu";
  ASSERT_TRUE(Xdo(L"key Up Up Up Return"));
  HWND dialog = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(dialog, nullptr) << "the properties";
  EXPECT_EQ(ClassOf(dialog), L"TFilePropsDlg.UnicodeClass") << WindowsOf(run.Id());
  std::vector<std::wstring> labels;
  for (HWND label : VisibleChildren(dialog, L"TUniLabel")) labels.push_back(TextOf(label));
  auto shows = [&](const std::wstring& text) { return std::find(labels.begin(), labels.end(), text) != labels.end(); };
  std::wstring all;
  for (const std::wstring& l : labels) all += l + L" | ";
  EXPECT_TRUE(shows(run.File())) << Utf8Of(all);
  EXPECT_TRUE(shows(L"Read only:")) << Utf8Of(all);
  EXPECT_TRUE(shows(L"No")) << Utf8Of(all);
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                          [](const std::wstring& l) { return l.size() > 6 && l.substr(l.size() - 6) == L" bytes"; }))
      << Utf8Of(all);
  ASSERT_TRUE(Xdo(L"key Return"));
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, kWait));
}

// ---- The phrase tree's own mouse, keys and in-place editing ----

namespace tree_input {


std::u16string FromW16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

std::wstring At(POINT p) { return L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y); }

std::string Joined(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += "\"" + row + "\" ";
  return out;
}

std::string Phrase(const std::string& description) {
  return "<phrase><description>" + B64(description) + "</description>\r\n<text>" + B64(description) +
         "</text>\r\n</phrase>\r\n";
}

constexpr const char* kLong = "A phrase whose description runs on far beyond the right edge of the tree panel";

std::string FruitPhrases() {
  std::string body;
  for (const char* fruit : {"apple", "banana", "berry", "cherry", "damson", "elder", "fig"}) body += Phrase(fruit);
  return body + Phrase(kLong);
}

// The fruit and, last, a folder of 45 more phrases: 54 items, enough for
// the tree's hints.
std::string LargeFile() {
  std::string archive = "<folder><description>" + B64("Archive") + "</description>\r\n";
  for (int i = 0; i < 45; ++i) archive += Phrase("old " + std::to_string(i));
  return FruitPhrases() + archive + "</folder>\r\n";
}

// The in-place editor that shows over a node of the tree.
HWND WaitForEditor(HWND tree) {
  HWND edit = nullptr;
  PumpUntil(
      [&] {
        const std::vector<HWND> edits = VisibleChildren(tree, L"TDTEdit");
        edit = edits.empty() ? nullptr : edits.front();
        return edit != nullptr;
      },
      kWait);
  return edit;
}

bool EditorGone(HWND tree) {
  return PumpUntil([&] { return VisibleChildren(tree, L"TDTEdit").empty(); }, kWait);
}

// Types into the program's in-place editor with real keys, slowly enough
// that the program, whose keyboard hook sees each key first, reads every
// character while xdotool still has it mapped.
bool TypeInto(HWND edit, const std::wstring& text) {
  return TypeWithRetries(
      text, [&] { SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L"")); }, [&] { return TextOf(edit) == text; },
      PumpUntil, 300);
}

// A visible top-level window of the program whose class starts with
// `prefix`.
HWND VisibleTopWindow(DWORD processId, const std::wstring& prefix) {
  struct Search {
    DWORD pid;
    std::wstring prefix;
    HWND found = nullptr;
  } search{processId, prefix};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s.pid && IsWindowVisible(w) && ClassOf(w).rfind(s.prefix, 0) == 0) {
          s.found = w;
          return FALSE;
        }
        return TRUE;
      },
      LPARAM(&search));
  return search.found;
}

}  // namespace tree_input

// Ranges and toggles by clicks, the rubber band, the context menu from the
// keyboard, and the hint of a node in a file of more than 50 items, all in
// the program's phrase tree with its default settings.
TEST(EditorProgram, ThePhraseTreeSelectsByClicksAndBandAndShowsHintsOfALargeFile) {
  using namespace tree_input;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run(LargeFile());
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready()) << "no room in the program's memory for the tree's records";
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("fig") != nullptr; }, kWait)) << "the phrases show";

  // Shift+click selects the range from the clicked node, Ctrl+click takes
  // one out again.
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("banana"))));
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("banana"); }, kWait));
  ASSERT_TRUE(Xdo(L"keydown shift " + At(tree.OnText(tree.Row("damson"))) + L" click 1 keyup shift"));
  const std::vector<std::string> range{"banana", "berry", "cherry", "damson"};
  EXPECT_TRUE(PumpUntil([&] { return tree.Selected() == range; }, kWait)) << Joined(tree.Selected());
  ASSERT_TRUE(Xdo(L"keydown ctrl " + At(tree.OnText(tree.Row("berry"))) + L" click 1 keyup ctrl"));
  const std::vector<std::string> toggled{"banana", "cherry", "damson"};
  EXPECT_TRUE(PumpUntil([&] { return tree.Selected() == toggled; }, kWait)) << Joined(tree.Selected());

  // A rubber band from beside "fig" up to the text of "damson" selects the
  // three rows it crosses, in place of the old selection.
  RECT client{};
  GetClientRect(treeWindow, &client);
  POINT start{client.right - 12, 0};
  ClientToScreen(treeWindow, &start);
  const RECT figText = tree.TextRect(tree.Row("fig"));
  start.y = (figText.top + figText.bottom) / 2;
  const POINT end = tree.OnText(tree.Row("damson"));
  std::wstring moves = At(start) + L" mousedown 1";
  for (int i = 1; i <= 6; ++i)
    moves += L" sleep 0.03 " + At({start.x + (end.x - start.x) * i / 6, start.y + (end.y - start.y) * i / 6});
  ASSERT_TRUE(Xdo(moves + L" sleep 0.03 mouseup 1"));
  const std::vector<std::string> band{"damson", "elder", "fig"};
  EXPECT_TRUE(PumpUntil([&] { return tree.Selected() == band; }, kWait)) << Joined(tree.Selected());

  // The menu key and Shift+F10 open the context menu, one after the other.
  const auto menuGone = [] {
    return PumpUntil(
        [] {
          HWND menu = FindWindowW(L"#32768", nullptr);
          return !menu || !IsWindowVisible(menu);
        },
        kWait);
  };
  ASSERT_TRUE(Xdo(L"key Menu"));
  ASSERT_TRUE(WaitForSystemMenu()) << "the menu key's context menu";
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_TRUE(menuGone());
  ASSERT_TRUE(Xdo(L"key shift+F10"));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu of Shift+F10";
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_TRUE(menuGone());
  EXPECT_TRUE(IsWindowVisible(run.Main())) << "Escape closed only the menu";

  // Resting on a node shows its hint (where it lies) below its row, not
  // over its text.
  const RECT row = tree.TextRect(tree.Row("cherry"));
  ASSERT_TRUE(Xdo(At({row.left + 10, (row.top + row.bottom) / 2})));
  HWND hint = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (hint = VisibleTopWindow(run.Id(), L"TDataTreeHintWindow")) != nullptr; }, kWait))
      << "no hint";
  RECT shown{};
  GetWindowRect(hint, &shown);
  EXPECT_GE(shown.top, row.bottom) << "the hint opens below the row";
}

// F2, typed text and Enter rename a node to exactly that text; Escape keeps
// the old one and leaves the editor open; a new folder and a new variable
// made through the context menu are selected and renamed in place with F2;
// the phrase file holds the names once the editor closes.
TEST(EditorProgram, NodesAreRenamedInPlaceAndThePhraseFileKeepsTheNames) {
  using namespace tree_input;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(FruitPhrases());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("fig") != nullptr; }, kWait));

  const std::wstring greeting = L"Gr\u00FC\u00DFe \u4E16\u754C";
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("fig"))));
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("fig"); }, kWait));
  ASSERT_TRUE(Xdo(L"key F2"));
  HWND edit = WaitForEditor(treeWindow);
  ASSERT_NE(edit, nullptr) << "F2 opened no editor";
  EXPECT_EQ(TextOf(edit), L"fig");
  ASSERT_TRUE(TypeInto(edit, greeting)) << "the keys did not arrive whole: " << WideStringToUTF8(FromW16(TextOf(edit)));
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(EditorGone(treeWindow));
  EXPECT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", greeting) != nullptr; }, kWait))
      << "the frame shows the new description";

  // Escape ends only the rename: the editor window stays.
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("elder"))));
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("elder"); }, kWait));
  ASSERT_TRUE(Xdo(L"key F2"));
  edit = WaitForEditor(treeWindow);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(TypeInto(edit, L"zzz"));
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_TRUE(EditorGone(treeWindow));
  EXPECT_NE(tree.Row("elder"), nullptr) << "Escape keeps the old text";
  EXPECT_TRUE(IsWindowVisible(main)) << "Escape in the rename left the editor";

  // A new folder and a new variable through the context menu: the new
  // item's description field has the focus; a click selects its node and F2
  // opens the editor over it.
  const auto renameNew = [&](const wchar_t* entry, const std::wstring& name) {
    ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("apple")), 3));
    ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
    // The node that had the focus before the entry was chosen is not the
    // new one, whichever it is: the right click's own focus change may come
    // late on a busy machine.
    const HTREEITEM before = tree.Focused();
    ASSERT_TRUE(Xdo(entry));
    HTREEITEM made = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
          made = tree.Focused();
          return made && made != tree.Row("apple") && made != before && GetForegroundWindow() == main;
        },
        kWait));
    ASSERT_TRUE(ClickAt(tree.OnText(made)));
    ASSERT_TRUE(Xdo(L"key F2"));
    HWND nameEdit = WaitForEditor(treeWindow);
    ASSERT_NE(nameEdit, nullptr) << "F2 on the new item opened no editor";
    ASSERT_TRUE(TypeInto(nameEdit, name));
    ASSERT_TRUE(Xdo(L"key Return"));
    ASSERT_TRUE(EditorGone(treeWindow));
    EXPECT_NE(tree.Row(WideStringToUTF8(FromW16(name))), nullptr);
  };
  renameNew(L"key Down Return", L"Projects");  // the first entry: a new folder
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Variables are made in expert mode, which the new folder's frame
  // switches on.
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Projects") != nullptr; }, kWait));
  ASSERT_TRUE(LeaveSimpleMode(run, treeWindow)) << "the autotext field's menu and the expert mode question; " << KeyboardReport();
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniCheckBox", L"&Case sensitive") != nullptr; },
                        kWait));
  renameNew(L"key Down Down Down Down Return", L"Counter");  // the fourth: a new variable
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  ASSERT_TRUE(run.LeaveByOkAndEnd()) << "OK hides the editor, then the program ends";

  const std::string saved = run.SavedDocument();
  const std::string greetingUtf8 = WideStringToUTF8(FromW16(greeting));
  EXPECT_NE(saved.find("<description>" + B64(greetingUtf8) + "</description>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("<description>" + B64("fig") + "</description>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<description>" + B64("elder") + "</description>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(B64("zzz")), std::string::npos) << saved;
  const size_t projects = saved.find("<description>" + B64("Projects") + "</description>");
  ASSERT_NE(projects, std::string::npos) << saved;
  const size_t folderStart = saved.rfind("<folder>", projects);
  ASSERT_NE(folderStart, std::string::npos) << "Projects is a folder:\n" << saved;
  EXPECT_EQ(saved.substr(folderStart, projects - folderStart).find("<phrase>"), std::string::npos)
      << "Projects is a folder:\n" << saved;
  const size_t counter = saved.find("<description>" + B64("Counter") + "</description>");
  ASSERT_NE(counter, std::string::npos) << saved;
  const size_t variableStart = saved.rfind("<variable>", counter);
  ASSERT_NE(variableStart, std::string::npos) << "Counter is a variable:\n" << saved;
  EXPECT_EQ(saved.substr(variableStart, counter - variableStart).find("<phrase>"), std::string::npos)
      << "Counter is a variable:\n" << saved;
}

// The quick search's field: the visible edit under the tree.
HWND SearchField(HWND main, HWND tree) {
  const std::vector<HWND> edits = ChildrenUnderTree(main, tree, L"TUniEdit");
  return edits.empty() ? nullptr : edits.front();
}

// The quick search's option boxes: the visible check boxes under the tree.
std::vector<HWND> SearchBoxes(HWND main, HWND tree) { return ChildrenUnderTree(main, tree, L"TUniCheckBox"); }

// The quick search in full, its option boxes shown: the Search button
// under the tree goes from the compact panel to none, from none to full.
bool OpenFullSearch(HWND main, HWND tree) {
  HWND search = VisibleChildWithText(main, L"TUniButton", L"Search");
  for (int click = 0; search && click < 3 && SearchBoxes(main, tree).empty(); ++click) {
    RECT before{};
    GetWindowRect(tree, &before);
    if (!ClickAt(CentreOf(search))) return false;
    // Each state of the panel gives the tree another height.
    PumpUntil(
        [&] {
          RECT now{};
          GetWindowRect(tree, &now);
          return now.bottom != before.bottom;
        },
        kWait);
  }
  return PumpUntil([&] { return SearchBoxes(main, tree).size() == 8; }, kWait);
}

// Gives the tree the keyboard focus by a click below its rows (a click on
// the selected row would start editing its name a moment later, and a key
// meant for the editor would go to that edit), with X's focus on the
// editor.
bool FocusTreeBelowItsRows(HWND main, HWND tree) {
  RECT client{};
  GetClientRect(tree, &client);
  POINT below{60, client.bottom - 4};
  ClientToScreen(tree, &below);
  return ClickAt(below) && WaitForKeyboard(main, tree, kWait);
}

// The folder "Projects" made in the main file through the tree's context
// menu (its first entry) and named in its description field.
void MakeProjectsFolder(EditorRun& run, HWND tree) {
  HWND main = run.Main();
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0)));
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key Down Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(Xdo(L"type --delay 20 Projects"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Projects") != nullptr; }, kWait));
}

// Escape (Cancel) throws nothing away without a word: without edits the
// editor goes at once; with edits it asks, No keeps the editor and the
// edits, Yes reads the phrase file again.
TEST(EditorProgram, EscapeAsksBeforeDiscardingEditsAndNoKeepsThem) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(FocusTreeBelowItsRows(main, tree)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait))
      << "nothing edited: Escape leaves at once; showing: " << WindowsOf(run.Id()) << "; X focus: " << XFocusName();

  tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens again";
  MakeProjectsFolder(run, tree);
  ASSERT_TRUE(FocusTreeBelowItsRows(main, tree)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key Escape"));
  HWND question = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(question, nullptr) << "the question before the edits are thrown away; showing: " << WindowsOf(run.Id());
  ASSERT_TRUE(Xdo(L"key n"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  EXPECT_TRUE(IsWindowVisible(main)) << "No keeps the editor";
  ASSERT_TRUE(Xdo(L"key Escape"));
  ASSERT_NE(WaitForOtherWindow(run.Id(), main), nullptr) << "asked again";
  // Yes reads the phrase file again, which the program does on its own
  // thread: its log tells when the file is loaded.
  const auto loads = [] {
    const std::string log = ReadFileBytes(DesktopDir() + L"\\debug.txt");
    size_t count = 0;
    for (size_t at = log.find("OnLoaded: My phrases"); at != std::string::npos;
         at = log.find("OnLoaded: My phrases", at + 1))
      ++count;
    return count;
  };
  const size_t loadsBefore = loads();
  ASSERT_TRUE(Xdo(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "Yes leaves the editor";
  ASSERT_TRUE(PumpUntil([&] { return loads() > loadsBefore; }, kWait)) << "the phrase file is read again";

  // The folder went with the answer; an edit made now is saved by OK.
  tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens again; showing: " << WindowsOf(run.Id()) << " trees "
                           << VisibleChildren(main, L"TDataStringTree").size() << "\n"
                           << ReadFileBytes(DesktopDir() + L"\\debug.txt");
  TypeLettersAutotext(main, tree);
  ASSERT_TRUE(run.LeaveByOkAndEnd()) << "showing: " << WindowsOf(run.Id());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(saved.find("<description>" + B64("Projects") + "</description>"), std::string::npos) << saved;
  EXPECT_TRUE(LettersHasAutotext(saved)) << saved;
}

// Minimising the editor leaves it as OK does: what the frames hold is
// stored and the phrase file saved while the program goes on running.
TEST(EditorProgram, MinimisingTheEditorSavesItsEdits) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  TypeLettersAutotext(main, tree);
  // What the minimise box of the caption sends.
  ASSERT_TRUE(PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "the editor is left";
  std::string saved;
  EXPECT_TRUE(PumpUntil([&] { return LettersHasAutotext(saved = run.SavedDocument()); }, kWait)) << saved;
}

// A save that fails (a folder stands where the save writes its new file)
// is told, the editor stays, and what is edited afterwards is stored and
// saved once the save can be made.
TEST(EditorProgram, AFailedSaveIsToldAndLaterEditsAreStillSaved) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  const std::wstring blocker = run.File() + L".tmp";
  ASSERT_TRUE(CreateDirectoryW(blocker.c_str(), nullptr));
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  TypeLettersAutotext(main, tree);
  // Ctrl+OK saves and stays: the save fails and says so.
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  const POINT at = CentreOf(ok);
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(at.x) + L" " + std::to_wstring(at.y) +
                  L" keydown ctrl click 1 keyup ctrl"));
  ASSERT_NE(WaitForOtherWindow(run.Id(), main), nullptr) << "the failed save is told; showing: " << WindowsOf(run.Id());
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(RemoveDirectoryW(blocker.c_str()));
  // More typed into the autotext field, then OK.
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1])));
  ASSERT_TRUE(Xdo(L"key End"));
  ASSERT_TRUE(Xdo(L"type --delay 20 x"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"ltrx"; }, kWait));
  ASSERT_TRUE(run.LeaveByOkAndEnd()) << "OK saves and leaves; showing: " << WindowsOf(run.Id());
  const std::string saved = run.SavedDocument();
  EXPECT_NE(LettersXml(saved).find("<autotext>" + B64("ltrx") + "</autotext>"), std::string::npos) << saved;
}

// The full quick search: the options read as what they do.
TEST(EditorProgram, TheQuickSearchPanelIsLabelledForSearching) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(OpenFullSearch(main, tree));
  std::vector<std::wstring> captions;
  for (HWND box : SearchBoxes(main, tree)) captions.push_back(Plain(TextOf(box)));
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"Autotext", L"Description", L"Exact", L"Find All", L"Match case",
                                                 L"Match whole word", L"Phrase Text", L"Shortcuts"}));
  bool titled = false;
  for (HWND group : VisibleChildren(main, L"TUniGroupBox")) titled = titled || TextOf(group) == L"Quick search";
  EXPECT_TRUE(titled) << "the panel's title";
}

// Ctrl+N makes no phrase where the New Phrase command is off: in the
// result list of Find All.
TEST(EditorProgram, CtrlNMakesNoPhraseInTheResultList) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" +
                B64("Dear Sir") + "</description>\r\n</phrase>\r\n<phrase><description>" + B64("Best wishes") +
                "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  // An edit, so that OK saves.
  TypeLettersAutotext(main, tree);
  ASSERT_TRUE(OpenFullSearch(main, tree));
  HWND findAll = SearchBoxes(main, tree).back();  // the last of the right column
  ASSERT_TRUE(ClickAt(CentreOf(findAll)));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(findAll, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));
  HWND field = SearchField(main, tree);
  ASSERT_NE(field, nullptr) << "the quick search's field under the tree";
  ASSERT_TRUE(ClickAt(CentreOf(field)));
  ASSERT_TRUE(Xdo(L"type --delay 20 Dear"));
  HWND list = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<HWND> trees = VisibleChildren(main, L"TDataStringTree");
        list = trees.size() == 1 && trees[0] != tree ? trees[0] : nullptr;
        return list != nullptr;
      },
      kWait))
      << "the result list shows";
  ASSERT_TRUE(ClickAt(RowPoint(list, 0)));
  ASSERT_TRUE(PumpUntil(
      [&] {
        return VisibleChildWithText(main, L"TUniEdit", L"Dear Sir") != nullptr;
      },
      kWait))
      << "the phrase found shows in its frame";
  ASSERT_TRUE(Xdo(L"key ctrl+n"));
  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  size_t phrases = 0;
  for (size_t at = saved.find("<phrase>"); at != std::string::npos; at = saved.find("<phrase>", at + 1)) ++phrases;
  EXPECT_EQ(phrases, 2u) << saved;
}

}  // namespace
}  // namespace qym::test

namespace qym::test {
namespace {

// Opens the editor from the tray menu and the frame of the item in tree
// row `row`, once the frame shows the item's description; answers the
// tree, none when it did not come so far.
HWND OpenFrameOf(EditorRun& run, int row, const wchar_t* description) {
  HWND tree = OpenEditor(run);
  if (!tree || !ClickAt(RowPoint(tree, row))) return nullptr;
  const bool shown =
      PumpUntil([&] { return VisibleChildWithText(run.Main(), L"TUniEdit", description) != nullptr; }, kWait);
  return shown ? tree : nullptr;
}

// A window text for a failure message (non-ASCII characters as "?").
std::string Ascii(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

// The user's settings file is absent while a test runs, so the program
// starts on its defaults; what was there before comes back afterwards.
class FreshSettings {
 public:
  FreshSettings() {
    wchar_t dir[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir);
    path_ = std::wstring(dir) + L"\\Quillorymatic\\config6.ini";
    had_ = GetFileAttributesW(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    before_ = ReadFileBytes(path_);
    DeleteFileW(path_.c_str());
  }
  ~FreshSettings() {
    DeleteFileW(path_.c_str());
    if (had_) std::ofstream(std::filesystem::path(path_), std::ios::binary) << before_;
  }
  // A settings file the user left, in 8-bit text.
  void Write(const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
    std::ofstream(std::filesystem::path(path_), std::ios::binary) << bytes;
  }
  // The file as the program wrote it (UTF-16), as UTF-16 text.
  std::u16string Text() const {
    const std::string bytes = ReadFileBytes(path_);
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return bytes.substr(0, 2) == "\xFF\xFE" ? text : u"<not UTF-16>";
  }

 private:
  std::wstring path_;
  bool had_ = false;
  std::string before_;
};

// An edit control in a window of its own: typed into in notepad or in
// this test program.
struct TypingTarget {
  HWND window = nullptr;
  HWND edit = nullptr;
  std::wstring Text() const { return TextOf(edit); }
  // A window of this program gets its edit focused here; notepad focuses
  // its own.
  bool Activate() const {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && PumpUntil([&] { return GetForegroundWindow() == window || SetForegroundWindow(window); }, kWait))
      SetFocus(edit);
    return ActivateWithFocus(window, edit, kWait) && GiveXFocus(window);
  }
};

// Notepad of the Wine prefix, out of the editor's way.
class NotepadProgram {
 public:
  NotepadProgram() {
    wchar_t dir[MAX_PATH] = {};
    GetSystemDirectoryW(dir, MAX_PATH);
    process_ = std::make_unique<Process>(std::wstring(dir) + L"\\notepad.exe", L"");
    if (!process_->Started()) return;
    target_.window = WaitForWindow(L"Notepad", process_->Id(), kWait);
    if (!target_.window) return;
    PumpUntil([&] { return (target_.edit = FindWindowExW(target_.window, nullptr, L"Edit", nullptr)) != nullptr; },
              kWait);
    SetWindowPos(target_.window, nullptr, 620, 460, 400, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ~NotepadProgram() {
    if (target_.edit) {
      // A changed text would ask whether to save it.
      SendMessageTimeoutW(target_.edit, WM_SETTEXT, 0, LPARAM(L""), SMTO_ABORTIFHUNG, 2000, nullptr);
      SendMessageTimeoutW(target_.edit, EM_SETMODIFY, FALSE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
      PostMessageW(target_.window, WM_CLOSE, 0, 0);
    }
    if (process_) process_->WaitForExit(kWait);
  }
  const TypingTarget& Target() const { return target_; }

 private:
  std::unique_ptr<Process> process_;
  TypingTarget target_;
};

// A folder's application line opened from its frame: notepad picked from
// the running programs into the allowed list of the applications dialog,
// handed down to the
// folder's phrases and confirmed. Then the phrase's autotext expands in
// notepad and not in another program (this test's own window), and the
// list is in the saved phrase file.
TEST(EditorProgram, AFolderLimitedToNotepadInTheApplicationsDialogExpandsOnlyThere) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  FreshSettings settings;
  NotepadProgram notepad;
  ASSERT_NE(notepad.Target().edit, nullptr) << "notepad starts";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" + B64("Dear") +
                "</description>\r\n<autotext>" + B64("dr") + "</autotext>\r\n<text>" + B64("Dear Sir") +
                "</text>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  // The folder "Letters" (after the main file and its two lists), in the
  // extended options, where its application line shows.
  HWND tree = OpenFrameOf(run, 3, L"Letters");
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu on the folder";
  ASSERT_TRUE(ChooseExtendedOptions(main, tree)) << KeyboardReport();
  {
    const HWND question = WaitForOtherWindow(run.Id(), main);
    ASSERT_NE(question, nullptr) << "the expert mode question; " << KeyboardReport();
    ASSERT_TRUE(WaitForXFocus(question, kWait)) << KeyboardReport();
  }
  ASSERT_TRUE(Xdo(L"key Return"));
  HWND line = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] { return (line = VisibleChildWithText(main, L"TUniLabel", L"Execute in all applications")) != nullptr; },
      kWait))
      << "the application line shows with the extended options";

  // A click on the line's text ticks its box, which opens the dialog with
  // the allowed list focused.
  ASSERT_TRUE(ClickAt(CentreOf(line)));
  HWND dialog = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(dialog, nullptr) << "the applications dialog";
  EXPECT_EQ(ClassOf(dialog), L"TAppsDialog.UnicodeClass");
  EXPECT_EQ(TextOf(dialog), L"Applications");
  HWND inherit = VisibleChildWithText(dialog, L"TUniCheckBox", L"&Inherit");
  ASSERT_NE(inherit, nullptr) << "a folder's dialog shows the inherit boxes";
  std::vector<HWND> lists = VisibleChildren(dialog, L"TUniEdit");
  ASSERT_EQ(lists.size(), 2u);
  // The browse button beside the allowed list opens the picker of the
  // running programs under it, each shown by its description; notepad is
  // ticked there with Space and taken with Enter.
  std::vector<HWND> browse = VisibleChildren(dialog, L"TUniButton");
  ASSERT_FALSE(browse.empty());
  ASSERT_EQ(TextOf(browse[0]), L"...");
  ASSERT_TRUE(ClickAt(CentreOf(browse[0])));
  HWND picker = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        std::vector<HWND> shown = VisibleWindowsOf(L"TSelPermissionsDlg.UnicodeClass", run.Id());
        picker = shown.empty() ? nullptr : shown.front();
        return picker != nullptr;
      },
      kWait))
      << "the picker opens";
  RECT edit{}, under{};
  GetWindowRect(lists[0], &edit);
  GetWindowRect(picker, &under);
  EXPECT_EQ(under.left, edit.left);
  EXPECT_EQ(under.top, edit.bottom);
  std::vector<HWND> pickerLists = VisibleChildren(picker, L"TUniCheckListBox");
  ASSERT_EQ(pickerLists.size(), 1u);
  const int count = int(SendMessageW(pickerLists[0], LB_GETCOUNT, 0, 0));
  int notepadRow = -1;
  std::wstring shown;
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    if (SendMessageW(pickerLists[0], LB_GETTEXTLEN, i, 0) < 255) SendMessageW(pickerLists[0], LB_GETTEXT, i, LPARAM(text));
    shown += std::wstring(text) + L"; ";
    std::wstring lower = text;
    for (auto& c : lower) c = towlower(c);
    if (notepadRow < 0 && lower.find(L"notepad") != std::wstring::npos) notepadRow = i;
  }
  ASSERT_GE(notepadRow, 0) << "notepad among the running programs: " << Ascii(shown);
  ASSERT_TRUE(GiveXFocus(picker));
  std::wstring keys = L"key Home";
  for (int i = 0; i < notepadRow; ++i) keys += L" Down";
  ASSERT_TRUE(Xdo(keys + L" space Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(lists[0]) == L"notepad.exe"; }, kWait)) << Ascii(TextOf(lists[0]));
  // The folder hands the list down to its phrases, after a question.
  ASSERT_TRUE(ClickAt(CentreOf(inherit)));
  ASSERT_NE(WaitForOtherWindow(run.Id(), dialog), nullptr) << "the question before handing the lists down";
  ASSERT_TRUE(Xdo(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == dialog; }, kWait));
  ASSERT_EQ(SendMessageW(inherit, BM_GETCHECK, 0, 0), BST_CHECKED) << "Yes leaves the box ticked";
  ASSERT_TRUE(Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog) || !IsWindow(dialog); }, kWait)) << "OK closes it";
  ASSERT_TRUE(PumpUntil([&] { return TextOf(line).rfind(L"Execute only in: ", 0) == 0; }, kWait))
      << "the line names the allowed program: " << Ascii(TextOf(line));

  // OK leaves the editor; the phrase works again, in notepad only.
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";

  ASSERT_TRUE(notepad.Target().Activate()) << "notepad takes the keyboard";
  ASSERT_TRUE(Xdo(L"type --delay 30 'dr '"));
  EXPECT_TRUE(PumpUntil([&] { return notepad.Target().Text() == L"Dear Sir "; }, kWait))
      << "notepad: " << Ascii(notepad.Target().Text());

  TypingTarget own;
  own.window = CreateTestWindow(L"QymAppsFilterTarget", DefWindowProcW, L"Other program", true);
  ASSERT_NE(own.window, nullptr);
  SetWindowPos(own.window, nullptr, 620, 100, 400, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  own.edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 380, 150, own.window,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
  ShowWindow(own.window, SW_SHOW);
  ASSERT_TRUE(own.Activate()) << "this program's window takes the keyboard";
  // Keys typed after an expansion wait behind it: once the last one
  // arrived, an expansion would have come first.
  ASSERT_TRUE(Xdo(L"type --delay 30 'dr x'"));
  EXPECT_TRUE(PumpUntil([&] { return !own.Text().empty() && own.Text().back() == L'x'; }, kWait));
  EXPECT_EQ(own.Text(), L"dr x") << "no expansion outside notepad";
  DestroyWindow(own.window);

  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  const size_t letters = saved.find("<description>" + B64("Letters") + "</description>");
  ASSERT_NE(letters, std::string::npos) << saved;
  const size_t start = saved.rfind("<folder>", letters);
  EXPECT_NE(saved.substr(start, letters - start).find("<allowedapps>" + B64("notepad.exe") + "</allowedapps>"),
            std::string::npos)
      << saved;
  const size_t dear = saved.find("<description>" + B64("Dear") + "</description>");
  ASSERT_NE(dear, std::string::npos) << saved;
  const size_t phrase = saved.rfind("<phrase>", dear);
  const std::string phraseXml = saved.substr(phrase, saved.find("</phrase>", dear) - phrase);
  EXPECT_NE(phraseXml.find("<allowedapps>" + B64("notepad.exe") + "</allowedapps>"), std::string::npos)
      << "the phrase got the folder's list:\n" << saved;
}

// A folder of another owner restricted in the access-rights dialog to
// another user: the program started with "-root" takes the change and its user may still
// change the folder; started as usual on the saved file, the folder is
// closed to the same user.
TEST(EditorProgram, AFolderRestrictedToAnotherUserIsClosedWithoutRoot) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  FreshSettings settings;
  std::string saved;
  {
    EditorRun run("<folder><description>" + B64("Team") + "</description>\r\n<owner>" + B64("dave") +
                      "</owner>\r\n<phrase><description>" + B64("Dear") +
                      "</description>\r\n<text>" + B64("Dear Sir") + "</text>\r\n</phrase>\r\n</folder>\r\n",
                  L"-root");
    ASSERT_TRUE(run.Ready());
    HWND main = run.Main();
    HWND tree = OpenFrameOf(run, 3, L"Team");
    ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu on the folder";
    ASSERT_TRUE(LeaveSimpleMode(run, tree)) << "the autotext field's menu and the expert mode question; " << KeyboardReport();
    HWND line = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] { return (line = VisibleChildWithText(main, L"TUniLabel", L"Everybody may read and change it")) != nullptr; },
        kWait))
        << "the access line shows with the extended options";
    // Ticking the line's box, left of its text, opens the dialog.
    RECT lineRect{};
    GetWindowRect(line, &lineRect);
    ASSERT_TRUE(ClickAt({lineRect.left - MulDiv(10, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 96), (lineRect.top + lineRect.bottom) / 2}));
    HWND dialog = WaitForOtherWindow(run.Id(), main);
    ASSERT_NE(dialog, nullptr) << "the access-rights dialog";
    EXPECT_EQ(ClassOf(dialog), L"TSecurityDialog.UnicodeClass");
    const std::vector<HWND> lists = VisibleChildren(dialog, L"TUniEdit");
    ASSERT_EQ(lists.size(), 6u);
    // Users with read access, then with write access.
    ASSERT_EQ(TextOf(lists[1]), L"*");
    ASSERT_TRUE(ClickAt(CentreOf(lists[1])));
    ASSERT_TRUE(WaitForKeyboard(dialog, lists[1], kWait)) << KeyboardReport();
    ASSERT_TRUE(Xdo(L"key End shift+Home"));
    ASSERT_TRUE(Xdo(L"type --delay 40 carol"));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(lists[1]) == L"carol"; }, kWait)) << Ascii(TextOf(lists[1]));
    // No group and no domain writes (the groups' and the domains' write
    // lists follow their read lists).
    for (int list : {3, 5}) {
      ASSERT_TRUE(ClickAt(CentreOf(lists[list])));
      ASSERT_TRUE(WaitForKeyboard(dialog, lists[list], kWait)) << KeyboardReport();
      ASSERT_TRUE(Xdo(L"key End shift+Home BackSpace"));
      ASSERT_TRUE(PumpUntil([&] { return TextOf(lists[list]).empty(); }, kWait)) << Ascii(TextOf(lists[list]));
    }
    ASSERT_TRUE(Xdo(L"key Return"));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog) || !IsWindow(dialog); }, kWait))
        << "OK takes the change with -root";
    ASSERT_TRUE(PumpUntil([&] { return TextOf(line) != L"Everybody may read and change it"; }, kWait))
        << "the line tells of the restriction: " << Ascii(TextOf(line));
    HWND description = VisibleChildWithText(main, L"TUniEdit", L"Team");
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(IsWindowEnabled(description)) << "the super-user still changes the folder";
    ASSERT_TRUE(run.LeaveByOkAndEnd());
    saved = run.SavedDocument();
  }
  const size_t minVer = saved.find("</min_ver>");
  const size_t end = saved.rfind("</phrases>");
  ASSERT_TRUE(minVer != std::string::npos && end != std::string::npos) << saved;
  ASSERT_NE(saved.find(B64("carol")), std::string::npos) << saved;

  EditorRun again(saved.substr(minVer + 10, end - minVer - 10));
  ASSERT_TRUE(again.Ready());
  HWND tree = OpenFrameOf(again, 3, L"Team");
  ASSERT_NE(tree, nullptr) << "the folder's frame";
  HWND description = VisibleChildWithText(again.Main(), L"TUniEdit", L"Team");
  ASSERT_NE(description, nullptr);
  EXPECT_FALSE(IsWindowEnabled(description)) << "the folder is closed to the user without -root";
  ASSERT_TRUE(again.Close());
}

// The context menu of the clipboard history (the tree's third row, after
// the main file and the last used phrases): the list is switched off or
// emptied at exit from it, and the delete of its entries is not offered on
// the list itself. Switched off, it stays off after a restart.
TEST(EditorProgram, TheClipboardHistorysMenuSwitchesItsClearOnExitAndDeactivatesIt) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 2)));
  HWND clearBox = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (clearBox = VisibleChildWithText(main, L"TUniCheckBox", L"&Clear on exit")); },
                        kWait))
      << "the list's frame";
  ASSERT_EQ(SendMessageW(clearBox, BM_GETCHECK, 0, 0), BST_CHECKED) << "cleared on exit by default";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 2), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the list's menu";
  // Its entries: Deactivate, Clear on exit (no Delete on the list itself).
  ASSERT_TRUE(Xdo(L"key Down Down Return"));
  EXPECT_TRUE(PumpUntil([&] { return SendMessageW(clearBox, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, kWait))
      << "the frame shows the list's new switch";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 2), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the list's menu";
  ASSERT_TRUE(Xdo(L"key Down Return"));
  EXPECT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniCheckBox", L"&Clear on exit") == nullptr; },
                        kWait))
      << "the list is gone, its frame with it";
  ASSERT_TRUE(run.Close());
  EXPECT_NE(settings.Text().find(u"DoClipCache=0"), std::u16string::npos) << Narrow(settings.Text());
}

// Text with its HTML put on the clipboard as another program copies it.
bool CopyTextAndHtml(const std::wstring& text, const std::string& fragment) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  const std::string html = "Version:0.9\r\n<html><body><!--StartFragment-->" + fragment + "<!--EndFragment--></body></html>";
  HGLOBAL htmlBlock = GlobalAlloc(GMEM_MOVEABLE, html.size() + 1);
  memcpy(GlobalLock(htmlBlock), html.c_str(), html.size() + 1);
  GlobalUnlock(htmlBlock);
  const bool set = SetClipboardData(RegisterClipboardFormatW(L"HTML Format"), htmlBlock) != nullptr;
  CloseClipboard();
  return set;
}

// The entries of a list file the program wrote, newest first: each
// entry's element as the document holds it.
std::vector<std::string> ListEntries(const std::wstring& file) {
  const std::string xml = ProgramFileXml(file);
  std::vector<std::string> entries;
  for (size_t at = xml.find("<phrase>"); at != std::string::npos; at = xml.find("<phrase>", at + 1)) {
    const size_t end = xml.find("</phrase>", at);
    if (end == std::string::npos) break;
    entries.push_back(xml.substr(at, end - at));
  }
  return entries;
}

// "Trim spaces" and "Save without text formatting" switched in the
// clipboard history's frame take effect at the next copy, while the
// program runs: the copy before keeps its blanks and its formatting, the
// copy after has neither.
TEST(EditorProgram, TheClipboardHistorysSwitchesTakeEffectAtTheNextCopy) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  const std::wstring list = ListFolder() + L"clipboard.qyb";
  struct TListGuard {
    std::wstring file;
    ~TListGuard() {
      DeleteFileW(file.c_str());
      DeleteFileW((file + L".bak").c_str());
    }
  } guard{list};
  // A history the user keeps across runs, empty.
  CreateDirectoryW(ListFolder().c_str(), nullptr);
  DeleteFileW((list + L".bak").c_str());
  ASSERT_TRUE(WriteFileBytes(list, PhraseFileXml({}, "<clearonexit>False</clearonexit>\r\n")));
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  constexpr char kAdded[] = "Clipboard content added to the clipboard history";
  auto added = [&] {
    size_t n = 0;
    const std::string log = run.Log();
    for (size_t at = log.find(kAdded); at != std::string::npos; at = log.find(kAdded, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(CopyTextAndHtml(L"  before the switch  ", "<b>before</b>"));
  ASSERT_TRUE(PumpUntil([&] { return added() == 1; }, kWait)) << run.Log();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 2)));
  HWND trim = nullptr, plain = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        trim = VisibleChildWithText(main, L"TUniCheckBox", L"&Trim spaces");
        plain = VisibleChildWithText(main, L"TUniCheckBox", L"Save &without text formatting");
        return trim && plain;
      },
      kWait))
      << "the list's frame";
  for (HWND box : {trim, plain}) {
    ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "off by default";
    ASSERT_TRUE(ClickAt(CentreOf(box)));
    ASSERT_TRUE(PumpUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));
  }
  ASSERT_TRUE(CopyTextAndHtml(L"  after the switch  ", "<b>after</b>"));
  ASSERT_TRUE(PumpUntil([&] { return added() == 2; }, kWait)) << run.Log();
  ASSERT_TRUE(run.Close());
  const std::vector<std::string> entries = ListEntries(list);
  ASSERT_EQ(entries.size(), 2u) << ProgramFileXml(list);
  // The newest first: trimmed (its text is its description, stored once),
  // without HTML.
  EXPECT_EQ(entries[0].find("<html>"), std::string::npos) << entries[0];
  EXPECT_EQ(entries[0].find("<text>"), std::string::npos) << entries[0];
  EXPECT_NE(entries[0].find("<description>" + B64("after the switch") + "</description>"), std::string::npos)
      << entries[0];
  EXPECT_NE(entries[1].find("<html>"), std::string::npos) << entries[1];
  EXPECT_NE(entries[1].find("<text>" + B64("  before the switch  ") + "</text>"), std::string::npos) << entries[1];
  // Both switches are the user's settings from now on.
  EXPECT_NE(settings.Text().find(u"TrimSpaces=1"), std::u16string::npos) << Narrow(settings.Text());
  EXPECT_NE(settings.Text().find(u"PlainOnly=1"), std::u16string::npos) << Narrow(settings.Text());
}

// The decoded content of the first element `name` of a saved document;
// none when it has none.
std::optional<std::string> SavedElement(const std::string& document, const std::string& name) {
  const size_t at = document.find("<" + name + ">");
  if (at == std::string::npos) return std::nullopt;
  const size_t start = at + name.size() + 2;
  const size_t end = document.find("</" + name + ">", start);
  if (end == std::string::npos) return std::nullopt;
  return DecodeBase64(document.substr(start, end - start));
}

// An HTML phrase with a table, a picture and a style block shows in its
// frame read only, with a line that says why: what the user types there
// changes nothing, and the saved phrase holds the document byte for byte.
TEST(EditorProgram, AnHtmlPhraseWithATableAPictureAndAStyleIsKeptWhole) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  const std::string html =
      "<html><head><style type=\"text/css\">td { border: 1px solid #333; }</style></head>\r\n"
      "<body><p class=\"greeting\">Dear Anna,</p>\r\n"
      "<table border=\"1\"><tr><td>Price</td><td>12 EUR</td></tr></table>\r\n"
      "<p><img src=\"cid:logo\" width=\"40\" height=\"20\" alt=\"logo\"></p></body></html>";
  EditorRun run("<phrase><description>" + B64("Offer") + "</description>\r\n<text>" +
                B64("Dear Anna,\r\nPrice 12 EUR") + "</text>\r\n<html>" + B64(html) + "</html>\r\n</phrase>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenFrameOf(run, 3, L"Offer");  // after the main file and its two lists
  ASSERT_NE(tree, nullptr) << "the phrase's frame";
  HWND view = nullptr, note = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<HWND> views = VisibleChildren(main, L"TUniRichEdit");
        view = views.size() == 1 ? views[0] : nullptr;
        return view != nullptr && !TextOf(view).empty();
      },
      kWait))
      << "the HTML view";
  for (HWND label : VisibleChildren(main, L"TUniLabel"))
    if (TextOf(label).rfind(L"This HTML holds", 0) == 0) note = label;
  EXPECT_NE(note, nullptr) << "the line over the view that says why it is read only";
  if (note) EXPECT_EQ(TextOf(note).find(L"tables, pictures and styles,"), 16u) << Ascii(TextOf(note));
  const std::wstring shown = TextOf(view);
  ASSERT_NE(shown.find(L"Dear Anna"), std::wstring::npos) << Ascii(shown);
  // The user clicks into the text and types.
  ASSERT_TRUE(WaitForKeysTo(main));
  ASSERT_TRUE(ClickAt(CentreOf(view)));
  auto focused = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(view, nullptr), &info) && info.hwndFocus == view;
  };
  ASSERT_TRUE(PumpUntil(focused, kWait)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 30 zz"));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(TextOf(view), shown) << "the view is read only";
  ASSERT_TRUE(run.LeaveByOkAndEnd());
  // A file with nothing changed stays the document it was; a saved one is
  // an archive.
  std::string document = ReadFileBytes(run.File());
  if (document.rfind("<?xml", 0) != 0) document = run.SavedDocument();
  EXPECT_EQ(SavedElement(document, "html"), std::optional<std::string>(html)) << document;
}

// "DoWrap" off: a long line of the phrase text stays one line; Word Wrap
// of the text's menu switches wrapping on, and the setting goes into the
// settings file.
TEST(EditorProgram, ThePhraseTextWrapsAsItsSettingSays) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  settings.Write("[Edit]\r\nDoWrap=0\r\n");
  std::string line;
  for (int i = 0; i < 40; ++i) line += "word" + std::to_string(i) + " ";
  EditorRun run("<phrase><description>" + B64("Dear") + "</description>\r\n<text>" + B64(line) +
                "</text>\r\n</phrase>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));  // after the main file and its two lists
  auto memo = [&] {
    const std::vector<HWND> memos = VisibleChildren(main, L"TUniMemo");
    return memos.size() == 1 ? memos[0] : nullptr;
  };
  auto lines = [&] { return memo() ? SendMessageW(memo(), EM_GETLINECOUNT, 0, 0) : 0; };
  ASSERT_TRUE(PumpUntil([&] { return memo() != nullptr && TextOf(memo()).size() == line.size(); }, kWait));
  EXPECT_EQ(lines(), 1) << "no wrapping";
  // The menu's entries from the bottom: Convert to HTML, Convert to RTF,
  // Word Wrap.
  ASSERT_TRUE(ClickAt(CentreOf(memo()), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the text's menu";
  ASSERT_TRUE(Xdo(L"key Up Up Up Return"));
  EXPECT_TRUE(PumpUntil([&] { return lines() > 1; }, kWait)) << "wrapping";
  ASSERT_TRUE(run.Close());
  EXPECT_NE(settings.Text().find(u"DoWrap=1"), std::u16string::npos) << Narrow(settings.Text());
}

// The text of the hint that shows once the mouse rests on `point`; empty
// when none shows.
std::wstring HintAt(DWORD processId, POINT point) {
  // Off the point first, so that resting there again asks anew.
  if (!Xdo(L"mousemove " + std::to_wstring(point.x + 40) + L" " + std::to_wstring(point.y - 60)) ||
      !Xdo(L"mousemove " + std::to_wstring(point.x) + L" " + std::to_wstring(point.y)))
    return L"";
  HWND hint = nullptr;
  PumpUntil(
      [&] {
        hint = tree_input::VisibleTopWindow(processId, L"TUniHintWindow");
        return hint != nullptr && !TextOf(hint).empty();
      },
      kWait);
  return hint ? TextOf(hint) : L"";
}

// The folder frame explains itself: a boundary list tells what its entry
// lets stand beside the autotext, and the autotext row of a folder whose
// autotexts are switched off tells why it takes no input.
TEST(EditorProgram, AFoldersFrameExplainsItsListsAndItsDisabledRows) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n</folder>\r\n<folder><description>" +
                B64("Quiet") + "</description>\r\n<doautotext>False</doautotext>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenFrameOf(run, 3, L"Letters");
  ASSERT_NE(tree, nullptr) << "the editor opens on the folder Letters";
  EnterExpertMode(run, tree);
  std::vector<HWND> lists = VisibleChildren(main, L"TUniComboBox");
  ASSERT_FALSE(lists.empty()) << "the prefix list";
  EXPECT_EQ(HintAt(run.Id(), CentreOf(lists[0])),
            L"Characters allowed before the autotext: the standard characters (options)");
  ASSERT_TRUE(ClickAt(RowPoint(tree, 4)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Quiet") != nullptr; }, kWait));
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  EXPECT_FALSE(IsWindowEnabled(edits[1])) << "the autotext edit";
  EXPECT_EQ(HintAt(run.Id(), CentreOf(edits[1])), L"Autotexts are switched off in the folder");
}

// The application line takes its long text while it fits and its short
// one when the frame grows too narrow for it: the splitter dragged to the
// right narrows the frame, dragged back widens it again.
TEST(EditorProgram, TheApplicationLineIsChosenAgainWhenTheFrameChangesItsWidth) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<allowedapps>" +
                B64("notepad.exe|winword.exe|excel.exe|outlook.exe|mspaint.exe|wordpad.exe") + "</allowedapps>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenFrameOf(run, 3, L"Letters");
  ASSERT_NE(tree, nullptr) << "the editor opens on the folder Letters";
  EnterExpertMode(run, tree);
  auto line = [&] {
    for (HWND label : VisibleChildren(main, L"T"))
      if (TextOf(label).rfind(L"Execute", 0) == 0) return TextOf(label);
    return std::wstring();
  };
  const std::wstring longText = L"Execute only in: ", shortText = L"Execute only in some applications";
  ASSERT_TRUE(PumpUntil([&] { return line().rfind(longText, 0) == 0; }, kWait)) << Utf8Of(line());
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  const int barX = treeRect.right + 6, barY = (treeRect.top + treeRect.bottom) / 2;
  auto drag = [&](int dx) {
    return Xdo(L"mousemove " + std::to_wstring(barX) + L" " + std::to_wstring(barY) + L" mousedown 1 mousemove_relative --sync " +
               std::to_wstring(dx / 2) + L" 0 mousemove_relative --sync " + std::to_wstring(dx - dx / 2) +
               L" 0 mouseup 1");
  };
  ASSERT_TRUE(drag(150));
  EXPECT_TRUE(PumpUntil([&] { return line() == shortText; }, kWait)) << Utf8Of(line());
  GetWindowRect(tree, &treeRect);
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(treeRect.right + 6) + L" " + std::to_wstring(barY) +
                  L" mousedown 1 mousemove_relative --sync -- -75 0 mousemove_relative --sync -- -75 0 mouseup 1"));
  EXPECT_TRUE(PumpUntil([&] { return line().rfind(longText, 0) == 0; }, kWait))
      << Utf8Of(line()) << " tree " << treeRect.left << "-" << treeRect.right << " now " << [&] {
           RECT r{};
           GetWindowRect(tree, &r);
           return std::to_string(r.left) + "-" + std::to_string(r.right);
         }();
}

// The statistics window, opened from the savings in the status bar, says
// one phrase and one minute in the singular and the money in the user's
// currency.
TEST(EditorProgram, TheStatisticsSpeakOfOnePhraseOneMinuteAndMoneyInTheUsersCurrency) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  double today = 0;
  SystemTimeToVariantTime(&now, &today);
  char date[32];
  std::snprintf(date, sizeof date, "%.6f", today);
  // 120 characters in one phrase: two minutes of typing less five seconds.
  settings.Write(std::string("[Statistics]\r\nStatsDate=") + date +
                 "\r\nTodayPhrases=1\r\nTodayChars=120\r\nTotalPhrases=1\r\nTotalChars=120\r\n");
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  ASSERT_TRUE(ClickAt(RowPoint(tree, 0)));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));
  // A click on the savings in the status bar opens the statistics.
  std::vector<HWND> bars = VisibleChildren(main, L"TUniStatusBar");
  ASSERT_EQ(bars.size(), 1u) << "the status bar";
  RECT bar{};
  GetWindowRect(bars[0], &bar);
  ASSERT_TRUE(ClickAt({bar.right - 80, (bar.top + bar.bottom) / 2}));
  HWND stats = WaitForOtherWindow(run.Id(), main);
  ASSERT_NE(stats, nullptr) << "the statistics window";
  wchar_t money[32] = {};
  GetCurrencyFormatW(LOCALE_USER_DEFAULT, 0, L"0.32", nullptr, money, 32);
  const std::wstring expected = L"Today you inserted 1 phrase with 120 characters and saved 1 minute. That is worth " +
                                std::wstring(money) + L".";
  std::vector<std::wstring> texts;
  EXPECT_TRUE(PumpUntil(
      [&] {
        texts.clear();
        for (HWND label : VisibleChildren(stats, L"T")) texts.push_back(TextOf(label));
        return std::find(texts.begin(), texts.end(), expected) != texts.end();
      },
      kWait))
      << [&] {
           std::string all;
           for (const std::wstring& t : texts) all += Utf8Of(t) + "|";
           return all;
         }();
  ASSERT_TRUE(Xdo(L"key Escape"));
}

// The width of a caption (its "&" left out) in the system's message font
// at the screen's resolution.
int CaptionWidth(const std::wstring& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HDC dc = GetDC(nullptr);
  metrics.lfMessageFont.lfHeight = -MulDiv(std::abs(metrics.lfMessageFont.lfHeight), GetDeviceCaps(dc, LOGPIXELSY), 96);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  HGDIOBJ old = SelectObject(dc, font);
  const std::wstring shown = Plain(caption);
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

// The buttons under the tree show their captions whole, the tree panel at
// its smallest width.
TEST(EditorProgram, TheButtonsUnderTheTreeShowTheirCaptionsWhole) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  int checked = 0;
  for (HWND button : VisibleChildren(main, L"TUniButton")) {
    RECT r{};
    GetWindowRect(button, &r);
    if (r.top < treeRect.bottom || r.right > treeRect.right + 8) continue;  // not in the row under the tree
    ++checked;
    EXPECT_GE(r.right - r.left, CaptionWidth(TextOf(button)) + 6) << Utf8Of(TextOf(button));
  }
  EXPECT_EQ(checked, 6) << "Folder, Phrase, Up, Down, Delete, Search";
}

// The pixels of a window as the screen shows them.
std::vector<COLORREF> ScreenPixels(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  SelectObject(dc, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<COLORREF> pixels(size_t(w) * size_t(h));
  GetDIBits(dc, bitmap, 0, UINT(h), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// The window's pixels once its painting has settled: two looks in a row
// alike.
std::vector<COLORREF> SettledPixels(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  std::vector<COLORREF> last = ScreenPixels(window), now;
  PumpUntil(
      [&] {
        now = ScreenPixels(window);
        const bool same = now == last;
        last = now;
        return same;
      },
      kWait);
  return last;
}

// Every part of the window painted anew, as it would be drawn from nothing.
void RepaintWhole(HWND window) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
}

// Drags `window`'s lower right corner by (dx, dy): the button is let go
// once the window has followed the mouse, and the sizing has ended when
// this answers.
bool DragLowerRightCorner(HWND window, int dx, int dy) {
  RECT from{};
  GetWindowRect(window, &from);
  const LONG width = from.right - from.left + dx, height = from.bottom - from.top + dy;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  const auto sizing = [&] {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    return GetGUIThreadInfo(thread, &gui) && (gui.flags & GUI_INMOVESIZE) != 0;
  };
  const auto followed = [&] {
    RECT r{};
    GetWindowRect(window, &r);
    return r.right - r.left == width && r.bottom - r.top == height;
  };
  const LONG x = from.right - 2, y = from.bottom - 2;
  if (!Xdo(L"mousemove " + std::to_wstring(x) + L" " + std::to_wstring(y) + L" mousedown 1")) return false;
  const bool moved = PumpUntil(sizing, kWait) &&
                     Xdo(L"mousemove " + std::to_wstring(x + dx) + L" " + std::to_wstring(y + dy)) &&
                     PumpUntil(followed, kWait);
  return Xdo(L"mouseup 1") && moved && PumpUntil([&] { return !sizing(); }, kWait) && followed();
}

// The editor sized smaller and larger again shows what it would show when
// painted from nothing: no control is left drawn where it stood before.
TEST(EditorProgram, ResizingTheEditorLeavesNothingDrawnTwice) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenFrameOf(run, 3, L"Letters");
  ASSERT_NE(tree, nullptr) << "the editor opens on the folder Letters";
  EnterExpertMode(run, tree);  // the check boxes of the trigger options show
  // The lower right corner dragged up and left, then down and right.
  ASSERT_TRUE(DragLowerRightCorner(main, -60, -50)) << "the editor made smaller";
  ASSERT_TRUE(DragLowerRightCorner(main, 60, 50)) << "the editor made larger again";
  const std::vector<COLORREF> shown = SettledPixels(main);
  RepaintWhole(main);
  const std::vector<COLORREF> fresh = SettledPixels(main);
  ASSERT_EQ(shown.size(), fresh.size());
  size_t differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != fresh[i];
  EXPECT_EQ(differing, 0u) << "pixels left from before the resize";
}

// The quick search's Next button shows its whole caption beside the
// field, not over it.
TEST(EditorProgram, TheQuickSearchsNextButtonStandsBesideItsFieldWhole) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n<phrase><description>" +
                B64("Dear Sir") + "</description>\r\n</phrase>\r\n<phrase><description>" + B64("Dear Madam") +
                "</description>\r\n</phrase>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  HWND field = SearchField(main, tree);
  ASSERT_NE(field, nullptr) << "the quick search's field under the tree";
  ASSERT_TRUE(ClickAt(CentreOf(field)));
  // A click gives X's keyboard focus to no window without a window manager.
  ASSERT_TRUE(WaitForKeysTo(main)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 Dear"));
  HWND next = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND button : VisibleChildren(main, L"TUniButton"))
          if (Plain(TextOf(button)).find(L"2") != std::wstring::npos && Plain(TextOf(button)).rfind(L"N", 0) == 0)
            next = button;
        return next != nullptr;
      },
      kWait))
      << "the Next button with the count of hits";
  RECT button{}, box{}, overlap{};
  GetWindowRect(next, &button);
  GetWindowRect(field, &box);
  EXPECT_FALSE(IntersectRect(&overlap, &button, &box)) << "the button stands over the field";
  EXPECT_GE(button.right - button.left, CaptionWidth(TextOf(next)) + 6) << Utf8Of(TextOf(next));
}

// The editor's question before the extended options, answered with "do
// not show again" ticked, is not asked again after the program was ended
// and started anew: the flag went into "config6.ini" and came back from it.
TEST(EditorProgram, AQuestionAnsweredWithDoNotShowAgainStaysAwayAfterARestart) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  FreshSettings settings;
  const std::string body = "<folder><description>" + B64("Letters") + "</description>\r\n</folder>\r\n";
  auto caseCheck = [](HWND main) { return VisibleChildWithText(main, L"TUniCheckBox", L"&Case sensitive"); };
  {
    EditorRun run(body);
    ASSERT_TRUE(run.Ready());
    HWND main = run.Main();
    HWND tree = OpenFrameOf(run, 3, L"Letters");
    ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu on the folder";
    ASSERT_TRUE(ChooseExtendedOptions(main, tree)) << "the frame's menu, its last entry chosen with the keys; "
                                                   << KeyboardReport();
    HWND question = WaitForOtherWindow(run.Id(), main);
    ASSERT_NE(question, nullptr) << "the question before the extended options; " << KeyboardReport();
    std::vector<HWND> boxes = VisibleChildren(question, L"TUniCheckBox");
    ASSERT_EQ(boxes.size(), 1u) << "its \"do not show again\" box";
    ASSERT_TRUE(ClickAt(CentreOf(boxes[0])));
    ASSERT_TRUE(PumpUntil([&] { return SendMessageW(boxes[0], BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));
    ASSERT_TRUE(Xdo(L"key Return"));
    ASSERT_TRUE(PumpUntil([&] { return caseCheck(main) != nullptr; }, kWait)) << "the extended options show";
    ASSERT_TRUE(run.Close());
  }
  const std::u16string written = settings.Text();
  EXPECT_NE(written.find(u"ShowExpertDlg=0"), std::u16string::npos) << Narrow(written);

  EditorRun run(body);
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenFrameOf(run, 3, L"Letters");
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu on the folder";
  // The editor opens in the extended options it was left in; leaving them
  // asks nothing.
  if (caseCheck(main)) {
    ASSERT_TRUE(ChooseExtendedOptions(main, tree)) << KeyboardReport();
    ASSERT_TRUE(PumpUntil([&] { return caseCheck(main) == nullptr; }, kWait)) << "back to the simple options";
  }
  ASSERT_TRUE(ChooseExtendedOptions(main, tree)) << KeyboardReport();
  EXPECT_TRUE(PumpUntil([&] { return caseCheck(main) != nullptr; }, kWait))
      << "the extended options show at once, without the question";
  EXPECT_EQ(GetForegroundWindow(), main) << "no question window in front";
  ASSERT_TRUE(run.Close());
}

// Ctrl+N makes no phrase in an automatic list either: a full clipboard
// history keeps its entries (a phrase made there would push the oldest out).
TEST(EditorProgram, CtrlNMakesNoPhraseInAFullAutomaticList) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  const std::wstring list = ListFolder() + L"clipboard.qyb";
  CreateDirectoryW(ListFolder().c_str(), nullptr);
  DeleteFileW((list + L".bak").c_str());
  std::string entries;
  for (const char16_t* text : {u"newer copy", u"older copy"})
    entries += "<phrase><description>" + Base64Utf8(text) + "</description></phrase>\r\n";
  ASSERT_TRUE(WriteFileBytes(
      list, PhraseFileXml({}, "<clearonexit>False</clearonexit>\r\n<maxcount>2</maxcount>\r\n" + entries)));
  FreshSettings settings;
  EditorRun run(LettersFile());
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  // The clipboard history: the third row, after the main file and the
  // last used phrases.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 2)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniCheckBox", L"&Clear on exit") != nullptr; },
                        kWait))
      << "the list's frame";
  ASSERT_TRUE(WaitForKeyboard(main, tree, kWait)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key ctrl+n"));
  ASSERT_TRUE(run.LeaveByOkAndEnd()) << "showing: " << WindowsOf(run.Id());
  const std::string saved = ProgramFileXml(list);
  DeleteFileW(list.c_str());
  DeleteFileW((list + L".bak").c_str());
  size_t phrases = 0;
  for (size_t at = saved.find("<phrase>"); at != std::string::npos; at = saved.find("<phrase>", at + 1)) ++phrases;
  EXPECT_EQ(phrases, 2u) << saved;
  EXPECT_NE(saved.find(Base64Utf8(u"older copy")), std::string::npos) << saved;
}

// ---- Drag and drop in the phrase tree ----

namespace drops {

using namespace tree_input;

std::string FolderXml(const std::string& name, const std::string& inner) {
  return "<folder><description>" + B64(name) + "</description>\r\n" + inner + "</folder>\r\n";
}

// Where a description stands in a saved document, and how often.
size_t At(const std::string& saved, const std::string& description) {
  return saved.find("<description>" + B64(description) + "</description>");
}
int Count(const std::string& saved, const std::string& description) {
  int count = 0;
  const std::string tag = "<description>" + B64(description) + "</description>";
  for (size_t p = saved.find(tag); p != std::string::npos; p = saved.find(tag, p + 1)) ++count;
  return count;
}

// The shown rows from `first` on (the main file and its lists stand above).
std::vector<std::string> RowsFrom(ForeignTree& tree, const std::string& first) {
  std::vector<std::string> rows = tree.Rows();
  const auto start = std::find(rows.begin(), rows.end(), first);
  return std::vector<std::string>(start, rows.end());
}

// A folder's row opened with the keyboard: clicked, then Right.
bool OpenFolderRow(EditorRun& run, ForeignTree& tree, const std::string& folder, const std::string& child) {
  HTREEITEM row = tree.Row(folder);
  if (!row || !ClickAt(tree.OnText(row)) || !PumpUntil([&] { return tree.Focused() == row; }, kWait)) return false;
  if (!WaitForKeysTo(run.Main()) || !Xdo(L"key Right")) return false;
  return PumpUntil([&] { return tree.Row(child) != nullptr; }, kWait);
}

}  // namespace drops

// A phrase dragged with the mouse from one folder onto another moves
// there (the folder opens on it); the saved file holds it once, in the new
// folder, and the old folder keeps its other phrase.
TEST(EditorProgram, APhraseDraggedOntoAnotherFolderIsSavedThereOnce) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(drops::FolderXml("From", Phrase("Moving") + Phrase("Staying")) +
                drops::FolderXml("To", Phrase("Resident")));
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("From") != nullptr; }, kWait));
  ASSERT_TRUE(OpenFolderRow(run, tree, "From", "Moving")) << Joined(tree.Rows());
  ASSERT_EQ(RowsFrom(tree, "From"), (std::vector<std::string>{"From", "Moving", "Staying", "To"}));

  ASSERT_TRUE(XDrag(tree.OnText(tree.Row("Moving")), tree.OnText(tree.Row("To"))));
  const std::vector<std::string> moved{"From", "Staying", "To", "Moving", "Resident"};
  EXPECT_TRUE(PumpUntil([&] { return RowsFrom(tree, "From") == moved; }, kWait))
      << "the tree shows " << Joined(tree.Rows());
  EXPECT_EQ(tree.Selected(), std::vector<std::string>{"Moving"}) << "the moved phrase stays selected";

  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(Count(saved, "Moving"), 1) << saved;
  EXPECT_LT(At(saved, "From"), At(saved, "Staying")) << saved;
  EXPECT_LT(At(saved, "Staying"), At(saved, "To")) << saved;
  EXPECT_LT(At(saved, "To"), At(saved, "Moving")) << "the phrase is first in its new folder:\n" << saved;
  EXPECT_LT(At(saved, "Moving"), At(saved, "Resident")) << saved;
}

// With "-dragdrop", a text file dragged from another program onto a folder
// becomes a phrase named after the file that inserts it; given an
// autotext, it types the file's text in notepad.
TEST(EditorProgram, ATextFileDroppedOnAFolderBecomesAPhraseThatTypesTheFile) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  FreshSettings settings;
  NotepadProgram notepad;
  ASSERT_NE(notepad.Target().edit, nullptr) << "notepad starts";
  EditorRun run(drops::FolderXml("Letters", Phrase("Dear")), L"-dragdrop");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  const std::wstring file = run.File().substr(0, run.File().rfind(L'\\') + 1) + L"notes.txt";
  std::ofstream(std::filesystem::path(file), std::ios::binary) << "Dropped file text";
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Letters") != nullptr; }, kWait));

  // The other program, which drags the file's name as a file manager does.
  // (A window of this test could not: the test waits for xdotool, so its
  // window would see the button go down only after the drag was over.)
  TPeer files(L"files", RECT{1100, 860, 1260, 1000}, file);
  ASSERT_TRUE(files.Window()) << "the peer program did not come up";
  ASSERT_TRUE(XDrag(files.Centre(), tree.OnText(tree.Row("Letters"))));
  EXPECT_TRUE(PumpUntil([&] { return RowsFrom(tree, "Letters").size() >= 3; }, kWait))
      << "the tree shows " << Joined(tree.Rows()) << "; the peer: " << Utf8Of(TextOf(files.Window()))
      << "; the tree's properties: " << Utf8Of(PropertyNames(treeWindow)) << "; the program's log:\n"
      << run.Log();
  EXPECT_EQ(RowsFrom(tree, "Letters"), (std::vector<std::string>{"Letters", "notes.txt", "Dear"}));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"notes.txt") != nullptr; }, kWait))
      << "the new phrase shows in its frame; " << FrameReport(main, treeWindow);

  std::vector<HWND> edits = FrameEdits(main, treeWindow);
  ASSERT_GE(edits.size(), 2u);
  // The click takes the keyboard from the program the file was dragged
  // from: keys typed before X has moved its focus to the editor reach that
  // program.
  ASSERT_TRUE(ClickAt(CentreOf(edits[1])));
  ASSERT_TRUE(WaitForKeyboard(main, edits[1], kWait))
      << "the autotext field did not take the keyboard; " << FrameReport(main, treeWindow);
  ASSERT_TRUE(Xdo(L"type --delay 20 qzf"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"qzf"; }, kWait)) << FrameReport(main, treeWindow);
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";

  ASSERT_TRUE(notepad.Target().Activate()) << "notepad takes the keyboard";
  ASSERT_TRUE(Xdo(L"type --delay 30 'qzf '"));
  EXPECT_TRUE(PumpUntil([&] { return notepad.Target().Text().find(L"Dropped file text") != std::wstring::npos; },
                        kWait))
      << "notepad: " << Ascii(notepad.Target().Text()) << "; " << KeyboardReport() << "; the program's log:\n"
      << run.Log();
  EXPECT_EQ(notepad.Target().Text().find(L"qzf"), std::wstring::npos) << Ascii(notepad.Target().Text());

  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  const std::string text = "{#textfile " + Utf8Of(file) + "}";
  EXPECT_NE(saved.find("<text>" + B64(text) + "</text>"), std::string::npos) << text << "\n" << saved;
  EXPECT_LT(At(saved, "Letters"), At(saved, "notes.txt")) << saved;
  EXPECT_LT(At(saved, "notes.txt"), At(saved, "Dear")) << saved;
}

// With "-dragdrop", a word-processor document dragged from another program
// onto a folder becomes a phrase named after the file that holds the
// object the system's OLE made through the document's registered server
// (the test's own); given an autotext, it puts the document's text into
// notepad. Once no server is registered for the class, a document dropped
// adds nothing and a box says so.
TEST(EditorProgram, AWordDocumentDroppedOnAFolderBecomesAPhraseHoldingItsObject) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  std::optional<TRegisteredDocumentServer> server(std::in_place);
  ASSERT_TRUE(server->Registered()) << server->Describe();
  FreshSettings settings;
  NotepadProgram notepad;
  ASSERT_NE(notepad.Target().edit, nullptr) << "notepad starts";
  EditorRun run(drops::FolderXml("Letters", Phrase("Dear")), L"-dragdrop");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  const std::wstring folder = run.File().substr(0, run.File().rfind(L'\\') + 1);
  const std::wstring file = folder + L"letter.docx";
  const std::string document = TestDocumentBytes("Words from a document");
  std::ofstream(std::filesystem::path(file), std::ios::binary) << document;
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Letters") != nullptr; }, kWait));

  {
    TPeer files(L"files", RECT{1100, 860, 1260, 1000}, file);
    ASSERT_TRUE(files.Window()) << "the peer program did not come up";
    ASSERT_TRUE(XDrag(files.Centre(), tree.OnText(tree.Row("Letters"))));
    EXPECT_TRUE(PumpUntil([&] { return RowsFrom(tree, "Letters").size() >= 3; }, kWait))
        << "the tree shows " << Joined(tree.Rows()) << "; the peer: " << Utf8Of(TextOf(files.Window()))
        << "; the program's log:\n" << run.Log();
  }
  EXPECT_EQ(RowsFrom(tree, "Letters"), (std::vector<std::string>{"Letters", "letter.docx", "Dear"}));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"letter.docx") != nullptr; }, kWait))
      << "the new phrase shows in its frame; " << FrameReport(main, treeWindow);

  std::vector<HWND> edits = FrameEdits(main, treeWindow);
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1])));
  ASSERT_TRUE(WaitForKeyboard(main, edits[1], kWait))
      << "the autotext field did not take the keyboard; " << FrameReport(main, treeWindow);
  ASSERT_TRUE(Xdo(L"type --delay 20 qzd"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"qzd"; }, kWait)) << FrameReport(main, treeWindow);

  // No server for the class any more: the next document adds nothing.
  server.reset();
  const std::wstring unserved = folder + L"unserved.docx";
  std::ofstream(std::filesystem::path(unserved), std::ios::binary) << TestDocumentBytes("nobody serves this");
  {
    TPeer files(L"files", RECT{1100, 860, 1260, 1000}, unserved);
    ASSERT_TRUE(files.Window()) << "the peer program did not come up";
    ASSERT_TRUE(XDrag(files.Centre(), tree.OnText(tree.Row("Letters"))));
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
          const std::vector<HWND> shown = VisibleWindowsOf(L"#32770", run.Id());
          box = shown.empty() ? nullptr : shown.front();
          return box != nullptr;
        },
        kWait))
        << "no box; the tree shows " << Joined(tree.Rows()) << "; the program's log:\n" << run.Log();
    std::wstring said;
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child && said.empty();
         child = FindWindowExW(box, child, L"Static", nullptr))
      said = TextOf(child);
    EXPECT_NE(said.find(L"No program on this computer can embed the document"), std::wstring::npos) << Utf8Of(said);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait));
  }
  EXPECT_EQ(RowsFrom(tree, "Letters"), (std::vector<std::string>{"Letters", "letter.docx", "Dear"}))
      << "nothing placed";

  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";

  // The object is run again from its storage; its content reaches notepad.
  server.emplace();
  ASSERT_TRUE(server->Registered()) << server->Describe();
  ASSERT_TRUE(notepad.Target().Activate()) << "notepad takes the keyboard";
  ASSERT_TRUE(Xdo(L"type --delay 30 'qzd '"));
  EXPECT_TRUE(PumpUntil(
      [&] { return notepad.Target().Text().find(L"Words from a document") != std::wstring::npos; }, kWait))
      << "notepad: " << Ascii(notepad.Target().Text()) << "; " << KeyboardReport() << "; the program's log:\n"
      << run.Log();

  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  EXPECT_NE(saved.find("<description>" + B64("letter.docx") + "</description>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<olepath>"), std::string::npos) << "the phrase holds the document\n" << saved;
  EXPECT_EQ(saved.find(B64("unserved.docx")), std::string::npos) << saved;
  EXPECT_LT(At(saved, "Letters"), At(saved, "letter.docx")) << saved;
  EXPECT_LT(At(saved, "letter.docx"), At(saved, "Dear")) << saved;
}

// With "-dragdrop", a phrase file dragged from another program onto a
// folder is imported into it: a new folder named after the file, at the
// end of the drop folder, holding the file's phrases. The file asks for a
// silent import, so no question comes.
TEST(EditorProgram, APhraseFileDroppedOnAFolderIsImportedIntoIt) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(drops::FolderXml("Letters", Phrase("Dear")), L"-dragdrop");
  ASSERT_TRUE(run.Ready());
  const std::wstring file = run.File().substr(0, run.File().rfind(L'\\') + 1) + L"shared.qyb";
  std::ofstream(std::filesystem::path(file), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
      << "<silent>-1</silent>\r\n" << Phrase("Imported") << "</phrases>\r\n";
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Letters") != nullptr; }, kWait));

  TPeer files(L"files", RECT{1100, 860, 1260, 1000}, file);
  ASSERT_TRUE(files.Window()) << "the peer program did not come up";
  ASSERT_TRUE(XDrag(files.Centre(), tree.OnText(tree.Row("Letters"))));
  EXPECT_TRUE(PumpUntil([&] { return tree.Row("shared") != nullptr; }, kWait))
      << "the tree shows " << Joined(tree.Rows()) << "; the peer: " << Utf8Of(TextOf(files.Window()))
      << "; the program's log:\n" << run.Log();
  const std::vector<std::string> rows = RowsFrom(tree, "Letters");
  ASSERT_GE(rows.size(), 3u) << Joined(tree.Rows());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), (std::vector<std::string>{"Letters", "Dear", "shared"}));
  EXPECT_EQ(tree.Selected(), std::vector<std::string>{"shared"}) << "the imported folder is shown";

  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(Count(saved, "Imported"), 1) << saved;
  EXPECT_LT(At(saved, "Letters"), At(saved, "Dear")) << saved;
  EXPECT_LT(At(saved, "Dear"), At(saved, "shared")) << saved;
  EXPECT_LT(At(saved, "shared"), At(saved, "Imported")) << saved;
}

// With "-dragdrop", a folder dragged out of the tree onto a file manager's
// folder arrives there as a phrase file named after it, holding its
// phrases; the tree keeps the folder.
TEST(EditorProgram, AFolderDraggedOutOfTheTreeArrivesAsAPhraseFile) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run(drops::FolderXml("Letters", Phrase("Dear") + Phrase("Regards")) + drops::FolderXml("Other", Phrase("Else")),
                L"-dragdrop");
  ASSERT_TRUE(run.Ready());
  const std::wstring folder = run.File().substr(0, run.File().rfind(L'\\') + 1) + L"dropped";
  std::filesystem::create_directories(std::filesystem::path(folder));
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Letters") != nullptr && tree.Row("Other") != nullptr; }, kWait));

  TPeer saver(L"saver", RECT{1100, 860, 1260, 1000}, folder);
  ASSERT_TRUE(saver.Window()) << "the peer program did not come up";
  ASSERT_TRUE(XDrag(tree.OnText(tree.Row("Letters")), saver.Centre()));
  EXPECT_TRUE(PumpUntil([&] { return TextOf(saver.Window()).rfind(L"peer saved", 0) == 0; }, kWait))
      << "the peer: " << Utf8Of(TextOf(saver.Window())) << "; the program's log:\n" << run.Log();
  EXPECT_EQ(TextOf(saver.Window()), L"peer saved Letters.qyb");
  const std::string xml = ProgramFileXml(folder + L"\\Letters.qyb");
  EXPECT_EQ(Count(xml, "Dear"), 1) << xml;
  EXPECT_EQ(Count(xml, "Regards"), 1) << xml;
  EXPECT_EQ(Count(xml, "Else"), 0) << xml;
  EXPECT_EQ(RowsFrom(tree, "Letters").front(), "Letters");
  EXPECT_NE(tree.Row("Other"), nullptr) << Joined(tree.Rows());
}

// Items cut from one phrase file and pasted into another through the
// tree's context menu move there: once the program has saved and ended,
// the first file no longer holds them and the second does, once.
TEST(EditorProgram, ItemsCutAndPastedIntoAnotherPhraseFileAreSavedThereOnly) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase files through 7-Zip (Debian package p7zip-full)";
  // The second phrase file lies in a folder of its own: the program's
  // folder is made afresh when it starts.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring otherFolder = std::wstring(temp) + L"qym-second-" + std::to_wstring(GetCurrentProcessId());
  std::filesystem::remove_all(std::filesystem::path(otherFolder));
  std::filesystem::create_directories(std::filesystem::path(otherFolder));
  struct TGone {
    std::wstring folder;
    ~TGone() { std::filesystem::remove_all(std::filesystem::path(folder)); }
  } gone{otherFolder};
  const std::wstring second = otherFolder + L"\\second.qyb";
  std::ofstream(std::filesystem::path(second), std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n<description>"
      << B64("Second") << "</description>\r\n" << Phrase("Resident") << "</phrases>\r\n";
  EditorRun run(drops::FolderXml("From", Phrase("Moving") + Phrase("Going") + Phrase("Staying")) + "<file><location>" +
                B64(Utf8Of(second)) + "</location>\r\n</file>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("From") != nullptr && tree.Row("Second") != nullptr; }, kWait))
      << Joined(tree.Rows());
  ASSERT_TRUE(OpenFolderRow(run, tree, "From", "Moving")) << Joined(tree.Rows());

  // "Moving" and "Going" selected, cut through the context menu of a right
  // click on one of them, which keeps both selected.
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Moving"))));
  ASSERT_TRUE(Xdo(L"keydown shift " + At(tree.OnText(tree.Row("Going"))) + L" click 1 keyup shift"));
  ASSERT_TRUE(PumpUntil([&] { return tree.Selected() == std::vector<std::string>{"Moving", "Going"}; }, kWait))
      << Joined(tree.Selected());
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Moving")), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  EXPECT_EQ(tree.Selected(), (std::vector<std::string>{"Moving", "Going"})) << "the right click kept the selection";
  ASSERT_TRUE(Xdo(L"key u"));
  // Pasted onto the second file: its first items.
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Second"))));
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("Second"); }, kWait));
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Second")), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(Xdo(L"key e"));
  const std::vector<std::string> moved{"Second", "Moving", "Going", "Resident"};
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::vector<std::string> rows = RowsFrom(tree, "Second");
        return rows.size() >= 4 && std::vector<std::string>(rows.begin(), rows.begin() + 4) == moved;
      },
      kWait))
      << "the tree shows " << Joined(tree.Rows());
  EXPECT_EQ(tree.Row("Staying") != nullptr, true);

  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string first = run.SavedDocument();
  EXPECT_EQ(Count(first, "Moving"), 0) << first;
  EXPECT_EQ(Count(first, "Going"), 0) << first;
  EXPECT_EQ(Count(first, "Staying"), 1) << first;
  const std::string other = ProgramFileXml(second);
  EXPECT_EQ(Count(other, "Moving"), 1) << other;
  EXPECT_EQ(Count(other, "Going"), 1) << other;
  EXPECT_LT(At(other, "Moving"), At(other, "Going")) << other;
  EXPECT_LT(At(other, "Going"), At(other, "Resident")) << other;
}


// ---- The phrase tree and the clipboard ----

// Two phrases copied in the editor with Ctrl+C paste into notepad as the
// tree's text: their descriptions, one a line.
TEST(EditorProgram, PhrasesCopiedInTheEditorPasteIntoNotepadAsText) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  NotepadProgram notepad;
  ASSERT_NE(notepad.Target().edit, nullptr) << "notepad starts";
  EditorRun run(drops::FolderXml("Letters", Phrase("Dear Sir") + Phrase("Best wishes") + Phrase("Left behind")));
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Letters") != nullptr; }, kWait));
  ASSERT_TRUE(OpenFolderRow(run, tree, "Letters", "Dear Sir")) << Joined(tree.Rows());
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Dear Sir"))));
  ASSERT_TRUE(Xdo(L"keydown shift " + At(tree.OnText(tree.Row("Best wishes"))) + L" click 1 keyup shift"));
  ASSERT_TRUE(PumpUntil([&] { return tree.Selected() == std::vector<std::string>{"Dear Sir", "Best wishes"}; },
                        kWait))
      << Joined(tree.Selected());
  ASSERT_TRUE(WaitForKeysTo(run.Main())) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key ctrl+c"));

  ASSERT_TRUE(notepad.Target().Activate()) << "notepad takes the keyboard";
  ASSERT_TRUE(Xdo(L"key ctrl+v"));
  auto has = [&](const wchar_t* text) { return notepad.Target().Text().find(text) != std::wstring::npos; };
  EXPECT_TRUE(PumpUntil([&] { return has(L"Dear Sir\r\n") && has(L"Best wishes\r\n"); }, kWait))
      << "notepad: " << Ascii(notepad.Target().Text()) << "; " << KeyboardReport() << "; the program's log:\n"
      << run.Log();
  EXPECT_FALSE(has(L"Left behind")) << Ascii(notepad.Target().Text());
  EXPECT_LT(notepad.Target().Text().find(L"Dear Sir"), notepad.Target().Text().find(L"Best wishes"));
}

// What another run of the program puts on the clipboard when two of its
// phrases are copied, made here in a process of its own by the program's
// own code: a phrase tree with its items' records and text, on phrases of
// its own main file.
class OtherRunsCopy {
 public:
  OtherRunsCopy() : view_(tree_), main_(&view_, nullptr, nullptr, nullptr, TUserIdentity{u"bob", u"", u""}) {
    OfferItemTransfer(tree_);
    main_.SetDescription(u"Bob's phrases");
    TCustomQymFolder* folder = main_.InsertNew(nullptr, ikFolder, u"Bob's letters", u"bob")->AsFolder();
    auto* regards = static_cast<TQymPhrase*>(folder->InsertNew(nullptr, ikPhrase, u"Kind regards", u"bob"));
    regards->SetAutotext(u"krb");
    regards->SetContent(u"Kind regards,\r\nBob", u"", u"", nullptr, nullptr, u"", u"");
    auto* later = static_cast<TQymPhrase*>(folder->InsertNew(regards, ikPhrase, u"See you", u"bob"));
    later->SetContent(u"See you later", u"", u"", nullptr, nullptr, u"", u"");
    folder->InsertNew(later, ikPhrase, u"Not copied", u"bob");
    for (TCustomQymData* item : {static_cast<TCustomQymData*>(regards), static_cast<TCustomQymData*>(later)})
      tree_.SetSelected(static_cast<tree::PDataNode>(item->TreeNode()), true);
    copied_ = tree_.CopyToClipboard();
  }
  bool Copied() const { return copied_; }

 private:
  TPhraseTreeControl tree_;
  TPhraseTreeView view_;
  TQymMainFile main_;
  bool copied_ = false;
};

// Two phrases copied in another run of the program paste into a folder of
// the editor with Ctrl+V: they arrive with their texts and autotexts, are
// saved in the phrase file, and the phrase not copied stays away. (One
// run of the program is all a session has: the other run is this test's
// process, with the program's own tree and item model.)
TEST(EditorProgram, PhrasesCopiedInAnotherRunPasteIntoTheEditor) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(drops::FolderXml("Mine", Phrase("Resident")));
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Mine") != nullptr; }, kWait));
  ASSERT_TRUE(OpenFolderRow(run, tree, "Mine", "Resident")) << Joined(tree.Rows());

  OtherRunsCopy other;
  ASSERT_TRUE(other.Copied()) << "the other run's copy is on the clipboard";
  ASSERT_TRUE(ClickAt(tree.OnText(tree.Row("Mine"))));
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("Mine"); }, kWait));
  ASSERT_TRUE(WaitForKeysTo(run.Main())) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key ctrl+v"));
  const std::vector<std::string> pasted{"Mine", "Kind regards", "See you", "Resident"};
  EXPECT_TRUE(PumpUntil(
      [&] {
        const std::vector<std::string> rows = RowsFrom(tree, "Mine");
        return rows.size() >= 4 && std::vector<std::string>(rows.begin(), rows.begin() + 4) == pasted;
      },
      kWait))
      << "the tree shows " << Joined(tree.Rows()) << "; the program's log:\n" << run.Log();
  EXPECT_EQ(tree.Row("Not copied"), nullptr);
  EXPECT_EQ(tree.Selected(), (std::vector<std::string>{"Kind regards", "See you"})) << "the pasted phrases are selected";

  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(Count(saved, "Kind regards"), 1) << saved;
  EXPECT_NE(saved.find("<autotext>" + B64("krb") + "</autotext>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<text>" + B64("Kind regards,\r\nBob") + "</text>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<text>" + B64("See you later") + "</text>"), std::string::npos) << saved;
  EXPECT_LT(At(saved, "Mine"), At(saved, "Kind regards")) << saved;
  EXPECT_LT(At(saved, "See you"), At(saved, "Resident")) << saved;
}


// With Find All, a phrase found is dragged with the mouse onto a folder
// found beside it in the list of items found: it moves into that folder,
// first, and the saved file holds it there once.
TEST(EditorProgram, AFoundPhraseDraggedOntoAFoundFolderMovesIntoIt) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run(drops::FolderXml("Wish box", Phrase("Kept")) + drops::FolderXml("Letters", Phrase("Best wishes")));
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr) << "the editor opens from the tray menu";
  HWND group = VisibleChildWithText(main, L"TUniGroupBox", L"Quick search");
  ASSERT_NE(group, nullptr) << "the quick search panel";
  auto findAll = [&] { return VisibleChildWithText(main, L"TUniCheckBox", L"Find All"); };
  RECT g{};
  GetWindowRect(group, &g);
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(g.right - 8) + L" " + std::to_wstring(g.bottom - 5) +
                  L" click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(PumpUntil([&] { return findAll() != nullptr; }, kWait)) << "the full panel shows Find All";
  HWND box = findAll();
  ASSERT_TRUE(ClickAt(CentreOf(box)));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait));
  HWND field = nullptr;
  for (HWND edit : VisibleChildren(group, L"TUniEdit")) field = edit;
  ASSERT_NE(field, nullptr) << "the quick search's field";
  ASSERT_TRUE(ClickAt(CentreOf(field)));
  ASSERT_TRUE(WaitForKeyboard(main, field, kWait)) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"type --delay 20 wish"));
  HWND resultsWindow = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (HWND t : VisibleChildren(main, L"TDataStringTree"))
          if (t != treeWindow) resultsWindow = t;
        return resultsWindow != nullptr && !IsWindowVisible(treeWindow);
      },
      kWait))
      << "the items found stand in the tree's place";
  ForeignTree results(resultsWindow, run.Id());
  ASSERT_TRUE(results.Ready());
  ASSERT_TRUE(PumpUntil([&] { return results.Rows() == std::vector<std::string>{"Wish box", "Best wishes"}; }, kWait))
      << "found: " << Joined(results.Rows());

  ASSERT_TRUE(XDrag(results.OnText(results.Row("Best wishes")), results.OnText(results.Row("Wish box"))));
  // A double click on the phrase brings the phrase tree back on it, in
  // its folder.
  const POINT moved = results.OnText(results.Row("Best wishes"));
  ASSERT_TRUE(Xdo(L"mousemove " + std::to_wstring(moved.x) + L" " + std::to_wstring(moved.y) +
                  L" click --repeat 2 --delay 60 1"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(treeWindow) && !IsWindowVisible(resultsWindow); }, kWait))
      << "the double click brings the phrase tree back";
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  const std::vector<std::string> inFolder{"Wish box", "Best wishes", "Kept", "Letters"};
  EXPECT_TRUE(PumpUntil([&] { return RowsFrom(tree, "Wish box") == inFolder; }, kWait))
      << "the tree shows " << Joined(tree.Rows()) << "; the program's log:\n" << run.Log();
  ASSERT_TRUE(run.LeaveByOkAndEnd());
  const std::string saved = run.SavedDocument();
  EXPECT_EQ(Count(saved, "Best wishes"), 1) << saved;
  EXPECT_LT(At(saved, "Wish box"), At(saved, "Best wishes")) << saved;
  EXPECT_LT(At(saved, "Best wishes"), At(saved, "Kept")) << "the phrase is first in the folder:\n" << saved;
  EXPECT_LT(At(saved, "Kept"), At(saved, "Letters")) << saved;
}


// Damaged tree data another program put on the clipboard is refused with a
// message that says so; the folder keeps what it held and the file stays
// as it was.
TEST(EditorProgram, DamagedPhrasesOnTheClipboardAreRefusedWithAMessage) {
  using namespace tree_input;
  using namespace drops;
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  EditorRun run(drops::FolderXml("Mine", Phrase("Resident")));
  ASSERT_TRUE(run.Ready());
  HWND treeWindow = OpenEditor(run);
  ASSERT_NE(treeWindow, nullptr);
  ForeignTree tree(treeWindow, run.Id());
  ASSERT_TRUE(tree.Ready());
  ASSERT_TRUE(PumpUntil([&] { return tree.Row("Mine") != nullptr; }, kWait));
  ASSERT_TRUE(OpenFolderRow(run, tree, "Mine", "Resident")) << Joined(tree.Rows());
  const std::vector<std::string> before = tree.Rows();

  // A block whose length is right and whose node chunk claims more than
  // the data holds.
  const std::string damaged("\x0C\0\0\0\x01\0\0\0\xFF\xFF\0\0\x02\0\0\0", 16);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, damaged.size());
  std::memcpy(GlobalLock(block), damaged.data(), damaged.size());
  GlobalUnlock(block);
  const bool put = SetClipboardData(RegisterClipboardFormatW(L"Data Tree Data"), block) != nullptr;
  CloseClipboard();
  ASSERT_TRUE(put) << "the damaged data is on the clipboard";

  // The folder has the focus since it was opened; a click on it now could
  // come soon enough after that one to be a double click, which closes it.
  ASSERT_TRUE(PumpUntil([&] { return tree.Focused() == tree.Row("Mine"); }, kWait));
  ASSERT_TRUE(WaitForKeysTo(run.Main())) << KeyboardReport();
  ASSERT_TRUE(Xdo(L"key ctrl+v"));
  const HWND box = WaitForOtherWindow(run.Id(), run.Main());
  ASSERT_NE(box, nullptr) << "a message tells why; the tree shows " << Joined(tree.Rows());
  std::wstring said;
  ASSERT_TRUE(PumpUntil(
      [&] {
        said.clear();
        for (HWND child : VisibleChildren(box, L"")) said += TextOf(child) + L" | ";
        return said.find(L"cannot be pasted") != std::wstring::npos;
      },
      kWait))
      << Ascii(TextOf(box)) << ": " << Ascii(said);
  EXPECT_NE(said.find(L"damaged"), std::wstring::npos) << Ascii(said);
  EXPECT_NE(said.find(L"Nothing was pasted"), std::wstring::npos) << Ascii(said);
  ASSERT_TRUE(WaitForXFocus(box, kWait) && Xdo(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait));
  EXPECT_EQ(tree.Rows(), before) << "nothing was added";
}

}  // namespace
}  // namespace qym::test
