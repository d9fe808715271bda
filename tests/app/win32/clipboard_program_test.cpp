// The clipboard history and the last used phrases of the real program
// under Wine, with its default settings: text copied in notepad with real
// X keys (Ctrl+C twice) is one entry, a copied picture and the program's
// own ping format add nothing, nor do copies marked not to be recorded or
// too large for the history's file, a phrase output by its autotext stands
// first in the last-used list, and the clipboard history survives a
// restart when its "clear on exit" switch is off and is written empty on
// exit while it is on (the default). What the program holds is read back
// from the list files it writes in the documents folder.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text_convert.h"
#include "notepad_target.h"
#include "paste_harness.h"
#include "services/base64.h"
#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

// A list file the user left: no entries but the given ones, and its
// "clear on exit" switch.
void WriteList(const wchar_t* name, bool clearOnExit, const std::vector<std::u16string>& texts = {}) {
  std::string entries;
  for (const std::u16string& text : texts)
    entries += "<phrase><description>" + Base64Utf8(text) + "</description><text>" + Base64Utf8(text) +
               "</text></phrase>\r\n";
  CreateDirectoryW(ListFolder().c_str(), nullptr);
  DeleteFileW((ListFolder() + name + L".bak").c_str());
  ASSERT_TRUE(WriteFileBytes(ListFolder() + name,
                             PhraseFileXml({}, std::string("<clearonexit>") + (clearOnExit ? "True" : "False") +
                                                   "</clearonexit>\r\n" + entries)));
}

// The document of a list file as the program wrote it (an archive with the
// fixed key); "<unreadable>" when it is none.
std::string ListXml(const wchar_t* name) { return ProgramFileXml(ListFolder() + name); }

// The texts of a list file's entries in their order.
std::vector<std::u16string> ListTexts(const wchar_t* name) {
  const std::string xml = ListXml(name);
  if (xml.rfind("<unreadable>", 0) == 0) return {u"<unreadable>"};
  // A phrase whose text is its description stores the description alone.
  auto element = [](const std::string& block, const std::string& name) -> std::optional<std::u16string> {
    const size_t at = block.find("<" + name + ">");
    if (at == std::string::npos) return std::nullopt;
    const size_t start = at + name.size() + 2;
    const size_t end = block.find("</" + name + ">", start);
    if (end == std::string::npos) return std::nullopt;
    return UTF8ToWideString(DecodeBase64(block.substr(start, end - start)));
  };
  std::vector<std::u16string> texts;
  for (size_t at = xml.find("<phrase>"); at != std::string::npos; at = xml.find("<phrase>", at + 1)) {
    const size_t end = xml.find("</phrase>", at);
    if (end == std::string::npos) break;
    const std::string block = xml.substr(at, end - at);
    texts.push_back(element(block, "text").value_or(element(block, "description").value_or(u"")));
  }
  return texts;
}

size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// Waits until the program's log holds `line` `n` times.
bool WaitForLines(const ProgramOnDocument& program, const char* line, size_t n) {
  return PumpUntil([&] { return Count(program.Log(), line) >= n; }, kWait);
}

constexpr char kAdded[] = "Clipboard content added to the clipboard history";
constexpr char kNotTaken[] = "Clipboard content not taken";

// Copies notepad's whole text with real keys.
bool CopyInNotepad(Notepad& notepad) {
  if (!notepad.Activate() || !GiveXFocus(notepad.Window())) return false;
  return XdoAndWait(L"key --clearmodifiers ctrl+a ctrl+c");
}

void SetNotepadText(const Notepad& notepad, const std::wstring& text) {
  HWND edit = FindWindowExW(notepad.Window(), nullptr, L"Edit", nullptr);
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A picture copied by another program.
bool CopyPicture() {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  const uint32_t pixels[16] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, pixels);
  const bool set = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
  CloseClipboard();
  return set;
}

