// What the system tells about drives, processes, elevation and the terminal
// session, under Wine: notepad started here is in the process list with its
// program file.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <cstdio>

#include "base/base_errors.h"
#include "base/text_convert.h"
#include "base/wide_case.h"
#include "services/app_lists.h"
#include "services/win32/process_info.h"
#include "support/win32/win32_support.h"

namespace qym {
namespace {

std::wstring NotepadPath() {
  wchar_t dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir) + L"\\notepad.exe";
}

TEST(ProcessInfo, TheRunningProcessesHoldNotepadWithItsProgramFile) {
  test::Process notepad(NotepadPath(), L"");
  ASSERT_TRUE(notepad.Started());
  std::vector<TProcessEntry> processes;
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        processes = ListProcesses();
        for (const TProcessEntry& p : processes)
          if (p.processId == notepad.Id()) return true;
        return false;
      },
      10000));
  for (const TProcessEntry& p : processes) {
    if (p.processId != notepad.Id()) continue;
    EXPECT_TRUE(WideSameText(p.exeName, u"notepad.exe"));
    const std::u16string path = GetProcessExePath(p.processId);
    const std::wstring expected = NotepadPath();
    EXPECT_TRUE(WideSameText(path, std::u16string(expected.begin(), expected.end())))
        << std::string(path.begin(), path.end());
  }
  // Its window, once shown, names the same program.
  HWND window = test::WaitForWindow(L"Notepad", notepad.Id(), 10000);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(WideSameText(GetWindowExePath(window), GetProcessExePath(notepad.Id())));
  EXPECT_TRUE(WideSameText(GetWindowExePath(window, u"NOTEPAD.EXE"), GetProcessExePath(notepad.Id())));
  EXPECT_EQ(GetWindowExePath(window, u"other.exe"), u"");
  bool listed = false;
  test::PumpUntil(
      [&] {
        for (const TRunningApp& app : ListRunningApps()) listed = listed || WideSameText(app.first, u"notepad.exe");
        return listed;
      },
      10000);
  EXPECT_TRUE(listed);
}

TEST(ProcessInfo, ElevationTerminalNameAndDrivesAnswerWithoutFailing) {
  // Wine gives its processes an elevated token; Windows gives a user's
  // programs a limited one. Either way the answer comes without failing.
  const bool elevated = IsProcessElevated();
  std::printf("elevated: %s\n", elevated ? "yes" : "no");
  // Not in a remote session: empty or the local client name, never a failure.
  const std::string client = GetTerminalClientName();
  EXPECT_EQ(client.find('\0'), std::string::npos);
  const std::vector<TDriveRoot> drives = ListLogicalDrives();
  ASSERT_FALSE(drives.empty());
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(GetPathDriveKind(std::u16string(system, system + wcslen(system))), 1);
  EXPECT_EQ(GetPathDriveKind(u"\\\\server\\share\\file"), 3);
  EXPECT_GT(GetDriveSizeMB(u"C:\\"), 0u);
  EXPECT_EQ(GetDriveSizeMB(u"B:\\"), 0u);
}

// A path's drive kind asks its own drive only, and answers as the list of
// every drive would: for each drive there is, in either case of its
// letter, and for a letter no drive has.
TEST(ProcessInfo, APathsDriveKindIsTheOneTheDriveListGives) {
  const std::vector<TDriveRoot> drives = ListLogicalDrives();
  ASSERT_FALSE(drives.empty());
  const DWORD letters = GetLogicalDrives();
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
    for (const char16_t shown : {letter, char16_t(letter | 0x20)}) {
      const std::u16string path = std::u16string(1, shown) + u":\\some folder\\file.txt";
      SCOPED_TRACE(WideStringToUTF8(path));
      const int kind = GetPathDriveKind(path);
      EXPECT_EQ(kind, PathDriveKind(path, drives));
      if (!(letters & (1u << (letter - u'A')))) EXPECT_EQ(kind, 0);
    }
  EXPECT_EQ(GetPathDriveKind(u"relative\\file.txt"), 0);
  EXPECT_EQ(GetPathDriveKind(u"1:\\file.txt"), 0);
}

// Already elevated, the object is created directly, with no consent prompt;
// a class nobody registered fails with its error.
TEST(ProcessInfo, AnElevatedProcessCreatesTheObjectDirectly) {
  if (!IsProcessElevated()) GTEST_SKIP() << "the process runs without elevation: the consent prompt would show";
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // The shell's link object and its IShellLinkW.
  const CLSID shellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const IID shellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const IID unknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  void* object = CreateElevatedComObject(nullptr, shellLink, shellLinkW);
  ASSERT_NE(object, nullptr);
  static_cast<IUnknown*>(object)->Release();
  const CLSID nobody = {0x7ADD9CD8, 0xFD74, 0x4481, {0xA5, 0xA7, 0x60, 0xB2, 0x5B, 0xBE, 0x53, 0x88}};
  EXPECT_THROW(CreateElevatedComObject(nullptr, nobody, unknown), EOSError);
  CoUninitialize();
}

}  // namespace
}  // namespace qym
