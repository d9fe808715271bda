// A new phrase from the text selected in notepad, made by the real program
// under Wine with real X keys, from each of its three entry points: the
// Ctrl+Alt+C hotkey, the tray menu's "New phrase from selected text" and a
// folder menu's "Insert new phrase from Clipboard". The dialog shows the
// selected text, an autotext typed into it works in notepad at once, the
// phrase is in the phrase file when the program starts again, and the
// user's clipboard holds what it held before.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 15000;
constexpr wchar_t kDialogClass[] = L"TNewPhraseDesc.UnicodeClass";

// Hotkey values as phrase files keep them: Ctrl 0x400, Alt 0x800, the key.
std::string ShortcutXml(char key) { return "<shortcut>" + std::to_string(0x0C00 + key) + "</shortcut>\r\n"; }

// A folder "Mail" on Ctrl+Alt+M with one phrase, and a phrase after it:
// three items.
std::string Document() {
  return PhraseFileXml({}, FolderXml(u"Mail", ShortcutXml('M') + NamedPhraseXml(u"Greeting", u"hello there")) +
                               NamedPhraseXml(u"Sig", u"yours truly", AutotextXml(u"zsg")));
}
constexpr int kItems = 3;

std::wstring At(const POINT& p) { return std::to_wstring(p.x) + L" " + std::to_wstring(p.y); }

// How the command is started.
struct EntryCase {
  const char* name;
  std::function<::testing::AssertionResult(DWORD process)> start;
};

::testing::AssertionResult ByHotkey(DWORD) {
  if (!XdoAndWait(L"key ctrl+alt+c")) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

// The menu's last entries by keys: End selects the last entry, Up the one
// above it.
::testing::AssertionResult ChooseInMenu(DWORD process, const wchar_t* keys) {
  HWND menu = OneMenuWindow(process, kWait);
  if (!menu) return ::testing::AssertionFailure() << "no menu";
  if (!GiveXFocus(menu)) return ::testing::AssertionFailure() << "the menu has no keyboard";
  if (!XdoAndWait(std::wstring(L"key --delay 60 ") + keys)) return ::testing::AssertionFailure() << "xdotool failed";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ByTrayMenu(DWORD process) {
  POINT icon{};
  if (!PumpUntil([&] { return FirstIconPoint(icon); }, kWait)) return ::testing::AssertionFailure() << "no tray icon";
  if (!XdoAndWait(L"mousemove " + At(icon) + L" click 3")) return ::testing::AssertionFailure() << "no click";
  // "New phrase from selected text" stands above "Exit".
  return ChooseInMenu(process, L"End Up Return");
}

::testing::AssertionResult ByFolderMenu(DWORD process) {
  if (!XdoAndWait(L"key ctrl+alt+m")) return ::testing::AssertionFailure() << "xdotool failed";
  // "Insert new phrase from Clipboard" ends the folder's menu.
  return ChooseInMenu(process, L"End Return");
}

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class SelectionProgram : public ::testing::TestWithParam<EntryCase> {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    if (!XdoAndWait(L"version")) GTEST_SKIP() << "xdotool does not run to its end here";
  }
  void TearDown() override {
    notepad_.reset();
    program_.reset();
  }
  std::string Describe() const {
    return (notepad_ ? notepad_->Describe() : std::string()) + "\n" + (program_ ? program_->Log() : std::string());
  }

  std::unique_ptr<ProgramOnDocument> program_;
  std::unique_ptr<Notepad> notepad_;
};

// The edits of the dialog, in their order: the description first.
std::vector<HWND> DialogEdits(HWND dialog) { return VisibleChildren(dialog, L"TUniEdit"); }

TEST_P(SelectionProgram, TheSelectedTextBecomesAPhraseWhoseAutotextWorksAtOnceAndTheClipboardComesBack) {
  program_ = std::make_unique<ProgramOnDocument>(Document(), L"qym selection test.qyb");
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  const DWORD process = program_->ProcessId();
  ASSERT_NE(program_->Log().find(" " + std::to_string(kItems) + " phrases loaded in "), std::string::npos)
      << program_->Log();
  notepad_ = std::make_unique<Notepad>();
  ASSERT_TRUE(notepad_->Ready());
  // The selection: text typed into notepad and marked with Shift+Home.
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'kind regards from alice'"));
  ASSERT_TRUE(notepad_->WaitForText(L"kind regards from alice")) << Describe();
  ASSERT_TRUE(XdoAndWait(L"key shift+Home"));
  // What the user had copied before.
  ASSERT_TRUE(SetClipboardText(u"the user's own clipboard"));

  ASSERT_TRUE(GetParam().start(process)) << Describe();
  HWND dialog = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (dialog = WaitForWindow(kDialogClass, process, 0)) && IsWindowVisible(dialog); },
                        kWait))
      << Describe();
  std::vector<HWND> edits;
  ASSERT_TRUE(PumpUntil([&] { return (edits = DialogEdits(dialog)).size() == 2; }, kWait));
  EXPECT_EQ(TextOf(edits[0]), L"kind regards from alice") << "the description proposed from the selection";
  // While the dialog asks, the user's clipboard is back already.
  EXPECT_EQ(ClipboardText(), u"the user's own clipboard");

  // An autotext typed into the dialog, then OK.
  ASSERT_TRUE(GiveXFocus(dialog));
  ASSERT_TRUE(XdoAndWait(L"key alt+a"));
  ASSERT_TRUE(PumpUntil([&] { return HasKeyboardFocus(dialog, edits[1]); }, kWait)) << "the autotext edit";
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 zkr"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"zkr"; }, kWait)) << Utf8Of(TextOf(edits[1]));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }, kWait)) << Describe();
  ASSERT_TRUE(PumpUntil([&] { return program_->Log().find("New phrase from the selection: 23 characters") !=
                                     std::string::npos; },
                        kWait))
      << program_->Log();

  // The autotext expands in notepad at once.
  ASSERT_TRUE(notepad_->Activate());
  ASSERT_TRUE(GiveXFocus(notepad_->Window()));
  ASSERT_TRUE(XdoAndWait(L"key ctrl+End"));
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 ' zkr '"));
  EXPECT_TRUE(notepad_->WaitForText(L"kind regards from alice kind regards from alice ")) << Describe();
  EXPECT_EQ(ClipboardText(), u"the user's own clipboard");

  // The phrase is in the phrase file: the next start loads it.
  ASSERT_TRUE(program_->Close());
  program_->Start();
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  EXPECT_NE(program_->Log().find(" " + std::to_string(kItems + 1) + " phrases loaded in "), std::string::npos)
      << program_->Log();
}

