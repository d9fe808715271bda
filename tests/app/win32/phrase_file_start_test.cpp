// The program under Wine loads the phrase file given with "-open=" at
// start and logs the phrase count.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::BinDir;
using test::Process;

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

}  // namespace
}  // namespace qym
