// A program the tests let quillorymatic.exe start, which records how it was
// started: it appends one line, "<its name> <its arguments>", to the file
// that the environment variable QYM_START_RECORD names (nothing without
// it). Built twice: as start_recorder.exe, the handler of web pages while a
// test runs, and as qyminst.exe, the stand-in of the maker's installer,
// which is started with the quoted path of the setup program as its only
// parameter and installs after the program has closed: it first waits (at
// most 30 s) until no program holds the "Quillorymatic" mutex, then records
// its argument and the SHA-256 of the setup program it found there.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "services/sha256.h"

namespace {

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string FileDigest(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "missing";
  qym::TSha256 hash;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) hash.Update(buffer, read);
  CloseHandle(file);
  return qym::Sha256Hex(hash.Final());
}

void Record(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"QYM_START_RECORD", path, MAX_PATH)) return;
  const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const int argc = __argc;
  wchar_t** argv = __wargv;
  std::wstring arguments;
  for (int i = 1; i < argc; ++i) arguments += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
#ifdef QYM_INSTALLER_STAND_IN
  // The program closes first.
  for (int i = 0; i < 300; ++i) {
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Quillorymatic");
    if (!mutex) break;
    CloseHandle(mutex);
    Sleep(100);
  }
  Record("qyminst " + std::to_string(argc - 1) + " " + Utf8(arguments) +
         " sha256=" + (argc > 1 ? FileDigest(argv[1]) : std::string("none")));
#else
  Record("open " + Utf8(arguments));
#endif
  return 0;
}
