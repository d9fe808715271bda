/*
 * Points the "open" commands of registry classes at a recorder program and puts the earlier
 * commands back in the destructor. The recorder learns its file from an environment variable,
 * which a child process inherits when it starts, so the record has to exist before the program
 * under test is launched. Reading, waiting and clearing all work on that one file.
 */
#include "support/win32/start_record.h"

#include "support/win32/win32_support.h"

namespace qym::test {
namespace {

constexpr wchar_t kClasses[] = L"Software\\Classes\\";

bool ReadDefault(const std::wstring& key, std::wstring& value) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  wchar_t text[1024] = {};
  // One character is held back, so the zeroed buffer still ends in a zero when the stored value
  // has none.
  DWORD size = sizeof text - sizeof(wchar_t);
  const bool read = RegQueryValueExW(handle, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
  RegCloseKey(handle);
  if (read) value = text;
  return read;
}

bool WriteDefault(const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return false;
  // The size counts the terminating zero, as REG_SZ asks: "abc" is written as 8 bytes.
  const bool written = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                      DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return written;
}

}  // namespace

TStartRecord::TStartRecord(std::vector<std::wstring> classes) : file_(OwnTempFile(L"qym started")) {
  // Making the temporary name created an empty file. Without it, Lines() reads as empty until
  // something is recorded.
  DeleteFileW(file_.c_str());
  SetEnvironmentVariableW(L"QYM_START_RECORD", file_.c_str());
  const std::wstring command = L"\"" + BinDir() + L"start_recorder.exe\" \"%1\"";
  for (const std::wstring& name : classes) {
    TSaved saved;
    saved.key = kClasses + name + L"\\shell\\open\\command";
    // The old command has to be read before the next line overwrites it.
    saved.had = ReadDefault(saved.key, saved.before);
    if (!WriteDefault(saved.key, command)) ready_ = false;
    saved_.push_back(std::move(saved));
  }
}

TStartRecord::~TStartRecord() {
  for (const TSaved& saved : saved_) {
    if (saved.had) {
      WriteDefault(saved.key, saved.before);
    } else {
      HKEY handle = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, saved.key.c_str(), 0, KEY_ALL_ACCESS, &handle) == ERROR_SUCCESS) {
        // The class had no default value before, so the value is deleted rather than written back
        // as empty text.
        RegDeleteValueW(handle, nullptr);
        RegCloseKey(handle);
      }
    }
  }
  SetEnvironmentVariableW(L"QYM_START_RECORD", nullptr);
  DeleteFileW(file_.c_str());
}

std::string TStartRecord::Lines() const { return ReadFileBytes(file_); }

bool TStartRecord::WaitFor(const std::string& text, DWORD ms) const {
  return PumpUntil([&] { return Lines().find(text) != std::string::npos; }, ms);
}

void TStartRecord::Clear() const { DeleteFileW(file_.c_str()); }

std::wstring ClassOfExtension(const wchar_t* extension) {
  std::wstring name;
  if (ReadDefault(kClasses + std::wstring(extension), name) && !name.empty()) return name;
  return extension;
}

}  // namespace qym::test
