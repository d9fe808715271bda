/*
 * Checks the built binaries from outside: their version resources, one exported function and one
 * string resource. FileVersion reads a file's version block for the first test, while the other
 * two load a library from test::BinDir(), look up one thing in it and free it again.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "support/win32/win32_support.h"

namespace qym {
namespace {

struct Version {
  WORD major, minor, release;
};

bool FileVersion(const std::wstring& file, Version& v) {
  DWORD dummy = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &dummy);
  if (!size) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info) return false;
  // The high word of MS is the major version and its low word the minor; the high word of LS is
  // the release. Version 6.0.155.x gives {6, 0, 155}, and the last part is dropped.
  v = {HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS)};
  return true;
}

TEST(Binaries, CarryTheProgramVersion) {
  for (const wchar_t* name : {L"qymkey.dll", L"raveduz.dll", L"quillorymatic.exe"}) {
    Version v{};
    ASSERT_TRUE(FileVersion(test::BinDir() + name, v));
    EXPECT_EQ(v.major, 6);
    EXPECT_EQ(v.minor, 0);
    EXPECT_EQ(v.release, 155);
  }
}

TEST(Binaries, HookLibraryExportsSetHook) {
  HMODULE lib = LoadLibraryW((test::BinDir() + L"qymkey.dll").c_str());
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(GetProcAddress(lib, "SetHook"), nullptr);
  FreeLibrary(lib);
}

TEST(Binaries, LanguageLibraryListsItsLanguagesInStringZero) {
  // Mapped as data, the library runs none of its code, yet its string table can be read.
  HMODULE lib = LoadLibraryExW((test::BinDir() + L"raveduz.dll").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(lib, nullptr);
  wchar_t buf[256] = {};
  int n = LoadStringW(lib, 0, buf, 256);
  EXPECT_GT(n, 0);
  EXPECT_NE(std::wstring(buf).find(L"English|"), std::wstring::npos);
  FreeLibrary(lib);
}

}  // namespace
}  // namespace qym
