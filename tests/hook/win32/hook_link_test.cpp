// The program's link to its hook library: the version check and SetHook.
#include "app/win32/hook_link.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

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

// Tells apart the two ways to the same refusal: a library that is found but too old, and none at
// all.
struct RefusedCase {
  const char* name;
  const wchar_t* folder;  // under the test's folder
  bool found;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class HookLinkRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HookLinkRefusal, StopsAtTheVersionCheck) {
  // The folder names are appended directly and end in a backslash themselves, since the functions
  // under test get the folder with its trailing separator.
  const std::wstring folder = BinDir() + GetParam().folder;
  EXPECT_EQ(ReadHookLibraryVersion(folder).found, GetParam().found);
  EXPECT_FALSE(ReadHookLibraryVersion(folder).IsRequired());
  // A real message-only window is passed, so the refusal cannot come from a missing window, which
  // would give kNoHook instead.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const THookLinkResult result = StartHookLibrary(folder, window);
  EXPECT_EQ(result.hookThreadId, 0u);
  // A missing library gives the same error as an old one, so the user reads the same advice to
  // reinstall in both cases.
  EXPECT_EQ(result.error, THookLinkError::kWrongVersion);
  EXPECT_STREQ(HookLinkErrorText(result.error), L"qymkey.dll is too old, please reinstall Quillorymatic.");
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Folders, HookLinkRefusal,
                         ::testing::Values(RefusedCase{"OlderRelease", L"old_hook\\", true},
                                         RefusedCase{"Missing", L"no_such_folder\\", false}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// The version is read from the library's version resource as the system's
// version functions read it: for a library of the right release, an older
// one, a library without resources and a file that is no library at all.
struct VersionFileCase {
  const char* name;
  const wchar_t* copied;  // from the test's folder; null: a text file
  bool found;
  // Compared only when found is true; the 0 in the other cases is never checked.
  unsigned number;
};

void PrintTo(const VersionFileCase& c, std::ostream* os) { *os << c.name; }

class HookLibraryVersionFile : public ::testing::TestWithParam<VersionFileCase> {};

// Puts one file under the library's name into a folder of its own, reads its version through the
// program and through the system's functions, and requires both to agree on whether there is one
// and on its parts.
TEST_P(HookLibraryVersionFile, ReadsWhatTheSystemsVersionFunctionsRead) {
  const VersionFileCase& c = GetParam();
  // A folder beside a file of the run's own, named after it.
  const std::wstring own = test::OwnTempFile(L"hkv");
  ASSERT_FALSE(own.empty());
  const std::wstring folder = own + L".d";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
  // The reader is given only a folder, so whatever is copied must take the library's name, even a
  // DLL that is called something else.
  const std::wstring file = folder + L"\\" + kHookLibraryName;
  if (c.copied) {
    ASSERT_TRUE(CopyFileW((BinDir() + c.copied).c_str(), file.c_str(), FALSE)) << GetLastError();
  } else {
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The text starts with the two letters that open a Windows executable, so looking at those
    // alone would not be enough to turn the file away.
    const char text[] = "MZ but not a library at all\r\n";
    DWORD written = 0;
    WriteFile(h, text, sizeof text - 1, &written, nullptr);
    CloseHandle(h);
  }
  const THookLibraryVersion version = ReadHookLibraryVersion(folder + L"\\");
  EXPECT_EQ(version.found, c.found);
  if (c.found) EXPECT_EQ(version.Number(), c.number);
  // The system's way, for comparison.
  DWORD unused = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &unused);
  // With a size of 0 the buffer still gets one byte, and the chain of conditions below stops
  // before using it.
  std::vector<char> data(size ? size : 1);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block is returned as a pointer into data, so data must live as long as info is read.
  const bool systemFound = size && GetFileVersionInfoW(file.c_str(), 0, size, data.data()) &&
                           VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) && info;
  EXPECT_EQ(version.found, systemFound);
  if (systemFound && version.found) {
    // Each DWORD packs two parts: a dwFileVersionMS of 0x00060000 would be major 6, minor 0. The
    // low word of dwFileVersionLS is not compared.
    EXPECT_EQ(version.major, HIWORD(info->dwFileVersionMS));
    EXPECT_EQ(version.minor, LOWORD(info->dwFileVersionMS));
    EXPECT_EQ(version.release, HIWORD(info->dwFileVersionLS));
  }
  // The file goes first, because RemoveDirectoryW removes only an empty folder. Deleting it would
  // also fail if the reader had left it loaded as a module.
  EXPECT_TRUE(DeleteFileW(file.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(folder.c_str()));
  EXPECT_TRUE(DeleteFileW(own.c_str()));
}

INSTANTIATE_TEST_SUITE_P(
    Files, HookLibraryVersionFile,
    ::testing::Values(VersionFileCase{"ThisRelease", L"qymkey.dll", true, 6000155u},
                      VersionFileCase{"OlderRelease", L"old_hook\\qymkey.dll", true, 6000154u},
                      VersionFileCase{"ALibraryWithoutResources", L"qym_menu_watch.dll", false, 0},
                      VersionFileCase{"NoLibrary", nullptr, false, 0}),
    [](const ::testing::TestParamInfo<VersionFileCase>& info) { return info.param.name; });

TEST(HookLink, StartsTheHookThreadForTheMainWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  const THookLinkResult result = StartHookLibrary(BinDir(), window);
  // Fatal checks, since everything below posts to this thread id.
  ASSERT_EQ(result.error, THookLinkError::kNone);
  ASSERT_NE(result.hookThreadId, 0u);
  // The thread answers the main window's ping, and ends on WM_QUIT.
  PostThreadMessageW(result.hookThreadId, HM_Ping, 0, 0);
  bool answered = false;
  // Looks for the answer for up to five seconds. Each wait ends after 10 ms at the latest, so the
  // deadline is checked even if no message comes.
  for (const ULONGLONG end = GetTickCount64() + 5000; !answered && GetTickCount64() < end;) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_POSTMESSAGE);
    MSG msg;
    // The filter removes only the ping's answer for this window and leaves other messages in the
    // queue.
    answered = PeekMessageW(&msg, window, WM_HookPing, WM_HookPing, PM_REMOVE) != 0;
  }
  EXPECT_TRUE(answered);
  // The handle is opened before WM_QUIT is posted: once the thread has ended, its id may no longer
  // open or may belong to another thread.
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, result.hookThreadId);
  ASSERT_NE(thread, nullptr);
  PostThreadMessageW(result.hookThreadId, WM_QUIT, 0, 0);
  // The zero timeout only asks whether the thread has ended, so the predicate itself never blocks.
  EXPECT_TRUE(test::PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 5000));
  CloseHandle(thread);
  DestroyWindow(window);
}

TEST(HookLink, WithoutAWindowThereIsNoHook) {
  // The library in this folder passes the version check, so the null window is what fails here,
  // and the error is kNoHook rather than kWrongVersion.
  const THookLinkResult result = StartHookLibrary(BinDir(), nullptr);
  EXPECT_EQ(result.hookThreadId, 0u);
  EXPECT_EQ(result.error, THookLinkError::kNoHook);
  EXPECT_STREQ(HookLinkErrorText(result.error), L"Unable to set keyboard hook.");
}

}  // namespace
}  // namespace qym
