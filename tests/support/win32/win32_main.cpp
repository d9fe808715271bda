// Entry point of the Win32 test executable run under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "support/win32/win32_support.h"

namespace {

// The program keeps its settings in the user's data folder of the Wine
// prefix, which all tests of a run share. Each test starts the program with
// its defaults: what an earlier test's program wrote at its close goes
// before the next test. Only the discovery of phrase servers is kept on the
// loopback (a test never asks the network). A test that wants a settings
// file writes its own.
class FreshSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    wchar_t dir[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, dir))) return;
    const std::wstring folder = std::wstring(dir) + L"\\Quillorymatic";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string bytes = qym::test::LoopbackNetworkSettings();
    HANDLE file = CreateFileW((folder + L"\\config6.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
};

}  // namespace

namespace {

// Every test waits, at its end, for the X tools it started (xdotool typing
// keys) to finish: keys that arrive after a test has given up would land in
// the windows of the next one.
class UnixToolsEnd : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { qym::test::WaitForUnixTools(30000); }
};

}  // namespace

int main(int argc, char** argv) {
  // A crash must fail the test, never wait for a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UnixToolsEnd);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
  return RUN_ALL_TESTS();
}
