// The program loads the language library from its own folder at start; a
// missing library is reported in an error box and the program goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/win32/win32_support.h"

namespace qym {
namespace {

using test::BinDir;
using test::Process;
using test::ProgramCopy;

// Every top-level window of the class that belongs to the process.
std::vector<HWND> ProcessWindows(DWORD processId, const wchar_t* className) {
  std::vector<HWND> found;
  for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w;
       w = FindWindowExW(nullptr, w, className, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == processId) found.push_back(w);
  }
  return found;
}

// The texts of a dialog's static controls.
std::vector<std::wstring> StaticTexts(HWND dialog) {
  std::vector<std::wstring> texts;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {}, text[256] = {};
    GetClassNameW(c, cls, 32);
    if (lstrcmpiW(cls, L"Static") != 0) continue;
    GetWindowTextW(c, text, 256);
    if (text[0]) texts.push_back(text);
  }
  return texts;
}

TEST(LanguageAtStart, AMissingLibraryGivesItsErrorBoxAndTheProgramGoesOn) {
  ProgramCopy copy({L"qymkey.dll"});
  ASSERT_TRUE(copy.Copied());
  Process program(copy.Program(), L"-nohook");
  ASSERT_TRUE(program.Started());

  HWND box = test::WaitForWindow(L"#32770", program.Id(), 15000);
  ASSERT_NE(box, nullptr) << "no error box";
  // The box may be found before it is filled in.
  std::vector<std::wstring> texts;
  test::PumpUntil([&] { return !(texts = StaticTexts(box)).empty() && IsWindowVisible(box); }, 5000);
  wchar_t caption[64] = {};
  GetWindowTextW(box, caption, 64);
  EXPECT_STREQ(caption, L"Error");
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Source Dll not Found!"), texts.end())
      << (texts.empty() ? std::string("no text") : std::string(texts[0].begin(), texts[0].end()));
  // The box stops the start until it is answered.
  EXPECT_TRUE(ProcessWindows(program.Id(), L"TWaitForm.UnicodeClass").empty());
  PostMessageW(box, WM_COMMAND, IDOK, 0);

  HWND last = test::WaitForWindow(L"TWaitForm.UnicodeClass", program.Id(), 15000);
  ASSERT_NE(last, nullptr) << "the start did not go on";
  EXPECT_TRUE(ProcessWindows(program.Id(), L"#32770").empty()) << "only one box";
  HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 1000);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(10000));
}

TEST(LanguageAtStart, TheLibraryBesideTheProgramLoadsWithoutABox) {
  Process program(BinDir() + L"quillorymatic.exe", L"-nohook");
  ASSERT_TRUE(program.Started());
  // Once the wait window, the last form made at start, exists the start-up is
  // over; an error box would have stopped it before.
  HWND last = test::WaitForWindow(L"TWaitForm.UnicodeClass", program.Id(), 15000);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(ProcessWindows(program.Id(), L"#32770").empty());
  HWND main = test::WaitForWindow(L"TqymMWnd4.UnicodeClass", program.Id(), 1000);
  ASSERT_NE(main, nullptr);
  PostMessageW(main, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(10000));
}

// Without the hook library of its own version the program shows its error
// box and ends, whether the library is missing or of another version.
TEST(HookLibraryAtStart, AWrongOrMissingLibraryEndsTheProgramWithItsBox) {
  for (const std::vector<std::wstring>& files :
       {std::vector<std::wstring>{L"raveduz.dll"}, std::vector<std::wstring>{L"raveduz.dll", L"old_hook\\qymkey.dll"}}) {
    ProgramCopy copy(files);
    ASSERT_TRUE(copy.Copied());
    Process program(copy.Program(), L"-nohook");
    ASSERT_TRUE(program.Started());
    HWND box = test::WaitForWindow(L"#32770", program.Id(), 15000);
    ASSERT_NE(box, nullptr) << "no error box";
    std::vector<std::wstring> texts;
    test::PumpUntil([&] { return !(texts = StaticTexts(box)).empty() && IsWindowVisible(box); }, 5000);
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"qymkey.dll is too old, please reinstall Quillorymatic."),
              texts.end());
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(program.WaitForExit(10000)) << "the program must end";
    EXPECT_TRUE(ProcessWindows(program.Id(), L"TWaitForm.UnicodeClass").empty());
  }
}

}  // namespace
}  // namespace qym
