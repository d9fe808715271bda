// The phrase output under Wine: real X keyboard events type an autotext
// into another program's edit control, and the phrase stands there in its
// place, typed or pasted, with the user's clipboard back afterwards, the
// caret at the cursor mark, formatting in a rich-edit control, and keys
// typed in a burst behind the trigger in order after the phrase. The
// program itself outputs a text a second start hands over, and a Targa
// picture an image-file macro names.
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <memory>
#include <ostream>
#include <string>

#include "paste_harness.h"
#include "support/picture_files.h"
#include "services/program_messages.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 10000;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c >= 32 && c < 127 ? std::string(1, char(c)) : "<" + std::to_string(unsigned(c)) + ">";
  return out;
}

class PasteFixture : public ::testing::Test {
 protected:
  // The target program first, then the expander; the target is in the
  // foreground when the keys come.
  void Start(const std::vector<HarnessPhrase>& phrases, const HarnessOptions& options, bool rich = false) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    target_ = std::make_unique<PasteTarget>(rich);
    ASSERT_TRUE(target_->Ready()) << target_->Describe();
    expander_ = StartExpander(phrases, options);
    ASSERT_TRUE(expander_->Ready()) << expander_->Describe();
    ASSERT_TRUE(target_->Activate()) << target_->Describe();
  }
  // The program itself on a phrase file of the phrases, with its defaults.
  void StartProgram(const std::vector<HarnessPhrase>& phrases, HarnessOptions options = {}, bool rich = false) {
    options.program = true;
    Start(phrases, options, rich);
  }
  // Keys typed, or pressed by their X names, and what the target then
  // shows (with the selection the keys leave, when given): the keys are all
  // there once the target shows what they do.
  struct Step {
    const wchar_t* keys;
    bool press;
    std::u16string shown;
    std::pair<int, int> selection = {-1, -1};
  };
  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      ASSERT_TRUE(step.press ? XKey(step.keys) : XType(step.keys));
      EXPECT_TRUE(PumpUntil(
          [&] {
            return target_->Text() == step.shown && (step.selection.first < 0 || target_->Selection() == step.selection);
          },
          kWait))
          << target_->Describe();
    }
  }
  void WaitIdle() { EXPECT_TRUE(PumpUntil([&] { return expander_->Idle(); }, kWait)); }
  void TearDown() override {
    expander_.reset();
    target_.reset();
  }

  std::unique_ptr<PasteTarget> target_;
  std::unique_ptr<Expander> expander_;
};

struct Mode {
  const char* name;
  bool byClipboard;
  bool program;  // the program itself on a phrase file
};

void PrintTo(const Mode& m, std::ostream* os) { *os << m.name; }

class PasteX : public PasteFixture, public ::testing::WithParamInterface<Mode> {
 protected:
  HarnessOptions Options(bool clipboardBackup = false) const {
    HarnessOptions options;
    options.byClipboard = GetParam().byClipboard;
    options.program = GetParam().program;
    // The program runs with its default (no backup): its settings file is
    // tested on its own; typed output leaves the clipboard alone anyway.
    options.clipboardBackup = clipboardBackup && !GetParam().program;
    return options;
  }
};

TEST_P(PasteX, TypingTheAutotextLeavesThePhrase) {
  ASSERT_NO_FATAL_FAILURE(Start({{u"btw", u"by the way"}}, Options()));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Selection(), std::make_pair(11, 11));
  // Typing goes on behind it.
  ASSERT_TRUE(XType(L"ok"));
  EXPECT_TRUE(target_->WaitForText(u"by the way ok", kWait)) << target_->Describe();
}