// Text copied with a registered format beside it, `size` bytes of zeros.
bool CopyWithFormat(const std::u16string& text, const wchar_t* format, size_t size) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  SetClipboardData(CF_UNICODETEXT, block);
  HGLOBAL beside = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  const bool set = SetClipboardData(RegisterClipboardFormatW(format), beside) != nullptr;
  CloseClipboard();
  return set;
}

// Text with the program's ping format beside it.
bool CopyWithPing(const std::u16string& text) { return CopyWithFormat(text, L"Quillorymatic Clipboard Ping", 1); }

// Text copied as a password manager copies it: with a mark that asks
// monitors and histories to leave it alone (a format whose presence says
// so, or "CanIncludeInClipboardHistory" holding the 32-bit value 0).
bool CopyMarkedPrivate(const std::u16string& text, const wchar_t* mark, bool withZero) {
  return CopyWithFormat(text, mark, withZero ? 4 : 1);
}

class ClipboardProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasUnixTool(L"xdotool")) GTEST_SKIP() << "copies in notepad with real X events from xdotool";
  }
  // The next start makes the lists afresh, with their defaults.
  void TearDown() override {
    for (const wchar_t* name : {L"clipboard.qyb", L"clipboard.qyb.bak", L"lastused.qyb", L"lastused.qyb.bak"})
      DeleteFileW((ListFolder() + name).c_str());
  }
  // The program's default settings.
  UserSettingsFile settings_{""};
};

TEST_F(ClipboardProgram, TextCopiedTwiceIsOneEntryAndPicturesAndPingsAddNothing) {
  WriteList(L"clipboard.qyb", false);
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ProgramOnDocument program(PhraseFileXml({}), L"qym clipboard history.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const std::u16string copied = u"Gr\u00FC\u00DFe vom Rhein";
  SetNotepadText(notepad, std::wstring(copied.begin(), copied.end()));
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kNotTaken, 1)) << "the second copy was not looked at\n" << program.Log();
  ASSERT_TRUE(CopyPicture());
  ASSERT_TRUE(WaitForLines(program, kNotTaken, 2)) << program.Log();
  ASSERT_TRUE(CopyWithPing(u"not the user's"));
  ASSERT_TRUE(WaitForLines(program, "Clipboard ping seen", 1)) << program.Log();
  // A last copy shows that everything before it was handled.
  SetNotepadText(notepad, L"last copy");
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 2)) << program.Log();
  EXPECT_EQ(Count(program.Log(), kAdded), 2u);
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"last copy", copied})) << ListXml(L"clipboard.qyb");
}

// A password copied from a password manager never lands in the clipboard
// history's file.
TEST_F(ClipboardProgram, CopiesMarkedNotToBeRecordedStayOutOfTheHistory) {
  WriteList(L"clipboard.qyb", false);
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ProgramOnDocument program(PhraseFileXml({}), L"qym clipboard private.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  const struct {
    const wchar_t* mark;
    bool withZero;
  } marks[] = {{L"ExcludeClipboardContentFromMonitorProcessing", false},
               {L"Clipboard Viewer Ignore", false},
               {L"CanIncludeInClipboardHistory", true}};
  size_t refused = 0;
  for (const auto& m : marks) {
    ASSERT_TRUE(CopyMarkedPrivate(u"s3cr3t " + std::u16string(m.mark, m.mark + wcslen(m.mark)), m.mark, m.withZero));
    ASSERT_TRUE(WaitForLines(program, "Clipboard content not taken: marked not to be recorded", ++refused))
        << Narrow(std::u16string(m.mark, m.mark + wcslen(m.mark))) << "\n" << program.Log();
  }
  // A last copy shows that everything before it was handled.
  SetNotepadText(notepad, L"an ordinary copy");
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"an ordinary copy"})) << ListXml(L"clipboard.qyb");
}

