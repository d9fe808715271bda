// The program under Wine with its own start: the folders it settles (the
// pictures of HTML phrases lie in its temporary folder while it runs),
// small hostile phrase files opened with "-open=" (refused, answered, and
// far below the memory they claim), and a phrase file that goes through a
// whole run (loaded, an output typed into notepad with real X keyboard
// events, saved) and keeps its pictures, plain texts and boundary sets,
// as 7-Zip's extraction of the saved file shows; and auto-learn over two
// runs: sentences typed into notepad are offered again at the caret, and
// the word store the program writes is read by 7-Zip and by the next run.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "seven_zip_store.h"
#include "support/win32/paste_harness.h"
#include "base/streams.h"
#include "base/text_convert.h"
#include "services/base64.h"
#include "services/scramble.h"
#include "support/hostile_phrase_files.h"
#include "support/win32/win32_support.h"
#include "zip/zip_archive.h"

namespace qym::test {
namespace {

constexpr DWORD kWait = 20000;

std::string B64(const std::string& utf8) { return EncodeBase64(utf8); }

std::wstring TempFolder() {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return dir;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A phrase file in the program's own form: the entries first, then the
// document, each encrypted with the fixed key.
std::string PhraseArchive(const std::vector<std::pair<std::u16string, std::string>>& entries,
                          const std::string& document) {
  TMemoryStream out;
  zip::TZipArchive archive;
  archive.OpenArchiveStream(out, true);
  archive.SetPassword(std::string(kScrambleKey));
  archive.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  archive.BeginUpdate();
  std::vector<std::unique_ptr<TReadOnlyMemoryStream>> sources;
  for (const auto& [name, bytes] : entries) {
    sources.push_back(std::make_unique<TReadOnlyMemoryStream>(bytes.data(), bytes.size()));
    archive.AddFromStream(name, *sources.back(), false);
  }
  sources.push_back(std::make_unique<TReadOnlyMemoryStream>(document.data(), document.size()));
  archive.AddFromStream(u"phrases.qyb", *sources.back(), false);
  archive.EndUpdate();
  archive.CloseArchive();
  return std::string(out.View());
}

std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n" + body +
         "</phrases>\r\n";
}

// The program on a phrase file, with its log.
class ProgramOnFile {
 public:
  ProgramOnFile(const std::wstring& file, bool hook, const std::wstring& moreArguments = {})
      : log_(DesktopDir() + L"\\debug.txt") {
    DeleteFileW(log_.c_str());
    program_ = std::make_unique<Process>(
        BinDir() + L"quillorymatic.exe",
        std::wstring(hook ? L"" : L"-nohook ") + L"-debug \"-open=" + file + L"\" " + moreArguments);
    if (program_->Started()) main_ = WaitForWindow(L"TqymMWnd4.UnicodeClass", program_->Id(), kWait);
  }
  ~ProgramOnFile() { Close(); }

