// A phrase written in the editor of the real program under Wine, with real
// X mouse and keyboard events: a new phrase gets its description, a text
// with umlauts, CJK characters and a check mark, a date macro from the
// add-macro menu, bold on its first word through the rich-text tool bar
// and an autotext. After the editor is left with OK, the autotext typed
// into notepad brings the text with the date, and typed into a rich edit
// the bold word comes out bold.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "base/text_convert.h"
#include "paste_harness.h"
#include "services/program_messages.h"

namespace qym::test {
namespace {

std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

constexpr DWORD kWait = 20000;
const std::wstring kWorld = L"Gr\u00FC\u00DFe, \u4E16\u754C \u2713";

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

// The number of menu windows that show.
int MenuWindowCount() {
  int count = 0;
  for (HWND w = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); w; w = FindWindowExW(nullptr, w, L"#32768", nullptr))
    if (IsWindowVisible(w)) ++count;
  return count;
}

TEST(PhraseFrameProgram, APhraseWrittenInTheEditorIsOutputWithItsDateAndItsBold) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  ProgramOnDocument program(PhraseFileXml({}), L"phrase-frame.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();

  // The tray menu's "Edit phrases...", its entry above "New phrase from
  // selected text" and "Exit" (Down takes the first entry, Up from there
  // the last).
  ASSERT_TRUE(XdoAndWait(L"mousemove 300 200"));
  ASSERT_TRUE(PostMessageW(main, WM_TrayIcon, 1, WM_RBUTTONUP));
  const HWND menuOwner = WaitForOtherWindow(program.ProcessId(), main);
  ASSERT_NE(menuOwner, nullptr) << "the tray menu";
  ASSERT_TRUE(WaitForXFocus(menuOwner, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Down Up Up Up Return"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(main) != FALSE && GetForegroundWindow() == main; }, kWait))
      << "the editor";

  // Ctrl+N in the tree on the main file (its first row): a new phrase in
  // the main file, its description field focused with the default
  // selected.
  HWND tree = OneVisibleChild(main, L"TDataStringTree");
  ASSERT_NE(tree, nullptr);
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  // The tree has the keyboard once the click on its row has arrived: the
  // click and Ctrl+N are given again while no phrase frame shows.
  HWND memo = nullptr;
  for (int attempt = 0; attempt < 3 && !memo; ++attempt) {
    ASSERT_TRUE(ClickAt({treeRect.left + 60, treeRect.top + 2 + 9}));
    ASSERT_TRUE(WaitForKeyboard(main, tree, kWait)) << KeyboardReport();
    ASSERT_TRUE(XdoAndWait(L"key ctrl+n"));
    PumpUntil([&] { return (memo = OneVisibleChild(main, L"TUniMemo")) != nullptr; }, 4000);
  }
  ASSERT_NE(memo, nullptr) << "the phrase frame's plain text";
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_GE(edits.size(), 2u);
  HWND description = edits[0], autotext = edits[1];
  ASSERT_TRUE(WaitForKeyboard(main, description, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 Greeting"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(description) == L"Greeting"; }, kWait)) << TextOf(description).size();

  // The text, typed into the plain-text field with real keys, a key every
  // 300 ms: the program's keyboard hook holds each key a moment, and
  // xdotool takes its mapping of a character outside the keymap back soon
  // after the key's release.
  ASSERT_TRUE(ClickAt(CentreOf(memo)));
  ASSERT_TRUE(WaitForKeyboard(main, memo, kWait)) << KeyboardReport();
  const auto clear = [&] { XdoAndWait(L"key ctrl+End shift+ctrl+Home BackSpace"); };
  clear();
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo).empty(); }, kWait)) << "the mirrored description goes";
  const std::wstring content = L"Gr\u00FC\u00DFe, \u4E16\u754C \u2713 ";
  ASSERT_TRUE(TypeWithRetries(content, clear, [&] { return TextOf(memo) == content; }, PumpUntil, 300))
      << WideStringToUTF8(U16(TextOf(memo)));

  // The date macro from the add-macro menu: its last submenu ("Input and
  // date") opens with its first entry, input, chosen; below it stand a
  // line and the date and time macro.
  HWND addMacro = nullptr;
  for (HWND button : VisibleChildren(main, L"TUniButton"))
    if (TextOf(button) == L"Add &Macro") addMacro = button;
  ASSERT_NE(addMacro, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(addMacro)));
  ASSERT_TRUE(WaitForSystemMenu()) << "the macro menu";
  ASSERT_TRUE(XdoAndWait(L"key Up Right"));
  ASSERT_TRUE(PumpUntil([] { return MenuWindowCount() == 2; }, kWait)) << "the submenu";
  ASSERT_TRUE(XdoAndWait(L"key Down Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo) == kWorld + L" {#datetime}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(memo)));

  // Converted to rich text from the content's context menu (its last
  // entries: "Convert to RTF", "Convert to HTML"); plain text loses
  // nothing, so nothing is asked.
  ASSERT_TRUE(ClickAt(CentreOf(memo), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the content menu";
  ASSERT_TRUE(XdoAndWait(L"key Up Up Return"));
  HWND rich = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (rich = OneVisibleChild(main, L"TUniRichEdit")) != nullptr; }, kWait))
      << "the rich-text view";
  ASSERT_TRUE(PumpUntil([&] { return TextOf(rich) == kWorld + L" {#datetime}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(rich)));

  // Bold on "Grüße": selected with the keys, then the tool bar's second
  // button (the buttons are 48 pixels wide at 96 dpi).
  ASSERT_TRUE(ClickAt(CentreOf(rich)));
  ASSERT_TRUE(WaitForKeyboard(main, rich, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right"));
  HWND bar = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (bar = OneVisibleChild(main, L"TUniToolBar")) != nullptr; }, kWait));
  RECT barRect{};
  GetWindowRect(bar, &barRect);
  const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
  ASSERT_TRUE(ClickAt({barRect.left + MulDiv(48 + 24, dpi, 96), (barRect.top + barRect.bottom) / 2}));

  // The autotext.
  ASSERT_TRUE(ClickAt(CentreOf(autotext)));
  ASSERT_TRUE(WaitForKeyboard(main, autotext, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 qgr"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(autotext) == L"qgr"; }, kWait));

  // OK leaves the editor, storing the frame and saving the file.
  HWND ok = nullptr;
  for (HWND button : VisibleChildren(main, L"TUniButton"))
    if (TextOf(button) == L"&OK") ok = button;
  ASSERT_NE(ok, nullptr);
  ASSERT_TRUE(ClickAt(CentreOf(ok)));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(main); }, kWait)) << "OK hides the editor";

  // Notepad takes the text, the macro expanded to today's date.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::wstring year = std::to_wstring(now.wYear);
  {
    Notepad notepad;
    ASSERT_TRUE(notepad.Ready());
    ASSERT_TRUE(notepad.Activate());
    ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qgr '"));
    EXPECT_TRUE(PumpUntil(
        [&] {
          const std::wstring text = notepad.Text();
          return text.rfind(kWorld + L" ", 0) == 0 && text.find(year) != std::wstring::npos &&
                 text.find(L"{#") == std::wstring::npos;
        },
        kWait))
        << notepad.Describe() << "\n" << program.Log();
  }
  // A rich edit takes the bold with it.
  PasteTarget target(true);
  ASSERT_TRUE(target.Ready());
  ASSERT_TRUE(target.Activate());
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qgr '"));
  ASSERT_TRUE(PumpUntil([&] { return target.Text().rfind(U16(kWorld), 0) == 0; }, kWait))
      << target.Describe() << "\n" << program.Log();
  EXPECT_EQ(target.Effects(0, 5) & CFE_BOLD, CFE_BOLD) << "\"Gr\u00FC\u00DFe\" is bold";
  EXPECT_EQ(target.Effects(7, 9) & CFE_BOLD, 0) << "the CJK word is not";
  EXPECT_NE(target.Text().find(U16(year)), std::u16string::npos) << target.Describe();
}

}  // namespace
}  // namespace qym::test
