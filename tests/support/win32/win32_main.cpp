// Entry point of the Win32 test executable run under Wine.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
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

namespace {

// Wine ends the desktop process of a display a moment after the last
// program on it ended. A test process that joins the desktop just then
// keeps a desktop window that is destroyed under it: each window it makes
// fails ("invalid window handle") and its tests fail before they begin.
bool JoinedAClosingDesktop() {
  const HWND probe = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  if (probe) {
    DestroyWindow(probe);
    return false;
  }
  return GetLastError() == ERROR_INVALID_WINDOW_HANDLE;
}

// Runs this command line once more in a new process, which gets a desktop
// of its own, and ends as it ends.
int RunAgainInANewProcess() {
  SetEnvironmentVariableW(L"QYM_TESTS_RUN_AGAIN", L"1");
  std::wstring line = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    std::printf("the tests could not be run again (system error %lu)\n", GetLastError());
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return int(code);
}

}  // namespace

int main(int argc, char** argv) {
  // A crash must fail the test, never wait for a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // Said in the test's output, where scripts/test.sh finds it and lists
  // the test with those that needed a second try; once only.
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::string(argv[i]) == "--gtest_list_tests";
  if (!listing && !GetEnvironmentVariableW(L"QYM_TESTS_RUN_AGAIN", nullptr, 0) && JoinedAClosingDesktop()) {
    std::printf("the tests run again in a new process: Wine's desktop closed as this one joined it "
                "(a window could not be made: invalid window handle)\n");
    std::fflush(stdout);
    return RunAgainInANewProcess();
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UnixToolsEnd);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
  return RUN_ALL_TESTS();
}
