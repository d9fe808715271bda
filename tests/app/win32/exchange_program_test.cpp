// Imports and exports of the real program under Wine, driven with real X
// mouse and keyboard events.
//
// Three AutoHotkey scripts of the kind users share come in: the one in the
// documents folder through the import wizard, which finds it; one in UTF-8
// without a byte order mark through File, Import, "Import from
// AutoHotkey"; one in UTF-16 through the wizard's browse button. After the
// editor is left with OK, every hotstring's abbreviation typed into
// notepad brings its text (comments, escapes, continuation sections and
// non-ASCII text as the script language reads them), and what the scripts
// comment out or run as commands stays unexpanded.
//
// A second start with "-import=C:\qym\other.qyb" brings that file's
// phrases into the running program's main phrase file; after a restart on
// the program's own settings the main file is still the first one, and it
// holds them.
//
// A GhostTyper file of 200,000 nested loops and one of 106 MB, handed over
// by a second start, are refused within 5 s each, and what the user types
// in notepad then expands.
//
// A second start with "-embfile=C:\qym\greeting.txt" asks for the new
// phrase's description, proposing the file's name; the autotext typed
// there brings the file's text, and the phrase is in the saved main file.
//
// A folder of phrases with quotes, commas, semicolons, line breaks and
// non-ASCII text goes out through File, Export as CSV and as HTML: Python's
// csv module and LibreOffice read the CSV back field for field, and
// headless Chromium shows every phrase of the HTML page (LongExchangeProgram:
// both start cold, which takes minutes on a busy machine).
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "services/program_messages.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;
// LibreOffice and Chromium start cold, in profiles of their own: on a busy
// machine that takes minutes.
constexpr DWORD kReaderWait = 240000;

bool CanDriveX() { return UnderWine() && HasUnixTool(L"xdotool") && HasUnixTool(L"sh"); }

std::string U8(const std::wstring& s) { return Utf8Of(s); }

bool ClickAt(POINT p) {
  return XdoAndWait(L"mousemove " + std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" click 1");
}

std::wstring Plain(std::wstring text) {
  std::erase(text, L'&');
  return text;
}

// A visible window below `parent` of a class of the window layer whose
// caption (without mnemonics) is `text`; none after the wait.
HWND WaitForChild(HWND parent, const std::wstring& prefix, const std::wstring& text) {
  HWND found = nullptr;
  PumpUntil(
      [&] {
        for (HWND child : VisibleChildren(parent, prefix))
          if (Plain(TextOf(child)) == Plain(text)) found = child;
        return found != nullptr;
      },
      kWait);
  return found;
}

// The wizard's control of `prefix` showing `text` on the row of the
// AutoHotkey source (beside its label): the GhostTyper and Direct Access
// rows below it have controls of the same kind.
HWND OnAutoHotkeyRow(HWND wizard, const std::wstring& prefix, const std::wstring& text) {
  HWND label = WaitForChild(wizard, L"TUniLabel", L"&AutoHotkey");
  if (!label) return nullptr;
  RECT row{};
  GetWindowRect(label, &row);
  for (HWND child : VisibleChildren(wizard, prefix)) {
    const POINT centre = CentreOf(child);
    if (Plain(TextOf(child)) == Plain(text) && centre.y >= row.top - 4 && centre.y <= row.bottom + 4) return child;
  }
  return nullptr;
}