  bool Started() const { return main_ != nullptr; }
  HWND Main() const { return main_; }
  HANDLE Handle() const { return program_->Handle(); }
  std::string Log() const { return ReadFileBytes(log_); }
  bool WaitForLog(const char* text, DWORD ms = kWait) const {
    return PumpUntil([&] { return Log().find(text) != std::string::npos; }, ms);
  }
  // The peak of the program's working set so far, and the working set now,
  // in MB.
  size_t PeakMB() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(program_->Handle(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize >> 20;
  }
  size_t NowMB() const {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(program_->Handle(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize >> 20;
  }
  bool Close() {
    if (main_) PostMessageW(main_, WM_CLOSE, 0, 0);
    main_ = nullptr;
    return program_->WaitForExit(kWait);
  }

 private:
  std::wstring log_;
  std::unique_ptr<Process> program_;
  HWND main_ = nullptr;
};

// Answers the load error dialog with Escape (read-only use) and the box
// that tells it with Return, each once it is in front; true when both went.
bool UseReadOnly(HWND dialog, DWORD processId) {
  const auto answer = [](HWND window, const wchar_t* key) {
    if (!PumpUntil([&] {
          SetForegroundWindow(window);
          return GetForegroundWindow() == window;
        }, kWait))
      return false;
    if (!WaitForXFocus(window, kWait)) {
      ADD_FAILURE() << KeyboardReport();
      return false;
    }
    return XKey(key) && PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, kWait);
  };
  if (!answer(dialog, L"Escape")) return false;
  const HWND box = WaitForWindow(L"#32770", processId, kWait);
  return box && answer(box, L"Return");
}

// ------------------------------------------------------------- folders

TEST(ProgramStore, ThePicturesOfHtmlPhrasesLieInTheTemporaryFolderWhileTheProgramRuns) {
  const std::string picture = "\x89PNG\r\n\x1A\n a picture of an HTML phrase";
  const std::string document = Document(
      "<phrase><description>" + B64("Logo") + "</description>\r\n<html>" + B64("<img src=\"file:///[QYM_IMAGE/0]\">") +
      "</html>\r\n<htmlimages>" + B64("0123ABCD.png") + "</htmlimages>\r\n</phrase>\r\n");
  const std::wstring file = TempFolder() + L"qym html start.qyb";
  const std::string stored = PhraseArchive({{u"html_images/0123ABCD.png", picture}}, document);
  WriteBytes(file, stored);
  wchar_t temp[MAX_PATH];
  const DWORD n = ExpandEnvironmentStringsW(L"%TEMP%", temp, MAX_PATH);
  ASSERT_GT(n, 0u);
  wchar_t longTemp[MAX_PATH];
  ASSERT_GT(GetLongPathNameW(temp, longTemp, MAX_PATH), 0u);
  const std::wstring programTemp = std::wstring(longTemp) + L"\\QuillorymaticTemp\\";
  {
    ProgramOnFile program(file, false);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog(" phrases loaded in ")) << program.Log();
    EXPECT_EQ(ReadFileBytes(programTemp + L"0123ABCD.png"), picture);
    wchar_t appData[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    EXPECT_NE(GetFileAttributesW((std::wstring(appData) + L"\\Quillorymatic").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the user's data folder is made at start";
    ASSERT_TRUE(program.Close());
  }
  EXPECT_EQ(GetFileAttributesW(programTemp.c_str()), INVALID_FILE_ATTRIBUTES) << "the temporary folder goes at exit";
  EXPECT_EQ(ReadFileBytes(file), stored) << "nothing changed, nothing written";
  DeleteFileW(file.c_str());
}

// ------------------------------------------------------ hostile files

// The files are made by each test that opens them.
class HostileFileInTheProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(HostileFileInTheProgram, IsRefusedInLessThan256MBAndNothingIsWritten) {
  const testing::THostileFile hostile = testing::MakeHostileFile(GetParam());
  const std::wstring file = TempFolder() + L"qym hostile.qyb";
  WriteBytes(file, hostile.bytes);
  ProgramOnFile program(file, false);
  ASSERT_TRUE(program.Started());
  // It answers while it reads, and reports the file not loaded.
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer));
  ASSERT_TRUE(program.WaitForLog("Phrase file not loaded")) << program.Log().substr(0, 2000);
  const size_t peak = program.PeakMB();
  EXPECT_GT(peak, 0u) << "the system tells the program's memory";
  EXPECT_LT(peak, 256u) << hostile.name << " claims " << (hostile.documentSize >> 20) << " MB";
  RecordProperty("peak_MB", int(peak));
  ASSERT_TRUE(program.Close());
  const std::string log = program.Log();
  EXPECT_LT(log.size(), 64000u) << "the log quotes short excerpts";
  EXPECT_EQ(ReadFileBytes(file), hostile.bytes);
  EXPECT_EQ(GetFileAttributesW((file + L".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileInTheProgram, ::testing::ValuesIn(testing::HostileFileNames()),
                         [](const auto& info) { return std::string(info.param); });

// A phrase file that does not load is told in the program's error dialog,
// which names the file in UTF-16 with the error; without a backup it cannot
// be restored. Escape keeps the file read-only, which a box then tells;
// the program goes on answering and writes nothing.
TEST(ProgramStore, AFileThatDoesNotLoadIsToldInTheErrorDialogByItsName) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  const std::wstring file = TempFolder() + L"qym Gr\u00FC\u00DFe \u65E5\u672C.qyb";
  const std::string bytes = "This is no phrase file at all.";
  WriteBytes(file, bytes);
  ProgramOnFile program(file, false);
  ASSERT_TRUE(program.Started());
  const DWORD id = GetProcessId(program.Handle());
  const HWND dialog = WaitForWindow(L"TXMLErrDlg.UnicodeClass", id, kWait);
  ASSERT_NE(dialog, nullptr) << program.Log().substr(0, 2000);
  const auto child = [](HWND parent, const wchar_t* cls, const wchar_t* text = nullptr) {
    return FindWindowExW(parent, nullptr, cls, text);
  };
  const auto text = [](HWND w) {
    wchar_t buffer[2048] = {};
    GetWindowTextW(w, buffer, 2048);
    return std::wstring(buffer);
  };
  // The dialog's window is made before it is filled and shown.
  std::wstring message;
  EXPECT_TRUE(PumpUntil([&] {
    message = text(child(dialog, L"TUniLabel.UnicodeClass"));
    return IsWindowVisible(dialog) && message.find(file) != std::wstring::npos;
  }, kWait))
      << WideStringToUTF8(std::u16string(message.begin(), message.end())) << " / "
      << WideStringToUTF8(std::u16string(file.begin(), file.end()));
  // The restore button is there but has no backup to restore.
  const HWND restore = child(dialog, L"TUniButton.UnicodeClass", L"Restore from backup");
  ASSERT_NE(restore, nullptr);
  EXPECT_FALSE(IsWindowEnabled(restore));
  EXPECT_NE(child(dialog, L"TUniButton.UnicodeClass", L"Use in read only mode"), nullptr);
  // Escape: read-only use, which an information box tells.
  ASSERT_TRUE(UseReadOnly(dialog, id));
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer));
  ASSERT_TRUE(program.Close());
  EXPECT_EQ(ReadFileBytes(file), bytes);
  DeleteFileW(file.c_str());
}

// A phrase file of the old format, a megabyte small, whose compressed
// texts unpack to nine times 100 MB: the program refuses it whole and says
// why, keeps answering while it reads, stays below 600 MB, types nothing
// for its abbreviations, and leaves the file as it was.
TEST(ProgramStore, AFileThatUnpacksBeyondItsBudgetIsRefusedSmallAndAnswering) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  const std::string bytes = testing::CompressedValuesFile(9, 100000000);
  ASSERT_LT(bytes.size(), size_t(2) << 20);
  const std::wstring file = TempFolder() + L"qym old compressed.qyb";
  WriteBytes(file, bytes);
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  ProgramOnFile program(file, true);
  ASSERT_TRUE(program.Started());
  const DWORD id = GetProcessId(program.Handle());
  // It keeps answering while it reads (from the start of the load to its
  // end, which the log tells), and tells the refusal: a message sent while
  // the log says it reads is answered before the log says the load ended.
  // A program that read in one go would answer only after its end. How long
  // an answer takes is left to the machine: a busy one keeps any program
  // waiting now and then. So is how many messages fit into the reading: it
  // ends at the budget, which a fast machine reaches in a fraction of a
  // second.
  HWND dialog = nullptr;
  int sentWhileReading = 0, answeredWhileReading = 0;
  const auto reading = [&] {
    const std::string log = program.Log();
    return log.find("OnLoadStart") != std::string::npos && log.find("Load failed") == std::string::npos &&
           log.find(" phrases loaded in ") == std::string::npos;
  };
  ASSERT_TRUE(PumpUntil(
      [&] {
        const bool readingBefore = reading();
        DWORD_PTR answer = 0;
        const bool answered = SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer) != 0;
        if (readingBefore) {
          ++sentWhileReading;
          if (answered && reading()) ++answeredWhileReading;
        }
        dialog = WaitForWindow(L"TXMLErrDlg.UnicodeClass", id, 10);
        return dialog && IsWindowVisible(dialog);
      },
      3 * kWait))
      << program.Log().substr(0, 2000);
  EXPECT_GE(answeredWhileReading, 1) << "of " << sentWhileReading
                                     << " messages sent while the program read, it answered "
                                     << answeredWhileReading << " before the load ended\n"
                                     << program.Log();
  const HWND label = FindWindowExW(dialog, nullptr, L"TUniLabel.UnicodeClass", nullptr);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(label).find(L"more than 128 MB") != std::wstring::npos; }, kWait))
      << Utf8Of(TextOf(label));
  // Used read-only, as the dialog offers.
  ASSERT_TRUE(UseReadOnly(dialog, id));
  // Its abbreviations type nothing. The keys go to the target once it has
  // the keyboard again: the program's windows may take it back as its
  // boxes close.
  const auto clear = [&] {
    SendMessageW(GetDlgItem(target.Window(), 1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    target.Activate();
    GiveXFocus(target.Window());
  };
  ASSERT_TRUE(TypeWithRetries(L"p1 ", clear, [&] { return target.Text() == u"p1 "; }, PumpUntil, 12))
      << target.Describe();
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(target.Text(), u"p1 ");
  DWORD_PTR answer = 0;
  EXPECT_TRUE(SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer));
  const size_t peak = program.PeakMB();
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, 600u);
  RecordProperty("peak_MB", int(peak));
  // Nothing of the refused file is held.
  EXPECT_LT(program.NowMB(), 300u);
  ASSERT_TRUE(program.Close());
  EXPECT_TRUE(ReadFileBytes(file) == bytes) << "the refused file was written";
  DeleteFileW(file.c_str());
}

