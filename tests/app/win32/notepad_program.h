// The fixture of the program tests that type into notepad: the program
// itself (quillorymatic.exe with its own default settings, and its log) on
// a phrase file, and Wine's notepad in front.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "notepad_target.h"
#include "paste_harness.h"

namespace qym::test {

// A window of the program's, shown and in the foreground long enough for
// keys to reach it (15 s at most); `meanwhile` runs until then.
inline HWND WaitForShownWindow(const wchar_t* className, const std::function<void()>& meanwhile = nullptr) {
  constexpr DWORD kShowWait = 15000;
  HWND found = nullptr;
  PumpUntil(
      [&] {
        found = FindWindowW(className, nullptr);
        const bool shown = found && IsWindowVisible(found) && GetForegroundWindow() == found;
        if (!shown && meanwhile) meanwhile();
        return shown;
      },
      kShowWait);
  if (!found || !IsWindowVisible(found)) return nullptr;
  // Real keys go where X has its focus.
  return WaitForXFocus(found, kShowWait) ? found : nullptr;
}

// No console program (cmd.exe) and no console of one (conhost.exe) runs.
inline bool ConsoleProgramsEnded() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool running = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !running; more = Process32NextW(snapshot, &entry))
    running = _wcsicmp(entry.szExeFile, L"cmd.exe") == 0 || _wcsicmp(entry.szExeFile, L"conhost.exe") == 0;
  CloseHandle(snapshot);
  return !running;
}

// The user's ledger of trusted phrases, emptied for a test.
inline void ForgetTrustedPhrases() {
  wchar_t appData[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  DeleteFileW((std::wstring(appData) + L"\\Quillorymatic\\trusted_phrases.dat").c_str());
}

class ProgramWithNotepad : public testing::Test {
 protected:
  void Start(const std::vector<HarnessPhrase>& phrases) {
    if (!HasXdotool()) GTEST_SKIP() << "types real X keyboard events with xdotool under Wine";
    notepad_ = std::make_unique<Notepad>();
    ASSERT_TRUE(notepad_->Ready()) << "notepad did not start";
    HarnessOptions options;
    options.program = true;
    program_ = StartExpander(phrases, options);
    ASSERT_TRUE(program_->Ready()) << program_->Describe();
    ASSERT_TRUE(notepad_->Activate()) << "notepad did not come to the front";
  }
  // Notepad's edit control.
  HWND Edit() const { return FindWindowExW(notepad_->Window(), nullptr, L"Edit", nullptr); }
  void TearDown() override {
    // An output still running ends with the program.
    program_.reset();
    notepad_.reset();
  }

  std::unique_ptr<Notepad> notepad_;
  std::unique_ptr<Expander> program_;
};

}  // namespace qym::test
