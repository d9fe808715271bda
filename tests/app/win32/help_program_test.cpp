// The help of the real program under Wine, driven with real X events: F1
// on a node of the editor's tree, and the Help buttons of find and replace,
// of a macro's dialog and of the options open the manual installed beside
// the program at the topic of that place; a copy of the program without
// the manual opens the online manual at the same topic. What the shell
// starts is recorded by a stand-in browser (start_recorder.exe) registered
// in the test's prefix for the manual's file class and for web addresses.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/editor_driver.h"
#include "support/win32/start_record.h"
#include "support/win32/window_layer_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 30000;

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

// The main file (row 0) with a phrase, after the two automatic lists.
std::string HelpPhraseFile() { return PhraseFileXml({{u"hlp", u"Help me"}}); }
constexpr int kPhraseRow = 3;

class HelpProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
    ASSERT_TRUE(record.Ready()) << "the stand-in browser could not be registered";
  }

  // The program's editor, its tree in front with the keyboard.
  void OpenEditor(ProgramOnDocument& program) {
    ASSERT_TRUE(program.Ready()) << program.Describe();
    main = program.MainWindow();
    tree = OpenEditorFromTray(main, program.ProcessId());
    ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu\n" << WindowsOf(program.ProcessId());
  }
  // A row of the tree clicked, the tree with the keyboard.
  void ClickRow(int row) {
    ASSERT_TRUE(ClickAt(TreeRowPoint(tree, row)));
    ASSERT_TRUE(WaitForKeyboard(main, tree, kWait)) << KeyboardReport();
  }
  // The stand-in browser was given `address` (exactly, on a line of its
  // own); what it was given is told otherwise.
  ::testing::AssertionResult Opened(const std::string& address) {
    if (record.WaitFor("open " + address + "\n", kWait)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not opened: " << address << "\nopened:\n" << record.Lines();
  }
  // The installed manual's address at a topic: the file beside the program.
  std::string Installed(const std::string& topic) const {
    std::string path = Utf8Of(BinDir()) + "docs6/409/manual.htm";
    for (char& c : path)
      if (c == '\\') c = '/';
    std::string address = "file:///";
    for (char c : path) address += c == ' ' ? std::string("%20") : std::string(1, c);
    return address + "#" + topic;
  }
  // A visible window of the program's class, once it has the keyboard.
  HWND WaitForDialog(DWORD process, const wchar_t* className) {
    HWND dialog = nullptr;
    PumpUntil([&] {
      const std::vector<HWND> shown = VisibleWindowsOf(className, process);
      dialog = shown.empty() ? nullptr : shown.front();
      return dialog && GetForegroundWindow() == dialog;
    }, kWait);
    return dialog;
  }
  // The phrase frame's "Add Macro" button; none while no phrase shows.
  HWND AddMacroButton() const { return VisibleChildWithText(main, L"TUniButton", L"Add Macro"); }
  // The editor's buttons, for a failure's message.
  std::string Buttons() const {
    std::string texts;
    for (HWND button : VisibleChildren(main, L"TUniButton")) texts += Utf8Of(TextOf(button)) + "|";
    return texts;
  }
  // Clicks a dialog's Help button; false when it has none.
  bool ClickHelp(HWND dialog) {
    HWND help = VisibleChildWithText(dialog, L"TUniButton", L"Help");
    return help && ClickAt(CentreOf(help));
  }

  // Web addresses and the class of ".htm" files open the stand-in browser.
  TStartRecord record{{ClassOfExtension(L".htm"), L"http", L"https"}};
  HWND main = nullptr;
  HWND tree = nullptr;
};