// A phrase larger than an output takes asks before it goes out; refused,
// nothing goes out, the typed autotext comes back, and the program stays
// small.
TEST(ProgramStore, APhraseLargerThanAnOutputAsksFirst) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  PasteTarget target(false);
  ASSERT_TRUE(target.Ready()) << target.Describe();
  ProgramOnDocument program(PhraseFileXml({{u"big", std::u16string(3000000, u'x')}}), L"qym large phrase.qyb");
  ASSERT_TRUE(program.Ready()) << program.Describe();
  ASSERT_TRUE(target.Activate()) << target.Describe();
  ASSERT_TRUE(XType(L"a big "));
  HWND question = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        question = WaitForWindow(L"ExMsgForm.UnicodeClass", program.ProcessId(), 10);
        return question && IsWindowVisible(question) && GetForegroundWindow() == question;
      },
      kWait))
      << target.Describe() << "\n" << program.Log().substr(0, 3000);
  const HWND label = FindWindowExW(question, nullptr, L"TUniLabel.UnicodeClass", nullptr);
  EXPECT_NE(TextOf(label).find(L"3000000 characters"), std::wstring::npos) << Utf8Of(TextOf(label));
  PumpUntil([] { return false; }, 100);
  ASSERT_TRUE(XKey(L"Escape"));
  EXPECT_TRUE(target.WaitForText(u"a big ", kWait)) << target.Describe();
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(target.Text(), u"a big ") << target.Describe();
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, program.ProcessId());
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(GetProcessMemoryInfo(process, &counters, sizeof counters));
  CloseHandle(process);
  EXPECT_LT(counters.PeakWorkingSetSize >> 20, 600u);
}

