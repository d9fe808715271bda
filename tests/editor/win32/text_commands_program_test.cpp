// The editor's commands that change many items, in quillorymatic.exe under
// Wine, driven with real X mouse and keyboard events: a folder of 50
// phrases gets a prefix before every autotext through "Extended
// functions", the phrase file is saved with it and one of the phrases typed
// with its new autotext in notepad expands; find and replace changes a word
// in every phrase of the file, and the saved file holds the new word
// everywhere and nothing else changed, item by item; a blank on the
// clipboard does not slip into the search.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "editor_driver.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

std::u16string Number(int n) { return UTF8ToWideString(std::to_string(n)); }

// Expert mode from the start, as a user who switched it on before.
std::string ExpertSettings() { return "[General]\r\nSimpleMode=0\r\n"; }

std::string Items(const std::vector<TSavedItem>& items) {
  std::string text;
  for (const TSavedItem& item : items) text += Describe(item) + "\n";
  return text;
}

// The folder "Mail" with 50 phrases "Signature n" (autotext "sg<n>").
std::string FiftyPhrases() {
  std::string phrases;
  for (int n = 1; n <= 50; ++n)
    phrases += NamedPhraseXml(u"Signature " + Number(n), u"Kind regards, number " + Number(n), AutotextXml(u"sg" + Number(n)));
  return PhraseFileXml({}, FolderXml(u"Mail", phrases));
}

TEST(TextCommandsProgram, APrefixBeforeEveryAutotextOfAFolderIsSavedAndTypedWithIt) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  UserSettingsFile settings(ExpertSettings());
  ProgramOnDocument program(FiftyPhrases(), L"qym-bulk-prefix.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  HWND tree = OpenEditorFromTray(main, program.ProcessId());
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";

  // The folder (after the main file and its two automatic lists).
  ASSERT_TRUE(ClickAt(TreeRowPoint(tree, 3)));
  ASSERT_TRUE(PumpUntil([&] { return VisibleChildWithText(main, L"TUniEdit", L"Mail") != nullptr; }, kWait))
      << "the folder's frame shows it";
  // A click gives X's keyboard focus to no window without a window
  // manager: the menu's keys wait for it.
  ASSERT_TRUE(WaitForKeyboard(main, tree, kWait)) << KeyboardReport();
  // Its context menu: Extended functions, Autotext, Insert characters
  // before each autotext.
  ASSERT_TRUE(ClickAt(TreeRowPoint(tree, 3), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the context menu";
  ASSERT_TRUE(XdoAndWait(L"key t"));
  ASSERT_TRUE(XdoAndWait(L"key a"));
  ASSERT_TRUE(XdoAndWait(L"key b"));
  HWND input = WaitForOtherWindow(program.ProcessId(), main, kWait);
  ASSERT_NE(input, nullptr) << "the characters are asked";
  EXPECT_EQ(TextOf(input), L"Characters");
  ASSERT_TRUE(GiveXFocus(input));
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 x"));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  HWND question = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (question = WaitForOtherWindow(program.ProcessId(), main, 500)) && question != input; },
                        kWait))
      << "the confirmation";
  ASSERT_TRUE(GiveXFocus(question));
  ASSERT_TRUE(XdoAndWait(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == main; }, kWait));

  // OK leaves the editor and saves.
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";

  std::vector<TSavedItem> saved;
  std::string document;
  ASSERT_TRUE(PumpUntil([&] { return (saved = SavedItems(document = SavedPhraseDocument(program.File()))).size() == 51; },
                        kWait))
      << Items(saved) << "document of " << document.size() << " bytes";
  for (int n = 1; n <= 50; ++n)
    ASSERT_EQ(saved[size_t(n)], (TSavedItem{"phrase", u"Signature " + Number(n), u"xsg" + Number(n),
                                            u"Kind regards, number " + Number(n)}))
        << Describe(saved[size_t(n)]);

  // Typed with its new autotext in notepad, mid-sentence, it expands.
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(XdoAndWait(L"type --delay 30 'Yours xsg7 '"));
  EXPECT_TRUE(notepad.WaitForText(L"Yours Kind regards, number 7 ")) << notepad.Describe();
  ASSERT_TRUE(program.Close());
}

// Two folders of phrases that name "Smith" in their descriptions,
// autotexts and texts, and phrases that do not.
struct SmithFile {
  std::vector<TSavedItem> items;
  std::string Xml() const {
    std::string xml, inFolder;
    for (const TSavedItem& item : items) {
      if (item.kind == "folder") {
        if (!inFolder.empty()) xml += inFolder + "</folder>\r\n";
        inFolder = "<folder><description>" + Base64Utf8(item.description) + "</description>\r\n";
      } else {
        inFolder += NamedPhraseXml(item.description, item.text,
                                   item.autotext.empty() ? std::string() : AutotextXml(item.autotext));
      }
    }
    return PhraseFileXml({}, xml + inFolder + "</folder>\r\n");
  }
};