// Opens the editor from the tray menu: its editor entry stands above "New
// phrase from selected text" and "Exit" at the bottom.
bool OpenEditor(ProgramOnDocument& program) {
  HWND main = program.MainWindow();
  if (!XdoAndWait(L"mousemove 300 200") || !PostMessageW(main, WM_TrayIcon, 1, WM_RBUTTONUP)) return false;
  if (!WaitForOtherWindow(program.ProcessId(), main)) return false;
  if (!XdoAndWait(L"key Down Up Up Up Return")) return false;
  return PumpUntil([&] { return IsWindowVisible(main) && GetForegroundWindow() == main; }, kWait);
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

// An entry of a submenu of the File menu, reached by their mnemonics
// through F10 (Alt with a letter goes to the frame's mnemonics first);
// each menu is waited for before the next key.
bool FileMenu(HWND main, wchar_t submenu, wchar_t entry) {
  if (!GiveXFocus(main) || !XdoAndWait(L"key F10 f") || !WaitForMenus(1)) return false;
  if (!XdoAndWait(std::wstring(L"key ") + submenu) || !WaitForMenus(2)) return false;
  return XdoAndWait(std::wstring(L"key ") + entry);
}

std::wstring DocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// The wizard's window, shown; none after the wait.
HWND WaitForWizard(DWORD process) {
  HWND wizard = nullptr;
  PumpUntil(
      [&] {
        const std::vector<HWND> shown = VisibleWindowsOf(L"TImportWizard.UnicodeClass", process);
        wizard = shown.empty() ? nullptr : shown.front();
        return wizard != nullptr;
      },
      kWait);
  return wizard;
}

// Next (or Finish) clicked once its page is `shown` (a caption on it).
bool ClickNext(HWND wizard, const std::wstring& next) {
  HWND button = WaitForChild(wizard, L"TUniButton", next);
  return button && PumpUntil([&] { return IsWindowEnabled(button) != FALSE; }, kWait) && ClickAt(CentreOf(button));
}

// The wizard's pages through to the end, the sources page as `onSources`
// leaves it.
::testing::AssertionResult RunWizard(DWORD process, HWND main, const std::function<bool(HWND)>& onSources) {
  HWND wizard = WaitForWizard(process);
  if (!wizard) return ::testing::AssertionFailure() << "the wizard shows";
  if (!ClickNext(wizard, L"&Next >")) return ::testing::AssertionFailure() << "Next on the welcome page";
  if (!WaitForChild(wizard, L"TUniLabel", L"&AutoHotkey")) return ::testing::AssertionFailure() << "the sources page";
  if (!onSources(wizard)) return ::testing::AssertionFailure() << "the sources page's work";
  if (!ClickNext(wizard, L"&Next >")) return ::testing::AssertionFailure() << "Next on the sources page";
  if (!WaitForChild(wizard, L"TUniCheckBox", L"O&ptimize imported data (recommended)"))
    return ::testing::AssertionFailure() << "the options page";
  if (!ClickNext(wizard, L"&Next >")) return ::testing::AssertionFailure() << "Next on the options page";
  if (!WaitForChild(wizard, L"TUniLabel", L"Import finished")) return ::testing::AssertionFailure() << "the finish page";
  if (!ClickNext(wizard, L"&Finish")) return ::testing::AssertionFailure() << "Finish";
  if (!PumpUntil([&] { return !IsWindowVisible(wizard); }, kWait)) return ::testing::AssertionFailure() << "it closes";
  if (!PumpUntil([&] { return IsWindowEnabled(main) && GetForegroundWindow() == main; }, kWait))
    return ::testing::AssertionFailure() << "the editor takes the keyboard again";
  return ::testing::AssertionSuccess();
}

bool LeaveEditorWithOk(HWND main) {
  HWND ok = WaitForChild(main, L"TUniButton", L"&OK");
  return ok && ClickAt(CentreOf(ok)) && PumpUntil([&] { return !IsWindowVisible(main); }, kWait);
}

std::string Utf16File(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char((c >> 8) & 0xFF);
  }
  return bytes;
}

// The script in the documents folder, as AutoHotkey keeps it: UTF-8 with
// its byte order mark.
const std::wstring kDocumentsScript =
    L"; autohotkey.ahk \u2014 my everyday hotstrings\r\n"
    L"#NoEnv\r\n"
    L"#SingleInstance Force\r\n"
    L"SendMode Input\r\n"
    L"\r\n"
    L"::btw::by the way\r\n"
    L"::omw::on my way ; the easy one\r\n"
    L":*:qqm@::someone@example.com\r\n"
    L":?:teh::the\r\n"
    L"::sig::\r\n"
    L"(\r\n"
    L"Best regards,\r\n"
    L"J\u00FCrgen M\u00FCller\r\n"
    L")\r\n"
    L"\r\n"
    L"^!n::Run notepad   ; a hotkey, not a hotstring\r\n";

// Shared on a forum, saved as UTF-8 without a byte order mark.
const std::wstring kForumScript =
    L"; European phrases\r\n"
    L"::cafe::caf\u00E9 cr\u00E8me, s'il vous pla\u00EEt\r\n"
    L"::gruss::Mit freundlichen Gr\u00FC\u00DFen\r\n"
    L"::smile::;-)\r\n"
    L":C:NYC::New York City\r\n"
    L"::tokyo::\u6771\u4EAC ; the capital\r\n";

