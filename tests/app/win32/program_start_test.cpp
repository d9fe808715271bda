// The program under Wine: single instance, the hand-over of a second start,
// the hidden main window and the debug log.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "services/program_messages.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::BinDir;
using test::Process;

const std::wstring kProgram = L"quillorymatic.exe";

// Stands in for a running first instance: owns the mutex and a window of
// the main window's class, and records what a second start sends it.
class FakeFirstInstance {
 public:
  struct Received {
    UINT msg;
    ULONG_PTR kind;
    std::string bytes;
  };

  FakeFirstInstance() {
    mutex_ = CreateMutexA(nullptr, TRUE, "Quillorymatic");
    window_ = test::CreateTestWindow(L"TqymMWnd4.UnicodeClass", &Proc, L"", true, this);
  }
  ~FakeFirstInstance() {
    DestroyWindow(window_);
    UnregisterClassW(L"TqymMWnd4.UnicodeClass", GetModuleHandleW(nullptr));
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  std::vector<Received> received;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto self = reinterpret_cast<FakeFirstInstance*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_COPYDATA) {
      auto cd = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      self->received.push_back({msg, cd->dwData, std::string(static_cast<const char*>(cd->lpData), cd->cbData)});
      return 0;
    }
    if (self && msg == WM_ShowInstance) {
      self->received.push_back({msg, 0, {}});
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
};

TEST(ProgramStart, SecondStartHandsOverTheOpenRequestAsTyped) {
  FakeFirstInstance first;
  Process second(BinDir() + kProgram, L"-debug \"-OPEN=C:\\\u00C4b\\x.qyb\" -import=ignored.qyb");
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitForExit(10000)) << "the second start must end";
  test::PumpUntil([&] { return !first.received.empty(); }, 1000);
  ASSERT_EQ(first.received.size(), 1u);
  EXPECT_EQ(first.received[0].msg, static_cast<UINT>(WM_COPYDATA));
  EXPECT_EQ(first.received[0].kind, 2u);
  // UTF-8 with its terminating zero.
  EXPECT_EQ(first.received[0].bytes, std::string("C:\\\xC3\x84" "b\\x.qyb\0", 13));
}

TEST(ProgramStart, SecondStartWithoutARequestPostsShowInstance) {
  for (const wchar_t* args : {L"", L"-open="}) {
    FakeFirstInstance first;
    Process second(BinDir() + kProgram, args);
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(second.WaitForExit(10000));
    test::PumpUntil([&] { return !first.received.empty(); }, 2000);
    ASSERT_EQ(first.received.size(), 1u) << "args: " << std::string(args, args + wcslen(args));
    EXPECT_EQ(first.received[0].msg, static_cast<UINT>(WM_ShowInstance));
  }
}

TEST(ProgramStart, RunsHiddenAndTakesRequestsFromSecondStarts) {
  const std::wstring log = test::DesktopDir() + L"\\debug.txt";
  DeleteFileW(log.c_str());

  Process first(BinDir() + kProgram, L"-nohook -debug");
  ASSERT_TRUE(first.Started());
  HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", first.Id(), 15000);
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(IsWindowVisible(main));

  {
    Process second(BinDir() + kProgram, L"\"-OPEN=C:\\\u00C4b\\x.qyb\"");
    ASSERT_TRUE(second.WaitForExit(10000));
  }
  {
    Process third(BinDir() + kProgram, L"");
    ASSERT_TRUE(third.WaitForExit(10000));
  }
  // The first instance is still there and still hidden.
  EXPECT_EQ(WaitForSingleObject(first.Handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(IsWindowVisible(main));

  PostMessageW(main, WM_CLOSE, 0, 0);
  ASSERT_TRUE(first.WaitForExit(10000));

  const std::string text = test::ReadFileBytes(log);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("Request 2 (-open=): C:\\\xC3\x84" "b\\x.qyb\r\n"), std::string::npos) << text;
  // The first line carries the date and time in round brackets.
  EXPECT_EQ(text[3], '(');
  // Busy from the start of the main window until its start-up is over
  // (the load of the main phrase file nests in it), and again while the
  // file a second start hands over is opened.
  const size_t nested = text.find("Quillorymatic disabled [2]");
  const size_t started = text.find("Quillorymatic enabled [0]");
  const size_t request = text.find("Request 2 (-open=)");
  const size_t opening = text.find("Quillorymatic disabled [1]", request);
  const size_t opened = text.find("Quillorymatic enabled [0]", opening);
  EXPECT_NE(nested, std::string::npos) << text;
  EXPECT_LT(text.find("Quillorymatic enabled [1]"), started);
  EXPECT_TRUE(nested < started && started < request) << text;
  EXPECT_TRUE(opening != std::string::npos && opened != std::string::npos) << text;
  // The system's name, read as the system really is.
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  ASSERT_TRUE(rtlGetVersion && rtlGetVersion(&v) == 0);
  EXPECT_NE(text.find("Windows Version: Windows "), std::string::npos) << text;
  EXPECT_EQ(text.find("Windows Version: Unknown"), std::string::npos) << text;
  if (v.dwMajorVersion == 6 && v.dwMinorVersion == 1 && v.wProductType == VER_NT_WORKSTATION)
    EXPECT_NE(text.find("Windows Version: Windows 7 (Build " + std::to_string(v.dwBuildNumber)), std::string::npos);
  if (v.dwMajorVersion == 10 && v.dwBuildNumber >= 22000 && v.wProductType == VER_NT_WORKSTATION)
    EXPECT_NE(text.find("Windows Version: Windows 11 (Build "), std::string::npos);
  DeleteFileW(log.c_str());
}

}  // namespace
}  // namespace qym