// While it loads a file whose document takes long to arrive (a value too
// long to be read, inflated to its end first), the program answers the
// messages other programs send it: an answer comes back before the load
// has ended, and a second start's request waits for the end of the load.
TEST(ProgramStore, TheWindowAnswersWhileALongLoadRuns) {
  const testing::THostileFile slow = testing::HugeValueFile("slow", uint64_t(130) << 20);
  const std::wstring file = TempFolder() + L"qym slow.qyb";
  WriteBytes(file, slow.bytes);
  ProgramOnFile program(file, false);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForLog("Loading Local file: ")) << program.Log();
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, kWait, &answer));
  // The load ends with the count of phrases logged.
  EXPECT_EQ(program.Log().find(" phrases loaded in "), std::string::npos) << "answered only after the load:\n" << program.Log();
  // A second start hands its request over and ends while the load runs;
  // the request is carried out once the load has ended.
  {
    Process second(BinDir() + L"quillorymatic.exe", L"\"-open=C:\\later.qyb\"");
    ASSERT_TRUE(second.WaitForExit(kWait));
  }
  // On a busy machine starting the second process can take longer than the
  // whole load; then only the order below says something.
  if (program.Log().find(" phrases loaded in ") != std::string::npos)
    RecordProperty("note", "the load ended before the second start did; only the order of the two was checked");
  ASSERT_TRUE(program.WaitForLog("Request 2 (-open=): C:\\later.qyb"));
  const std::string log = program.Log();
  EXPECT_LT(log.find(" phrases loaded in "), log.find("Request 2 (-open=): C:\\later.qyb"));
  ASSERT_TRUE(program.WaitForLog("Phrase file not loaded"));
  ASSERT_TRUE(program.Close());
  DeleteFileW(file.c_str());
}

