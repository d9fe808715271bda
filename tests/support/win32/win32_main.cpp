// Entry point of the Win32 test executable run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include "support/win32/win32_support.h"

namespace {

// Every test waits, at its end, for the X tools it started (xdotool typing
// keys) to finish: keys that arrive after a test has given up would land in
// the windows of the next one.
class UnixToolsEnd : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { qym::test::WaitForUnixTools(30000); }
};

}  // namespace

int main(int argc, char** argv) {
  // A crash must fail the test, never wait for a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new UnixToolsEnd);
  return RUN_ALL_TESTS();
}
