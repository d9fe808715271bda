// The program's own heap (src/app/win32/program_heap.cpp) at work:
// qym_heap_exerciser.exe allocates with it in a process of its own while
// the threads that make its pages present run beside, one exercise per
// case (see the exerciser for what each checks).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>

#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

struct TRun {
  DWORD exitCode = STILL_ACTIVE;
  std::string output;
};

// Runs the exerciser on `exercise` to its end (at most `ms`), with what it
// printed.
TRun RunExerciser(const std::string& exercise, DWORD ms) {
  TRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return run;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + BinDir() + L"qym_heap_exerciser.exe\" " + std::wstring(exercise.begin(), exercise.end());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = write;
  start.hStdError = write;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
  CloseHandle(write);
  if (!started) {
    CloseHandle(read);
    run.output = "the exerciser did not start (error " + std::to_string(GetLastError()) + ")";
    return run;
  }
  // What it prints is taken while it runs; a process that crashed may
  // leave the pipe open to a debugger, so the wait is for the process.
  const double until = NowMs() + ms;
  for (bool ended = false; !ended;) {
    ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
    DWORD waiting = 0;
    while (PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!ReadFile(read, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0) break;
      run.output.append(buffer, got);
      waiting = 0;
    }
    if (!ended && NowMs() > until) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, 5000);
      run.output += "\n(stopped after " + std::to_string(ms / 1000) + " s)";
      break;
    }
  }
  CloseHandle(read);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return run;
}

class ProgramHeap : public testing::TestWithParam<const char*> {};

TEST_P(ProgramHeap, KeepsWhatIsWrittenAndGivesBackWhatIsFreed) {
  const TRun run = RunExerciser(GetParam(), 60000);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("ok"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Exercises, ProgramHeap, testing::Values("contents", "released", "many", "freed-at-once"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace qym::test