// ------------------------------------------------------- a whole run

// The Unix path of a file Wine shows as `path`, for the shell.
std::string UnixPath(const std::wstring& path) {
  return Utf8Of(UnixPathOf(path));
}

// The element `name` with the Base64 of `text`, as the file holds it.
std::string Element(const char* name, const std::string& text) {
  return "<" + std::string(name) + ">" + B64(text) + "</" + name + ">";
}

// A phrase file with an HTML phrase and its picture, a formatted phrase
// whose plain text is its description (left out, as files have it), a
// phrase whose boundary set is "#", "1", "0", and a variable: the program
// loads it, a typed autotext outputs the variable into notepad (which
// steps it and so saves the file), and the program is closed. 7-Zip's
// extraction of the saved file holds the picture, the plain text and the
// set as they were.
TEST(ProgramStore, AWholeRunKeepsPicturesPlainTextsAndBoundarySets) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  if (!HasUnixTool(L"7z") || !HasUnixTool(L"sh")) GTEST_SKIP() << "compares through 7-Zip (Debian package p7zip-full)";
  const std::string picture = "\x89PNG\r\n\x1A\n the picture of an HTML phrase";
  const std::string html = "<p><img src=\"file:///[QYM_IMAGE/0]\"></p>";
  const std::string rtf = "{\\rtf1\\ansi Kind regards}";
  const std::string document = Document(
      "<phrase><description>" + B64("Logo") + "</description>\r\n" + Element("text", "Our logo") + "\r\n" +
      Element("html", html) + "\r\n" + Element("htmlimages", "0123ABCD.png") + "\r\n</phrase>\r\n" +
      "<phrase><description>" + B64("Kind regards") + "</description>\r\n" + Element("rtf", rtf) + "\r\n</phrase>\r\n" +
      "<phrase><autotext>" + B64("zq") + "</autotext>\r\n<amodeleft>10</amodeleft>\r\n" + Element("leftchars", "#3510") +
      "\r\n<description>" + B64("Set") + "</description>\r\n</phrase>\r\n" +
      "<variable><autotext>" + B64("vv") + "</autotext>\r\n<description>" + B64("Counter") +
      "</description>\r\n<value>5</value>\r\n</variable>\r\n");
  const std::wstring folder = TempFolder() + L"qym round trip\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"phrases.qyb";
  const std::string original = PhraseArchive({{u"html_images/0123ABCD.png", picture}}, document);
  WriteBytes(file, original);
  WriteBytes(folder + L"original.qyb", original);

  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  {
    ProgramOnFile program(file, true);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog("Start-up: ready")) << program.Log();
    ASSERT_TRUE(notepad.Activate());
    ASSERT_TRUE(XType(L"vv "));
    EXPECT_TRUE(PumpUntil([&] { return notepad.Text() == L"5 "; }, kWait)) << notepad.Describe();
    ASSERT_TRUE(program.WaitForLog("Saving file: ")) << "the output stepped the variable";
    ASSERT_TRUE(program.Close());
  }

  const std::string folderUnix = UnixPath(folder);
  const std::string key(kScrambleKey);
  ASSERT_TRUE(RunUnixScript("cd '" + folderUnix + "' && rm -rf before after && 7z x -y '-p" + key +
                                        "' -obefore original.qyb >/dev/null && 7z x -y '-p" + key +
                                        "' -oafter phrases.qyb >/dev/null",
                            kWait));
  const std::string before = ReadFileBytes(folder + L"before\\phrases.qyb");
  const std::string after = ReadFileBytes(folder + L"after\\phrases.qyb");
  ASSERT_EQ(before, document) << "7-Zip reads the file as it was made";
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(ReadFileBytes(folder + L"after\\html_images\\0123ABCD.png"), picture) << "the picture";
  for (const std::string& kept : {Element("html", html), Element("htmlimages", "0123ABCD.png"), Element("rtf", rtf),
                                  Element("leftchars", "#3510"), Element("text", "Our logo")})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
  // The plain text of the formatted phrase is its description, kept in the
  // file from now on.
  const size_t rtfPhrase = after.find(Element("rtf", rtf));
  const size_t phraseStart = after.rfind("<phrase>", rtfPhrase);
  const size_t phraseEnd = after.find("</phrase>", rtfPhrase);
  ASSERT_NE(phraseStart, std::string::npos);
  EXPECT_NE(after.substr(phraseStart, phraseEnd - phraseStart).find(Element("text", "Kind regards")), std::string::npos)
      << after;
  EXPECT_NE(after.find("<value>6</value>"), std::string::npos) << "the output changed the file";
  std::filesystem::remove_all(std::filesystem::path(folder));
}

}  // namespace
std::string SevenZipWordStore(const std::wstring& folder, std::string* listing) {
  const std::string key(kScrambleKey);
  if (!RunUnixScript("cd '" + UnixPath(folder) + "' && rm -rf extracted && 7z l -slt '-p" + key +
                                 "' words.pal > listing.txt; 7z x -y '-p" + key + "' -oextracted words.pal > /dev/null",
                    kWait))
    return {};
  if (listing) *listing = ReadFileBytes(folder + L"listing.txt");
  return ReadFileBytes(folder + L"extracted\\words.pal");
}