// Saved as UTF-16: sections with options, escapes, raw text, keys, a
// comment block and a command.
const std::wstring kSectionsScript =
    L"/*\r\n"
    L"::old::never imported\r\n"
    L"*/\r\n"
    L"::addr::\r\n"
    L"(LTrim\r\n"
    L"    Musterstra\u00DFe 1\r\n"
    L"    12345 Berlin\r\n"
    L")\r\n"
    L"::nl::first line`nsecond line\r\n"
    L":R:raw::{Enter} stays, 100`% raw\r\n"
    L"::keys::Hi{!} See you{Enter}Bye\r\n"
    L":X:runit::Run notepad\r\n";

// The program's message box or question form that shows now; none when
// none does.
HWND ShownBox(DWORD process) {
  for (const wchar_t* kind : {L"#32770", L"ExMsgForm.UnicodeClass"}) {
    const std::vector<HWND> shown = VisibleWindowsOf(kind, process);
    if (!shown.empty()) return shown.front();
  }
  return nullptr;
}

// The text of the program's message box (or question form) once it shows,
// after which it is answered with `button` (IDOK, IDYES, IDNO); empty when
// none came.
std::wstring AnswerBox(DWORD process, int button) {
  HWND box = nullptr;
  PumpUntil([&] { return (box = ShownBox(process)) != nullptr; }, kWait);
  if (!box) return {};
  std::wstring text;
  if (VisibleChildren(box, L"TUniLabel").empty()) {
    for (HWND child = FindWindowExW(box, nullptr, L"Static", nullptr); child && text.empty();
         child = FindWindowExW(box, child, L"Static", nullptr))
      text = TextOf(child);
    PostMessageW(box, WM_COMMAND, button, 0);
  } else {
    for (HWND label : VisibleChildren(box, L"TUniLabel")) text += TextOf(label);
    const wchar_t* caption = button == IDYES ? L"&Yes" : button == IDNO ? L"&No" : L"&OK";
    for (HWND child : VisibleChildren(box, L"TUniButton"))
      if (TextOf(child) == caption) PostMessageW(child, BM_CLICK, 0, 0);
  }
  PumpUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, kWait);
  return text;
}

struct Expansion {
  const wchar_t* typed;
  std::wstring shown;  // how notepad's text ends afterwards
};