TEST_P(PasteX, TheUsersClipboardIsBackAfterwards) {
  ASSERT_TRUE(SetClipboardText(u"the user's own text"));
  ASSERT_NO_FATAL_FAILURE(Start({{u"btw", u"by the way"}}, Options(true)));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw "));
  EXPECT_TRUE(target_->WaitForText(u"by the way ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(ClipboardText(), u"the user's own text") << Narrow(ClipboardText());
}

TEST_P(PasteX, KeysTypedInABurstBehindTheTriggerFollowThePhrase) {
  ASSERT_NO_FATAL_FAILURE(Start({{u"btw", u"by the way"}}, Options()));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw and more, all at once.", 0));
  EXPECT_TRUE(target_->WaitForText(u"by the way and more, all at once.", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Text(), u"by the way and more, all at once.");
}

TEST_P(PasteX, TwoAutotextsInOneBurstBothExpand) {
  // The second follows a blank, which the default boundary rule accepts
  // before an autotext.
  ASSERT_NO_FATAL_FAILURE(Start({{u"btw", u"by the way"}, {u"asap", u"as soon as possible"}}, Options()));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"btw asap ok", 0));
  EXPECT_TRUE(target_->WaitForText(u"by the way as soon as possible ok", kWait)) << target_->Describe();
}

// The program with its own defaults: an autotext expands wherever a user
// types it in a sentence, not only as the first thing typed.
TEST_F(PasteFixture, TheProgramExpandsAnAutotextInsideASentence) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{u"btw", u"by the way"}}));
  if (IsSkipped()) return;
  Play({{L"so btw and ", false, u"so by the way and "},
        {L"Return", true, u"so by the way and \r\n"},
        {L"btw btw ", false, u"so by the way and \r\nby the way by the way "},
        {L"(btw), ", false, u"so by the way and \r\nby the way by the way (by the way), "}});
}

// The program follows the editing keys in the typed text: a typo taken
// back with Backspace fires no phrase on the deleted letter (the phrase may
// follow any character), and a selection typed over leaves the autotext the
// user sees.
TEST_F(PasteFixture, TheProgramFollowsTheEditingKeys) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{.autotext = u"btw", .text = u"by the way", .xml = "<amodeleft>1</amodeleft>\r\n"}}));
  if (IsSkipped()) return;
  Play({{L"abbtw", false, u"abbtw", {5, 5}},
        {L"BackSpace", true, u"abbt", {4, 4}},
        {L" ", false, u"abbt ", {5, 5}},
        {L"Return", true, u"abbt \r\n", {7, 7}},
        {L"so bxx", false, u"abbt \r\nso bxx", {13, 13}},
        {L"shift+Left shift+Left", true, u"abbt \r\nso bxx", {11, 13}},
        {L"tw ", false, u"abbt \r\nso by the way ", {21, 21}}});
}

INSTANTIATE_TEST_SUITE_P(Modes, PasteX,
                         ::testing::Values(Mode{"ByKeys", false, false}, Mode{"ByClipboard", true, false},
                                           Mode{"ProgramByKeys", false, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

struct CursorCase {
  const char* name;
  bool rich;
  bool byClipboard;
  bool program;
  const char16_t* text;
  const char16_t* shown;  // the control's text afterwards
  int caret;
};

void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class CursorMarkX : public PasteFixture, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMarkX, TheCaretStandsAtTheMark) {
  const CursorCase& c = GetParam();
  HarnessOptions options;
  options.byClipboard = c.byClipboard;
  options.program = c.program;
  ASSERT_NO_FATAL_FAILURE(Start({{u"dr", c.text}}, options, c.rich));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"dr "));
  EXPECT_TRUE(target_->WaitForText(c.shown, kWait)) << target_->Describe();
  WaitIdle();
  // The target takes the keys in its own time.
  EXPECT_TRUE(PumpUntil([&] { return target_->Selection() == std::make_pair(c.caret, c.caret); }, kWait))
      << target_->Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CursorMarkX,
    ::testing::Values(
        CursorCase{"EditByKeys", false, false, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"EditByClipboard", false, true, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"RichByKeys", true, false, false, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        CursorCase{"ProgramEditByKeys", false, false, true, u"Dear {#cursor}, regards", u"Dear , regards ", 5},
        // A line break behind the mark is one position. (Wine's controls,
        // unlike Windows', step over a character beyond the first plane with
        // two presses; the native tests count those.)
        CursorCase{"EditLineBreakByClipboard", false, true, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1},
        CursorCase{"EditLineBreakByKeys", false, false, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1},
        CursorCase{"RichLineBreak", true, true, false, u"a{#cursor}b\r\nc", u"ab\r\nc ", 1}),
    [](const ::testing::TestParamInfo<CursorCase>& info) { return std::string(info.param.name); });

class RtfX : public PasteFixture, public ::testing::WithParamInterface<Mode> {};

TEST_P(RtfX, AnRtfPhraseReachesARichEditWithItsFormatting) {
  const std::u16string rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} {\\i slanted}}";
  HarnessOptions options;
  options.program = GetParam().program;
  ASSERT_NO_FATAL_FAILURE(Start({{u"rtf", u"plain bold slanted", rtf}}, options, true));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"rtf "));
  EXPECT_TRUE(target_->WaitForText(u"plain bold slanted ", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Effects(6, 10) & CFE_BOLD, CFE_BOLD);
  EXPECT_EQ(target_->Effects(11, 18) & CFE_ITALIC, CFE_ITALIC);
  EXPECT_EQ(target_->Effects(0, 5) & (CFE_BOLD | CFE_ITALIC), 0);
}