// The one visible window of the program's menus, beside notepad's caret
// and not over it, while notepad keeps the keyboard; none when it fails.
HWND SuggestionMenuBesideCaret(DWORD program, const Notepad& notepad, std::string& why) {
  std::vector<HWND> menus;
  if (!PumpUntil([&] { return (menus = VisibleWindowsOf(L"TExForm.UnicodeClass", program)).size() == 1; }, kWait)) {
    why = "menu windows: " + std::to_string(menus.size());
    return nullptr;
  }
  const RECT caret = notepad.Caret();
  RECT menu{}, overlap{};
  GetWindowRect(menus[0], &menu);
  // The program may read the caret a moment before notepad has drawn the
  // last typed characters (at most the word "The " that asked for the menu;
  // a busy machine lets the program see its blank first): the menu stands
  // up to that word's width left of the caret.
  constexpr int kCaretLag = 32;
  // A menu that would leave the screen on the right stands left of the
  // caret instead, ending there, or at the screen's edge when the caret is
  // past it (notepad's window lies where Wine puts it, and the caret may be
  // near or beyond the screen's edge).
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromRect(&menu, MONITOR_DEFAULTTONEAREST), &monitor);
  const bool leftOfTheCaret = caret.right + (menu.right - menu.left) > monitor.rcWork.right &&
                              std::abs(menu.right - std::min(caret.right, monitor.rcWork.right)) <= kCaretLag;
  // Below the caret's line, or above it when the mouse pointer rests where
  // it would stand below.
  const bool onTheLine = std::abs(menu.top - caret.bottom) <= 4 || std::abs(menu.bottom - caret.top) <= 4;
  if (caret.bottom == 0 || IntersectRect(&overlap, &menu, &caret) || !onTheLine ||
      (std::abs(menu.left - caret.right) > kCaretLag && !leftOfTheCaret))
    why = "menu from " + std::to_string(menu.left) + "," + std::to_string(menu.top) + " to " +
          std::to_string(menu.right) + "," + std::to_string(menu.bottom) + ", caret at " + std::to_string(caret.right) +
          "," + std::to_string(caret.bottom) + ", screen's work area ends at " + std::to_string(monitor.rcWork.right);
  else if (!notepad.HasKeyboard())
    why = "notepad lost the keyboard";
  return why.empty() ? menus[0] : nullptr;
}