TEST(ExchangeProgram, ScriptsImportedThroughTheWizardAndTheImportMenuExpandInNotepad) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  const std::wstring documentsScript = DocumentsFolder() + L"\\autohotkey.ahk";
  const std::wstring folder = TempFileName(L"qym-scripts-" + std::to_wstring(GetCurrentProcessId()) + L"\\");
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(documentsScript, "\xEF\xBB\xBF" + U8(kDocumentsScript)));
  ASSERT_TRUE(WriteFileBytes(folder + L"forum.ahk", U8(kForumScript)));
  ASSERT_TRUE(WriteFileBytes(folder + L"sections.ahk", Utf16File(kSectionsScript)));
  struct Cleanup {
    std::wstring files[3];
    ~Cleanup() {
      for (const std::wstring& f : files) DeleteFileW(f.c_str());
    }
  } cleanup{{documentsScript, folder + L"forum.ahk", folder + L"sections.ahk"}};

  ProgramOnDocument program(PhraseFileXml({}), L"exchange-scripts.xml");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  const DWORD process = program.ProcessId();
  ASSERT_TRUE(OpenEditor(program)) << "the editor";

  // The wizard finds the script in the documents folder and imports it.
  ASSERT_TRUE(FileMenu(main, L'i', L'w')) << "File, Import, Import Wizard";
  ASSERT_TRUE(RunWizard(process, main, [](HWND wizard) {
    // The script's box has its name beside it.
    HWND check = OnAutoHotkeyRow(wizard, L"TUniCheckBox", L"");
    return check && SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }));

  // The forum's script through the Import menu; the question whether to
  // optimize is answered Yes.
  ASSERT_TRUE(FileMenu(main, L'i', L'h')) << "File, Import, Import from AutoHotkey";
  ASSERT_TRUE(ChooseFile(process, main, folder + L"forum.ahk")) << "the open dialog";
  HWND question = WaitForOtherWindow(process, main);
  ASSERT_NE(question, nullptr) << "the question whether to optimize";
  ASSERT_TRUE(GiveXFocus(question));
  ASSERT_TRUE(XdoAndWait(L"key y"));
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(main) && GetForegroundWindow() == main; }, kWait));

  // The third script chosen with the wizard's browse button.
  ASSERT_TRUE(FileMenu(main, L'i', L'w')) << "File, Import, Import Wizard";
  ASSERT_TRUE(RunWizard(process, main, [&](HWND wizard) {
    HWND browse = OnAutoHotkeyRow(wizard, L"TUniButton", L"...");
    return browse && ClickAt(CentreOf(browse)) && ChooseFile(process, wizard, folder + L"sections.ahk") &&
           GiveXFocus(wizard);
  }));
  ASSERT_TRUE(LeaveEditorWithOk(main)) << "OK hides the editor";

  const Expansion expansions[] = {
      {L" btw ", L" by the way "},
      {L" omw ", L" on my way "},
      {L" qqm@", L" someone@example.com"},
      {L" xteh ", L" xthe "},
      {L" sig ", L" Best regards,\r\nJ\u00FCrgen M\u00FCller "},
      {L" cafe ", L" caf\u00E9 cr\u00E8me, s'il vous pla\u00EEt "},
      {L" gruss ", L" Mit freundlichen Gr\u00FC\u00DFen "},
      {L" smile ", L" ;-) "},
      {L" NYC ", L" New York City "},
      {L" tokyo ", L" \u6771\u4EAC "},
      {L" addr ", L" Musterstra\u00DFe 1\r\n12345 Berlin "},
      {L" nl ", L" first line\r\nsecond line "},
      {L" raw ", L" {Enter} stays, 100% raw "},
      {L" keys ", L" Hi! See you\r\nBye "},
      // What the scripts comment out or run stays as typed: the next
      // abbreviation shows that it was read.
      {L" old btw ", L" old by the way "},
      {L" runit btw ", L" runit by the way "},
  };
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ASSERT_TRUE(notepad.Activate());
  // Notepad takes the keys before the first abbreviation comes.
  ASSERT_TRUE(TypeWithRetries(
      L"go", [] { XdoAndWait(L"key ctrl+a BackSpace"); }, [&] { return notepad.Text() == L"go"; }))
      << notepad.Describe();
  for (const Expansion& e : expansions) {
    ASSERT_TRUE(XdoAndWait(L"type --delay 40 '" + std::wstring(e.typed) + L"'"));
    EXPECT_TRUE(PumpUntil([&] { return notepad.Text().ends_with(e.shown); }, kWait))
        << U8(e.typed) << " gave: " << notepad.Describe() << "\n" << program.Log();
  }
}


// ------------------------------------------------------------- export

struct ExportedPhrase {
  std::wstring description, autotext, text;
};

// Quotes, commas, semicolons, line breaks, markup characters and non-ASCII
// text, and a variable.
const ExportedPhrase kExported[] = {
    {L"Quote \"this\"", L"qt", L"He said \"hello\", then left; twice"},
    {L"Multi;line", L"ml|mm", L"line one\r\nline two, with a comma"},
    {L"Gr\u00FC\u00DFe \u6771\u4EAC", L"gr", L"Gr\u00FC\u00DFe aus \u6771\u4EAC \u2713"},
    {L"<b>Tags & more</b>", L"tg", L"a < b && c > d"},
};

std::string B64(const std::wstring& text) { return Base64Utf8(std::u16string(text.begin(), text.end())); }

std::string ExportDocument() {
  std::string folder = "<folder><description>" + B64(L"Gr\u00FC\u00DFe & <Tips>") + "</description>\r\n";
  for (const ExportedPhrase& p : kExported)
    folder += "<phrase><description>" + B64(p.description) + "</description>\r\n<autotext>" + B64(p.autotext) +
              "</autotext>\r\n<text>" + B64(p.text) + "</text>\r\n</phrase>\r\n";
  folder += "<variable><description>" + B64(L"Counter") + "</description>\r\n<value>5</value>\r\n</variable>\r\n";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n" + folder +
         "</folder>\r\n</phrases>\r\n";
}

std::string UnixPath(const std::wstring& path) { return Utf8Of(UnixPathOf(path)); }

