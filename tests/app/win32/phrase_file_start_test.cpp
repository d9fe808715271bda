// The program under Wine loads the phrase file given with "-open=" at
// start and logs the phrase count.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/streams.h"
#include "paste_harness.h"
#include "services/scramble.h"
#include "support/win32/win32_support.h"
#include "zip/zip_archive.h"

namespace qym {
namespace {

using test::BinDir;
using test::Process;
using test::ProgramCopy;
using test::UserSettingsFile;

// Three phrases as the program writes them (descriptions in Base64).
constexpr char kThreePhrases[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>7.0.6</min_ver>\r\n"
    "<folder><description>TWFpbA==</description>\r\n"
    "<phrase><autotext>c2c=</autotext>\r\n<description>UmVnYXJkcw==</description>\r\n</phrase>\r\n"
    "<phrase><description>VGhhbmtz</description>\r\n</phrase>\r\n"
    "</folder>\r\n"
    "<phrase><description>SGVsbG8=</description>\r\n</phrase>\r\n"
    "</phrases>\r\n";

std::wstring TempPhraseFile() {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + L"qym \u00C4 start test.qyb";
}

TEST(PhraseFileStart, TheFileGivenWithOpenIsLoadedAtStart) {
  const std::wstring file = TempPhraseFile();
  {
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out << kThreePhrases;
  }
  const std::wstring log = test::DesktopDir() + L"\\debug.txt";
  DeleteFileW(log.c_str());

  Process program(BinDir() + L"quillorymatic.exe", L"-nohook -debug \"-open=" + file + L"\"");
  ASSERT_TRUE(program.Started());
  HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(program.WaitForExit(10000));

  const std::string text = test::ReadFileBytes(log);
  // The folder and its two phrases, and the phrase at the top: four items.
  EXPECT_NE(text.find(") 4 phrases loaded in "), std::string::npos) << text;
  EXPECT_NE(text.find("Loading Local file: "), std::string::npos) << text;
  EXPECT_NE(text.find("qym \xC3\x84 start test.qyb"), std::string::npos) << text;
  EXPECT_EQ(text.find("ErrorCode: #12"), std::string::npos) << text;
  // Loading changes nothing in the file.
  EXPECT_EQ(test::ReadFileBytes(file), kThreePhrases);
  DeleteFileW(file.c_str());
  DeleteFileW(log.c_str());
}

// The main phrase file begins to load before the program's window is made:
// what the settings file says of it (the lists it keeps, the interface
// language their names take) applies all the same, to the lists the load
// makes.
TEST(PhraseFileStart, TheStoredSettingsApplyToTheFileLoadedAtStart) {
  struct Case {
    const char* settings;
    std::vector<std::string> made;    // lists the log names
    std::vector<std::string> absent;  // lists it must not name
  };
  const Case cases[] = {
      // The language after "Automatic" and English: the test language.
      {"[Dialogs]\r\nLanguage=2\r\n[General]\r\nDoClipCache=1\r\nDoLastUsed=0\r\n",
       {"OnListCreated: Zwischenablage-Verlauf"},
       {"OnListCreated: Zuletzt benutzte Phrasen", "OnListCreated: Clipboard history"}},
      {"[Dialogs]\r\nLanguage=2\r\n[General]\r\nDoClipCache=0\r\nDoLastUsed=1\r\n",
       {"OnListCreated: Zuletzt benutzte Phrasen"},
       {"OnListCreated: Zwischenablage-Verlauf", "OnListCreated: Last used phrases"}},
      {"[Dialogs]\r\nLanguage=1\r\n[General]\r\nDoClipCache=1\r\nDoLastUsed=1\r\n",
       {"OnListCreated: Clipboard history", "OnListCreated: Last used phrases"},
       {"OnListCreated: Zwischenablage-Verlauf"}},
  };
  const std::wstring file = TempPhraseFile();
  {
    std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
    out << kThreePhrases;
  }
  ProgramCopy copy({L"qymkey.dll", L"two_languages\\raveduz.dll"});
  ASSERT_TRUE(copy.Copied());
  const std::wstring log = test::DesktopDir() + L"\\debug.txt";
  for (const Case& c : cases) {
    UserSettingsFile settings(c.settings);
    ASSERT_TRUE(settings.Written());
    DeleteFileW(log.c_str());
    Process program(copy.Program(), L"-nohook -debug \"-open=" + file + L"\"");
    ASSERT_TRUE(program.Started());
    HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
    ASSERT_NE(main, nullptr) << c.settings;
    std::string text;
    EXPECT_TRUE(test::PumpUntil(
        [&] { return (text = test::ReadFileBytes(log)).find("Start-up: ready at ") != std::string::npos; }, 15000))
        << c.settings << "the start did not end:\n" << text;
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000)) << c.settings;
    text = test::ReadFileBytes(log);
    for (const std::string& line : c.made) EXPECT_NE(text.find(line), std::string::npos) << c.settings << text;
    for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << c.settings << text;
  }
  DeleteFileW(file.c_str());
  DeleteFileW(log.c_str());
}

// `document` as the program stores it: an archive under the fixed key whose
// comment says "only import" and "silent".
std::string OnlyImportArchive(const std::string& document) {
  TMemoryStream out;
  zip::TZipArchive archive;
  archive.OpenArchiveStream(out, true);
  archive.SetComment("7.0.6\r\n6.0.155\r\n-1\r\n-1\r\n0\r\n0");
  archive.SetPassword(std::string(kScrambleKey));
  archive.EncryptionMethod = zip::TZACryptoAlgorithm::caAES_128;
  TReadOnlyMemoryStream source(document.data(), document.size());
  archive.AddFromStream(u"phrases.qyb", source);
  archive.CloseArchive();
  return std::string(out.View());
}

// A file the "-open=" switch names that says it is only to be imported is
// imported into the main phrase file, which is the one the settings name:
// the load that begins before the main window loads that one. The file says
// so in its head as plain XML, or in its comment as an archive.
TEST(PhraseFileStart, AFileOnlyToBeImportedIsImportedNotOpened) {
  std::string plain = kThreePhrases;
  const std::string at = "<min_ver>7.0.6</min_ver>\r\n";
  plain.insert(plain.find(at) + at.size(), "<onlyimport>-1</onlyimport>\r\n<silent>-1</silent>\r\n");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"plain XML", plain}, {"archive", OnlyImportArchive(kThreePhrases)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring file = TempPhraseFile();
    {
      std::ofstream out(std::filesystem::path(file), std::ios::binary | std::ios::trunc);
      out.write(c.bytes.data(), std::streamsize(c.bytes.size()));
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring mainFile = std::wstring(temp) + L"qym start main.qyb";
    {
      std::ofstream out(std::filesystem::path(mainFile), std::ios::binary | std::ios::trunc);
      out << kThreePhrases;
    }
    std::string mainPath;
    for (wchar_t c : mainFile) mainPath += char(c);
    UserSettingsFile settings("[Phrase File]\r\nPhrasesLocation=" + mainPath + "\r\n");
    ASSERT_TRUE(settings.Written());
    const std::wstring log = test::DesktopDir() + L"\\debug.txt";
    DeleteFileW(log.c_str());
    Process program(BinDir() + L"quillorymatic.exe", L"-nohook -debug \"-open=" + file + L"\"");
    ASSERT_TRUE(program.Started());
    HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 15000);
    ASSERT_NE(main, nullptr);
    // The import comes once the start is over: the main file's count changes.
    const auto imported = [](const std::string& text) {
      const size_t ready = text.find("Start-up: ready at ");
      return ready != std::string::npos && text.find("OnCountChanged: My phrases", ready) != std::string::npos;
    };
    std::string text;
    EXPECT_TRUE(test::PumpUntil([&] { return imported(text = test::ReadFileBytes(log)); }, 15000))
        << "no import after the start:\n" << text;
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(10000));
    text = test::ReadFileBytes(log);
    // The settings' file was loaded, and no other as the main file.
    EXPECT_NE(text.find("Loading Local file: " + mainPath + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("start test.qyb\r\n"), std::string::npos) << "the file to import was opened\n" << text;
    EXPECT_NE(text.find(") 4 phrases loaded in "), std::string::npos) << text;
    DeleteFileW(file.c_str());
    DeleteFileW(mainFile.c_str());
    DeleteFileW(log.c_str());
  }
}

}  // namespace
}  // namespace qym