std::u16string Replaced(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Ctrl+H on the main file (the tree's first row): the find-and-replace
// window for the whole file; none after the wait.
HWND OpenFindReplace(ProgramOnDocument& program, HWND main, HWND tree) {
  if (!ClickAt(TreeRowPoint(tree, 0)) || !WaitForKeyboard(main, tree, kWait) || !XdoAndWait(L"key ctrl+h")) return nullptr;
  HWND dialog = nullptr;
  PumpUntil(
      [&] {
        std::vector<HWND> shown = VisibleWindowsOf(L"TFindRepForm.UnicodeClass", program.ProcessId());
        dialog = shown.empty() ? nullptr : shown.front();
        return dialog != nullptr;
      },
      kWait);
  return dialog;
}

// The window's check box `box` ticked with a click.
::testing::AssertionResult Tick(HWND dialog, const wchar_t* box) {
  HWND check = VisibleChildWithText(dialog, L"TUniCheckBox", box);
  if (!check) return ::testing::AssertionFailure() << "no box " << Utf8Of(box);
  if (!ClickAt(CentreOf(check)) ||
      !PumpUntil([&] { return SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED; }, kWait))
    return ::testing::AssertionFailure() << Utf8Of(box) << " is not ticked";
  return ::testing::AssertionSuccess();
}

// A click into "Find:" and `find` typed, a click into "Replace:" and
// `replace` typed; both fields then show exactly what was typed. "Replace
// All", yes to its question, Return on the message after it, Escape
// closes the window.
::testing::AssertionResult TypeAndReplaceAll(ProgramOnDocument& program, HWND main, HWND dialog, const std::wstring& find,
                                             const std::wstring& replace) {
  std::vector<HWND> fields = VisibleChildren(dialog, L"TUniMemo");
  if (fields.size() != 2u) return ::testing::AssertionFailure() << fields.size() << " fields instead of Find and Replace";
  if (!ClickAt(CentreOf(fields[0])) || !WaitForKeyboard(dialog, fields[0], kWait))
    return ::testing::AssertionFailure() << "the click into Find: " << KeyboardReport();
  if (!XdoAndWait(L"type --delay 30 '" + find + L"'")) return ::testing::AssertionFailure() << "typing";
  if (!ClickAt(CentreOf(fields[1])) || !WaitForKeyboard(dialog, fields[1], kWait))
    return ::testing::AssertionFailure() << "the click into Replace: " << KeyboardReport();
  if (!XdoAndWait(L"type --delay 30 '" + replace + L"'")) return ::testing::AssertionFailure() << "typing";
  // Each word in its own field, though the click on the second came while
  // the first word's last keys were still on their way.
  if (!PumpUntil([&] { return TextOf(fields[0]) == find && TextOf(fields[1]) == replace; }, kWait))
    return ::testing::AssertionFailure() << "find \"" << Utf8Of(TextOf(fields[0])) << "\", replace \""
                                         << Utf8Of(TextOf(fields[1])) << "\"; " << KeyboardReport();
  HWND all = VisibleChildWithText(dialog, L"TUniButton", L"Replace &All");
  if (!all || !PumpUntil([&] { return IsWindowEnabled(all) != FALSE; }, kWait) || !ClickAt(CentreOf(all)))
    return ::testing::AssertionFailure() << "Replace All is not there to click";
  HWND question = nullptr;
  if (!PumpUntil(
          [&] {
            std::vector<HWND> shown = VisibleWindowsOf(L"ExMsgForm.UnicodeClass", program.ProcessId());
            question = shown.empty() ? nullptr : shown.front();
            return question != nullptr;
          },
          kWait))
    return ::testing::AssertionFailure() << "the question before Replace All; showing: " << WindowsOf(program.ProcessId())
                                         << " Replace All enabled " << IsWindowEnabled(all);
  if (!GiveXFocus(question) || !XdoAndWait(L"key y")) return ::testing::AssertionFailure() << "yes to the question";
  // The message of the items changed, then the window is closed.
  HWND message = nullptr;
  if (!PumpUntil(
          [&] {
            message = WaitForOtherWindow(program.ProcessId(), dialog, 500);
            return message && message != main && message != question && IsWindowVisible(message);
          },
          kWait))
    return ::testing::AssertionFailure() << "the message after Replace All";
  if (!GiveXFocus(message) || !XdoAndWait(L"key Return") ||
      !PumpUntil([&] { return !IsWindow(message) || !IsWindowVisible(message); }, kWait))
    return ::testing::AssertionFailure() << "Return closes the message; " << KeyboardReport() << "\nthe program's log:\n"
                                         << program.Log();
  // The window is in front again. Under Wine without a window manager,
  // X's late notices of the focus the message gave up may hand the front
  // to Wine's desktop after the window came back: it is then brought back
  // (and the output says so), so that Escape reaches it.
  if (!PumpUntil([&] { return GetForegroundWindow() == dialog; }, kWait / 2))
    std::printf("after the message the window is not in front: %s\n", KeyboardReport().c_str());
  if (!SettleInFront(dialog)) return ::testing::AssertionFailure() << KeyboardReport();
  if (!XdoAndWait(L"key Escape") || !PumpUntil([&] { return !IsWindowVisible(dialog); }, kWait))
    return ::testing::AssertionFailure() << "Escape closes the window; " << KeyboardReport();
  return ::testing::AssertionSuccess();
}

// OK leaves the editor, which saves, and the program is closed.
::testing::AssertionResult SaveAndClose(ProgramOnDocument& program, HWND main) {
  HWND ok = VisibleChildWithText(main, L"TUniButton", L"&OK");
  if (!ok || !ClickAt(CentreOf(ok)) || !PumpUntil([&] { return !IsWindowVisible(main); }, kWait))
    return ::testing::AssertionFailure() << "OK hides the editor";
  if (!program.Close())
    return ::testing::AssertionFailure() << "the program did not end; showing: " << WindowsOf(program.ProcessId())
                                         << "\nits log:\n" << program.Log();
  return ::testing::AssertionSuccess();
}

TEST(TextCommandsProgram, FindAndReplaceChangesAWordInEveryPhraseAndNothingElse) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  SmithFile file;
  file.items = {
      {"folder", u"Letters", u"", u""},
      {"phrase", u"To Mr Smith", u"Smith|smi", u"Dear Mr Smith,\r\nthank you. Smith & Sons"},
      {"phrase", u"Weather", u"wt", u"Sunny"},
      {"phrase", u"Signature", u"sig", u"Kind regards, Anna Smith"},
      {"folder", u"Smith family", u"", u""},
      {"phrase", u"Address", u"adr", u"12 Smithfield Road"},
      {"phrase", u"Gr\u00FC\u00DFe", u"gr", u"Viele Gr\u00FC\u00DFe an Smith"},
  };
  SetClipboardText(u"");
  ProgramOnDocument program(file.Xml(), L"qym-find-replace.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  HWND tree = OpenEditorFromTray(main, program.ProcessId());
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";

  HWND dialog = OpenFindReplace(program, main, tree);
  ASSERT_NE(dialog, nullptr) << "Ctrl+H opens find and replace; " << KeyboardReport();
  EXPECT_EQ(TextOf(dialog).rfind(L"Find and replace in ", 0), 0u) << Utf8Of(TextOf(dialog));
  // Every text field searched: Description is, Autotext and Phrase Text
  // are ticked.
  ASSERT_TRUE(Tick(dialog, L"&Autotext"));
  ASSERT_TRUE(Tick(dialog, L"&Phrase Text"));
  ASSERT_TRUE(TypeAndReplaceAll(program, main, dialog, L"Smith", L"Jones"));
  ASSERT_TRUE(SaveAndClose(program, main));

  std::vector<TSavedItem> expected;
  for (const TSavedItem& item : file.items)
    expected.push_back({item.kind, Replaced(item.description, u"Smith", u"Jones"),
                        Replaced(item.autotext, u"Smith", u"Jones"), Replaced(item.text, u"Smith", u"Jones")});
  const std::vector<TSavedItem> saved = SavedItems(SavedPhraseDocument(program.File()));
  // The saved file holds the main file's folders and phrases in order.
  EXPECT_EQ(saved, expected) << "saved:\n" << Items(saved) << "expected:\n" << Items(expected);
}

// A user copied a blank somewhere before opening the window: "Find:"
// opens empty all the same (nothing was selected in the editor), so the
// word clicked into it and typed is the whole search, and Replace All
// changes that word alone.
TEST(TextCommandsProgram, FindOpensWithoutTheClipboardsTextAndReplacesOnlyTheTypedWord) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"7z")) GTEST_SKIP() << "reads the saved phrase file through 7-Zip (Debian package p7zip-full)";
  SmithFile file;
  file.items = {
      {"folder", u"Contacts", u"", u""},
      {"phrase", u"Home", u"hadr", u"12 Harbour Road, Springfield"},
  };
  ASSERT_TRUE(SetClipboardText(u" "));
  ProgramOnDocument program(file.Xml(), L"qym-find-field.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  HWND tree = OpenEditorFromTray(main, program.ProcessId());
  ASSERT_NE(tree, nullptr) << "the editor opens from the tray menu";

  HWND dialog = OpenFindReplace(program, main, tree);
  ASSERT_NE(dialog, nullptr) << "Ctrl+H opens find and replace; " << KeyboardReport();
  std::vector<HWND> fields = VisibleChildren(dialog, L"TUniMemo");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(TextOf(fields[0]), L"") << "\"Find:\" opened with text the user never saw";
  ASSERT_TRUE(Tick(dialog, L"&Phrase Text"));
  ASSERT_TRUE(TypeAndReplaceAll(program, main, dialog, L"Springfield", L"Shelbyville"));
  ASSERT_TRUE(SaveAndClose(program, main));

  const std::vector<TSavedItem> saved = SavedItems(SavedPhraseDocument(program.File()));
  const std::vector<TSavedItem> expected = {{"folder", u"Contacts", u"", u""},
                                            {"phrase", u"Home", u"hadr", u"12 Harbour Road, Shelbyville"}};
  EXPECT_EQ(saved, expected) << "saved:\n" << Items(saved);
}

}  // namespace
}  // namespace qym::test