// Nothing selected: the copy brings nothing, the program says so and makes
// no phrase, and the clipboard keeps the user's text.
TEST_F(SelectionProgram, WithNothingSelectedTheProgramSaysSoAndMakesNothing) {
  program_ = std::make_unique<ProgramOnDocument>(Document(), L"qym selection none.qyb");
  ASSERT_TRUE(program_->Ready()) << program_->Describe();
  notepad_ = std::make_unique<Notepad>();
  ASSERT_TRUE(notepad_->Ready());
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'no selection'"));
  ASSERT_TRUE(notepad_->WaitForText(L"no selection")) << Describe();
  ASSERT_TRUE(SetClipboardText(u"kept"));
  ASSERT_TRUE(XdoAndWait(L"key ctrl+alt+c"));
  HWND box = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (box = WaitForWindow(L"#32770", program_->ProcessId(), 0)) != nullptr; }, kWait))
      << Describe();
  // The box's text comes with its controls, just after the box.
  const auto saysSo = [&] {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (TextOf(child) == L"No text is selected in the program.") return true;
    return false;
  };
  EXPECT_TRUE(PumpUntil(saysSo, kWait));
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(box); }, kWait));
  HWND dialog = WaitForWindow(kDialogClass, program_->ProcessId(), 0);
  EXPECT_TRUE(!dialog || !IsWindowVisible(dialog)) << "no dialog";
  EXPECT_EQ(ClipboardText(), u"kept");
  EXPECT_NE(program_->Log().find("New phrase from the selection: nothing was copied"), std::string::npos)
      << program_->Log();
  EXPECT_EQ(notepad_->Text(), L"no selection");
}

INSTANTIATE_TEST_SUITE_P(Entries, SelectionProgram,
                         ::testing::Values(EntryCase{"Hotkey", ByHotkey}, EntryCase{"TrayMenu", ByTrayMenu},
                                           EntryCase{"FolderMenu", ByFolderMenu}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qym::test