// With the clipboard backup the user's text comes back as soon as the
// target has read the phrase: a rich edit, which reads the formatted forms,
// still gets the whole phrase with its formatting, never the user's text.
TEST_F(PasteFixture, TheUsersClipboardIsBackOnceARichEditReadTheFormattedPhrase) {
  const std::u16string rtf = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 plain {\\b bold} {\\i slanted}}";
  ASSERT_TRUE(SetClipboardText(u"the user's own text"));
  HarnessOptions options;
  options.byClipboard = true;
  options.clipboardBackup = true;
  ASSERT_NO_FATAL_FAILURE(Start({{u"rtf", u"plain bold slanted", rtf}}, options, true));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"rtf and on"));
  EXPECT_TRUE(target_->WaitForText(u"plain bold slanted and on", kWait)) << target_->Describe();
  WaitIdle();
  EXPECT_EQ(target_->Effects(6, 10) & CFE_BOLD, CFE_BOLD);
  EXPECT_EQ(target_->Effects(11, 18) & CFE_ITALIC, CFE_ITALIC);
  EXPECT_EQ(ClipboardText(), u"the user's own text") << Narrow(ClipboardText());
}

INSTANTIATE_TEST_SUITE_P(Expanders, RtfX,
                         ::testing::Values(Mode{"InProcess", true, false}, Mode{"Program", true, true}),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

struct PictureCase {
  const char* name;
  std::string bytes;
  const char16_t* format;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureX : public PasteFixture, public ::testing::WithParamInterface<PictureCase> {};

// The picture reaches the rich edit as an embedded object.
TEST_P(PictureX, APicturePhraseIsPastedIntoARichEdit) {
  ASSERT_NO_FATAL_FAILURE(Start({{u"pic", u"", u"", GetParam().bytes, GetParam().format}}, HarnessOptions{}, true));
  if (IsSkipped()) return;
  ASSERT_TRUE(XType(L"pic "));
  EXPECT_TRUE(PumpUntil([&] { return target_->Objects() == 1; }, kWait)) << target_->Describe();
  WaitIdle();
  // The typed abbreviation is gone: the picture and the space typed after
  // it stand there.
  EXPECT_TRUE(target_->WaitForText(u"  ", kWait)) << target_->Describe();
}

// A photo-like picture: a gradient, as a camera's JPEG would be.
RgbPicture Gradient() {
  RgbPicture p{48, 32, {}};
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.rgb.insert(p.rgb.end(), {uint8_t(x * 5), uint8_t(y * 7), uint8_t(128)});
  return p;
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureX,
                         ::testing::Values(PictureCase{"Jpeg", EncodeJpeg(Gradient()), u".jpg"},
                                           PictureCase{"Png", EncodePng(Gradient()), u".png"},
                                           PictureCase{"Gif", TinyGif(10, 200, 30), u".gif"}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// The program itself runs a phrase whose image-file macro names a Targa
// picture: the picture reaches the clipboard as a metafile that draws its
// pixels (the program keeps its default of no clipboard backup, so the
// metafile stays there to be read back).
TEST(PasteProgram, AnImageFileMacroPastesATargaPicture) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + L"qym_picture_" + std::to_wstring(GetCurrentProcessId()) + L".tga";
  // 4 x 2 pixels, 24 bits, top row first: blue, green, red 90, 40, 200.
  std::string targa("\0\0\2\0\0\0\0\0\0\0\0\0\4\0\2\0\x18\x20", 18);
  for (int i = 0; i < 8; ++i) targa += "\x5A\x28\xC8";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, targa.data(), DWORD(targa.size()), &written, nullptr);
  CloseHandle(file);

  PasteTarget target(true);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  HarnessOptions options;
  options.program = true;
  const std::wstring macro = L"{#imgfile " + path + L"}";
  auto expander = StartExpander({{u"pic", std::u16string(macro.begin(), macro.end())}}, options);
  ASSERT_TRUE(expander->Ready()) << expander->Describe();
  ASSERT_TRUE(target.Activate()) << target.Describe();
  ASSERT_TRUE(XType(L"pic "));
  ASSERT_TRUE(PumpUntil([] { return IsClipboardFormatAvailable(CF_ENHMETAFILE) != FALSE; }, kWait))
      << "no metafile on the clipboard";
  EXPECT_TRUE(PumpUntil([&] { return expander->Idle(); }, kWait));

  // Draw the metafile into a bitmap of the picture's size.
  COLORREF pixel = CLR_INVALID;
  ASSERT_TRUE(PumpUntil([] { return OpenClipboard(nullptr) != FALSE; }, kWait));
  if (HENHMETAFILE metafile = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE))) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 2);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT bounds{0, 0, 4, 2};
    PlayEnhMetaFile(dc, metafile, &bounds);
    pixel = GetPixel(dc, 2, 1);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  CloseClipboard();
  DeleteFileW(path.c_str());
  EXPECT_EQ(pixel, RGB(200, 40, 90));
}

