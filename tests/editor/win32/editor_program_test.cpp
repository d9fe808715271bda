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
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "services/base64.h"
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

// The program on a phrase file in a folder of its own under /tmp (Z:\tmp),
// which 7-Zip reads after the program is gone.
class EditorRun {
 public:
  explicit EditorRun(const std::string& body)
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
    program_ = std::make_unique<Process>(BinDir() + L"quillorymatic.exe", L"-debug \"-open=" + file_ + L"\"");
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

// With a folder's frame shown: "Show extended options" from the menu of
// its autotext field (its last entry), and Yes to the question before
// leaving simple mode.
bool LeaveSimpleMode(EditorRun& run) {
  const std::vector<HWND> edits = VisibleChildren(run.Main(), L"TUniEdit");
  return edits.size() >= 2 && ClickAt(CentreOf(edits[1]), 3) && WaitForSystemMenu() && Xdo(L"key Up Return") &&
         WaitForOtherWindow(run.Id(), run.Main()) != nullptr && Xdo(L"key Return");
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
  // Its autotext options show with the extended options.
  ASSERT_TRUE(LeaveSimpleMode(run)) << "the autotext field's menu and the expert mode question";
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
  ASSERT_TRUE(Xdo(L"key Down Down Down Return"));  // the third: a new variable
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

// An autotext typed into a folder's frame and never left goes into the
// folder when the program is ended with the editor open, and from there
// into the saved file.
TEST(EditorProgram, WhatIsTypedIntoAFrameIsKeptWhenTheProgramEnds) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  EditorRun run("<folder><description>" + B64("Letters") + "</description>\r\n</folder>\r\n");
  ASSERT_TRUE(run.Ready());
  HWND main = run.Main();
  HWND tree = OpenEditor(run);
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";
  // The rows: the main file, its two automatic lists, Letters.
  ASSERT_TRUE(ClickAt(RowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Letters") != nullptr; }, kWait));
  std::vector<HWND> edits = VisibleChildren(main, L"TUniEdit");
  ASSERT_GE(edits.size(), 2u);
  ASSERT_TRUE(ClickAt(CentreOf(edits[1])));
  ASSERT_TRUE(Xdo(L"type --delay 20 ltr"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"ltr"; }, kWait));
  ASSERT_TRUE(run.Close());
  const std::string saved = run.SavedDocument();
  const size_t letters = saved.find("<description>" + B64("Letters") + "</description>");
  ASSERT_NE(letters, std::string::npos) << saved;
  const size_t start = saved.rfind("<folder>", letters);
  EXPECT_NE(saved.substr(start, letters - start).find("<autotext>" + B64("ltr") + "</autotext>"), std::string::npos)
      << saved;
}


// ---- The phrase tree's own mouse, keys and in-place editing ----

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
    ASSERT_TRUE(Xdo(entry));
    HTREEITEM made = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
          made = tree.Focused();
          return made && made != tree.Row("apple") && GetForegroundWindow() == main;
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
  ASSERT_TRUE(LeaveSimpleMode(run)) << "the autotext field's menu and the expert mode question";
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniCheckBox", L"&Case sensitive") != nullptr; },
                        kWait));
  renameNew(L"key Down Down Down Return", L"Counter");  // the third: a new variable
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

}  // namespace
}  // namespace qym::test
