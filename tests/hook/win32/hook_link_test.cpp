// The program's link to its hook library: the version check and SetHook.
#include "app/win32/hook_link.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "services/program_messages.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::BinDir;

TEST(HookLink, ReadsTheHookLibraryVersion) {
  const THookLibraryVersion version = ReadHookLibraryVersion(BinDir());
  EXPECT_TRUE(version.found);
  EXPECT_EQ(version.Number(), 6000155u);
  EXPECT_TRUE(version.IsRequired());
}

struct RefusedCase {
  const char* name;
  const wchar_t* folder;  // under the test's folder
  bool found;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HookLinkRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HookLinkRefusal, StopsAtTheVersionCheck) {
  const std::wstring folder = BinDir() + GetParam().folder;
  EXPECT_EQ(ReadHookLibraryVersion(folder).found, GetParam().found);
  EXPECT_FALSE(ReadHookLibraryVersion(folder).IsRequired());
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const THookLinkResult result = StartHookLibrary(folder, window);
  EXPECT_EQ(result.hookThreadId, 0u);
  EXPECT_EQ(result.error, THookLinkError::kWrongVersion);
  EXPECT_STREQ(HookLinkErrorText(result.error), L"qymkey.dll is too old, please reinstall Quillorymatic.");
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Folders, HookLinkRefusal,
                         ::testing::Values(RefusedCase{"OlderRelease", L"old_hook\\", true},
                                         RefusedCase{"Missing", L"no_such_folder\\", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(HookLink, StartsTheHookThreadForTheMainWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const THookLinkResult result = StartHookLibrary(BinDir(), window);
  ASSERT_EQ(result.error, THookLinkError::kNone);
  ASSERT_NE(result.hookThreadId, 0u);
  // The thread answers the main window's ping, and ends on WM_QUIT.
  PostThreadMessageW(result.hookThreadId, HM_Ping, 0, 0);
  bool answered = false;
  for (const ULONGLONG end = GetTickCount64() + 5000; !answered && GetTickCount64() < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    MSG msg;
    answered = PeekMessageW(&msg, window, WM_HookPing, WM_HookPing, PM_REMOVE) != 0;
  }
  EXPECT_TRUE(answered);
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, result.hookThreadId);
  ASSERT_NE(thread, nullptr);
  PostThreadMessageW(result.hookThreadId, WM_QUIT, 0, 0);
  EXPECT_TRUE(test::PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 5000));
  CloseHandle(thread);
  DestroyWindow(window);
}

TEST(HookLink, WithoutAWindowThereIsNoHook) {
  const THookLinkResult result = StartHookLibrary(BinDir(), nullptr);
  EXPECT_EQ(result.hookThreadId, 0u);
  EXPECT_EQ(result.error, THookLinkError::kNoHook);
  EXPECT_STREQ(HookLinkErrorText(result.error), L"Unable to set keyboard hook.");
}

}  // namespace
}  // namespace qym