TEST_F(HelpProgram, F1AndTheHelpButtonsOpenTheInstalledManualAtTheirTopics) {
  const std::wstring manual = BinDir() + L"docs6\\409\\manual.htm";
  ASSERT_NE(GetFileAttributesW(manual.c_str()), INVALID_FILE_ATTRIBUTES) << "the build puts the manual beside the program";
  ProgramOnDocument program(HelpPhraseFile(), L"qym help.xml");
  OpenEditor(program);
  if (HasFatalFailure()) return;

  // F1 in the tree: the topic of the focused node's kind.
  const struct {
    int row;
    const char* topic;
  } nodes[] = {{kPhraseRow, "phrases"}, {0, "phrasefiles"}};
  for (const auto& node : nodes) {
    SCOPED_TRACE(node.topic);
    record.Clear();
    ClickRow(node.row);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(XdoAndWait(L"key F1"));
    EXPECT_TRUE(Opened(Installed(node.topic))) << program.Log();
  }

  // Find and replace (Ctrl+H in the tree): its Help button.
  record.Clear();
  ClickRow(0);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(XdoAndWait(L"key ctrl+h"));
  HWND find = WaitForDialog(program.ProcessId(), L"TFindRepForm.UnicodeClass");
  ASSERT_NE(find, nullptr) << "Ctrl+H opens find and replace";
  ASSERT_TRUE(ClickHelp(find));
  EXPECT_TRUE(Opened(Installed("findreplace")));
  // F1 in the dialog opens its topic too.
  record.Clear();
  ASSERT_TRUE(GiveXFocus(find));
  ASSERT_TRUE(XdoAndWait(L"key F1"));
  EXPECT_TRUE(Opened(Installed("findreplace")));
  PostMessageW(find, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(find); }, kWait));

  // A macro's dialog: "Add Macro" in the phrase's frame, the last submenu
  // ("Input and date") and its first entry, the input macro.
  record.Clear();
  ClickRow(kPhraseRow);
  if (HasFatalFailure()) return;
  HWND addMacro = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (addMacro = AddMacroButton()) != nullptr; }, kWait)) << "the phrase's frame";
  ASSERT_TRUE(ClickAt(CentreOf(addMacro)) && WaitForSystemMenu() && XdoAndWait(L"key Up Right"));
  ASSERT_TRUE(PumpUntil([&] { return VisibleWindowsOf(L"#32768", program.ProcessId()).size() == 2; }, kWait))
      << "the submenu opens";
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  HWND macro = WaitForDialog(program.ProcessId(), L"TMacroInsertDialog.UnicodeClass");
  ASSERT_NE(macro, nullptr) << "the input macro's dialog\n" << WindowsOf(program.ProcessId());
  ASSERT_TRUE(ClickHelp(macro));
  EXPECT_TRUE(Opened(Installed("input")));
  PostMessageW(macro, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(macro); }, kWait));

  // The options, from the Tools menu: their Help button.
  record.Clear();
  ASSERT_TRUE(SettleInFront(main)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key F10 t s"));
  HWND options = WaitForDialog(program.ProcessId(), L"TSettingsForm.UnicodeClass");
  ASSERT_NE(options, nullptr) << "the options\n" << WindowsOf(program.ProcessId());
  ASSERT_TRUE(ClickHelp(options));
  EXPECT_TRUE(Opened(Installed("options")));
  PostMessageW(options, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(options); }, kWait));
  ASSERT_TRUE(program.Close());
}

TEST_F(HelpProgram, WithoutTheManualTheOnlineManualOpensAtTheSameTopic) {
  ProgramCopy copy({L"qymkey.dll", L"raveduz.dll"});
  ASSERT_TRUE(copy.Copied());
  ProgramOnDocument program(HelpPhraseFile(), L"qym help online.xml", L"", copy.Program());
  OpenEditor(program);
  if (HasFatalFailure()) return;
  ClickRow(kPhraseRow);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(XdoAndWait(L"key F1"));
  EXPECT_TRUE(Opened("https://quillorymatic.example/manual/409/manual.htm#phrases")) << program.Log();
  EXPECT_EQ(record.Lines().find("file:"), std::string::npos) << record.Lines();
  ASSERT_TRUE(program.Close());
}

}  // namespace
}  // namespace qym::test