bool XKey(const wchar_t* keys) { return StartUnixTool(L"xdotool", std::wstring(L"key --delay 60 ") + keys); }

// Auto-learn with its own defaults: a sentence of five words typed twice
// into notepad is offered at the caret when its first word starts a third
// sentence (and not before), in a menu beside notepad's caret that leaves
// notepad the keyboard; the execute key (Tab) types the rest of the
// sentence. At exit the program writes its word store, which 7-Zip lists
// and extracts with the fixed key; the next run reads the store and offers
// the sentence again, and Escape closes the menu without typing.
TEST(ProgramStore, ASentenceTypedTwiceIsOfferedAgainAndTheDictionarySurvivesARestart) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  if (!HasUnixTool(L"7z") || !HasUnixTool(L"sh")) GTEST_SKIP() << "reads the store through 7-Zip (Debian package p7zip-full)";
  const std::wstring folder = TempFolder() + L"qym learn run\\";
  std::filesystem::remove_all(std::filesystem::path(folder));
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"phrases.qyb";
  WriteBytes(file, PhraseArchive({}, Document("")));
  const std::wstring store = folder + L"words.pal";
  const std::wstring dictionary = L"\"-dictionary=" + store + L"\"";
  const std::wstring sentence = L"The quick brown fox jumps. ";

  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  {
    ProgramOnFile program(file, true, dictionary);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog("Start-up: ready")) << program.Log();
    ASSERT_TRUE(program.WaitForLog("Word store: 0 words")) << program.Log();
    ASSERT_TRUE(notepad.Activate());
    ASSERT_TRUE(XType(sentence + sentence));
    ASSERT_TRUE(PumpUntil([&] { return notepad.Text() == sentence + sentence; }, kWait));
    EXPECT_EQ(program.Log().find("Suggestions: "), std::string::npos) << "nothing is offered while it is learned";
    ASSERT_TRUE(XType(L"The "));
    EXPECT_TRUE(program.WaitForLog("Suggestions: 1")) << program.Log();
    std::string why;
    ASSERT_NE(SuggestionMenuBesideCaret(GetProcessId(program.Handle()), notepad, why), nullptr) << why;
    ASSERT_TRUE(XKey(L"Tab"));
    EXPECT_TRUE(PumpUntil([&] { return notepad.Text() == sentence + sentence + L"The quick brown fox jumps."; }, kWait))
        << notepad.Describe() << "\n" << program.Log();
    EXPECT_TRUE(PumpUntil([&] { return VisibleWindowsOf(L"TExForm.UnicodeClass", GetProcessId(program.Handle())).empty(); }, kWait));
    EXPECT_TRUE(notepad.HasKeyboard());
    ASSERT_TRUE(program.Close());
  }
  ASSERT_NE(GetFileAttributesW(store.c_str()), INVALID_FILE_ATTRIBUTES) << "written at exit";

  std::string listing;
  const std::string words = SevenZipWordStore(folder, &listing);
  EXPECT_NE(listing.find("Path = words.pal"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n6.0.94"), std::string::npos) << "the archive comment\n" << listing;
  EXPECT_NE(listing.find("AES-128"), std::string::npos) << listing;
  EXPECT_EQ(words.substr(0, 8), "6.0.94\r\n");
  // The chosen suggestion typed by the program counts as a third use of
  // its words.
  for (const char* line : {"The ! !3! !0\r\n", "quick ! !3! !0\r\n", "jumps.! !3! !0\r\n"})
    EXPECT_NE(words.find(line), std::string::npos) << line << "\n" << words;

  {
    ProgramOnFile program(file, true, dictionary);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog("Start-up: ready")) << program.Log();
    EXPECT_TRUE(program.WaitForLog("Word store: 5 words")) << program.Log();
    ASSERT_TRUE(notepad.Activate());
    const std::wstring before = notepad.Text();
    ASSERT_TRUE(XType(L" The "));
    EXPECT_TRUE(program.WaitForLog("Suggestions: 1")) << program.Log();
    std::string why;
    ASSERT_NE(SuggestionMenuBesideCaret(GetProcessId(program.Handle()), notepad, why), nullptr) << why;
    ASSERT_TRUE(XKey(L"Escape"));
    EXPECT_TRUE(PumpUntil([&] { return VisibleWindowsOf(L"TExForm.UnicodeClass", GetProcessId(program.Handle())).empty(); }, kWait));
    EXPECT_EQ(notepad.Text(), before + L" The ") << "Escape types nothing";
    ASSERT_TRUE(program.Close());
  }
  std::filesystem::remove_all(std::filesystem::path(folder));
}

