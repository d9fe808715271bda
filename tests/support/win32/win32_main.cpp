// Entry point of the Win32 test executable run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

int main(int argc, char** argv) {
  // A crash must fail the test, never wait for a dialog box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