// A macro the program does not know stays as written and the rest of the
// phrase follows, the trigger blank too; one it knows runs.
TEST_F(PasteFixture, TheProgramOutputsMacrosItCannotRunAsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{u"td", u"Mail {#nosuch -to a@b.example}."}, {u"sl", u"A{#sleep 10}B"}}));
  if (IsSkipped()) return;
  Play({{L"td ", false, u"Mail {#nosuch -to a@b.example}. "},
        {L"sl ", false, u"Mail {#nosuch -to a@b.example}. AB "}});
}

// A phrase hotkey pressed in another program outputs its phrase there; a
// hotkey two phrases share is the program's too (it opens the phrase menu).
TEST_F(PasteFixture, TheProgramOutputsThePhraseOfItsHotkey) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{.text = u"Kind regards", .xml = "<shortcut>3152</shortcut>\r\n"},  // Ctrl+Alt+P
                {.text = u"First", .xml = "<shortcut>3153</shortcut>\r\n"},         // Ctrl+Alt+Q twice
                {.text = u"Second", .xml = "<shortcut>3153</shortcut>\r\n"}}));
  if (IsSkipped()) return;
  // Hotkeys of this thread.
  const BOOL p = RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'P');
  const BOOL q = RegisterHotKey(nullptr, 2, MOD_CONTROL | MOD_ALT, 'Q');
  const DWORD qe = GetLastError();
  UnregisterHotKey(nullptr, 1);
  UnregisterHotKey(nullptr, 2);
  EXPECT_FALSE(p) << "the program holds its hotkey";
  EXPECT_FALSE(q) << "the program holds the hotkey of its phrase menu " << qe;
  Play({{L"Hi, ", false, u"Hi, "}, {L"ctrl+alt+p", true, u"Hi, Kind regards"}});
}

// The hotkeys' texts in the program's log name the keys in the interface
// language (its texts 1550 to 1569) and, for keys the language does not
// name, as the keyboard driver does.
TEST_F(PasteFixture, TheProgramNamesHotkeysInItsLanguageAndByTheKeyboardDriver) {
  HarnessOptions options;
  options.languageLibrary = L"test_language\\raveduz.dll";
  // (The X server keeps Ctrl+Alt with the numeric pad's "+" for itself.)
  ASSERT_NO_FATAL_FAILURE(StartProgram({{.text = u"plus", .xml = "<shortcut>1131</shortcut>\r\n"},   // Ctrl+numeric pad "+"
                {.text = u"home", .xml = "<shortcut>3108</shortcut>\r\n"}},  // Ctrl+Alt+Home
               options));
  if (IsSkipped()) return;
  Play({{L"ctrl+KP_Add", true, u"plus"}, {L"ctrl+alt+Home", true, u"plushome"}});
  wchar_t driverName[64] = {};
  GetKeyNameTextW(static_cast<LONG>(MapVirtualKeyW(VK_ADD, MAPVK_VK_TO_VSC) << 16), driverName, 64);
  ASSERT_NE(driverName[0], L'\0');
  const std::string log = ReadFileBytes(DesktopDir() + L"\\debug.txt");
  const std::string plus = "Hotkey catched: Strg-" + std::string(driverName, driverName + wcslen(driverName));
  EXPECT_NE(log.find(plus), std::string::npos) << plus << "\n" << log;
  EXPECT_NE(log.find("Hotkey catched: Strg-Alt-Pos1"), std::string::npos) << log;
}

// A second start with "-open=" makes that file the main phrase file of the
// running program: its autotexts expand, those of the file before do not.
TEST_F(PasteFixture, ASecondStartOpensItsPhraseFileInTheRunningProgram) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{u"aa", u"first"}}));
  if (IsSkipped()) return;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring second = std::wstring(temp) + L"qym second file.qyb";
  ASSERT_TRUE(WriteFileBytes(second, PhraseFileXml({{u"bb", u"second"}})));
  {
    Process start(BinDir() + L"quillorymatic.exe", L"\"-open=" + second + L"\"");
    ASSERT_TRUE(start.WaitForExit(kWait)) << "the second start must end";
  }
  ASSERT_TRUE(target_->Activate()) << target_->Describe();
  Play({{L"bb aa ", false, u"second aa "}});
  DeleteFileW(second.c_str());
}