// What the program types itself is learned as the user's sentences are:
// an autotext typed into notepad outputs its phrase, whose words reach the
// word store written at exit, while the typed autotext does not.
TEST(ProgramStore, ThePhraseTheProgramTypesIsLearnedAndItsAutotextIsNot) {
  if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
  if (!HasUnixTool(L"7z") || !HasUnixTool(L"sh")) GTEST_SKIP() << "reads the store through 7-Zip (Debian package p7zip-full)";
  const std::wstring folder = TempFolder() + L"qym learn output\\";
  std::filesystem::remove_all(std::filesystem::path(folder));
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring file = folder + L"phrases.qyb";
  WriteBytes(file, PhraseArchive({}, Document("<phrase><autotext>" + B64("zsig") + "</autotext>\r\n<description>" +
                                              B64("Signature") + "</description>\r\n" +
                                              Element("text", "Kind regards from the whole team.") +
                                              "\r\n</phrase>\r\n")));
  Notepad notepad;
  ASSERT_TRUE(notepad.Ready()) << notepad.Describe();
  std::string log;
  {
    ProgramOnFile program(file, true, L"\"-dictionary=" + folder + L"words.pal\"");
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitForLog("Start-up: ready")) << program.Log();
    ASSERT_TRUE(notepad.Activate());
    ASSERT_TRUE(XType(L"zsig "));
    // The whole output, the typed blank that ended the autotext included:
    // a close while the output still types stops it, and the sentence ends
    // only with that blank.
    ASSERT_TRUE(PumpUntil([&] { return notepad.Text() == L"Kind regards from the whole team. "; }, kWait))
        << notepad.Describe();
    ASSERT_TRUE(program.Close());
    log = program.Log();
  }
  const std::string words = SevenZipWordStore(folder);
  for (const char* line : {"Kind ! !1! !0\r\n", "regards ! !1! !0\r\n", "team.! !1! !0\r\n"})
    EXPECT_NE(words.find(line), std::string::npos) << line << "\n" << words << "\nthe program's log:\n" << log;
  EXPECT_EQ(words.find("zsig"), std::string::npos) << words;
  std::filesystem::remove_all(std::filesystem::path(folder));
}

}  // namespace qym::test