// A text as a Python string literal (JSON's form).
std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (wchar_t c : text) {
    if (c == L'\"' || c == L'\\') {
      out += '\\';
      out += char(c);
    } else if (c == L'\n') {
      out += "\\n";
    } else if (c == L'\r') {
      out += "\\r";
    } else if (c < 0x80) {
      out += char(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
      out += escape;
    }
  }
  return out + "\"";
}

std::wstring InCell(std::wstring text) {
  for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;) text.replace(at, 2, L"\n");
  return text;
}

// Its own entry with a long bound (tests/app/CMakeLists.txt): LibreOffice
// and Chromium start cold.
TEST(LongExchangeProgram, AFolderExportedAsCsvAndHtmlReadsBackInASpreadsheetAndABrowser) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  if (!HasUnixTool(L"python3") || !HasUnixTool(L"soffice") || !HasUnixTool(L"chromium"))
    GTEST_SKIP() << "reads the files with python3, LibreOffice (Debian package libreoffice-calc-nogui) and "
                    "Chromium (Debian package chromium), which scripts/setup.sh installs";
  const std::wstring folder = TempFileName(L"qym-export-" + std::to_wstring(GetCurrentProcessId()) + L"\\");
  CreateDirectoryW(folder.c_str(), nullptr);
  // File names beyond the code page.
  const std::wstring csv = folder + L"Gr\u00FC\u00DFe.csv", html = folder + L"Gr\u00FC\u00DFe.html";

  ProgramOnDocument program(ExportDocument(), L"exchange-export.xml", L"-csvexport");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  HWND main = program.MainWindow();
  const DWORD process = program.ProcessId();
  ASSERT_TRUE(OpenEditor(program)) << "the editor";
  // The rows: the main file, its two automatic lists, the folder.
  std::vector<HWND> trees = VisibleChildren(main, L"TDataStringTree");
  ASSERT_EQ(trees.size(), 1u);
  RECT tree{};
  GetWindowRect(trees.front(), &tree);
  ASSERT_TRUE(ClickAt({tree.left + 60, tree.top + 2 + 3 * 18 + 9}));
  ASSERT_NE(WaitForChild(main, L"TUniEdit", L"Gr\u00FC\u00DFe & <Tips>"), nullptr) << "the folder's frame";

  ASSERT_TRUE(FileMenu(main, L'x', L'c')) << "File, Export, Export to CSV";
  ASSERT_TRUE(ChooseFile(process, main, csv)) << "the save dialog";
  ASSERT_TRUE(PumpUntil([&] { return !ReadFileBytes(csv).empty(); }, kWait)) << "the CSV file";
  ASSERT_TRUE(PumpUntil([&] { return IsWindowEnabled(main) && GetForegroundWindow() == main; }, kWait));
  ASSERT_TRUE(FileMenu(main, L'x', L'h')) << "File, Export, Export to HTML";
  ASSERT_TRUE(ChooseFile(process, main, html)) << "the save dialog";
  ASSERT_TRUE(PumpUntil([&] { return !ReadFileBytes(html).empty(); }, kWait)) << "the HTML file";
  EXPECT_EQ(ReadFileBytes(csv).substr(0, 3), "\xEF\xBB\xBF") << "UTF-8 with its byte order mark";

  // The rows Python's csv module reads, and those LibreOffice reads (it
  // writes them again with tabs, which Python then reads).
  std::string expected = "[[\"Description\", \"Autotext\", \"Hotkey\", \"Text\"]";
  for (const ExportedPhrase& p : kExported)
    expected += ", [" + Json(p.description) + ", " + Json(p.autotext) + ", \"None\", " + Json(InCell(p.text)) + "]";
  expected += ", [\"Counter\", \"\", \"None\", \"5\"]]";
  const std::string dir = UnixPath(folder);
  const std::string read = "import csv, json, sys\n"
                           "def rows(name, **options):\n"
                           "    with open(name, newline='', encoding='utf-8-sig') as f:\n"
                           "        return [row for row in csv.reader(f, **options)]\n";
  const std::optional<UnixRun> python =
      RunUnixScript("cd '" + dir + "' && python3 -c \"" + read + "print(json.dumps(rows('Gr\xC3\xBC\xC3\x9F" "e.csv', delimiter=';')))\"",
                    kWait);
  ASSERT_TRUE(python && python->exitCode == 0) << (python ? python->errors : "python3 did not run");
  EXPECT_EQ(python->output.substr(0, python->output.find_last_not_of("\r\n") + 1), expected);
  const std::optional<UnixRun> office = RunUnixScript(
      "cd '" + dir + "' && rm -rf lo && HOME=\"$PWD/home\" soffice --headless -env:UserInstallation=file://$PWD/profile "
      "--infilter=CSV:59,34,76,1 --convert-to 'csv:Text - txt - csv (StarCalc):9,34,76,1' --outdir lo "
      "'Gr\xC3\xBC\xC3\x9F" "e.csv' >/dev/null 2>&1 && python3 -c \"" + read +
          "print(json.dumps(rows('lo/Gr\xC3\xBC\xC3\x9F" "e.csv', delimiter='\\t')))\"",
      kReaderWait);
  ASSERT_TRUE(office && office->exitCode == 0)
      << (office ? office->errors : "LibreOffice did not end within " + std::to_string(kReaderWait / 1000) + " s");
  EXPECT_EQ(office->output.substr(0, office->output.find_last_not_of("\r\n") + 1), expected);

  // Headless Chromium's document: every phrase's heading, autotext and
  // text, and the title.
  const std::optional<UnixRun> browser = RunUnixScript(
      "cd '" + dir + "' && chromium --headless --no-sandbox --disable-gpu --disable-background-networking "
      "--disable-component-update --disable-sync --no-first-run --user-data-dir=\"$PWD/chromium\" "
      "--dump-dom \"file://$PWD/Gr%C3%BC%C3%9Fe.html\" 2>/dev/null > dom.html && python3 -c \""
      "import html.parser, json\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(); self.tag = None; self.texts = []\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        if tag in ('title', 'h3', 'h4', 'p'): self.tag = tag; self.texts.append([tag, ''])\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag == self.tag: self.tag = None\n"
      "    def handle_data(self, data):\n"
      "        if self.tag: self.texts[-1][1] += data\n"
      "p = P(); p.feed(open('dom.html', encoding='utf-8').read()); print(json.dumps(p.texts))\"",
      kReaderWait);
  ASSERT_TRUE(browser && browser->exitCode == 0)
      << (browser ? browser->errors : "Chromium did not end within " + std::to_string(kReaderWait / 1000) + " s");
  std::string shown = "[[\"title\", " + Json(L"Gr\u00FC\u00DFe & <Tips>") + "]";
  for (const ExportedPhrase& p : kExported)
    shown += ", [\"h3\", " + Json(p.description) + "], [\"h4\", " + Json(p.autotext) + "], [\"p\", " +
             Json(InCell(p.text)) + "]";
  shown += ", [\"h3\", \"Counter\"], [\"h4\", \"\"]]";
  EXPECT_EQ(browser->output.substr(0, browser->output.find_last_not_of("\r\n") + 1), shown);
  RunUnixScript("rm -rf '" + dir + "'", kWait);
}

}  // namespace
}  // namespace qym::test