struct RootCase {
  const char* name;
  bool root;
  const char16_t* shown;
};

void PrintTo(const RootCase& c, std::ostream* os) { *os << c.name; }

class RootX : public PasteFixture, public ::testing::WithParamInterface<RootCase> {};

// A folder only somebody else may read keeps its phrases from the user;
// "-root" lets the user past every permission.
TEST_P(RootX, RootReachesThePermissions) {
  HarnessOptions options;
  if (GetParam().root) options.arguments = L"-root";
  options.documentXml = "<folder><description>" + Base64Utf8(u"Locked") + "</description>\r\n<permissions>\r\n" +
                        "<owner>" + Base64Utf8(u"somebody else") + "</owner>\r\n" +
                        "<readusers>" + Base64Utf8(u"nobody") + "</readusers>\r\n" +
                        "<writeusers>" + Base64Utf8(u"nobody") + "</writeusers>\r\n" +
                        "<readfroups></readfroups>\r\n<writegroups></writegroups>\r\n" +
                        "<readgr></readgr>\r\n<writegr></writegr>\r\n</permissions>\r\n" +
                        PhraseXml({u"rt", u"root phrase"}) + "</folder>\r\n";
  ASSERT_NO_FATAL_FAILURE(StartProgram({{u"ok", u"open phrase"}}, options));
  if (IsSkipped()) return;
  Play({{L"rt ok ", false, GetParam().shown}});
}

INSTANTIATE_TEST_SUITE_P(Users, RootX,
                         ::testing::Values(RootCase{"User", false, u"rt open phrase "},
                                           RootCase{"Root", true, u"root phrase open phrase "}),
                         [](const ::testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

// The program puts an HTML phrase on the clipboard as UTF-8, as the
// header of the format says; another program reads it back.
TEST_F(PasteFixture, TheProgramsHtmlOnTheClipboardIsUtf8) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({{.autotext = u"cf",
                 .text = u"caf\u00E9 \u20AC",
                 .xml = "<html>" + Base64Utf8(u"<p>caf\u00E9 \u20AC</p>") + "</html>\r\n"}},
               {}, true));
  if (IsSkipped()) return;
  Play({{L"cf ", false, u"caf\u00E9 \u20AC "}});
  const std::string bytes = ClipboardBytes(L"HTML Format");
  const std::string fragment = "<p>caf\xC3\xA9 \xE2\x82\xAC</p>";
  ASSERT_GE(bytes.size(), 269 + fragment.size()) << bytes;
  EXPECT_EQ(bytes.substr(269, fragment.size()), fragment);
  EXPECT_NE(bytes.find("EndFragment:00000285\r\n"), std::string::npos) << bytes.substr(0, 97);
}

// The text of "-execphrase=" is output into the program in front: given to
// the first start, once the phrase files have loaded; handed over by a
// second start, at once.
TEST(PasteProgram, ExecPhraseTextsAreOutputIntoTheForegroundProgram) {
  for (const bool firstStart : {true, false}) {
    PasteTarget target(false);
    ASSERT_TRUE(target.Ready()) << target.Describe();
    Process program(BinDir() + L"quillorymatic.exe",
                    firstStart ? L"-nohook \"-execphrase=Hello from the command line\"" : L"-nohook");
    ASSERT_TRUE(program.Started());
    HWND main = WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
    ASSERT_NE(main, nullptr);
    std::u16string expected = u"Hello from the command line";
    if (!firstStart) {
      ASSERT_TRUE(target.Activate()) << target.Describe();
      // What "-execphrase=" hands over from a second start.
      const std::string text = "Hello from a second start";
      COPYDATASTRUCT data{};
      data.dwData = 6;
      data.cbData = static_cast<DWORD>(text.size() + 1);
      data.lpData = const_cast<char*>(text.c_str());
      DWORD_PTR result = 0;
      ASSERT_TRUE(SendMessageTimeoutW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 30000,
                                      &result));
      expected = u"Hello from a second start";
    }
    EXPECT_TRUE(target.WaitForText(expected, kWait)) << target.Describe();
    PostMessageW(main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(kWait));
  }
}

}  // namespace
}  // namespace qym::test