// A copy too large for the history's file to be loaded again (its text
// takes more than the reader takes of one value) is not taken: the file
// written at the end holds the other copies and loads at the next start.
TEST_F(ClipboardProgram, ACopyTooLargeForItsFileStaysOutAndTheFileLoadsAgain) {
  WriteList(L"clipboard.qyb", false);
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  ProgramOnDocument program(PhraseFileXml({}), L"qym clipboard huge.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  // 36 million CJK characters: 110 MB of UTF-8, 147 MB in the file.
  ASSERT_TRUE(CopyWithFormat(std::u16string(size_t(35) << 20, u'\u4E16'), L"Plain copy", 1));
  ASSERT_TRUE(WaitForLines(program, kNotTaken, 1)) << program.Log();
  SetNotepadText(notepad, L"an ordinary copy");
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
  EXPECT_EQ(Count(program.Log(), kAdded), 1u) << program.Log();
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"an ordinary copy"}));
  // The next start reads the file and keeps its entry.
  program.Start();
  ASSERT_TRUE(program.Ready()) << program.Describe();
  SetNotepadText(notepad, L"next run");
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"next run", u"an ordinary copy"}));
}

TEST_F(ClipboardProgram, TheHistorySurvivesARestartAndIsWrittenEmptyOnExitWhenItsSwitchSaysSo) {
  WriteList(L"clipboard.qyb", false);
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  {
    ProgramOnDocument program(PhraseFileXml({}), L"qym clipboard restart.qyb");
    ASSERT_TRUE(program.Ready()) << program.Describe();
    SetNotepadText(notepad, L"first run");
    ASSERT_TRUE(CopyInNotepad(notepad));
    ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"first run"}));
    // The next run starts with the entry and adds before it.
    program.Start();
    ASSERT_TRUE(program.Ready()) << program.Describe();
    SetNotepadText(notepad, L"second run");
    ASSERT_TRUE(CopyInNotepad(notepad));
    ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
    ASSERT_TRUE(program.Close());
    EXPECT_EQ(ListTexts(L"clipboard.qyb"), (std::vector<std::u16string>{u"second run", u"first run"}));
  }
  // The default switch: cleared on exit.
  DeleteFileW((ListFolder() + L"clipboard.qyb").c_str());
  ProgramOnDocument program(PhraseFileXml({}), L"qym clipboard cleared.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  SetNotepadText(notepad, L"gone at exit");
  ASSERT_TRUE(CopyInNotepad(notepad));
  ASSERT_TRUE(WaitForLines(program, kAdded, 1)) << program.Log();
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ListTexts(L"clipboard.qyb"), std::vector<std::u16string>{});
}

TEST_F(ClipboardProgram, APhraseOutputByItsAutotextStandsFirstInTheLastUsedList) {
  WriteList(L"lastused.qyb", false, {u"an older phrase"});
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  HarnessPhrase phrase;
  phrase.autotext = u"zlu";
  phrase.text = u"Gr\u00FC\u00DFe aus der Liste";
  ProgramOnDocument program(PhraseFileXml({phrase}), L"qym last used.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  SetNotepadText(notepad, L"");
  ASSERT_TRUE(notepad.Activate() && GiveXFocus(notepad.Window()));
  ASSERT_TRUE(XdoAndWait(L"key --delay 40 z l u space"));
  ASSERT_TRUE(notepad.WaitForText(L"Gr\u00FC\u00DFe aus der Liste ")) << notepad.Describe();
  ASSERT_TRUE(program.Close());
  const std::vector<std::u16string> texts = ListTexts(L"lastused.qyb");
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), phrase.text);
  EXPECT_EQ(texts, (std::vector<std::u16string>{phrase.text, u"an older phrase"}));
  // The statistics counted the phrase, and the settings file keeps it.
  const std::string ini = ReadFileBytes(settings_.Path());
  std::u16string text;
  for (size_t i = 2; i + 1 < ini.size(); i += 2) text += char16_t(uint8_t(ini[i]) | uint8_t(ini[i + 1]) << 8);
  EXPECT_NE(text.find(u"TodayPhrases=1\r\n"), std::u16string::npos) << Narrow(text);
  EXPECT_NE(text.find(u"TotalPhrases=1\r\n"), std::u16string::npos);
}

}  // namespace
}  // namespace qym::test
