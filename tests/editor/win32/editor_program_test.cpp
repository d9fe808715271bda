// The phrase editor of the real program under Wine, driven by real X mouse
// and keyboard events: it opens from the tray menu on the tree of the main
// phrase file; a folder's autotext options changed in its frame, a new
// folder and a new variable made through the tree's context menu and named
// in their description fields, a separator made by typing "----" as a
// phrase's description, and a folder deleted with the Delete key after its
// question are all in the phrase file the program saves, as 7-Zip reads it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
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
  std::vector<HWND> edits = VisibleChildren(main, L"TUniEdit");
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

}  // namespace
}  // namespace qym::test