namespace qym::test {
namespace {

TEST(ExchangeProgram, ASecondStartImportsAPhraseFileIntoTheMainFileWhichStaysTheMainFile) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  // The program's own settings, as a new user has them; what was there
  // comes back afterwards.
  UserSettingsFile settings("");
  ASSERT_TRUE(settings.Written());
  CreateDirectoryW(L"C:\\qym", nullptr);
  const std::wstring other = L"C:\\qym\\other.qyb";
  ASSERT_TRUE(WriteFileBytes(other, PhraseFileXml({{u"ximpq", u"imported phrase"}})));
  // The main file lives (and is removed) with this object.
  ProgramOnDocument program(PhraseFileXml({{u"xmainq", u"main phrase"}}), L"qym import main.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const std::wstring mainFile = program.File();
  {
    Process second(BinDir() + L"quillorymatic.exe", L"-import=C:\\qym\\other.qyb");
    ASSERT_TRUE(second.Started());
    // The main file holds phrases: asked whether duplicates go; then
    // whether the editor opens. No both times.
    const std::wstring optimize = AnswerBox(program.ProcessId(), IDNO);
    EXPECT_NE(optimize.find(L"Optimize"), std::wstring::npos) << U8(optimize);
    const std::wstring editor = AnswerBox(program.ProcessId(), IDNO);
    EXPECT_NE(editor.find(L"Open the editor"), std::wstring::npos) << U8(editor);
    ASSERT_TRUE(second.WaitForExit(kWait)) << "the second start ends once the running program has the file";
    EXPECT_TRUE(TypeUntilItExpands(L"ximpq", u"imported phrase")) << program.Log();
    EXPECT_TRUE(TypeUntilItExpands(L"xmainq", u"main phrase")) << program.Log();
    ASSERT_TRUE(program.Close());
    const std::string saved = ProgramFileXml(mainFile);
    EXPECT_NE(saved.find(Base64Utf8(u"imported phrase")), std::string::npos) << saved;
    EXPECT_NE(saved.find(Base64Utf8(u"other")), std::string::npos) << "the folder named after the file\n" << saved;
  }
  // Started as the user starts it: the settings name the first file.
  {
    ProgramOnDocument again(PhraseFileXml({}), L"qym import unused.qyb", L"", L"", false);
    ASSERT_TRUE(again.Ready()) << again.Describe();
    EXPECT_TRUE(TypeUntilItExpands(L"xmainq", u"main phrase")) << again.Log();
    EXPECT_TRUE(TypeUntilItExpands(L"ximpq", u"imported phrase")) << again.Log();
    ASSERT_TRUE(again.Close());
  }
  // The imported file itself is left as it was.
  EXPECT_EQ(ReadFileBytes(other), PhraseFileXml({{u"ximpq", u"imported phrase"}}));
  DeleteFileW(other.c_str());
}

// A GhostTyper file of one item with 200,000 nested loops and a file of
// 106 MB, each handed to the running program by a second start: each is
// refused with its reason within 5 s of the start; what the user types in
// notepad meanwhile, from the second start until the refusal shows, and
// after it expands; and the main file takes nothing.
TEST(ExchangeProgram, HostileFilesHandedOverAreRefusedQuicklyAndTypingStillExpands) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  UserSettingsFile settings("");
  ASSERT_TRUE(settings.Written());
  const std::wstring folder = TempFileName(L"qym-hostile-" + std::to_wstring(GetCurrentProcessId()) + L"\\");
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring nested = folder + L"nested.gtx", big = folder + L"big.gtx";
  std::string loops;
  for (int i = 0; i < 200000; ++i) loops += "{$loop 99999}";
  loops += "x";
  for (int i = 0; i < 200000; ++i) loops += "{$endloop}";
  ASSERT_TRUE(WriteFileBytes(nested, "<GhostTyper><Folder><Caption>F</Caption><ItemText><Caption>Loops</Caption>"
                                     "<Abbreviation>xlpq</Abbreviation><Content>" + loops +
                                         "</Content></ItemText></Folder></GhostTyper>"));
  {
    // 106 MB, made by its length.
    HANDLE file = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    size.QuadPart = LONGLONG(106) << 20;
    const bool sized = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(sized);
  }
  ProgramOnDocument program(PhraseFileXml({{u"xmainq", u"main phrase"}}), L"qym hostile main.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const struct {
    const std::wstring* file;
    const wchar_t* reason;
  } cases[] = {{&nested, L"nests loops more than 64 deep"}, {&big, L"too large to be imported (106 MB; at most 64 MB)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(*c.file));
    Notepad notepad;
    ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
    ASSERT_TRUE(notepad.Activate());
    ASSERT_TRUE(WaitForXFocus(notepad.Window(), kWait)) << KeyboardReport();
    Process second(BinDir() + L"quillorymatic.exe", L"-import=\"" + *c.file + L"\"");
    ASSERT_TRUE(second.Started());
    const DWORD start = GetTickCount();
    DWORD shownAt = 0;
    const auto refusalShown = [&] {
      if (!shownAt && ShownBox(program.ProcessId())) shownAt = GetTickCount();
      return shownAt != 0;
    };
    // The user types on in notepad while the program takes the file in, as
    // the refusal comes and after: each autotext expands before the next is
    // typed, and the refusal takes no key.
    std::u16string expected;
    int typedAfterTheRefusal = 0;
    while (typedAfterTheRefusal < 2 && GetTickCount() - start < 20000) {
      if (refusalShown()) ++typedAfterTheRefusal;
      ASSERT_TRUE(XdoAndWait(L"type --delay 30 'xmainq;'"));
      expected += u"main phrase;";
      ASSERT_TRUE(PumpUntil([&] { return notepad.Contents() == expected; }, 5000))
          << "typing in notepad did not expand "
          << (typedAfterTheRefusal ? "while the refusal showed" : "while the file was being imported") << "\n"
          << notepad.Describe() << "\n" << program.Log();
    }
    ASSERT_TRUE(refusalShown()) << program.Log();
    EXPECT_LT(shownAt - start, 5000u) << "ms from the second start until the refusal showed";
    const std::wstring refusal = AnswerBox(program.ProcessId(), IDOK);
    EXPECT_NE(refusal.find(c.reason), std::wstring::npos) << U8(refusal) << "\n" << program.Log();
    // Whether the editor opens: no.
    AnswerBox(program.ProcessId(), IDNO);
    ASSERT_TRUE(second.WaitForExit(kWait));
    ASSERT_TRUE(notepad.Activate());
    notepad.SetText(u"");
    ASSERT_TRUE(XdoAndWait(L"type --delay 30 'A xmainq '"));
    EXPECT_TRUE(notepad.WaitForText(L"A main phrase ")) << notepad.Describe() << "\n" << program.Log();
  }
  EXPECT_TRUE(TypeUntilItExpands(L"xmainq", u"main phrase")) << program.Log();
  const std::wstring mainFile = program.File();
  ASSERT_TRUE(program.Close());
  const std::string saved = ProgramFileXml(mainFile);
  EXPECT_EQ(saved.find(Base64Utf8(u"Loops")), std::string::npos) << saved.substr(0, 2000);
  DeleteFileW(nested.c_str());
  DeleteFileW(big.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(ExchangeProgram, ASecondStartAddsAPhraseThatInsertsAFileUnderTheNameGivenInTheDialog) {
  if (!CanDriveX()) GTEST_SKIP() << "drives the program with real X events through xdotool under Wine";
  UserSettingsFile settings("");
  ASSERT_TRUE(settings.Written());
  CreateDirectoryW(L"C:\\qym", nullptr);
  const std::wstring text = L"C:\\qym\\greeting.txt";
  ASSERT_TRUE(WriteFileBytes(text, "text from a file"));
  ProgramOnDocument program(PhraseFileXml({{u"xmainq", u"main phrase"}}), L"qym embed main.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const DWORD process = program.ProcessId();
  const std::wstring mainFile = program.File();
  {
    Process second(BinDir() + L"quillorymatic.exe", L"-embfile=" + text);
    ASSERT_TRUE(second.Started());
    HWND dialog = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] { return (dialog = WaitForWindow(L"TNewPhraseDesc.UnicodeClass", process, 0)) && IsWindowVisible(dialog); },
        kWait))
        << "the new-phrase dialog\n" << program.Log();
    std::vector<HWND> edits;
    ASSERT_TRUE(PumpUntil([&] { return (edits = VisibleChildren(dialog, L"TUniEdit")).size() == 2; }, kWait))
        << "the description and the autotext";
    EXPECT_EQ(TextOf(edits[0]), L"greeting.txt") << "the file's name proposed";
    ASSERT_TRUE(GiveXFocus(dialog));
    ASSERT_TRUE(XdoAndWait(L"key alt+a"));
    ASSERT_TRUE(PumpUntil([&] { return HasKeyboardFocus(dialog, edits[1]); }, kWait)) << "the autotext edit";
    ASSERT_TRUE(XdoAndWait(L"type --delay 40 xfileq"));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(edits[1]) == L"xfileq"; }, kWait)) << U8(TextOf(edits[1]));
    ASSERT_TRUE(XdoAndWait(L"key Return"));
    ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }, kWait)) << program.Log();
    ASSERT_TRUE(second.WaitForExit(kWait)) << "the second start ends once the running program has the phrase";
  }
  // The file's lines, each with its line break.
  EXPECT_TRUE(TypeUntilItExpands(L"xfileq", u"text from a file\r\n")) << program.Log();
  EXPECT_TRUE(TypeUntilItExpands(L"xmainq", u"main phrase")) << program.Log();
  ASSERT_TRUE(program.Close());
  const std::string saved = ProgramFileXml(mainFile);
  EXPECT_NE(saved.find(Base64Utf8(u"greeting.txt")), std::string::npos) << saved;
  EXPECT_NE(saved.find(Base64Utf8(u"xfileq")), std::string::npos) << saved;
  DeleteFileW(text.c_str());
}

}  // namespace
}  // namespace qym::test
