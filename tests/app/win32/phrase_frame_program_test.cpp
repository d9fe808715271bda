// A phrase written in the editor of the real program under Wine, with real
// X mouse and keyboard events: a new phrase gets its description, a text
// with umlauts, CJK characters and a check mark, a date macro from the
// add-macro menu, bold on its first word through the rich-text tool bar
// and an autotext. After the editor is left with OK, the autotext typed
// into notepad brings the text with the date, and typed into a rich edit
// the bold word comes out bold; so does a word made bold in the HTML
// view of an HTML phrase. A date macro with a shift and a format of
// its own, and an input macro, composed in their insertion dialogs, come
// out as tomorrow's date and the answer to the question; the date macro,
// opened again in its dialog, shows what it holds.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "base/text_convert.h"
#include "paste_harness.h"
#include "services/program_messages.h"
#include "support/win32/editor_driver.h"
#include "support/win32/peer_program.h"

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

// The editor opened from the tray menu, a new phrase made in the main
// file with Ctrl+N and its description typed.
struct TNewPhrase {
  HWND main = nullptr, tree = nullptr, memo = nullptr, description = nullptr, autotext = nullptr;
};
void NewPhraseInEditor(ProgramOnDocument& program, const wchar_t* descriptionText, TNewPhrase& phrase) {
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
  HWND description = edits[0];
  phrase = {main, tree, memo, description, edits[1]};
  ASSERT_TRUE(WaitForKeyboard(main, description, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 " + std::wstring(descriptionText)));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(description) == descriptionText; }, kWait)) << TextOf(description).size();

}

// OK leaves the editor, storing the frame and saving the file.
bool LeaveEditorWithOk(HWND main) {
  HWND ok = nullptr;
  for (HWND button : VisibleChildren(main, L"TUniButton"))
    if (TextOf(button) == L"&OK") ok = button;
  return ok && ClickAt(CentreOf(ok)) && PumpUntil([&] { return !IsWindowVisible(main); }, kWait);
}

// The add-macro button of the phrase frame.
HWND AddMacroButton(HWND main) {
  for (HWND button : VisibleChildren(main, L"TUniButton"))
    if (TextOf(button) == L"Add &Macro") return button;
  return nullptr;
}

// The add-macro menu opened by a click, its last submenu ("Input and
// date") open with its first entry, input, chosen; below it stand a line
// and the date and time macro.
bool OpenInputAndDateMenu(HWND addMacro) {
  return ClickAt(CentreOf(addMacro)) && WaitForSystemMenu() && XdoAndWait(L"key Up Right") &&
         PumpUntil([] { return MenuWindowCount() == 2; }, kWait);
}

// The insertion dialog the program shows, once it has the keyboard.
HWND WaitForMacroDialog(ProgramOnDocument& program) {
  HWND dialog = nullptr;
  PumpUntil(
      [&] {
        const std::vector<HWND> shown = VisibleWindowsOf(L"TMacroInsertDialog.UnicodeClass", program.ProcessId());
        dialog = shown.empty() ? nullptr : shown.front();
        return dialog && GetForegroundWindow() == dialog;
      },
      kWait);
  return dialog;
}

TEST(PhraseFrameProgram, APhraseWrittenInTheEditorIsOutputWithItsDateAndItsBold) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  ProgramOnDocument program(PhraseFileXml({}), L"phrase-frame.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  TNewPhrase phrase;
  NewPhraseInEditor(program, L"Greeting", phrase);
  if (HasFatalFailure()) return;
  HWND main = phrase.main, memo = phrase.memo, autotext = phrase.autotext;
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
  // line and the date and time macro, whose dialog Enter takes as it
  // stands.
  HWND addMacro = AddMacroButton(main);
  ASSERT_NE(addMacro, nullptr);
  ASSERT_TRUE(OpenInputAndDateMenu(addMacro));
  ASSERT_TRUE(XdoAndWait(L"key Down Return"));
  ASSERT_NE(WaitForMacroDialog(program), nullptr) << "the date dialog";
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo) == kWorld + L" {#datetime -f c}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(memo)));

  // Converted to rich text from the content's context menu (its last
  // entries: "Convert to RTF", "Convert to HTML"); plain text loses
  // nothing, so nothing is asked.
  ASSERT_TRUE(ClickAt(CentreOf(memo), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the content menu";
  // The menu takes its keys through the window in front, once X's focus is
  // on it: a click leaves X's focus on no window without a window manager.
  ASSERT_TRUE(WaitForXFocus(main, kWait)) << "the content menu open; " << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Up Up Return"));
  HWND rich = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (rich = OneVisibleChild(main, L"TUniRichEdit")) != nullptr; }, kWait))
      << "the rich-text view; " << KeyboardReport();
  ASSERT_TRUE(PumpUntil([&] { return TextOf(rich) == kWorld + L" {#datetime -f c}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(rich)));

  // Bold on "Grüße": selected with the keys, then the tool bar's second
  // button, the bold "B" (the buttons are 24 pixels wide at 96 dpi).
  ASSERT_TRUE(ClickAt(CentreOf(rich)));
  ASSERT_TRUE(WaitForKeyboard(main, rich, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right"));
  HWND bar = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (bar = OneVisibleChild(main, L"TUniToolBar")) != nullptr; }, kWait));
  RECT barRect{};
  GetWindowRect(bar, &barRect);
  const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
  ASSERT_TRUE(ClickAt({barRect.left + MulDiv(24 + 12, dpi, 96), (barRect.top + barRect.bottom) / 2}));

  // With the formatted text's caret inside the date macro, the add-macro
  // menu's last entry opens its dialog with its fields; what OK gives
  // takes the macro's place.
  ASSERT_TRUE(ClickAt(CentreOf(rich)));
  ASSERT_TRUE(WaitForKeyboard(main, rich, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+End Left Left Left"));
  ASSERT_TRUE(ClickAt(CentreOf(addMacro)));
  ASSERT_TRUE(WaitForSystemMenu()) << "the macro menu";
  ASSERT_TRUE(XdoAndWait(L"key Up Return"));
  HWND dateDialog = WaitForMacroDialog(program);
  ASSERT_NE(dateDialog, nullptr) << "the date dialog of the macro at the formatted text's caret";
  HWND format = nullptr;
  for (HWND edit : VisibleChildren(dateDialog, L"TUniEdit"))
    if (GetParent(edit) == dateDialog) format = edit;
  ASSERT_NE(format, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f c"; }, kWait)) << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(ClickAt(CentreOf(format)));
  ASSERT_TRUE(WaitForKeyboard(dateDialog, format, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key End BackSpace"));
  ASSERT_TRUE(XdoAndWait(L"type --delay 60 yyyy"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f yyyy"; }, kWait)) << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(rich) == kWorld + L" {#datetime -f yyyy}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(rich)));

  // The autotext.
  ASSERT_TRUE(ClickAt(CentreOf(autotext)));
  ASSERT_TRUE(WaitForKeyboard(main, autotext, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 qgr"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(autotext) == L"qgr"; }, kWait));

  // OK leaves the editor, storing the frame and saving the file.
  ASSERT_TRUE(LeaveEditorWithOk(main));

  // Notepad takes the text, the macro expanded to today's date.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const std::wstring year = std::to_wstring(now.wYear);
  {
    Notepad notepad;
    ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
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

// An HTML phrase: plain text converted to HTML in the content's menu,
// "Hello" made bold in the HTML view with its tool bar's bold button; a
// rich edit takes the phrase with the bold, and the phrase file keeps the
// HTML.
TEST(PhraseFrameProgram, AnHtmlPhraseMadeBoldInTheFrameIsPastedWithItsBold) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  ProgramOnDocument program(PhraseFileXml({}), L"html-frame.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  TNewPhrase phrase;
  NewPhraseInEditor(program, L"Web", phrase);
  if (HasFatalFailure()) return;
  HWND main = phrase.main, memo = phrase.memo;
  ASSERT_TRUE(ClickAt(CentreOf(memo)));
  ASSERT_TRUE(WaitForKeyboard(main, memo, kWait)) << KeyboardReport();
  const auto clear = [&] { XdoAndWait(L"key ctrl+End shift+ctrl+Home BackSpace"); };
  clear();
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo).empty(); }, kWait)) << "the mirrored description goes";
  const std::wstring content = L"Hello world";
  ASSERT_TRUE(TypeWithRetries(content, clear, [&] { return TextOf(memo) == content; }, PumpUntil, 100))
      << WideStringToUTF8(U16(TextOf(memo)));

  // "Convert to HTML", the content menu's last entry: plain text loses
  // nothing, so nothing is asked.
  ASSERT_TRUE(ClickAt(CentreOf(memo), 3));
  ASSERT_TRUE(WaitForSystemMenu()) << "the content menu";
  ASSERT_TRUE(WaitForXFocus(main, kWait)) << "the content menu open; " << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Up Return"));
  HWND view = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (view = OneVisibleChild(main, L"TUniRichEdit")) != nullptr; }, kWait))
      << "the HTML view; " << KeyboardReport();
  ASSERT_TRUE(PumpUntil([&] { return TextOf(view) == content; }, kWait)) << WideStringToUTF8(U16(TextOf(view)));

  // "Hello" selected with the keys, then the tool bar's second button,
  // the bold "B".
  ASSERT_TRUE(ClickAt(CentreOf(view)));
  ASSERT_TRUE(WaitForKeyboard(main, view, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right"));
  HWND bar = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (bar = OneVisibleChild(main, L"TUniToolBar")) != nullptr; }, kWait));
  RECT barRect{};
  GetWindowRect(bar, &barRect);
  const int dpi = GetDeviceCaps(GetDC(nullptr), LOGPIXELSY);
  ASSERT_TRUE(ClickAt({barRect.left + MulDiv(24 + 12, dpi, 96), (barRect.top + barRect.bottom) / 2}));

  ASSERT_TRUE(ClickAt(CentreOf(phrase.autotext)));
  ASSERT_TRUE(WaitForKeyboard(main, phrase.autotext, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 qhb"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(phrase.autotext) == L"qhb"; }, kWait));
  ASSERT_TRUE(LeaveEditorWithOk(main));

  PasteTarget target(true);
  ASSERT_TRUE(target.Ready());
  ASSERT_TRUE(target.Activate());
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qhb '"));
  ASSERT_TRUE(PumpUntil([&] { return target.Text().rfind(u"Hello world", 0) == 0; }, kWait))
      << target.Describe() << "\n" << program.Log();
  EXPECT_EQ(target.Effects(0, 5) & CFE_BOLD, CFE_BOLD) << "\"Hello\" is bold";
  EXPECT_EQ(target.Effects(6, 11) & CFE_BOLD, 0) << "\"world\" is not";
}

TEST(PhraseFrameProgram, DateAndInputMacrosComposedInTheirDialogsAreOutput) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  ProgramOnDocument program(PhraseFileXml({}), L"macro-dialogs.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  TNewPhrase phrase;
  NewPhraseInEditor(program, L"Tomorrow", phrase);
  if (HasFatalFailure()) return;
  HWND main = phrase.main, memo = phrase.memo;
  ASSERT_TRUE(ClickAt(CentreOf(memo)));
  ASSERT_TRUE(WaitForKeyboard(main, memo, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+End shift+ctrl+Home BackSpace"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo).empty(); }, kWait)) << "the mirrored description goes";
  HWND addMacro = AddMacroButton(main);
  ASSERT_NE(addMacro, nullptr);

  // The date and time dialog: a shift of one day in its spin edit (Days
  // is its unit), then the preset in the format replaced by a format of
  // our own.
  ASSERT_TRUE(OpenInputAndDateMenu(addMacro));
  ASSERT_TRUE(XdoAndWait(L"key Down Return"));
  HWND dialog = WaitForMacroDialog(program);
  ASSERT_NE(dialog, nullptr) << "the date dialog";
  HWND spin = nullptr, format = nullptr;
  for (HWND edit : VisibleChildren(dialog, L"TUniEdit")) (GetParent(edit) == dialog ? format : spin) = edit;
  ASSERT_NE(spin, nullptr);
  ASSERT_NE(format, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f c"; }, kWait)) << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(ClickAt(CentreOf(spin)));
  ASSERT_TRUE(WaitForKeyboard(dialog, spin, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key End shift+Home"));
  ASSERT_TRUE(XdoAndWait(L"type --delay 60 1"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f c -s 1D"; }, kWait)) << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(ClickAt(CentreOf(format)));
  ASSERT_TRUE(WaitForKeyboard(dialog, format, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key Home Right Right Right shift+Right"));
  ASSERT_TRUE(XdoAndWait(L"type --delay 60 yyyy.mm.dd"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f yyyy.mm.dd -s 1D"; }, kWait))
      << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo) == L"{#datetime -f yyyy.mm.dd -s 1D}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(memo)));

  // The input dialog, the first entry of the same submenu: its header
  // field has the keyboard.
  ASSERT_TRUE(OpenInputAndDateMenu(addMacro));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  dialog = WaitForMacroDialog(program);
  ASSERT_NE(dialog, nullptr) << "the input dialog";
  const std::vector<HWND> fields = VisibleChildren(dialog, L"TUniEdit");
  ASSERT_EQ(fields.size(), 2u);
  ASSERT_TRUE(WaitForKeyboard(dialog, fields[0], kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 60 'Who signs'"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(fields[0]) == L"Who signs"; }, kWait));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(memo) == L"{#datetime -f yyyy.mm.dd -s 1D}{#input Who signs}"; }, kWait))
      << WideStringToUTF8(U16(TextOf(memo)));

  // With the caret inside the date macro, the menu's last entry opens
  // its dialog with its fields; OK puts it back in its place.
  ASSERT_TRUE(ClickAt(CentreOf(memo)));
  ASSERT_TRUE(WaitForKeyboard(main, memo, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"key ctrl+Home Right Right Right Right"));
  ASSERT_TRUE(ClickAt(CentreOf(addMacro)));
  ASSERT_TRUE(WaitForSystemMenu()) << "the macro menu";
  ASSERT_TRUE(XdoAndWait(L"key Up Return"));
  dialog = WaitForMacroDialog(program);
  ASSERT_NE(dialog, nullptr) << "the date dialog again";
  for (HWND edit : VisibleChildren(dialog, L"TUniEdit"))
    if (GetParent(edit) == dialog) format = edit;
  EXPECT_TRUE(PumpUntil([&] { return TextOf(format) == L"-f yyyy.mm.dd -s 1D"; }, kWait))
      << WideStringToUTF8(U16(TextOf(format)));
  ASSERT_TRUE(XdoAndWait(L"key Return"));
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }, kWait));
  EXPECT_EQ(TextOf(memo), L"{#datetime -f yyyy.mm.dd -s 1D}{#input Who signs}");

  ASSERT_TRUE(ClickAt(CentreOf(phrase.autotext)));
  ASSERT_TRUE(WaitForKeyboard(main, phrase.autotext, kWait)) << KeyboardReport();
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 qtm"));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(phrase.autotext) == L"qtm"; }, kWait));
  ASSERT_TRUE(LeaveEditorWithOk(main)) << "OK hides the editor";

  // Typed in notepad: the input window asks the question; tomorrow's date
  // in the format and the answer come out.
  FILETIME file{};
  SYSTEMTIME now{};
  GetLocalTime(&now);
  SystemTimeToFileTime(&now, &file);
  ULARGE_INTEGER t{};
  t.LowPart = file.dwLowDateTime;
  t.HighPart = file.dwHighDateTime;
  t.QuadPart += 24ull * 3600 * 10000000;
  file.dwLowDateTime = t.LowPart;
  file.dwHighDateTime = t.HighPart;
  SYSTEMTIME tomorrow{};
  FileTimeToSystemTime(&file, &tomorrow);
  wchar_t expected[16] = {};
  swprintf(expected, 16, L"%04u.%02u.%02u", tomorrow.wYear, tomorrow.wMonth, tomorrow.wDay);
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qtm '"));
  HWND input = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        const std::vector<HWND> shown = VisibleWindowsOf(L"TInputForm.UnicodeClass", program.ProcessId());
        input = shown.empty() ? nullptr : shown.front();
        return input && GetForegroundWindow() == input;
      },
      kWait))
      << "the input window\n" << program.Log();
  EXPECT_EQ(TextOf(input), L"Who signs");
  ASSERT_TRUE(XdoAndWait(L"key B o b ctrl+Return"));
  EXPECT_TRUE(PumpUntil([&] { return notepad.Text().find(std::wstring(expected) + L"Bob") != std::wstring::npos; }, kWait))
      << notepad.Describe() << "\n" << program.Log();
}

}  // namespace
}  // namespace qym::test

namespace qym::test {
namespace {

// With "-dragdrop" a text dragged from another program onto the phrase's
// plain text goes in at the character under the drop point.
TEST(PhraseFrameProgram, ATextDroppedOntoThePlainTextGoesInThere) {
  if (!CanDriveX()) GTEST_SKIP() << "needs Wine, xdotool and sh";
  ProgramOnDocument program(PhraseFileXml({}), L"memo-drop.xml", L"-dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  TNewPhrase phrase;
  NewPhraseInEditor(program, L"dropped", phrase);
  if (HasFatalFailure()) return;
  // The other program stands over the tree, clear of the plain text.
  RECT tree{};
  GetWindowRect(phrase.tree, &tree);
  TPeer peer(L"source", RECT{tree.left, tree.top + 40, tree.left + 220, tree.top + 200}, L"words from outside");
  ASSERT_TRUE(peer.Window()) << "the peer program did not come up";
  RECT memo{};
  GetWindowRect(phrase.memo, &memo);
  ASSERT_TRUE(XDrag(peer.Centre(), POINT{memo.left + 30, memo.top + 12}));
  // The new phrase's text mirrored its description; the drop goes in at
  // the character under the drop point, inside it.
  const std::wstring dropped = L"words from outside";
  auto withoutDropped = [&] {
    std::wstring text = TextOf(phrase.memo);
    const size_t at = text.find(dropped);
    if (at == std::wstring::npos || at == 0 || at + dropped.size() == text.size()) return std::wstring();
    return text.erase(at, dropped.size());
  };
  EXPECT_TRUE(PumpUntil([&] { return withoutDropped() == L"dropped"; }, kWait))
      << "the plain text holds: " << Utf8Of(TextOf(phrase.memo));
}

// The tree's rows: the main file, its two automatic lists (the last used
// phrases and the clipboard history), then its phrases.
constexpr int kFirstPhraseRow = 3;

// Without "-dragdrop" too: a phrase dragged from the tree onto the plain
// text of the phrase shown goes in as a reference to it. Pressing the mouse
// on the dragged phrase does not show it: the frame keeps the phrase being
// edited. The dragged phrase had no autotext and gets one ("##", its first
// six characters without blanks, "_", a number); typed, the edited phrase
// brings both texts.
TEST(PhraseFrameProgram, APhraseDraggedFromTheTreeOntoThePlainTextGoesInAsAReference) {
  if (!CanDriveX()) GTEST_SKIP() << "needs Wine, xdotool and sh";
  const std::string noAutotext = "<phrase><description>" + Base64Utf8(u"Sign off") + "</description>\r\n<text>" +
                                 Base64Utf8(u" kind regards") + "</text>\r\n</phrase>\r\n";
  ProgramOnDocument program(PhraseFileXml({{u"qgreet", u"Hello"}}, noAutotext), L"memo-reference.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  HWND tree = program.OpenEditor();
  ASSERT_NE(tree, nullptr) << program.Describe() << "\n" << program.Log();
  ASSERT_TRUE(ClickAt(TreeRowPoint(tree, kFirstPhraseRow)));
  HWND memo = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (memo = OneVisibleChild(main, L"TUniMemo")) && TextOf(memo) == L"Hello"; },
                        kWait))
      << "the first phrase's frame; the plain text: " << (memo ? Utf8Of(TextOf(memo)) : std::string("none"))
      << "; the first field: " << Utf8Of(FrameEdits(main, tree).empty() ? L"" : TextOf(FrameEdits(main, tree)[0]))
      << "; " << KeyboardReport() << "\n" << program.Log();
  RECT m{};
  GetWindowRect(memo, &m);
  // Dropped right of the text's end on its line.
  ASSERT_TRUE(XDrag(TreeRowPoint(tree, kFirstPhraseRow + 1), POINT{m.right - 30, m.top + 10}));
  const std::wstring start = L"Hello{#insert ##Signo_";
  std::wstring text;
  ASSERT_TRUE(PumpUntil(
      [&] {
        text = TextOf(memo);
        return text.rfind(start, 0) == 0 && text.back() == L'}';
      },
      kWait))
      << "the plain text holds: " << Utf8Of(text) << "\n" << program.Log();
  const std::wstring number = text.substr(start.size(), text.size() - start.size() - 1);
  ASSERT_FALSE(number.empty());
  const int value = std::stoi(number);
  EXPECT_GE(value, 10);
  EXPECT_LE(value, 100008);
  EXPECT_EQ(std::to_wstring(value), number);
  // The frame still shows the first phrase, whose node is selected again.
  std::vector<HWND> edits = FrameEdits(main, tree);
  ASSERT_FALSE(edits.empty());
  EXPECT_EQ(TextOf(edits[0]), L"qgreet");
  ASSERT_TRUE(LeaveEditorWithOk(main));

  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(notepad.Activate());
  ASSERT_TRUE(XdoAndWait(L"type --delay 40 'qgreet '"));
  EXPECT_TRUE(PumpUntil([&] { return notepad.Text().rfind(L"Hello kind regards", 0) == 0; }, kWait))
      << notepad.Describe() << "\n" << program.Log();
}

// With "-dragdrop" a text dragged from another program onto a formatted
// phrase's rich view goes in at the character under the drop point.
TEST(PhraseFrameProgram, ATextDroppedOntoTheFormattedTextGoesInThere) {
  if (!CanDriveX()) GTEST_SKIP() << "needs Wine, xdotool and sh";
  const std::u16string rtf = u"{\\rtf1\\ansi {\\b Bold} words}";
  ProgramOnDocument program(PhraseFileXml({{u"qrich", u"Bold words", rtf}}), L"rich-drop.xml", L"-dragdrop");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  HWND tree = program.OpenEditor();
  ASSERT_NE(tree, nullptr) << program.Describe() << "\n" << program.Log();
  ASSERT_TRUE(ClickAt(TreeRowPoint(tree, kFirstPhraseRow)));
  HWND rich = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (rich = OneVisibleChild(main, L"TUniRichEdit")) != nullptr; }, kWait))
      << "the rich view; " << KeyboardReport();
  ASSERT_TRUE(PumpUntil([&] { return TextOf(rich).rfind(L"Bold words", 0) == 0; }, kWait)) << Utf8Of(TextOf(rich));
  // The other program stands over the tree, clear of the view.
  RECT treeRect{};
  GetWindowRect(tree, &treeRect);
  TPeer peer(L"source", RECT{treeRect.left, treeRect.top + 60, treeRect.left + 220, treeRect.top + 220}, L"dropped ");
  ASSERT_TRUE(peer.Window()) << "the peer program did not come up";
  // Onto the first line, a few characters in: inside the text.
  RECT r{};
  GetWindowRect(rich, &r);
  ASSERT_TRUE(XDrag(peer.Centre(), POINT{r.left + 30, r.top + 8}));
  auto withoutDropped = [&] {
    std::wstring text = TextOf(rich);
    const size_t at = text.find(L"dropped ");
    if (at == std::wstring::npos || at == 0) return std::wstring();
    return text.erase(at, 8);
  };
  EXPECT_TRUE(PumpUntil([&] { return withoutDropped().rfind(L"Bold words", 0) == 0; }, kWait))
      << "the rich view holds: " << Utf8Of(TextOf(rich)) << "\n" << program.Log();
}

}  // namespace
}  // namespace qym::test
